// The real program keeps its window alive: a killed web process is replaced
// and the page loaded again, a page that crashes at every load ends on the
// program's own page after three tries, and a service that is down at start
// shows up without any input once it comes back.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <optional>

#include "e2e/program_fixture.h"
#include "support/http_server.h"

namespace velvane::testing {
namespace {

// The service's page; it reports every load of itself.
constexpr const char* kServicePage =
    "<!doctype html><title>service</title><p>The service.</p>"
    "<script>addEventListener('load', () => fetch('/report/loaded'));</script>";

class RecoveryTest : public ProgramTest {
 protected:
  static void kill_web_processes(pid_t program) {
    for (pid_t pid : web_processes_of(program)) ::kill(pid, SIGKILL);
  }
};

TEST_F(RecoveryTest, KilledWebProcessIsReplacedAndThePageLoadsAgain) {
  HttpServer server([](const HttpRequest&) { return HttpServer::html(kServicePage); });
  auto program = start({VELVANE_AT_BINARY, server.url("/")});
  ASSERT_TRUE(wait_until([&] { return server.count("/report/loaded") == 1; }, 60s))
      << program->stderr_text();
  ASSERT_FALSE(web_processes_of(program->pid()).empty());

  kill_web_processes(program->pid());
  EXPECT_TRUE(wait_until([&] { return server.count("/report/loaded") == 2; }, 60s));
  EXPECT_EQ(server.count("/"), 2u);
  EXPECT_FALSE(program->wait(0ms).has_value()) << "the program should keep running";
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(RecoveryTest, PageThatCrashesAtEveryLoadEndsOnTheCrashPageAfterThreeTries) {
  std::atomic<pid_t> program_pid{0};
  HttpServer server([&](const HttpRequest& request) {
    // The page announces it runs; its process dies right then.
    if (request.path == "/report/alive") kill_web_processes(program_pid);
    return HttpServer::html(
        "<!doctype html><script>fetch('/report/alive')</script><p>Crashes at once.</p>");
  });
  auto program = start({VELVANE_AT_BINARY, server.url("/crashes")});
  program_pid = program->pid();
  ASSERT_TRUE(wait_until([&] { return server.count("/report/alive") == 3; }, 90s))
      << program->stderr_text();

  // No fourth try comes, however long we wait for one.
  EXPECT_FALSE(wait_until([&] { return server.count("/crashes") > 3; }, 5s));
  EXPECT_EQ(server.count("/crashes"), 3u);

  // The crash page's "Reload" button has the focus: Return tries once more.
  ASSERT_NE(wait_for_window(*program), 0u);
  ::Window w = main_window_of(*program);
  ASSERT_NE(w, 0u);
  ASSERT_NO_FATAL_FAILURE(xdotool("windowactivate --sync " + std::to_string(w)));
  ASSERT_NO_FATAL_FAILURE(xdotool("key --clearmodifiers Return"));
  EXPECT_TRUE(wait_until([&] { return server.count("/crashes") == 4; }, 30s));
  EXPECT_FALSE(program->wait(0ms).has_value());
}

TEST_F(RecoveryTest, ServiceDownAtStartShowsUpWithoutInputOnceItIsBack) {
  int port = 0;
  {
    HttpServer probe([](const HttpRequest&) { return std::string(); });
    port = probe.port();
  }  // nothing listens on the port now
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto program = start({VELVANE_AT_BINARY, address});
  ASSERT_NE(wait_for_window(*program), 0u) << program->stderr_text();
  sleep(1);  // a first load or two fail against the closed port

  HttpServer server([](const HttpRequest&) { return HttpServer::html(kServicePage); }, port);
  EXPECT_TRUE(wait_until([&] { return server.count("/report/loaded") == 1; }, 60s));
  EXPECT_EQ(program->stderr_text(), "");
}

}  // namespace
}  // namespace velvane::testing
