/*
 * Ties the global shortcut to the main window's toggle: setup leaves a callback with the registry,
 * which passes key events on to handle_shortcut.
 */
#include "desktop/hotkeys.h"

#include "desktop/window_toggles.h"

namespace velvane {

Outcome setup_hotkeys(platform::Application& app) {
  platform::GlobalShortcutRegistry* registry = app.global_shortcuts();
  if (!registry) return Error{"no global shortcut registry was registered"};
  // The callback holds a reference to the application, which must therefore outlive the
  // registration.
  return registry->register_shortcut(
      kShowHideShortcut, [&app](const platform::Shortcut& shortcut, platform::ShortcutState state) {
        handle_shortcut(app, shortcut, state);
      });
}

void handle_shortcut(platform::Application& app, const platform::Shortcut&,
                     platform::ShortcutState state) {
  if (state == platform::ShortcutState::Released) return;
  toggle_main_window(app);
}

}  // namespace velvane
