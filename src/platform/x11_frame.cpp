/*
 * Climbs the X window tree from the given window to the ancestor just below the root, then reads
 * that ancestor's position, which is relative to the root and so a screen position.
 */
#include "platform/x11_frame.h"

#include <gdk/gdkx.h>

namespace velvane::platform {

std::optional<PhysicalPosition> x11_frame_origin(GdkWindow* window) {
  if (!GDK_IS_X11_WINDOW(window)) return std::nullopt;
  GdkDisplay* gdk_display = gdk_window_get_display(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  ::Window frame = GDK_WINDOW_XID(window);
  const ::Window root_window =
      GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window)));

  // A window can vanish between two requests; the trap turns the X error into an empty result
  // instead of ending the program.
  gdk_x11_display_error_trap_push(gdk_display);
  // The frame is the ancestor that is a direct child of the root window.
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, frame, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    // With no frame around it, the window is itself a child of the root and the climb ends at
    // once.
    if (parent == root_window || parent == 0) break;
    frame = parent;
  }
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  const bool ok = XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth);
  // The pop stands first so that it runs even when XGetGeometry failed, keeping push and pop
  // balanced.
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0 || !ok) return std::nullopt;
  return PhysicalPosition{x, y};
}

}  // namespace velvane::platform
