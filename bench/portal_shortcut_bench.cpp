// Shortcut benchmark in a Wayland session (run it through
// tools/with-wayland-display): the time from the GlobalShortcuts portal's
// Activated signal (a stand-in portal on the session bus) to the window's
// map state changing as seen by another client on XWayland; and, for
// comparison, from an XTest key event on the host display through weston
// to the same change when the program falls back to the X11 grab.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/http_server.h"
#include "support/pointer.h"
#include "support/process.h"
#include "support/shortcuts_portal.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "toggle_latency.h"
// After the support headers: Xlib defines None and Status.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kToggles = 40;

std::map<std::string, std::string> session_env(const std::filesystem::path& home) {
  auto env = desktop_env(home);
  for (const char* key : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"}) {
    if (const char* value = std::getenv(key)) env[key] = value;
  }
  return env;
}

::Window wait_for_window(X11Client& x, const Process& program) {
  ::Window w = 0;
  wait_until(
      [&] {
        auto windows = x.viewable_windows_of(program.pid());
        if (windows.empty()) return false;
        w = windows.front();
        return true;
      },
      30s);
  return w;
}

int run_benchmark() {
  const char* host_name = std::getenv("HOST_DISPLAY");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  X11Client x;
  X11Client host(host_name);
  if (!host_name || !bus || !x.connected() || !host.connected()) {
    std::fprintf(stderr, "no Wayland session (run it through tools/with-wayland-display)\n");
    return 1;
  }
  HttpServer server([](const HttpRequest&) { return HttpServer::html("<p>bench</p>"); });

  {
    StandInShortcutsPortal portal(bus);
    TempDir home;
    Process program({{VELVANE_AT_BINARY, server.url("/")}, session_env(home.path()), home.path()});
    const ::Window w = wait_for_window(x, program);
    if (!w || !wait_until([&] { return !portal.bound().empty(); }, 30s)) {
      std::fprintf(stderr, "no window or no binding: %s\n", program.stderr_text().c_str());
      return 1;
    }
    std::this_thread::sleep_for(2s);  // let the page settle
    bench::print_toggle_latency(
        "portal shortcut latency", "Activated signal -> map state change seen on XWayland",
        bench::time_toggles(x, w, kToggles, [&] { portal.press("toggle-window"); }));
  }

  // Without a portal: the X11 grab on XWayland, keys through weston. The
  // key reaches XWayland only while one of its windows has the focus, so a
  // window of this client's own takes it while the program's is hidden.
  TempDir home;
  Process program({{VELVANE_AT_BINARY, server.url("/")}, session_env(home.path()), home.path()});
  const ::Window w = wait_for_window(x, program);
  if (!w) {
    std::fprintf(stderr, "no window: %s\n", program.stderr_text().c_str());
    return 1;
  }
  Display* d = x.display();
  const ::Window stand_in = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
  XMapWindow(d, stand_in);
  XSync(d, False);
  std::this_thread::sleep_for(2s);
  // Before each keystroke, the focus goes where the key can reach: the
  // program's window, or the stand-in while it is hidden.
  auto focus = [&](int i) {
    const ::Window target = (i % 2 == 0) ? w : stand_in;
    if (active_window(d) == target) return;
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), 20, 20, &rx, &ry, &child);
    XTestFakeMotionEvent(host.display(), -1, 1900, 1190, CurrentTime);
    XSync(host.display(), False);
    std::this_thread::sleep_for(50ms);
    click_at(host.display(), DefaultRootWindow(host.display()), rx, ry);
    wait_until([&] { return active_window(d) == target; }, 5s);
    std::this_thread::sleep_for(50ms);
  };
  bench::print_toggle_latency("X11 grab latency on XWayland",
                              "XTest key event on the host -> map state change seen",
                              bench::time_toggles(
                                  x, w, kToggles,
                                  [&] {
                                    host.tap({XK_Control_L, XK_Shift_L, XK_space});
                                  },
                                  focus));
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main() { return velvane::testing::run_benchmark(); }
