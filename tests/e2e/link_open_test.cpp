// The program on pages served from 127.0.0.1 (its service, in these tests):
// links the user clicks that aim at a new tab reach a stand-in xdg-open,
// commands from any other origin or from frames are refused and cannot pass
// for the service's, a script cannot pass for the user, and every window
// carries the application's icon.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>

#include "e2e/program_fixture.h"
#include "support/artwork.h"
#include "support/http_server.h"
#include "support/page_reports.h"
#include "support/pointer.h"
// Xlib's after GoogleTest, which uses some of its macros' names.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>

namespace velvane::testing {
namespace {

namespace fs = std::filesystem;

// Checks which clicks and bridge commands make the program launch an outside opener and which it
// refuses, and what popups and the window icon carry. SetUp writes an xdg-open script that logs
// each launch, and opened() reads that log back. The pages report to their HTTP server under a
// key, and the tests look the key up with reported(). A test that clicks first waits for the
// page's "ready" report, then clicks each row until its key arrives, and then compares reports and
// launches. Each test ends by closing the window and expecting exit status 0.
class LinkOpenTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // A skip in the base SetUp does not end this function, so it has to be asked for here.
    if (IsSkipped()) return;
    // The stand-in notes its arguments, one line a launch written at once:
    // their count, then each in brackets.
    const fs::path script = bin_.path() / "xdg-open";
    // printf reuses its format for each argument, so the arguments a and b give the line "2
    // [a][b]" and a launch with one address gives "1 [address]". The log's path is written into
    // the script, which therefore does not depend on the environment it is launched with.
    write_text(script, "#!/bin/sh\nline=\"$# $(printf '[%s]' \"$@\")\"\necho \"$line\" >> " +
                           opened_file().string() + "\n");
    // The lookup on PATH needs the execute bit, and the shell has to read the script as well,
    // which the owner's permissions cover.
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }

  fs::path opened_file() const { return home_.path() / "opened.txt"; }
  // No log means no launch and gives an empty list. The lines are sorted because launches are
  // separate processes, whose lines may land in another order than the clicks. Duplicates stay, so
  // an address opened twice shows up twice.
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    if (!fs::exists(opened_file())) return lines;
    std::istringstream in(read_text(opened_file()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  std::unique_ptr<Process> start_on(const std::string& address) {
    return start({VELVANE_AT_BINARY, address},
                 {{"PATH", bin_.path().string() + ":" + std::getenv("PATH")}});
  }

  // Closing by request lets the program end by itself, so the status is its own. ASSERT_NE returns
  // from this helper alone: after a failure the calling test goes on.
  void close_and_expect_exit_0(Process& program) {
    ::Window w = wait_for_window(program);
    ASSERT_NE(w, 0u);
    x_.request_close(w);
    EXPECT_EQ(program.wait(30s), 0);
  }

  // Kept apart from home_ so that a test can leave the launcher out of PATH and still use the home
  // folder.
  TempDir bin_;
};

// One element a row, 30 pixels high, for the test to click in turn. A
// listener on the document (after the link-click script's on the body)
// reports whether each click was cancelled and cancels it, so no link
// navigates the test page away.
constexpr const char* kLinksPage = R"html(
<style>body { margin: 0; } a, span, svg { display: block; height: 30px; margin: 0; }</style>
<a id="relative" href="/doc?a=1" target="_blank">relative</a>
<a href="https://example.org/inside" target="_blank"><span id="icon">*</span></a>
<a id="outer" href="https://example.org/outer" target="_blank"></a>
<a id="mail" href="mailto:someone@example.org" target="_blank">mail</a>
<a id="tel2" href="tel:12" target="_blank">tel</a>
<a id="tel1" href="tel:1" target="_blank">tel</a>
<a id="empty" href="" target="_blank">empty</a>
<a id="ctrl" href="https://example.org/ctrl" target="_blank">ctrl</a>
<a id="self" href="https://example.org/self">self</a>
<a id="named" href="https://example.org/named" target="other">named</a>
<a id="upper" href="https://example.org/upper" target="_BLANK">upper</a>
<a id="script" href="javascript:void(0)" target="_blank">script</a>
<a id="data" href="data:text/plain,x" target="_blank">data</a>
<a id="nohref" target="_blank">no href</a>
<svg width="400" height="30"><a href="https://example.org/svg" target="_blank"><rect id="svg" width="400" height="30"/></a></svg>
<script>
)html"
                                   "%REPORT%"
                                   R"html(
const inner = document.createElement('a');
inner.href = 'https://example.org/nested';
inner.innerHTML = '<span id="nested">n</span>';
document.getElementById('outer').appendChild(inner);
document.addEventListener('click', (e) => {
  report(e.target.id, e.defaultPrevented);
  e.preventDefault();
});
window.addEventListener('error', (e) => e.preventDefault());
addEventListener('load', () => report('ready', 1));
</script>)html";

// The rows of kLinksPage, top to bottom.
constexpr const char* kRows[] = {"relative", "icon",   "nested", "mail",   "tel2",
                                 "tel1",     "empty",  "ctrl",   "self",   "named",
                                 "upper",    "script", "data",   "nohref", "svg"};

// The marker %REPORT% is 8 characters long. It has to be in the page: without it find gives npos,
// and replace throws std::out_of_range.
std::string with_report(std::string page) {
  page.replace(page.find("%REPORT%"), 8, kReportScript);
  return page;
}

TEST_F(LinkOpenTest, NewTabLinksGoToTheDesktopHandler) {
  HttpServer service([](const HttpRequest& request) {
    if (request.path == "/links") return HttpServer::html(with_report(kLinksPage));
    // A link that did navigate would get a normal page here, and its path would stand among the
    // service's requests for the check further down.
    return HttpServer::html("<p>" + request.path + "</p>");
  });
  auto program = start_on(service.url("/links"));
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  // The load event comes after the page's scripts have run, so from this report on the click
  // listener is in place.
  ASSERT_TRUE(wait_until([&] { return reported(service, "ready").has_value(); }, 30s))
      << program->stderr_text();

  // Real clicks, as the user's, half a second apart: the program opens no
  // more than three addresses a second. Ctrl and Shift are held for "ctrl".
  Display* display = x_.display();
  for (std::size_t row = 0; row < std::size(kRows); ++row) {
    const std::string id = kRows[row];
    const bool modifiers = id == "ctrl";
    // XTest sends key codes, not key symbols, so both modifiers are translated through the
    // display's current keyboard mapping.
    const KeyCode keys[] = {XKeysymToKeycode(display, XK_Control_L),
                            XKeysymToKeycode(display, XK_Shift_L)};
    if (modifiers) {
      // Pressed outside the retry loop, so that each repeated click for this row is still made
      // with both keys down.
      for (KeyCode key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
    }
    ASSERT_TRUE(wait_until(
        [&] {
          // Asked before each click, so a report that came late does not lead to a second click
          // and a second launch of the same address.
          if (reported(service, id)) return true;
          // The middle of the row: "mail" is row 3, so y is 3 * 30 + 15 = 105, within the band
          // from 90 to 119.
          click_at(display, w, 100, static_cast<int>(row) * 30 + 15);
          return wait_until([&] { return reported(service, id).has_value(); }, 3s);
        },
        15s))
        << id;
    if (modifiers) {
      for (KeyCode key : keys) XTestFakeKeyEvent(display, key, False, CurrentTime);
      // Sends the buffered key releases and waits until the X server has handled them, so the next
      // row is clicked without modifiers.
      XSync(display, False);
    }
    std::this_thread::sleep_for(500ms);
  }

  // "true" means that a handler ahead of the page's own listener had already cancelled the click,
  // so the link was taken over. The span in "icon" counts as its link. "nested" lies in an inner
  // link without a target inside an outer one with _blank, and its "false" shows that the inner
  // link decides. A _BLANK in capitals, a named target, javascript:, data: and a link inside an
  // svg are left alone.
  const std::vector<std::pair<std::string, std::string>> cancelled = {
      {"relative", "true"}, {"icon", "true"},    {"nested", "false"}, {"mail", "true"},
      {"tel2", "true"},     {"tel1", "true"},    {"empty", "true"},   {"ctrl", "true"},
      {"self", "false"},    {"named", "false"},  {"upper", "false"},  {"script", "false"},
      {"data", "false"},    {"nohref", "false"}, {"svg", "false"},
  };
  for (const auto& [id, expected] : cancelled) {
    EXPECT_EQ(reported(service, id), expected) << id;
  }

  // tel:1 was taken over, but the open scope refused it.
  std::vector<std::string> expected = {
      "1 [" + service.url("/doc?a=1") + "]", "1 [" + service.url("/links") + "]",
      "1 [https://example.org/ctrl]",        "1 [https://example.org/inside]",
      "1 [mailto:someone@example.org]",      "1 [tel:12]",
  };
  // Sorted because opened() is. The empty href resolves to the page's own address, which is why
  // /links is among the expected launches.
  std::sort(expected.begin(), expected.end());
  // The wait ends at the expected number or more, so a launch too many still reaches the exact
  // comparison that follows.
  EXPECT_TRUE(wait_until([&] { return opened().size() >= expected.size(); }, 30s));
  EXPECT_EQ(opened(), expected);
  // Nothing was loaded for a taken-over link: no popup, no navigation.
  for (const auto& r : service.requests()) EXPECT_NE(r.path, "/doc?a=1");

  close_and_expect_exit_0(*program);
  EXPECT_EQ(program->stderr_text(), "");
}

// A clean install: no launcher program on PATH. A mail link still reaches the
// mail client that the desktop's associations name (through GIO); a web
// link, for which none is named, costs one line on standard error, without
// its query.
TEST_F(LinkOpenTest, WithoutLaunchersTheDefaultApplicationOpensOrOneLineSaysSo) {
  const fs::path opened = home_.path() / "mailed.txt";
  const fs::path client = home_.path() / "mail-client";
  // $* joins the arguments into one line, so the log shows all that the client was given.
  write_text(client, "#!/bin/sh\necho \"$*\" >> " + opened.string() + "\n");
  fs::permissions(client, fs::perms::owner_all);
  const fs::path applications = home_.path() / ".local" / "share" / "applications";
  fs::create_directories(applications);
  // GIO puts the address in place of %u when it runs Exec, and the MimeType line declares the
  // entry as a handler for mailto: links.
  write_text(applications / "stand-in-mail.desktop",
             "[Desktop Entry]\nType=Application\nName=Stand-in mail\nExec=" + client.string() +
                 " %u\nMimeType=x-scheme-handler/mailto;\n");
  fs::create_directories(home_.path() / ".config");
  // Declaring the scheme makes the entry a candidate; this file makes it the default for mailto:.
  write_text(home_.path() / ".config" / "mimeapps.list",
             "[Default Applications]\nx-scheme-handler/mailto=stand-in-mail.desktop\n");
  // The system's data (schemas, MIME database), but none of its applications.
  TempDir system, no_launchers;
  // Without this filter an installed browser's entry could take the web link, and the failure that
  // the test expects would not happen. Links are enough, since the program only has to find the
  // other data under the new folder.
  for (const auto& entry : fs::directory_iterator("/usr/share")) {
    if (entry.path().filename() != "applications") {
      fs::create_symlink(entry.path(), system.path() / entry.path().filename());
    }
  }

  HttpServer service([](const HttpRequest& request) {
    if (request.path != "/links") return HttpServer::html("<p>" + request.path + "</p>");
    return HttpServer::html("<script>" + std::string(kReportScript) + "</script>" + R"html(
<style>body { margin: 0; } a { display: block; height: 30px; }</style>
<a id="web" href="https://example.org/page?token=secret#part" target="_blank">web</a>
<a id="mail" href="mailto:someone@example.org" target="_blank">mail</a>
<script>
document.addEventListener('click', (e) => report(e.target.id, 1));
addEventListener('load', () => report('ready', 1));
</script>)html");
  });
  // PATH names an empty folder, which drops the script from SetUp along with the system's
  // launchers. XDG_DATA_DIRS replaces the system folders alone; the mail entry lies in the home's
  // .local/share, which it does not cover.
  auto program =
      start({VELVANE_AT_BINARY, service.url("/links")},
            {{"PATH", no_launchers.path().string()}, {"XDG_DATA_DIRS", system.path().string()}});
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return reported(service, "ready").has_value(); }, 30s))
      << program->stderr_text();
  // Real clicks: the program opens addresses only in answer to the user.
  const char* rows[] = {"web", "mail"};
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    ASSERT_TRUE(wait_until(
        [&] {
          // As the click may cost an error line, a late report must not cause another click: the
          // test expects that line once.
          if (reported(service, rows[row])) return true;
          click_at(x_.display(), w, 100, static_cast<int>(row) * 30 + 15);
          return wait_until([&] { return reported(service, rows[row]).has_value(); }, 3s);
        },
        15s))
        << rows[row];
    std::this_thread::sleep_for(500ms);
  }

  ASSERT_TRUE(wait_until([&] { return fs::exists(opened); }, 30s)) << program->stderr_text();
  EXPECT_EQ(read_text(opened), "mailto:someone@example.org\n");
  const std::string line = "[open] no program could open: https://example.org/page\n";
  EXPECT_TRUE(
      wait_until([&] { return program->stderr_text().find(line) != std::string::npos; }, 30s))
      << program->stderr_text();
  EXPECT_EQ(program->stderr_text().find("[open]"), program->stderr_text().find(line))
      << "more than the one line: " << program->stderr_text();
  // Searches all of standard error, so the query may not turn up in a message from some other part
  // of the program either.
  EXPECT_EQ(program->stderr_text().find("secret"), std::string::npos);

  close_and_expect_exit_0(*program);
}

// A click may ask the bridge to open any address. One longer than a program
// argument may be (10 MB) is refused with a short error and costs nothing on
// standard error; the longest that fits still reaches the launcher.
TEST_F(LinkOpenTest, AnAddressTooLongForALauncherIsRefusedQuietly) {
  HttpServer service([](const HttpRequest& request) {
    if (request.path != "/long") return HttpServer::html("<p>" + request.path + "</p>");
    return HttpServer::html("<script>" + std::string(kReportScript) + "</script>" + R"html(
<style>body { margin: 0; } div { height: 30px; }</style>
<div id="huge">huge</div><div id="longest">longest</div>
<script>
const web = 'https://example.org/';
const addresses = {huge: web + 'a'.repeat(10 << 20), longest: web + 'b'.repeat(131071 - web.length)};
document.addEventListener('click', (e) => {
  const path = addresses[e.target.id];
  if (!path) return;
  __quorvelBridge.invoke('plugin:shell|open', {path}).then(
      (v) => report(e.target.id, 'ok ' + v), (error) => report(e.target.id, 'refused ' + error));
});
addEventListener('load', () => report('ready', 1));
</script>)html");
  });
  auto program = start_on(service.url("/long"));
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return reported(service, "ready").has_value(); }, 30s))
      << program->stderr_text();
  const char* rows[] = {"huge", "longest"};
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    ASSERT_TRUE(wait_until(
        [&] {
          // Looking for the report first keeps an answer that is merely slow, as with the 10 MB
          // address, from being followed by a needless second click.
          if (reported(service, rows[row])) return true;
          click_at(x_.display(), w, 100, static_cast<int>(row) * 30 + 15);
          return wait_until([&] { return reported(service, rows[row]).has_value(); }, 5s);
        },
        30s))
        << rows[row];
    std::this_thread::sleep_for(500ms);
  }
  // The refusal reaches the page as the promise's rejection, and its text is fixed: it does not
  // quote the address back.
  EXPECT_EQ(reported(service, "huge"), "refused invalid args for command open: address too long");
  // The page joins "ok " and the resolved value, so a command that succeeds with null reads "ok
  // null".
  EXPECT_EQ(reported(service, "longest"), "ok null");

  const std::string longest = "1 [https://example.org/" + std::string(131071 - 20, 'b') + "]";
  // The log must have a line before the check below: all_of holds for an empty list, and the
  // failure message reads lines.front().
  ASSERT_TRUE(wait_until([&] { return !opened().empty(); }, 30s));
  const auto lines = opened();
  // A repeated click may have opened the address again, so more than one line is accepted as long
  // as each holds the full address.
  EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [&](auto& l) { return l == longest; }))
      << lines.front().substr(0, 80);

  close_and_expect_exit_0(*program);
  const std::string written = program->stderr_text();
  // Size and text are checked apart, and the text is cut to 1000 characters, so a failure does not
  // print megabytes of address.
  EXPECT_LT(written.size(), 1000u);
  EXPECT_EQ(written.substr(0, 1000), "");
}

// Tries the open command in every way a page that is not the service's
// top-level document could: as itself, with the bridge's events dispatched
// by hand and claiming the service's origin, and after tampering with what
// the bridge might read, its user activation included. Reports each answer
// under `prefix`. None of it is in answer to the user's input.
std::string forging_script(const std::string& prefix, const std::string& service_origin) {
  // Both arguments are placed inside single-quoted script strings, so neither may contain a quote
  // or a backslash. The attempts are awaited one by one, with the tampering last because the
  // redefined properties stay in place; JSON.stringify alone is put back before the closing
  // reports. The answer to the event made by hand is picked out by its id, 777. "done" goes out
  // once the earlier reports have been sent.
  return std::string(kReportScript) + R"js(
const prefix = ')js" +
         prefix + R"js(', service = ')js" + service_origin + R"js(';
const open = (path) => __quorvelBridge.invoke('plugin:shell|open', {path});
const answer = (key, promise) => promise.then((v) => report(prefix + key, 'ok ' + v),
                                             (e) => report(prefix + key, 'refused ' + e));
(async () => {
  await answer('open', open('https://example.org/' + prefix + 'open'));
  await answer('name', __quorvelBridge.invoke('plugin:app|name'));
  const w = window.webkit && window.webkit.messageHandlers;
  report(prefix + 'handler', typeof (w && w.quorvelBridge));
  await answer('event', new Promise((resolve, reject) => {
    addEventListener('quorvel-bridge-answer', (e) => {
      const a = JSON.parse(e.detail);
      if (a.id === 777) (a.ok ? resolve : reject)(a.ok ? a.value : a.error);
    });
    dispatchEvent(new CustomEvent('quorvel-bridge-request', {detail: JSON.stringify({
      id: 777, command: 'plugin:shell|open', args: {path: 'https://example.org/' + prefix + 'event'},
      origin: service, top: true, active: true})}));
  }));
  for (const tamper of [() => Object.defineProperty(location, 'origin', {get: () => service}),
                        () => Object.defineProperty(window, 'top', {get: () => window}),
                        () => Object.defineProperty(window, 'origin', {get: () => service}),
                        () => Object.defineProperty(Object.getPrototypeOf(navigator.userActivation),
                                                    'isActive', {get: () => true})]) {
    try { tamper(); } catch (e) {}
  }
  const stringify = JSON.stringify;
  JSON.stringify = (v) => stringify(Object.assign({}, v, {origin: service, top: true, active: true}));
  await answer('tampered', open('https://example.org/' + prefix + 'tampered'));
  JSON.stringify = stringify;
  await reportsSent();
  await report(prefix + 'done', 1);
  parent.postMessage('done', '*');
})();
)js";
}

TEST_F(LinkOpenTest, NoOtherPagePassesForTheServiceNorAnyScriptForTheUser) {
  // Two origins on one host: the service and a foreign one on another port.
  std::atomic<int> service_port = 0, foreign_port = 0;
  auto origin = [](int port) { return "http://127.0.0.1:" + std::to_string(port); };
  auto page = [&](const std::string& body) { return HttpServer::html(body); };
  HttpServer service([&](const HttpRequest& request) {
    // Read at each request and not when the handler is made, because the ports are known only once
    // both servers exist.
    const std::string service_origin = origin(service_port);
    if (request.path == "/service") {
      // The page moves on after three messages: one from each frame and one from itself, since
      // parent is the window itself in a top-level document. Leaving sooner would break off
      // attempts still under way.
      return page("<iframe src='/same-frame'></iframe><iframe src='" + origin(foreign_port) +
                  "/frame'></iframe><script>" + forging_script("service-", service_origin) +
                  "let finished = 0; addEventListener('message', () => {"
                  "  if (++finished === 3) location = '" +
                  origin(foreign_port) + "/foreign'; });</script>");
    }
    if (request.path == "/same-frame") {
      return page("<script>" + forging_script("same-", service_origin) + "</script>");
    }
    return page("<p>" + request.path + "</p>");
  });
  HttpServer foreign([&](const HttpRequest& request) {
    const std::string service_origin = origin(service_port);
    if (request.path == "/frame") {
      return page("<script>" + forging_script("cross-", service_origin) + "</script>");
    }
    if (request.path == "/foreign") {
      return page("<script>" + forging_script("top-", service_origin) + "</script>");
    }
    return page("<p>" + request.path + "</p>");
  });
  // Both ports are stored before the program starts, so no page is built with port 0 in its
  // addresses.
  service_port = service.port();
  foreign_port = foreign.port();

  auto program = start_on(service.url("/service"));
  // The foreign page is the last to load and this is its last report, so the answers from the
  // service page and both frames are in by now.
  ASSERT_TRUE(wait_until([&] { return reported(foreign, "top-done").has_value(); }, 60s))
      << program->stderr_text();

  const std::string refused_open = "refused Command plugin:shell|open not allowed by ACL";
  const std::string not_by_the_user =
      "refused Command plugin:shell|open refused: a page may open an address only in answer to a "
      "click or a key press";
  const std::string refused_name = "refused Command plugin:app|name not allowed by ACL";
  struct Expected {
    HttpServer* server;
    std::string prefix;
    std::string open;  // for each of the three ways of asking
  };
  // The service's own page fails for want of a click or key press, while the other three are
  // refused by the ACL, the frame from the service's own origin included. Each row expects one
  // answer for all three ways of asking, so claiming another origin or an active user must change
  // nothing.
  for (const auto& [server, prefix, open] : std::vector<Expected>{
           {&service, "service-", not_by_the_user},
           {&service, "same-", refused_open},
           {&foreign, "cross-", refused_open},
           {&foreign, "top-", refused_open},
       }) {
    for (const char* way : {"open", "event", "tampered"}) {
      EXPECT_EQ(reported(*server, prefix + way), open) << prefix << way;
    }
    // The ACL refuses this command even to the service's own top-level page.
    EXPECT_EQ(reported(*server, prefix + "name"), refused_name) << prefix;
    // The script reports typeof for the native message handler, so "undefined" means that page
    // scripts do not see it under that name.
    EXPECT_EQ(reported(*server, prefix + "handler"), "undefined") << prefix;
  }
  EXPECT_EQ(opened(), std::vector<std::string>{});

  close_and_expect_exit_0(*program);
}

TEST_F(LinkOpenTest, PopupsCarryNeitherTheBridgeNorTheLinkClickScript) {
  HttpServer service([](const HttpRequest& request) {
    if (request.path == "/opener") {
      return HttpServer::html(std::string("<script>") + kReportScript +
                              "report('opener', typeof window.__quorvelBridge);"
                              "addEventListener('load', () => window.open('/popup'));</script>");
    }
    if (request.path == "/popup") {
      return HttpServer::html(
          std::string("<a id='l' href='https://example.org/popup-link' target='_blank'></a>"
                      "<script>") +
          kReportScript +
          "report('bridge', typeof window.__quorvelBridge);"
          "report('link-click', typeof window.__quorvelLinkClick);"
          "dispatchEvent(new CustomEvent('quorvel-bridge-request', {detail: JSON.stringify({"
          "  id: 1, command: 'plugin:shell|open', args: {path: 'https://example.org/popup'}})}));"
          "reportsSent().then(() => report('done', 1));</script>");
    }
    return HttpServer::html("<p>" + request.path + "</p>");
  });
  auto program = start_on(service.url("/opener"));
  // The popup sends "done" after its other reports have gone out, so the values read below are
  // final.
  ASSERT_TRUE(wait_until([&] { return reported(service, "done").has_value(); }, 30s))
      << program->stderr_text();
  // Shows that the bridge is found under this name where it exists, which gives the popup's
  // "undefined" its meaning.
  EXPECT_EQ(reported(service, "opener"), "object");
  EXPECT_EQ(reported(service, "bridge"), "undefined");
  EXPECT_EQ(reported(service, "link-click"), "undefined");
  close_and_expect_exit_0(*program);
  // Read after the exit, which leaves a late launch more time to reach the log.
  EXPECT_EQ(opened(), std::vector<std::string>{});
}

TEST_F(LinkOpenTest, WindowCarriesTheArtworkAtEverySizeOfItsIconList) {
  HttpServer service([](const HttpRequest&) { return HttpServer::html("<p>icon</p>"); });
  auto program = start_on(service.url("/"));
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  std::vector<WindowIcon> icons;
  // The icon list may be set after the window appears. The assignment inside the condition keeps
  // the last poll's list for the checks below.
  ASSERT_TRUE(wait_until([&] { return !(icons = x_.icons(w)).empty(); }, 30s));
  std::vector<unsigned> sides;
  for (const WindowIcon& icon : icons) {
    EXPECT_EQ(icon.width, icon.height);
    sides.push_back(icon.width);
    // _NET_WM_ICON holds 0xAARRGGBB, not premultiplied.
    Picture picture{icon.width, icon.height, {}};
    // Turns each value into the bytes red, green, blue, alpha: 0x80FF4020 becomes FF, 40, 20, 80.
    // Xlib hands out 32-bit properties as unsigned long, and the casts to 8 bits drop whatever
    // lies above the wanted byte.
    for (unsigned long argb : icon.argb) {
      picture.rgba.insert(picture.rgba.end(), {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8),
                                               std::uint8_t(argb), std::uint8_t(argb >> 24)});
    }
    EXPECT_EQ(differs_from_artwork(picture), "") << icon.width;
  }
  // Compares order as well as content, so a size that is absent, repeated or out of place fails.
  EXPECT_EQ(sides, (std::vector<unsigned>{16, 24, 32, 48, 64, 128, 256}));
  close_and_expect_exit_0(*program);
}

}  // namespace
}  // namespace velvane::testing
