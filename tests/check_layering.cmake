# Fails when a lower layer includes a higher one's headers: pure code sees
# neither GTK/GLib/X11 nor the platform or app layers; the platform layer
# sees neither the desktop nor the application; the desktop does not see
# the application that assembles it.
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
# The shell before the engine's module is loaded: no WebKitGTK, nor the
# engine's features.
check_layer("platform/session;platform/glib;app" "webkit2/|platform/web/")
file(GLOB shell_sources "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp")
foreach(source IN LISTS shell_sources)
  file(STRINGS "${source}" includes REGEX "^#include [<\"](webkit2/|platform/web/)")
  if(includes)
    message(SEND_ERROR "${source} may not include: ${includes}")
  endif()
endforeach()
# Desktop code talks to the shell and the facility interfaces only, and sits
# below the application that assembles it.
check_layer("desktop"
            "app/|gtk/|gdk/|webkit2/|X11/|glib|gio/|platform/gtk_|platform/x11_|platform/web/|platform/session/|platform/glib/")
