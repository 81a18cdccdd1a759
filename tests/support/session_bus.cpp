/*
 * Writes a bus configuration and service files into a temporary directory, starts dbus-daemon on
 * them in the foreground and waits for it to print its address. The constructor returns only with
 * an address in hand, so a client can connect at once. The daemon runs as a Process and ends with
 * it.
 */
#include "support/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace velvane::testing {

using namespace std::chrono_literals;

SessionBus::SessionBus(std::vector<BusService> services, std::map<std::string, std::string> env) {
  // A listening socket, an open policy and only the test's own service
  // files, so no real notification server can be started behind the test's
  // back. Any user may connect, so a program running unprivileged reaches
  // it too.
  const auto socket = dir_.path() / "bus";
  const auto config = dir_.path() / "bus.conf";
  const auto service_dir = dir_.path() / "services";
  std::filesystem::create_directories(service_dir);
  for (const BusService& service : services) {
    write_text(service_dir / (service.name + ".service"),
               "[D-BUS Service]\nName=" + service.name + "\nExec=" + service.exec + "\n");
  }
  write_text(config, "<busconfig><type>session</type><listen>unix:path=" + socket.string() +
                         "</listen><auth>EXTERNAL</auth><servicedir>" + service_dir.string() +
                         "</servicedir><policy context=\"default\">"
                         "<allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
  // Other users may pass through the directory to reach the socket, but not list it.
  chmod(dir_.path().c_str(), 0711);
  // A PATH the caller put in `env` is kept.
  if (const char* path = std::getenv("PATH")) env.try_emplace("PATH", path);
  daemon_ =
      std::make_unique<Process>(Process::Options{{"dbus-daemon", "--config-file=" + config.string(),
                                                  "--nofork", "--nopidfile", "--print-address=1"},
                                                 env,
                                                 dir_.path()});
  const auto out = dir_.path() / "stdout.txt";
  wait_until(
      [&] {
        const std::string text = read_text(out);
        // The address counts only once its line is complete, as the file may be read halfway
        // through a write.
        if (text.find('\n') == std::string::npos) return false;
        address_ = text.substr(0, text.find('\n'));
        return true;
      },
      30s);
  // daemon_ is already constructed here, so the exception destroys it and the process does not
  // stay behind.
  if (address_.empty())
    throw std::runtime_error("dbus-daemon did not start: " + daemon_->stderr_text());
}

}  // namespace velvane::testing
