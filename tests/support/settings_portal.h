#pragma once

// A stand-in for the desktop portal's Settings interface on a real D-Bus
// session bus: owns org.freedesktop.portal.Desktop and states the desktop's
// colour scheme (org.freedesktop.appearance color-scheme) as GNOME's and
// KDE's portals do, announcing each change with SettingChanged.

#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/bus_stand_in.h"

namespace velvane::testing {

struct SettingsPortalBehaviour {
  // Empty: the portal has no such setting (Read answers NotFound).
  std::optional<std::uint32_t> colour_scheme = 0;
  // False: a portal from before ReadOne (interface version 1), Read only.
  bool read_one = true;
};

class StandInSettingsPortal {
 public:
  StandInSettingsPortal(const std::string& bus_address, SettingsPortalBehaviour behaviour = {});
  StandInSettingsPortal(const StandInSettingsPortal&) = delete;
  StandInSettingsPortal& operator=(const StandInSettingsPortal&) = delete;

  bool ready() const { return bus_.owned(); }
  // Changes the setting and emits SettingChanged to everyone.
  void set_colour_scheme(std::uint32_t value);
  // Settings methods called, in order ("ReadOne", "Read", "ReadAll").
  std::vector<std::string> calls();

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GError**, gpointer self);
  static const GDBusInterfaceVTable kVtable;
  std::optional<std::uint32_t> colour_scheme();

  bool read_one_;
  std::mutex mutex_;
  std::optional<std::uint32_t> colour_scheme_;
  std::vector<std::string> calls_;
  BusStandIn bus_;  // last: it answers calls until it goes
};

}  // namespace velvane::testing
