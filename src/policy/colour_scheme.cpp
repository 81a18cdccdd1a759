#include "policy/colour_scheme.h"

#include <cmath>

namespace velvane::policy {

namespace {

// An sRGB channel made linear, as relative luminance is defined on.
double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

std::optional<bool> is_dark_background(const Rgba& colour) {
  if (colour.alpha <= 0) return std::nullopt;
  const double luminance =
      0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
  // Contrast with white, (1 + 0.05) / (L + 0.05), equals contrast with
  // black, (L + 0.05) / 0.05, at L = sqrt(0.0525) - 0.05, about 0.179.
  return luminance < std::sqrt(1.05 * 0.05) - 0.05;
}

bool engine_sees_dark(bool prefer_dark_theme, std::string_view theme_name,
                      std::string_view gtk_theme) {
  return prefer_dark_theme || theme_name.ends_with("-dark") || theme_name.ends_with("-Dark") ||
         gtk_theme.ends_with(":dark");
}

bool window_is_dark(bool engine_dark, std::optional<bool> style_dark) {
  return engine_dark || style_dark.value_or(false);
}

DesktopScheme desktop_scheme(std::optional<std::uint32_t> color_scheme) {
  return color_scheme == 1u ? DesktopScheme::Dark : DesktopScheme::ThemeDecides;
}

}  // namespace velvane::policy
