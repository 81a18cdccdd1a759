#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velvane::testing {

// A child process in a process group of its own, with stdout and stderr sent
// to files; the whole group is killed if it is still running at the end.
class Process {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // the complete environment
    std::filesystem::path output_dir;        // receives stdout.txt and stderr.txt
    bool unprivileged = false;               // as "nobody" when running as root
    std::filesystem::path working_dir = {};  // empty: this process's
  };

  explicit Process(Options options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status, or nothing if it did not end in time (or was signalled:
  // -signal).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill_group();
  // SIGTERM to the group, then SIGKILL if it has not ended within `grace`.
  void terminate_group(std::chrono::milliseconds grace);
  std::string stderr_text() const;

 private:
  Options options_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Every process of process group `group`.
std::vector<pid_t> group_processes(pid_t group);

// The processes of process group `group`, the children of `parent` or the
// threads of `pid` whose name (as in /proc/PID/comm, at most 15 characters)
// is `name`.
std::vector<pid_t> group_processes_named(pid_t group, const std::string& name);
std::vector<pid_t> children_named(pid_t parent, const std::string& name);
// Children, grandchildren and so on: the engine's sandboxed web processes
// are children of its bubblewrap.
std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& name);
std::vector<pid_t> threads_named(pid_t pid, const std::string& name);

// The engine's web processes among them.
inline std::vector<pid_t> web_processes_of(pid_t group) {
  return group_processes_named(group, "WebKitWebProces");
}

// The environment a test starts the program with: display, session bus and
// search path from this process, everything per-user under `home`.
std::map<std::string, std::string> desktop_env(const std::filesystem::path& home);

// This process's own environment.
std::map<std::string, std::string> own_env();

// Polls `done` every 20 ms until it holds or `timeout` passes.
template <class Pred>
bool wait_until(Pred done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct timespec ts {
      0, 20'000'000
    };
    nanosleep(&ts, nullptr);
  }
}

}  // namespace velvane::testing
