#pragma once

// The main window as the tray, the shortcut and the actions reach it: by
// its label, at its normal size, the one the compact toggle returns to.

#include <memory>
#include <string_view>

#include "platform/shell.h"

namespace velvane {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr platform::LogicalSize kMainWindowSize{1100, 800};

// The window labelled "main", or null before it is built and after it is gone.
inline std::shared_ptr<platform::Window> find_main_window(platform::Application& app) {
  return app.find_window(kMainWindowLabel);
}

}  // namespace velvane
