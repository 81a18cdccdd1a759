#include "platform/display_backend.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

namespace velvane::platform {

void prefer_x11_backend() { gdk_set_allowed_backends("x11,wayland"); }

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
