#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "settings/app_config.h"

namespace velvane {

// The canonical file text: eight keys, two-space indent, no final newline.
std::string render_config(const AppConfig& config);

// Strict reader for the settings document (object or positional array form).
// Any violation fails the whole document.
Result<AppConfig> parse_config(std::string_view text);

// Shortest round-trip decimal, always with a fractional part; null when not
// finite.
std::string format_json_number(double value);

bool is_valid_utf8(std::string_view bytes);

}  // namespace velvane
