// Second-launch benchmark on the real program: with the program running and
// its window hidden, the time from starting it again (the launcher on PATH)
// to the window being mapped and then focused, as another client sees it,
// and to the second process having ended. Runs on a session bus of its own.
// For scale, the same for the program proper started directly, which links
// the web engine and claims the name itself, and its floor: that binary
// started with no arguments, which ends at once with its usage line, so all
// it costs is exec and dynamic linking.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 21;

// Polls every millisecond: wait_until's 20 ms would swamp the figures.
template <class Pred>
std::optional<Clock::time_point> when(Pred done, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (done()) return Clock::now();
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

void report(const char* what, const std::vector<double>& samples) {
  const bench::Spread s = bench::spread(samples);
  std::printf("%-30s %7.1f ms [%6.1f..%6.1f]\n", what, s.median, s.low, s.high);
}

int run_benchmark() {
  X11Client x;
  if (!x.connected()) {
    std::fprintf(stderr, "no X display (run it through tools/with-display)\n");
    return 1;
  }
  HttpServer server([](const HttpRequest&) { return HttpServer::html("<p>bench</p>"); });
  SessionBus bus;
  TempDir home, second_output;
  auto env = desktop_env(home.path());
  env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  Process program({{VELVANE_AT_BINARY, server.url("/first")}, env, home.path()});
  ::Window w = 0;
  auto shown = [&] { return !x.viewable_windows_of(program.pid()).empty(); };
  if (!wait_until(
          [&] {
            auto windows = x.viewable_windows_of(program.pid());
            if (windows.empty() || !server.seen("/first")) return false;
            w = windows.front();
            return true;
          },
          30s)) {
    std::fprintf(stderr, "no window: %s\n", program.stderr_text().c_str());
    return 1;
  }

  std::vector<double> floor;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    Process usage({{VELVANE_AT_BINARY}, env, second_output.path()});
    auto ended_at = when([&] { return usage.wait(0ms).has_value(); }, 30s);
    if (!ended_at) return 1;
    floor.push_back(bench::ms_since(start, *ended_at));
  }

  // One launch after another, the window hidden before each.
  struct Figures {
    std::vector<double> mapped, focused, ended;
  };
  auto measure = [&](const std::vector<std::string>& argv) -> std::optional<Figures> {
    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
      Process hide({{"gapplication", "action", "com.brackenfold.velvane", "toggle"},
                    env,
                    second_output.path()});
      if (hide.wait(30s) != 0 || !wait_until([&] { return !shown(); }, 30s)) {
        std::fprintf(stderr, "the window did not hide: %s\n", hide.stderr_text().c_str());
        return std::nullopt;
      }
      std::this_thread::sleep_for(300ms);

      const auto start = Clock::now();
      Process second({argv, env, second_output.path()});
      // Each moment is the first poll at which it holds; all three are polled together.
      std::optional<Clock::time_point> mapped_at, focused_at, ended_at;
      when(
          [&] {
            const auto now = Clock::now();
            if (!ended_at && second.wait(0ms)) ended_at = now;
            if (!mapped_at && shown()) mapped_at = now;
            if (mapped_at && !focused_at && x.active_window() == w) focused_at = now;
            return ended_at && focused_at;
          },
          30s);
      if (!ended_at || !mapped_at || !focused_at) {
        std::fprintf(stderr, "run %d: the window was not presented: %s\n", run,
                     second.stderr_text().c_str());
        return std::nullopt;
      }
      figures.ended.push_back(bench::ms_since(start, *ended_at));
      figures.mapped.push_back(bench::ms_since(start, *mapped_at));
      figures.focused.push_back(bench::ms_since(start, *focused_at));
    }
    return figures;
  };
  // The launcher, as a user starts the program; then the program proper,
  // which hands over by its own claim of the name.
  auto launcher = measure({VELVANE_BINARY});
  auto proper = measure({VELVANE_AT_BINARY, server.url("/second")});
  if (!launcher || !proper) return 1;

  std::printf("second launch over %d runs, window hidden before each: median [min..max]\n", kRuns);
  report("window mapped", launcher->mapped);
  report("window mapped and focused", launcher->focused);
  report("second process ended", launcher->ended);
  std::printf("\nthe program proper, started without its launcher\n");
  report("window mapped and focused", proper->focused);
  report("second process ended", proper->ended);
  report("floor: exec and linking only", floor);
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main() { return velvane::testing::run_benchmark(); }
