#pragma once

// Figures the kernel keeps for a process or thread under /proc.

#include <sys/types.h>

#include <fstream>
#include <string>

namespace velvane::bench {

// The number after `key` (such as "Pss:") in the /proc file `path`, or
// `missing` when no line starts with it.
inline long proc_field(const std::string& path, const std::string& key, long missing) {
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    if (word == key) {
      long value = 0;
      in >> value;
      return value;
    }
    in.ignore(4096, '\n');
  }
  return missing;
}

// The proportional set size of `pid` in KiB, or 0 when it is gone.
inline long pss_kib(pid_t pid) {
  return proc_field("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:", 0);
}

}  // namespace velvane::bench
