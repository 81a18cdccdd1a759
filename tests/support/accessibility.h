#pragma once

// What a screen reader finds in a program, through AT-SPI on a private
// accessibility bus of the test's own.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/session_bus.h"

namespace velvane::testing {

// An accessibility bus with AT-SPI's registry, which programs started with
// `env()` join, and which accessible_controls() reads.
class AccessibilityBus {
 public:
  AccessibilityBus();
  const std::string& address() const { return bus_.address(); }
  // What a program needs to join: the bus for GTK's bridge and for the web
  // engine's processes.
  std::map<std::string, std::string> env() const;

 private:
  SessionBus bus_;
};

struct AccessibleControl {
  std::string role;  // AT-SPI's name for it: "push button", "text" (an entry), ...
  std::string name;  // what a screen reader says it is
};

// The controls (buttons of every kind, editable text, links, menu items) on screen
// in the program with process id `pid`, in its windows and in the web pages
// they show, as the accessibility bus at `address` tells a screen reader.
// Empty while the program has not joined the bus.
std::vector<AccessibleControl> accessible_controls(const std::string& address, pid_t pid);

}  // namespace velvane::testing
