#pragma once

#include <X11/Xlib.h>

namespace velvane::testing {

// Moves the pointer to (x, y) inside `w` and clicks `button` there through
// XTest, as a user's mouse would.
void click_at(Display* display, Window w, int x, int y, unsigned button = 1);

// The window manager's active window (_NET_ACTIVE_WINDOW), or 0.
Window active_window(Display* display);

}  // namespace velvane::testing
