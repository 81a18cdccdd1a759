// Start-up benchmark: the program's own startup and main window, with its
// web processes in the engine's sandbox and without it, against a bare
// GtkWindow + WebKitWebView, all on a page served from 127.0.0.1.
// For each run: time from process start to the window being mapped, to the
// page's load event, and the PSS of the whole process group (UI, web and
// network processes, the sandbox's bubblewrap and dbus proxy) a few seconds
// after the load. A fourth kind of run starts the sandboxed program hidden:
// nothing may be mapped, and the page should load as fast as in a shown
// start. A fifth starts the sandboxed program with a stand-in desktop
// portal on the bus that says the desktop is dark: what reading and
// applying the desktop's colour scheme costs. Runs alternate between the
// kinds (7 of each, or as many as the one argument says); figures are
// medians with their spread.
//
// The unsandboxed program is the same one with the engine's own switch,
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, set.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "platform/render_nodes.h"
#include "proc_figures.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/settings_portal.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 7;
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
  bool hidden = false;
  bool dark_portal = false;
};

std::optional<Sample> measure(const Contender& contender, HttpServer& server, X11Client& x) {
  static int launches = 0;
  TempDir home;
  if (contender.hidden) {
    const auto settings = home.path() / ".config" / "velvane-linux";
    std::filesystem::create_directories(settings);
    write_text(settings / "config.json", R"({"start_minimized": true})");
  }
  std::optional<StandInSettingsPortal> portal;
  if (contender.dark_portal) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus) return std::nullopt;
    portal.emplace(bus, SettingsPortalBehaviour{1});
    if (!portal->ready()) return std::nullopt;
  }
  const std::string path = "/page-" + std::to_string(++launches);
  const auto start = Clock::now();
  auto env = desktop_env(home.path());
  if (contender.unsandboxed) env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
  Process program({{contender.binary, server.url(path)}, env, home.path()});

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
  while (Clock::now() < deadline && !(loaded && (sample.mapped || contender.hidden))) {
    look();
    std::this_thread::sleep_for(kPoll);
  }
  if (!loaded || (!contender.hidden && !sample.mapped)) return std::nullopt;
  sample.loaded_ms = bench::ms_since(start, *loaded);
  std::this_thread::sleep_for(kSettle);
  look();  // a hidden start stays unmapped after the load too
  sample.pss_mib = group_mib(program.pid(), bench::pss_kib);
  sample.private_mib = group_mib(program.pid(), bench::private_kib);
  return sample;
}

bench::Spread spread_of(const std::vector<Sample>& runs, double Sample::*field) {
  std::vector<double> values;
  for (const auto& s : runs) values.push_back(s.*field);
  return bench::spread(values);
}

// One row: each of `columns`' median and range, then the first column
// against each of the others.
void report(const char* what, const char* unit,
            const std::vector<const std::vector<Sample>*>& columns, double Sample::*field) {
  std::vector<bench::Spread> spreads;
  for (const auto* runs : columns) spreads.push_back(spread_of(*runs, field));
  std::printf("%-18s", what);
  for (const auto& p : spreads) {
    std::printf(" %7.1f %s [%6.1f..%6.1f]", p.median, unit, p.low, p.high);
  }
  std::printf("  ");
  for (std::size_t i = 1; i < spreads.size(); ++i) {
    std::printf(" %5.3f ", spreads[0].median / spreads[i].median);
  }
  std::printf("\n");
}

int run_benchmark(int runs) {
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
      {"velvane, start hidden", VELVANE_AT_BINARY, false, true},
      {"velvane, dark portal", VELVANE_AT_BINARY, false, false, true},
  };
  std::vector<std::vector<Sample>> samples(std::size(contenders));
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < std::size(contenders); ++i) {
      auto sample = measure(contenders[i], server, x);
      if (!sample) {
        std::fprintf(stderr, "%s: no window or no page load\n", contenders[i].name);
        return 1;
      }
      samples[i].push_back(*sample);
      std::this_thread::sleep_for(kPause);
    }
  }

  std::printf("start-up over %d runs each: median [min..max]; ratios of the sandboxed program\n",
              runs);
  std::printf("%-18s", "");
  for (std::size_t i = 0; i < 3; ++i) std::printf(" %-29s", contenders[i].name);
  std::printf("   %-5s   %-5s\n", "/uns.", "/bare");
  const std::vector<const std::vector<Sample>*> shown = {&samples[0], &samples[1], &samples[2]};
  report("window mapped", "ms ", shown, &Sample::mapped_ms);
  report("page loaded", "ms ", shown, &Sample::loaded_ms);
  report("memory (PSS, all)", "MiB", shown, &Sample::pss_mib);
  report("  private", "MiB", shown, &Sample::private_mib);

  int mapped = 0;
  for (const auto& s : samples[3]) mapped += s.mapped ? 1 : 0;
  std::printf("\n%-18s %-29s %-29s   %s\n", "", contenders[3].name, contenders[0].name, "ratio");
  const std::vector<const std::vector<Sample>*> hidden = {&samples[3], &samples[0]};
  report("page loaded", "ms ", hidden, &Sample::loaded_ms);
  report("memory (PSS, all)", "MiB", hidden, &Sample::pss_mib);
  std::printf("%-18s %d of %d runs\n", "window mapped", mapped, runs);

  std::printf("\n%-18s %-29s %-29s   %s\n", "", contenders[4].name, contenders[0].name, "ratio");
  const std::vector<const std::vector<Sample>*> portal = {&samples[4], &samples[0]};
  report("window mapped", "ms ", portal, &Sample::mapped_ms);
  report("page loaded", "ms ", portal, &Sample::loaded_ms);

  const auto choice = policy::choose_dmabuf_renderer(platform::find_render_nodes());
  std::printf("\nDMA-BUF renderer: %s (%s)\n", choice.dmabuf ? "on" : "off", choice.reason.c_str());
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : velvane::testing::kDefaultRuns;
  if (runs < 1) {
    std::fprintf(stderr, "usage: startup_bench [RUNS]\n");
    return 2;
  }
  return velvane::testing::run_benchmark(runs);
}
