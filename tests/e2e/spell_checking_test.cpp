// Spell checking in this process's shell, on a page served from 127.0.0.1:
// a right click on a misspelled word in a textarea offers suggestions.

#include "platform/web/spell_checking.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Xlib's macros (None, Bool) after GoogleTest, which uses those names.
#include <gdk/gdkx.h>

#include <functional>
#include <set>

#include "platform/gtk_application.h"
#include "support/http_server.h"
#include "support/pointer.h"
#include "support/temp_dir.h"
#include "support/window_session.h"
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

// Runs the shell with one window, "spelling", on the page at `server`'s
// "/", until `done` holds.
Result<bool> run_spelling_window(const HttpServer& server,
                                 const std::function<bool(Application&)>& done) {
  return testing::run_shell_until(
      testing::one_window(testing::test_window(server.url("/"), "spelling", {700, 400})), done);
}

TEST(SpellChecking, UsesTheUsersLanguagesWithADictionary) {
  // en_US comes with the program's packages; xx_XX has no dictionary anywhere.
  setenv("LANGUAGE", "xx_XX.UTF-8:en_US.UTF-8:en_US:en", 1);
  EXPECT_EQ(user_spelling_languages(), (std::vector<std::string>{"en_US"}));
}

TEST(SpellChecking, RightClickOnAMisspelledWordOffersSuggestions) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  testing::TempDir home;
  testing::prepare_engine_environment(home.path());
  HttpServer server([](const HttpRequest&) { return HttpServer::html(kPage); });

  struct State {
    testing::X11Client x;
    std::set<std::string> guesses;
    bool menu_seen = false;
    int ticks = 0;
    std::vector<SignalConnection> connections;
  } state;

  // Right-clicks the word every 500 ms until the engine builds a menu with
  // guesses; the menu itself is never shown.
  auto ran = run_spelling_window(server, [&](Application&) {
    WebKitWebView* view = testing::web_view_of_window("spelling");
    if (view && state.connections.empty()) {
      state.connections.push_back(SignalConnection(
          view, g_signal_connect(view, "context-menu",
                                 G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                                WebKitHitTestResult*, gpointer data) -> gboolean {
                                   auto* s = static_cast<State*>(data);
                                   s->menu_seen = true;
                                   for (GList* i = webkit_context_menu_get_items(menu); i;
                                        i = i->next) {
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
                                 &state)));
    }
    if (!state.guesses.empty()) return true;
    if (++state.ticks % 25 == 0 && view && gtk_widget_get_mapped(GTK_WIDGET(view))) {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(view));
      testing::click_at(state.x.display(), gdk_x11_window_get_xid(gdk_window), 40, 40, 3);
    }
    return false;
  });
  ASSERT_TRUE(ran.ok()) << ran.error().message;

  EXPECT_TRUE(state.menu_seen) << "no context menu";
  EXPECT_TRUE(state.guesses.contains("world")) << ::testing::PrintToString(state.guesses);
}

// The dictionaries load on the UI thread, which the engine's processes need
// while they start: not before the first page has loaded.
TEST(SpellChecking, StartsOnceTheFirstPageHasLoaded) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  testing::TempDir home;
  testing::prepare_engine_environment(home.path());
  HttpServer server([](const HttpRequest&) { return HttpServer::html("<p>first</p>"); });

  struct State {
    std::vector<std::pair<WebKitLoadEvent, bool>> seen;  // event, spell checking on
    std::vector<SignalConnection> connections;
  } state;
  auto ran = run_spelling_window(server, [&](Application&) {
    WebKitWebView* view = testing::web_view_of_window("spelling");
    if (!view) return false;
    if (state.connections.empty()) {
      state.connections.push_back(SignalConnection(
          view,
          g_signal_connect(view, "load-changed",
                           G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                             static_cast<State*>(data)->seen.emplace_back(
                                 event, webkit_web_context_get_spell_checking_enabled(
                                            webkit_web_view_get_context(v)));
                           }),
                           &state)));
    }
    return webkit_web_context_get_spell_checking_enabled(webkit_web_view_get_context(view)) !=
           FALSE;
  });
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  EXPECT_TRUE(*ran) << "spell checking never started";
  ASSERT_FALSE(state.seen.empty());
  for (const auto& [event, on] : state.seen) EXPECT_FALSE(on) << "on at load event " << event;
  EXPECT_EQ(state.seen.back().first, WEBKIT_LOAD_FINISHED);
}

}  // namespace
}  // namespace velvane::platform
