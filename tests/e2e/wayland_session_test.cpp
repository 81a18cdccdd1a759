// The real program in a Wayland session (weston with XWayland, nested in
// Xvfb; keys and clicks sent with XTest to the Xvfb display): the shortcut
// through a stand-in GlobalShortcuts portal or, without one, the X11 grab on
// XWayland; and what changes on weston's native Wayland backend.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "support/http_server.h"
#include "support/pointer.h"
#include "support/process.h"
#include "support/session_bus.h"
#include "support/shortcuts_portal.h"
#include "support/status_notifier.h"
#include "support/temp_dir.h"
#include "support/wayland_display.h"
#include "support/x11_client.h"
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::vector<unsigned long> kCombo = {XK_Control_L, XK_Shift_L, XK_space};
constexpr const char* kBindHint =
    "Bind it in the desktop's settings to: gapplication action com.brackenfold.velvane toggle";

// Whether a client other than the program may grab Control+Shift+Space on
// `display`: refused while the program holds it.
bool another_client_can_grab(const std::string& display) {
  static bool refused;
  refused = false;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XSync(d, False);
  XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) refused = true;
    return 0;
  });
  XGrabKey(d, XKeysymToKeycode(d, XK_space), ControlMask | ShiftMask, DefaultRootWindow(d), False,
           GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  XSetErrorHandler(before);
  XCloseDisplay(d);
  return !refused;
}

class WaylandSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session_.ready()) GTEST_SKIP() << session_.failure();
    ASSERT_TRUE(x_.connected() && host_.connected());
  }

  std::map<std::string, std::string> session_env(std::map<std::string, std::string> extra_env) {
    auto env = desktop_env(home_.path());
    for (auto& [k, v] : session_.env()) env[k] = v;
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    for (auto& [k, v] : extra_env) env[k] = v;
    return env;
  }
  std::unique_ptr<Process> start(std::map<std::string, std::string> extra_env = {}) {
    return start_with(session_env(std::move(extra_env)));
  }
  std::unique_ptr<Process> start_with(std::map<std::string, std::string> env,
                                      const std::string& path = "/") {
    return std::make_unique<Process>(
        Process::Options{{VELVANE_AT_BINARY, server_.url(path)}, std::move(env), home_.path()});
  }
  // The program's window on XWayland, once it is mapped.
  ::Window wait_for_window(const Process& program) {
    ::Window found = 0;
    wait_until(
        [&] {
          auto windows = x_.viewable_windows_of(program.pid());
          if (windows.empty()) return false;
          found = windows.front();
          return true;
        },
        30s);
    return found;
  }
  bool viewable(const Process& program) { return !x_.viewable_windows_of(program.pid()).empty(); }
  // A click at (x, y) of weston's output, which sits at (0, 0) of the Xvfb.
  // Weston takes the pointer's place when it enters its window, so the
  // pointer leaves the window first.
  void click_on_output(int x, int y) {
    Display* host = host_.display();
    XTestFakeMotionEvent(host, -1, WaylandTestDisplay::kWidth + 100,
                         WaylandTestDisplay::kHeight + 50, CurrentTime);
    XSync(host, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeMotionEvent(host, -1, x, y, CurrentTime);
    XSync(host, False);
    std::this_thread::sleep_for(100ms);
    click_at(host, DefaultRootWindow(host), x, y);
  }
  // A click into `w` through weston, which then gives it the keyboard.
  // XWayland's root is weston's output.
  void click_into(::Window w) {
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(x_.display(), w, DefaultRootWindow(x_.display()), 50, 50, &x, &y, &child);
    click_on_output(x, y);
  }
  std::filesystem::path settings_file() const {
    return home_.path() / ".config" / "velvane-linux" / "config.json";
  }

  WaylandTestDisplay session_;  // first: DISPLAY is XWayland's before x_ connects
  SessionBus bus_;
  TempDir home_;
  X11Client x_;
  X11Client host_{session_.host_display().c_str()};
  HttpServer server_{[](const HttpRequest& request) {
    // Its script runs once a web process has the page.
    if (request.path == "/reporting") {
      return HttpServer::html(
          "<p>wayland</p><script>addEventListener('load', () => "
          "fetch('/report/loaded'));</script>");
    }
    return HttpServer::html("<p>wayland</p>");
  }};
};

TEST_F(WaylandSessionTest, ThePortalBindsTheShortcutAndNothingIsGrabbed) {
  StandInShortcutsPortal portal(bus_.address());
  ASSERT_TRUE(portal.ready());
  auto program = start();
  const ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return !portal.bound().empty(); }, 30s));

  EXPECT_EQ(portal.registered_ids(), std::vector<std::string>{"com.brackenfold.velvane"});
  EXPECT_EQ(portal.calls(),
            (std::vector<std::string>{"Register", "CreateSession", "BindShortcuts"}));
  ASSERT_EQ(portal.bound().size(), 1u);
  EXPECT_EQ(portal.bound()[0].id, "toggle-window");
  EXPECT_FALSE(portal.bound()[0].description.empty());
  EXPECT_EQ(portal.bound()[0].preferred_trigger, "CTRL+SHIFT+space");
  // Grabbed as well, one keystroke would toggle twice.
  EXPECT_TRUE(another_client_can_grab(session_.xwayland_display()));

  ASSERT_TRUE(portal.press("toggle-window"));
  EXPECT_TRUE(wait_until([&] { return !viewable(*program); }, 30s));
  ASSERT_TRUE(portal.press("toggle-window"));
  EXPECT_TRUE(wait_until([&] { return viewable(*program) && x_.active_window() == w; }, 30s));
  // A press that does not come from the portal does nothing.
  portal.forge_press("toggle-window");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(viewable(*program));
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(WaylandSessionTest, WithoutThePortalTheX11GrabOnXWaylandAndOneLine) {
  auto program = start();
  const ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return !program->stderr_text().empty(); }, 30s));
  EXPECT_EQ(program->stderr_text(),
            "[hotkeys] the shortcut is grabbed on X11 and works only while an X11 window has "
            "the focus: no shortcut from the desktop portal (no desktop portal on the session "
            "bus). " +
                std::string(kBindHint) + "\n");
  EXPECT_FALSE(another_client_can_grab(session_.xwayland_display()));

  // The keys go through weston to XWayland while one of its windows has the focus.
  click_into(w);
  ASSERT_TRUE(wait_until([&] { return x_.active_window() == w; }, 30s));
  host_.tap(kCombo);
  EXPECT_TRUE(wait_until([&] { return !viewable(*program); }, 30s));
  Display* d = x_.display();
  ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 300, 0, 0, 0);
  XMapRaised(d, other);
  XSync(d, False);
  ASSERT_TRUE(wait_until(
      [&] {
        click_into(other);
        return x_.active_window() == other;
      },
      30s));
  host_.tap(kCombo);
  EXPECT_TRUE(wait_until([&] { return viewable(*program) && x_.active_window() == w; }, 30s));
  XDestroyWindow(d, other);
}

TEST_F(WaylandSessionTest, APortalThatGivesNoShortcutLeavesItToTheX11Grab) {
  struct Case {
    const char* name;
    PortalBehaviour portal;
    const char* why;
  };
  const Case cases[] = {
      {"no interface",
       {.host_registry = true, .global_shortcuts = false, .binds = true},
       "the desktop portal has no GlobalShortcuts interface"},
      {"declined",
       {.host_registry = false, .global_shortcuts = true, .binds = false},
       "BindShortcuts was declined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInShortcutsPortal portal(bus_.address(), c.portal);
    auto program = start();
    ASSERT_NE(wait_for_window(*program), 0u) << program->stderr_text();
    ASSERT_TRUE(wait_until([&] { return !program->stderr_text().empty(); }, 30s));
    const std::string text = program->stderr_text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_THAT(text, HasSubstr(c.why));
    EXPECT_THAT(text, HasSubstr(kBindHint));
    EXPECT_FALSE(another_client_can_grab(session_.xwayland_display()));
    program->terminate_group(5s);
  }
}

// As over ssh: a bus address that leads nowhere, and nothing in the
// environment that quiets accessibility. The sandboxed web processes add
// nothing to the tray's line and the shortcut's.
TEST_F(WaylandSessionTest, WithoutASessionBusOnlyTheTrayAndShortcutLines) {
  const std::string no_bus = "unix:path=" + (home_.path() / "no-bus").string();
  auto env = session_env({{"DBUS_SESSION_BUS_ADDRESS", no_bus}});
  env.erase("NO_AT_BRIDGE");
  env.erase("WEBKIT_A11Y_BUS_ADDRESS");
  auto program = start_with(env, "/reporting");
  ASSERT_TRUE(wait_until([&] { return server_.seen("/report/loaded"); }, 60s))
      << program->stderr_text();
  // The warnings came as the page loaded; a little longer for any straggler.
  std::this_thread::sleep_for(2s);
  const std::string why = "no D-Bus session bus: Could not connect: No such file or directory";
  EXPECT_EQ(program->stderr_text(),
            "[tray] setup failed: " + why +
                "\n[hotkeys] the shortcut is grabbed on X11 and works only while an X11 window "
                "has the focus: no shortcut from the desktop portal (" +
                why + "). " + kBindHint + "\n");
}

// On weston's own Wayland backend, as where no X server runs.
class NativeWaylandTest : public WaylandSessionTest {
 protected:
  std::unique_ptr<Process> start_native() { return start({{"GDK_BACKEND", "wayland"}}); }
};

TEST_F(NativeWaylandTest, NoTrayHostCleanStandardErrorAndNullPositionsAfterAClose) {
  StandInShortcutsPortal portal(bus_.address());  // so the shortcut adds no line either
  auto program = start_native();
  ASSERT_TRUE(wait_until([&] { return server_.seen("/"); }, 30s)) << program->stderr_text();
  // Past the tray library's fallback delay, and a page load.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(program->stderr_text(), "");

  // Maximized (weston: Super+Shift+M), the title bar's close button is at
  // the output's top right, under weston's panel.
  host_.tap({XK_Super_L, XK_Shift_L, XK_M});
  std::this_thread::sleep_for(1s);
  click_on_output(WaylandTestDisplay::kWidth - 20, 49);
  ASSERT_EQ(program->wait(30s), 0) << program->stderr_text();
  const auto settings = nlohmann::json::parse(read_text(settings_file()));
  EXPECT_TRUE(settings["window_x"].is_null()) << settings.dump();
  EXPECT_TRUE(settings["window_y"].is_null()) << settings.dump();
  EXPECT_GE(settings["window_width"].get<double>(), 480) << settings.dump();
  EXPECT_EQ(program->stderr_text(), "");
}

// No X server, and the compositor's socket named by its absolute path, as
// nested compositors and remote sessions name it: the engine's sandbox
// binds only a name in the runtime directory.
TEST_F(NativeWaylandTest, AnAbsoluteSocketPathWithoutXLoadsThePageInTheSandbox) {
  StandInShortcutsPortal portal(bus_.address());  // so the shortcut adds no line
  auto env = session_env({});
  env.erase("DISPLAY");
  env["WAYLAND_DISPLAY"] = env["XDG_RUNTIME_DIR"] + "/" + env["WAYLAND_DISPLAY"];
  auto program = start_with(env, "/reporting");
  // The engine ends the program when a web process dies at its start.
  wait_until([&] { return server_.seen("/report/loaded") || program->wait(0ms).has_value(); }, 60s);
  ASSERT_TRUE(server_.seen("/report/loaded")) << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return !web_processes_of(program->pid()).empty(); }, 10s));
  const auto mounts = [](pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error);
  };
  for (pid_t pid : web_processes_of(program->pid())) {
    EXPECT_NE(mounts(pid), mounts(program->pid()));
  }
  EXPECT_FALSE(program->wait(0ms).has_value()) << program->stderr_text();
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(NativeWaylandTest, AlwaysOnTopStaysInTheMenuButInsensitive) {
  StandInWatcher watcher(bus_.address());
  ASSERT_TRUE(watcher.ready());
  PanelClient panel(bus_.address());
  auto program = start_native();
  ASSERT_TRUE(wait_until([&] { return !watcher.items().empty(); }, 30s)) << program->stderr_text();
  std::optional<std::vector<MenuEntry>> menu;
  ASSERT_TRUE(wait_until(
      [&] {
        menu = panel.menu(watcher.items()[0]);
        return menu && menu->size() == 5;
      },
      30s));
  std::vector<std::string> entries;
  for (const auto& entry : *menu) {
    entries.push_back(entry.label + (entry.enabled ? "" : " (insensitive)"));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"Show/Hide", "Always on Top (insensitive)",
                                               "Compact Mode", "", "Quit"}));
}

}  // namespace
}  // namespace velvane::testing
