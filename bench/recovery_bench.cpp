// Recovery benchmark, on the program's own startup (velvane-at) and a page
// served from 127.0.0.1:
//   crash:   time from the web process being killed to the page's load
//            event in the new process (a fresh program for every run, so the
//            crash limit never stops the reloads);
//   offline: the program starts while nothing listens on the port; time
//            from the server coming up to the page's load event, through
//            the automatic retry alone. The server comes back at a spread
//            of moments after the window is mapped, so the figure includes
//            the wait for the next retry.
// Figures are medians with their spread.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figures.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;

const std::string kPage =
    "<!doctype html><title>bench</title><p>A page served from 127.0.0.1.</p>"
    "<script>addEventListener('load', () => fetch('/loaded'));</script>";

std::vector<Clock::time_point> loads(HttpServer& server) {
  std::vector<Clock::time_point> out;
  for (const auto& r : server.requests()) {
    if (r.path == "/loaded") out.push_back(r.received);
  }
  return out;
}

std::optional<double> crash_to_reload(HttpServer& server) {
  TempDir home;
  const std::size_t before = loads(server).size();
  Process program({{VELVANE_AT_BINARY, server.url("/")}, desktop_env(home.path()), home.path()});
  if (!wait_until([&] { return loads(server).size() == before + 1; }, 60s)) return std::nullopt;
  std::this_thread::sleep_for(500ms);  // let the first load settle
  const auto killed = Clock::now();
  for (pid_t pid : web_processes_of(program.pid())) ::kill(pid, SIGKILL);
  if (!wait_until([&] { return loads(server).size() == before + 2; }, 60s)) return std::nullopt;
  return bench::ms_since(killed, loads(server).back());
}

std::optional<double> back_to_shown(std::chrono::milliseconds down_for, X11Client& x) {
  int port = 0;
  {
    port = HttpServer([](const HttpRequest&) { return std::string(); }).port();
  }
  TempDir home;
  Process program({{VELVANE_AT_BINARY, "http://127.0.0.1:" + std::to_string(port) + "/"},
                   desktop_env(home.path()),
                   home.path()});
  if (!wait_until([&] { return !x.viewable_windows_of(program.pid()).empty(); }, 60s)) {
    return std::nullopt;
  }
  std::this_thread::sleep_for(down_for);
  const auto up = Clock::now();
  HttpServer server([](const HttpRequest&) { return HttpServer::html(kPage); }, port);
  if (!wait_until([&] { return !loads(server).empty(); }, 120s)) return std::nullopt;
  return bench::ms_since(up, loads(server).front());
}

void report(const char* what, const std::vector<double>& values) {
  const bench::Spread s = bench::spread(values);
  std::printf("%-40s %8.1f ms [%8.1f..%8.1f]\n", what, s.median, s.low, s.high);
}

int run_benchmark() {
  X11Client x;
  if (!x.connected()) {
    std::fprintf(stderr, "no X display (run it through tools/with-display)\n");
    return 1;
  }
  HttpServer server([](const HttpRequest&) { return HttpServer::html(kPage); });
  std::vector<double> crash, offline;
  for (int run = 0; run < kRuns; ++run) {
    auto sample = crash_to_reload(server);
    if (!sample) {
      std::fprintf(stderr, "the page did not load again after the crash\n");
      return 1;
    }
    crash.push_back(*sample);
  }
  for (int run = 0; run < kRuns; ++run) {
    auto sample = back_to_shown(std::chrono::milliseconds(300 + run * 1000), x);
    if (!sample) {
      std::fprintf(stderr, "the page did not show after the server came back\n");
      return 1;
    }
    offline.push_back(*sample);
  }
  std::printf("recovery over %d runs each: median [min..max]\n", kRuns);
  report("web process killed -> page loaded again", crash);
  report("server back -> page shown (auto retry)", offline);
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main() { return velvane::testing::run_benchmark(); }
