#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "platform/shell.h"

namespace velvane::platform {

// Top-left corner of the window manager's frame around an X11 window, in
// physical pixels. GDK reports it divided by the scale factor, which loses
// odd pixels at scale 2; this asks the X server directly.
std::optional<PhysicalPosition> x11_frame_origin(GdkWindow* window);

}  // namespace velvane::platform
