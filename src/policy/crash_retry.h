#pragma once

#include <chrono>
#include <vector>

namespace velvane::policy {

enum class CrashResponse { Reload, GiveUp };

// How long a crash counts against the page, and how many crashes in that
// time end the automatic reloads.
inline constexpr std::chrono::seconds kCrashWindow{60};
inline constexpr std::size_t kCrashesBeforeGivingUp = 3;

// The web process of the page died at the last of `crash_times` (earlier
// crashes before it, oldest first): reload, unless this makes three within a
// minute, so that a page that crashes at once cannot loop forever.
CrashResponse respond_to_crash(
    const std::vector<std::chrono::steady_clock::time_point>& crash_times);

// Adds a crash at `now` to `crash_times`, forgetting those too old to count,
// and answers as respond_to_crash.
CrashResponse record_crash(std::vector<std::chrono::steady_clock::time_point>& crash_times,
                           std::chrono::steady_clock::time_point now);

}  // namespace velvane::policy
