#include "desktop/app_actions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/window_ops.h"
#include "desktop/window_toggles.h"

namespace velvane {

void present_main_window(platform::Application& app) {
  auto window = find_main_window(app);
  if (!window) return;
  (void)window_show(*window);
  (void)window_focus(*window);
}

platform::InstanceActions make_instance_actions() {
  return {
      .activate = present_main_window,
      .actions =
          {
              {std::string(kShowAction), present_main_window},
              {std::string(kToggleAction), toggle_main_window},
              {std::string(kQuitAction), [](platform::Application&) { quit_now(); }},
          },
  };
}

void quit_now() {
  std::fflush(nullptr);
  std::_Exit(0);  // no destructors, no close request: nothing is written
}

}  // namespace velvane
