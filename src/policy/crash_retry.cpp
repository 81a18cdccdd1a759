/*
 * Limits automatic reloads with a sliding window: record_crash drops old times, appends the new
 * one and lets respond_to_crash count those close to the last.
 */
#include "policy/crash_retry.h"

#include <algorithm>

namespace velvane::policy {

CrashResponse respond_to_crash(
    const std::vector<std::chrono::steady_clock::time_point>& crash_times) {
  if (crash_times.empty()) return CrashResponse::Reload;
  const auto latest = crash_times.back();
  // The latest crash counts itself. Crashes at 0, 30 and 59 s make three, so GiveUp; at 0, 30 and
  // 60 s the first is exactly 60 s old and no longer counts, so Reload.
  const auto recent = std::count_if(crash_times.begin(), crash_times.end(),
                                    [&](auto t) { return latest - t < kCrashWindow; });
  return static_cast<std::size_t>(recent) >= kCrashesBeforeGivingUp ? CrashResponse::GiveUp
                                                                    : CrashResponse::Reload;
}

CrashResponse record_crash(std::vector<std::chrono::steady_clock::time_point>& crash_times,
                           std::chrono::steady_clock::time_point now) {
  std::erase_if(crash_times, [&](auto t) { return now - t >= kCrashWindow; });
  crash_times.push_back(now);
  return respond_to_crash(crash_times);
}

}  // namespace velvane::policy
