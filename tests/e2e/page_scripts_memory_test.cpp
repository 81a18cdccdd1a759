// What the page scripts leave behind when the app takes its elements away,
// in a real WebKitGTK web view with the program's own main window: removed
// elements must become garbage. The page holds them only through WeakRefs
// and makes the engine collect by allocating; an element the scripts still
// reach from a list, a listener or a pending callback never goes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/page_scripts.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/window_session.h"
#include "support/page_probe.h"

namespace velvane {
namespace {

using nlohmann::json;
using testing::HttpRequest;
using testing::HttpServer;
using testing::PageProbe;

// Helpers in the page. `watch` keeps weak references; `survivors` makes
// garbage until the engine has collected all but a few of them (its
// conservative stack scan may keep one or two alive by chance) or a
// budget of collections is spent, and answers how many are still there.
constexpr const char* kPageHelpers = R"js(
window.t = {
  frame: () => new Promise((r) => requestAnimationFrame(() => r())),
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  refs: [],
  watch(elements) { for (const e of elements) t.refs.push(new WeakRef(e)); },
  alive() { return t.refs.filter((r) => r.deref() !== undefined).length; },
  async survivors(rounds = 200) {
    for (let i = 0; i < rounds && t.alive() > 2; i++) {
      let junk = [];
      for (let j = 0; j < 200000; j++) junk.push({j, s: 'x' + j});
      junk = null;
      await t.sleep(50);
    }
    return t.alive();
  },
  // `n` conversation turns, each a message with a code block, in <main>.
  turns(n, from = 0) {
    const main = document.querySelector('main');
    const made = [];
    for (let i = from; i < from + n; i++) {
      const turn = document.createElement('article');
      turn.dataset.testid = 'conversation-turn-' + i;
      turn.innerHTML = '<div data-message-author-role="assistant" data-message-id="m' + i +
          '" style="height:300px"><p>reply ' + i + '</p><pre><code>let v' + i +
          ' = ' + i + ';</code></pre></div>';
      main.appendChild(turn);
      made.push(turn);
    }
    return made;
  },
};
)js";

class PageScriptsMemoryTest : public testing::EngineTest {
 protected:
  void on_main_window(const std::function<void(PageProbe&)>& body) {
    auto session = testing::run_window_session(
        [&](platform::Application& app) -> Outcome {
          auto window = build_main_window(app, server_.url("/page"));
          if (!window) return window.error();
          return {};
        },
        std::string(kMainWindowTitle),
        [&](PageProbe& page) {
          ASSERT_TRUE(page.wait_for("window.__quorvelCopyInjected")) << "page scripts never ran";
          ASSERT_TRUE(page.run(kPageHelpers).ok());
          body(page);
        });
    EXPECT_TRUE(session.ok()) << session.error().message;
  }

  // `n` turns in the page, once the virtualization has hidden some.
  static ::testing::AssertionResult attach_with_turns(PageProbe& page, int n) {
    if (!page.run("t.turns(" + std::to_string(n) + ");").ok())
      return ::testing::AssertionFailure() << "turns not made";
    if (!page.wait_for("document.querySelectorAll('.virtualized-offscreen').length > 0"))
      return ::testing::AssertionFailure() << "virtualization never attached";
    return ::testing::AssertionSuccess();
  }

  static json in_page(PageProbe& page, const std::string& body) {
    auto answer = page.run(body, std::chrono::seconds(60));
    EXPECT_TRUE(answer.ok()) << answer.error().message << "\nin: " << body;
    if (!answer || *answer == "undefined") return nullptr;
    return json::parse(*answer);
  }

  HttpServer server_{[](const HttpRequest&) {
    return HttpServer::html(
        "<!doctype html><html><head><title>page</title></head><body style='margin:0'>"
        "<main style='display:block;height:100vh;overflow-y:auto'></main></body></html>");
  }};
};

// Code blocks that got their copy button, then were taken away by the app.
TEST_F(PageScriptsMemoryTest, RemovedCodeBlocksAndTheirButtonsAreNotKept) {
  on_main_window([&](PageProbe& page) {
    ASSERT_TRUE(page.run("t.turns(60);").ok());
    ASSERT_TRUE(page.wait_for("document.querySelectorAll('.quorvel-copy-btn').length === 60"));
    const json got = in_page(page, R"js(
      const main = document.querySelector('main');
      t.watch(main.querySelectorAll('pre, .quorvel-copy-btn'));
      const watched = t.refs.length;
      main.replaceChildren();
      // Later mutations, as the app keeps going.
      for (let i = 0; i < 5; i++) {
        main.appendChild(document.createElement('div'));
        await t.sleep(400);
      }
      return {watched, left: await t.survivors()};)js");
    EXPECT_EQ(got["watched"], 120);
    EXPECT_LE(got["left"].get<int>(), 2);
  });
}

// Turns streamed in and removed again, with the messages far from view
// hidden meanwhile: none of them may stay reachable from the scripts.
TEST_F(PageScriptsMemoryTest, MessagesTheAppRemovedAreNotKept) {
  on_main_window([&](PageProbe& page) {
    ASSERT_TRUE(attach_with_turns(page, 60));
    const json got = in_page(page, R"js(
      const main = document.querySelector('main');
      // In a function of its own: this one's suspended frame holds no turn.
      async function round(from) {
        const made = t.turns(20, from);
        t.watch(made);
        main.scrollTop = main.scrollHeight;
        await t.frame();
        await t.frame();
        for (const turn of made) turn.remove();
        await t.frame();
      }
      for (let i = 0; i < 10; i++) await round(60 + 20 * i);
      t.watch(main.querySelectorAll('article'));
      main.replaceChildren();
      for (let i = 0; i < 3; i++) {
        main.appendChild(document.createElement('div'));
        await t.sleep(400);
      }
      return {watched: t.refs.length, left: await t.survivors()};)js");
    EXPECT_EQ(got["watched"], 260);
    EXPECT_LE(got["left"].get<int>(), 2);
  });
}

// A frame callback that waits holds off the engine's timer-driven full
// garbage collections. One waited all the time while the app streamed, and
// the turns the app removed stayed in memory, hundreds of megabytes of
// them, until the heap's own growth forced a collection. While the app
// streams a reply, adds turns and removes old ones, the scripts ask for no
// frame.
TEST_F(PageScriptsMemoryTest, WhileTheAppStreamsTheScriptsWaitForNoFrame) {
  on_main_window([&](PageProbe& page) {
    ASSERT_TRUE(attach_with_turns(page, 60));
    const json got = in_page(page, R"js(
      const main = document.querySelector('main');
      main.scrollTop = main.scrollHeight;
      await t.frame();
      await t.frame();
      const ask = window.requestAnimationFrame;
      let asked = 0;
      window.requestAnimationFrame = (callback) => {
        asked++;
        return ask.call(window, callback);
      };
      let turns = 60;
      for (let i = 0; i < 60; i++) {
        const reply = main.lastElementChild.querySelector('[data-message-author-role]');
        const line = document.createElement('p');
        line.innerHTML = '<span>token</span> <code>' + i + '</code>';
        reply.appendChild(line);
        if (i % 10 === 9) {
          t.turns(1, turns++);
          main.firstElementChild.remove();
        }
        main.scrollTop = main.scrollHeight;
        await t.sleep(20);
      }
      await t.sleep(100);
      window.requestAnimationFrame = ask;
      return {asked, hidden: document.querySelectorAll('.virtualized-offscreen').length > 0};)js");
    EXPECT_EQ(got, json::parse(R"({"asked": 0, "hidden": true})"));
  });
}

// The main window hidden or shown, as the shortcut and the tray do, once
// the page knows.
void set_window_shown(PageProbe& page, bool shown) {
  GtkWidget* window = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::string(title) == kMainWindowTitle) window = GTK_WIDGET(l->data);
  }
  g_list_free(windows);
  ASSERT_NE(window, nullptr);
  if (shown) {
    gtk_widget_show(window);
  } else {
    gtk_widget_hide(window);
  }
  ASSERT_TRUE(page.wait_for(std::string("document.visibilityState === '") +
                            (shown ? "visible" : "hidden") + "'"));
}

// A burst of appends, more than the early script lets through at once,
// made while the window is hidden: a hidden page gets no animation frames,
// so they land at once rather than wait, children held, until it shows.
TEST_F(PageScriptsMemoryTest, AppendsWhileTheWindowIsHiddenLandAtOnce) {
  on_main_window([&](PageProbe& page) {
    set_window_shown(page, false);
    const json got = in_page(page, R"js(
      const host = document.createElement('div');
      document.querySelector('main').appendChild(host);
      function burst() {
        let landed = 0;
        for (let i = 0; i < 600; i++) {
          if (host.appendChild(document.createElement('p')).parentNode === host) landed++;
        }
        return landed;
      }
      const at_once = burst();
      await t.sleep(300);
      const later = burst();
      await t.sleep(300);
      const landed = host.children.length;
      host.remove();
      return [at_once, later, landed];)js");
    EXPECT_EQ(got, json::parse("[600, 600, 1200]"));
    set_window_shown(page, true);
    // Shown again, a burst is spread over frames as before.
    EXPECT_EQ(in_page(page, R"js(
      const host = document.querySelector('main');
      await t.sleep(200);
      let at_once = 0;
      for (let i = 0; i < 600; i++) {
        if (host.appendChild(document.createElement('p')).parentNode === host) at_once++;
      }
      await t.frame();
      await t.frame();
      return [at_once, host.children.length];)js"),
              json::parse("[200, 600]"));
  });
}

// The app goes on while the window is hidden: turns it adds and removes
// then are taken in without waiting for the window to show. Below the
// threshold nothing is hidden, so removing turns shows the rest at once.
TEST_F(PageScriptsMemoryTest, TurnsTheAppChangesWhileTheWindowIsHiddenAreTakenInAtOnce) {
  on_main_window([&](PageProbe& page) {
    ASSERT_TRUE(attach_with_turns(page, 40));
    set_window_shown(page, false);
    ASSERT_TRUE(page.run(R"js(
      const turns = [...document.querySelectorAll('article')];
      for (const turn of turns.slice(0, 15)) turn.remove();)js")
                    .ok());
    EXPECT_TRUE(page.wait_for(
        "document.hidden && document.querySelectorAll('.virtualized-offscreen').length === 0"));
    set_window_shown(page, true);
  });
}

// Turns that arrive while the window is hidden are observed once it shows:
// far ones are hidden then, those in view are not.
TEST_F(PageScriptsMemoryTest, TurnsThatArriveWhileTheWindowIsHiddenAreDecidedWhenItShows) {
  on_main_window([&](PageProbe& page) {
    ASSERT_TRUE(page.run("t.turns(20);").ok());
    ASSERT_TRUE(page.wait_for("window.__quorvelPerfInjected"));
    ASSERT_TRUE(page.run("await t.sleep(1500);").ok());  // the attach poll has found them
    set_window_shown(page, false);
    ASSERT_TRUE(page.run("t.turns(40, 20); await t.sleep(300);").ok());
    EXPECT_EQ(in_page(page, "return document.querySelectorAll('.virtualized-offscreen').length;"),
              0);
    set_window_shown(page, true);
    ASSERT_TRUE(page.wait_for("document.querySelectorAll('.virtualized-offscreen').length > 0"));
    const json got = in_page(page, R"js(
      await t.frame();
      const main = document.querySelector('main');
      const view = main.getBoundingClientRect();
      const inView = [...document.querySelectorAll('article')].filter((a) => {
        const box = a.getBoundingClientRect();
        return box.bottom > view.top && box.top < view.bottom;
      });
      return {inViewHidden: inView.filter((a) => a.classList.contains('virtualized-offscreen')).length,
              lastHidden: document.querySelector('[data-testid="conversation-turn-59"]')
                              .classList.contains('virtualized-offscreen')};)js");
    EXPECT_EQ(got, json::parse(R"({"inViewHidden": 0, "lastHidden": true})"));
  });
}

}  // namespace
}  // namespace velvane
