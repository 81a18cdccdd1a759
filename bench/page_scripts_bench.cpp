// Page-script benchmark: synthetic conversations in the service's markup,
// in a real WebKitGTK view of this process, with the program's own main
// window builder (all scripts) against the same window without any script.
// Prints, per size, the time from navigation to the conversation painted,
// the cost of a forced layout, frame intervals while scrolling, the cost of
// a virtualization pass, the trim's cost against the page's own parse, and
// the web process's memory; then the goals, side by side. Then a page built
// like the service's conversation view, in the program's window, beside its
// control: the same page with the names the scripts look for renamed.
//
//   page_scripts_bench [service|existing] [N...]   one of the two pages alone

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/page_load_hook.h"
#include "app/page_scripts.h"
#include "figures.h"
#include "platform/glib/url_parser.h"
#include "proc_figures.h"
#include "service_page.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/window_session.h"

namespace velvane::bench {
namespace {

using nlohmann::json;
using testing::HttpRequest;
using testing::HttpServer;
using testing::PageProbe;

constexpr int kLoads = 5;              // page loads per size and variant; medians
constexpr int kScrollFrames = 600;     // at most, top to bottom
constexpr int kScrollStep = 300;       // px per frame
constexpr int kScrollLimitMs = 20000;  // a slow page is scrolled this long at most
constexpr int kTrimRepeats = 5;
constexpr int kScrollSessions = 3;  // scrolling, passes and memory; medians

std::string conversation_id(int n) {
  char id[37];
  std::snprintf(id, sizeof id, "0000beef-0000-4000-8000-%012d", n);
  return id;
}

std::string words(int seed, int count) {
  static const char* pool[] = {"the",     "engine", "lays", "out",  "every",
                               "message", "of",     "a",    "long", "conversation",
                               "and",     "paints", "it",   "again"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += pool[(seed * 7 + i * 3) % 14];
  }
  return text;
}

std::string message_text(int i) { return words(i, 30 + (i * 37) % 90); }

bool has_code(int i) { return i % 2 == 1 && (i / 2) % 3 == 0; }  // every third answer

std::string code_text(int i) {
  return "function step" + std::to_string(i) + "(x) {\n  return x * " + std::to_string(i) +
         ";\n}\n";
}

std::string escape_html(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

// One message as the service marks it up, and the turn that holds it.
std::string message_markup(int i) {
  const char* role = i % 2 ? "assistant" : "user";
  std::string html = "<div data-message-author-role=\"" + std::string(role) +
                     "\" data-message-id=\"msg-" + std::to_string(i) +
                     "\"><div class=\"markdown\"><p>" + message_text(i) + "</p>";
  if (has_code(i)) html += "<pre><code>" + escape_html(code_text(i)) + "</code></pre>";
  return html + "</div></div>";
}

std::string turn_markup(int i) {
  return "<article data-testid=\"conversation-turn-" + std::to_string(i) + "\" class=\"turn\">" +
         message_markup(i) + "</article>";
}

// Cross-origin isolation gives the page a finer clock than whole milliseconds.
constexpr const char* kIsolated =
    "Cross-Origin-Opener-Policy: same-origin\r\nCross-Origin-Embedder-Policy: require-corp\r\n";

constexpr const char* kStyle = R"(<style>
body { margin: 0; font: 15px sans-serif; }
main { display: block; }
.overflow-y-auto { height: 100vh; overflow-y: auto; }
.turn { padding: 12px 20%; border-bottom: 1px solid #ddd; }
.turn p { line-height: 1.5; }
pre { background: #222; color: #eee; padding: 12px; border-radius: 6px; }
header { position: sticky; top: 0; backdrop-filter: blur(8px); }
</style>)";

// Records page-side: paint, the first forced layout (style resolution, then
// layout), the cost of each virtualization pass: one callback of the
// intersection observer that decides what is hidden.
constexpr const char* kInstrument = R"(<script>
window.bench = {passes: []};
const raf = window.requestAnimationFrame.bind(window);
const Observer = window.IntersectionObserver;
window.IntersectionObserver = class extends Observer {
  constructor(cb, options) {
    super(function (entries, observer) {
      const t0 = performance.now();
      cb.call(this, entries, observer);
      bench.passes.push(performance.now() - t0);
    }, options);
  }
};
window.markPainted = () => raf(() => raf(() => { bench.painted = performance.now(); }));
</script>)";

// The conversation arrives as markup in a template and goes into the page
// at once when the document is parsed (after the early style, which comes
// on the same event), followed by the first forced layout.
std::string markup_page(int n) {
  std::string html = std::string("<!doctype html><html><head><title>c</title>") + kStyle +
                     kInstrument +
                     "</head><body><header>Conversation</header><main>"
                     "<div class=\"overflow-y-auto\"></div></main><template id=\"turns\">";
  for (int i = 0; i < n; ++i) html += turn_markup(i);
  return html + R"(</template><script>
document.addEventListener('DOMContentLoaded', () => {
  document.querySelector('.overflow-y-auto').append(
      document.getElementById('turns').content.cloneNode(true));
  const t0 = performance.now();
  getComputedStyle(document.querySelector('.overflow-y-auto').lastElementChild).color;
  bench.firstStyle = performance.now() - t0;
  document.body.offsetHeight;
  bench.firstLayout = performance.now() - t0;
  markPainted();
});
</script></body></html>)";
}

// The app's way: fetch the conversation, render its current branch.
std::string app_page(int n) {
  return std::string("<!doctype html><html><head><title>c</title>") + kStyle + kInstrument +
         "</head><body><header>Conversation</header><main><div class=\"overflow-y-auto\">"
         "</div></main><script>"
         "fetch('/backend-api/conversation/" +
         conversation_id(n) + R"(').then((r) => r.json()).then((doc) => {
  const branch = [];
  for (let id = doc.current_node; id && doc.mapping[id]; id = doc.mapping[id].parent) {
    branch.push(doc.mapping[id]);
  }
  const list = document.querySelector('.overflow-y-auto');
  for (const node of branch.reverse()) {
    if (!node.message) continue;
    const turn = document.createElement('article');
    turn.className = 'turn';
    turn.innerHTML = node.message.html;
    list.appendChild(turn);
  }
  bench.rendered = branch.length;
  markPainted();
});</script></body></html>)";
}

// A single-branch document of n nodes counting the root.
std::string conversation_document(int n) {
  json mapping = json::object();
  mapping["root"] = {
      {"id", "root"}, {"parent", nullptr}, {"children", {"n1"}}, {"message", nullptr}};
  for (int i = 1; i < n; ++i) {
    const std::string id = "n" + std::to_string(i);
    json node = {{"id", id},
                 {"parent", i == 1 ? "root" : "n" + std::to_string(i - 1)},
                 {"children", json::array()}};
    if (i + 1 < n) node["children"].push_back("n" + std::to_string(i + 1));
    node["message"] = {{"author", {{"role", i % 2 ? "assistant" : "user"}}},
                       {"content", {{"parts", {message_text(i)}}}},
                       {"html", message_markup(i)}};
    mapping[id] = node;
  }
  json doc = {
      {"title", "benchmark"}, {"mapping", mapping}, {"current_node", "n" + std::to_string(n - 1)}};
  return doc.dump();
}

// PSS, or its anonymous part, of the youngest web process this process
// started.
double web_process_mib(long (*kib)(pid_t)) {
  pid_t youngest = 0;
  unsigned long long youngest_start = 0;
  for (pid_t pid : testing::descendants_named(getpid(), "WebKitWebProces")) {
    const unsigned long long start = start_ticks(pid);
    if (start && start >= youngest_start) youngest_start = start, youngest = pid;
  }
  return youngest ? static_cast<double>(kib(youngest)) / 1024.0 : 0;
}

struct Figures {
  double painted = 0, first_layout = 0, first_style = 0, relayout = 0, frame_median = 0,
         frame_p95 = 0, pass_median = 0, pass_p95 = 0, fetched_painted = 0, memory = 0,
         anon_memory = 0;
  int passes = 0, elements = 0;
  double covered = 0;     // share of the conversation scrolled through
  double first_pass = 0;  // ms; -1 when it did not end within the limit
};

// Scrolls the conversation's container from the top, one step per frame.
constexpr const char* kScroll = R"js(
  const box = document.querySelector('.overflow-y-auto');
  box.scrollTop = 0;
  await new Promise((r) => setTimeout(r, 300));
  bench.passes = [];
  const stamps = [];
  await new Promise((done) => {
    const step = (ts) => {
      stamps.push(ts);
      if (stamps.length > %FRAMES% || ts - stamps[0] > %LIMIT_MS% ||
          box.scrollTop + box.clientHeight >= box.scrollHeight) {
        return done();
      }
      box.scrollTop += %STEP%;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const intervals = stamps.slice(1).map((t, i) => t - stamps[i]);
  return {intervals, passes: bench.passes, covered: box.scrollTop / box.scrollHeight,
          elements: document.querySelectorAll('[data-message-id]').length};)js";

constexpr const char* kRelayout = R"js(
  const main = document.querySelector('main');
  main.style.width = (main.clientWidth - 1) + 'px';
  const t0 = performance.now();
  document.body.offsetHeight;
  return performance.now() - t0;)js";

// `text` with every `key` in it replaced by `value`.
std::string with(std::string text, const std::string& key, int value) {
  const std::string by = std::to_string(value);
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size())) {
    text.replace(at, key.size(), by);
  }
  return text;
}

// A page that does not answer within two minutes counts as no figure.
json run_in_page(PageProbe& page, const std::string& body) {
  auto answer = page.run(body, std::chrono::minutes(2));
  if (!answer) std::fprintf(stderr, "[bench] page: %s\n", answer.error().message.c_str());
  if (!answer || *answer == "undefined") return nullptr;
  return json::parse(*answer);
}

// Loads `url` in the session's window and waits for its paint mark.
bool load(PageProbe& page, const std::string& url) {
  (void)page.run("location.href = '" + url + "';");
  return page.wait_for("window.bench && bench.painted && document.readyState === 'complete'",
                       std::chrono::minutes(2));
}

platform::WindowDescription script_less_window(const std::string& url) {
  platform::WindowDescription d;
  d.label = std::string(kMainWindowLabel);
  d.start_url = *platform::parse_url(url);
  d.title = std::string(kMainWindowTitle);
  d.inner_size = kMainWindowSize;
  d.min_inner_size = kMainWindowMinSize;
  return d;
}

// Runs `body` in a fresh session (a new web process) whose window is the
// program's main window, or the same window without any script.
void in_session(HttpServer& server, bool scripts, const std::function<void(PageProbe&)>& body) {
  const std::string start = server.url("/blank");
  auto build = [&](platform::Application& app) -> Outcome {
    auto window =
        scripts ? build_main_window(app, start) : app.build_window(script_less_window(start));
    if (!window) return window.error();
    return {};
  };
  auto outcome = testing::run_window_session(build, std::string(kMainWindowTitle), body);
  if (!outcome) std::fprintf(stderr, "session failed: %s\n", outcome.error().message.c_str());
}

// Each load in a session of its own, so that no earlier page's work (a
// virtualization pass, say) runs into it.
Figures measure(HttpServer& server, int n, bool scripts) {
  Figures f;
  static int visit = 0;
  auto page_url = [&](const char* kind) {
    return server.url(std::string(kind) + std::to_string(n) + "?v=" + std::to_string(++visit));
  };
  std::vector<double> painted, layouts, styles, fetched;
  for (int i = 0; i < kLoads; ++i) {
    in_session(server, scripts, [&](PageProbe& page) {
      if (!load(page, page_url("/conversation/"))) return;
      auto marks = run_in_page(page, "return bench;");
      if (!marks.is_object() || !marks["painted"].is_number()) return;
      painted.push_back(marks["painted"].get<double>());
      layouts.push_back(marks["firstLayout"].get<double>());
      styles.push_back(marks["firstStyle"].get<double>());
    });
    in_session(server, scripts, [&](PageProbe& page) {
      if (!load(page, page_url("/app/"))) return;
      auto mark = run_in_page(page, "return bench.painted;");
      if (mark.is_number()) fetched.push_back(mark.get<double>());
    });
  }
  f.painted = median(painted);
  f.first_layout = median(layouts);
  f.first_style = median(styles);
  f.fetched_painted = median(fetched);

  // A session that ends early leaves its figures out; a first pass that did
  // not end counts as -1.
  std::vector<double> first_passes, relayouts, frame_medians, frame_p95s, pass_medians, pass_p95s,
      passes, elements, covered, memory, anon_memory;
  for (int run = 0; run < kScrollSessions; ++run) {
    in_session(server, scripts, [&](PageProbe& page) {
      if (!load(page, page_url("/conversation/"))) return;
      // The virtualization attaches at its poll's first tick, a second after
      // the load; its observer's first callback decides for every message.
      const auto limit = std::chrono::minutes(2);
      if (scripts && !page.wait_for("bench.passes.length > 0", limit)) {
        first_passes.push_back(-1);
        return;
      }
      auto settled = run_in_page(page,
                                 "await new Promise((r) => setTimeout(r, 1500));"
                                 "return bench.passes[0] || 0;");
      // A page still busy with its pass does not answer: no figure, not zero.
      if (scripts) {
        first_passes.push_back(
            settled.is_number() && settled.get<double>() > 0 ? settled.get<double>() : -1);
      }
      std::vector<double> session_relayouts;
      for (int i = 0; i < 5; ++i) {
        auto relayout = run_in_page(page, kRelayout);
        if (!relayout.is_number()) return;
        session_relayouts.push_back(relayout.get<double>());
      }
      auto scroll = run_in_page(
          page, with(with(with(kScroll, "%FRAMES%", kScrollFrames), "%STEP%", kScrollStep),
                     "%LIMIT_MS%", kScrollLimitMs));
      if (!scroll.is_object()) return;
      auto intervals = scroll["intervals"].get<std::vector<double>>();
      auto pass_times = scroll["passes"].get<std::vector<double>>();
      std::fprintf(stderr, "[bench]   %s: scrolled %zu frames\n", scripts ? "scripts" : "none",
                   intervals.size());
      relayouts.push_back(median(session_relayouts));
      frame_medians.push_back(median(intervals));
      frame_p95s.push_back(percentile(intervals, 0.95));
      pass_medians.push_back(median(pass_times));
      pass_p95s.push_back(percentile(pass_times, 0.95));
      passes.push_back(static_cast<double>(pass_times.size()));
      elements.push_back(scroll["elements"].get<double>());
      covered.push_back(scroll["covered"].get<double>());
      memory.push_back(web_process_mib(pss_kib));
      anon_memory.push_back(web_process_mib(anon_pss_kib));
    });
  }
  // Any first pass that did not end makes the figure "did not end".
  f.first_pass = std::find(first_passes.begin(), first_passes.end(), -1.0) != first_passes.end()
                     ? -1
                     : median(first_passes);
  f.relayout = median(relayouts);
  f.frame_median = median(frame_medians);
  f.frame_p95 = median(frame_p95s);
  f.pass_median = median(pass_medians);
  f.pass_p95 = median(pass_p95s);
  f.passes = static_cast<int>(median(passes));
  f.elements = static_cast<int>(median(elements));
  f.covered = median(covered);
  f.memory = median(memory);
  f.anon_memory = median(anon_memory);
  return f;
}

// Time for the page to get a parsed conversation from fetch + json(), the
// document served from memory so that only the page's work counts. With the
// trim, that is its clone, parse, trim and serialisation plus the page's
// parse of the trimmed copy; without, the page's parse of the whole.
constexpr const char* kServeFromMemory = R"js(
(function () {
  const real = window.fetch;
  window.fetch = function (input) {
    if (typeof input === 'string' && input.startsWith('/memory/') && window.benchDocument) {
      return Promise.resolve(new Response(window.benchDocument,
                                          {headers: {'Content-Type': 'application/json'}}));
    }
    return real.apply(this, arguments);
  };
})();)js";

constexpr const char* kTrimCost = R"js(
  const text = await (await fetch('/document/%N%')).text();
  window.benchDocument = text;
  const url = '/memory/backend-api/conversation/%ID%';
  const times = [], parses = [];
  let kept = 0;
  for (let i = 0; i < %REPEATS%; i++) {
    let t0 = performance.now();
    const doc = await (await fetch(url)).json();
    times.push(performance.now() - t0);
    kept = Object.keys(doc.mapping).length;
    t0 = performance.now();
    JSON.parse(text);
    parses.push(performance.now() - t0);
  }
  const med = (v) => v.sort((a, b) => a - b)[v.length >> 1];
  return {fetch_json: med(times), parse: med(parses), kept, bytes: text.length};)js";

struct TrimFigures {
  double fetch_json = 0, parse = 0;
  int kept = 0;
  double bytes = 0;
};

TrimFigures measure_trim(HttpServer& server, int n, bool scripts) {
  TrimFigures t;
  const std::string start = server.url("/blank");
  auto build = [&](platform::Application& app) -> Outcome {
    // The program's document-start script and page-load hook, behind a
    // fetch that answers from memory.
    platform::WindowDescription d = script_less_window(start);
    d.document_start_scripts.emplace_back(kServeFromMemory);
    if (scripts) {
      d.document_start_scripts.emplace_back(kTrimConversationScript);
      d.page_load_hook = run_page_load_scripts;
    }
    auto window = app.build_window(std::move(d));
    if (!window) return window.error();
    return {};
  };
  auto outcome =
      testing::run_window_session(build, std::string(kMainWindowTitle), [&](PageProbe& page) {
        if (!page.wait_for(
                "location.pathname === '/blank' && document.readyState === 'complete'")) {
          return;
        }
        std::string body = with(with(kTrimCost, "%N%", n), "%REPEATS%", kTrimRepeats);
        body.replace(body.find("%ID%"), 4, conversation_id(n));
        auto got = run_in_page(page, body);
        if (!got.is_object()) return;
        t.fetch_json = got["fetch_json"].get<double>();
        t.parse = got["parse"].get<double>();
        t.kept = got["kept"].get<int>();
        t.bytes = got["bytes"].get<double>();
      });
  if (!outcome) std::fprintf(stderr, "session failed: %s\n", outcome.error().message.c_str());
  return t;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// The goals for long conversations that stay untrimmed, at 1000 and 5000
// messages: medians, the page with the scripts beside the page without.
void print_virtualization_goals(std::map<int, Figures>& without,
                                std::map<int, Figures>& with_scripts) {
  struct Limits {
    int n;
    double pass_ms, first_pass_ms;
  };
  const Limits sizes[] = {{1000, 4, 50}, {5000, 15, 200}};
  bool header = false;
  for (const auto& [n, pass_ms, first_pass_ms] : sizes) {
    if (!with_scripts.contains(n) || !without.contains(n)) continue;
    if (!header) {
      std::printf("\nlong untrimmed conversations: goals (medians of %d sessions)\n",
                  kScrollSessions);
      std::printf("%-36s %6s %12s %12s %8s   %s\n", "", "N", "no scripts", "scripts", "ratio",
                  "goal");
      header = true;
    }
    const Figures& a = without[n];
    const Figures& b = with_scripts[n];
    std::printf("%-36s %6d %12s %9.2f ms %8s   < %.0f ms %s\n", "pass, inside its observer callback",
                n, "-", b.pass_median, "", pass_ms, verdict(b.pass_median < pass_ms));
    if (b.first_pass < 0) {
      std::printf("%-36s %6d %12s %12s %8s   < %.0f ms %s\n", "first pass after attach", n, "-",
                  "did not end", "", first_pass_ms, verdict(false));
    } else {
      std::printf("%-36s %6d %12s %9.2f ms %8s   < %.0f ms %s\n", "first pass after attach", n, "-",
                  b.first_pass, "", first_pass_ms, verdict(b.first_pass < first_pass_ms));
    }
    const double frames = a.frame_p95 > 0 ? b.frame_p95 / a.frame_p95 : 0;
    std::printf("%-36s %6d %9.2f ms %9.2f ms %7.3fx   <= 1.5x, aim < 1.0x %s\n",
                "scrolling frame p95", n, a.frame_p95, b.frame_p95, frames,
                verdict(frames > 0 && frames <= 1.5));
    const double memory = a.memory > 0 ? b.memory / a.memory : 0;
    std::printf("%-36s %6d %9.1f MB %9.1f MB %7.3fx   <= 1.0x %s\n", "web process PSS", n, a.memory,
                b.memory, memory, verdict(memory > 0 && memory <= 1.0));
    // Shared libraries count in PSS by how many processes map them, so
    // only this part compares across sessions and machines.
    const double anon = a.anon_memory > 0 ? b.anon_memory / a.anon_memory : 0;
    std::printf("%-36s %6d %9.1f MB %9.1f MB %7.3fx\n", "  of which anonymous", n, a.anon_memory,
                b.anon_memory, anon);
  }
}

// ---------------------------------------------------------------------------
// The service-like page and its control

// Times every callback that a script after this one hands to the engine:
// animation frames, intersection and mutation observers, timers. The
// benchmark's own code uses the saved originals.
constexpr const char* kServiceInstrument = R"(<script>
window.bench = {callbacks: []};
(() => {
  const now = () => performance.now();
  const timed = (kind, cb, self) => function (...a) {
    const t0 = now();
    try { return cb.apply(self === undefined ? this : self, a); }
    finally { bench.callbacks.push([kind, t0, now() - t0]); }
  };
  const raf = window.requestAnimationFrame.bind(window);
  const later = window.setTimeout.bind(window), every = window.setInterval.bind(window);
  Object.assign(window, {benchRaf: raf, benchLater: later});
  window.requestAnimationFrame = (cb) => raf(timed('frame', cb, window));
  window.setTimeout = (cb, ms, ...a) =>
      later(typeof cb === 'function' ? timed('timer', cb, window) : cb, ms, ...a);
  window.setInterval = (cb, ms, ...a) =>
      every(typeof cb === 'function' ? timed('timer', cb, window) : cb, ms, ...a);
  for (const name of ['IntersectionObserver', 'MutationObserver']) {
    const Real = window[name];
    window[name] = class extends Real {
      constructor(cb, options) { super(timed(name, cb), options); }
    };
  }
})();
</script>)";

constexpr const char* kServiceFill = R"(
window.addEventListener('load', () => { bench.loadEvent = performance.now(); });
document.addEventListener('DOMContentLoaded', () => {
  document.getElementById('column').append(document.getElementById('turns').content.cloneNode(true));
  bench.loaded = performance.now();
  benchRaf(() => benchRaf(() => { bench.painted = performance.now(); }));
});)";

// The scripts' callbacks of the 4 s after the load.
constexpr const char* kAfterLoad = R"js(
  const from = bench.loadEvent;
  await new Promise((r) => benchLater(r, Math.max(0, from + 4000 - performance.now())));
  let longest = ['none', 0, 0];
  for (const c of bench.callbacks) {
    if (c[1] >= from && c[1] - from <= 4000 && c[2] > longest[2]) longest = c;
  }
  return {kind: longest[0], ms: longest[2]};)js";

// Steady scrolling from the top, one step per frame, then a stretch of
// frames that force style and then layout inside their frame callback, to
// see where a frame's time goes; the scripts' callbacks between two frames
// are their script time.
constexpr const char* kServiceScroll = R"js(
  const box = document.querySelector('.scroll');
  box.scrollTop = 0;
  await new Promise((r) => benchLater(r, 500));
  const before = Math.max(0, ...bench.callbacks.map((c) => c[2]));
  const scroll = (frames, limit, force) => new Promise((done) => {
    const stamps = [], style = [], layout = [];
    const step = (ts) => {
      stamps.push(ts);
      if (stamps.length > frames || ts - stamps[0] > limit ||
          box.scrollTop + box.clientHeight >= box.scrollHeight) {
        return done({stamps, style, layout});
      }
      box.scrollTop += %STEP%;
      if (force) {
        const t0 = performance.now();
        getComputedStyle(box).color;
        const t1 = performance.now();
        box.scrollHeight;
        style.push(t1 - t0);
        layout.push(performance.now() - t1);
      }
      benchRaf(step);
    };
    benchRaf(step);
  });
  const scriptIn = (stamps) => stamps.slice(1).map((end, i) => bench.callbacks
      .filter((c) => c[1] >= stamps[i] && c[1] < end).reduce((sum, c) => sum + c[2], 0));
  const intervals = (stamps) => stamps.slice(1).map((t, i) => t - stamps[i]);
  const steady = await scroll(%FRAMES%, %LIMIT_MS%, false);
  const split = await scroll(%SPLIT_FRAMES%, %LIMIT_MS%, true);
  return {intervals: intervals(steady.stamps), script: scriptIn(steady.stamps), before,
          split: {intervals: intervals(split.stamps), style: split.style, layout: split.layout,
                  script: scriptIn(split.stamps)},
          covered: box.scrollTop / box.scrollHeight,
          hidden: document.querySelectorAll('.virtualized-offscreen').length};)js";

constexpr int kServiceRounds = 3;         // sessions per page; alternating
constexpr int kServiceFrames = 300;       // steady scrolling, at most
constexpr int kServiceLimitMs = 12000;    // and at most this long
constexpr int kServiceSplitFrames = 60;   // frames that force style and layout
constexpr int kServiceStep = 200;         // px per frame

struct ServiceFigures {
  std::vector<double> frame_median, frame_p95, script, longest, before_scroll, memory, anon, covered,
      hidden;
  std::vector<double> split_interval, split_style, split_layout, split_script;
  int over_100 = 0, frames = 0;
  std::string longest_kind;
  double longest_max = 0;
};

void measure_service_session(HttpServer& server, int n, bool control, ServiceFigures& f) {
  static int visit = 0;
  const std::string url = server.url(std::string(control ? "/control/" : "/service/") +
                                     std::to_string(n) + "?v=" + std::to_string(++visit));
  in_session(server, true, [&](PageProbe& page) {
    if (!load(page, url)) return;
    auto longest = run_in_page(page, kAfterLoad);
    if (!longest.is_object()) return;
    auto scroll = run_in_page(
        page, with(with(with(with(kServiceScroll, "%FRAMES%", kServiceFrames), "%STEP%",
                                  kServiceStep),
                             "%LIMIT_MS%", kServiceLimitMs),
                        "%SPLIT_FRAMES%", kServiceSplitFrames));
    if (!scroll.is_object()) return;
    const double ms = longest["ms"].get<double>();
    f.longest.push_back(ms);
    if (ms >= f.longest_max) f.longest_max = ms, f.longest_kind = longest["kind"];
    auto intervals = scroll["intervals"].get<std::vector<double>>();
    f.frames += static_cast<int>(intervals.size());
    f.over_100 += static_cast<int>(
        std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 100; }));
    f.frame_median.push_back(median(intervals));
    f.frame_p95.push_back(percentile(intervals, 0.95));
    f.script.push_back(median(scroll["script"].get<std::vector<double>>()));
    f.before_scroll.push_back(scroll["before"].get<double>());
    const json& split = scroll["split"];
    f.split_interval.push_back(median(split["intervals"].get<std::vector<double>>()));
    f.split_style.push_back(median(split["style"].get<std::vector<double>>()));
    f.split_layout.push_back(median(split["layout"].get<std::vector<double>>()));
    f.split_script.push_back(median(split["script"].get<std::vector<double>>()));
    f.covered.push_back(scroll["covered"].get<double>());
    f.hidden.push_back(scroll["hidden"].get<double>());
    f.memory.push_back(web_process_mib(pss_kib));
    f.anon.push_back(web_process_mib(anon_pss_kib));
    std::fprintf(stderr, "[bench]   %s %d: %zu frames, median %.1f ms\n",
                 control ? "control" : "service", n, intervals.size(), median(intervals));
  });
}

void print_service(int n, ServiceFigures& program, ServiceFigures& control) {
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  const bool big = n >= 5000;
  std::printf("\nservice-like page, %d turns: program beside control, medians of %d sessions\n", n,
              kServiceRounds);
  std::printf("%-40s %12s %12s %8s   %s\n", "", "control", "program", "ratio", "goal");
  const double m = ratio(median(program.frame_median), median(control.frame_median));
  std::printf("%-40s %9.2f ms %9.2f ms %7.3fx   <= %.1fx %s\n", "scroll frame interval median",
              median(control.frame_median), median(program.frame_median), m, big ? 0.5 : 1.0,
              verdict(m > 0 && m <= (big ? 0.5 : 1.0)));
  const double p = ratio(median(program.frame_p95), median(control.frame_p95));
  std::printf("%-40s %9.2f ms %9.2f ms %7.3fx   <= %.1fx %s\n", "scroll frame interval p95",
              median(control.frame_p95), median(program.frame_p95), p, big ? 0.5 : 1.0,
              verdict(p > 0 && p <= (big ? 0.5 : 1.0)));
  std::printf("%-40s %6d/%-5d %6d/%-5d %8s   none %s\n", "frames over 100 ms, steady scrolling",
              control.over_100, control.frames, program.over_100, program.frames, "",
              verdict(program.over_100 == 0));
  std::printf("%-40s %9.2f ms %9.2f ms %8s   < %d ms %s (%s)\n",
              "longest script callback, 4 s after load", spread(control.longest).high,
              program.longest_max, "", big ? 200 : 50,
              verdict(program.longest_max < (big ? 200 : 50)), program.longest_kind.c_str());
  std::printf("%-40s %9.2f ms %9.2f ms\n", "  longest from the load to the scrolling",
              spread(control.before_scroll).high, spread(program.before_scroll).high);
  const double mem = ratio(median(program.memory), median(control.memory));
  std::printf("%-40s %9.1f MB %9.1f MB %7.3fx   <= 1.0x %s\n", "web process PSS",
              median(control.memory), median(program.memory), mem,
              verdict(mem > 0 && mem <= 1.0));
  std::printf("%-40s %9.1f MB %9.1f MB %7.3fx\n", "  of which anonymous", median(control.anon),
              median(program.anon), ratio(median(program.anon), median(control.anon)));
  std::printf("%-40s %9.2f ms %9.2f ms\n", "scripts' callbacks per scrolled frame",
              median(control.script), median(program.script));
  std::printf("%-40s %10.0f %% %10.0f %%   turns hidden at the end: %.0f\n",
              "share scrolled", median(control.covered) * 100, median(program.covered) * 100,
              median(program.hidden));
  std::printf("where a frame goes (%d frames forcing style, then layout, in their callback):\n",
              kServiceSplitFrames);
  for (auto* f : {&control, &program}) {
    const double interval = median(f->split_interval), style = median(f->split_style),
                 layout = median(f->split_layout), script = median(f->split_script);
    std::printf("  %-8s frame %7.2f ms = style %6.2f + layout %6.2f + scripts %5.2f + "
                "the rest (intersection update, paint, compositing, idle) %6.2f ms\n",
                f == &control ? "control" : "program", interval, style, layout, script,
                interval - style - layout - script);
  }
}

void run_service(HttpServer& server, const std::vector<int>& sizes) {
  for (int n : sizes) {
    std::fprintf(stderr, "[bench] service-like page, %d turns\n", n);
    ServiceFigures program, control;
    for (int round = 0; round < kServiceRounds; ++round) {
      // Which page goes first alternates too.
      measure_service_session(server, n, round % 2 == 0, round % 2 == 0 ? control : program);
      measure_service_session(server, n, round % 2 != 0, round % 2 != 0 ? control : program);
    }
    print_service(n, program, control);
  }
}

// The existing page: the conversation in the service's markup as direct
// children of the scroll container, with and without the scripts.
void run_existing(HttpServer& server, const std::vector<int>& sizes) {
  std::map<int, Figures> with_scripts, without;
  std::map<int, TrimFigures> trim, plain;
  for (int n : sizes) {
    std::fprintf(stderr, "[bench] %d messages\n", n);
    without[n] = measure(server, n, false);
    with_scripts[n] = measure(server, n, true);
    plain[n] = measure_trim(server, n, false);
    trim[n] = measure_trim(server, n, true);
  }
  // The 40-message conversation fetched without scripts; only its fetched
  // figure is used.
  const Figures small = measure(server, 40, false);

  std::printf("page scripts: synthetic conversations, %d loads per figure (medians)\n", kLoads);
  std::printf("%-34s %6s %12s %12s %8s\n", "", "N", "no scripts", "scripts", "ratio");
  auto row = [](const char* what, int n, double a, double b, const char* unit) {
    std::printf("%-34s %6d %9.2f %-2s %9.2f %-2s %8.3f\n", what, n, a, unit, b, unit,
                a > 0 ? b / a : 0.0);
  };
  for (int n : sizes) {
    const Figures& a = without[n];
    const Figures& b = with_scripts[n];
    row("markup painted after navigation", n, a.painted, b.painted, "ms");
    row("first forced layout", n, a.first_layout, b.first_layout, "ms");
    row("  of which style resolution", n, a.first_style, b.first_style, "ms");
    row("  of which layout", n, a.first_layout - a.first_style, b.first_layout - b.first_style,
        "ms");
    row("forced re-layout, settled", n, a.relayout, b.relayout, "ms");
    row("scroll frame interval median", n, a.frame_median, b.frame_median, "ms");
    row("scroll frame interval p95", n, a.frame_p95, b.frame_p95, "ms");
    row("fetched conversation painted", n, a.fetched_painted, b.fetched_painted, "ms");
    row("web process memory (PSS)", n, a.memory, b.memory, "MB");
    row("  of which anonymous", n, a.anon_memory, b.anon_memory, "MB");
    row("fetch + json() of the document", n, plain[n].fetch_json, trim[n].fetch_json, "ms");
    std::printf("%-34s %6d %9.2f ms   (%.1f MB document; %d nodes reach the page)\n",
                "page's own JSON.parse of it", n, plain[n].parse, plain[n].bytes / 1e6,
                trim[n].kept);
    if (b.first_pass < 0) {
      std::printf("%-34s %6d   did not end within 2 minutes\n", "first virtualization pass", n);
    } else {
      std::printf("%-34s %6d %9.2f ms\n", "first virtualization pass", n, b.first_pass);
    }
    std::printf("%-34s %6d %9.2f ms median, %.2f ms p95 over %d passes, %d elements\n",
                "virtualization pass", n, b.pass_median, b.pass_p95, b.passes, b.elements);
    std::printf("%-34s %6d %8.0f %%      %8.0f %%\n", "share scrolled (600 frames, 20 s)", n,
                a.covered * 100, b.covered * 100);
  }
  std::printf("%-34s %6d %9.2f ms\n", "fetched conversation painted", 40, small.fetched_painted);

  print_virtualization_goals(without, with_scripts);
  if (!with_scripts.contains(1000) || !with_scripts.contains(5000)) return;
  std::printf("\ngoals\n");
  const double g1 = with_scripts[5000].fetched_painted / small.fetched_painted;
  std::printf("1. fetched 5000 (scripts) / fetched 40 (none), painted: %.3f (goal <= 1.25) %s\n",
              g1, verdict(g1 <= 1.25));
  const double g2 = trim[5000].fetch_json / plain[5000].fetch_json - 1.0;
  std::printf("2. added by the trim to fetch + json() of 5000: %+.1f %% (goal < 10 %%) %s\n",
              g2 * 100, verdict(g2 < 0.10));
  const double g2b = (trim[5000].fetch_json - plain[5000].parse) / plain[5000].parse;
  std::printf("   (trim path beyond the page's own JSON.parse of 5000: %+.1f %%)\n", g2b * 100);
  const double g3 = without[1000].first_layout / with_scripts[1000].first_layout;
  std::printf("3. first forced layout of 1000, none / scripts: %.2fx (goal >= 5) %s\n", g3,
              verdict(g3 >= 5));
  const double g4a = with_scripts[1000].pass_median;
  const double g4b = with_scripts[1000].frame_p95 / without[1000].frame_p95;
  std::printf("4. virtualization pass over 1000: %.2f ms median (goal < 4 ms) %s;\n", g4a,
              verdict(g4a < 4));
  std::printf("   scroll frame p95 of 1000, scripts / none: %.3f (goal <= 1.5) %s\n", g4b,
              verdict(g4b <= 1.5));
  return;
}

enum class Pages { both, service, existing };

// Sizes other than the default (200 1000 5000) print only the goals of the
// sizes among them; the service-like page is measured at those of 1000 and
// more (at 1000 and 5000 when only it runs without sizes).
int run(const std::vector<int>& sizes, Pages pages) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no X display (run it through tools/with-display)\n");
    return 1;
  }
  testing::TempDir home;
  testing::prepare_engine_environment(home.path());

  std::map<int, std::string> documents;
  for (int n : {40, 200, 1000, 5000}) documents[n] = conversation_document(n);
  HttpServer server([&](const HttpRequest& request) -> std::string {
    const std::string path = request.path.substr(0, request.path.find('?'));
    auto size_after = [&](const std::string& prefix) {
      return std::atoi(path.c_str() + prefix.size());
    };
    if (path.starts_with("/conversation/"))
      return HttpServer::html(markup_page(size_after("/conversation/")), kIsolated);
    if (path.starts_with("/service/")) {
      return HttpServer::html(service_page_html(size_after("/service/"), kServiceNames,
                                                kServiceInstrument, kServiceFill),
                              kIsolated);
    }
    if (path.starts_with("/control/")) {
      return HttpServer::html(service_page_html(size_after("/control/"), kControlNames,
                                                kServiceInstrument, kServiceFill),
                              kIsolated);
    }
    if (path.starts_with("/app/"))
      return HttpServer::html(app_page(size_after("/app/")), kIsolated);
    if (path.starts_with("/document/")) {
      return HttpServer::reply("200 OK", "application/json", documents[size_after("/document/")],
                               kIsolated);
    }
    const std::string endpoint = "/backend-api/conversation/";
    if (path.starts_with(endpoint)) {
      for (const auto& [n, doc] : documents) {
        if (path == endpoint + conversation_id(n))
          return HttpServer::reply("200 OK", "application/json", doc, kIsolated);
      }
    }
    return HttpServer::html("<!doctype html><title>blank</title><p>blank</p>", kIsolated);
  });
  if (pages != Pages::service) run_existing(server, sizes);
  if (pages == Pages::existing) return 0;
  std::vector<int> service_sizes;
  for (int n : sizes) {
    if (n >= 1000 || pages == Pages::service) service_sizes.push_back(n);
  }
  run_service(server, service_sizes);
  return 0;
}

}  // namespace
}  // namespace velvane::bench

int main(int argc, char** argv) {
  std::vector<int> sizes;
  using velvane::bench::Pages;
  const std::string first = argc > 1 ? argv[1] : "";
  const Pages pages = first == "service"    ? Pages::service
                      : first == "existing" ? Pages::existing
                                            : Pages::both;
  for (int i = pages == Pages::both ? 1 : 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) {
    sizes = pages == Pages::service ? std::vector<int>{1000, 5000} : std::vector<int>{200, 1000, 5000};
  }
  return velvane::bench::run(sizes, pages);
}
