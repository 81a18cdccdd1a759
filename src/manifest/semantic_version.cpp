/*
 * Converts between version text and its parts. The parser eats a string_view from the front: small
 * helpers strip what they matched and return false on a mismatch, then whatever follows the third
 * number is split into pre-release and build.
 */
#include "manifest/semantic_version.h"

#include <charconv>

namespace velvane {

namespace {

bool take_number(std::string_view& text, std::uint64_t& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // For an unsigned type from_chars accepts no sign or leading blank, and it reports overflow
  // through ec, so all of these fail.
  auto [ptr, ec] = std::from_chars(begin, end, out);
  if (ec != std::errc() || ptr == begin) return false;
  if (ptr - begin > 1 && *begin == '0') return false;  // no leading zeros
  text.remove_prefix(static_cast<std::size_t>(ptr - begin));
  return true;
}

bool take_dot(std::string_view& text) {
  if (!text.starts_with('.')) return false;
  text.remove_prefix(1);
  return true;
}

bool is_identifier_text(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || (c == '.' && text[i - 1] != '.');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  if (!take_number(text, v.major) || !take_dot(text) || !take_number(text, v.minor) ||
      !take_dot(text) || !take_number(text, v.patch)) {
    return Error{"invalid version number"};
  }
  std::string_view rest = text;
  // The plus is found before any hyphen is looked at, because build text may hold hyphens:
  // "1.0.0+a-b" has build "a-b" and no pre-release.
  const auto plus = rest.find('+');
  std::string_view build = plus == std::string_view::npos ? "" : rest.substr(plus + 1);
  rest = rest.substr(0, plus);
  if (rest.starts_with('-')) {
    rest.remove_prefix(1);
    if (!is_identifier_text(rest)) return Error{"invalid pre-release"};
    v.pre_release = rest;
  } else if (!rest.empty()) {
    return Error{"invalid version number"};
  }
  if (plus != std::string_view::npos) {
    if (!is_identifier_text(build)) return Error{"invalid build metadata"};
    v.build = build;
  }
  return v;
}

std::string to_string(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace velvane
