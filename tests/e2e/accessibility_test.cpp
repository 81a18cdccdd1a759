// Every control the program draws has a name a screen reader can read: the
// find bar's, and the buttons of its own pages for a page that could not be
// loaded and for a page that keeps crashing, as AT-SPI shows them on an
// accessibility bus of the test's own.

#include <atomic>
#include <functional>

#include "e2e/program_fixture.h"
#include "support/accessibility.h"
#include "support/http_server.h"

namespace velvane::testing {
namespace {

class AccessibilityTest : public ProgramTest {
 protected:
  // The program as a screen reader's user runs it: with GTK's bridge to
  // the accessibility bus.
  std::unique_ptr<Process> start_accessible(const std::string& address) {
    auto env = desktop_env(home_.path());
    env.erase("NO_AT_BRIDGE");
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    for (auto& [k, v] : a11y_.env()) env[k] = v;
    return std::make_unique<Process>(
        Process::Options{{VELVANE_AT_BINARY, address}, std::move(env), home_.path()});
  }
  std::vector<AccessibleControl> controls(const Process& program) {
    return accessible_controls(a11y_.address(), program.pid());
  }
  static bool has(const std::vector<AccessibleControl>& controls, const std::string& role,
                  const std::string& name) {
    for (const auto& c : controls) {
      if (c.role == role && c.name == name) return true;
    }
    return false;
  }
  static std::string listed(const std::vector<AccessibleControl>& controls) {
    std::string text;
    for (const auto& c : controls) text += c.role + " '" + c.name + "'\n";
    return text;
  }

  AccessibilityBus a11y_;
};

TEST_F(AccessibilityTest, ProgramsPagesAndFindBarNameEveryControl) {
  std::atomic<pid_t> program_pid{0};
  // Its web process dies as soon as it runs: after three tries the
  // program shows its crash page.
  HttpServer crashing([&](const HttpRequest& request) {
    if (request.path == "/report/alive") {
      for (pid_t pid : web_processes_of(program_pid)) ::kill(pid, SIGKILL);
    }
    return HttpServer::html("<!doctype html><script>fetch('/report/alive')</script>");
  });
  int closed_port = 0;
  {
    HttpServer probe([](const HttpRequest&) { return std::string(); });
    closed_port = probe.port();
  }  // nothing listens on the port now

  struct Case {
    const char* what;
    std::string address;
    const char* button;  // the page's one button
  } cases[] = {
      {"the page that could not be loaded",
       "http://127.0.0.1:" + std::to_string(closed_port) + "/", "Try again"},
      {"the crash page", crashing.url("/crashes"), "Reload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto program = start_accessible(c.address);
    program_pid = program->pid();
    std::vector<AccessibleControl> found;
    ASSERT_TRUE(wait_until(
        [&] {
          found = controls(*program);
          return has(found, "push button", c.button);
        },
        90s))
        << listed(found) << program->stderr_text();

    ASSERT_NE(wait_for_window(*program), 0u);
    xdotool("windowactivate --sync " + std::to_string(main_window_of(*program)));
    xdotool("key --clearmodifiers ctrl+f");
    EXPECT_TRUE(wait_until(
        [&] {
          found = controls(*program);
          return has(found, "text", "Find in page") && has(found, "push button", "Close find bar");
        },
        30s))
        << listed(found);
    for (const auto& control : found) EXPECT_NE(control.name, "") << control.role;
    program.reset();
  }
}

}  // namespace
}  // namespace velvane::testing
