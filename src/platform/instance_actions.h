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

struct InstanceAction {
  std::string name;
  ApplicationHandler run;
};

struct InstanceActions {
  ApplicationHandler activate;
  std::vector<InstanceAction> actions;
};

}  // namespace velvane::platform
