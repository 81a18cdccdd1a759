#pragma once

#include <string>

namespace velvane::policy {

// The current match (1-based, 0 for none) after moving from `current` to the
// next or previous of `count` matches; the search wraps at either end.
unsigned step_match(unsigned current, unsigned count, bool forward);

// The find bar's count: "2 of 5", "No matches", or nothing for an empty
// search.
std::string match_status(bool searching, unsigned current, unsigned count);

}  // namespace velvane::policy
