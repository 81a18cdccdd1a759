// Sign-ins survive a restart: a cookie with a lifetime set by one run is
// sent by the next. Relative base directories count as unset for every
// library in the program, so nothing lands in the working directory.

#include <thread>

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

// A spell-checked message box, focused and typed into, so the spelling
// library and the engine's storage both start.
constexpr const char* kTypingPage = R"(<textarea id="box" spellcheck="true">wrold</textarea>
<script>
localStorage.setItem('kept', '1');
const box = document.getElementById('box');
box.focus();
box.setSelectionRange(5, 5);
document.execCommand('insertText', false, ' is hree');
addEventListener('load', () => fetch('/typed'));
</script>)";

TEST_F(ProgramTest, RelativeBaseDirectoriesWriteNothingIntoTheWorkingDirectory) {
  HttpServer server([](const HttpRequest& request) {
    if (request.path == "/") return HttpServer::html(kTypingPage);
    return HttpServer::html("<p>" + request.path + "</p>");
  });
  TempDir work;
  auto env = desktop_env(home_.path());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    env[name] = std::string("rel/") + name;
  }
  env["XDG_DATA_DIRS"] = "rel/share:/usr/share";
  env["XDG_CONFIG_DIRS"] = "rel/etc";
  Process program(Process::Options{
      {VELVANE_AT_BINARY, server.url("/")}, env, home_.path(), false, work.path()});
  ::Window w = wait_for_window(program);
  ASSERT_NE(w, 0u) << program.stderr_text();
  ASSERT_TRUE(wait_until([&] { return server.seen("/typed"); }, 30s)) << program.stderr_text();
  std::this_thread::sleep_for(1s);  // let the engine write what it writes
  x_.request_close(w);
  ASSERT_EQ(program.wait(30s), 0) << program.stderr_text();

  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work.path())) {
    written.push_back(std::filesystem::relative(entry.path(), work.path()).string());
  }
  EXPECT_EQ(written, std::vector<std::string>{});
  // What the relative values named went to the home directory's defaults.
  EXPECT_TRUE(std::filesystem::exists(settings_file()));
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() / ".local" / "share" / "velvane-linux"));
}

}  // namespace
}  // namespace velvane::testing
