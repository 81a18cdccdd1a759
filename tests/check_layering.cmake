# Fails when a lower layer includes a higher one's headers: pure code sees
# neither GTK/GLib/X11 nor the platform or app layers; the platform layer
# does not see the application.
function(check_layer layers forbidden)
  foreach(layer IN LISTS layers)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" includes REGEX "^#include")
      foreach(line IN LISTS includes)
        if(line MATCHES "^#include [<\"](${forbidden})")
          message(SEND_ERROR "${source} may not include: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

check_layer("core;settings;manifest;policy"
            "platform/|app/|desktop/|gtk/|gdk/|webkit2/|X11/|glib|gio/")
check_layer("platform" "app/|desktop/")
# Desktop code talks to the shell and the facility interfaces only.
check_layer("desktop"
            "gtk/|gdk/|webkit2/|X11/|glib|gio/|platform/gtk_|platform/x11_|platform/web/|platform/session/|platform/glib/")
