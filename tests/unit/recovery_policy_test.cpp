// When a crashed page is reloaded, how long a failed load waits before the
// next try, and what the program's own pages show.

#include <gtest/gtest.h>

#include "policy/crash_retry.h"
#include "policy/recovery_pages.h"
#include "policy/retry_backoff.h"

namespace velvane::policy {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The last entry is the crash being answered, and the minute is counted back from it. With crashes
// at 0, 30 and 59 s three fall inside, so the page is given up; at 0, 30 and 60 s the first is
// exactly a minute old and no longer counts, which leaves two and a reload.
TEST(CrashRetry, ThreeCrashesWithinAMinuteGiveUp) {
  const Clock::time_point t0{};
  struct Case {
    const char* what;
    std::vector<Clock::duration> crashes;  // since t0, oldest first
    CrashResponse want;
  } cases[] = {
      {"first crash", {0s}, CrashResponse::Reload},
      {"second crash at once", {0s, 1s}, CrashResponse::Reload},
      {"third crash at once", {0s, 1s, 2s}, CrashResponse::GiveUp},
      {"third within the minute", {0s, 30s, 59s}, CrashResponse::GiveUp},
      {"first has aged out", {0s, 30s, 60s}, CrashResponse::Reload},
      {"crashes spread over hours", {0s, 1h, 2h, 3h}, CrashResponse::Reload},
      {"old ones do not count", {0s, 1s, 2s, 10min, 10min + 1s}, CrashResponse::Reload},
      {"fourth in a row", {0s, 1s, 2s, 3s}, CrashResponse::GiveUp},
  };
  for (const auto& c : cases) {
    std::vector<Clock::time_point> times;
    for (auto d : c.crashes) times.push_back(t0 + d);
    EXPECT_EQ(respond_to_crash(times), c.want) << c.what;
  }
}

// record_crash changes the caller's list as well as answering. At 100 s the entries at 0 and 30 s
// are more than a minute old and are dropped; 45 and 100 s remain, so giving up at 45 s is not
// final and the list does not grow without end.
TEST(CrashRetry, RecordingForgetsCrashesOutsideTheMinute) {
  const auto t0 = Clock::now();
  std::vector<Clock::time_point> times;
  EXPECT_EQ(record_crash(times, t0), CrashResponse::Reload);
  EXPECT_EQ(record_crash(times, t0 + 30s), CrashResponse::Reload);
  EXPECT_EQ(record_crash(times, t0 + 45s), CrashResponse::GiveUp);
  EXPECT_EQ(record_crash(times, t0 + 100s), CrashResponse::Reload);
  EXPECT_EQ(times, (std::vector<Clock::time_point>{t0 + 45s, t0 + 100s}));
}

// Attempts count from zero. Anything past the last step stays at 60 s, and 1000 shows that a large
// number is capped, not used to look further.
TEST(RetryBackoff, TwoFiveTenThirtyThenEveryMinute) {
  const std::pair<unsigned, std::chrono::seconds> cases[] = {
      {0, 2s}, {1, 5s}, {2, 10s}, {3, 30s}, {4, 60s}, {5, 60s}, {1000, 60s},
  };
  for (auto [attempt, want] : cases) EXPECT_EQ(retry_delay(attempt), want) << attempt;
}

// The input is plain text, so an ampersand that already begins an entity is escaped again.
// Replacing & after < would damage the result: "<" would become "&lt;" and then "&amp;lt;".
TEST(RecoveryPages, TextFromOutsideIsEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"chatgpt.com", "chatgpt.com"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a & b \"c\" 'd'", "a &amp; b &quot;c&quot; &#39;d&#39;"},
      {"&amp;", "&amp;amp;"},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(escape_html(raw), want) << raw;

  const std::string page = load_failure_page_html("host<i>", "Could not connect: <b>refused</b>");
  EXPECT_NE(page.find("host&lt;i&gt;"), std::string::npos);
  EXPECT_NE(page.find("Could not connect: &lt;b&gt;refused&lt;/b&gt;"), std::string::npos);
  // Finding the escaped text is not enough; this rules out a second, raw copy elsewhere in the
  // page.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find(">Try again</button>"), std::string::npos);
  EXPECT_NE(crash_page_html().find("The page stopped unexpectedly"), std::string::npos);
  EXPECT_NE(crash_page_html().find(">Reload</button>"), std::string::npos);
}

}  // namespace
}  // namespace velvane::policy
