#pragma once

// A stand-in for the desktop portal's GlobalShortcuts interface (and its
// host registry) on a real D-Bus session bus: owns
// org.freedesktop.portal.Desktop, answers requests through Request objects
// as xdg-desktop-portal does, and presses the bound shortcuts on demand.
// Its Settings interface has no settings, as GTK finds them when it reads
// them through the portal.

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/bus_stand_in.h"

namespace velvane::testing {

struct PortalBehaviour {
  bool host_registry = true;     // org.freedesktop.host.portal.Registry
  bool global_shortcuts = true;  // false: a portal without the interface
  bool binds = true;             // false: BindShortcuts answers "declined"
};

struct BoundShortcut {
  std::string id;
  std::string description;
  std::string preferred_trigger;
};

class StandInShortcutsPortal {
 public:
  StandInShortcutsPortal(const std::string& bus_address, PortalBehaviour behaviour = {});
  StandInShortcutsPortal(const StandInShortcutsPortal&) = delete;
  StandInShortcutsPortal& operator=(const StandInShortcutsPortal&) = delete;

  bool ready() const { return bus_.owned(); }
  // Method calls in order ("Register", "CreateSession", "BindShortcuts").
  std::vector<std::string> calls();
  std::vector<std::string> registered_ids();
  std::vector<BoundShortcut> bound();
  // Sends Activated and then Deactivated for `id` to the client whose
  // session bound it, as a desktop does for one keystroke. False when
  // nothing bound it.
  bool press(const std::string& id);
  // The same signals from a connection that is not the portal's.
  void forge_press(const std::string& id);

 private:
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);
  static const GDBusInterfaceVTable kVtable;
  void respond(const std::string& client, const std::string& request, guint32 response,
               GVariant* results);
  void emit_press(GDBusConnection* connection, const std::string& id);

  PortalBehaviour behaviour_;
  std::string bus_address_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> registered_ids_;
  std::vector<BoundShortcut> bound_;
  std::string client_;   // unique name of the client with a session
  std::string session_;  // its session's object path
  unsigned sessions_ = 0;
  BusStandIn bus_;  // last: it answers calls until it goes
};

}  // namespace velvane::testing
