#pragma once

// What a second launch and the desktop's application actions do: "show",
// "toggle" and "quit", as `gapplication action <id> <name>` sends them.

#include <string_view>

#include "platform/instance_actions.h"
#include "platform/shell.h"

namespace velvane {

inline constexpr std::string_view kShowAction = "show";
inline constexpr std::string_view kToggleAction = "toggle";
inline constexpr std::string_view kQuitAction = "quit";

// Shows the main window, if there is one, raises it and gives it the focus.
// A second launch and "show" do this.
void present_main_window(platform::Application& app);

// "toggle" is the tray's Show/Hide and the shortcut; "quit" the tray's Quit.
// When one of them, or a launch, is what had the bus start the program, the
// program first starts as it would on its own; then "show" and "toggle"
// present the window and a launch does nothing more.
platform::InstanceActions make_instance_actions();

// Ends the process with status 0 at once: no close request, so the
// settings are not written.
[[noreturn]] void quit_now();

}  // namespace velvane
