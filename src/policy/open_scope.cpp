#include "policy/open_scope.h"

#include <array>

namespace velvane::policy {

namespace {

// ASCII word characters; bytes of other letters (UTF-8) count as well.
bool is_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

}  // namespace

bool open_scope_admits(std::string_view address) {
  static constexpr std::array<std::string_view, 4> kPrefixes{"mailto:", "tel:", "http://",
                                                             "https://"};
  for (std::string_view prefix : kPrefixes) {
    if (!address.starts_with(prefix)) continue;
    const std::string_view rest = address.substr(prefix.size());
    if (rest.size() >= 2 && is_word(static_cast<unsigned char>(rest[0]))) return true;
  }
  return false;
}

}  // namespace velvane::policy
