// Spell checking in this process's shell, on a page served from 127.0.0.1:
// a right click on a misspelled word in a textarea offers suggestions.

#include "platform/spell_checking.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Xlib's macros (None, Bool) after GoogleTest, which uses those names.
#include <gdk/gdkx.h>

#include <set>

#include "manifest/app_context.h"
#include "platform/gtk_application.h"
#include "platform/url_parser.h"
#include "support/http_server.h"
#include "support/pointer.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"

namespace velvane::platform {
namespace {

using testing::HttpRequest;
using testing::HttpServer;

// The misspelled word first, selected, so the click lands on it.
const std::string kPage = R"(<body style="margin:0">
<textarea id="box" spellcheck="true" style="font-size:48px;width:600px;height:300px">wrold is here</textarea>
<script>
const box = document.getElementById('box');
box.focus();
box.setSelectionRange(0, 5);
</script></body>)";

TEST(SpellChecking, UsesTheUsersLanguagesWithADictionary) {
  // en_US comes with the program's packages; xx_XX has no dictionary anywhere.
  setenv("LANGUAGE", "xx_XX.UTF-8:en_US.UTF-8:en_US:en", 1);
  EXPECT_EQ(user_spelling_languages(), (std::vector<std::string>{"en_US"}));
}

TEST(SpellChecking, RightClickOnAMisspelledWordOffersSuggestions) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  testing::TempDir home;
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  HttpServer server([](const HttpRequest&) { return HttpServer::html(kPage); });

  auto context = build_app_context();
  ASSERT_TRUE(context.ok());
  ApplicationBuilder builder;
  builder.setup([&](Application& app) -> Outcome {
    WindowDescription d;
    d.label = "main";
    d.start_url = *parse_url(server.url("/"));
    d.title = "spelling";
    d.inner_size = {700, 400};
    d.min_inner_size = {100, 100};
    auto window = app.build_window(std::move(d));
    if (!window) return window.error();
    return {};
  });
  auto app = builder.build(std::move(*context));
  ASSERT_TRUE(app.ok()) << app.error().message;

  struct State {
    testing::X11Client x;
    std::set<std::string> guesses;
    bool menu_seen = false;
    int ticks_left = 1500;
    std::vector<SignalConnection> connections;
  } state;

  // Right-clicks the word every 500 ms until the engine builds a menu with
  // guesses; the menu itself is never shown.
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* top = windows ? GTK_WIDGET(windows->data) : nullptr;
        g_list_free(windows);
        GtkWidget* view = top ? gtk_bin_get_child(GTK_BIN(top)) : nullptr;
        // The window holds the web view in an overlay, under the find bar.
        if (view && GTK_IS_OVERLAY(view)) view = gtk_bin_get_child(GTK_BIN(view));
        if (view && s->connections.empty()) {
          s->connections.push_back(SignalConnection(
              view, g_signal_connect(
                        view, "context-menu",
                        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                       WebKitHitTestResult*, gpointer data) -> gboolean {
                          auto* s = static_cast<State*>(data);
                          s->menu_seen = true;
                          for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
                            auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
                            if (webkit_context_menu_item_get_stock_action(item) !=
                                WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
                              continue;
                            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                            GtkAction* action = webkit_context_menu_item_get_action(item);
                            s->guesses.insert(gtk_action_get_label(action));
                            G_GNUC_END_IGNORE_DEPRECATIONS
                          }
                          return TRUE;
                        }),
                        s)));
        }
        const bool done = !s->guesses.empty() || --s->ticks_left <= 0;
        if (!done && view && gtk_widget_get_mapped(view) && s->ticks_left % 25 == 0) {
          GdkWindow* gdk_window = gtk_widget_get_window(view);
          testing::click_at(s->x.display(), gdk_x11_window_get_xid(gdk_window), 40, 40, 3);
        }
        if (!done) return G_SOURCE_CONTINUE;
        s->connections.clear();
        if (top) gtk_widget_destroy(top);
        return G_SOURCE_REMOVE;
      },
      &state);
  (*app)->run([](RunEvent) {});

  EXPECT_TRUE(state.menu_seen) << "no context menu";
  EXPECT_TRUE(state.guesses.contains("world")) << ::testing::PrintToString(state.guesses);
}

}  // namespace
}  // namespace velvane::platform
