// Real key and mouse events (XTest, through xdotool) on the real program:
// the browser keys act before the page sees them, every other key reaches
// the page, the find bar selects what it finds and hands the focus back,
// Ctrl+P opens the print dialog, and a page's copy button reaches the
// desktop's clipboard.

#include <cstdio>

#include "e2e/program_fixture.h"
#include "support/http_server.h"
#include "support/page_reports.h"

namespace velvane::testing {
namespace {

// Reports its layout width, its selection and the keys it receives to the
// test server whenever they change; a button over the whole page copies.
constexpr const char* kPage = R"(<!doctype html>
<style>body{margin:0} button{position:fixed;inset:40% 0 0 0;font-size:40px}</style>
<p>Alpha beta gamma. alpha delta. ALPHA.</p>
<button id=copy>Copy</button>
<script>
const report = (what, value) => fetch('/report/' + what + '/' + encodeURIComponent(value));
let width = -1, selection = null;
setInterval(() => {
  if (innerWidth !== width) report('width', width = innerWidth);
  const s = String(getSelection());
  if (s !== selection) report('selection', selection = s);
}, 50);
addEventListener('keydown', e =>
  report('key', (e.ctrlKey ? 'Ctrl+' : '') + (e.shiftKey ? 'Shift+' : '') + e.key));
document.getElementById('copy').addEventListener('click', () =>
  navigator.clipboard.writeText('copied by velvane 42').then(() => report('copied', 'yes'),
                                                               e => report('copied', e)));
addEventListener('load', () => report('loaded', 'yes'));
addEventListener('pageshow', () => report('shown', location.pathname + ' ' + performance.now()));
addEventListener('keydown', e => { if (e.key === 'n') location = '/next'; });
</script>)";

class BrowserKeysTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    program_ = start({VELVANE_AT_BINARY, server_.url("/page")});
    ASSERT_NE(wait_for_window(*program_), 0u) << program_->stderr_text();
    window_ = main_window_of(*program_);  // not the tray's fallback icon
    ASSERT_NE(window_, 0u);
    ASSERT_TRUE(wait_until([&] { return last("loaded") == "yes"; }, 60s));
    ASSERT_TRUE(wait_until([&] { return !last("width").empty(); }, 30s));
    xdotool("windowactivate --sync " + std::to_string(window_));
  }

  void keys(const std::string& names) { xdotool("key --clearmodifiers --delay 50 " + names); }

  // The page's last report of `what`, decoded.
  std::string last(const std::string& what) {
    const std::string prefix = "/report/" + what + "/";
    std::string value;
    for (const auto& r : server_.requests()) {
      if (r.path.starts_with(prefix)) value = percent_decoded(r.path.substr(prefix.size()));
    }
    return value;
  }
  bool page_saw_key(const std::string& key) {
    for (const auto& r : server_.requests()) {
      if (percent_decoded(r.path) == "/report/key/" + key) return true;
    }
    return false;
  }
  std::string reports() {
    std::string all;
    for (const auto& r : server_.requests()) all += percent_decoded(r.path) + "\n";
    return all;
  }
  HttpServer server_{[](const HttpRequest& r) {
    return r.path == "/page" || r.path == "/next" ? HttpServer::html(kPage) : HttpServer::html("");
  }};
  std::unique_ptr<Process> program_;
  ::Window window_ = 0;
};

TEST_F(BrowserKeysTest, CtrlPlusTwiceZoomsInStepsCtrlZeroResetsAndCtrlWheelZooms) {
  const int normal = std::stoi(last("width"));
  keys("ctrl+plus");
  ASSERT_TRUE(wait_until([&] { return std::stoi(last("width")) < normal; }, 30s));
  const int once = std::stoi(last("width"));
  keys("ctrl+plus");
  ASSERT_TRUE(wait_until([&] { return std::stoi(last("width")) < once; }, 30s));
  // 1.0 -> 1.1 -> 1.25: the layout is a 1.25th of the window's width.
  EXPECT_NEAR(std::stoi(last("width")), normal / 1.25, 2);
  EXPECT_NEAR(once, normal / 1.1, 2);
  keys("ctrl+0");
  EXPECT_TRUE(wait_until([&] { return std::stoi(last("width")) == normal; }, 30s));

  // Ctrl+wheel: a step in per notch away from the user, a step out per notch
  // towards.
  const std::string pointer = "mousemove --window " + std::to_string(window_) + " 500 100 ";
  xdotool(pointer + "keydown ctrl click 4 keyup ctrl");
  EXPECT_TRUE(wait_until([&] { return std::stoi(last("width")) == once; }, 30s));
  xdotool(pointer + "keydown ctrl click 5 keyup ctrl");
  EXPECT_TRUE(wait_until([&] { return std::stoi(last("width")) == normal; }, 30s));
  // None of the keys reached the page.
  EXPECT_FALSE(page_saw_key("Ctrl+Shift++") || page_saw_key("Ctrl++") || page_saw_key("Ctrl+0"));
}

TEST_F(BrowserKeysTest, ReloadKeysAndHistoryKeysAndButtons) {
  auto shows = [&] {
    int n = 0;
    for (const auto& r : server_.requests()) n += r.path.starts_with("/report/shown/");
    return n;
  };
  auto shown_now = [&](const std::string& path, int count) {
    return wait_until([&] { return shows() == count && last("shown").starts_with(path + " "); },
                      30s);
  };
  ASSERT_TRUE(shown_now("/page", 1));
  keys("ctrl+r");
  EXPECT_TRUE(shown_now("/page", 2));
  keys("F5");
  EXPECT_TRUE(shown_now("/page", 3));
  keys("ctrl+shift+r");
  EXPECT_TRUE(shown_now("/page", 4));

  keys("n");  // the page goes on to /next by itself
  ASSERT_TRUE(shown_now("/next", 5));
  keys("alt+Left");
  EXPECT_TRUE(shown_now("/page", 6));
  keys("alt+Right");
  EXPECT_TRUE(shown_now("/next", 7));
  xdotool("mousemove --window " + std::to_string(window_) + " 500 100 click 8");
  EXPECT_TRUE(shown_now("/page", 8));
  xdotool("click 9");
  EXPECT_TRUE(shown_now("/next", 9));
  EXPECT_FALSE(page_saw_key("Ctrl+r") || page_saw_key("F5") || page_saw_key("ArrowLeft"));
}

TEST_F(BrowserKeysTest, KeysTheProgramDoesNotTakeReachThePage) {
  keys("ctrl+shift+o");
  EXPECT_TRUE(wait_until([&] { return page_saw_key("Ctrl+Shift+O"); }, 30s)) << reports();
  keys("x");
  EXPECT_TRUE(wait_until([&] { return page_saw_key("x"); }, 30s));
}

TEST_F(BrowserKeysTest, FindSelectsTheFirstMatchAndEscapeGivesThePageTheFocus) {
  keys("ctrl+f");
  xdotool("type --delay 50 alpha");
  EXPECT_TRUE(wait_until([&] { return last("selection") == "Alpha"; }, 30s));
  keys("Return");
  EXPECT_TRUE(wait_until([&] { return last("selection") == "alpha"; }, 30s));
  // The typing went to the find bar, not the page.
  EXPECT_FALSE(page_saw_key("a") || page_saw_key("Ctrl+f"));

  keys("Escape");
  // The page has the keyboard again. (Once in many loaded runs the first key
  // after the focus change has gone missing; a later one must arrive.)
  bool reached = false;
  for (int tries = 0; tries < 5 && !reached; ++tries) {
    keys("y");
    reached = wait_until([&] { return page_saw_key("y"); }, 6s);
  }
  EXPECT_TRUE(reached) << reports();
}

TEST_F(BrowserKeysTest, CtrlPOpensGtksPrintDialogForThePage) {
  auto dialog = [&] {
    for (::Window w : x_.viewable_windows_of(program_->pid())) {
      if (x_.title(w) == "Print") return w;
    }
    return ::Window{0};
  };
  keys("ctrl+p");
  ASSERT_TRUE(wait_until([&] { return dialog() != 0; }, 30s));
  EXPECT_FALSE(page_saw_key("Ctrl+p"));
  // Cancelled, it goes, and the page has the keyboard again.
  xdotool("windowactivate --sync " + std::to_string(dialog()));
  keys("Escape");
  EXPECT_TRUE(wait_until([&] { return dialog() == 0; }, 30s));
  xdotool("windowactivate --sync " + std::to_string(window_));
  bool reached = false;
  for (int tries = 0; tries < 5 && !reached; ++tries) {
    keys("y");
    reached = wait_until([&] { return page_saw_key("y"); }, 6s);
  }
  EXPECT_TRUE(reached) << reports();
}

TEST_F(BrowserKeysTest, CopyButtonPutsTheTextOnTheDesktopClipboard) {
  xdotool("mousemove --window " + std::to_string(window_) + " 500 600 click 1");
  ASSERT_TRUE(wait_until([&] { return !last("copied").empty(); }, 30s));
  ASSERT_EQ(last("copied"), "yes");

  // Another X client reads the CLIPBOARD selection the program now owns.
  std::string text;
  EXPECT_TRUE(wait_until(
      [&] {
        FILE* xclip = popen("xclip -o -selection clipboard 2>/dev/null", "r");
        if (!xclip) return false;
        char buf[256];
        text.clear();
        while (std::size_t n = std::fread(buf, 1, sizeof buf, xclip)) text.append(buf, n);
        pclose(xclip);
        return text == "copied by velvane 42";
      },
      30s))
      << text;
}

}  // namespace
}  // namespace velvane::testing
