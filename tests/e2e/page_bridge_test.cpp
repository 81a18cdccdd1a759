// The page bridge and the application's own content, in this process on a
// display of its own: the placeholder page on the asset origin, the
// permission check for the view, the window and the origin that really sent
// a command, and the open command's user activation, rate and address
// checks, with a stand-in xdg-open first on PATH.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Xlib's macros (None, Bool) after GoogleTest, which uses those names.
#include <gdk/gdkx.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/gtk_application.h"
#include "platform/gtk_window.h"
#include "platform/platform_scripts.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/page_probe.h"
#include "support/page_reports.h"
#include "support/pointer.h"
#include "support/temp_dir.h"
#include "support/test_display.h"
#include "support/x11_client.h"

namespace velvane::platform {
namespace {

using testing::HttpRequest;
using testing::HttpServer;
using testing::reported;

namespace fs = std::filesystem;

class PageBridgeTest : public testing::EngineTest {
 protected:
  // A display of the suite's own, so that the test's clicks reach its window
  // and nobody else's; the engine connects to it once per process.
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) display_ = new testing::TestDisplay;
    bin_ = new testing::TempDir;
    // The stand-in notes each address it is given, one line a launch.
    const fs::path script = bin_->path() / "xdg-open";
    testing::write_text(script, "#!/bin/sh\necho \"[$1]\" >> " + opened_file().string() + "\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (bin_->path().string() + ":" + std::getenv("PATH")).c_str(), 1);
    EngineTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    EngineTest::TearDownTestSuite();
    delete bin_;
    delete display_;
  }
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    if (display_ && !display_->ready()) GTEST_FAIL() << display_->failure();
    fs::remove(opened_file());
  }

  static fs::path opened_file() { return bin_->path() / "opened.txt"; }
  // The addresses the stand-in was given, once `count` have arrived or 10 s
  // have passed.
  static std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    testing::pump_until(
        [&] {
          lines.clear();
          std::ifstream in(opened_file());
          for (std::string line; std::getline(in, line);) lines.push_back(line);
          return lines.size() >= count;
        },
        std::chrono::seconds(count == 0 ? 1 : 10));
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  static void add_raw_bridge(WebKitUserContentManager* manager) {
    for (auto [view_source, world] : {std::pair{kBridgePageScript, (const char*)nullptr},
                                      std::pair{kBridgeRelayScript, "quorvel-bridge"}}) {
      const std::string source(view_source);
      WebKitUserScript* user_script =
          world ? webkit_user_script_new_for_world(
                      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
                : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                         nullptr);
      webkit_user_content_manager_add_script(manager, user_script);
      webkit_user_script_unref(user_script);
    }
  }

  struct Run {
    std::string label = "main";
    bool shows_the_service = false;  // its start address is the service's
    bool click = false;       // click the page every 500 ms until done
    bool raw_bridge = false;  // views other than the window's run the bridge too
  };

  // Runs one window on `address` until `done` holds or 30 s pass; `script`
  // is evaluated in every page once it has loaded.
  void run_window(const std::string& address, const std::string& script,
                  const std::function<bool()>& done) {
    run_window(address, script, done, Run{"main", false, false, false});
  }
  void run_window(const std::string& address, const std::string& script,
                  const std::function<bool()>& done, const Run& run) {
    WindowDescription d = testing::test_window(address, "bridge test", {400, 300});
    d.label = run.label;
    d.shows_the_service = run.shows_the_service;
    d.scripts_open_windows = true;
    d.page_load_hook = [script](Window& window, PageLoadEvent event) {
      if (event == PageLoadEvent::Finished) (void)window.evaluate_script(script);
    };
    testing::BuildStep build = [d, raw = run.raw_bridge](Application& app) -> Outcome {
      auto window = app.build_window(d);
      if (!window) return window.error();
      if (raw) {
        // As if the engine ran the window's scripts in every view built from
        // it, popups included, without the guard that keeps them out. The
        // view arrives on the next turn of the loop, inside an overlay.
        GtkWidget* gtk_window = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* l = toplevels; l; l = l->next) {
          const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
          if (title && std::string(title) == "bridge test") gtk_window = GTK_WIDGET(l->data);
        }
        g_list_free(toplevels);
        if (!gtk_window) return Error{"no window"};
        g_signal_connect(gtk_window, "add",
                         G_CALLBACK(+[](GtkContainer*, GtkWidget* content, gpointer) {
                           auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(content)));
                           add_raw_bridge(webkit_web_view_get_user_content_manager(view));
                         }),
                         nullptr);
      }
      return {};
    };
    ApplicationBuilder builder;
    builder.register_url_opener();
    testing::X11Client x;
    int ticks = 0;
    auto held = testing::run_shell_until(
        build,
        [&](Application&) {
          if (done()) return true;
          WebKitWebView* view = testing::web_view_of_window("bridge test");
          if (run.click && ++ticks % 25 == 0 && view && gtk_widget_get_mapped(GTK_WIDGET(view))) {
            GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(view));
            testing::click_at(x.display(), gdk_x11_window_get_xid(gdk_window), 200, 150);
          }
          return false;
        },
        testing::kShellTicks, std::move(builder));
    ASSERT_TRUE(held.ok()) << held.error().message;
    timed_out_ = !*held;
  }

  // A script that, on the page's first click, makes each of `calls` (key,
  // then a JavaScript call to the bridge) at once, inside the click, then
  // reports each as "ok <JSON>" or "refused <text>", then "done".
  std::string click_and_report(const std::vector<std::pair<std::string, std::string>>& calls) {
    std::string script = std::string(testing::kReportScript) + "(() => { const base = '" +
                         server_.url("") +
                         "'; let clicked = false;"
                         "addEventListener('click', () => {"
                         "  if (clicked) return; clicked = true; const made = [];";
    for (const auto& [key, call] : calls) {
      script += "try { made.push(['" + key + "', " + call + "]); } catch (e) { made.push(['" + key +
                "', Promise.reject(e)]); }";
    }
    return script +
           "  (async () => {"
           "    for (const [key, promise] of made) {"
           "      try { report(key, 'ok ' + JSON.stringify(await promise), base); }"
           "      catch (e) { report(key, 'refused ' + e, base); }"
           "    }"
           "    await reportsSent(); report('done', 1, base);"
           "  })();"
           "}, true); })();";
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

  // The origin of the test server: the service, where a test says so.
  std::string service_origin() const { return server_.url(""); }

  bool timed_out_ = false;
  HttpServer server_{[](const HttpRequest& request) -> std::string {
    const std::string page = "<body style='margin:0;height:100vh'><p>" + request.path + "</p>";
    // An opaque origin, though the address is the service's.
    if (request.path == "/sandboxed") {
      return HttpServer::html(page, "Content-Security-Policy: sandbox allow-scripts\r\n");
    }
    return HttpServer::html(page);
  }};

  static inline testing::TestDisplay* display_ = nullptr;
  static inline testing::TempDir* bin_ = nullptr;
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
      {"open", "__quorvelBridge.invoke('plugin:shell|open', {path: 'https://example.org/'})"},
      {"missing", "fetch('/index.htm').then((r) => r.status)"},
      {"frame",
       "new Promise((resolve) => {"
       "  const frame = document.createElement('iframe');"
       "  frame.src = '/index.html';"
       "  frame.onload = () => resolve(frame.contentWindow.__quorvelBridge.invoke("
       "      'plugin:app|name'));"
       "  document.body.appendChild(frame); })"},
  });
  run_window("velvane://localhost/index.html", script,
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
  // Not in answer to a click: nothing is opened.
  EXPECT_EQ(reported(server_, "open"),
            "refused Command plugin:shell|open refused: a page may open an address only in "
            "answer to a click or a key press");
  EXPECT_TRUE(reported(server_, "missing").value_or("").starts_with("refused "));
  // A frame of the same origin speaks for the window it is in.
  EXPECT_EQ(reported(server_, "frame"), R"(ok "Velvane for Linux")");
  EXPECT_EQ(opened(0), std::vector<std::string>{});
}

TEST_F(PageBridgeTest, PlaceholderPageInAnotherWindowIsRefusedEverything) {
  const std::string script = invoke_and_report({
      {"size", "__quorvelBridge.invoke('plugin:window|inner_size')"},
      {"name", "__quorvelBridge.invoke('plugin:app|name')"},
      {"open", "__quorvelBridge.invoke('plugin:shell|open', {path: 'https://example.org/'})"},
  });
  run_window(
      "velvane://localhost/index.html", script,
      [&] { return reported(server_, "done").has_value(); }, Run{"settings", false, false, false});
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(reported(server_, "size"),
            "refused Command plugin:window|inner_size not allowed by ACL");
  EXPECT_EQ(reported(server_, "name"), "refused Command plugin:app|name not allowed by ACL");
  EXPECT_EQ(reported(server_, "open"), "refused Command plugin:shell|open not allowed by ACL");
}

// Every document the window loads gets a key of its own, so the bridge
// keeps working from one page to the next.
TEST_F(PageBridgeTest, EachNewDocumentOfTheWindowIsHeard) {
  const std::string base = "'" + server_.url("") + "'";
  const std::string script =
      std::string(testing::kReportScript) +
      "const round = location.search === '?second' ? 'second' : 'first';"
      "__quorvelBridge.invoke('plugin:app|name').then("
      "  (v) => report(round, 'ok ' + v, " +
      base + "), (e) => report(round, 'refused ' + e, " + base +
      "))"
      "  .then(() => { if (round === 'first') location = '/index.html?second'; });";
  run_window("velvane://localhost/index.html", script,
             [&] { return reported(server_, "second").has_value(); });
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(reported(server_, "first"), "ok Velvane for Linux");
  EXPECT_EQ(reported(server_, "second"), "ok Velvane for Linux");
}

// Inside one click: the address checks and the open scope, then no more than
// three opens in a second, whatever became of them. The launcher gets exactly the addresses let
// through.
TEST_F(PageBridgeTest, ServicePageOpensInAnswerToAClickAtMostThreeASecond) {
  const auto open = [](const std::string& path) {
    return "__quorvelBridge.invoke('plugin:shell|open', {path: '" + path + "'})";
  };
  const std::string script = click_and_report({
      {"first", open("https://example.org/first")},
      {"nul", open("tel:1\\u0000x")},
      {"scope", open("ftp://example.org/")},
      {"second", open("tel:12")},
      {"third", open("https://example.org/third")},
      {"fourth", open("https://example.org/fourth")},
      {"fifth", open("mailto:someone@example.org")},
  });
  run_window(
      server_.url("/service"), script, [&] { return reported(server_, "done").has_value(); },
      Run{"main", true, true, false});
  ASSERT_FALSE(timed_out_);
  const std::string control =
      "refused invalid args for command open: path holds a control character";
  const std::string too_many =
      "refused Command plugin:shell|open refused: more than 3 opens in one second";
  EXPECT_EQ(reported(server_, "first"), "ok null");
  EXPECT_EQ(reported(server_, "nul"), control);
  EXPECT_EQ(reported(server_, "scope"),
            "refused Scoped command argument at position 0 was found, but failed regex "
            "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
  // Three had their turn above; every further one in this second is refused.
  for (const char* key : {"second", "third", "fourth", "fifth"}) {
    EXPECT_EQ(reported(server_, key), too_many) << key;
  }
  EXPECT_EQ(opened(1), std::vector<std::string>{"[https://example.org/first]"});
}

TEST_F(PageBridgeTest, TwoClicksASecondApartOpenThreeEach) {
  std::vector<std::pair<std::string, std::string>> calls;
  for (int i = 0; i < 4; ++i) {
    calls.emplace_back("open" + std::to_string(i),
                       "__quorvelBridge.invoke('plugin:shell|open', {path: "
                       "'https://example.org/' + (window.round || 'a') + '" +
                           std::to_string(i) + "'})");
  }
  std::string script = click_and_report(calls);
  // A second round a little over a second later, under a new click.
  script +=
      "addEventListener('click', () => { if (window.round) return;"
      "  window.round = 'b'; setTimeout(() => { window.armed = true; }, 1100); }, true);"
      "addEventListener('click', () => { if (!window.armed || window.again) return;"
      "  window.again = true;";
  for (int i = 0; i < 4; ++i) {
    script += "__quorvelBridge.invoke('plugin:shell|open', {path: 'https://example.org/b" +
              std::to_string(i) + "'}).then(() => report('b" + std::to_string(i) + "', 'ok', '" +
              server_.url("") + "'), (e) => report('b" + std::to_string(i) + "', 'refused', '" +
              server_.url("") + "'));";
  }
  script += "});";
  run_window(
      server_.url("/service"), script, [&] { return reported(server_, "b3").has_value(); },
      Run{"main", true, true, false});
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(opened(6),
            (std::vector<std::string>{"[https://example.org/a0]", "[https://example.org/a1]",
                                      "[https://example.org/a2]", "[https://example.org/b0]",
                                      "[https://example.org/b1]", "[https://example.org/b2]"}));
  EXPECT_EQ(reported(server_, "open3"),
            "refused Command plugin:shell|open refused: more than 3 opens in one second");
  EXPECT_EQ(reported(server_, "b3"), "refused");
}

// Served from the service's address with a sandbox, the page has an opaque
// origin: it is not the service's page, and the open grant is not its own.
TEST_F(PageBridgeTest, SandboxedServicePageIsRefusedTheOpenCommand) {
  const std::string script = std::string(testing::kReportScript) + "report('self', self.origin, '" +
                             server_.url("") + "'); report('location', location.origin, '" +
                             server_.url("") + "');" +
                             click_and_report({{"open",
                                                "__quorvelBridge.invoke('plugin:shell|open', "
                                                "{path: 'https://example.org/sandboxed'})"}});
  run_window(
      server_.url("/sandboxed"), script, [&] { return reported(server_, "done").has_value(); },
      Run{"main", true, true, false});
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(reported(server_, "self"), "null");
  EXPECT_EQ(reported(server_, "location"), service_origin());
  EXPECT_EQ(reported(server_, "open"), "refused Command plugin:shell|open not allowed by ACL");
  EXPECT_EQ(opened(0), std::vector<std::string>{});
}

// The engine runs the scripts the program hands to a page as if the user
// had acted, and the page keeps that activation for a while: no open may
// come of it, only of the user's own input.
TEST_F(PageBridgeTest, ScriptsTheProgramRunsGiveThePageNoOpens) {
  const std::string base = "'" + server_.url("") + "'";
  const std::string script =
      std::string(testing::kReportScript) + "report('active', navigator.userActivation.isActive, " +
      base +
      ");"
      "const open = (key) => __quorvelBridge.invoke('plugin:shell|open',"
      "    {path: 'https://example.org/' + key}).then(() => report(key, 'ok', " +
      base + "), (e) => report(key, 'refused ' + e, " + base +
      "));"
      "open('during');"
      "setTimeout(() => open('after').then(() => report('done', 1, " +
      base + ")), 0);";
  run_window(
      server_.url("/service"), script, [&] { return reported(server_, "done").has_value(); },
      Run{"main", true, false, false});
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(reported(server_, "active"), "true");  // what the engine says
  const std::string refused =
      "refused Command plugin:shell|open refused: a page may open an address only in answer to "
      "a click or a key press";
  EXPECT_EQ(reported(server_, "during"), refused);
  EXPECT_EQ(reported(server_, "after"), refused);
  EXPECT_EQ(opened(0), std::vector<std::string>{});
}

// A popup of the window's own content, whose scripts do run the bridge's
// relay: it is another view, so it reaches nothing, not even what its
// opener may do.
TEST_F(PageBridgeTest, PopupRunningTheRelayReachesNothing) {
  const std::string script = invoke_and_report({
      {"opener", "__quorvelBridge.invoke('plugin:app|name')"},
      {"popup",
       "new Promise((resolve) => {"
       "  const popup = window.open('/index.html');"
       "  const ready = () => popup.document.readyState === 'complete' &&"
       "                      popup.__quorvelBridge;"
       "  const wait = () => ready() ? resolve(typeof popup.__quorvelBridge)"
       "                             : setTimeout(wait, 50);"
       "  wait(); window.popup = popup; })"},
      {"name", "popup.__quorvelBridge.invoke('plugin:app|name')"},
      {"size", "popup.__quorvelBridge.invoke('plugin:window|inner_size')"},
      {"open",
       "popup.__quorvelBridge.invoke('plugin:shell|open', "
       "{path: 'https://example.org/popup'})"},
  });
  run_window(
      "velvane://localhost/index.html", script,
      [&] { return reported(server_, "done").has_value(); }, Run{"main", false, false, true});
  ASSERT_FALSE(timed_out_);
  EXPECT_EQ(reported(server_, "opener"), R"(ok "Velvane for Linux")");
  EXPECT_EQ(reported(server_, "popup"), R"(ok "object")");
  EXPECT_EQ(reported(server_, "name"), "refused Command plugin:app|name not allowed by ACL");
  EXPECT_EQ(reported(server_, "size"),
            "refused Command plugin:window|inner_size not allowed by ACL");
  EXPECT_EQ(reported(server_, "open"), "refused Command plugin:shell|open not allowed by ACL");
  EXPECT_EQ(opened(0), std::vector<std::string>{});
}

}  // namespace
}  // namespace velvane::platform
