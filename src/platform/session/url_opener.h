#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velvane::platform {

// Hands `address` to the desktop's default handler: the first launcher that
// starts of xdg-open, gio open, gnome-open and kde-open (wslview first under
// WSL), else GIO's default application for the address. The launcher runs
// detached and is never waited for. An address too long for one program
// argument is not tried. When nothing opened the address, one line
// "[open] no program could open: " and the address without its query and
// fragment, shortened to its first 200 characters, goes to standard error.
Outcome open_url(std::string_view address);

// Starts `argv` (argv[0] looked up on PATH) detached: its own session, its
// standard streams on /dev/null, reaped without anyone waiting for it.
Outcome launch_detached(const std::vector<std::string>& argv);

}  // namespace velvane::platform
