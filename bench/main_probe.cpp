// Preloaded into a program by the exec-to-main benchmark: takes the place of
// the program's main, prints the monotonic clock in nanoseconds on standard
// output and ends the process. Everything before main (loading and
// relocating the libraries, their constructors) has run by then. A program
// named in MAIN_PROBE_PASS keeps its own main: a launcher that execs the
// program, which then reports.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>

extern "C" {

using MainFunction = int (*)(int, char**, char**);
using StartFunction = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);

static int report_main_reached(int, char**, char**) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
  std::fflush(stdout);
  _exit(0);
}

// The C library's entry, interposed: it is what calls main.
__attribute__((visibility("default"))) int __libc_start_main(MainFunction main, int argc, char** argv,
                                                             void (*init)(), void (*fini)(),
                                                             void (*rtld_fini)(), void* stack_end) {
  auto real = reinterpret_cast<StartFunction>(dlsym(RTLD_NEXT, "__libc_start_main"));
  char self[PATH_MAX] = {};
  const char* pass = std::getenv("MAIN_PROBE_PASS");
  if (pass && readlink("/proc/self/exe", self, sizeof self - 1) > 0 && std::strcmp(self, pass) == 0) {
    return real(main, argc, argv, init, fini, rtld_fini, stack_end);
  }
  return real(report_main_reached, argc, argv, init, fini, rtld_fini, stack_end);
}
}
