/*
 * Scans JSON text once, left to right, and blanks out numbers too large for a double. It tells
 * strings from the rest, cuts out each run of number characters and masks the run when it is a
 * well-formed number that overflows. All else is copied unchanged, malformed input included, for
 * the parser to judge.
 */
#include "settings/oversized_numbers.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>

namespace velvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number_char(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    // A leading zero takes no further digits, so 012 fails at the final length test.
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

bool overflows_double(std::string_view number) {
  // Read in the C locale: the decimal point of the user's locale may differ.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(number);
  return std::isinf(strtod_l(copy.c_str(), nullptr, c_locale));
}

}  // namespace

std::string mask_oversized_numbers(std::string_view text) {
  std::string out(text);
  bool in_string = false;
  bool after_first_token = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character too, so that \" does not end the string.
        i += 2;
        continue;
      }
      in_string = c != '"';
      ++i;
      continue;
    }
    if (!is_digit(c) && c != '-') {
      in_string = c == '"';
      after_first_token = after_first_token || !is_json_whitespace(c);
      ++i;
      continue;
    }
    // A run of number characters: one number token when it is well-formed,
    // since well-formed JSON follows a number only by other characters.
    std::size_t end = i;
    while (end < text.size() && is_number_char(text[end])) ++end;
    const std::string_view run = text.substr(i, end - i);
    // A lone top-level number must stay, because the mask would turn it into an empty array, which
    // parse_config accepts.
    if (after_first_token && is_json_number(run) && overflows_double(run)) {
      // 1e999 becomes [] and three spaces. The equal length keeps i valid for both strings, and an
      // overflowing number has more than two characters.
      out.replace(i, run.size(), "[]" + std::string(run.size() - 2, ' '));
    }
    after_first_token = true;
    i = end;
  }
  return out;
}

}  // namespace velvane
