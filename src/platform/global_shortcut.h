#pragma once

// The global shortcut registry as the application sees it: a key
// combination with a handler for its presses and releases, delivered
// whichever application has the focus. Free of X11.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/result.h"

namespace velvane::platform {

enum ShortcutModifier : unsigned {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kAlt = 1u << 2,
  kSuper = 1u << 3,
};

struct Shortcut {
  unsigned modifiers = 0;    // ShortcutModifier bits, exactly these held
  std::uint32_t keysym = 0;  // X11 keysym of the key
  // What a desktop that binds shortcuts itself (the GlobalShortcuts portal)
  // calls it and shows the user.
  std::string_view id;
  std::string_view description;
};

enum class ShortcutState { Pressed, Released };

// Called on the registry's own thread, once per press and once per release.
using ShortcutHandler = std::function<void(const Shortcut& shortcut, ShortcutState state)>;

class GlobalShortcutRegistry {
 public:
  virtual ~GlobalShortcutRegistry() = default;
  // Waits until the registry has made the registration or refused it.
  virtual Outcome register_shortcut(Shortcut shortcut, ShortcutHandler handler) = 0;
};

}  // namespace velvane::platform
