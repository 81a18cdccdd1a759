// Which GTK settings ask for dark colours.

#include "policy/colour_scheme.h"

#include <gtest/gtest.h>

namespace velvane::policy {
namespace {

// Either the preference or the theme's name is enough. The name counts when it ends in a separate
// word for dark, as in Arc-Dark or Adwaita:dark, but not in Darkish or dark-Adwaita.
TEST(ColourScheme, DarkByPreferenceOrByTheThemesName) {
  struct Case {
    bool prefer_dark;
    const char* theme;
    bool dark;
  } cases[] = {
      {false, "Adwaita", false},      {true, "Adwaita", true},
      {false, "Adwaita-dark", true},  {false, "Arc-Dark", true},
      {false, "Adwaita:dark", true},  {false, "Darkish", false},
      {false, "dark-Adwaita", false}, {false, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtk_theme_is_dark(c.prefer_dark, c.theme), c.dark) << c.theme << " " << c.prefer_dark;
  }
}

}  // namespace
}  // namespace velvane::policy
