#pragma once

// What the desktop may ask of the running program over the session bus: to
// present itself (a second launch, a launcher's activation) and to run one
// of its named actions (`gapplication action <id> <name>`). Free of GTK.

#include <functional>
#include <string>
#include <vector>

namespace velvane::platform {

class Application;

// Called on the UI thread, once the program's setup step has run.
using ApplicationHandler = std::function<void(Application&)>;

// What a request does on the running program, and what it does when it is
// the message that had the bus start the program (D-Bus activation): then
// it runs once the program has started as it would on its own, and empty
// means nothing more than that start.
struct InstanceRequest {
  ApplicationHandler run;
  ApplicationHandler run_at_start;
};

struct InstanceAction {
  std::string name;
  InstanceRequest request;
};

struct InstanceActions {
  InstanceRequest activate;
  std::vector<InstanceAction> actions;
};

}  // namespace velvane::platform
