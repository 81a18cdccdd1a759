#pragma once

#include <memory>
#include <string_view>

#include "core/result.h"
#include "desktop/main_window_lookup.h"
#include "platform/shell.h"

namespace velvane {

inline constexpr std::string_view kMainWindowTitle = "Velvane for Linux";
inline constexpr std::string_view kServiceStartAddress = "https://chatgpt.com/";
inline constexpr platform::LogicalSize kMainWindowMinSize{480, 400};
// The service page's background, light and dark: the window shows it until
// the page paints.
inline constexpr platform::SchemeColours kServiceBackground{0xffffff, 0x212121};

// Builds the main window on `start_address` (the service's, in the program).
Result<std::shared_ptr<platform::Window>> build_main_window(
    platform::Application& app, std::string_view start_address = kServiceStartAddress);

}  // namespace velvane
