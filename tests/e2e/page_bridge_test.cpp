// The page bridge and the application's own content, in this process on the
// test display: the placeholder page on the asset origin, the permission
// check for the window and the origin that really sent a command.

#include <gtest/gtest.h>

#include <functional>

#include "platform/gtk_application.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/page_reports.h"
#include "support/temp_dir.h"

namespace velvane::platform {
namespace {

using testing::HttpRequest;
using testing::HttpServer;
using testing::reported;

class PageBridgeTest : public testing::EngineTest {
 protected:
  // Runs one window labelled `label` on `address` until `done` holds or 30 s
  // pass; `script` is evaluated in every page once it has loaded.
  void run_window(const std::string& label, const std::string& address, const std::string& script,
                  const std::function<bool()>& done) {
    WindowDescription d = testing::test_window(address, "bridge test", {400, 300});
    d.label = label;
    d.page_load_hook = [script](Window& window, PageLoadEvent event) {
      if (event == PageLoadEvent::Finished) (void)window.evaluate_script(script);
    };
    ApplicationBuilder builder;
    builder.register_url_opener();
    auto held = testing::run_shell_until(
        testing::one_window(std::move(d)), [&](Application&) { return done(); },
        testing::kShellTicks, std::move(builder));
    ASSERT_TRUE(held.ok()) << held.error().message;
    timed_out_ = !*held;
  }

  // A script that, once the page has loaded, reports the text of the
  // element "loading" and the page's origin, then each of `calls` (key, then
  // a JavaScript call to the bridge) as "ok <JSON>" or "refused <text>",
  // then "done".
  std::string invoke_and_report(std::vector<std::pair<std::string, std::string>> calls) {
    std::string script = std::string(testing::kReportScript) + "(async () => { const base = '" +
                         server_.url("") +
                         "';"
                         "if (document.readyState !== 'complete')"
                         "  await new Promise((r) => addEventListener('load', r));"
                         "report('text', document.getElementById('loading').textContent, base);"
                         "report('origin', location.origin, base);";
    for (const auto& [key, call] : calls) {
      script += "try { report('" + key + "', 'ok ' + JSON.stringify(await " + call +
                "), base); } catch (e) { report('" + key + "', 'refused ' + e, base); }";
    }
    return script + "await reportsSent(); report('done', 1, base); })();";
  }

  bool timed_out_ = false;
  HttpServer server_{[](const HttpRequest& request) -> std::string {
    return HttpServer::html("<p>" + request.path + "</p>");
  }};
};

TEST_F(PageBridgeTest, PlaceholderPageIsLocalContentOfTheMainWindow) {
  const std::string script = invoke_and_report({
      {"size", "__quorvelBridge.invoke('plugin:window|inner_size')"},
      {"visible", "__quorvelBridge.invoke('plugin:window|is_visible')"},
      {"scale", "__quorvelBridge.invoke('plugin:window|scale_factor')"},
      {"name", "__quorvelBridge.invoke('plugin:app|name')"},
      {"version", "__quorvelBridge.invoke('plugin:app|version')"},
      {"identifier", "__quorvelBridge.invoke('plugin:app|identifier')"},
      {"menu", "__quorvelBridge.invoke('plugin:menu|new', {})"},
      {"resize", "__quorvelBridge.invoke('plugin:window|set_size', {})"},
      {"shortcut", "__quorvelBridge.invoke('plugin:global-shortcut|register', {})"},
      {"scope", "__quorvelBridge.invoke('plugin:shell|open', {path: 'ftp://example.org/'})"},
      {"missing", "fetch('/index.htm').then((r) => r.status)"},
  });
  run_window("main", "velvane://localhost/index.html", script,
             [&] { return reported(server_, "done").has_value(); });
  ASSERT_FALSE(timed_out_);
  // The module script ran: it was served as JavaScript.
  EXPECT_EQ(reported(server_, "text"), "Redirecting to Velvane...");
  EXPECT_EQ(reported(server_, "origin"), "velvane://localhost");
  EXPECT_EQ(reported(server_, "size"), R"(ok {"height":300,"width":400})");
  EXPECT_EQ(reported(server_, "visible"), "ok true");
  EXPECT_EQ(reported(server_, "scale"), "ok 1");
  EXPECT_EQ(reported(server_, "name"), R"(ok "Velvane for Linux")");
  EXPECT_EQ(reported(server_, "version"), R"(ok "1.0.0")");
  EXPECT_EQ(reported(server_, "identifier"), R"(ok "com.brackenfold.velvane")");
  EXPECT_EQ(reported(server_, "menu"), "refused command plugin:menu|new is not available");
  EXPECT_EQ(reported(server_, "resize"),
            "refused Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(reported(server_, "shortcut"),
            "refused Command plugin:global-shortcut|register not allowed by ACL");
  EXPECT_EQ(reported(server_, "scope"),
            "refused Scoped command argument at position 0 was found, but failed regex "
            "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
  EXPECT_TRUE(reported(server_, "missing").value_or("").starts_with("refused "));
}

TEST_F(PageBridgeTest, PlaceholderPageInAnotherWindowIsRefusedEverything) {
  const std::string script = invoke_and_report({
      {"size", "__quorvelBridge.invoke('plugin:window|inner_size')"},
      {"name", "__quorvelBridge.invoke('plugin:app|name')"},
      {"open", "__quorvelBridge.invoke('plugin:shell|open', {path: 'https://example.org/'})"},
  });
  run_window("settings", "velvane://localhost/index.html", script,
             [&] { return reported(server_, "done").has_value(); });
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(reported(server_, "size"),
            "refused Command plugin:window|inner_size not allowed by ACL");
  EXPECT_EQ(reported(server_, "name"), "refused Command plugin:app|name not allowed by ACL");
  EXPECT_EQ(reported(server_, "open"), "refused Command plugin:shell|open not allowed by ACL");
}

}  // namespace
}  // namespace velvane::platform
