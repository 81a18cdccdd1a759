// One program per session bus: a second launch presents the running
// window and ends, `gapplication action` drives the running program, D-Bus
// activation starts it in full, and without a bus every launch runs alone.

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/program_fixture.h"
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "support/http_server.h"

namespace velvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "com.brackenfold.velvane";

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A window of the test's own, mapped, raised and holding the focus.
class FocusThief {
 public:
  explicit FocusThief(X11Client& x) : d_(x.display()) {
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 300, 300, 0, 0, 0);
    XSelectInput(d_, w_, StructureNotifyMask);
    XMapRaised(d_, w_);
    XEvent event;
    wait_until([&] { return XCheckTypedWindowEvent(d_, w_, MapNotify, &event); }, 30s);
    focused_ = wait_until(
        [&] {
          XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
          XRaiseWindow(d_, w_);
          ::Window focus;
          int revert;
          XGetInputFocus(d_, &focus, &revert);
          return focus == w_;
        },
        30s);
  }
  ~FocusThief() { XDestroyWindow(d_, w_); }
  bool focused() const { return focused_; }

 private:
  Display* d_;
  ::Window w_;
  bool focused_ = false;
};

class SingleInstanceTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    start_watcher();  // a tray host, so the tray shows no window of its own
  }

  void start_first(const std::string& page = "/first") {
    first_ = start_on_bus({VELVANE_AT_BINARY, server_.url(page)});
    ASSERT_TRUE(wait_until([&] { return (window_ = main_window_of(*first_)) != 0; }, 30s))
        << first_->stderr_text();
    // The setup step has run once the page is asked for.
    ASSERT_TRUE(wait_until([&] { return server_.seen(page); }, 30s)) << first_->stderr_text();
  }
  // As a user does, through the launcher; or the program proper, which
  // links the engine and hands over by its own claim of the name.
  enum class Through { Launcher, ProgramProper };
  std::unique_ptr<Process> launch_again(Through through = Through::Launcher) {
    if (through == Through::Launcher) return start_beside({VELVANE_BINARY});
    return start_beside({VELVANE_AT_BINARY, server_.url("/again")});
  }
  // `gapplication action` with the program's id; its exit status. Only an
  // unknown action has it complain.
  std::optional<int> action(const std::string& name) {
    auto tool = start_beside({"gapplication", "action", kId, name});
    auto status = tool->wait(30s);
    if (status == 0) {
      EXPECT_EQ(tool->stderr_text(), "") << name;
    }
    return status;
  }

  bool shown() { return !x_.viewable_windows_of(first_->pid()).empty(); }
  bool becomes_hidden() {
    return wait_until([&] { return !shown(); }, 30s);
  }
  bool becomes_shown_and_focused() {
    return wait_until([&] { return shown() && x_.active_window() == window_; }, 30s);
  }
  std::size_t mapped_windows() { return x_.viewable_windows_of(first_->pid()).size(); }

  HttpServer server_{[](const HttpRequest& request) {
    if (request.path == "/set") {
      return HttpServer::html("<p>signed in</p><img src=\"/loaded.png\">",
                              "Set-Cookie: session=first; Max-Age=3600; Path=/\r\n");
    }
    return HttpServer::html("<p>page</p>", "Set-Cookie: other=" + request.path.substr(1) +
                                               "; Max-Age=3600; Path=/\r\n");
  }};
  std::unique_ptr<Process> first_;
  ::Window window_ = 0;
};

// How the running window is found when the program is launched again.
enum class Before { ShownBehindAnother, HiddenByTheShortcut, HiddenFromTheStart };

struct SecondLaunch {
  Before before;
  bool through_launcher;
};

class SecondLaunchTest : public SingleInstanceTest,
                         public ::testing::WithParamInterface<SecondLaunch> {};

TEST_P(SecondLaunchTest, PresentsTheOneWindowAndEndsWithStatus0) {
  std::unique_ptr<FocusThief> thief;
  const Before before = GetParam().before;
  if (before == Before::HiddenFromTheStart) write_settings(R"({"start_minimized": true})");
  start_first();
  switch (before) {
    case Before::ShownBehindAnother:
      ASSERT_TRUE(becomes_shown_and_focused());
      thief = std::make_unique<FocusThief>(x_);
      ASSERT_TRUE(thief->focused());
      ASSERT_TRUE(wait_until([&] { return x_.active_window() != window_; }, 30s));
      break;
    case Before::HiddenByTheShortcut:
      ASSERT_TRUE(becomes_shown_and_focused());
      x_.tap({XK_Control_L, XK_Shift_L, XK_space});
      ASSERT_TRUE(becomes_hidden());
      break;
    case Before::HiddenFromTheStart:
      ASSERT_FALSE(shown());
      break;
  }

  auto second = launch_again(GetParam().through_launcher ? Through::Launcher
                                                         : Through::ProgramProper);
  EXPECT_EQ(second->wait(30s), 0);
  EXPECT_EQ(second->stderr_text(), "");
  EXPECT_TRUE(becomes_shown_and_focused());
  EXPECT_EQ(mapped_windows(), 1u);
  const Rect client = x_.client_geometry(window_);
  EXPECT_EQ(client.width, 1100u);
  EXPECT_EQ(client.height, 800u);
  // The second process loaded nothing and kept none of its own.
  EXPECT_FALSE(server_.seen("/again")) << server_.paths();
  EXPECT_TRUE(x_.windows_of(second->pid()).empty());
  // The running program still has its tray and its shortcut.
  EXPECT_EQ(watcher_->items().size(), 1u);
  x_.tap({XK_Control_L, XK_Shift_L, XK_space});
  EXPECT_TRUE(becomes_hidden());
  EXPECT_EQ(first_->stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SecondLaunchTest,
    ::testing::Values(SecondLaunch{Before::ShownBehindAnother, true},
                      SecondLaunch{Before::HiddenByTheShortcut, true},
                      SecondLaunch{Before::HiddenFromTheStart, true},
                      SecondLaunch{Before::HiddenByTheShortcut, false}),
    [](const auto& info) -> std::string {
      const char* through = info.param.through_launcher ? "" : "ThroughTheProgramProper";
      switch (info.param.before) {
        case Before::ShownBehindAnother:
          return std::string("ShownBehindAnother") + through;
        case Before::HiddenByTheShortcut:
          return std::string("HiddenByTheShortcut") + through;
        case Before::HiddenFromTheStart:
          return std::string("HiddenFromTheStart") + through;
      }
      return "";
    });

TEST_F(SingleInstanceTest, SecondLaunchLeavesSettingsAndCookiesAsTheyWere) {
  const std::string settings = "{\"start_minimized\": false,\n  \"window_width\": 700.0}\n";
  write_settings(settings);
  start_first("/set");
  ASSERT_TRUE(wait_until([&] { return server_.seen("/loaded.png"); }, 30s));
  const fs::path cookies = home_.path() / ".local/share/velvane-linux/cookies.sqlite";
  // The first program's own writes are done once the file stops changing.
  std::string stored;
  ASSERT_TRUE(wait_until(
      [&] {
        std::string now = file_bytes(cookies);
        const bool settled = !now.empty() && now == stored;
        stored = std::move(now);
        if (!settled) std::this_thread::sleep_for(500ms);
        return settled;
      },
      30s));

  // Its page would set a cookie of its own, were it loaded.
  auto second = launch_again(Through::ProgramProper);
  EXPECT_EQ(second->wait(30s), 0);
  EXPECT_TRUE(becomes_shown_and_focused());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(read_text(settings_file()), settings);
  EXPECT_EQ(file_bytes(cookies), stored);
  EXPECT_FALSE(server_.seen("/again")) << server_.paths();

  // Nor does a launch write the settings file that is missing.
  fs::remove(settings_file());
  auto third = launch_again(Through::Launcher);
  EXPECT_EQ(third->wait(30s), 0);
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(SingleInstanceTest, ActionsDriveTheRunningProgram) {
  const std::string settings = R"({"start_minimized": false})";
  write_settings(settings);
  start_first();
  ASSERT_TRUE(becomes_shown_and_focused());

  struct Step {
    const char* action;
    bool shown_after;
  };
  const Step steps[] = {
      {"toggle", false}, {"toggle", true}, {"toggle", false},
      {"show", true},    {"show", true},   {"no-such-action", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    const auto status = action(step.action);
    if (std::string(step.action) == "no-such-action") {
      EXPECT_NE(status, 0);
    } else {
      EXPECT_EQ(status, 0);
    }
    if (step.shown_after) {
      EXPECT_TRUE(becomes_shown_and_focused());
    } else {
      EXPECT_TRUE(becomes_hidden());
    }
  }
  {
    // "show" raises and focuses a shown window that another one covers.
    FocusThief thief(x_);
    ASSERT_TRUE(thief.focused());
    EXPECT_EQ(action("show"), 0);
    EXPECT_TRUE(becomes_shown_and_focused());
  }
  EXPECT_EQ(mapped_windows(), 1u);

  // "quit" is the tray's Quit: status 0, no close request, nothing written.
  EXPECT_EQ(action("quit"), 0);
  EXPECT_EQ(first_->wait(30s), 0);
  EXPECT_EQ(read_text(settings_file()), settings);
  EXPECT_EQ(first_->stderr_text(), "");
}

TEST_F(ProgramTest, WithoutASessionBusEveryLaunchRunsAlone) {
  HttpServer server([](const HttpRequest&) { return HttpServer::html("<p>alone</p>"); });
  const std::map<std::string, std::string> no_bus = {{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
  auto first = start_beside({VELVANE_AT_BINARY, server.url("/one")}, no_bus);
  ASSERT_NE(wait_for_window(*first), 0u) << first->stderr_text();
  auto second = start_beside({VELVANE_AT_BINARY, server.url("/two")}, no_bus);
  ASSERT_NE(wait_for_window(*second), 0u) << second->stderr_text();
  EXPECT_TRUE(wait_until([&] { return server.seen("/one") && server.seen("/two"); }, 30s));
  EXPECT_FALSE(first->wait(1s));

  // The tray's one line, and for the second the shortcut the first holds:
  // nothing about the bus name.
  const std::string tray = "[tray] setup failed: no D-Bus session bus: ";
  const std::string first_err = first->stderr_text();
  EXPECT_TRUE(first_err.starts_with(tray)) << first_err;
  EXPECT_EQ(std::count(first_err.begin(), first_err.end(), '\n'), 1) << first_err;
  const std::string second_err = second->stderr_text();
  EXPECT_TRUE(second_err.starts_with(tray)) << second_err;
  EXPECT_NE(second_err.find("\n[hotkeys] setup failed: HotKey already registered: "),
            std::string::npos)
      << second_err;
  EXPECT_EQ(std::count(second_err.begin(), second_err.end(), '\n'), 2) << second_err;
}

// Started by the bus for a message to its name, as a desktop does for a
// launcher of a D-Bus activatable entry or for `gapplication action`.
// Either way it starts as it would on its own; then a launch does nothing
// more, "show" and "toggle" present the window.
struct Activation {
  const char* what;
  std::vector<std::string> command;
  bool start_minimized;
  bool shown;
};

// Names the case in ctest's output instead of a dump of its bytes.
void PrintTo(const Activation& activation, std::ostream* out) { *out << activation.what; }

class ActivationTest : public ProgramTest, public ::testing::WithParamInterface<Activation> {};

TEST_P(ActivationTest, StartsInFullWithWindowAndTrayAndStays) {
  if (GetParam().start_minimized) write_settings(R"({"start_minimized": true})");
  HttpServer server([](const HttpRequest&) { return HttpServer::html("<p>activated</p>"); });
  auto env = desktop_env(home_.path());
  SessionBus bus({{kId, std::string(VELVANE_AT_BINARY) + " --gapplication-service " +
                            server.url("/activated")}},
                 env);
  StandInWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.ready());

  auto sender = start_beside(GetParam().command, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  EXPECT_EQ(sender->wait(60s), 0) << sender->stderr_text() << bus.stderr_text();
  pid_t program = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        auto found = group_processes_named(bus.pid(), "velvane-at");
        if (found.empty()) return false;
        program = found.front();
        return true;
      },
      30s));
  EXPECT_TRUE(wait_until([&] { return watcher.items().size() == 1; }, 30s));
  EXPECT_TRUE(wait_until([&] { return server.seen("/activated"); }, 30s));
  ::Window w = 0;
  if (GetParam().shown) {
    EXPECT_TRUE(wait_until(
        [&] {
          auto windows = x_.viewable_windows_of(program);
          if (windows.empty() || x_.active_window() != windows.front()) return false;
          w = windows.front();
          return true;
        },
        30s))
        << bus.stderr_text();
  }

  // A service with nothing to do would quit after ten seconds; this one stays.
  std::this_thread::sleep_for(11s);
  EXPECT_EQ(kill(program, 0), 0);
  EXPECT_EQ(x_.viewable_windows_of(program).size(), GetParam().shown ? 1u : 0u);
  if (w) {
    EXPECT_EQ(x_.client_geometry(w).width, 1100u);
  }
  if (!GetParam().shown) {
    // A launch now is a second launch: it shows the window.
    auto again = start_beside(GetParam().command, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    EXPECT_EQ(again->wait(30s), 0);
    EXPECT_TRUE(wait_until([&] { return x_.viewable_windows_of(program).size() == 1; }, 30s));
  }

  auto quit = start_beside({"gapplication", "action", kId, "quit"},
                           {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  EXPECT_EQ(quit->wait(30s), 0);
  EXPECT_TRUE(wait_until([&] { return kill(program, 0) != 0; }, 30s));
}

const std::vector<std::string> kLauncherActivate = {"gdbus",
                                                    "call",
                                                    "--session",
                                                    "--dest",
                                                    kId,
                                                    "--object-path",
                                                    "/com/brackenfold/velvane",
                                                    "--method",
                                                    "org.freedesktop.Application.Activate",
                                                    "{}"};

INSTANTIATE_TEST_SUITE_P(
    Messages, ActivationTest,
    ::testing::Values(
        Activation{"LauncherActivate", kLauncherActivate, false, true},
        Activation{"LauncherActivateOnAHiddenStart", kLauncherActivate, true, false},
        Activation{"ShowAction", {"gapplication", "action", kId, "show"}, false, true},
        Activation{"ToggleAction", {"gapplication", "action", kId, "toggle"}, false, true},
        Activation{
            "ToggleActionOnAHiddenStart", {"gapplication", "action", kId, "toggle"}, true, true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace velvane::testing
