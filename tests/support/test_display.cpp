#include "support/test_display.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>

namespace velvane::testing {

namespace {

using namespace std::chrono_literals;

std::string first_line(const std::filesystem::path& file) {
  std::string text = std::filesystem::exists(file) ? read_text(file) : "";
  auto end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}

bool window_manager_running(Display* display) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool running =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      count == 1;
  if (data) XFree(data);
  return running;
}

}  // namespace

TestDisplay::TestDisplay() {
  if (const char* before = std::getenv("DISPLAY")) previous_ = before;
  // On a loaded machine a server now and then hangs while it starts; another
  // one is started in its place.
  for (int attempt = 0; attempt < 3 && !ready(); ++attempt) {
    if (!start(attempt < 2 ? 15s : 60s)) stop();
  }
  if (ready()) setenv("DISPLAY", name_.c_str(), 1);
}

bool TestDisplay::start(std::chrono::seconds patience) {
  std::map<std::string, std::string> env;
  if (const char* path = std::getenv("PATH")) env["PATH"] = path;
  // -displayfd picks a free display number and writes it once the server is
  // up; access control is off so runs as "nobody" can connect too.
  stage_ = "waiting for Xvfb";
  server_ = std::make_unique<Process>(Process::Options{
      {"Xvfb", "-displayfd", "1", "-screen", "0", "2560x1920x24", "-nolisten", "tcp", "-ac"},
      env,
      dir_.path()});
  std::string number;
  wait_until([&] { return !(number = first_line(dir_.path() / "stdout.txt")).empty(); }, patience);
  if (number.empty()) return false;
  const std::string name = ":" + number;

  // Connected before the window manager starts: Xvfb now and then never
  // answers a client that connects while openbox holds its start-up server
  // grab, and XOpenDisplay would wait for ever.
  stage_ = "connecting to " + name;
  std::unique_ptr<Display, int (*)(Display*)> probe(XOpenDisplay(name.c_str()), XCloseDisplay);
  if (!probe) return false;

  stage_ = "waiting for openbox on " + name;
  env["DISPLAY"] = name;
  env["HOME"] = wm_dir_.path().string();
  window_manager_ =
      std::make_unique<Process>(Process::Options{{"openbox", "--sm-disable"}, env, wm_dir_.path()});
  if (!wait_until([&] { return window_manager_running(probe.get()); }, patience)) return false;
  stage_.clear();
  name_ = name;
  return true;
}

// Xvfb removes its socket and lock file only when it is asked to end.
void TestDisplay::stop() {
  if (window_manager_) window_manager_->terminate_group(5s);
  if (server_) server_->terminate_group(5s);
  window_manager_.reset();
  server_.reset();
  std::filesystem::remove(dir_.path() / "stdout.txt");
}

TestDisplay::~TestDisplay() {
  stop();
  if (previous_) {
    setenv("DISPLAY", previous_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

std::string TestDisplay::failure() const {
  return "no test display after three attempts, the last " + stage_;
}

}  // namespace velvane::testing
