#pragma once

// The two sides a desktop panel plays for tray indicators, over a real
// D-Bus session bus: a stand-in StatusNotifierWatcher that items register
// with, and a client that reads an item and its com.canonical.dbusmenu menu
// and clicks its entries.

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "manifest/picture.h"
#include "support/bus_stand_in.h"

namespace velvane::testing {

struct RegisteredItem {
  std::string bus_name;
  std::string path;
};

// Owns org.kde.StatusNotifierWatcher on the bus and answers as a watcher with
// a host does; serves calls on a thread of its own.
class StandInWatcher {
 public:
  explicit StandInWatcher(const std::string& bus_address);
  StandInWatcher(const StandInWatcher&) = delete;
  StandInWatcher& operator=(const StandInWatcher&) = delete;

  bool ready() const { return bus_.owned(); }
  std::vector<RegisteredItem> items();

 private:
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self);
  static const GDBusInterfaceVTable kVtable;

  std::mutex mutex_;
  std::vector<RegisteredItem> items_;
  BusStandIn bus_;  // last: it answers calls until it goes
};

struct MenuEntry {
  int id = 0;
  std::string label;
  std::string type;  // "" for a plain item, "separator"
  bool enabled = true;
  bool visible = true;
};

class PanelClient {
 public:
  explicit PanelClient(const std::string& bus_address);
  ~PanelClient();
  PanelClient(const PanelClient&) = delete;
  PanelClient& operator=(const PanelClient&) = delete;

  // The item's string and object-path properties (Id, Title, IconName, ...).
  std::map<std::string, std::string> item_properties(const RegisteredItem& item);
  // The item's icon as a GTK panel draws it at `size` pixels: IconName looked
  // up in the folder IconThemePath names, the way GtkIconTheme finds icons
  // there, forced to that size. Nothing when it finds none.
  std::optional<Picture> icon(const RegisteredItem& item, int size);
  // The top level of the item's menu, in order.
  std::optional<std::vector<MenuEntry>> menu(const RegisteredItem& item);
  // Sends Event(id, "clicked", 0, timestamp) as a panel does.
  void click(const RegisteredItem& item, int id);

 private:
  GDBusConnection* connection_ = nullptr;
};

}  // namespace velvane::testing
