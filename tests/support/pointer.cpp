/*
 * Sends synthetic mouse input to an X display and reads back which window the window manager holds
 * active.
 */
#include "support/pointer.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

namespace velvane::testing {

void click_at(Display* display, Window w, int x, int y, unsigned button) {
  Window child;
  int root_x = 0, root_y = 0;
  // XTest moves the pointer in root coordinates: for a window whose corner is at (100, 50), the
  // point (10, 5) becomes (110, 55).
  XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

Window active_window(Display* display) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    // Xlib hands out format 32 items as longs, the size of a Window, even where a long has 64
    // bits.
    active = *reinterpret_cast<Window*>(data);
  }
  if (data) XFree(data);
  return active;
}

}  // namespace velvane::testing
