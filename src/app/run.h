#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "policy/launch_mode.h"

namespace velvane {

// The whole life of the process: claims the program's name on the session
// bus (a second launch hands over to the first and ends there), reads the
// settings, assembles the application and runs its event loop. Ends the
// process; never returns.
// `tray_libraries`, when not empty, are tried instead of the usual tray
// libraries: lets tests run the program without one. `mode` is Service when
// D-Bus activation started the process.
[[noreturn]] void run_application(std::string_view start_address,
                                  std::vector<std::string> tray_libraries = {},
                                  LaunchMode mode = LaunchMode::Normal);

[[noreturn]] inline void run(LaunchMode mode) { run_application(kServiceStartAddress, {}, mode); }

}  // namespace velvane
