/*
 * Brings up a chain of servers: Xvfb picks a display number, weston opens its window there, and
 * weston's log names the XWayland display. Each step of start() needs what the one before it
 * produced, and stage_ records the current step for failure(). host_ and xwayland_ are set only
 * after a client has connected, so ready() cannot hold for a session that is half up. The
 * constructor retries and then switches DISPLAY; the destructor stops the servers and puts it
 * back.
 */
#include "support/wayland_display.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cstdlib>

namespace velvane::testing {

namespace {

using namespace std::chrono_literals;

constexpr const char* kSocket = "wayland-test";

// Text counts only once its newline is there, so a number still being written is not taken: "12"
// gives "", "12\n" gives "12".
std::string first_line(const std::filesystem::path& file) {
  std::string text = std::filesystem::exists(file) ? read_text(file) : "";
  auto end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}

// The display weston's XWayland listens on, from weston's log.
std::string xwayland_in_log(const std::filesystem::path& log) {
  const std::string text = std::filesystem::exists(log) ? read_text(log) : "";
  const std::string marker = "xserver listening on display ";
  auto at = text.find(marker);
  if (at == std::string::npos) return "";
  // "xserver listening on display :1\n" yields ":1".
  auto end = text.find_first_of(" \n", at + marker.size());
  return text.substr(at + marker.size(), end - at - marker.size());
}

}  // namespace

WaylandTestDisplay::WaylandTestDisplay() {
  if (const char* before = std::getenv("DISPLAY")) previous_ = before;
  // The attempts wait up to 20, 20 and 60 seconds per step; stop() clears away a failed one before
  // the next.
  for (int attempt = 0; attempt < 3 && !ready(); ++attempt) {
    if (!start(attempt < 2 ? 20s : 60s)) stop();
  }
  if (ready()) setenv("DISPLAY", xwayland_.c_str(), 1);
}

bool WaylandTestDisplay::start(std::chrono::seconds patience) {
  std::map<std::string, std::string> env;
  if (const char* path = std::getenv("PATH")) env["PATH"] = path;
  stage_ = "waiting for Xvfb";
  const auto xvfb_dir = dir_.path() / "xvfb";
  std::filesystem::create_directories(xvfb_dir);
  xvfb_ = std::make_unique<Process>(Process::Options{
      {"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-ac"},
      env,
      xvfb_dir});
  std::string number;
  wait_until([&] { return !(number = first_line(xvfb_dir / "stdout.txt")).empty(); }, patience);
  if (number.empty()) return false;
  const std::string host = ":" + number;

  stage_ = "waiting for weston on " + host;
  const auto runtime = dir_.path() / "runtime";
  std::filesystem::create_directories(runtime);
  // The XDG rules want a runtime directory that only its owner can access.
  chmod(runtime.c_str(), 0700);
  const auto log = dir_.path() / "weston.log";
  // A log from an earlier attempt would name a display that is gone.
  std::filesystem::remove(log);
  env["DISPLAY"] = host;
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env["HOME"] = dir_.path().string();
  weston_ = std::make_unique<Process>(Process::Options{
      {"weston", "--backend=x11-backend.so", "--xwayland", "--use-pixman", "--no-config",
       std::string("--socket=") + kSocket, "--width=" + std::to_string(kWidth),
       "--height=" + std::to_string(kHeight), "--log=" + log.string()},
      env,
      dir_.path()});
  std::string xwayland;
  if (!wait_until([&] { return !(xwayland = xwayland_in_log(log)).empty(); }, patience)) {
    return false;
  }
  // XWayland starts with its first client; this one waits for it.
  stage_ = "waiting for XWayland on " + xwayland;
  Display* probe = nullptr;
  wait_until([&] { return (probe = XOpenDisplay(xwayland.c_str())) != nullptr; }, patience);
  if (!probe) return false;
  XCloseDisplay(probe);
  stage_.clear();
  host_ = host;
  xwayland_ = xwayland;
  return true;
}

void WaylandTestDisplay::stop() {
  // weston is a client of Xvfb, so it ends first, while its display still exists.
  if (weston_) weston_->terminate_group(5s);
  if (xvfb_) xvfb_->terminate_group(5s);
  weston_.reset();
  xvfb_.reset();
  // Otherwise the next attempt could read the old display number.
  std::filesystem::remove(dir_.path() / "xvfb" / "stdout.txt");
}

WaylandTestDisplay::~WaylandTestDisplay() {
  stop();
  if (previous_) {
    setenv("DISPLAY", previous_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

// A Wayland client finds the socket by joining XDG_RUNTIME_DIR and WAYLAND_DISPLAY, so the two
// belong together.
std::map<std::string, std::string> WaylandTestDisplay::env() const {
  return {{"DISPLAY", xwayland_},
          {"WAYLAND_DISPLAY", kSocket},
          {"XDG_RUNTIME_DIR", (dir_.path() / "runtime").string()},
          {"XDG_SESSION_TYPE", "wayland"}};
}

}  // namespace velvane::testing
