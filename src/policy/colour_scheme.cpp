/*
 * Either GTK's dark preference or a theme name's ending is enough; the endings are case-sensitive,
 * so "Adwaita-DARK" does not match.
 */
#include "policy/colour_scheme.h"

namespace velvane::policy {

bool gtk_theme_is_dark(bool prefer_dark_theme, std::string_view theme_name) {
  return prefer_dark_theme || theme_name.ends_with("-dark") || theme_name.ends_with("-Dark") ||
         theme_name.ends_with(":dark");
}

}  // namespace velvane::policy
