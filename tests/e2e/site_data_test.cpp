// Sign-ins survive a restart: a cookie with a lifetime set by one run is
// sent by the next.

#include "e2e/program_fixture.h"
#include "support/http_server.h"

namespace velvane::testing {
namespace {

TEST_F(ProgramTest, CookieWithALifetimeSurvivesARestart) {
  HttpServer server([](const HttpRequest& request) {
    if (request.path == "/set") {
      return HttpServer::html("<p>signed in</p><img src=\"/loaded.png\">",
                              "Set-Cookie: session=kept-42; Max-Age=3600; Path=/\r\n");
    }
    return HttpServer::html("<p>page</p><img src=\"/loaded.png\">");
  });
  {
    auto first = start({VELVANE_AT_BINARY, server.url("/set")});
    ::Window w = wait_for_window(*first);
    ASSERT_NE(w, 0u) << first->stderr_text();
    ASSERT_TRUE(wait_until([&] { return server.seen("/loaded.png"); }, 30s));
    x_.request_close(w);
    ASSERT_EQ(first->wait(30s), 0);
  }
  {
    auto second = start({VELVANE_AT_BINARY, server.url("/check")});
    ASSERT_TRUE(wait_until([&] { return server.seen("/check"); }, 30s)) << second->stderr_text();
  }
  for (const auto& r : server.requests()) {
    if (r.path == "/check") {
      EXPECT_EQ(r.cookie, "session=kept-42");
    }
  }
}

}  // namespace
}  // namespace velvane::testing
