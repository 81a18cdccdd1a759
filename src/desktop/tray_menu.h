#pragma once

// The tray indicator "main-tray" and what its menu does.

#include <string_view>

#include "core/result.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace velvane {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kTrayTooltip = "Velvane for Linux";
inline constexpr std::string_view kShowHideItem = "show_hide";
inline constexpr std::string_view kAlwaysOnTopItem = "always_on_top";
inline constexpr std::string_view kCompactModeItem = "compact_mode";
inline constexpr std::string_view kQuitItem = "quit";

// The indicator with its menu, tooltip and handlers bound to `app`. "Always
// on Top" is insensitive where the window system has no keep-above.
platform::TrayIndicator make_tray_indicator(platform::Application& app);

// Builds the indicator and registers it with the application's tray.
Outcome setup_tray(platform::Application& app);

// "quit" ends the process with status 0 at once: no close request, so the
// settings are not written. Every other known id acts on the main window,
// if there is one; unknown ids do nothing.
void handle_tray_menu_event(platform::Application& app, std::string_view id);

// A click on the icon, of any button, up or down, runs the show/hide toggle.
void handle_tray_event(platform::Application& app, const platform::TrayEvent& event);

}  // namespace velvane
