#pragma once

#include "platform/shell.h"

namespace velvane {

// The main window's page-load hook: on every finished load of a top-level
// document, hands the message virtualization script and then the code-copy
// script to the page. A script that cannot be handed over is dropped
// silently; the next one still goes. A started load does nothing.
void run_page_load_scripts(platform::Window& window, platform::PageLoadEvent event);

}  // namespace velvane
