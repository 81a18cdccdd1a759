#pragma once

#include <chrono>

namespace velvane::policy {

// The wait before the automatic retry number `attempt` (0 for the first) of
// a page that failed to load: 2, 5, 10, 30 seconds, then every 60 seconds.
std::chrono::seconds retry_delay(unsigned attempt);

}  // namespace velvane::policy
