// The program's first stage, linked without GTK or the web engine: loading
// the engine's libraries takes longer than anything else in a start, and a
// launch while a copy runs needs none of them. It asks the running copy to
// present its window and ends, or becomes the program proper.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "manifest/identity.h"
#include "platform/session/running_copy.h"
#include "policy/launch_mode.h"

namespace {

// The program proper, where it lies beside the launcher in the install tree
// and in the build tree alike.
std::string program_path() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return VELVANE_PROGRAM_FROM_LAUNCHER;
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + VELVANE_PROGRAM_FROM_LAUNCHER;
}

}  // namespace

int main(int argc, char** argv) {
  const auto mode = velvane::launch_mode(std::span<const char* const>(argv + 1, argc - 1));
  // Started by the bus, the process is the one the bus waits for.
  if (mode == velvane::LaunchMode::Normal &&
      velvane::platform::present_running_copy(std::string(velvane::identity::kIdentifier))) {
    return 0;
  }
  const std::string program = program_path();
  execv(program.c_str(), argv);
  std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 101;
}
