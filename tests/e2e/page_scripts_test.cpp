// The page scripts in a real WebKitGTK web view: the program's own main
// window builder, in this process, on pages and a fake conversation
// endpoint served from 127.0.0.1. Results are read back from the page.

#include "app/page_scripts.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/window_session.h"

namespace velvane {
namespace {

using nlohmann::ordered_json;
using testing::HttpRequest;
using testing::HttpServer;
using testing::PageProbe;

// Helpers the tests put into the page: frames, sleeps and message lists.
constexpr const char* kPageHelpers = R"js(
window.t = {
  frame: () => new Promise((r) => requestAnimationFrame(() => r())),
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  // The engine's intersection update in the next frame, then the frame
  // after the decisions it gave.
  async settle() {
    await t.frame();
    await t.frame();
  },
  // `n` messages of 200 px in <main>, which scrolls itself when asked to.
  messages(n, scrollable) {
    const main = document.querySelector('main');
    main.style.cssText = scrollable ? 'display:block;height:100vh;overflow-y:auto' : 'display:block';
    for (let i = main.children.length; i < n; i++) {
      const m = document.createElement('div');
      m.dataset.messageId = 'm' + i;
      m.style.cssText = 'height:200px;position:relative';
      main.append(m);
    }
    return [...main.children];
  },
  hidden: () => [...document.querySelectorAll('.virtualized-offscreen')].map((e) => e.dataset.messageId),
  // The elements that intersection observers watch now, each once.
  observed: new Map(),
  targets: () => [...new Set([...t.observed.values()].flatMap((targets) => [...targets]))],
  // Those and the turns out of the layout, which the first turn of their
  // run stands for.
  watched: () => [...new Set([...t.targets(),
                              ...document.querySelectorAll('.virtualized-collapsed')])],
  // The box an element takes in the layout: for one taken out of it, the
  // box of the turn before it that stands for its run.
  box(element) {
    let at = element;
    while (at.classList.contains('virtualized-collapsed')) at = at.previousElementSibling;
    return at.getBoundingClientRect();
  },
  // `n` turns as the service marks them up, `from` on, in a column inside
  // the scroll container of a full-height flex column; at the top when
  // `before` is set.
  turns(n, from = 0, before = false) {
    let column = document.getElementById('column');
    if (!column) {
      document.querySelector('main').innerHTML =
          '<div role="presentation" style="display:flex;flex-direction:column;height:100vh;' +
          'overflow:hidden"><div class="overflow-y-auto" style="flex:1;min-height:0;' +
          'overflow-y:auto;position:relative"><div id="column"></div></div></div>';
      column = document.getElementById('column');
    }
    const made = [];
    for (let k = from; k < from + n; k++) {
      const turn = document.createElement('article');
      turn.dataset.testid = 'conversation-turn-' + k;
      turn.innerHTML = '<h5 style="position:absolute;width:1px;height:1px;overflow:hidden">' +
          (k % 2 ? 'ChatGPT said:' : 'You said:') + '</h5><div><div data-message-author-role="' +
          (k % 2 ? 'assistant' : 'user') + '" data-message-id="t' + k + '"><p style="margin:0;' +
          'height:' + (150 + (k * 53) % 200) + 'px">turn ' + k + '</p></div></div>';
      made.push(turn);
    }
    if (before) column.prepend(...made); else column.append(...made);
    return made;
  },
  scroller: () => document.querySelector('main .overflow-y-auto'),
  // The turns in the container's visible part that are hidden, and whether
  // the hidden turns are exactly those wholly outside the container's box
  // widened by 1500 px above and below.
  view() {
    const box = t.scroller().getBoundingClientRect();
    const turns = [...document.querySelectorAll('#column > article')];
    const hiddenInView = [], wrong = [];
    let hidden = 0;
    for (const turn of turns) {
      const r = t.box(turn);
      const isHidden = turn.classList.contains('virtualized-offscreen');
      if (isHidden) hidden++;
      if (isHidden && r.bottom > box.top && r.top < box.bottom) hiddenInView.push(turn.dataset.testid);
      const far = r.bottom < box.top - 1500 || r.top > box.bottom + 1500;
      if (far !== isHidden) wrong.push(turn.dataset.testid);
    }
    return {hiddenInView, wrong, hidden, turns: turns.length};
  },
  // Whether the turns in the layout are where they would be with every
  // turn laid out, one after another at the heights `turns` gave them.
  layout() {
    const moved = [];
    let top = 0, laidOut = 0;
    for (const turn of document.querySelectorAll('#column > article')) {
      if (!turn.classList.contains('virtualized-collapsed')) {
        laidOut++;
        if (Math.abs(turn.offsetTop - top) > 0.5) moved.push(turn.dataset.testid);
      }
      top += parseFloat(turn.querySelector('p').style.height);
    }
    return {moved, laidOut, height: t.scroller().scrollHeight - Math.round(top)};
  },
};
// Counts what the page's intersection observers watch; the script attaches
// at its poll's first tick, a second after the load, so after this.
(() => {
  const p = IntersectionObserver.prototype;
  const {observe, unobserve, disconnect} = p;
  p.observe = function (target) {
    if (!t.observed.has(this)) t.observed.set(this, new Set());
    t.observed.get(this).add(target);
    return observe.call(this, target);
  };
  p.unobserve = function (target) {
    if (t.observed.has(this)) t.observed.get(this).delete(target);
    return unobserve.call(this, target);
  };
  p.disconnect = function () {
    t.observed.delete(this);
    return disconnect.call(this);
  };
})();
)js";

// GoogleTest makes a new fixture object for each test, so conversations registered by one test are
// not seen by the next. A test registers its replies, opens a page with on_main_window and
// compares the JSON that scripts return. An ASSERT that fails inside a body leaves just that
// lambda: on_main_window carries on, and so does whatever the test does after it.
class PageScriptsTest : public testing::EngineTest {
 protected:
  // The program's main window on `path`; `body` runs once both page-load
  // scripts have run in the page, with the helpers in place.
  void on_main_window(const std::string& path, const std::function<void(PageProbe&)>& body) {
    // The first lambda builds the window and hands a failed build on as the Outcome's error; an
    // empty Outcome means success. The last lambda is the test proper, running against the page of
    // that window.
    auto session = testing::run_window_session(
        [&](platform::Application& app) -> Outcome {
          auto window = build_main_window(app, server_.url(path));
          if (!window) return window.error();
          return {};
        },
        std::string(kMainWindowTitle),
        [&](PageProbe& page) {
          // Until this flag is set the copy script has not run in the document, and a test could
          // look at a half-prepared page. When the wait fails, the ASSERT returns from this
          // lambda, so neither the helpers nor the body run and the message tells why.
          ASSERT_TRUE(page.wait_for("window.__quorvelCopyInjected")) << "page scripts never ran";
          ASSERT_TRUE(page.run(kPageHelpers).ok());
          body(page);
        });
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a session that succeeded. The same holds for the expectations on page answers below.
    EXPECT_TRUE(session.ok()) << session.error().message;
  }

  // Runs `body` in the page and parses its JSON answer.
  static ordered_json in_page(PageProbe& page, const std::string& body) {
    // The body may use await and return, as the tests do throughout. What comes back is text,
    // which is either JSON or the word undefined.
    auto answer = page.run(body);
    EXPECT_TRUE(answer.ok()) << answer.error().message << "\nin: " << body;
    // A script that returns nothing answers with the word undefined, which is not JSON and would
    // make parse throw. Both that and a failed run become a JSON null, so a caller's comparison
    // fails as an ordinary expectation instead of dereferencing an answer that is not there.
    if (!answer || *answer == "undefined") return nullptr;
    return ordered_json::parse(*answer);
  }

  // The id has to be given in lower case, because the handler lower-cases the requested id before
  // it looks it up; an entry with capitals would not be found. `response` is the complete reply,
  // status line and headers included, as HttpServer::reply builds it. A second call with the same
  // id replaces the first reply.
  void serve_conversation(const std::string& id, std::string response) {
    std::lock_guard lock(mutex_);
    conversations_[id] = std::move(response);
  }

  // The mutex and the map are declared before the server because its handler uses both. Members
  // are destroyed in reverse order, so the server goes first and no handler is left with a
  // destroyed map. Moving server_ above them would break that.
  std::mutex mutex_;
  std::map<std::string, std::string> conversations_;  // by lower-case id
  // The conversation endpoint is tested first and matched anywhere in the path; then come the two
  // named pages. Any other path, such as /page, /elsewhere or /c/another, gets the page with an
  // empty <main>. Capturing `this` ties the handler to this fixture object.
  HttpServer server_{[this](const HttpRequest& request) -> std::string {
    const std::string& p = request.path;
    const std::string endpoint = "/backend-api/conversation/";
    if (auto at = p.find(endpoint); at != std::string::npos) {
      // Takes the 36 characters of a UUID and ignores what follows, so a trailing slash or a query
      // is answered with the same conversation as the bare address. A shorter rest is no error:
      // substr stops at the end of the string, and the lookup then fails with a 404.
      std::string id = p.substr(at + endpoint.size(), 36);
      // Folding the case here lets an upper-case address reach the same document. A test can then
      // tell that the page script left the reply alone from the server not knowing the id. The
      // cast to unsigned char is needed because tolower is undefined for negative char values.
      for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::lock_guard lock(mutex_);
      auto it = conversations_.find(id);
      if (it != conversations_.end()) return it->second;
      return HttpServer::reply("404 Not Found", "text/plain", "no such conversation");
    }
    if (p == "/code") {
      // One block for each case the copy script has to tell apart: with and without a <code>, each
      // kind of positioning, only white space, and nothing at all. #plain sits inside a link, so a
      // click on its button that is not cancelled would ask for /followed. Tests that list the
      // buttons of all blocks depend on the order here.
      return HttpServer::html(R"(<!doctype html><html><head><title>code</title></head><body><main>
<div id="outer"><a href="/followed"><pre id="plain"><code>let a = 1;
</code></pre></a></div>
<pre id="nocode">whole text</pre>
<pre id="relative" style="position:relative"><code>r</code></pre>
<pre id="absolute" style="position:absolute"><code>a</code></pre>
<pre id="fixed" style="position:fixed"><code>f</code></pre>
<pre id="sticky" style="position:sticky"><code>s</code></pre>
<pre id="empty"><code>  
 </code></pre>
<pre id="bare"></pre>
</main></body></html>)");
    }
    // The content of the iframe below. It is a document of its own but not a top-level one, which
    // the installation test needs.
    if (p == "/frame") return HttpServer::html("<p>frame</p>");
    // The zero body margin puts the first message at the top of the viewport, so a message's
    // offset is its index times its height. The tests fill <main> themselves.
    return HttpServer::html(
        "<!doctype html><html><head><title>page</title></head><body style='margin:0'>"
        "<main></main><iframe src='/frame'></iframe></body></html>");
  }};
};

// ---------------------------------------------------------------------------
// Installation

TEST_F(PageScriptsTest, EveryTopLevelDocumentGetsAllThreeScripts) {
  on_main_window("/page", [&](PageProbe& page) {
    // The last entry asks the iframe's window for the early script's flag. It has to come back as
    // null, which shows that documents inside a frame do not get the scripts.
    const char* flags = R"js(
      return [window.__quorvelEarlyPerf, window.__quorvelPerfInjected,
              window.__quorvelCopyInjected, frames[0].__quorvelEarlyPerf ?? null];)js";
    EXPECT_EQ(in_page(page, flags), ordered_json::parse("[true, true, true, null]"));

    // A reload is a new document: the three run again there.
    ASSERT_TRUE(page.run("window.__old = true; setTimeout(() => location.reload(), 0);").ok());
    // The mark __old lives on the window object of the document being left. Waiting for it to be
    // gone as well is necessary, since the copy flag is still true there and the flags could
    // otherwise be read from the old document.
    ASSERT_TRUE(page.wait_for("!window.__old && window.__quorvelCopyInjected"));
    EXPECT_EQ(in_page(page, flags), ordered_json::parse("[true, true, true, null]"));
  });
}

// Messages and turns render as the page styles them until they are marked
// hidden; backdrop filters are off everywhere.
TEST_F(PageScriptsTest, StylesHideOnlyMarkedMessagesAndSwitchBackdropFiltersOff) {
  on_main_window("/page", [&](PageProbe& page) {
    // The blur is an inline style, so reading "none" shows that the installed rule wins over
    // inline declarations. The same goes for the one-second transition, which reads "0s" inside
    // the hidden article. The article's 300 px come from its min-height alone, as its content has
    // display none and adds no height.
    auto styles = in_page(page, R"js(
      const main = document.querySelector('main');
      main.innerHTML = '<div data-message-id="x">m</div><article>a</article>' +
                       '<div data-message-author-role="user">r</div>' +
                       '<p style="backdrop-filter: blur(4px)">p</p>' +
                       '<article class="virtualized-offscreen" style="min-height: 300px">' +
                       '<i style="transition: all 1s">h</i></article>';
      const s = (sel) => getComputedStyle(main.querySelector(sel));
      const hidden = s('.virtualized-offscreen'), inner = s('.virtualized-offscreen i');
      return [s('[data-message-id]').contentVisibility, s('article').contentVisibility,
              s('[data-message-author-role]').contentVisibility, s('p').backdropFilter,
              hidden.visibility, hidden.pointerEvents, hidden.contain, inner.transitionDuration,
              inner.display, main.querySelector('.virtualized-offscreen').offsetHeight];)js");
    // A hidden element keeps its height; what it holds is not rendered.
    EXPECT_EQ(styles, ordered_json::parse(R"(["visible", "visible", "visible", "none", "hidden",
      "none", "size style", "0s", "none", 300])"));
  });
}

TEST_F(PageScriptsTest, ASecondRunInTheSameDocumentChangesNothing) {
  on_main_window("/code", [&](PageProbe& page) {
    // Running a script's body twice would leave traces in this state: a wrapper around the wrapped
    // fetch or appendChild, another style element, another resize listener, or a second button in
    // a block. The identity checks compare against the functions saved in the page just below.
    const char* state = R"js(
      return {
        fetch: window.fetch === window.__fetch,
        append: Element.prototype.appendChild === window.__append,
        styles: document.querySelectorAll('style').length,
        resize: window.__resizeListeners,
        buttons: [...document.querySelectorAll('pre')].map((p) =>
                     p.querySelectorAll('.quorvel-copy-btn').length),
      };)js";
    // The functions saved here are the ones the first run installed, not the engine's own. The
    // listener counter starts at zero now, so it counts resize listeners added from this point on
    // and would rise if the virtualization script set itself up again.
    ASSERT_TRUE(page.run(R"js(
      window.__fetch = window.fetch;
      window.__append = Element.prototype.appendChild;
      window.__resizeListeners = 0;
      const add = EventTarget.prototype.addEventListener;
      EventTarget.prototype.addEventListener = function (type, ...rest) {
        if (this === window && type === 'resize') window.__resizeListeners++;
        return add.call(this, type, ...rest);
      };)js")
                    .ok());
    const ordered_json before = in_page(page, state);
    // These two scripts are run whole, just as at page load. The copy script is run separately
    // below, because its second run needs a closer look at when buttons appear.
    for (std::string_view script : {kTrimConversationScript, kVirtualizeMessagesScript}) {
      ASSERT_TRUE(page.run(std::string(script)).ok());
    }
    // A first run would scan the whole document at once: a block added just
    // before stays without a button until the observer's scan.
    EXPECT_EQ(in_page(page, R"js(
      const late = document.createElement('pre');
      late.textContent = 'added just before';
      document.querySelector('main').append(late);
      )js" + std::string(kCodeCopyScript) +
                                R"js(
      const at_once = late.querySelectorAll('.quorvel-copy-btn').length;
      await t.sleep(800);  // the scan, and the one its button sets off
      const scanned = late.querySelectorAll('.quorvel-copy-btn').length;
      late.remove();
      return [at_once, scanned];)js"),
              ordered_json::parse("[0, 1]"));
    // The extra block was removed again before this, so the list of buttons per block has the same
    // length as before.
    EXPECT_EQ(in_page(page, state), before);
    // Guards the comparison above: two states that were both false would be equal as well and
    // prove nothing.
    EXPECT_EQ(before["fetch"], true);
    EXPECT_EQ(before["append"], true);
  });
}

// ---------------------------------------------------------------------------
// Conversation trimming

// A node of the conversation document with a member of its own that must
// pass through unchanged.
ordered_json node(const std::string& id, const std::string& parent) {
  // An empty `parent` makes a root, whose parent member is JSON null. The children start out empty
  // and are filled by Tree::add when a child names this node as its parent.
  return {{"id", id},
          {"message", {{"content", "text of " + id}}},
          {"parent", parent.empty() ? ordered_json(nullptr) : ordered_json(parent)},
          {"children", ordered_json::array()}};
}

// Builds conversation documents for the trimming tests. add and chain return the tree itself, so a
// whole shape fits in one expression, for example Tree().add("r").chain("m", 3, "r") for r, m1, m2
// and m3 in one line. The mapping keeps insertion order, which the comparisons of trimmed maps
// rely on.
struct Tree {
  ordered_json mapping = ordered_json::object();

  Tree& add(const std::string& id, const std::string& parent = "") {
    // Adding an id again replaces its node and loses the children recorded so far, so each id
    // should be added once.
    mapping[id] = node(id, parent);
    // The parent has to be in the tree already. operator[] would otherwise create it on the spot
    // as an object with nothing but a children list, without id, message or parent.
    if (!parent.empty()) mapping[parent]["children"].push_back(id);
    return *this;
  }
  // `prefix`1 .. `prefix``n`, the first under `parent`.
  Tree& chain(const std::string& prefix, int n, std::string parent) {
    // `parent` is a copy that moves along with the loop: chain("s", 20, "m10") hangs s1 under m10,
    // s2 under s1 and so on to s20. With `n` at zero nothing is added.
    for (int i = 1; i <= n; ++i) {
      add(prefix + std::to_string(i), parent);
      parent = prefix + std::to_string(i);
    }
    return *this;
  }
  // `current` has three meanings. A string or a JSON null is written as current_node as it stands,
  // and a discarded value leaves the member out altogether. That separates "no current node" from
  // "a null current node" without a second parameter.
  ordered_json document(const ordered_json& current) const {
    ordered_json doc = {{"title", "a conversation"}, {"mapping", mapping}};
    if (!current.is_discarded()) doc["current_node"] = current;
    // Stands behind the mapping as a member the trimming has no use for, so the comparison also
    // covers what follows the trimmed part.
    doc["moderation_results"] = ordered_json::array();
    return doc;
  }
};

// Counts down, because the trimmed map is expected to list the newest message first. Both ends are
// included: chain_ids("m", 99, 60) gives the 40 ids m99 to m60. If `from` is below `down_to` the
// list is empty.
std::vector<std::string> chain_ids(const std::string& prefix, int from, int down_to) {
  std::vector<std::string> ids;
  for (int i = from; i >= down_to; --i) ids.push_back(prefix + std::to_string(i));
  return ids;
}

std::string conversation_id(int n) {
  // The fixed part is 24 characters and the padded number 12, which makes 36, plus one for the
  // terminating zero. An int has at most ten digits, so a number from zero up always fits its
  // field. The letters are lower case, as serve_conversation needs.
  char id[37];
  std::snprintf(id, sizeof id, "0000abcd-0000-4000-8000-%012d", n);
  return id;
}

std::string json_reply(const ordered_json& doc, const std::string& status = "200 OK",
                       const std::string& extra_headers = "") {
  // `extra_headers` is passed on as raw header lines, so each one has to bring its own "\r\n", as
  // the probe header further down does.
  return HttpServer::reply(status, "application/json", doc.dump(), extra_headers);
}

// The page's fetch of `url` (a JS expression), what it read and what it logged.
constexpr const char* kFetchConversation = R"js(
  const logged = [];
  const log = console.log;
  console.log = (...a) => { logged.push(a.join(' ')); log.apply(console, a); };
  try {
    const r = await fetch(%URL%);
    const text = await r.text();
    let body = null;
    try { body = JSON.parse(text); } catch (e) {}
    return {status: r.status, statusText: r.statusText, url: r.url, redirected: r.redirected,
            text, body, logged, probe: r.headers.get('x-quorvel-probe'),
            type: r.headers.get('content-type')};
  } finally {
    console.log = log;
  })js";

// `url_expression` is pasted into the script as code, not as a string. A plain address needs its
// own quotes, while an expression such as new Request(...) goes in without any. The script swaps
// console.log for a recorder and puts it back in a finally block, so a rejected fetch cannot leave
// the recorder in place for the next case.
ordered_json fetch_in_page(PageProbe& page, const std::string& url_expression) {
  std::string body = kFetchConversation;
  // Five is the length of the placeholder, which stands in the script once. If it were renamed
  // there, find would return npos and replace would throw.
  body.replace(body.find("%URL%"), 5, url_expression);
  auto answer = page.run(body);
  EXPECT_TRUE(answer.ok()) << answer.error().message;
  return answer ? ordered_json::parse(*answer) : ordered_json();
}

TEST_F(PageScriptsTest, TrimsToTheNewestMessagesOfTheCurrentBranch) {
  struct Case {
    const char* name;
    ordered_json document;
    bool trimmed;                   // a new response, and the console line
    std::vector<std::string> kept;  // keys of the trimmed map, in order
    ordered_json changed;           // nodes that differ beyond dropped children
  };
  // Joins the ids of the kept messages with the roots that are expected after them in the trimmed
  // map.
  auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The root counts as a node, so a chain of 39 under it makes 40 nodes, the largest document
  // expected to stay as received. One message more makes 41, the smallest that is rebuilt even
  // though every node survives.
  const auto chain40 = Tree().add("r").chain("m", 39, "r");
  const auto chain41 = Tree().add("r").chain("m", 40, "r");
  const auto long_branch = Tree().add("r").chain("m", 99, "r");
  // Here 20 messages branch off at m10, giving 51 nodes in all. The current branch is just m30 up
  // to m1 and the root, so the whole s branch goes, and with it the link to s1 among the children
  // of m10.
  const auto branches = Tree().add("r").chain("m", 30, "r").chain("s", 20, "m10");
  // The current branch hangs under r, yet q comes first in the mapping. With 67 nodes the newest
  // 40 are m60 to m21. The parent m20 is gone, so m21 is attached to q, the first root, and r is
  // left with no children.
  const auto roots = Tree().add("q").chain("z", 5, "q").add("r").chain("m", 60, "r");
  const auto rootless_tail = Tree().add("r").chain("m", 49, "r");
  // In the long branch the walk from m99 towards the root keeps m99 to m60 and then adds the root
  // r. The parent of m60 was m59, which is dropped, so m60 is given r as its parent and r gets m60
  // as its child. The `changed` column lists exactly such new links; children that merely
  // disappear are worked out in the comparison below.
  const Case cases[] = {
      {"40 nodes: as received", chain40.document("m39"), false, {}, {}},
      {"41 nodes counting the root: all kept, no link changes",
       chain41.document("m40"),
       true,
       with(chain_ids("m", 40, 1), {"r"}),
       {}},
      {"a long branch: newest 40 and the root, re-linked",
       long_branch.document("m99"),
       true,
       with(chain_ids("m", 99, 60), {"r"}),
       {{"m60", {{"parent", "r"}}}, {"r", {{"children", {"m60"}}}}}},
      {"other branches dropped",
       branches.document("m30"),
       true,
       with(chain_ids("m", 30, 1), {"r"}),
       {}},
      {"several roots: all kept, the first takes the re-link",
       roots.document("m60"),
       true,
       with(chain_ids("m", 60, 21), {"q", "r"}),
       {{"m21", {{"parent", "q"}}}, {"q", {{"children", {"m21"}}}}}},
      {"no current node: only the roots",
       rootless_tail.document(ordered_json::value_t::discarded),
       true,
       {"r"},
       {}},
      {"a null current node: only the roots", rootless_tail.document(nullptr), true, {"r"}, {}},
      {"a dangling current node: only the roots", rootless_tail.document("ghost"), true, {"r"}, {}},
  };
  int n = 0;
  // The numbering starts at 1 and follows the order of the table. The loop in the page counts the
  // same way with its own `n`, which is how each case finds its reply.
  for (const auto& c : cases) serve_conversation(conversation_id(++n), json_reply(c.document));

  on_main_window("/page", [&](PageProbe& page) {
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = "/backend-api/conversation/" + conversation_id(++n);
      const ordered_json got = fetch_in_page(page, "'" + path + "'");
      ASSERT_TRUE(got.is_object());
      EXPECT_EQ(got["status"], 200);
      const ordered_json& source = c.document["mapping"];
      if (!c.trimmed) {
        // The address is compared too, because an equal body could also come from a rebuilt
        // response. A response straight from the network carries the address it was fetched from.
        EXPECT_EQ(got["body"], c.document);
        EXPECT_EQ(got["url"], server_.url(path));
        EXPECT_EQ(got["logged"], ordered_json::array());
        continue;
      }
      // The count in the console line covers all nodes of the document, side branches and roots
      // included, so the case with branches logs 51 although its current branch has 31.
      EXPECT_EQ(got["logged"],
                ordered_json::array({"[quorvel] Truncating conversation: " +
                                     std::to_string(source.size()) + " messages -> last 40"}));
      // A Response constructed by script has an empty url and is not marked as redirected. That is
      // how the tests recognise a reply the trimming replaced.
      EXPECT_EQ(got["url"], "");
      EXPECT_EQ(got["redirected"], false);
      // Every other member of the document passes through.
      ordered_json expected = c.document;
      expected["mapping"] = ordered_json::object();
      // The expected map is rebuilt from the source in the order of `kept`. Each node is copied
      // whole, so its id and message have to come through unchanged.
      for (const auto& id : c.kept) {
        ordered_json kept = source[id];
        ordered_json children = ordered_json::array();
        for (const auto& child : kept["children"]) {
          // A child that was dropped must not be named by a surviving parent. In the long branch r
          // first loses m1 this way and is left with an empty list.
          if (std::find(c.kept.begin(), c.kept.end(), child) != c.kept.end()) {
            children.push_back(child);
          }
        }
        kept["children"] = children;
        // Applied after the children were filtered, so a new link replaces the emptied list: r
        // goes from [] to ["m60"]. For cases without changes `changed` is null, for which contains
        // returns false.
        if (c.changed.contains(id)) kept.update(c.changed[id]);
        expected["mapping"][id] = kept;
      }
      // An ordered_json object compares its members in order, so this also checks the sequence of
      // the map's keys and the place of each member. For the same reason the object literals
      // expected in other tests must list their members in the order in which the page returns
      // them.
      EXPECT_EQ(got["body"], expected);
    }
  });
}

TEST_F(PageScriptsTest, OnlyConversationLoadsAreTrimmed) {
  // The id contains letters, since a case with only digits would look the same in upper case.
  const std::string id = "abcdef01-2345-4789-abcd-ef0123456789";
  std::string upper = id;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The root and 49 messages make 50 nodes. A trimmed reply holds 41, the newest 40 and the root,
  // so the size of the map alone tells the two outcomes apart.
  serve_conversation(id, json_reply(Tree().add("r").chain("m", 49, "r").document("m49")));
  const std::string path = "/backend-api/conversation/" + id;
  struct Case {
    std::string input;  // the first argument of fetch, as JavaScript
    bool trimmed;
  };
  // The server answers each of these with the same 50 nodes, so a difference can only come from
  // the page. A string, relative or absolute, and a Request are expected to be trimmed. A query, a
  // trailing slash, an upper-case id and a URL object are expected to pass through.
  const Case cases[] = {
      {"'" + path + "'", true},
      {"'" + server_.url(path) + "'", true},
      {"new Request('" + path + "')", true},
      {"'" + path + "?x=1'", false},
      {"'" + path + "/'", false},
      {"'/backend-api/conversation/" + upper + "'", false},
      {"new URL('" + server_.url(path) + "')", false},
  };
  on_main_window("/page", [&](PageProbe& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.input);
      const ordered_json got = fetch_in_page(page, c.input);
      ASSERT_TRUE(got["body"].is_object());
      EXPECT_EQ(got["body"]["mapping"].size(), c.trimmed ? 41u : 50u);
      // Ties the two signs together: the address is empty exactly when the reply was replaced.
      // Without it, a reply rebuilt without being shortened would go unnoticed.
      EXPECT_EQ(got["url"] == "", c.trimmed);
    }
    // A failed request reaches the page as the engine's own failure.
    EXPECT_EQ(in_page(page, R"js(
      try { await fetch('http://127.0.0.1:1/backend-api/conversation/)js" +
                                id + R"js('); }
      catch (e) { return e.name; })js"),
              "TypeError");
  });
}

TEST_F(PageScriptsTest, RepliesTheTrimCannotUseReachThePageAsReceived) {
  struct Case {
    const char* name;
    std::string status, type, body;
  };
  // Each reply lacks something the trimming needs: JSON at all, any content, a mapping, a mapping
  // that is an object, or a document that is an object. JSON null deserves its own case because it
  // parses without an error, and reading a member of it would throw.
  const Case cases[] = {
      {"an HTML error page", "500 Internal Server Error", "text/html", "<h1>oops</h1>"},
      {"an empty body", "200 OK", "application/json", ""},
      {"JSON without a mapping", "200 OK", "application/json", R"({"title":"t"})"},
      {"a mapping that is not an object", "200 OK", "application/json", R"({"mapping":"m"})"},
      {"JSON null", "200 OK", "application/json", "null"},
  };
  int n = 100;
  for (const auto& c : cases) {
    serve_conversation(conversation_id(++n), HttpServer::reply(c.status, c.type, c.body));
  }
  // The root and 44 messages make 45 nodes, enough to be trimmed. The unusual status, reason and
  // extra header could not come from the defaults of a new Response, so finding them shows that
  // they were carried over.
  serve_conversation(conversation_id(200),
                     json_reply(Tree().add("r").chain("m", 44, "r").document("m44"),
                                "203 Made Up Reason", "X-Quorvel-Probe: kept\r\n"));

  on_main_window("/page", [&](PageProbe& page) {
    int n = 100;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = "/backend-api/conversation/" + conversation_id(++n);
      const ordered_json got = fetch_in_page(page, "'" + path + "'");
      // Compares the raw text, because several of these bodies are not JSON and would show up as a
      // null `body`.
      EXPECT_EQ(got["text"], c.body);
      // stoi reads the leading digits and stops at the space, so "500 Internal Server Error" gives
      // 500.
      EXPECT_EQ(got["status"], std::stoi(c.status));
      EXPECT_EQ(got["url"], server_.url(path));
    }
    // A trimmed reply keeps status, status text and headers.
    const ordered_json got =
        fetch_in_page(page, "'/backend-api/conversation/" + conversation_id(200) + "'");
    // The size shows first that this reply really was trimmed; the checks of status and headers
    // below would also pass for one that was left alone.
    EXPECT_EQ(got["body"]["mapping"].size(), 41u);
    EXPECT_EQ(got["status"], 203);
    EXPECT_EQ(got["statusText"], "Made Up Reason");
    EXPECT_EQ(got["probe"], "kept");
    EXPECT_EQ(got["type"], "application/json");
    EXPECT_EQ(got["url"], "");
  });
}

// Helpers for the append throttle: appends of fresh elements with ids, and
// the ids in the order an observer of the body saw them inserted.
constexpr const char* kAppendHelpers = R"js(
window.ap = {
  made: [],
  inserted: [],
  observe() {
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) if (n.id) ap.inserted.push(n.id);
    }).observe(document.body, {childList: true, subtree: true});
  },
  // `n` appends; each returns its own child, or the test fails.
  append(parent, n) {
    const children = [];
    for (let i = 0; i < n; i++) {
      const child = document.createElement('i');
      child.id = 'a' + ap.made.length;
      ap.made.push(child.id);
      if (parent.appendChild(child) !== child) throw new Error('append returned another value');
      children.push(child);
    }
    return children;
  },
  hosts(n) {
    return Array.from({length: n}, () => document.body.appendChild(document.createElement('div')));
  },
  // Until the append window that is open now has closed.
  closed: () => t.sleep(150),
  busy(ms) {
    const until = performance.now() + ms;
    while (performance.now() < until) {}
  },
};
)js";

TEST_F(PageScriptsTest, ADeferredAppendReturnsItsChild) {
  on_main_window("/page", [&](PageProbe& page) {
    // Creating the host is an append too, so the script waits for that window to close before it
    // starts counting. The 200 appends then use up what goes through at once, and the input and
    // the paragraph have to wait. The final animation callback is registered after them, and
    // callbacks run in the order of registration, so it sees the queue already emptied within the
    // same frame.
    const ordered_json got = in_page(page, std::string(kAppendHelpers) + R"js(
      const [host] = ap.hosts(1);
      await ap.closed();
      const at_once = ap.append(host, 200).every((c) => c.parentNode === host);
      const input = document.createElement('input');
      let focus = 'no error';
      try { host.appendChild(input).focus(); } catch (e) { focus = String(e); }
      const p = host.appendChild(document.createElement('p'));
      p.textContent = 'written onto the child';
      const waiting = input.parentNode === null && p.parentNode === null;
      let in_next_frame = null;
      requestAnimationFrame(() => {
        in_next_frame = input.parentNode === host && p.parentNode === host;
      });
      await t.frame();
      return {at_once, focus, tag: p.tagName, waiting, in_next_frame,
              text: host.lastChild.textContent};)js");
    EXPECT_EQ(got, ordered_json::parse(R"({"at_once": true, "focus": "no error", "tag": "P",
      "waiting": true, "in_next_frame": true, "text": "written onto the child"})"));
  });
}

TEST_F(PageScriptsTest, AppendsKeepTheirOrderAcrossTheEdgeOfTheWindow) {
  struct Case {
    int before_edge;  // appends in the window, the first opening it
    int at_once;      // of those, inserted when they are made
    bool late_wait;   // the appends just after the edge wait too
  };
  // With 200 appends nothing is waiting at the edge, so the ten late ones go straight in. With 201
  // a single append waits, and the late ones must queue behind it or they would overtake it. With
  // 450 there are 250 waiting.
  const Case cases[] = {{200, 200, false}, {201, 200, true}, {450, 200, true}};
  on_main_window("/page", [&](PageProbe& page) {
    // The observer is installed once for all cases. It records only elements with an id, so the
    // hosts, which have none, do not get into the order that is compared.
    ASSERT_TRUE(page.run(std::string(kAppendHelpers) + "ap.observe();").ok());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.before_edge);
      // The rest of the burst, the window's own timer and the appends after
      // the edge are timers that are all due by the end of this task: the
      // engine runs them in one go, with no animation frame between them.
      const ordered_json got = in_page(page, R"js(
        ap.made = []; ap.inserted = [];
        const hosts = ap.hosts(2);
        await ap.closed();
        let frame_between = false;
        const result = await new Promise((done) => {
          const first = ap.append(hosts[0], 1);
          let burst;
          setTimeout(() => {
            requestAnimationFrame(() => { frame_between = true; });
            burst = first.concat(ap.append(hosts[1], )js" +
                                                 std::to_string(c.before_edge - 1) + R"js(,));
          }, 0);
          setTimeout(() => {
            const late = [];
            for (let i = 0; i < 10; i++) late.push(...ap.append(hosts[i % 2], 1));
            done({at_once: burst.filter((e) => e.parentNode).length,
                  late_at_once: late.filter((e) => e.parentNode).length,
                  frame_between});
          }, 100);
          ap.busy(115);
        });
        await t.frame();
        await t.frame();
        result.in_order = JSON.stringify(ap.inserted) === JSON.stringify(ap.made);
        result.all = ap.made.every((id) => document.getElementById(id));
        return result;)js");
      // This is a condition of the test rather than a result. A frame between the timers would
      // empty the queue before the late appends, and the order across the edge would no longer be
      // put to the test.
      EXPECT_EQ(got["frame_between"], false) << "the engine ran a frame between the timers";
      EXPECT_EQ(got["at_once"], c.at_once);
      // All ten late appends share one fate: inserted at once if the queue is empty, or all
      // waiting if it is not. A number in between would mean that some overtook others.
      EXPECT_EQ(got["late_at_once"], c.late_wait ? 0 : 10);
      EXPECT_EQ(got["in_order"], true);
      EXPECT_EQ(got["all"], true);
    }
    // Once the queue has drained and the window has closed, appends go
    // through at once again.
    EXPECT_EQ(in_page(page, R"js(
      const [host] = ap.hosts(1);
      await ap.closed();
      return ap.append(host, 1)[0].parentNode === host;)js"),
              true);
  });
}

TEST_F(PageScriptsTest, AppendsOntoFragmentsAndTheDocumentAreNeverCountedNorDeferred) {
  on_main_window("/page", [&](PageProbe& page) {
    // If the 300 appends onto the fragment counted, none of those onto the host would go through
    // at once. Exactly 200 of the 201 are expected to, and the last one is the append that waits
    // while the second fragment and the document are tried.
    const ordered_json got = in_page(page, std::string(kAppendHelpers) + R"js(
      const [host] = ap.hosts(1);
      await ap.closed();
      const fragment = document.createDocumentFragment();
      const into_fragment = ap.append(fragment, 300).every((c) => c.parentNode === fragment);
      const onto_host = ap.append(host, 201);
      const counted = onto_host.filter((c) => c.parentNode === host).length;
      // While an append waits:
      const later = document.createDocumentFragment();
      const behind = ap.append(later, 1)[0].parentNode === later;
      const comment = document.createComment('onto the document');
      const onto_document = document.appendChild(comment) === comment &&
                            document.lastChild === comment;
      comment.remove();
      await t.frame();
      return {into_fragment, counted, behind, onto_document,
              drained: onto_host[200].parentNode === host};)js");
    EXPECT_EQ(got, ordered_json::parse(R"({"into_fragment": true, "counted": 200, "behind": true,
      "onto_document": true, "drained": true})"));
  });
}

TEST_F(PageScriptsTest, ADeferredChildEndsWherePageCodeLastPutIt) {
  // The child's place is checked one frame after the moves, when the waiting appends have been
  // carried out. Anything the page did with the child after a deferred append has to win over that
  // append.
  struct Case {
    const char* name;
    const char* moves;  // after `a.appendChild(child)` was deferred
    const char* ends;   // the child's parent after the frame: a, b, c or none
  };
  // Two deferred appends in a row end at the later one. Moves with insertBefore, prepend, append
  // or remove take effect at once, and the older waiting append must not undo them. In "inserted
  // elsewhere, then appended" the order is reversed: the child is in c first, and the later append
  // onto b still has to be carried out.
  const Case cases[] = {
      {"untouched", "", "a"},
      {"inserted elsewhere", "b.insertBefore(child, null);", "b"},
      {"appended elsewhere, deferred too", "b.appendChild(child);", "b"},
      {"appended elsewhere, then inserted", "b.appendChild(child); c.prepend(child);", "c"},
      {"inserted elsewhere, then appended", "c.append(child); b.appendChild(child);", "b"},
      {"already in a, moved to its end, then removed", "child.remove();", "none"},
  };
  on_main_window("/page", [&](PageProbe& page) {
    ASSERT_TRUE(page.run(kAppendHelpers).ok());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The name decides the set-up: only a name that starts with "already" puts the child into
      // `a` beforehand, followed by a sibling. Rewording that name would silently turn the case
      // into another one.
      const bool existing = std::string_view(c.name).starts_with("already");
      // The 200 appends go onto a detached element and still use up the window, so the append onto
      // `a` has to wait. A new child shows this by having no parent. One that was in `a` already
      // has a parent, so there the sign is that it has not become the last child yet.
      const ordered_json got = in_page(page, std::string(R"js(
        const [a, b, c] = ap.hosts(3);
        const child = document.createElement('i');
        )js") + (existing ? "a.append(child, document.createElement('i'));" : "") +
                                                 R"js(
        await ap.closed();
        ap.append(document.createElement('div'), 200);
        const returned = a.appendChild(child) === child;
        const waiting = )js" + (existing ? "a.lastChild !== child" : "child.parentNode === null") +
                                                 R"js(;
        )js" + c.moves + R"js(
        await t.frame();
        return {returned, waiting,
                ends: child.parentNode === a ? 'a' : child.parentNode === b ? 'b' :
                      child.parentNode === c ? 'c' : child.parentNode ? 'elsewhere' : 'none'};)js");
      EXPECT_EQ(got["returned"], true);
      EXPECT_EQ(got["waiting"], true);
      // For the child that was removed while it waited, the expected answer is "none": carrying
      // out the old append would bring back an element the page had taken away.
      EXPECT_EQ(got["ends"], c.ends);
    }
  });
}

TEST_F(PageScriptsTest, ADeferredAppendThatFailsGoesToReportError) {
  on_main_window("/page", [&](PageProbe& page) {
    // After 200 appends all the following ones wait, including the one that puts `inner` into
    // `outer`. The frame carries them out in order, so `outer` already contains `inner` when it is
    // to be appended to it, which the DOM refuses as a cycle. Appending null is refused as well.
    // Both calls had long returned their argument by then.
    const ordered_json got = in_page(page, std::string(kAppendHelpers) + R"js(
      const reported = [], rejections = [];
      // The engine hides the details of errors that scripts of the web view
      // report; that they arrive, and one by one, is what counts.
      window.addEventListener('error', (e) => reported.push(e.constructor.name));
      window.addEventListener('unhandledrejection', (e) => rejections.push(String(e.reason)));
      const [host] = ap.hosts(1);
      await ap.closed();
      ap.append(host, 200);
      const outer = document.createElement('div');
      const inner = outer.appendChild(document.createElement('div'));
      const returned = [inner.appendChild(outer) === outer, host.appendChild(null) === null];
      const [after] = ap.append(host, 1);
      await t.frame();
      await t.sleep(50);
      return {returned, reported, rejections, after: after.parentNode === host};)js");
    // Two separate error events show that the first failure did not stop the queue. The append
    // made after both bad ones still arrives, and no promise was left rejected.
    EXPECT_EQ(got, ordered_json::parse(R"({"returned": [true, true],
      "reported": ["ErrorEvent", "ErrorEvent"], "rejections": [], "after": true})"));
  });
}

// ---------------------------------------------------------------------------
// Message virtualization

TEST_F(PageScriptsTest, HidesFarMessagesOnlyFromThirtyOn) {
  on_main_window("/page", [&](PageProbe& page) {
    ASSERT_TRUE(page.run("t.messages(29, true);").ok());
    // Waits for the observer to watch all 29 messages. Without this, finding nothing hidden could
    // simply mean that the script had not attached yet.
    ASSERT_TRUE(page.wait_for("t.targets().length === 29")) << "never attached";
    // Not even far from the end of a scroll.
    EXPECT_EQ(in_page(page, R"js(
      const main = document.querySelector('main');
      main.scrollTop = main.scrollHeight;
      await t.settle();
      const hidden = t.hidden();
      main.scrollTop = 0;
      await t.settle();
      return hidden.concat(t.hidden());)js"),
              ordered_json::array());

    // The thirtieth arrives: every message gets a decision then.
    const ordered_json got = in_page(page, R"js(
      t.messages(30, true);
      await t.frame();
      await t.settle();
      return {hidden: t.hidden(), height: innerHeight};)js");
    // Message i starts at i * 200 px, since the list is scrolled to its top. With a viewport of
    // 800 px the limit is 2300, so m11 at 2200 stays shown and m12 at 2400 is the first one
    // hidden.
    ordered_json expected = ordered_json::array();
    for (int i = 0; i < 30; ++i) {
      if (i * 200 > got["height"].get<int>() + 1500) expected.push_back("m" + std::to_string(i));
    }
    // Keeps the test from passing with nothing to hide. The last message starts at 5800 px, so a
    // viewport of 4300 px or more would leave the list empty.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(got["hidden"], expected);
  });
}

// The limit itself belongs to the shown side: a gap of exactly 1500 px is kept and half a pixel
// more is hidden. The half pixel is exactly representable in binary, which is why the measured
// edge can be compared without a tolerance.
TEST_F(PageScriptsTest, KeepsMessagesWithinFifteenHundredPixelsOfTheViewport) {
  struct Case {
    const char* edge;  // which side of the viewport
    double distance;   // of the message's near edge from the viewport
    bool hidden;
  };
  const Case cases[] = {
      {"above", 1500, false},
      {"above", 1500.5, true},
      {"below", 1500, false},
      {"below", 1500.5, true},
  };
  on_main_window("/page",
                 [&](PageProbe& page) {
                   // Thirty is the smallest number of messages for which anything is hidden, as
                   // the test above shows.
                   ASSERT_TRUE(page.run("t.messages(30, true);").ok());
                   ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
                   // Each round first puts both messages back in place and lets the decisions
                   // settle, so the result does not depend on the case before. The shift uses
                   // relative positioning, which leaves the other messages where they are. For
                   // 1500.5 above, message 0 is moved up by its 200 px plus the distance, so its
                   // bottom edge lies at -1500.5.
                   for (const auto& c : cases) {
                     SCOPED_TRACE(std::string(c.edge) + " " + std::to_string(c.distance));
                     // Message 0 is moved above the viewport, message 5 below it.
                     const ordered_json got = in_page(page, R"js(
        const [above, below] = [document.querySelector('[data-message-id=m0]'),
                                document.querySelector('[data-message-id=m5]')];
        above.style.top = below.style.top = '0px';
        await t.settle();
        const d = )js" + std::to_string(c.distance) + R"js(;
        const el = ')js" + c.edge + R"js(' === 'above' ? above : below;
        if (el === above) el.style.top = -(el.getBoundingClientRect().height + d) + 'px';
        else el.style.top = (innerHeight + d - el.getBoundingClientRect().top) + 'px';
        const box = el.getBoundingClientRect();
        await t.settle();
        return {hidden: el.classList.contains('virtualized-offscreen'),
                edge: el === above ? -box.bottom : box.top - innerHeight};)js");
                     // Checks that the message really was put where the case wants it, before its
                     // hidden state is judged.
                     EXPECT_EQ(got["edge"], c.distance);
                     EXPECT_EQ(got["hidden"], c.hidden);
                   }
                 });
}

TEST_F(PageScriptsTest, HiddenMessagesKeepTheirHeightUntilTheFrameAfterTheyShow) {
  on_main_window("/page", [&](PageProbe& page) {
    // Too few far ones to be taken out of the layout.
    ASSERT_TRUE(page.run(R"js(
      const els = t.messages(36, true);
      els[21].style.minHeight = '50px';)js")
                    .ok());
    // Message 21 starts at 4200 px, so it is far while the list stands at its top. Waiting for
    // this very message makes sure that both it and message 20 have a min-height to read.
    ASSERT_TRUE(page.wait_for("t.hidden().includes('m21')")) << "never attached";
    const ordered_json got = in_page(page, R"js(
      const els = [...document.querySelectorAll('[data-message-id]')];
      const min = (i) => els[i].style.minHeight;
      const hidden = [min(20), min(21)];
      // The moment the decisions show them, and two frames later.
      const at_show = await new Promise((done) => {
        new MutationObserver((records, observer) => {
          if (els[20].classList.contains('virtualized-offscreen') ||
              els[21].classList.contains('virtualized-offscreen')) {
            return;
          }
          observer.disconnect();
          done({shown: true, min: [min(20), min(21)]});
        }).observe(document.querySelector('main'), {attributes: true, subtree: true,
                                                    attributeFilter: ['class']});
        document.querySelector('main').scrollTop = 3000;
      });
      await t.settle();
      const shown = t.hidden();
      const after = els.filter((e, i) => i >= 12 && !shown.includes(e.dataset.messageId))
                        .map((e) => e.style.minHeight);
      return {hidden, at_show, cleared: after.every((m) => m === ''), count: after.length,
              top: min(0)};)js");
    // Message 20 had no min-height and is held at the 200 px it was measured at. Message 21
    // brought its own 50 px, which is left as it is.
    EXPECT_EQ(got["hidden"], ordered_json::parse(R"(["200px", "50px"])"));
    // The class is gone at this moment but the min-height is still there. Content that has just
    // been allowed to render again thus has a box to fill, and the messages below do not jump. The
    // removal is left to a later frame, which the next check covers.
    EXPECT_EQ(got["at_show"], ordered_json::parse(R"({"shown": true, "min": ["200px", "50px"]})"));
    EXPECT_EQ(got["cleared"], true);
    // Makes sure the check for cleared heights looked at something; `every` on an empty list is
    // true.
    EXPECT_GT(got["count"].get<int>(), 2);
    EXPECT_EQ(got["top"], "200px");  // scrolled far away, hidden at its height
  });
}

TEST_F(PageScriptsTest, AfterAJumpExactlyTheMessagesOutsideTheBandAreHiddenAndThenNothingIsWritten) {
  on_main_window("/page", [&](PageProbe& page) {
    // Messages as tall as their content, of different heights; one has a
    // min-height of its own, below its content's height.
    ASSERT_TRUE(page.run(R"js(
      const main = document.querySelector('main');
      main.style.cssText = 'display:block;height:100vh;overflow-y:auto';
      for (let i = 0; i < 60; i++) {
        const m = document.createElement('div');
        m.dataset.messageId = 'm' + i;
        const content = document.createElement('div');
        content.style.height = 150 + (i * 37) % 100 + 'px';
        m.append(content);
        main.append(m);
      }
      main.children[10].style.minHeight = '50px';)js")
                    .ok());
    ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
    // Message 10 is 220 px tall by its content but has a min-height of 50 px. Once hidden, its
    // content no longer counts and it shrinks by 170 px, which moves everything after it. The
    // inner loop therefore repeats until two successive lists of hidden messages agree, at most
    // ten times, before the result is compared.
    const ordered_json got = in_page(page, R"js(
      const els = [...document.querySelectorAll('[data-message-id]')];
      const main = document.querySelector('main');
      const wrong = () => els.filter((e) => {
        const r = t.box(e);
        const far = r.bottom < -1500 || r.top > innerHeight + 1500;
        return far !== e.classList.contains('virtualized-offscreen');
      }).map((e) => e.dataset.messageId);
      const wrongAfter = [];
      const hiddenAfter = [];
      let own = null;
      for (const top of [4000, 0, 2500, 9000]) {
        main.scrollTop = top;
        await t.settle();
        if (own === null) own = [els[10].className, els[10].style.minHeight];
        // A message hidden at a min-height of its own moves those after it:
        // they get their decisions a frame later.
        for (let i = 0, last = ''; i < 10 && JSON.stringify(t.hidden()) !== last; i++) {
          last = JSON.stringify(t.hidden());
          await t.settle();
        }
        wrongAfter.push(wrong());
        hiddenAfter.push(t.hidden().length);
      }
      for (let i = 0; i < 3; i++) await t.frame();
      let writes = 0;
      new MutationObserver((r) => { writes += r.length; })
          .observe(main, {attributes: true, subtree: true});
      for (let i = 0; i < 5; i++) await t.frame();
      return {wrongAfter, hiddenAfter, own, writes};)js");
    EXPECT_EQ(got["wrongAfter"], ordered_json::parse("[[], [], [], []]"));
    // An empty list of wrong messages would also result if the window were tall enough to keep
    // them all, so each jump must leave a good number hidden.
    for (const auto& hidden : got["hiddenAfter"]) EXPECT_GT(hidden.get<int>(), 10);
    EXPECT_EQ(got["own"], ordered_json::parse(R"(["virtualized-offscreen", "50px"])"));
    // Five quiet frames without a single attribute change show that the decisions have come to
    // rest. Hiding a message changes the layout, and decisions that kept answering their own
    // changes would go on writing here.
    EXPECT_EQ(got["writes"], 0);
  });
}

TEST_F(PageScriptsTest, ScrollingTheContainerOrTheWindowMovesWhatIsHidden) {
  // Each round opens a window of its own, so the script attaches anew and has to find out which of
  // the two scrolls.
  for (bool container : {true, false}) {
    SCOPED_TRACE(container ? "scrolling container" : "window scroll");
    on_main_window("/page", [&](PageProbe& page) {
      ASSERT_TRUE(
          page.run(std::string("t.messages(40, ") + (container ? "true" : "false") + ");").ok());
      ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
      ASSERT_TRUE(page.run(container ? "document.querySelector('main').scrollTop = 6000;"
                                     : "window.scrollTo(0, 6000);")
                      .ok());
      // At 6000 px the bottom of m0 lies 5800 px above the viewport, far beyond the limit. m39
      // starts at 7800 px, which is 1800 px below the viewport's top and so within reach of its
      // bottom edge. Both have to change for the wait to end.
      EXPECT_TRUE(page.wait_for("t.hidden().includes('m0') && !t.hidden().includes('m39')"));
    });
  }
}

TEST_F(PageScriptsTest, AnAddressChangeShowsEverythingAndReattachesHalfASecondLater) {
  on_main_window("/page", [&](PageProbe& page) {
    // Attached to the window: <main> does not scroll yet.
    ASSERT_TRUE(page.run("t.messages(40, false);").ok());
    ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
    // The observer keeps the time and the min-height of each message at the moment it is shown.
    // Its callback runs after the whole script has finished, so __changed is set by then although
    // it is assigned further down.
    ASSERT_TRUE(page.run(R"js(
      window.__shown = [];
      const hidden = [...document.querySelectorAll('.virtualized-offscreen')];
      window.__hiddenCount = hidden.length;
      new MutationObserver((records) => {
        for (const r of records) {
          if (!r.target.classList.contains('virtualized-offscreen')) {
            __shown.push({at: performance.now() - __changed, min: r.target.style.minHeight});
          }
        }
      }).observe(document.querySelector('main'), {attributes: true, attributeFilter: ['class'],
                                                  subtree: true});
      history.pushState({}, '', '/c/another');
      const main = document.querySelector('main');
      main.style.cssText = 'display:block;height:100vh;overflow-y:auto';
      window.__changed = performance.now();
      main.append(document.createElement('p'));)js")
                    .ok());
    ASSERT_TRUE(page.wait_for("__shown.length >= __hiddenCount"));
    // Takes just as many records as there were hidden messages. Records after those belong to the
    // decisions made after attaching again and would distort the times and heights.
    const ordered_json got = in_page(page, R"js(
      const first = __shown.slice(0, __hiddenCount);
      return {earliest: Math.min(...first.map((s) => s.at)),
              cleared: first.every((s) => s.min === '')};)js");
    // Half a second is the delay being tested; the ten milliseconds less allow for the start of
    // the measurement and the grain of the timers.
    EXPECT_GE(got["earliest"].get<double>(), 490.0);
    EXPECT_EQ(got["cleared"], true);
    // Attached again, now to the container that scrolls.
    ASSERT_TRUE(page.run("document.querySelector('main').scrollTop = 6000;").ok());
    // Scrolling <main> does not move the window. m0 being hidden afterwards shows that the script
    // now follows the container it was not attached to before.
    EXPECT_TRUE(page.wait_for("t.hidden().includes('m0')"));
  });
}

// The text of one of the virtualization script's own functions, or "".
std::string script_function(const std::string& name) {
  // Cuts the function out by its layout: it ends at the first closing brace that stands alone
  // behind two spaces. Braces inside the function have to be indented deeper. The end marker is
  // five characters long, and adding four keeps the brace but leaves out the last line break.
  const std::string script(kVirtualizeMessagesScript);
  const auto from = script.find("function " + name + "(");
  if (from == std::string::npos) return "";
  const auto to = script.find("\n  }\n", from);
  if (to == std::string::npos) return "";
  return script.substr(from, to + 4 - from);
}

// The decision as the script writes it: its own function, run in the page
// on a table of boxes against a band.
TEST_F(PageScriptsTest, ABoxIsFarOnlyWhollyBeyondAnEdgeOfTheBand) {
  const std::string is_far = script_function("isFar");
  // An empty text means that the function was renamed or laid out differently in the script.
  // Stopping here gives a clear failure instead of a syntax error from the page.
  ASSERT_NE(is_far, "");
  struct Case {
    const char* name;
    double top, bottom;
    bool far;
  };
  // The band runs from -1500 to 2300.
  const Case cases[] = {
      {"inside", 0, 100, false},
      {"spanning the whole band", -5000, 5000, false},
      {"bottom on the band's top", -1600, -1500, false},
      {"bottom half a pixel above it", -1600.5, -1500.5, true},
      {"top on the band's bottom", 2300, 2400, false},
      {"top half a pixel below it", 2300.5, 2400, true},
      {"across the top edge", -1700, -1400, false},
      {"across the bottom edge", 2200, 2500, false},
      {"empty, on the top edge", -1500, -1500, false},
      {"far above", -9000, -8000, true},
      {"far below", 8000, 9000, true},
  };
  // Each box becomes a pair of numbers, unpacked again by the arrow function in the page.
  ordered_json boxes = ordered_json::array();
  for (const auto& c : cases) boxes.push_back({c.top, c.bottom});
  on_main_window("/page", [&](PageProbe& page) {
    // The function's text stands on the right of an assignment, where it is a function expression.
    // It runs outside the script it was taken from, so it can use its arguments and the page's
    // globals but none of the script's other variables.
    const ordered_json got = in_page(page, "const isFar = " + is_far + ";\nreturn " + boxes.dump() +
                                               ".map(([top, bottom]) => isFar({top, bottom}, "
                                               "{top: -1500, bottom: 2300}));");
    // The loop below indexes both lists with the same counter, so a missing answer has to stop the
    // test first.
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(got[i], cases[i].far) << cases[i].name;
    }
  });
}

// Which turns of a run come back into the layout when it comes near: the
// script's own function on a table of runs against the band it brings
// turns back within.
TEST_F(PageScriptsTest, ARunComesBackIntoTheLayoutButForTwoOrMoreWhollyBeyondAnEdge) {
  const std::string returning = script_function("returning");
  ASSERT_NE(returning, "");
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> boxes;  // top, bottom
    // The turns from `from` up to but not including `to` come back. In "three beyond the top" the
    // boxes ending at -8000, -6000 and -4501 lie wholly above -4500, so the result is 3 to 4. With
    // a single box beyond the edge it comes back too, and from is 0. A bottom at exactly -4500
    // touches the band and does not count as beyond.
    int from, to;
  };
  // The band runs from -4500 to 5300.
  const Case cases[] = {
      {"all within", {{-4000, -3000}, {-3000, 0}, {0, 5000}}, 0, 3},
      {"three beyond the top", {{-9000, -8000}, {-8000, -6000}, {-6000, -4501}, {-4501, 0}}, 3, 4},
      {"one beyond the top comes back", {{-6000, -4501}, {-4501, 0}, {0, 100}}, 0, 3},
      {"the last one touching the top", {{-9000, -8000}, {-8000, -4500}, {-4500, 0}}, 0, 3},
      {"two beyond the bottom", {{0, 5300}, {5301, 6000}, {6000, 7000}}, 0, 1},
      {"one beyond the bottom comes back", {{0, 5000}, {5000, 5301}, {5301, 6000}}, 0, 3},
      {"beyond both edges",
       {{-9000, -8000}, {-8000, -5000}, {-5000, 6000}, {6000, 7000}, {7000, 8000}},
       2,
       3},
      {"all beyond one edge come back", {{6000, 7000}, {7000, 8000}, {8000, 9000}}, 0, 3},
  };
  ordered_json runs = ordered_json::array();
  for (const auto& c : cases) {
    ordered_json run = ordered_json::array();
    // The boxes of a run follow each other without a gap, each top being the bottom before it, as
    // in a column of turns.
    for (const auto& [top, bottom] : c.boxes) run.push_back({{"top", top}, {"bottom", bottom}});
    runs.push_back(run);
  }
  on_main_window("/page", [&](PageProbe& page) {
    // The function does not take boxes but three things: the offset of each turn from the first,
    // the height of each, and the top of the first. The map call converts the table, so a run from
    // -6000 to -4501 and on to 0 becomes the offsets 0 and 1499 with a top of -6000.
    const ordered_json got = in_page(page, "const returning = " + returning + ";\nreturn " +
                                               runs.dump() +
                                               ".map((boxes) => returning("
                                               "boxes.map((b) => b.top - boxes[0].top), "
                                               "boxes.map((b) => b.bottom - b.top), "
                                               "boxes[0].top, {top: -4500, bottom: 5300}));");
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(got[i], ordered_json::array({cases[i].from, cases[i].to})) << cases[i].name;
    }
  });
}

// On a page built like the service's: turns of different heights in a
// column inside the scroll container of a flex column.
TEST_F(PageScriptsTest, NoTurnInViewIsHiddenAfterAScrollOrAJumpAndFarOnesAre) {
  // The moves run one after another in the same page, each from where the one before it left the
  // container. The scroll up, for instance, starts from the bottom that the last jump reached, so
  // the order of the table matters.
  struct Case {
    const char* name;
    const char* move;  // JavaScript; `box` is the scroll container
  };
  const Case cases[] = {
      {"a scroll down that settled",
       "for (let i = 0; i < 40; i++) { box.scrollTop += 150; await t.frame(); }"
       "for (let i = 0; i < 4; i++) await t.frame();"},
      {"a jump to the middle", "box.scrollTop = box.scrollHeight / 2; await t.settle();"},
      {"a jump to the top", "box.scrollTop = 0; await t.settle();"},
      {"a jump to the bottom", "box.scrollTop = box.scrollHeight; await t.settle();"},
      {"a scroll up that settled",
       "for (let i = 0; i < 40; i++) { box.scrollTop -= 150; await t.frame(); }"
       "for (let i = 0; i < 4; i++) await t.frame();"},
      {"a jump back to the middle", "box.scrollTop = box.scrollHeight / 2; await t.settle();"},
  };
  on_main_window("/page", [&](PageProbe& page) {
    // The turns are between 150 and 349 px tall. With 150 of them the column is many times longer
    // than the band around the container, so far turns exist at every position the table visits.
    ASSERT_TRUE(page.run("t.turns(150);").ok());
    ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // `move` is spliced in as whole statements, so each entry has to end with a semicolon and
      // may use `box` and await.
      const ordered_json got = in_page(page, std::string("const box = t.scroller();") + c.move +
                                                 "return t.view();");
      // The turns in view are a part of what the next check covers. They are checked on their own
      // because a hidden turn there would be an empty space before the reader's eyes, and the
      // failure then says so.
      EXPECT_EQ(got["hiddenInView"], ordered_json::array());
      EXPECT_EQ(got["wrong"], ordered_json::array());
      EXPECT_GT(got["hidden"].get<int>(), 50);
    }
  });
}

// Far hidden turns leave the layout in runs; the box of each run's first
// turn keeps everything else where it was, however the reader moves and
// whatever the app takes out of a run or puts into it.
TEST_F(PageScriptsTest, TurnsOutOfTheLayoutMoveNothingAndOnlyAFewStayLaidOut) {
  // The steps build on one another: turns added, removed or inserted by one case are still that
  // way in the next. The numbers from 5000 on keep added turns apart from the first 600, so that
  // the selectors for turns 40 and 60 find the ones meant.
  struct Case {
    const char* name;
    const char* move;  // JavaScript; `box` is the scroll container
  };
  const Case cases[] = {
      {"a jump to the middle", "box.scrollTop = box.scrollHeight / 2; await t.settle();"},
      {"a scroll down that settled",
       "for (let i = 0; i < 60; i++) { box.scrollTop += 200; await t.frame(); }"
       "for (let i = 0; i < 4; i++) await t.frame();"},
      {"a jump to the top", "box.scrollTop = 0; await t.settle();"},
      {"turns the app adds at the end, below a run",
       "t.turns(2, 6000); await t.settle(); await t.settle();"},
      {"a jump to the bottom", "box.scrollTop = box.scrollHeight; await t.settle();"},
      {"turns the app adds at the top, above a run",
       "t.turns(2, 7000, true); await t.settle(); await t.settle();"},
      {"a jump to a third", "box.scrollTop = box.scrollHeight / 3; await t.settle();"},
      {"a far turn removed from a run",
       "document.querySelector('[data-testid=conversation-turn-40]').remove();"
       "await t.settle(); await t.settle();"},
      {"a turn put in between two turns of a run",
       "const [turn] = t.turns(1, 5000);"
       "document.getElementById('column').insertBefore("
       "    turn, document.querySelector('[data-testid=conversation-turn-60]'));"
       "await t.settle(); await t.settle();"},
      {"a scroll up through them that settled",
       "for (let i = 0; i < 80; i++) { box.scrollTop -= 300; await t.frame(); }"
       "for (let i = 0; i < 4; i++) await t.frame();"},
  };
  on_main_window("/page", [&](PageProbe& page) {
    ASSERT_TRUE(page.run("t.turns(600);").ok());
    ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const ordered_json got = in_page(page, std::string("const box = t.scroller();") + c.move +
                                                 "return {layout: t.layout(), view: t.view()};");
      // Each turn still in the layout must stand where the heights of all turns before it add up
      // to, including those taken out. Any error in the box that stands for a run would show as a
      // shift of what follows it.
      EXPECT_EQ(got["layout"]["moved"], ordered_json::array());
      // The total height must agree as well. An error after the last turn laid out would not move
      // any of them, but would change the length of the scrollbar.
      EXPECT_EQ(got["layout"]["height"], 0);
      // The positions would also be right if no turn ever left the layout. With more than 600
      // turns, fewer than 120 laid out shows that runs really are taken out.
      EXPECT_LT(got["layout"]["laidOut"].get<int>(), 120);
      EXPECT_EQ(got["view"]["hiddenInView"], ordered_json::array());
      EXPECT_EQ(got["view"]["wrong"], ordered_json::array());
    }
  });
}

TEST_F(PageScriptsTest, AReplyStreamedIntoTheNewestTurnAtTheBottomStaysShownAndGrows) {
  on_main_window("/page", [&](PageProbe& page) {
    ASSERT_TRUE(page.run("t.turns(100);").ok());
    ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
    // Every fifth piece opens a paragraph and the four after it go into that paragraph as spans,
    // so the turn gains 12 paragraphs over 60 frames. The class is read after each frame, because
    // a turn hidden for a single frame would flicker and yet look right at the end.
    const ordered_json got = in_page(page, R"js(
      const box = t.scroller();
      box.scrollTop = box.scrollHeight;
      await t.settle();
      // A new turn, its reply streamed a piece per frame; the app keeps the
      // reader at the bottom.
      const [turn] = t.turns(1, 100);
      const message = turn.querySelector('[data-message-id]');
      message.innerHTML = '';
      const heights = [];
      let hiddenFrames = 0;
      for (let i = 0; i < 60; i++) {
        const piece = document.createElement(i % 5 ? 'span' : 'p');
        piece.textContent = 'a piece of the reply, number ' + i + '. ';
        (i % 5 ? message.lastElementChild || message : message).append(piece);
        box.scrollTop = box.scrollHeight;
        await t.frame();
        if (turn.classList.contains('virtualized-offscreen')) hiddenFrames++;
        heights.push(turn.getBoundingClientRect().height);
      }
      await t.settle();
      const r = turn.getBoundingClientRect(), view = box.getBoundingClientRect();
      return {hiddenFrames, grew: heights[heights.length - 1] > heights[0] + 100,
              inView: r.bottom > view.top && r.top < view.bottom,
              observed: t.targets().includes(turn), view: t.view()};)js");
    EXPECT_EQ(got["hiddenFrames"], 0);
    // Growth is measured because a turn held at a fixed height could stay shown and still cut off
    // the reply.
    EXPECT_EQ(got["grew"], true);
    EXPECT_EQ(got["inView"], true);
    EXPECT_EQ(got["observed"], true);
    EXPECT_EQ(got["view"]["hiddenInView"], ordered_json::array());
    EXPECT_EQ(got["view"]["wrong"], ordered_json::array());
  });
}

TEST_F(PageScriptsTest, AConversationSwitchedInsideTheAppShowsItsTurnsAndForgetsTheOldOnes) {
  on_main_window("/page", [&](PageProbe& page) {
    ASSERT_TRUE(page.run("t.turns(150);").ok());
    ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
    // Watched turns are counted with `watched` and not with `targets`, as the turns taken out of
    // the layout are represented by the first of their run. The pause of 700 ms outlasts the half
    // second after an address change. Adding the height of the older turns to the scroll position
    // keeps the reader's place and puts those turns above the view.
    const ordered_json got = in_page(page, R"js(
      const box = t.scroller();
      box.scrollTop = box.scrollHeight / 2;
      await t.settle();
      const old = [...document.querySelectorAll('#column > article')];
      const before = {observed: t.watched().length, hidden: t.hidden().length};
      // The app's way: a new address, the old turns out, the new ones in.
      history.pushState({}, '', '/c/another');
      document.getElementById('column').replaceChildren();
      t.turns(120, 1000);
      box.scrollTop = 0;
      await t.settle();
      const oldObserved = t.targets().filter((e) => old.includes(e)).length;
      const stale = t.targets().filter((e) => !e.isConnected).length;
      await t.sleep(700);  // the re-attach after the address change
      await t.settle();
      // Older turns that the app puts in at the top are observed too.
      const older = t.turns(30, 2000, true);
      box.scrollTop += older.reduce((sum, e) => sum + e.getBoundingClientRect().height, 0);
      await t.settle();
      await t.settle();
      const targets = t.targets(), watched = t.watched();
      return {before, oldObserved, stale,
              now: {observed: watched.length, stale: targets.filter((e) => !e.isConnected).length,
                    older: older.filter((e) => watched.includes(e)).length,
                    olderHidden: older.filter((e) => e.classList.contains(
                        'virtualized-offscreen')).length},
              oldHidden: old.filter((e) => e.classList.contains('virtualized-offscreen')).length,
              view: t.view()};)js");
    // The 150 turns made at the start, laid out or not.
    EXPECT_EQ(got["before"]["observed"], 150);
    EXPECT_GT(got["before"]["hidden"].get<int>(), 50);
    // Dropped with the frame that follows their removal.
    EXPECT_EQ(got["oldObserved"], 0);
    EXPECT_EQ(got["stale"], 0);
    // The 120 turns of the new conversation and the 30 older ones put in above them. That it
    // equals the number before the switch is a coincidence of the figures; none of the old turns
    // is left.
    EXPECT_EQ(got["now"]["observed"], 150);
    EXPECT_EQ(got["now"]["stale"], 0);
    EXPECT_EQ(got["now"]["older"], 30);
    // The older turns fill at least 4500 px above the view, and all but the lowest 1500 px of that
    // lies beyond the limit.
    EXPECT_GT(got["now"]["olderHidden"].get<int>(), 10);
    EXPECT_EQ(got["view"]["hiddenInView"], ordered_json::array());
    EXPECT_EQ(got["view"]["wrong"], ordered_json::array());
    EXPECT_EQ(got["view"]["turns"], 150);
  });
}

// A document being left lets go of every turn it observed; brought back
// from the page cache, it observes and decides again.
TEST_F(PageScriptsTest, ALeftDocumentObservesNothingAndDecidesAgainWhenItComesBack) {
  on_main_window("/page", [&](PageProbe& page) {
    // Enough turns that some are hidden before the page is left, so the way back starts from a
    // state with real decisions in it.
    ASSERT_TRUE(page.run("t.turns(150);").ok());
    ASSERT_TRUE(page.wait_for("t.hidden().length > 0")) << "never attached";
    // Listeners added after the script's run after them.
    ASSERT_TRUE(page.run(R"js(
      window.addEventListener('pagehide', () => { t.observedAtHide = t.targets().length; });
      window.addEventListener('pageshow', (e) => { t.cameBack = e.persisted; });
      t.observedBefore = t.watched().length;
      setTimeout(() => { location.href = '/elsewhere'; }, 0);)js")
                    .ok());
    // The page at /elsewhere is a new document without the test helpers, so this wait and the next
    // call use plain JavaScript only. Its copy flag shows that the page has finished being set up
    // before the way back begins.
    ASSERT_TRUE(page.wait_for("location.pathname === '/elsewhere' && window.__quorvelCopyInjected"));
    ASSERT_TRUE(page.run("setTimeout(() => history.back(), 0);").ok());
    // window.t exists only if the old document itself came back; a fresh load of /page would not
    // have it. The persisted flag of pageshow confirms this, so the test cannot pass on a reloaded
    // page.
    ASSERT_TRUE(page.wait_for("location.pathname === '/page' && window.t && t.cameBack === true"))
        << "the page did not come back from the page cache";
    const ordered_json got = in_page(page, R"js(
      await t.settle();
      const box = t.scroller();
      box.scrollTop = box.scrollHeight / 2;
      await t.settle();
      await t.settle();
      return {before: t.observedBefore, atHide: t.observedAtHide, now: t.watched().length,
              view: t.view()};)js");
    EXPECT_EQ(got["before"], 150);
    // Read in a pagehide listener that runs after the script's own, so it shows what was left once
    // the script had let go.
    EXPECT_EQ(got["atHide"], 0);
    // All turns are watched again, counted in the same way as before leaving, so runs that were
    // out of the layout are included in both numbers.
    EXPECT_EQ(got["now"], 150);
    EXPECT_EQ(got["view"]["hiddenInView"], ordered_json::array());
    EXPECT_EQ(got["view"]["wrong"], ordered_json::array());
    EXPECT_GT(got["view"]["hidden"].get<int>(), 50);
  });
}

// ---------------------------------------------------------------------------
// Code-copy buttons

TEST_F(PageScriptsTest, EveryBlockWithTextGetsOneButtonInItsCorner) {
  // The button is positioned absolutely, so its block has to be a positioned element for the
  // corner to be the block's own. A static block is made relative, and one with a position of its
  // own keeps it. Blocks without text are left untouched, inline style included.
  struct Case {
    const char* block;
    int buttons;
    const char* position;  // the block's inline position afterwards
  };
  const Case cases[] = {
      {"plain", 1, "relative"},
      {"nocode", 1, "relative"},
      {"relative", 1, "relative"},
      {"absolute", 1, "absolute"},
      {"fixed", 1, "fixed"},
      {"sticky", 1, "sticky"},
      {"empty", 0, ""},
      {"bare", 0, ""},
  };
  on_main_window("/code", [&](PageProbe& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.block);
      const ordered_json got =
          in_page(page, std::string("const b = document.getElementById('") + c.block + R"js(');
        const buttons = b.querySelectorAll('.quorvel-copy-btn');
        const button = buttons[0];
        const seen = [];
        if (button) {
          seen.push(button.textContent, button.parentNode === b, b.lastElementChild === button,
                    getComputedStyle(button).position, button.style.opacity);
          b.dispatchEvent(new MouseEvent('mouseenter'));
          seen.push(button.style.opacity);
          b.dispatchEvent(new MouseEvent('mouseleave'));
          seen.push(button.style.opacity);
        }
        return {buttons: buttons.length, position: b.style.position, seen};)js");
      EXPECT_EQ(got["buttons"], c.buttons);
      EXPECT_EQ(got["position"], c.position);
      // Blocks without a button leave `seen` empty, so there is nothing to compare for them.
      if (c.buttons) {
        // In order: the label, whether the button is a direct child and the last one, its computed
        // position, and its opacity at rest, with the pointer over the block and after it has
        // left.
        EXPECT_EQ(got["seen"],
                  ordered_json::parse(R"(["Copy", true, true, "absolute", "0", "1", "0"])"));
      }
    }
  });
}

TEST_F(PageScriptsTest, BlocksThatGetTextLaterOrArriveLaterGetTheirButton) {
  on_main_window("/code", [&](PageProbe& page) {
    // The three ways in which a block can turn up: text put into one that was empty, a block added
    // by itself, and a block inside an added subtree. The last is easily missed, since the
    // mutation record names the wrapper and not the block.
    ASSERT_TRUE(page.run(R"js(
      window.__buttonsAt = [];
      new MutationObserver((records) => {
        for (const r of records) {
          for (const n of r.addedNodes) {
            if (n.classList && n.classList.contains('quorvel-copy-btn')) {
              __buttonsAt.push(performance.now() - __since);
            }
          }
        }
      }).observe(document.body, {childList: true, subtree: true});
      window.__since = performance.now();
      document.querySelector('#empty code').textContent = 'arrived later';
      const main = document.querySelector('main');
      const added = document.createElement('pre');
      added.id = 'added';
      added.textContent = 'a block added on its own';
      main.append(added);
      const wrapper = document.createElement('div');
      wrapper.innerHTML = '<pre id="nested"><code>inside an added subtree</code></pre>';
      main.append(wrapper);)js")
                    .ok());
    ASSERT_TRUE(
        page.wait_for("['empty', 'added', 'nested'].every((id) => "
                      "document.querySelector('#' + id + ' .quorvel-copy-btn'))"));
    const ordered_json got = in_page(page, R"js(
      const waited = Math.min(...__buttonsAt);
      await t.sleep(700);  // the firing after the last insertion adds nothing
      return {waited, counts: [...document.querySelectorAll('pre')].map(
          (p) => p.id + ':' + p.querySelectorAll('.quorvel-copy-btn').length)};)js");
    // The earliest of the new buttons must not come before the scan delay has passed, which shows
    // that changes are gathered and not handled one by one. The limit leaves five milliseconds for
    // timer grain.
    EXPECT_GE(got["waited"].get<double>(), 295.0);
    // Inserting the buttons changes the page again and sets off another scan. The counts are taken
    // after it, so a block that got a second button would show here. #bare still has no text and
    // stays without one.
    EXPECT_EQ(got["counts"], ordered_json::parse(R"(["plain:1", "nocode:1", "relative:1",
      "absolute:1", "fixed:1", "sticky:1", "empty:1", "bare:0", "added:1", "nested:1"])"));
  });
}

// A reply streamed without pause changes the page more often than the scan
// delay: blocks still get their button while it goes on, and only one.
TEST_F(PageScriptsTest, BlocksGetTheirButtonWhileThePageNeverStopsChanging) {
  on_main_window("/code", [&](PageProbe& page) {
    // The token goes in or out every 50 ms, well within the scan delay. A delay that started over
    // with each change would not run out while the stream lasts, and the streamed block would wait
    // for its button until the end.
    ASSERT_TRUE(page.run(R"js(
      const main = document.querySelector('main');
      const token = document.createElement('span');
      window.__stream = setInterval(() => {
        if (token.parentNode) token.remove(); else main.appendChild(token);
      }, 50);
      const wrapper = document.createElement('div');
      wrapper.innerHTML = '<pre id="streamed"><code>const streamed = 1;</code></pre>';
      main.appendChild(wrapper);)js")
                    .ok());
    EXPECT_TRUE(page.wait_for("document.querySelector('#streamed .quorvel-copy-btn')"));
    const ordered_json got = in_page(page, R"js(
      await t.sleep(700);
      clearInterval(__stream);
      return [...document.querySelectorAll('pre')].map(
          (p) => p.querySelectorAll('.quorvel-copy-btn').length);)js");
    // In document order: the six blocks with text, the two without, and the streamed one at the
    // end. The stream has kept going for another 700 ms before the count, so repeated scans have
    // had time to add a second button.
    EXPECT_EQ(got, ordered_json::parse("[1, 1, 1, 1, 1, 1, 0, 0, 1]"));
  });
}

TEST_F(PageScriptsTest, ClickCopiesTheCodeAndTheLabelReturnsAfterAMoment) {
  struct Case {
    const char* block;
    bool refused;
    const char* copied;
    const char* label;
  };
  const Case cases[] = {
      {"plain", false, "let a = 1;\n", "Copied!"},
      {"nocode", false, "whole textCopy", "Copied!"},
      {"plain", true, "let a = 1;\n", "Failed"},
  };
  on_main_window("/code", [&](PageProbe& page) {
    // The engine's clipboard needs a user gesture; a stand-in records the text.
    ASSERT_TRUE(page.run(R"js(
      window.__copied = [];
      window.__ancestorClicks = 0;
      document.getElementById('outer').addEventListener('click', () => __ancestorClicks++);
      document.addEventListener('click', () => __ancestorClicks++);
      Object.defineProperty(navigator, 'clipboard', {configurable: true, value: {
        writeText(text) {
          __copied.push(text);
          return window.__refuse ? Promise.reject(new Error('refused')) : Promise.resolve();
        }}});)js")
                    .ok());
    // Each round ends only when the label reads "Copy" again, so the next click starts from a
    // button at rest. That matters for #plain, which is clicked twice.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.block) + (c.refused ? " refused" : ""));
      const ordered_json got =
          in_page(page, std::string("window.__refuse = ") + (c.refused ? "true" : "false") + ";" +
                            "const b = document.getElementById('" + c.block +
                            R"js(');
        const button = b.querySelector('.quorvel-copy-btn');
        const clicked = performance.now();
        const notCancelled = button.dispatchEvent(
            new MouseEvent('click', {bubbles: true, cancelable: true}));
        await t.sleep(0);
        const label = button.textContent;
        while (button.textContent !== 'Copy') await t.frame();
        return {copied: __copied.pop(), label, back: performance.now() - clicked, notCancelled,
                ancestors: __ancestorClicks, path: location.pathname};)js");
      EXPECT_EQ(got["copied"], c.copied);
      EXPECT_EQ(got["label"], c.label);
      // The label is expected back after a second and a half, with ten milliseconds of leeway.
      // This holds for a refused copy as well as for a successful one.
      EXPECT_GE(got["back"].get<double>(), 1490.0);
      // dispatchEvent returns false when a listener has called preventDefault. This is what keeps
      // the click on #plain from following the link around the block.
      EXPECT_EQ(got["notCancelled"], false);
      EXPECT_EQ(got["ancestors"], 0);
      EXPECT_EQ(got["path"], "/code");
    }
    // Asks the server rather than the page: a request for the link's target would have been noted
    // there even if the page had not moved on yet.
    EXPECT_FALSE(server_.seen("/followed"));
  });
}

}  // namespace
}  // namespace velvane
