// The program's navigation and popup policy on pages served from 127.0.0.1,
// the service's host here; http://localhost is a foreign host on the same
// server.

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "e2e/program_fixture.h"
#include "support/http_server.h"

namespace velvane::testing {
namespace {

// A port that takes connections and never answers: a page loaded from it
// never gets far enough to be shown by the engine.
class SilentPort {
 public:
  // The zeroed address leaves port 0, so the kernel picks a free port; getsockname reads it back
  // and has to follow bind. Listening alone lets clients connect: the kernel completes the
  // handshake and queues the connection, and nothing here accepts or replies.
  SilentPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(fd_); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_;
  int port_ = 0;
};

class ContentPolicyTest : public ProgramTest {
 protected:
  // Uses the same server and port under another host name, so a request the policy let through
  // would appear in server_.requests() and seen() would find it.
  std::string foreign(const std::string& path) const {
    return "http://localhost:" + std::to_string(server_.port()) + path;
  }
  bool seen(const std::string& path) {
    auto requests = server_.requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const HttpRequest& r) { return r.path == path; });
  }
  std::vector<std::string> titles(const Process& program) {
    std::vector<std::string> out;
    for (::Window w : x_.viewable_windows_of(program.pid())) out.push_back(x_.title(w));
    return out;
  }
  // A failed ASSERT returns from this helper only; the calling test goes on to its later checks.
  void close_and_expect_exit_0(Process& program, ::Window main) {
    x_.request_close(main);
    auto status = program.wait(30s);
    ASSERT_TRUE(status.has_value()) << "still running after the close request";
    EXPECT_EQ(*status, 0);
  }

  // Pages by path; "/start" is where the program starts.
  std::map<std::string, std::string> pages_;
  // Looks pages_ up on each request, so a test fills the map before it starts the program. pages_
  // is declared first and therefore outlives the server whose handler reads it.
  HttpServer server_{[this](const HttpRequest& request) {
    auto page = pages_.find(request.path);
    return HttpServer::html(page == pages_.end() ? "<p>" + request.path + "</p>" : page->second);
  }};
};

TEST_F(ContentPolicyTest, RefusedNavigationAndFrameStayPut) {
  // The page reports through fetches, which the server logs. Reading the frame's address works
  // while it holds about:blank and throws once it holds a foreign document, giving 'elsewhere'.
  // The page then tries to navigate itself, and a second later reports that it still runs.
  pages_["/start"] =
      "<iframe src='" + foreign("/foreign-frame") +
      "'></iframe><script>"
      "addEventListener('load', () => {"
      "  let at; try { at = frames[0].location.href; } catch (e) { at = 'elsewhere'; }"
      "  fetch('/frame-at/' + encodeURIComponent(at));"
      "  location = '" +
      foreign("/foreign-page") +
      "';"
      "  setTimeout(() => fetch('/still-here'), 1000);"
      "})</script>";
  auto program = start({VELVANE_AT_BINARY, server_.url("/start")});
  ::Window main = wait_for_window(*program);
  ASSERT_NE(main, 0u) << program->stderr_text();
  // A navigation that went ahead would have unloaded the page before this.
  ASSERT_TRUE(wait_until([&] { return seen("/still-here"); }, 30s));
  // encodeURIComponent turns about:blank into about%3Ablank.
  EXPECT_TRUE(seen("/frame-at/about%3Ablank"));
  EXPECT_FALSE(seen("/foreign-frame"));
  EXPECT_FALSE(seen("/foreign-page"));
  close_and_expect_exit_0(*program, main);
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(ContentPolicyTest, RefusedPopupWithoutAGestureIsLoggedOnceAndOpensNothing) {
  pages_["/start"] =
      "<script>addEventListener('load', () => {"
      "  window.open('" +
      foreign("/foreign-popup") +
      "');"
      "  fetch('/after-open');"
      "})</script>";
  auto program = start({VELVANE_AT_BINARY, server_.url("/start")});
  ::Window main = wait_for_window(*program);
  ASSERT_NE(main, 0u) << program->stderr_text();
  // The fetch follows window.open in the script, so its arrival shows that the call has been made.
  ASSERT_TRUE(wait_until([&] { return seen("/after-open"); }, 30s));
  // Standard error is a separate channel from the fetch and may lag behind it, hence a wait of its
  // own.
  ASSERT_TRUE(wait_until([&] { return !program->stderr_text().empty(); }, 30s));
  EXPECT_EQ(titles(*program), std::vector<std::string>{"Velvane for Linux"});
  close_and_expect_exit_0(*program, main);
  // Compared whole after the exit, so a second log line at any point in the run would fail here.
  EXPECT_EQ(program->stderr_text(),
            "[webview] blocked popup to: " + foreign("/foreign-popup") + "\n");
  EXPECT_FALSE(seen("/foreign-popup"));
}

TEST_F(ContentPolicyTest, AllowedPopupsTalkToTheirOpenerAndCloseWithTheMainWindow) {
  SilentPort silent;
  pages_["/start"] =
      "<script>"
      "addEventListener('message', e => fetch('/opener-got/' + e.data));"
      "addEventListener('load', () => {"
      "  window.open('/popup');"
      "  window.open('" +
      silent.url("/never") +
      "');"
      "})</script>";
  pages_["/popup"] = "<script>opener.postMessage('hello', '*')</script>";
  auto program = start({VELVANE_AT_BINARY, server_.url("/start")});
  ::Window main = wait_for_window(*program);
  ASSERT_NE(main, 0u) << program->stderr_text();
  // The message proves that the popup kept its opener; the three windows are the main one and both
  // popups, the silent one included.
  ASSERT_TRUE(
      wait_until([&] { return seen("/opener-got/hello") && titles(*program).size() == 3; }, 30s))
      << program->stderr_text();
  // Neither popup supplies a title, so each is expected to show its address, even the one whose
  // server never answers.
  EXPECT_THAT(titles(*program),
              ::testing::UnorderedElementsAre("Velvane for Linux", server_.url("/popup"),
                                              silent.url("/never")));

  // Taken while the window still exists, to compare with the position found in the settings after
  // the exit.
  const Rect frame = x_.frame_geometry(main);
  close_and_expect_exit_0(*program, main);
  auto saved = nlohmann::json::parse(read_text(settings_file()));
  EXPECT_EQ(saved["window_width"], 1100.0);
  EXPECT_EQ(saved["window_height"], 800.0);
  EXPECT_EQ(saved["window_x"], frame.x);
  EXPECT_EQ(saved["window_y"], frame.y);
  EXPECT_EQ(program->stderr_text(), "");
}

}  // namespace
}  // namespace velvane::testing
