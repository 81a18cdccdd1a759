// Which resolved background colours count as dark, and which of the desktop
// portal's colour-scheme values ask for dark colours.

#include "policy/colour_scheme.h"

#include <gtest/gtest.h>

namespace velvane::policy {
namespace {

// Splits 0xRRGGBB into channels from 0 to 1, so 0x80 becomes 128/255, about 0.502. Colours are
// opaque unless an alpha is given.
Rgba hex(std::uint32_t rgb, double alpha = 1) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

// The border lies between luminance 0.17, still dark, and 0.184, no longer dark, so mid grey
// already counts as light. Luminance weighs the channels unequally: pure green gives 0.72, while
// pure blue gives so little that it is dark. Partial transparency does not change the answer, but
// alpha 0 yields none.
TEST(ColourScheme, DarkBackgroundsByLuminance) {
  struct Case {
    const char* what;
    Rgba colour;
    std::optional<bool> dark;
  } cases[] = {
      {"Adwaita", hex(0xf6f5f4), false},
      {"Adwaita dark", hex(0x353535), true},
      {"HighContrast", hex(0xffffff), false},
      {"HighContrastInverse", hex(0x000000), true},
      {"the service's dark page", hex(0x212121), true},
      {"mid grey 0x808080, luminance 0.22", hex(0x808080), false},
      {"0x737373, luminance 0.17", hex(0x737373), true},
      {"0x777777, luminance 0.184", hex(0x777777), false},
      {"saturated blue: dark, though its channels add up high", hex(0x0000ff), true},
      {"saturated yellow", hex(0xffff00), false},
      {"green, luminance 0.72", hex(0x00ff00), false},
      {"half transparent dark", hex(0x202020, 0.5), true},
      {"fully transparent: says nothing", hex(0x000000, 0), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dark_background(c.colour), c.dark) << c.what;
}

// A dark preference is enough by itself. Otherwise the theme name must end in "-dark", in either
// case, or GTK_THEME must carry the ":dark" variant. The two spellings are not interchangeable:
// each one is ignored in the other's place.
TEST(ColourScheme, WhatTheEngineReadsAsDarkAndWhatTheWindowShows) {
  struct Case {
    bool prefer_dark;
    const char* theme;
    const char* gtk_theme;  // the environment's GTK_THEME
    bool engine;
  } cases[] = {
      {false, "Adwaita", "", false},       {true, "Adwaita", "", true},
      {false, "Adwaita-dark", "", true},   {false, "Arc-Dark", "", true},
      {false, "Adwaita", "Adwaita:dark", true},
      {false, "Darkish", "", false},       {false, "dark-Adwaita", "", false},
      {false, "Adwaita:dark", "", false},  // a variant only in GTK_THEME
      {false, "Adwaita", "Adwaita-dark", false},
      {false, "HighContrastInverse", "", false},
      {false, "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine_sees_dark(c.prefer_dark, c.theme, c.gtk_theme), c.engine)
        << c.prefer_dark << " " << c.theme << " " << c.gtk_theme;
  }

  // Either reading is enough to make the window dark. A style with no answer leaves the engine's
  // reading in force.
  const std::tuple<bool, std::optional<bool>, bool> windows[] = {
      // the engine's reading, the style's, the window's
      {false, false, false},       {false, true, true}, {true, false, true},
      {true, true, true},          {false, std::nullopt, false},
      {true, std::nullopt, true},
  };
  for (auto [engine, style, want] : windows) {
    EXPECT_EQ(window_is_dark(engine, style), want) << engine << " " << style.value_or(-1);
  }
}

// The portal defines 1 as a preference for dark and 2 as one for light. Even the light preference
// leaves the decision to the theme, as do unknown values and a missing answer.
TEST(ColourScheme, OnlyThePortalsDarkValueAsksForDark) {
  const std::pair<std::optional<std::uint32_t>, DesktopScheme> cases[] = {
      {1u, DesktopScheme::Dark},
      {0u, DesktopScheme::ThemeDecides},
      {2u, DesktopScheme::ThemeDecides},
      {3u, DesktopScheme::ThemeDecides},
      {0xffffffffu, DesktopScheme::ThemeDecides},
      {std::nullopt, DesktopScheme::ThemeDecides},
  };
  for (auto [value, want] : cases) {
    EXPECT_EQ(desktop_scheme(value), want) << (value ? std::to_string(*value) : "no answer");
  }
}

}  // namespace
}  // namespace velvane::policy
