#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velvane {

inline constexpr std::string_view kFallbackSpellingLanguage = "en_US";

// "de_DE" from a locale name such as "de_DE.UTF-8@euro"; nothing for names
// without a country ("de", "C", "POSIX").
std::optional<std::string> language_and_country(std::string_view locale_name);

// The spell-checking languages for the user's locale names, most preferred
// first: their language_country forms, each once, those with a dictionary;
// the fallback language when none is left.
std::vector<std::string> spelling_languages(
    const std::vector<std::string>& locale_names,
    const std::function<bool(const std::string&)>& has_dictionary);

}  // namespace velvane
