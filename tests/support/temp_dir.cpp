/*
 * Creates and removes scratch directories, reads and writes whole files byte for byte, and runs
 * work in a forked child.
 */
#include "support/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velvane::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velvane-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Readable by an unprivileged child as well.
  std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TempDir::~TempDir() {
  // With an error code, remove_all reports failure without throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int run_unprivileged(const std::function<int()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, since after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(work());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace velvane::testing
