/*
 * Parses the input, renders the accepted record and parses that text again, returning an Error
 * that carries the rendered text at the first check that fails. Input that the first parse refuses
 * counts as a pass.
 */
#include "fuzz/config_round_trip.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "settings/config_text.h"

namespace velvane {

namespace {

// Compares bit patterns because == would take 0.0 and -0.0 as equal, and a NaN as different from
// itself.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Two empty optionals match. The values are read only when both are present, since has_value() was
// compared first.
bool same_bits(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}

bool identical(const AppConfig& a, const AppConfig& b) {
  return a.global_hotkey == b.global_hotkey && a.start_minimized == b.start_minimized &&
         a.always_on_top == b.always_on_top && a.compact_mode == b.compact_mode &&
         same_bits(a.window_width, b.window_width) && same_bits(a.window_height, b.window_height) &&
         same_bits(a.window_x, b.window_x) && same_bits(a.window_y, b.window_y);
}

}  // namespace

Outcome check_config_round_trip(std::string_view input) {
  (void)is_valid_utf8(input);
  auto first = parse_config(input);
  if (!first) return {};

  const std::string text = render_config(*first);
  if (!is_valid_utf8(text)) return Error{"rendered text is not valid UTF-8:\n" + text};
  auto second = parse_config(text);
  if (!second) return Error{"rendered text does not read back:\n" + text};
  if (!identical(*first, *second)) return Error{"rendered text reads back differently:\n" + text};
  if (render_config(*second) != text) return Error{"second rendering differs from:\n" + text};
  return {};
}

}  // namespace velvane
