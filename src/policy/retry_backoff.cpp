/*
 * Looks the wait up by attempt number.
 */
#include "policy/retry_backoff.h"

#include <array>

namespace velvane::policy {

std::chrono::seconds retry_delay(unsigned attempt) {
  static constexpr std::array<int, 4> kFirstDelays{2, 5, 10, 30};
  // Attempt 3 gives 30 seconds; attempt 4 is past the table.
  if (attempt < kFirstDelays.size()) return std::chrono::seconds(kFirstDelays[attempt]);
  return std::chrono::seconds(60);
}

}  // namespace velvane::policy
