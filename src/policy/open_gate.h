#pragma once

#include <chrono>
#include <deque>
#include <string_view>

#include "core/result.h"

namespace velvane::policy {

inline constexpr int kOpensPerSecond = 3;

inline constexpr std::string_view kOpenWithoutActivation =
    "Command plugin:shell|open refused: a page may open an address only in answer to a click "
    "or a key press";
inline constexpr std::string_view kTooManyOpens =
    "Command plugin:shell|open refused: more than 3 opens in one second";

// Lets a page's open requests through only under the page's transient user
// activation, and no more than kOpensPerSecond in any one second, so a page
// cannot start launchers on its own or without end. Every request that
// passes counts, whatever becomes of it later.
class OpenGate {
 public:
  using Clock = std::chrono::steady_clock;

  Outcome admit(bool user_active, Clock::time_point now);

 private:
  std::deque<Clock::time_point> admitted_;  // within the last second, oldest first
};

}  // namespace velvane::policy
