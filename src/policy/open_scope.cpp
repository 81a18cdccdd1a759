#include "policy/open_scope.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/utf8.h"

namespace velvane::policy {

namespace {

struct Range {
  char32_t first, last;
};

// std::regex has no Unicode \w and GLib is not for this layer, so the
// pattern is matched by hand against a table generated from Unicode data.
constexpr Range kWordRanges[] = {
#include "policy/word_ranges.inc"
};

bool is_word_character(char32_t c) {
  const Range* end = std::end(kWordRanges);
  const Range* it =
      std::upper_bound(std::begin(kWordRanges), end, c,
                       [](char32_t value, const Range& r) { return value < r.first; });
  return it != std::begin(kWordRanges) && c <= (it - 1)->last;
}

}  // namespace

bool open_scope_admits(std::string_view address) {
  constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  for (std::string_view prefix : kPrefixes) {
    if (!address.starts_with(prefix)) continue;
    // \w+ followed by .+ holds exactly when one word character comes first
    // and at least one more character of any kind follows it.
    const auto first = decode_utf8(address.substr(prefix.size()));
    if (first && is_word_character(first->code) && address.size() > prefix.size() + first->length) {
      return true;
    }
  }
  return false;
}

}  // namespace velvane::policy
