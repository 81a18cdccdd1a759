// Exec-to-main benchmark: how long a program takes from its start to its
// main function (loading and relocating its libraries, their constructors),
// measured by a preloaded probe that reports when main is reached.
//   exec_to_main_bench [BINARY]...
// Without arguments: the program proper; the launcher with no copy running,
// up to the main of the program proper it becomes; the launcher alone; and
// the bare GtkWindow + WebKitWebView.
// Runs alternate between the binaries; figures are medians with their spread.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "figures.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 15;

// One way to start: the binary, and a binary whose own main runs on.
struct Start {
  std::string binary;
  std::string passed = {};
  std::string name() const { return passed.empty() ? binary : binary + " (to the program's main)"; }
};

std::optional<double> exec_to_main_ms(const Start& start_as) {
  TempDir out;
  std::map<std::string, std::string> env = desktop_env(out.path());
  env["LD_PRELOAD"] = MAIN_PROBE_LIBRARY;
  if (!start_as.passed.empty()) env["MAIN_PROBE_PASS"] = start_as.passed;
  const std::string& binary = start_as.binary;
  const auto start = std::chrono::steady_clock::now();
  Process program({{binary}, env, out.path()});
  if (program.wait(10s) != 0) return std::nullopt;
  const std::string reached = read_text(out.path() / "stdout.txt");
  if (reached.empty()) return std::nullopt;
  const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(std::stoll(reached))};
  return bench::ms_since(start, at);
}

int run_benchmark(const std::vector<std::string>& arguments) {
  std::vector<Start> binaries;
  for (const auto& binary : arguments) binaries.push_back({binary});
  if (binaries.empty()) {
    const std::string launcher = std::filesystem::canonical(VELVANE_BINARY).string();
    binaries = {{VELVANE_PROGRAM_BINARY}, {launcher, launcher}, {launcher}, {BARE_WEBVIEW_BINARY}};
  }
  std::vector<std::vector<double>> samples(binaries.size());
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t i = 0; i < binaries.size(); ++i) {
      auto ms = exec_to_main_ms(binaries[i]);
      if (!ms) {
        std::fprintf(stderr, "%s: main was not reached\n", binaries[i].name().c_str());
        return 1;
      }
      samples[i].push_back(*ms);
    }
  }
  std::printf("exec to main over %d runs each: median [min..max]\n", kRuns);
  for (std::size_t i = 0; i < binaries.size(); ++i) {
    const bench::Spread s = bench::spread(samples[i]);
    std::printf("%8.1f ms [%7.1f..%7.1f]  %s\n", s.median, s.low, s.high,
                binaries[i].name().c_str());
  }
  return 0;
}

}  // namespace
}  // namespace velvane::testing

int main(int argc, char** argv) {
  return velvane::testing::run_benchmark(std::vector<std::string>(argv + 1, argv + argc));
}
