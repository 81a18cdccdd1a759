#pragma once

// The global show/hide shortcut, Control+Shift+Space.

#include "core/result.h"
#include "platform/global_shortcut.h"
#include "platform/shell.h"

namespace velvane {

inline constexpr platform::Shortcut kShowHideShortcut{
    .modifiers = platform::kControl | platform::kShift,
    .keysym = 0x20 /* space */,
    .id = "toggle-window",
    .description = "Show or hide the Velvane window",
};

// Registers the shortcut with the application's registry and waits for the
// registry's answer.
Outcome setup_hotkeys(platform::Application& app);

// Runs on the registry's thread. A press runs the show/hide toggle on the
// main window, if there is one; a release does nothing.
void handle_shortcut(platform::Application& app, const platform::Shortcut& shortcut,
                     platform::ShortcutState state);

}  // namespace velvane
