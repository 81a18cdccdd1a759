#include "support/accessibility.h"

#include <atspi/atspi.h>

#include <cstdlib>
#include <mutex>

namespace velvane::testing {

namespace {

constexpr int kMaxDepth = 60;

AtspiRole kControlRoles[] = {
    ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_CHECK_BOX,
    ATSPI_ROLE_RADIO_BUTTON, ATSPI_ROLE_ENTRY,        ATSPI_ROLE_PASSWORD_TEXT,
    ATSPI_ROLE_LINK,         ATSPI_ROLE_MENU_ITEM,    ATSPI_ROLE_COMBO_BOX,
};

std::string owned_string(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

bool has_state(AtspiAccessible* accessible, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  if (!states) return false;
  const bool has = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return has;
}

// A control someone can use: on screen, and for text, editable (GTK's
// entries are text; so is much of a page that is no control).
bool is_control(AtspiAccessible* accessible, AtspiRole role) {
  bool control = role == ATSPI_ROLE_TEXT && has_state(accessible, ATSPI_STATE_EDITABLE);
  for (AtspiRole each : kControlRoles) control = control || role == each;
  return control && has_state(accessible, ATSPI_STATE_SHOWING);
}

void collect(AtspiAccessible* accessible, int depth, std::vector<AccessibleControl>& out) {
  if (depth > kMaxDepth) return;
  const AtspiRole role = atspi_accessible_get_role(accessible, nullptr);
  if (is_control(accessible, role)) {
    out.push_back({owned_string(atspi_accessible_get_role_name(accessible, nullptr)),
                   owned_string(atspi_accessible_get_name(accessible, nullptr))});
  }
  // Every child, shown or not: containers need not say they are showing
  // (the web view's does not) for their controls to be.
  const gint children = atspi_accessible_get_child_count(accessible, nullptr);
  for (gint i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
    if (!child) continue;
    collect(child, depth + 1, out);
    g_object_unref(child);
  }
}

}  // namespace

// The registry finds its bus only through AT_SPI_BUS_ADDRESS (or a desktop's
// launcher); the bus tells the services it starts its address otherwise.
AccessibilityBus::AccessibilityBus()
    : bus_(std::vector<BusService>{
          {"org.a11y.atspi.Registry",
           "/bin/sh -c 'AT_SPI_BUS_ADDRESS=$DBUS_STARTER_ADDRESS exec "
           "/usr/libexec/at-spi2-registryd'"}}) {}

std::map<std::string, std::string> AccessibilityBus::env() const {
  // The engine's sandboxed web processes cannot reach a bus at this
  // private address (its socket is outside what the sandbox shows them), so
  // here the pages run outside the sandbox.
  return {{"AT_SPI_BUS_ADDRESS", address()},
          {"WEBKIT_A11Y_BUS_ADDRESS", address()},
          {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}};
}

std::vector<AccessibleControl> accessible_controls(const std::string& address, pid_t pid) {
  // libatspi finds its bus once, from the environment, for the process.
  static std::once_flag started;
  std::call_once(started, [&] {
    setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
    atspi_init();
  });
  std::vector<AccessibleControl> controls;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return controls;
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid) {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (!window) continue;
        collect(window, 0, controls);
        g_object_unref(window);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return controls;
}

}  // namespace velvane::testing
