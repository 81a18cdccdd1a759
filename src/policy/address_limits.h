#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velvane::policy {

// The longest text one argument of a program may hold on Linux: 128 KiB
// with its terminating NUL. A launcher handed a longer address cannot start.
inline constexpr std::size_t kLongestArgument = 128 * 1024 - 1;

// How much of an address a line on standard error names.
inline constexpr std::size_t kShownAddressCharacters = 200;

bool fits_one_argument(std::string_view text);

// The first kShownAddressCharacters characters (code points; a byte that is
// not UTF-8 counts as one) of `address`, then "…" when there was more. A
// UTF-8 sequence is never cut.
std::string shortened_address(std::string_view address);

}  // namespace velvane::policy
