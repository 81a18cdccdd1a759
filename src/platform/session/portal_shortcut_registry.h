#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/global_shortcut.h"

namespace velvane::platform {

// The trigger text the GlobalShortcuts portal takes for `shortcut`
// ("CTRL+SHIFT+space"): modifiers in capitals, then the key's keysym name.
std::string portal_trigger(const Shortcut& shortcut);

struct PortalOptions {
  std::string app_id;       // given to the portal's host registry, where it has one
  std::string bus_address;  // empty: the session bus
  // How long a request (creating the session, binding) may wait for the
  // portal's answer, which can wait for the user's choice in a dialog.
  std::chrono::milliseconds answer_timeout = std::chrono::seconds(25);
};

// The global shortcut registry on the desktop portal's GlobalShortcuts
// interface, for Wayland sessions: the desktop owns the key and tells the
// program when it is pressed. A thread of its own with a private connection
// to the bus; handlers run on that thread. Registering fails when there is
// no portal with that interface or it does not bind the shortcut.
std::unique_ptr<GlobalShortcutRegistry> make_portal_shortcut_registry(PortalOptions options);

}  // namespace velvane::platform
