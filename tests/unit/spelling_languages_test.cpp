/*
 * Runs tables of locale names through two functions. The first cuts a single name down to its
 * language and country, or gives nothing when either is missing or malformed. The second turns a
 * whole list of names into the installed dictionaries to use, with the test supplying the look-up
 * of what is installed.
 */
#include "policy/spelling_languages.h"

#include <gtest/gtest.h>

#include <set>

namespace velvane {
namespace {

using Names = std::vector<std::string>;

TEST(SpellingLanguages, LanguageAndCountry) {
  struct Case {
    const char* locale;
    std::optional<std::string> want;
  };
  // Encoding and modifier are dropped, so "de_DE.UTF-8@euro" gives "de_DE". The case of the
  // letters counts, a numeric region such as "419" is refused, and so is a name with path
  // characters.
  const Case cases[] = {
      {"de_DE.UTF-8@euro", "de_DE"},
      {"de_DE@euro", "de_DE"},
      {"en_US.UTF-8", "en_US"},
      {"pt_BR", "pt_BR"},
      {"ast_ES.UTF-8", "ast_ES"},
      {"de", std::nullopt},
      {"de.UTF-8", std::nullopt},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"", std::nullopt},
      {"_DE", std::nullopt},
      {"de_", std::nullopt},
      {"DE_de", std::nullopt},
      {"es_419", std::nullopt},
      {"../x_YY", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(language_and_country(c.locale), c.want) << c.locale;
}

TEST(SpellingLanguages, FromLocaleNames) {
  const std::set<std::string> installed = {"en_US", "de_DE", "fr_FR"};
  auto has = [&](const std::string& language) { return installed.contains(language); };
  struct Case {
    Names names;  // as g_get_language_names() gives them
    Names want;
  };
  // In the last case nl_NL is not installed and is skipped, and de_DE.UTF-8 comes down to the
  // de_DE already listed, which leaves three names.
  const Case cases[] = {
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE.UTF-8", "de_DE", "de.UTF-8@euro", "de@euro",
        "de.UTF-8", "de", "C"},
       {"de_DE"}},
      {{"fr_FR.UTF-8", "fr_FR", "fr", "en_US.UTF-8", "en_US", "en", "C"}, {"fr_FR", "en_US"}},
      // No dictionary for the user's language: the fallback.
      {{"nl_NL.UTF-8", "nl_NL", "nl", "C"}, {"en_US"}},
      {{"C.UTF-8", "C"}, {"en_US"}},
      {{"C"}, {"en_US"}},
      {{}, {"en_US"}},
      // Installed ones kept, in order, each once.
      {{"nl_NL", "de_DE", "en_US", "de_DE.UTF-8", "fr_FR"}, {"de_DE", "en_US", "fr_FR"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_languages(c.names, has), c.want) << ::testing::PrintToString(c.names);
  }
}

}  // namespace
}  // namespace velvane
