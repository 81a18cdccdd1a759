// Start-up benchmark: the program's own startup and main window against a
// bare GtkWindow + WebKitWebView, both on a page served from 127.0.0.1.
// For each run: time from process start to the window being mapped, to the
// page's load event, and the PSS of the whole process group (UI, web and
// network processes) a few seconds after the load. A third kind of run
// starts the program hidden: nothing may be mapped, and the page should load
// as fast as in a shown start. Runs alternate between the kinds; figures are
// medians with their spread.

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "platform/render_nodes.h"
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
// Between runs, so that the last run's processes are gone before the next starts.
constexpr auto kPause = 1s;
constexpr auto kTimeout = 30s;
// Finer than wait_until's: the window appears within a few tens of ms.
constexpr auto kPoll = 2ms;

struct Sample {
  bool mapped = false;
  double mapped_ms = 0;
  double loaded_ms = 0;
  double pss_mib = 0;
};

struct Kind {
  const char* name;
  std::string binary;
  bool hidden;
  std::vector<Sample> samples;
};

// PSS summed over every process in the process group `group`.
double group_pss_mib(pid_t group) {
  long total = 0;
  for (pid_t pid : group_processes(group)) total += bench::pss_kib(pid);
  return static_cast<double>(total) / 1024.0;
}

std::optional<Sample> measure(const Kind& kind, HttpServer& server, X11Client& x) {
  static int launches = 0;
  TempDir home;
  if (kind.hidden) {
    const auto settings = home.path() / ".config" / "velvane-linux";
    std::filesystem::create_directories(settings);
    write_text(settings / "config.json", R"({"start_minimized": true})");
  }
  const std::string path = "/page-" + std::to_string(++launches);
  const auto start = Clock::now();
  Process program({{kind.binary, server.url(path)}, desktop_env(home.path()), home.path()});

  Sample sample;
  std::optional<Clock::time_point> loaded;
  auto look = [&] {
    if (!sample.mapped && !x.viewable_windows_of(program.pid()).empty()) {
      sample.mapped = true;
      sample.mapped_ms = bench::ms_since(start, Clock::now());
    }
    for (const auto& r : server.requests()) {
      if (r.path == path + "/loaded") loaded = r.received;
    }
  };
  const auto deadline = start + kTimeout;
  while (Clock::now() < deadline && !(loaded && (sample.mapped || kind.hidden))) {
    look();
    std::this_thread::sleep_for(kPoll);
  }
  if (!loaded || (!kind.hidden && !sample.mapped)) return std::nullopt;
  sample.loaded_ms = bench::ms_since(start, *loaded);
  std::this_thread::sleep_for(kSettle);
  look();  // a hidden start stays unmapped after the load too
  sample.pss_mib = group_pss_mib(program.pid());
  return sample;
}

std::vector<double> values(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> out;
  for (const auto& s : samples) out.push_back(s.*field);
  return out;
}

void report(const char* what, const char* unit, const Kind& program, const Kind& baseline,
            double Sample::*field) {
  const bench::Spread p = bench::spread(values(program.samples, field));
  const bench::Spread q = bench::spread(values(baseline.samples, field));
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

  Kind shown{"velvane", VELVANE_AT_BINARY, false, {}};
  Kind bare{"bare GtkWindow+WebKitWebView", BARE_WEBVIEW_BINARY, false, {}};
  Kind hidden{"velvane, start hidden", VELVANE_AT_BINARY, true, {}};
  for (int run = 0; run < kRuns; ++run) {
    for (Kind* kind : {&shown, &bare, &hidden}) {
      auto sample = measure(*kind, server, x);
      if (!sample) {
        std::fprintf(stderr, "%s: no window or no page load\n", kind->name);
        return 1;
      }
      kind->samples.push_back(*sample);
      std::this_thread::sleep_for(kPause);
    }
  }

  std::printf("start-up over %d runs each: median [min..max]\n", kRuns);
  std::printf("%-22s %-32s   %-32s   %s\n", "", shown.name, bare.name, "ratio");
  report("window mapped", "ms ", shown, bare, &Sample::mapped_ms);
  report("page loaded", "ms ", shown, bare, &Sample::loaded_ms);
  report("memory (PSS, all)", "MiB", shown, bare, &Sample::pss_mib);

  int mapped = 0;
  for (const auto& s : hidden.samples) mapped += s.mapped ? 1 : 0;
  std::printf("\n%-22s %-32s   %-32s   %s\n", "", hidden.name, shown.name, "ratio");
  report("page loaded", "ms ", hidden, shown, &Sample::loaded_ms);
  report("memory (PSS, all)", "MiB", hidden, shown, &Sample::pss_mib);
  std::printf("%-22s %d of %d runs\n", "window mapped", mapped, kRuns);

  const auto renderer = platform::find_render_nodes();
  const auto choice = policy::choose_dmabuf_renderer(renderer);
  std::printf("\nDMA-BUF renderer: %s (%s)\n", choice.dmabuf ? "on" : "off", choice.reason.c_str());
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main() { return velvane::testing::run_benchmark(); }
