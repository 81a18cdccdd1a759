#include "support/private_display.h"

#include <X11/Xlib.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace velvane::testing {

using namespace std::chrono_literals;

PrivateDisplay::PrivateDisplay() {
  if (const char* display = std::getenv("DISPLAY")) saved_ = display;
  const std::filesystem::path named = dir_.path() / "display";
  auto env = desktop_env(dir_.path());
  env.erase("DISPLAY");
  // Holds the display open until the whole group is stopped.
  server_ = std::make_unique<Process>(
      Process::Options{{VELVANE_WITH_DISPLAY, "sh", "-c",
                        "echo \"$DISPLAY $$\" > " + named.string() + ".tmp && mv " +
                            named.string() + ".tmp " + named.string() + " && exec sleep 100000"},
                       env,
                       dir_.path()});
  if (!wait_until([&] { return std::filesystem::exists(named); }, 60s)) return;
  std::istringstream(read_text(named)) >> name_ >> holder_;
  setenv("DISPLAY", name_.c_str(), 1);
  // A loaded machine can hold a key down long enough to repeat it.
  if (Display* display = XOpenDisplay(name_.c_str())) {
    XAutoRepeatOff(display);
    XCloseDisplay(display);
  }
}

PrivateDisplay::~PrivateDisplay() {
  if (saved_.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", saved_.c_str(), 1);
  }
  // Once the command it runs ends, the script stops Xvfb and openbox and
  // removes its files; the group is killed only if that does not happen.
  if (holder_ > 0) ::kill(holder_, SIGTERM);
  if (!server_->wait(20s)) server_->kill_group();
}

}  // namespace velvane::testing
