#pragma once

#include "platform/shell.h"

namespace velvane::platform {

// Makes GDK try X11 before Wayland, so that under XWayland the program keeps
// keep-above, its window position and the X11 shortcut; native Wayland is
// used only where no X server runs. GDK_BACKEND, when set, still decides.
// Before GTK starts.
void prefer_x11_backend();

// Starts GTK (prefer_x11_backend first). Without a GPU (`gpu` false) GDK's
// GL stays off while it starts: GDK would load Mesa's software rasteriser
// only to choose visuals for GL that nothing here draws with, the dearest
// step of GTK's start. A GDK_GL the user set stands.
bool start_gtk_on_display(bool gpu);

// True once GTK runs on a native Wayland display.
bool on_native_wayland();

// What the default display lets the program do with its windows.
WindowSystem default_window_system();

}  // namespace velvane::platform
