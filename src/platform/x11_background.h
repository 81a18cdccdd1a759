#pragma once

#include <gdk/gdk.h>

#include <cstdint>

namespace velvane::platform {

// Gives an X11 window a background colour (0xRRGGBB) that the X server
// paints itself, on map and on every exposure, without waiting for the
// program: the window shows it while the program is busy. GTK leaves the
// server no background, so a window whose program is busy shows black.
// Does nothing for a window on another backend.
void x11_set_background(GdkWindow* window, std::uint32_t rgb);

}  // namespace velvane::platform
