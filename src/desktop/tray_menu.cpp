/*
 * Puts the program in the desktop's tray and routes what the user does there. Setup builds the
 * indicator with its menu and two callbacks; a menu choice comes back as the item's id and is
 * matched to quitting or to a toggle, while a click goes to the show/hide toggle. The window is
 * looked up at each event and not kept, since the tray is set up before the window exists.
 */
#include "desktop/tray_menu.h"

#include <string>

#include "desktop/app_actions.h"
#include "desktop/main_window_lookup.h"
#include "desktop/window_toggles.h"

namespace velvane {

namespace {

platform::TrayMenuItem item(std::string_view id, std::string_view label, bool enabled = true) {
  return {.id = std::string(id), .label = std::string(label), .enabled = enabled};
}

}  // namespace

// Both callbacks keep a reference to `app`, which must therefore outlive the indicator.
platform::TrayIndicator make_tray_indicator(platform::Application& app) {
  return {
      .id = std::string(kTrayId),
      .menu =
          {
              item(kShowHideItem, "Show/Hide"),
              // Kept in place where the window system cannot do it, but greyed.
              item(kAlwaysOnTopItem, "Always on Top", app.window_system().keeps_above),
              item(kCompactModeItem, "Compact Mode"),
              platform::TraySeparator{},
              item(kQuitItem, "Quit"),
          },
      .tooltip = std::string(kTrayTooltip),
      .on_menu_event = [&app](const std::string& id) { handle_tray_menu_event(app, id); },
      .on_tray_event = [&app](const platform::TrayEvent& event) { handle_tray_event(app, event); },
  };
}

Outcome setup_tray(platform::Application& app) {
  platform::Tray* tray = app.tray();
  // The setup step prints this error and startup goes on without the tray.
  if (!tray) return Error{"this shell has no tray"};
  return tray->add_indicator(make_tray_indicator(app));
}

void handle_tray_menu_event(platform::Application& app, std::string_view id) {
  // Quitting comes first because it needs no window, and the call does not return.
  if (id == kQuitItem) quit_now();

  void (*toggle)(platform::Window&) = nullptr;
  if (id == kShowHideItem) {
    toggle = toggle_visibility;
  } else if (id == kCompactModeItem) {
    toggle = toggle_compact;
  } else if (id == kAlwaysOnTopItem) {
    toggle = toggle_always_on_top;
  } else {
    return;
  }
  if (auto window = find_main_window(app)) toggle(*window);
}

void handle_tray_event(platform::Application& app, const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEvent::Kind::Click) toggle_main_window(app);
}

}  // namespace velvane
