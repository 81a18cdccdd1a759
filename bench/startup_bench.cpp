// Start-up benchmark: the program's own startup and main window, with its
// web processes in the engine's sandbox and without it, against a bare
// GtkWindow + WebKitWebView, all on a page served from 127.0.0.1.
// For each run: time from process start to the window being mapped, to the
// page's load event, and the PSS of the whole process group (UI, web and
// network processes, the sandbox's bubblewrap and dbus proxy) a few seconds
// after the load. Runs alternate between the three; figures are medians with
// their spread.
//
// The unsandboxed program is the same one with the engine's own switch,
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, set.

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
  double private_mib = 0;
};

// `figure` summed over every process in the process group `group`.
double group_mib(pid_t group, long (*figure)(pid_t)) {
  long total = 0;
  for (pid_t pid : group_processes(group)) total += figure(pid);
  return static_cast<double>(total) / 1024.0;
}

struct Contender {
  const char* name;
  const char* binary;
  bool unsandboxed = false;
};

std::optional<Sample> measure(const Contender& contender, HttpServer& server, X11Client& x) {
  static int launches = 0;
  TempDir home;
  const std::string path = "/page-" + std::to_string(++launches);
  const auto start = Clock::now();
  auto env = desktop_env(home.path());
  if (contender.unsandboxed) env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
  Process program({{contender.binary, server.url(path)}, env, home.path()});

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
  sample.pss_mib = group_mib(program.pid(), bench::pss_kib);
  sample.private_mib = group_mib(program.pid(), bench::private_kib);
  return sample;
}

// One row: each contender's median and range, then the sandboxed program
// against the unsandboxed one and against the bare view.
void report(const char* what, const char* unit, const std::vector<std::vector<Sample>>& samples,
            double Sample::*field) {
  std::vector<bench::Spread> spreads;
  for (const auto& runs : samples) {
    std::vector<double> values;
    for (const auto& s : runs) values.push_back(s.*field);
    spreads.push_back(bench::spread(values));
  }
  std::printf("%-18s", what);
  for (const auto& p : spreads) {
    std::printf(" %7.1f %s [%6.1f..%6.1f]", p.median, unit, p.low, p.high);
  }
  std::printf("   %5.3f  %5.3f\n", spreads[0].median / spreads[1].median,
              spreads[0].median / spreads[2].median);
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

  const Contender contenders[] = {
      {"velvane, sandboxed", VELVANE_AT_BINARY},
      {"velvane, unsandboxed", VELVANE_AT_BINARY, true},
      {"bare GtkWindow+WebKitWebView", BARE_WEBVIEW_BINARY},
  };
  std::vector<std::vector<Sample>> samples(std::size(contenders));
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t i = 0; i < std::size(contenders); ++i) {
      auto sample = measure(contenders[i], server, x);
      if (!sample) {
        std::fprintf(stderr, "%s: no window or no page load\n", contenders[i].name);
        return 1;
      }
      samples[i].push_back(*sample);
    }
  }

  std::printf("start-up over %d runs each: median [min..max]; ratios of the sandboxed program\n",
              kRuns);
  std::printf("%-18s", "");
  for (const auto& c : contenders) std::printf(" %-29s", c.name);
  std::printf("   %-5s  %-5s\n", "/uns.", "/bare");
  report("window mapped", "ms ", samples, &Sample::mapped_ms);
  report("page loaded", "ms ", samples, &Sample::loaded_ms);
  report("memory (PSS, all)", "MiB", samples, &Sample::pss_mib);
  report("  private", "MiB", samples, &Sample::private_mib);
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main() { return velvane::testing::run_benchmark(); }
