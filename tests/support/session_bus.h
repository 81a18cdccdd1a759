#pragma once

#include <memory>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {

// A private D-Bus session bus (dbus-daemon) for one test: nothing is
// activated on it, and it goes with the object.
class SessionBus {
 public:
  SessionBus();
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  std::unique_ptr<Process> daemon_;
  std::string address_;
};

}  // namespace velvane::testing
