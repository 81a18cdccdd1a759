/*
 * Steps through search matches with wrap-around and words the position.
 */
#include "policy/find_status.h"

namespace velvane::policy {

unsigned step_match(unsigned current, unsigned count, bool forward) {
  if (count == 0) return 0;
  // A position past the end counts as none: 7 of 5 goes forward to 1, back to 5.
  if (current == 0 || current > count) return forward ? 1 : count;
  if (forward) return current == count ? 1 : current + 1;
  return current == 1 ? count : current - 1;
}

std::string match_status(bool searching, unsigned current, unsigned count) {
  if (!searching) return "";
  if (count == 0) return "No matches";
  return std::to_string(current) + " of " + std::to_string(count);
}

}  // namespace velvane::policy
