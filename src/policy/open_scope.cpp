#include "policy/open_scope.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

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

// Decodes the UTF-8 sequence at the start of `text`; nothing when it is not
// valid UTF-8. `length` receives its size in bytes.
std::optional<char32_t> decode_first(std::string_view text, std::size_t& length) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  char32_t c;
  char32_t min;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

}  // namespace

bool open_scope_admits(std::string_view address) {
  constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  for (std::string_view prefix : kPrefixes) {
    if (!address.starts_with(prefix)) continue;
    // \w+ followed by .+ holds exactly when one word character comes first
    // and at least one more character of any kind follows it.
    std::size_t length = 0;
    const auto first = decode_first(address.substr(prefix.size()), length);
    if (first && is_word_character(*first) && address.size() > prefix.size() + length) {
      return true;
    }
  }
  return false;
}

}  // namespace velvane::policy
