// The GTK/WebKit shell in this process, on pages served from 127.0.0.1:
// document-start scripts, page-load events, script evaluation and the
// navigation and new-window hooks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Xlib's macros (None, Bool) after GoogleTest, which uses those names.
#include <gdk/gdkx.h>

#include <functional>
#include <future>

#include "manifest/app_context.h"
#include "platform/gtk_application.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_display.h"

namespace velvane::platform {
namespace {

using testing::HttpRequest;
using testing::HttpServer;

// Runs real windows on pages from a local server and judges most page behaviour by the requests
// the pages send back. A script reports through a fetch path such as /saw/top/early, the done
// predicate polls that record while the window runs, and the expectations read it again
// afterwards. Hooks and predicates capture locals of the test by reference, which works because
// run_window returns only when the run is over. Windows are told apart by title, so the main
// window keeps "shell test" throughout.
class ShellTest : public testing::EngineTest {
 protected:
  // Runs one window until `done` holds (checked every 20 ms) or 30 s pass.
  void run_window(WindowDescription description, std::function<bool(Application&)> done) {
    // An error from the shell fails the test here. A run that ended without done holding only sets
    // timed_out_, so the calling test has to check that itself.
    auto held = testing::run_shell_until(testing::one_window(std::move(description)), done);
    ASSERT_TRUE(held.ok()) << held.error().message;
    timed_out_ = !*held;
  }

  WindowDescription window_on(const std::string& path) {
    return testing::test_window(server_.url(path), "shell test", {400, 300});
  }

  bool timed_out_ = false;
  HttpServer server_{[](const HttpRequest& request) -> std::string {
    const std::string& p = request.path;
    // The document-start script sets window.__early. The page's own inline script reads it while
    // parsing, so the path ends in "early" only if the injected script ran first. The frame
    // reports the same way under its own path.
    if (p == "/top") {
      return HttpServer::html(
          "<script>fetch('/saw/top/' + (window.__early ? 'early' : 'none'))</script>"
          "<iframe src='/frame'></iframe>");
    }
    if (p == "/frame") {
      return HttpServer::html(
          "<script>fetch('/saw/frame/' + (window.__early ? 'early' : 'none'))</script>");
    }
    // The zero timeout leaves the load handler before navigating, so the load event of this page
    // is complete when the next navigation starts.
    if (p == "/navigate") {
      return HttpServer::html(
          "<script>addEventListener('load', () => setTimeout(() => location = '/blocked', "
          "0))</script>");
    }
    if (p == "/opener") {
      return HttpServer::html(
          "<script>addEventListener('message', e => fetch('/opener-got/' + e.data));"
          "addEventListener('load', () => {"
          "  window.popup = window.open('/popup');"
          "  window.open('/lone', '_blank', 'noopener');"
          "})</script>");
    }
    // This popup stays open until it is told to close, which lets the test look at its window
    // first.
    if (p == "/popup") {
      return HttpServer::html(
          "<script>fetch('/popup-saw/' + (window.__early ? 'early' : 'none'));"
          "opener.postMessage('hello', '*');"
          "addEventListener('message', e => e.data === 'close' && window.close())</script>");
    }
    // The navigation waits for the fetch to be answered, since leaving the page at once could
    // cancel the report. The next page delays its close for the same reason.
    if (p == "/lone") {
      return HttpServer::html(
          "<script>fetch('/lone-saw/' + (window.__early ? 'early' : 'none') + "
          "(window.opener ? '/opener' : '/alone')).then(() => location = '/lone-next')</script>");
    }
    if (p == "/lone-next") {
      return HttpServer::html(
          "<script>fetch('/lone-next-saw/' + (window.__early ? 'early' : 'none'))"
          ".then(() => window.close())</script>");
    }
    if (p == "/blocked") return HttpServer::html("<script>fetch('/reached/blocked')</script>");
    // Any other path, such as /plain or /allowed, gets a page without scripts that shows the path.
    return HttpServer::html("<p>" + p + "</p>");
  }};
};

TEST_F(ShellTest, DocumentStartScriptsRunFirstAndInTheTopFrameOnly) {
  WindowDescription d = window_on("/top");
  d.document_start_scripts = {"window.__early = true;"};
  // Waiting for the frame's "none" as well proves that the frame's script did run. The absence of
  // an "early" report alone would also fit a frame that never loaded.
  run_window(std::move(d), [&](Application&) {
    return server_.seen("/saw/top/early") && server_.seen("/saw/frame/none");
  });
  EXPECT_FALSE(timed_out_);
  EXPECT_FALSE(server_.seen("/saw/top/none"));
  EXPECT_FALSE(server_.seen("/saw/frame/early"));
}

TEST_F(ShellTest, PageLoadEventsInOrderAndScriptEvaluation) {
  std::vector<PageLoadEvent> events;
  WindowDescription d = window_on("/plain");
  d.page_load_hook = [&](Window& window, PageLoadEvent event) {
    events.push_back(event);
    // The evaluated script puts document.readyState in the path, so /evaluated/complete shows both
    // that it ran and that the document had finished loading by then.
    if (event == PageLoadEvent::Finished) {
      EXPECT_TRUE(window.evaluate_script("fetch('/evaluated/' + document.readyState)").ok());
    }
  };
  run_window(std::move(d), [&](Application&) { return server_.seen("/evaluated/complete"); });
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(events, (std::vector{PageLoadEvent::Started, PageLoadEvent::Finished}));
}

TEST_F(ShellTest, NavigationHookRefusalKeepsThePage) {
  std::vector<std::string> asked;
  std::vector<PageLoadEvent> events;
  WindowDescription d = window_on("/navigate");
  // Returning false refuses the navigation. The hook is asked about the window's first load too,
  // so /navigate has to be let through and comes first in asked.
  d.navigation_hook = [&](const Url& url) {
    asked.push_back(url.text);
    return url.text.find("/blocked") == std::string::npos;
  };
  d.page_load_hook = [&](Window&, PageLoadEvent event) { events.push_back(event); };
  run_window(std::move(d), [&](Application&) { return asked.size() >= 2; });
  EXPECT_FALSE(timed_out_);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], server_.url("/navigate"));
  EXPECT_EQ(asked[1], server_.url("/blocked"));
  // This looks for the request for the page itself, which is stronger than checking that its
  // script did not run.
  EXPECT_FALSE(server_.seen("/blocked"));
  // The refused navigation produced no page-load event.
  EXPECT_EQ(events, (std::vector{PageLoadEvent::Started, PageLoadEvent::Finished}));
}

TEST_F(ShellTest, NewWindowHookDecidesPopups) {
  std::vector<std::string> asked;
  WindowDescription d = window_on("/plain");
  // The decision rests on the end of the URL, so /allowed opens and /denied does not. Both are
  // recorded, in the order the page asked.
  d.new_window_hook = [&](Url url, WindowFeatures) {
    asked.push_back(url.text);
    return url.text.ends_with("/allowed") ? PopupDecision::Allow : PopupDecision::Deny;
  };
  d.page_load_hook = [](Window& window, PageLoadEvent event) {
    if (event == PageLoadEvent::Finished) {
      (void)window.evaluate_script("window.open('/denied'); window.open('/allowed');");
    }
  };
  std::string popup_title;
  run_window(std::move(d), [&](Application&) {
    // The request for /allowed can arrive before its window is visible, so the search below is
    // repeated at each check until a title is found.
    if (!server_.seen("/allowed")) return false;
    // GTK hands over the list but not the windows in it, so g_list_free is enough and the widgets
    // must not be released.
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      if (gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          std::string(gtk_window_get_title(GTK_WINDOW(l->data)) ?: "") != "shell test") {
        popup_title = gtk_window_get_title(GTK_WINDOW(l->data));
      }
    }
    g_list_free(windows);
    return !popup_title.empty();
  });
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(asked, (std::vector{server_.url("/denied"), server_.url("/allowed")}));
  EXPECT_FALSE(server_.seen("/denied"));
  EXPECT_EQ(popup_title, server_.url("/allowed"));
}

// The titles of the visible top-level windows.
std::vector<std::string> visible_titles() {
  std::vector<std::string> titles;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      // An untitled window becomes an empty string rather than being left out, so the size of the
      // result is the number of visible windows.
      titles.emplace_back(gtk_window_get_title(GTK_WINDOW(l->data)) ?: "");
    }
  }
  g_list_free(windows);
  return titles;
}

// A popup with an opener and one without: neither runs the main window's
// document-start script, in its first document or after navigating; the
// first talks to its opener; both close themselves.
TEST_F(ShellTest, PopupsRunNoneOfTheOpenersScriptsTalkToItAndCloseThemselves) {
  WindowDescription d = window_on("/opener");
  // location.pathname begins with a slash, so a run in /opener is reported as /early-in/opener.
  // Any document that runs the script names itself this way.
  d.document_start_scripts = {"window.__early = true; fetch('/early-in' + location.pathname);"};
  d.scripts_open_windows = true;  // the page opens its popups without a gesture
  // Opening lasts until the popup has greeted its opener, the lone window has reported from its
  // second page and the popup's title is visible. The close message is then sent once, and Closing
  // lasts until one visible window is left.
  enum { Opening, Closing, Closed } step = Opening;
  std::vector<std::string> titles_while_open;
  run_window(std::move(d), [&](Application& app) {
    const auto titles = visible_titles();
    if (step == Opening && server_.seen("/opener-got/hello") &&
        server_.seen_starting("/lone-next-saw/") &&
        std::find(titles.begin(), titles.end(), server_.url("/popup")) != titles.end()) {
      // The titles are kept from before the close message, since the popups are gone when the
      // expectations run.
      titles_while_open = titles;
      (void)app.find_window("main")->evaluate_script("window.popup.postMessage('close', '*')");
      step = Closing;
    } else if (step == Closing && titles.size() == 1) {
      step = Closed;
    }
    return step == Closed;
  });
  EXPECT_FALSE(timed_out_);
  EXPECT_TRUE(server_.seen("/early-in/opener"));
  EXPECT_TRUE(server_.seen("/popup-saw/none"));
  EXPECT_TRUE(server_.seen("/lone-saw/none/alone"));
  EXPECT_TRUE(server_.seen("/lone-next-saw/none"));
  EXPECT_FALSE(server_.seen_starting("/early-in/popup"));
  // The prefix also covers /early-in/lone-next, the page after the navigation.
  EXPECT_FALSE(server_.seen_starting("/early-in/lone"));
  EXPECT_THAT(titles_while_open, ::testing::Contains("shell test"));
}

TEST_F(ShellTest, WindowOperationsFromAnotherThread) {
  std::shared_ptr<Window> window;
  std::future<std::vector<std::string>> worker;
  run_window(window_on("/plain"), [&](Application& app) {
    if (!window) {
      window = app.find_window("main");
      // The worker gets its own shared pointer, so the window object does not depend on the test's
      // local variable.
      worker = std::async(std::launch::async, [w = window] {
        std::vector<std::string> seen;
        auto visible = [&] {
          auto answer = w->is_visible();
          // A failed query is recorded as "error", so it shows up in the compared list and is not
          // mistaken for a hidden window.
          return !answer ? "error" : *answer ? "shown" : "hidden";
        };
        seen.push_back(visible());
        (void)w->hide();
        seen.push_back(visible());
        (void)w->show();
        seen.push_back(visible());
        (void)w->set_always_on_top(true);
        seen.push_back(*w->is_always_on_top() ? "on top" : "normal");
        auto scale = w->scale_factor();
        // The cast drops any fraction, so a scale of 1.5 would read "1" as well.
        seen.push_back(scale ? std::to_string(static_cast<int>(*scale)) : "error");
        return seen;
      });
    }
    // A wait of zero only polls. Blocking here would hold up the loop that calls this predicate.
    return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  EXPECT_FALSE(timed_out_);
  EXPECT_EQ(worker.get(), (std::vector<std::string>{"shown", "hidden", "shown", "on top", "1"}));
  // The window is gone and the loop has ended: queries fail, nothing blocks.
  auto after = std::async(std::launch::async, [&] { return window->is_visible().ok(); });
  EXPECT_FALSE(after.get());
}

TEST_F(ShellTest, WindowClosedBeforeItsViewArrivesEndsTheLoopQuietly) {
  bool closed = false;
  auto build = [&](Application& app) -> Outcome {
    auto window = app.build_window(window_on("/plain"));
    if (!window) return window.error();
    // The close comes inside the setup step, right after the build, so the window goes before its
    // view has been added.
    testing::close_test_windows();
    closed = app.find_window("main") == nullptr;
    return {};
  };
  // The predicate never holds, so it is not what ends this run.
  auto held = testing::run_shell_until(build, [](Application&) { return false; }, 50);
  ASSERT_TRUE(held.ok()) << held.error().message;
  EXPECT_TRUE(closed);
  EXPECT_EQ(testing::web_view_of_window("shell test"), nullptr);
}

// The X server's own picture of the window where no child covers it: its
// background, which the server paints without asking the program.
std::uint32_t server_background(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  const ::Window xid = GDK_WINDOW_XID(gdk_window);
  // A width and height of 0 reach to the window's far edges. The last argument, False, asks for no
  // Expose events, so the program is not prompted to paint over the cleared area.
  XClearArea(display, xid, 0, 0, 0, 0, False);
  XImage* image = XGetImage(display, xid, 10, 10, 1, 1, AllPlanes, ZPixmap);
  // This value has bits above the low 24, so it can never equal a masked pixel.
  if (!image) return 0xdeadbeef;
  const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
  XDestroyImage(image);
  return pixel;
}

// Reads the X server's pixels, which only a display where no other test's
// windows lie over the window's gives.
class ShellWindowTest : public ShellTest {
 protected:
  // The display is made once for the whole suite and only where DISPLAY is set. Otherwise the
  // pointer stays null and SetUp goes straight to the base class.
  static void SetUpTestSuite() {
    ShellTest::SetUpTestSuite();
    if (std::getenv("DISPLAY")) display_ = new testing::TestDisplay;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
    ShellTest::TearDownTestSuite();
  }
  void SetUp() override {
    if (display_ && !display_->ready()) FAIL() << display_->failure();
    ShellTest::SetUp();
  }

  static inline testing::TestDisplay* display_ = nullptr;
};

TEST_F(ShellWindowTest, WindowIsOnScreenInItsBackgroundBeforeItsViewArrives) {
  struct Case {
    const char* what;
    bool prefer_dark;
    bool hidden;
    // The colours match the light and dark entries of description.background below: without the
    // dark preference the first is expected, with it the second.
    std::uint32_t colour;
  } cases[] = {
      {"light", false, false, 0x336699},
      {"dark", true, false, 0x996633},
      {"hidden in the setup step", false, true, 0x336699},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The signal handlers write through a pointer to this struct, so it is declared outside the
    // build step and has to outlive the run.
    struct Seen {
      GtkWidget* window = nullptr;
      bool view_came = false;
      bool shown_when_view_came = false;
      bool mapped_when_view_came = false;
      bool ever_mapped = false;
      std::vector<SignalConnection> connections;
    } seen;
    WindowDescription description = window_on("/plain");
    description.background = {0x336699, 0x996633};

    auto build = [&](Application& app) -> Outcome {
      // The preference is set before the window is built, so its first background already follows
      // it.
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                   c.prefer_dark ? TRUE : FALSE, nullptr);
      auto window = app.build_window(description);
      if (!window) return window.error();
      if (c.hidden) (void)(*window)->hide();
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* l = toplevels; l; l = l->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (title && std::string(title) == "shell test") seen.window = GTK_WIDGET(l->data);
      }
      g_list_free(toplevels);
      if (!seen.window) return Error{"no window"};
      // Both handlers are connected after build_window returns. A view added or a window mapped
      // during that call would go unrecorded and fail the shown cases.
      seen.connections.emplace_back(
          seen.window,
          g_signal_connect(seen.window, "add",
                           G_CALLBACK(+[](GtkContainer* window, GtkWidget*, gpointer data) {
                             // A C callback cannot carry captures, so the state comes in through
                             // the data pointer.
                             auto* s = static_cast<Seen*>(data);
                             s->view_came = true;
                             s->shown_when_view_came = gtk_widget_get_visible(GTK_WIDGET(window));
                             s->mapped_when_view_came = gtk_widget_get_mapped(GTK_WIDGET(window));
                           }),
                           &seen));
      seen.connections.emplace_back(
          seen.window,
          g_signal_connect(seen.window, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             static_cast<Seen*>(data)->ever_mapped = true;
                           }),
                           &seen));
      return {};
    };
    std::uint32_t background = 0;
    auto held = testing::run_shell_until(build, [&](Application&) {
      WebKitWebView* view = testing::web_view_of_window("shell test");
      if (!view || webkit_web_view_is_loading(view)) return false;
      // A hidden window has no pixels on screen to read, so the finished load is enough.
      if (c.hidden) return true;
      GdkWindow* gdk_window = gtk_widget_get_window(seen.window);
      // XGetImage needs a viewable window and raises an X error otherwise, so the check is
      // repeated until the window exists and is no longer withdrawn.
      if (!gdk_window || (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_WITHDRAWN)) {
        return false;
      }
      background = server_background(seen.window);
      return true;
    });
    // The settings object is shared by the whole process, so it is reset before the first
    // assertion that could leave the test early.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    ASSERT_TRUE(held.ok()) << held.error().message;
    EXPECT_TRUE(*held);
    EXPECT_TRUE(seen.view_came);
    EXPECT_EQ(seen.shown_when_view_came, !c.hidden);
    // Visible is GTK's own flag, while mapped means the window was really put on screen. Both are
    // checked, as a visible window may not be mapped yet.
    EXPECT_EQ(seen.mapped_when_view_came, !c.hidden);
    EXPECT_EQ(seen.ever_mapped, !c.hidden);
    if (!c.hidden) {
      EXPECT_EQ(background, c.colour) << std::hex << background;
    }
  }
}

TEST_F(ShellTest, FailedSetupStepEndsTheProcess) {
  // This style starts the test program afresh for the child instead of carrying on in a bare fork,
  // which matters once a process has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If run returned, the child would exit with 0 and fail the match. The anchors in the pattern
  // also demand that the message be all of stderr.
  EXPECT_EXIT(
      {
        ApplicationBuilder builder;
        builder.setup([](Application&) -> Outcome { return Error{"no window today"}; });
        auto app = builder.build(*build_app_context());
        if (app) (*app)->run([](RunEvent) {});
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "^Failed to setup app: no window today\n$");
}

}  // namespace
}  // namespace velvane::platform
