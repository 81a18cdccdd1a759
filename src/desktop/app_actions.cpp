#include "desktop/app_actions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/main_window_lookup.h"
#include "desktop/window_ops.h"
#include "desktop/window_toggles.h"

namespace velvane {

void present_main_window(platform::Application& app) {
  auto window = find_main_window(app);
  if (!window) return;
  (void)window_show(*window);
  (void)window_focus(*window);
}

platform::InstanceActions make_instance_actions() {
  const auto quit = [](platform::Application&) { quit_now(); };
  return {
      // A launch that had the bus start the program is that start, hidden
      // when the settings say so, as when started from the command line.
      .activate = {.run = present_main_window, .run_at_start = {}},
      .actions =
          {
              {std::string(kShowAction), {present_main_window, present_main_window}},
              // Before the start there was no window to see: a toggle shows it.
              {std::string(kToggleAction), {toggle_main_window, present_main_window}},
              {std::string(kQuitAction), {quit, quit}},
          },
  };
}

void quit_now() {
  std::fflush(nullptr);
  std::_Exit(0);  // no destructors, no close request: nothing is written
}

}  // namespace velvane
