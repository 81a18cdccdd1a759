#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {

// A service the bus starts when a message is sent to its name (D-Bus
// activation); `exec` is its command line, as in a service file.
struct BusService {
  std::string name;
  std::string exec;
};

// A private D-Bus session bus (dbus-daemon) for one test: it goes with the
// object. Nothing is activated on it but the `services` given, which run
// with `env` (the daemon's environment, PATH added).
class SessionBus {
 public:
  explicit SessionBus(std::vector<BusService> services = {},
                      std::map<std::string, std::string> env = {});
  const std::string& address() const { return address_; }
  pid_t pid() const { return daemon_->pid(); }
  // The daemon's standard error, which activated services write to as well.
  std::string stderr_text() const { return daemon_->stderr_text(); }

 private:
  TempDir dir_;
  std::unique_ptr<Process> daemon_;
  std::string address_;
};

}  // namespace velvane::testing
