/*
 * Bounds an address in bytes for a program's argument and in code points for a diagnostic line.
 */
#include "policy/address_limits.h"

#include "core/utf8.h"

namespace velvane::policy {

bool fits_one_argument(std::string_view text) { return text.size() <= kLongestArgument; }

std::string shortened_address(std::string_view address) {
  std::size_t end = 0;
  for (std::size_t shown = 0; shown < kShownAddressCharacters && end < address.size(); ++shown) {
    const auto c = decode_utf8(address.substr(end));
    // An undecodable byte still advances `end`, so the loop moves on.
    end += c ? c->length : 1;
  }
  if (end == address.size()) return std::string(address);
  return std::string(address.substr(0, end)) + "\u2026";
}

}  // namespace velvane::policy
