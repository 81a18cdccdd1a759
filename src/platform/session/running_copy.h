#pragma once

#include <string>

namespace velvane::platform {

// Asks the copy of the program that owns `id` on the session bus to present
// its window, as a second launch of its GtkApplication would: the desktop's
// startup id goes along, so that the window manager lets it take the focus.
// Needs neither GTK nor a display. False when there is no session bus, no
// copy owns the name or the copy did not answer: the program then starts
// in full, and its own claim of the name decides.
bool present_running_copy(const std::string& id);

}  // namespace velvane::platform
