// Global shortcut benchmark on the real program: the time from a
// Control+Shift+Space key event sent with XTest to the window's map state
// changing as seen by another client, and how often the shortcut thread
// ("hotkeys") wakes up while the program sits idle.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "proc_figures.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "toggle_latency.h"
// After the support headers: Xlib defines None and Status.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kToggles = 40;
constexpr auto kIdle = 10s;

// The thread named `name` of `pid`, as /proc/<pid>/task/<tid>, or "".
std::string task_named(pid_t pid, const std::string& name) {
  const auto threads = threads_named(pid, name);
  if (threads.empty()) return "";
  return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(threads.front());
}

long voluntary_switches(const std::string& task) {
  return bench::proc_field(task + "/status", "voluntary_ctxt_switches:", -1);
}

int run_benchmark() {
  X11Client x;
  if (!x.connected()) {
    std::fprintf(stderr, "no X display (run it through tools/with-display)\n");
    return 1;
  }
  HttpServer server([](const HttpRequest&) { return HttpServer::html("<p>bench</p>"); });
  TempDir home;
  Process program({{VELVANE_AT_BINARY, server.url("/")}, desktop_env(home.path()), home.path()});
  ::Window w = 0;
  if (!wait_until(
          [&] {
            auto windows = x.viewable_windows_of(program.pid());
            if (windows.empty()) return false;
            w = windows.front();
            return true;
          },
          30s)) {
    std::fprintf(stderr, "no window: %s\n", program.stderr_text().c_str());
    return 1;
  }
  std::this_thread::sleep_for(2s);  // let the page settle

  bench::print_toggle_latency("shortcut latency", "XTest key event -> map state change seen",
                              bench::time_toggles(x, w, kToggles, [&] {
                                x.tap({XK_Control_L, XK_Shift_L, XK_space});
                              }));

  const std::string task = task_named(program.pid(), "hotkeys");
  if (task.empty()) {
    std::fprintf(stderr, "no \"hotkeys\" thread found\n");
    return 1;
  }
  std::this_thread::sleep_for(1s);
  const long before = voluntary_switches(task);
  std::this_thread::sleep_for(kIdle);
  const long after = voluntary_switches(task);
  std::printf("shortcut thread idle wake-ups: %ld in %lld s = %.2f per second\n", after - before,
              static_cast<long long>(kIdle.count()),
              static_cast<double>(after - before) / static_cast<double>(kIdle.count()));
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main() { return velvane::testing::run_benchmark(); }
