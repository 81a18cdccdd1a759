// Start-up benchmark: the program's own startup and main window against a
// bare GtkWindow + WebKitWebView, both on a page served from 127.0.0.1.
// For each run: time from process start to the window being mapped, to the
// page's load event, and the PSS of the whole process group (UI, web and
// network processes) a few seconds after the load. Runs alternate between
// the two programs; figures are medians with their spread.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "figures.h"
#include "proc_figures.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr auto kSettle = 3s;

struct Sample {
  double mapped_ms = 0;
  double loaded_ms = 0;
  double pss_mib = 0;
};

// PSS summed over every process in the process group `group`.
double group_pss_mib(pid_t group) {
  long total = 0;
  for (pid_t pid : group_processes(group)) total += bench::pss_kib(pid);
  return static_cast<double>(total) / 1024.0;
}

std::optional<Sample> measure(const std::string& binary, HttpServer& server, X11Client& x) {
  static int launches = 0;
  TempDir home;
  const std::string path = "/page-" + std::to_string(++launches);
  const auto start = Clock::now();
  Process program({{binary, server.url(path)}, desktop_env(home.path()), home.path()});

  Sample sample;
  bool mapped = wait_until(
      [&] {
        if (x.viewable_windows_of(program.pid()).empty()) return false;
        sample.mapped_ms = bench::ms_since(start, Clock::now());
        return true;
      },
      30s);
  std::optional<Clock::time_point> loaded;
  wait_until(
      [&] {
        for (const auto& r : server.requests()) {
          if (r.path == path + "/loaded") loaded = r.received;
        }
        return loaded.has_value();
      },
      30s);
  if (!mapped || !loaded) return std::nullopt;
  sample.loaded_ms = bench::ms_since(start, *loaded);
  std::this_thread::sleep_for(kSettle);
  sample.pss_mib = group_pss_mib(program.pid());
  return sample;
}

void report(const char* what, const char* unit, const std::vector<Sample>& program,
            const std::vector<Sample>& bare, double Sample::*field) {
  std::vector<double> a, b;
  for (const auto& s : program) a.push_back(s.*field);
  for (const auto& s : bare) b.push_back(s.*field);
  const bench::Spread p = bench::spread(a), q = bench::spread(b);
  std::printf("%-22s %9.1f %s [%7.1f..%7.1f]   %9.1f %s [%7.1f..%7.1f]   %5.3f\n", what, p.median,
              unit, p.low, p.high, q.median, unit, q.low, q.high, p.median / q.median);
}

int run_benchmark() {
  X11Client x;
  if (!x.connected()) {
    std::fprintf(stderr, "no X display (run it through tools/with-display)\n");
    return 1;
  }
  HttpServer server([](const HttpRequest& request) {
    if (request.path.ends_with("/loaded")) return HttpServer::html("");
    return HttpServer::html(
        "<!doctype html><title>bench</title><p>A page served from 127.0.0.1.</p>"
        "<script>addEventListener('load', () => fetch(location.pathname + '/loaded'));</script>");
  });

  std::vector<Sample> program, bare;
  for (int run = 0; run < kRuns; ++run) {
    for (auto [binary, samples] :
         {std::pair{VELVANE_AT_BINARY, &program}, std::pair{BARE_WEBVIEW_BINARY, &bare}}) {
      auto sample = measure(binary, server, x);
      if (!sample) {
        std::fprintf(stderr, "%s: no window or no page load\n", binary);
        return 1;
      }
      samples->push_back(*sample);
    }
  }

  std::printf("start-up over %d runs each: median [min..max]\n", kRuns);
  std::printf("%-22s %-32s   %-32s   %s\n", "", "velvane", "bare GtkWindow+WebKitWebView", "ratio");
  report("window mapped", "ms ", program, bare, &Sample::mapped_ms);
  report("page loaded", "ms ", program, bare, &Sample::loaded_ms);
  report("memory (PSS, all)", "MiB", program, bare, &Sample::pss_mib);
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main() { return velvane::testing::run_benchmark(); }
