#pragma once

// Figures the kernel keeps for a process or thread under /proc.

#include <sys/types.h>

#include <fstream>
#include <sstream>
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

// The memory of `pid` that no other process shares, in KiB: unlike its PSS,
// it does not move with what else runs on the machine.
inline long private_kib(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
  return proc_field(path, "Private_Clean:", 0) + proc_field(path, "Private_Dirty:", 0);
}

// The anonymous part of its PSS, in KiB: unlike the part mapped from files
// (the shared libraries), it does not depend on how many other processes on
// the machine map the same files.
inline long anon_pss_kib(pid_t pid) {
  return proc_field("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss_Anon:", 0);
}

// When `pid` started, in clock ticks after boot, or 0 when it is gone.
inline unsigned long long start_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The 22nd field; the name before it, in parentheses, may hold spaces.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 1));
  std::string skipped;
  for (int field = 3; field < 22; ++field) rest >> skipped;
  unsigned long long ticks = 0;
  rest >> ticks;
  return ticks;
}

}  // namespace velvane::bench
