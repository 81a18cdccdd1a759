#pragma once

// The three toggles that the tray menu and the global shortcut run on the
// main window. Each decides from the window's state at that moment and
// ignores failed commands.

#include "core/result.h"
#include "platform/shell.h"

namespace velvane {

inline constexpr platform::LogicalSize kCompactSize{480, 700};
// Windows at most this many logical pixels wide count as compact.
inline constexpr double kCompactWidthLimit = 600;

// Hides a visible window; shows and focuses it otherwise, also when its
// visibility cannot be read.
void toggle_visibility(platform::Window& window);
// The same on the main window, if there is one: the tray's Show/Hide, the
// shortcut and the "toggle" action.
void toggle_main_window(platform::Application& app);

// The size the compact toggle gives a window of `size` (physical pixels) at
// `scale`: the normal size for a compact window, the compact size for a wide
// one or one whose size cannot be read. An unreadable scale counts as 1.
platform::LogicalSize compact_toggle_size(const Result<platform::PhysicalSize>& size,
                                          const Result<double>& scale);
void toggle_compact(platform::Window& window);

// Flips keep-above; an unreadable state counts as off.
void toggle_always_on_top(platform::Window& window);

}  // namespace velvane
