/*
 * Runs programs in process groups of their own and finds processes and threads through /proc. The
 * Process constructor forks and execs; wait() then polls the child and keeps its status in
 * status_, after which terminate_group() and the destructor have nothing to do. The searches share
 * one directory walk and differ in the predicate they give it; their results are snapshots that
 * may be out of date at once. The two environment functions build maps in the form that
 * Options::env takes.
 */
#include "support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace velvane::testing {

// options_.argv must not be empty, as its first element names the program. Only a failed fork
// throws; what goes wrong in the child later shows as an exit status.
Process::Process(Options options) : options_(std::move(options)) {
  std::vector<std::string> argv = options_.argv;
  if (options_.unprivileged && geteuid() == 0) {
    // setpriv drops the ids and then execs the command in its own place, so pid_ is still the
    // program's. The "--" keeps it from reading the program's options as its own.
    argv.insert(argv.begin(),
                {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : options_.env) env_strings.push_back(key + "=" + value);

  const std::string out = (options_.output_dir / "stdout.txt").string();
  const std::string err = (options_.output_dir / "stderr.txt").string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Both sides set the group, here and after the fork in the parent, since either may run first.
    // Thus the group exists before the program starts and before the constructor returns.
    setpgid(0, 0);
    int null_in = open("/dev/null", O_RDONLY);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(null_in, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Comes after the output files are opened, so a relative output_dir still counts from the
    // parent's directory. _exit skips the exit handlers and stdio buffers copied from the parent.
    if (!options_.working_dir.empty() && chdir(options_.working_dir.c_str()) != 0) _exit(126);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Searches the PATH of this process, not the one in options_.env, and returns only on failure.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  setpgid(pid_, pid_);
}

Process::~Process() {
  if (!status_) {
    kill_group();
    // Reaps the killed child, which would otherwise stay a zombie.
    wait(std::chrono::seconds(10));
  }
}

// A negative pid addresses the whole group. This does not reap the child; wait() does.
void Process::kill_group() { ::kill(-pid_, SIGKILL); }

void Process::terminate_group(std::chrono::milliseconds grace) {
  if (status_) return;
  ::kill(-pid_, SIGTERM);
  // Follows the child itself, not the other members of its group.
  if (!wait(grace)) {
    kill_group();
    wait(std::chrono::seconds(10));
  }
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls answer from the stored status.
  if (status_) return status_;
  wait_until(
      [this] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        // Exit code 3 gives 3, death by SIGKILL gives -9.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return true;
      },
      timeout);
  return status_;
}

std::string Process::stderr_text() const { return read_text(options_.output_dir / "stderr.txt"); }

namespace {

namespace fs = std::filesystem;

// The name in `dir`/comm, `dir` being /proc/PID or /proc/PID/task/TID.
std::string name_in(const fs::path& dir) {
  std::string comm = read_text(dir / "comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

pid_t parent_of(const fs::path& dir) {
  // The fourth field, after the name in parentheses (which may hold spaces).
  const std::string stat = read_text(dir / "stat");
  // The last parenthesis counts, as the name may hold one too: "7 (a) b) S 1" gives parent 1.
  const auto end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  return std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// The numbered entries of `dir` (processes in /proc, threads in
// /proc/PID/task) for which `pred(id, entry's path)` holds.
template <class Pred>
std::vector<pid_t> entries_where(const fs::path& dir, Pred pred) {
  std::vector<pid_t> found;
  DIR* listing = opendir(dir.c_str());
  if (!listing) return found;
  while (dirent* entry = readdir(listing)) {
    const pid_t id = static_cast<pid_t>(std::atoi(entry->d_name));
    // atoi gives 0 for names such as "self" or "..", which drops them.
    if (id > 0 && pred(id, dir / entry->d_name)) found.push_back(id);
  }
  closedir(listing);
  return found;
}

}  // namespace

std::vector<pid_t> group_processes(pid_t group) {
  // For a process that has ended meanwhile getpgid gives -1, which matches no group.
  return entries_where("/proc", [&](pid_t pid, const fs::path&) { return getpgid(pid) == group; });
}

std::vector<pid_t> group_processes_named(pid_t group, const std::string& name) {
  return entries_where("/proc", [&](pid_t pid, const fs::path& dir) {
    return getpgid(pid) == group && name_in(dir) == name;
  });
}

std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
  return entries_where("/proc", [&](pid_t, const fs::path& dir) {
    return parent_of(dir) == parent && name_in(dir) == name;
  });
}

std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& name) {
  std::map<pid_t, pid_t> parents;
  // The predicate is run only to record each parent; it accepts nothing, so the result is empty.
  entries_where("/proc", [&](pid_t pid, const fs::path& dir) {
    parents[pid] = parent_of(dir);
    return false;
  });
  auto descends = [&](pid_t pid) {
    // Climbs from parent to parent. With 30 under 20 under 10, a search for ancestor 10 from 30
    // meets 20, then 10. It ends at pid 1 or at a process missing from the map, such as one
    // started since the first pass.
    for (auto it = parents.find(pid); it != parents.end() && it->second > 1;
         it = parents.find(it->second)) {
      if (it->second == ancestor) return true;
    }
    return false;
  };
  return entries_where("/proc", [&](pid_t pid, const fs::path& dir) {
    return descends(pid) && name_in(dir) == name;
  });
}

std::vector<pid_t> threads_named(pid_t pid, const std::string& name) {
  return entries_where("/proc/" + std::to_string(pid) + "/task",
                       [&](pid_t, const fs::path& dir) { return name_in(dir) == name; });
}

std::map<std::string, std::string> desktop_env(const std::filesystem::path& home) {
  std::map<std::string, std::string> env;
  // Nothing else is passed on, and a variable that is unset here is left out rather than set
  // empty.
  for (const char* key : {"DISPLAY", "PATH", "LANG", "DBUS_SESSION_BUS_ADDRESS"}) {
    if (const char* value = std::getenv(key)) env[key] = value;
  }
  env["HOME"] = home.string();
  env["NO_AT_BRIDGE"] = "1";  // no accessibility bus here
  // Nor for the engine's web processes: in its sandbox they would otherwise
  // look for one behind the engine's proxy, and warn.
  env["WEBKIT_A11Y_BUS_ADDRESS"] = "";
  return env;
}

std::map<std::string, std::string> own_env() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Splits at the first sign, so "A=b=c" gives A the value "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

}  // namespace velvane::testing
