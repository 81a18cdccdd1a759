#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velvane::policy {

// A colour as GTK resolves it: channels from 0 to 1.
struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// Whether a background colour is dark: white text would stand out on it
// better than black (its relative luminance is below the point where the
// two contrasts meet). Empty for a fully transparent colour, which says
// nothing about the theme.
std::optional<bool> is_dark_background(const Rgba& colour);

// Whether the web engine tells pages prefers-color-scheme: dark, which it
// reads from GTK's settings by name: the application's preference for a
// dark theme, a theme named as a dark variant ("Adwaita-dark", "Arc-Dark")
// or a dark variant asked for in GTK_THEME ("Adwaita:dark").
bool engine_sees_dark(bool prefer_dark_theme, std::string_view theme_name,
                      std::string_view gtk_theme);

// Whether a window shows its dark background before its page paints: when
// GTK's resolved style is dark (whatever made it so, a theme dark by its
// colours alone among them), and when the page will be dark, even where
// the theme it names is not installed and GTK draws light.
bool window_is_dark(bool engine_dark, std::optional<bool> style_dark);

// The desktop's colour scheme as the desktop portal states it
// (org.freedesktop.appearance color-scheme): 0 no preference, 1 dark,
// 2 light.
enum class DesktopScheme { ThemeDecides, Dark };

// Only 1 asks for dark colours. No preference, a preference for light, a
// value this program does not know and no answer at all leave it to the
// GTK theme and the user's own GTK settings.
DesktopScheme desktop_scheme(std::optional<std::uint32_t> color_scheme);

}  // namespace velvane::policy
