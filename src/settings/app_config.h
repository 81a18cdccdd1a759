#pragma once

#include <optional>
#include <string>

namespace velvane {

// The per-user settings record. Field order is the order of the keys in the
// file and of the positional (array) form.
struct AppConfig {
  std::string global_hotkey = "Ctrl+Shift+Space";
  bool start_minimized = false;
  bool always_on_top = false;
  bool compact_mode = false;
  double window_width = 1100.0;
  double window_height = 800.0;
  std::optional<double> window_x;
  std::optional<double> window_y;

  bool operator==(const AppConfig&) const = default;
};

}  // namespace velvane
