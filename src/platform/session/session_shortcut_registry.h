#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/global_shortcut.h"

namespace velvane::platform {

// A Wayland session: XDG_SESSION_TYPE says so, or a Wayland display is set.
bool is_wayland_session(const char* session_type, const char* wayland_display);

// The command a user binds where no program may take keys itself.
std::string toggle_command(std::string_view app_id);

using RegistryFactory = std::function<std::unique_ptr<GlobalShortcutRegistry>()>;

// Registers with `portal` first; only where it fails does it grab with the
// registry that `x11` makes, and then writes one line on standard error
// naming toggle_command(app_id), since the X11 grab under XWayland sees
// the key only while an X11 window has the focus. When both fail the
// error says both, and names the command too.
std::unique_ptr<GlobalShortcutRegistry> make_portal_first_registry(
    std::unique_ptr<GlobalShortcutRegistry> portal, RegistryFactory x11, std::string app_id);

// The registry for this process's desktop session: the X11 grab on an X11
// session, the GlobalShortcuts portal first on a Wayland one.
std::unique_ptr<GlobalShortcutRegistry> make_session_shortcut_registry(std::string app_id);

}  // namespace velvane::platform
