#include "support/session_bus.h"

#include <stdexcept>

namespace velvane::testing {

using namespace std::chrono_literals;

SessionBus::SessionBus() {
  // Only a listening socket and an open policy: no service files, so no
  // real notification server can be started behind the test's back.
  const auto config = dir_.path() / "session.conf";
  write_text(config,
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>session</type>"
             "<listen>unix:dir=" +
                 dir_.path().string() +
                 "</listen>"
                 "<auth>EXTERNAL</auth>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  std::map<std::string, std::string> env;
  if (const char* path = std::getenv("PATH")) env["PATH"] = path;
  daemon_ = std::make_unique<Process>(Process::Options{
      {"dbus-daemon", "--config-file=" + config.string(), "--print-address", "--nofork"},
      env,
      dir_.path()});
  const auto out = dir_.path() / "stdout.txt";
  wait_until(
      [&] {
        const std::string text = read_text(out);
        if (text.find('\n') == std::string::npos) return false;
        address_ = text.substr(0, text.find('\n'));
        return true;
      },
      30s);
  if (address_.empty())
    throw std::runtime_error("dbus-daemon did not start: " + daemon_->stderr_text());
}

}  // namespace velvane::testing
