#include "policy/download_names.h"

#include <cstdint>

#include "core/utf8.h"

namespace velvane {

namespace {

constexpr std::string_view kDefaultName = "download";
constexpr unsigned kMaxNumber = 10000;

// C0 and C1 control characters and DEL, given as one code point's bytes.
bool is_control(std::string_view character) {
  const auto lead = static_cast<std::uint8_t>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  return character.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(character[1]) < 0xA0;
}

// The longest prefix of `text` of at most `max_bytes` that ends between
// UTF-8 sequences (`text` is valid UTF-8).
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits at the last dot that is not the first character: "a.tar.gz" ->
// {"a.tar", ".gz"}. Extensions longer than a quarter of the limit count as
// part of the stem, so shortening never eats the whole stem.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name,
                                                              std::size_t max_bytes) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > max_bytes / 4)
    return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  // Only the last component: no directory part, in either slash.
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

  std::string clean;
  while (!suggested.empty()) {
    const auto decoded = decode_utf8(suggested);
    const std::size_t length = decoded ? decoded->length : 1;
    const std::string_view character = suggested.substr(0, length);
    clean += !decoded || is_control(character) ? std::string_view("_") : character;
    suggested.remove_prefix(length);
  }

  std::string_view name = trim_blanks(clean);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);  // no hidden files
  name = trim_blanks(name);
  if (name.empty()) return std::string(kDefaultName);
  return numbered_file_name(name, 0, kMaxFileNameBytes);
}

std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes) {
  const auto [stem, extension] = split_extension(name, max_bytes);
  const std::string number = n == 0 ? "" : " (" + std::to_string(n) + ")";
  const std::size_t tail = number.size() + extension.size();
  const std::size_t room = max_bytes > tail ? max_bytes - tail : 0;
  const std::string_view kept = utf8_prefix(stem, room);
  std::string result(kept.size() < stem.size() ? trim_blanks(kept) : kept);
  if (result.empty()) result = utf8_prefix(kDefaultName, room);
  return result + number + std::string(extension);
}

Result<std::string> claim_free_name(std::string_view name, std::size_t max_bytes,
                                    const std::function<Result<bool>(const std::string&)>& claim) {
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    std::string candidate = numbered_file_name(name, n, max_bytes);
    auto claimed = claim(candidate);
    if (!claimed) return claimed.error();
    if (*claimed) return candidate;
  }
  return Error{"no free name for " + std::string(name)};
}

}  // namespace velvane
