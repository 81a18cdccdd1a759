#pragma once

// The tray facility as the application sees it: one indicator with an id, a
// menu of plain items and separators, a tooltip and the handlers for menu
// activations and clicks on the icon. Free of GTK.

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"

namespace velvane::platform {

struct TrayMenuItem {
  std::string id;  // handed back, byte for byte, when the item is chosen
  std::string label;
  bool enabled = true;
};

struct TraySeparator {};

using TrayMenuEntry = std::variant<TrayMenuItem, TraySeparator>;

// What happens to the icon itself. Not every tray reports these.
struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  int button = 1;     // clicks only
  bool down = false;  // clicks only: pressed or released
};

using TrayMenuHandler = std::function<void(const std::string& id)>;
using TrayEventHandler = std::function<void(const TrayEvent& event)>;

struct TrayIndicator {
  std::string id;
  std::vector<TrayMenuEntry> menu;
  std::string tooltip;
  TrayMenuHandler on_menu_event;
  TrayEventHandler on_tray_event;
};

// Holds the indicators it built for the life of the process. UI thread only;
// the handlers are called on the UI thread.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual Outcome add_indicator(TrayIndicator indicator) = 0;
};

}  // namespace velvane::platform
