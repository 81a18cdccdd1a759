#pragma once

#include <memory>
#include <string>

#include "platform/global_shortcut.h"

namespace velvane::platform {

// The global shortcut registry on X11: a thread of its own with a display
// connection of its own, key grabs on the root window. The thread sleeps in
// poll() on the connection and a wake-up descriptor, so an idle program does
// not wake up. `display_name` empty means $DISPLAY (XWayland's as well).
std::unique_ptr<GlobalShortcutRegistry> make_x11_shortcut_registry(std::string display_name = {});

}  // namespace velvane::platform
