#include "platform/display_backend.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

namespace velvane::platform {

void prefer_x11_backend() { gdk_set_allowed_backends("x11,wayland"); }

bool start_gtk_on_display(bool gpu) {
  prefer_x11_backend();
  const bool gl_off = !gpu && !g_getenv("GDK_GL");
  if (gl_off) g_setenv("GDK_GL", "disable", TRUE);
  // No arguments are handed over: the program takes no options, GTK's included.
  const bool started = gtk_init_check(nullptr, nullptr);
  // Read once, as GTK starts; the programs started from here get the desktop's environment.
  if (gl_off) g_unsetenv("GDK_GL");
  return started;
}

bool on_native_wayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

WindowSystem default_window_system() {
  // A Wayland client learns neither where its window is nor can it ask to
  // stay above others (GTK 3's keep-above does nothing there).
  if (on_native_wayland()) return {.tells_positions = false, .keeps_above = false};
  return {};
}

}  // namespace velvane::platform
