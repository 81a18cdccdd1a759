// The program's own startup and main window, on a start address given as
// the only argument: lets tests and benchmarks load pages served locally.
#include <cstdio>

#include "app/run.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velvane-at URL\n");
    return 2;
  }
  velvane::run_application(argv[1]);
}
