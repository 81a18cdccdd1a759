// The program's own startup and main window, on a start address given as
// the last argument: lets tests and benchmarks load pages served locally.
//   velvane-at [--tray-library=NAME]... URL
// Each --tray-library replaces the usual tray library names.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"

int main(int argc, char** argv) {
  constexpr std::string_view kTrayLibrary = "--tray-library=";
  std::vector<std::string> tray_libraries;
  int i = 1;
  for (; i < argc - 1 && std::string_view(argv[i]).starts_with(kTrayLibrary); ++i) {
    tray_libraries.emplace_back(std::string_view(argv[i]).substr(kTrayLibrary.size()));
  }
  if (i != argc - 1) {
    std::fprintf(stderr, "usage: velvane-at [--tray-library=NAME]... URL\n");
    return 2;
  }
  velvane::run_application(argv[i], std::move(tray_libraries));
}
