#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "manifest/picture.h"
#include "support/bus_stand_in.h"

namespace velvane::testing {

// A stand-in desktop notification server (org.freedesktop.Notifications)
// on a given bus, on a thread of its own: records what it is sent and
// emits the signals a user's click or dismissal would.
class NotificationServer {
 public:
  struct Received {
    std::uint32_t id = 0;
    std::string app_name;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::string desktop_entry;     // the "desktop-entry" hint
    std::optional<Picture> image;  // the "image-data" hint's pixels, as RGBA
  };

  explicit NotificationServer(const std::string& bus_address);
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  std::vector<Received> received();
  std::vector<std::uint32_t> closed_by_client();
  void invoke_action(std::uint32_t id, const std::string& action);
  void close(std::uint32_t id, std::uint32_t reason = 2 /* dismissed */);

 private:
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* call,
                        gpointer self);
  static const GDBusInterfaceVTable kVtable;

  std::mutex mutex_;
  std::vector<Received> received_;
  std::vector<std::uint32_t> closed_;
  std::uint32_t next_id_ = 1;
  BusStandIn bus_;  // last: it answers calls until it goes
};

}  // namespace velvane::testing
