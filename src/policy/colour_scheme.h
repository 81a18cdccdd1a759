#pragma once

#include <string_view>

namespace velvane::policy {

// Whether GTK's settings ask for dark colours: the application's preference
// for a dark theme, or a theme named as a dark variant ("Adwaita-dark",
// "Adwaita:dark"), as the web engine reads them for prefers-color-scheme.
bool gtk_theme_is_dark(bool prefer_dark_theme, std::string_view theme_name);

}  // namespace velvane::policy
