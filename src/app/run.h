#pragma once

#include <string_view>

#include "app/main_window.h"

namespace velvane {

// The whole life of the process: reads the settings, assembles the
// application and runs its event loop. Ends the process; never returns.
[[noreturn]] void run_application(std::string_view start_address);

[[noreturn]] inline void run() { run_application(kServiceStartAddress); }

}  // namespace velvane
