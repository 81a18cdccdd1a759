#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace velvane::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

// Runs `work` in a child process without root's power over file modes (as
// "nobody" when running as root) and returns its exit status.
int run_unprivileged(const std::function<int()>& work);

}  // namespace velvane::testing
