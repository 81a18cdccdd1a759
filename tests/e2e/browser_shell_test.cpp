// The browser features of the shell's window, in this process, where their
// widgets and the web view can be looked at directly: the real context menu
// of a link, the find bar's match count, and the program's own pages for a
// failed load and for a page that keeps crashing, and an upload and a print
// that reach outside the web process's sandbox.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>
// After gtest: the X11 headers it brings define None and Bool.
#include <gdk/gdkx.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "platform/glib/gobject_ptr.h"
#include "platform/gtk_application.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_display.h"

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::HttpRequest;
using testing::HttpServer;
namespace fs = std::filesystem;

// A step of a scenario: `act` runs once, then the next step waits until
// `done` holds.
struct Step {
  std::function<void()> act;
  // May be empty, for a step that is over once act has run. It is polled on each tick, so it has
  // to bear repeated calls.
  std::function<bool()> done;
};

// Every widget under `widget`, internal children included.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  // The parent goes in before its children, which gives find_widget its depth-first order.
  out.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  // Unlike gtk_container_foreach, this also visits children the container made for itself. The
  // callback is a C function pointer, so the vector travels through the user data.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        collect(child, *static_cast<std::vector<GtkWidget*>*>(data));
      },
      &out);
}

// Returns the first match in the order of collect(), or null. A null root is itself offered to
// pred, so pred has to answer false for null, as GTK's type checks do.
template <class Pred>
GtkWidget* find_widget(GtkWidget* root, Pred pred) {
  std::vector<GtkWidget*> all;
  collect(root, all);
  for (GtkWidget* w : all) {
    if (pred(w)) return w;
  }
  return nullptr;
}

// GTK marks a mnemonic with an underscore, so _Open Link becomes Open Link. A null label gives an
// empty string.
std::string without_mnemonics(const char* label) {
  std::string out;
  for (const char* c = label ? label : ""; *c; ++c) {
    if (*c != '_') out += *c;
  }
  return out;
}

// Plays scripted steps against a real shell window. A test sets respond_ for the local server,
// then hands run() a list of steps; the application loop calls back on each tick, and the steps
// act through xdotool, GTK calls or page scripts. A step must not block, since input, page results
// and the steps themselves depend on that same loop. Answers from the page come back later through
// text_, so a step starts the request and a done polls for the outcome.
class BrowserShellTest : public testing::EngineTest {
 protected:
  // One display serves the whole suite. Without DISPLAY set, display_ stays null, and SetUp goes
  // straight on to EngineTest.
  static void SetUpTestSuite() {
    EngineTest::SetUpTestSuite();
    // Real input needs a display where no other test's window takes the
    // focus or lies under the pointer.
    if (std::getenv("DISPLAY")) display_ = new testing::TestDisplay;
  }
  static void TearDownTestSuite() {
    delete display_;
    EngineTest::TearDownTestSuite();
  }

  void SetUp() override {
    // FAIL returns from SetUp, and googletest then skips the test body.
    if (display_ && !display_->ready()) FAIL() << display_->failure();
    EngineTest::SetUp();
  }

  // Builds the window on `address`, plays `steps` in order (each waiting at
  // most 30 s), then closes the windows. Returns the steps not reached.
  std::size_t run(const std::string& address, std::vector<Step> steps) {
    std::size_t next = 0;
    bool acted = false;
    int ticks_left = testing::kShellTicks;
    auto played = [&](Application&) {
      // The window's view follows it on the next turn of the loop.
      if (!view()) return --ticks_left <= 0;
      // Steps whose condition already holds are passed in one tick. Leaving the loop by break
      // keeps acted true, so the next tick polls done again without repeating act.
      while (next < steps.size()) {
        Step& step = steps[next];
        if (!acted) {
          if (step.act) step.act();
          acted = true;
        }
        if (step.done && !step.done()) break;
        ++next;
        acted = false;
        // Each step gets the full allowance. When it runs out, played ends the run with next still
        // at the step that hung.
        ticks_left = testing::kShellTicks;
      }
      return next == steps.size() || --ticks_left <= 0;
    };
    // The steps keep their own limits.
    auto ran = testing::run_shell_until(
        testing::one_window(testing::test_window(address, "browser shell test", {800, 600})),
        played, std::numeric_limits<int>::max());
    EXPECT_TRUE(ran.ok()) << ran.error().message;
    // 0 means every step passed; with 5 steps and the third one stuck, next is 2 and the result 3.
    return steps.size() - next;
  }

  // Finds the window by the title run() gives it, since other toplevels such as menus may exist;
  // null when there is none. Freeing the list leaves the windows in it alone.
  static GtkWidget* main_window() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
      if (title && std::string(title) == "browser shell test") found = GTK_WIDGET(l->data);
    }
    g_list_free(windows);
    return found;
  }
  // Null until both the window and its view exist; run() relies on this to hold the steps back.
  static WebKitWebView* view() {
    return WEBKIT_WEB_VIEW(
        find_widget(main_window(), [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); }));
  }
  static std::string xid() {
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(main_window())));
  }
  // Runs xdotool on the window's display without waiting for it: the loop
  // must go on meanwhile.
  static void xdotool(const std::string& args) {
    // Input must go to the display GTK opened, which DISPLAY in this process's environment need
    // not name. The command line is split into words without a shell, so args gets no expansion or
    // redirection. ASSERT_TRUE returns from this helper alone, not from the test.
    const std::string display = gdk_display_get_name(gdk_display_get_default());
    ASSERT_TRUE(g_spawn_command_line_async(("env DISPLAY=" + display + " xdotool " + args).c_str(),
                                           nullptr));
  }

  // Evaluates `script` in the page; `text_` holds its result once it is in.
  void read_page(const std::string& script) {
    // Empty means no answer yet, so an older answer cannot pass for this one.
    text_.reset();
    // The callback runs later from the main loop and receives this as user data, so the fixture
    // has to live until then.
    webkit_web_view_evaluate_javascript(
        view(), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<BrowserShellTest*>(data);
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          // A script that failed counts as an answer, an empty one; page_shows then asks again
          // instead of waiting on.
          if (!value) {
            self->text_ = "";
            return;
          }
          char* text = jsc_value_to_string(value);
          self->text_ = text ? text : "";
          g_free(text);
          g_object_unref(value);
        },
        this);
  }
  // A step that reads the page until `expected` appears in `script`'s value.
  Step page_shows(std::string script, std::string expected) {
    // Shared, because std::function copies its callable and each copy has to see the same flag.
    auto asked = std::make_shared<bool>(false);
    return {[] {},
            [this, script, expected, asked] {
              // A value left by an earlier step is looked at too, and may end this step at once.
              if (text_ && text_->find(expected) != std::string::npos) return true;
              if (!*asked || text_) {
                *asked = true;
                // Asks first when nothing was asked, later only when an answer is in but lacks the
                // expected text. read_page empties text_, so this step has one request under way
                // at a time.
                read_page(script);
              }
              return false;
            }};
  }

  static inline testing::TestDisplay* display_ = nullptr;
  std::optional<std::string> text_;
  // Declared before server_, whose handler calls it: it is built first and destroyed after the
  // server. Tests replace it before run() opens the page.
  std::function<std::string(const HttpRequest&)> respond_ = [](const HttpRequest&) {
    return HttpServer::html("");
  };
  HttpServer server_{[this](const HttpRequest& r) { return respond_(r); }};
};

// A script named xdg-open, placed first in PATH, records what the program passes to it, so no real
// browser starts.
TEST_F(BrowserShellTest, LinkMenuOpensInTheBrowserAndOffersNoNewWindow) {
  testing::TempDir bin;
  const fs::path opened = bin.path() / "opened";
  // The script writes under a temporary name and renames, so once opened exists its content is
  // complete.
  testing::write_text(bin.path() / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + opened.string() + ".tmp\n/bin/mv " +
                          opened.string() + ".tmp " + opened.string() + "\n");
  fs::permissions(bin.path() / "xdg-open", fs::perms::owner_all);
  const std::string saved_path = std::getenv("PATH");
  setenv("PATH", (bin.path().string() + ":" + saved_path).c_str(), 1);

  const std::string link = "http://localhost:9/elsewhere?a=1";
  respond_ = [&](const HttpRequest&) {
    return HttpServer::html("<body style='margin:0'><a href='" + link +
                            "' style='display:block;font-size:80px;height:500px'>A link</a>"
                            "<script>addEventListener('load', () => fetch('/loaded'))</script>");
  };
  std::vector<std::string> labels;
  GtkWidget* open_in_browser = nullptr;
  // A GTK menu sits in a toplevel of its own, so it is sought among all toplevels; only a mapped
  // one is on screen.
  auto shown_menu = [] {
    GtkWidget* menu = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
      if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) menu = child;
    }
    g_list_free(windows);
    return menu;
  };

  const std::size_t missed = run(
      server_.url("/links"),
      {
          {nullptr, [&] { return server_.count("/loaded") == 1; }},
          {[&] { xdotool("mousemove --window " + xid() + " 200 200 click 3"); },
           [&] {
             // False until the menu is up. The labels are gathered in the one poll that succeeds,
             // so no item is recorded twice.
             GtkWidget* menu = shown_menu();
             if (!menu) return false;
             GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
             for (GList* l = items; l; l = l->next) {
               if (!GTK_IS_MENU_ITEM(l->data) || GTK_IS_SEPARATOR_MENU_ITEM(l->data)) continue;
               labels.push_back(without_mnemonics(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data))));
               if (labels.back() == "Open Link in Browser") open_in_browser = GTK_WIDGET(l->data);
             }
             g_list_free(items);
             return true;
           }},
          {[&] {
             // Activating the item from code leaves the menu open, so it is closed separately.
             if (open_in_browser) gtk_menu_item_activate(GTK_MENU_ITEM(open_in_browser));
             gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown_menu()));
           },
           [&] { return fs::exists(opened); }},
      });
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(missed, 0u);

  auto has = [&](const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
  };
  EXPECT_TRUE(has("Open Link in Browser"));
  EXPECT_FALSE(has("Open Link in New Window"));
  EXPECT_FALSE(has("Inspect Element"));
  EXPECT_TRUE(has("Copy Link Location")) << ::testing::PrintToString(labels);
  EXPECT_TRUE(has("Download Linked File"));
  // The script prints one line per argument, so equality shows that the link was the sole
  // argument.
  EXPECT_EQ(fs::exists(opened) ? testing::read_text(opened) : "", link + "\n");
}

// The page holds needle three times in differing case, plus neeedle, which must not count; hence
// the total of 3.
TEST_F(BrowserShellTest, FindBarCountsMatchesAndStepsThroughThem) {
  respond_ = [](const HttpRequest&) {
    return HttpServer::html(
        "<p>Needle one, needle two, NEEDLE three; no match in neeedle.</p>"
        "<script>addEventListener('load', () => fetch('/loaded'))</script>");
  };
  GtkWidget* entry = nullptr;
  // The match count is the label that shares a parent with the entry. The typed text is added so
  // that a failure shows whether keys were lost.
  auto status = [&] {
    if (!entry) return std::string("(no find bar)");
    GtkWidget* row = gtk_widget_get_parent(entry);
    GtkWidget* label = find_widget(row, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
    return std::string(gtk_label_get_text(GTK_LABEL(label))) + " for \"" +
           gtk_entry_get_text(GTK_ENTRY(entry)) + "\"";
  };
  std::string last_status;
  // want is captured by value, as the returned function outlives this call. The trailing "for"
  // keeps 1 of 3 from matching 1 of 30.
  auto status_is = [&](std::string want) {
    return [&, want] {
      last_status = status();
      return last_status.starts_with(want + " for");
    };
  };
  auto key = [&](const std::string& names) {
    return [&, names] { xdotool("key --clearmodifiers " + names); };
  };
  bool bar_closed = false, page_focused = false;

  const std::size_t missed =
      run(server_.url("/text"),
          {
              {nullptr, [&] { return server_.count("/loaded") == 1; }},
              // Typed at once, as a user does: nothing typed may be lost while
              // the bar opens.
              {[&] {
                 xdotool("windowactivate --sync " + xid() +
                         " key --clearmodifiers ctrl+f type --delay 1 needle");
               },
               [&] {
                 // Sought anew on each poll, since the entry has the focus only once the bar is
                 // open; status() copes with null.
                 entry = find_widget(main_window(), [](GtkWidget* w) {
                   return GTK_IS_SEARCH_ENTRY(w) && gtk_widget_has_focus(w);
                 });
                 last_status = status();
                 return entry && last_status.starts_with("1 of 3 for");
               }},
              {key("Return"), status_is("2 of 3")},
              {key("Return"), status_is("3 of 3")},
              {key("Return"), status_is("1 of 3")},
              {key("shift+Return"), status_is("3 of 3")},
              {key("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace z"),
               status_is("No matches")},
              {key("Escape"),
               [&] {
                 GtkWidget* bar =
                     find_widget(main_window(), [](GtkWidget* w) { return GTK_IS_SEARCH_BAR(w); });
                 bar_closed = !gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar));
                 page_focused = gtk_widget_has_focus(GTK_WIDGET(view()));
                 return bar_closed && page_focused;
               }},
          });
  EXPECT_EQ(missed, 0u) << "find bar showed: " << last_status;
  EXPECT_TRUE(bar_closed);
  EXPECT_TRUE(page_focused);
}

TEST_F(BrowserShellTest, FailedLoadShowsTheProgramsPageKeepsTheAddressAndRetries) {
  int port = 0;
  {
    // The server is destroyed at once, which leaves a port number that was just free and on which
    // this test no longer listens.
    port = HttpServer([](const HttpRequest&) { return std::string(); }).port();
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/service?x=<b>";
  std::unique_ptr<HttpServer> service;
  std::string uri_on_failure;

  const std::size_t missed =
      run(address,
          {
              page_shows("document.body.innerText", "Try again"),
              {[&] { uri_on_failure = webkit_web_view_get_uri(view()); }, nullptr},
              page_shows("document.body.innerText", "127.0.0.1 could not be reached"),
              {[&] {
                 // No step presses Try again: the program's page has to notice by itself that the
                 // same port answers. service is declared outside the step so that it goes on
                 // serving until run() returns.
                 service = std::make_unique<HttpServer>(
                     [](const HttpRequest&) {
                       return HttpServer::html("<title>up</title><p>The service is back.</p>");
                     },
                     port);
               },
               nullptr},
              page_shows("document.title + ' ' + document.body.innerText", "The service is back."),
          });
  EXPECT_EQ(missed, 0u) << text_.value_or("");
  // The query is left out of the comparison, because <b> may come back percent-encoded.
  EXPECT_TRUE(uri_on_failure.starts_with("http://127.0.0.1:" + std::to_string(port) + "/service"))
      << uri_on_failure;
}

TEST_F(BrowserShellTest, DownloadsAndFailedFramesLeaveThePageAlone) {
  int dead_port = 0;
  {
    dead_port = HttpServer([](const HttpRequest&) { return std::string(); }).port();
  }
  respond_ = [&](const HttpRequest& r) -> std::string {
    if (r.path == "/file") {
      return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
             "Content-Disposition: attachment; filename=a.bin\r\nContent-Length: 3\r\n\r\nabc";
    }
    return HttpServer::html("<p>The page itself.</p><a id=get href='/file'>file</a><iframe src='" +
                            std::string("http://127.0.0.1:") + std::to_string(dead_port) +
                            "/'></iframe>"
                            "<script>addEventListener('load', () => fetch('/loaded'))</script>");
  };
  bool download_started = false;
  SignalConnection started;
  const std::size_t missed = run(
      server_.url("/page"),
      {
          {nullptr, [&] { return server_.count("/loaded") == 1; }},
          {[&] {
             started = SignalConnection(
                 webkit_web_view_get_context(view()),
                 g_signal_connect(webkit_web_view_get_context(view()), "download-started",
                                  G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer f) {
                                    // The start is all the test needs, so the transfer is
                                    // cancelled.
                                    webkit_download_cancel(d);
                                    *static_cast<bool*>(f) = true;
                                  }),
                                  &download_started));
             read_page("document.getElementById('get').click(); 'clicked'");
           },
           [&] { return download_started && !webkit_web_view_is_loading(view()); }},
          page_shows("document.body.innerText", "The page itself."),
      });
  EXPECT_EQ(missed, 0u) << text_.value_or("");
  EXPECT_EQ(text_.value_or("").find("Try again"), std::string::npos);
  // One request means that neither the download nor the dead frame made the page load again.
  EXPECT_EQ(server_.count("/page"), 1u);
}

TEST_F(BrowserShellTest, PageThatKeepsCrashingEndsOnTheCrashPageWhoseButtonReloads) {
  // The page fetches /alive as it loads, and the handler kills the web process, so loading it ends
  // in a crash. The process name is cut to 15 characters, as Linux stores it.
  respond_ = [&](const HttpRequest& r) {
    if (r.path == "/alive") {
      // The page's web process: this one started it.
      for (pid_t pid : testing::descendants_named(getpid(), "WebKitWebProces")) {
        ::kill(pid, SIGKILL);
      }
    }
    return HttpServer::html("<script>fetch('/alive')</script>");
  };
  // Three loads crash before the crash page appears, and its button causes the fourth. The click
  // goes through read_page, which empties text_, so the last step cannot be met by the text the
  // first crash page left there.
  const std::size_t missed =
      run(server_.url("/crashes"),
          {
              {nullptr, [&] { return server_.count("/alive") == 3; }},
              page_shows("document.body.innerText", "The page stopped unexpectedly"),
              {[&] { read_page("document.getElementById('reload').click(); 'clicked'"); },
               [&] { return server_.count("/crashes") == 4; }},
              page_shows("document.body.innerText", "The page stopped unexpectedly"),
          });
  EXPECT_EQ(missed, 0u) << text_.value_or("");
  EXPECT_EQ(server_.count("/crashes"), 4u);
}

// What the file chooser dialog does once the user has picked `file`.
struct FileChoice {
  std::string file;
  bool asked = false;
};
gboolean choose_file(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* choice = static_cast<FileChoice*>(data);
  const gchar* files[] = {choice->file.c_str(), nullptr};
  webkit_file_chooser_request_select_files(request, files);
  choice->asked = true;
  // TRUE tells WebKit the request is handled, so no dialog opens.
  return TRUE;
}

// The file lies where the sandboxed web process cannot look; choosing it
// in the file chooser hands it to the page all the same.
TEST_F(BrowserShellTest, AFileChosenForUploadReachesThePage) {
  testing::TempDir files;
  const fs::path chosen = files.path() / "upload.txt";
  testing::write_text(chosen, "uploaded-text");
  respond_ = [](const HttpRequest&) {
    return HttpServer::html(
        "<input type=file id=f><script>"
        "f.addEventListener('change', async () => "
        "  fetch('/got?' + encodeURIComponent(await f.files[0].text())));"
        "addEventListener('load', () => fetch('/loaded'));</script>");
  };
  FileChoice answer{chosen.string()};
  SignalConnection chooser;
  const std::size_t missed = run(
      server_.url("/upload"),
      {
          {nullptr, [&] { return server_.count("/loaded") == 1; }},
          {[&] {
             // The handler has to be in place before the click; otherwise the real dialog would
             // open.
             chooser = SignalConnection(view(), g_signal_connect(view(), "run-file-chooser",
                                                                 G_CALLBACK(choose_file), &answer));
             read_page("document.getElementById('f').click(); 'clicked'");
           },
           [&] { return server_.seen("/got?uploaded-text"); }},
      });
  EXPECT_EQ(missed, 0u) << server_.paths();
  EXPECT_TRUE(answer.asked);
}

// The print job runs outside the web process's sandbox: a print to a file in
// a folder the web process cannot see is written.
TEST_F(BrowserShellTest, PrintingToAFileWritesIt) {
  testing::TempDir out;
  const fs::path pdf = out.path() / "page.pdf";
  respond_ = [](const HttpRequest&) {
    return HttpServer::html(
        "<p>A page to print.</p><script>addEventListener('load', () => fetch('/loaded'));"
        "</script>");
  };
  // Printing goes on after the step's act returns, so the operation, the flags and the connections
  // live outside it.
  bool finished = false, failed = false;
  GObjectPtr<WebKitPrintOperation> operation;
  SignalConnection on_finished, on_failed;
  const std::size_t missed = run(
      server_.url("/print"),
      {
          {nullptr, [&] { return server_.count("/loaded") == 1; }},
          {[&] {
             operation =
                 GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view()));
             auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
             gtk_print_settings_set_printer(settings.get(), "Print to File");
             gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
             GCharPtr uri(g_filename_to_uri(pdf.c_str(), nullptr, nullptr));
             gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
             webkit_print_operation_set_print_settings(operation.get(), settings.get());
             on_finished = SignalConnection(
                 operation.get(),
                 g_signal_connect(operation.get(), "finished",
                                  G_CALLBACK(+[](WebKitPrintOperation*, gpointer flag) {
                                    *static_cast<bool*>(flag) = true;
                                  }),
                                  &finished));
             on_failed = SignalConnection(
                 operation.get(),
                 g_signal_connect(operation.get(), "failed",
                                  G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer flag) {
                                    *static_cast<bool*>(flag) = true;
                                  }),
                                  &failed));
             // Prints without a dialog. The step then waits for more than 4 bytes, that is, more
             // than the %PDF mark checked below.
             webkit_print_operation_print(operation.get());
           },
           [&] { return finished && fs::exists(pdf) && fs::file_size(pdf) > 4; }},
      });
  EXPECT_EQ(missed, 0u);
  // WebKit emits finished after failed as well, so finished alone does not prove success.
  EXPECT_FALSE(failed);
  EXPECT_TRUE(testing::read_text(pdf).starts_with("%PDF"));
}

}  // namespace
}  // namespace velvane::platform
