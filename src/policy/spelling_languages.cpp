/*
 * Reduces locale names to language and country, then keeps those the caller has a dictionary for,
 * in the order given. The resulting list is never empty.
 */
#include "policy/spelling_languages.h"

#include <algorithm>

namespace velvane {

namespace {

// True for an empty text as well, so callers check the length themselves.
bool all_of_range(std::string_view text, char low, char high) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return c >= low && c <= high; });
}

}  // namespace

std::optional<std::string> language_and_country(std::string_view locale_name) {
  // language[_territory][.codeset][@modifier]
  std::string_view name = locale_name.substr(0, locale_name.find_first_of(".@"));
  const auto underscore = name.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::string_view language = name.substr(0, underscore);
  const std::string_view country = name.substr(underscore + 1);
  if (language.size() < 2 || language.size() > 3 || !all_of_range(language, 'a', 'z'))
    return std::nullopt;
  // Just two capital letters pass, so a numeric region as in "es_419" yields nothing.
  if (country.size() != 2 || !all_of_range(country, 'A', 'Z')) return std::nullopt;
  return std::string(name);
}

std::vector<std::string> spelling_languages(
    const std::vector<std::string>& locale_names,
    const std::function<bool(const std::string&)>& has_dictionary) {
  std::vector<std::string> seen, languages;
  for (const auto& locale_name : locale_names) {
    auto language = language_and_country(locale_name);
    if (!language || std::find(seen.begin(), seen.end(), *language) != seen.end()) continue;
    // Noted before the dictionary check, so "de_DE.UTF-8" and "de_DE" lead to one lookup even when
    // there is no dictionary.
    seen.push_back(*language);
    if (has_dictionary(*language)) languages.push_back(*language);
  }
  // The fallback goes in without asking has_dictionary.
  if (languages.empty()) languages.emplace_back(kFallbackSpellingLanguage);
  return languages;
}

}  // namespace velvane
