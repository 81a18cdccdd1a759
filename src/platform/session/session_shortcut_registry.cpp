/*
 * Chooses how global shortcuts are obtained in the current desktop session. An X11 session gets
 * the X11 registry directly. A Wayland one gets a wrapper that tries the portal for each shortcut
 * and turns to an X11 registry only after a refusal, carrying the portal's error into the message
 * the user sees.
 */
#include "platform/session/session_shortcut_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/session/portal_shortcut_registry.h"
#include "platform/session/x11_shortcut_registry.h"

namespace velvane::platform {

namespace {

class PortalFirstRegistry final : public GlobalShortcutRegistry {
 public:
  PortalFirstRegistry(std::unique_ptr<GlobalShortcutRegistry> portal, RegistryFactory x11,
                      std::string app_id)
      : portal_(std::move(portal)), make_x11_(std::move(x11)), app_id_(std::move(app_id)) {}

  // The portal gets a copy of the handler because the X11 attempt may still need it; that attempt
  // is the last use, so it takes the original.
  Outcome register_shortcut(Shortcut shortcut, ShortcutHandler handler) override {
    // Bound by the portal, the key is never grabbed as well: one press
    // would toggle twice.
    Outcome portal = portal_->register_shortcut(shortcut, handler);
    if (portal) return portal;

    const std::string why = "no shortcut from the desktop portal (" + portal.error().message +
                            "). Bind it in the desktop's settings to: " + toggle_command(app_id_);
    // Made at the first refusal and then kept, so later refused shortcuts share one X11 registry.
    if (!x11_) x11_ = make_x11_();
    Outcome grabbed = x11_->register_shortcut(shortcut, std::move(handler));
    if (!grabbed) return Error{grabbed.error().message + "; " + why};
    std::fprintf(stderr,
                 "[hotkeys] the shortcut is grabbed on X11 and works only while an X11 window has "
                 "the focus: %s\n",
                 why.c_str());
    return {};
  }

 private:
  std::unique_ptr<GlobalShortcutRegistry> portal_;
  RegistryFactory make_x11_;
  std::string app_id_;
  std::unique_ptr<GlobalShortcutRegistry> x11_;  // made only when the portal fails
};

}  // namespace

bool is_wayland_session(const char* session_type, const char* wayland_display) {
  // Either sign is enough: "tty" with WAYLAND_DISPLAY "wayland-0" gives true, while "x11" with an
  // unset or empty display gives false.
  return (session_type && std::strcmp(session_type, "wayland") == 0) ||
         (wayland_display && *wayland_display);
}

std::string toggle_command(std::string_view app_id) {
  return "gapplication action " + std::string(app_id) + " toggle";
}

std::unique_ptr<GlobalShortcutRegistry> make_portal_first_registry(
    std::unique_ptr<GlobalShortcutRegistry> portal, RegistryFactory x11, std::string app_id) {
  return std::make_unique<PortalFirstRegistry>(std::move(portal), std::move(x11),
                                               std::move(app_id));
}

std::unique_ptr<GlobalShortcutRegistry> make_session_shortcut_registry(std::string app_id) {
  if (!is_wayland_session(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"))) {
    return make_x11_shortcut_registry();
  }
  // `app_id` is copied here because it is moved into the wrapper in the next statement.
  auto portal = make_portal_shortcut_registry({.app_id = app_id, .bus_address = {}});
  return make_portal_first_registry(
      std::move(portal), [] { return make_x11_shortcut_registry(); }, std::move(app_id));
}

}  // namespace velvane::platform
