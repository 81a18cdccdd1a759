#pragma once

// The main window operations by the names the rest of the program uses.
// Each forwards to the shell, which makes it safe from any thread.

#include "platform/shell.h"

namespace velvane {

using platform::LogicalSize;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::Window;

inline Result<bool> window_is_visible(Window& w) { return w.is_visible(); }
inline Outcome window_show(Window& w) { return w.show(); }
inline Outcome window_hide(Window& w) { return w.hide(); }
inline Outcome window_focus(Window& w) { return w.focus(); }
inline Result<PhysicalSize> window_inner_size(Window& w) { return w.inner_size(); }
inline Result<PhysicalPosition> window_outer_position(Window& w) { return w.outer_position(); }
inline Result<double> window_scale_factor(Window& w) { return w.scale_factor(); }
inline Outcome window_set_size(Window& w, double width, double height) {
  return w.set_size({width, height});
}
inline Result<bool> window_is_always_on_top(Window& w) { return w.is_always_on_top(); }
inline Outcome window_set_always_on_top(Window& w, bool on_top) {
  return w.set_always_on_top(on_top);
}

}  // namespace velvane
