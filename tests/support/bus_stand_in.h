#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velvane::testing {

// A new connection of its own to the bus at `address`; null when the bus
// cannot be reached.
GDBusConnection* connect_to_bus(const std::string& address);

// What a stand-in desktop service needs from the bus: on a connection, a
// main context and a thread of its own, serves the interfaces of `xml` at
// `path` with `vtable` and `user_data`, and owns `name`. `serves`, when
// given, picks which of the interfaces are served. The calls are answered
// on that thread until the object goes.
class BusStandIn {
 public:
  BusStandIn(const std::string& address, const char* name, const char* path, const char* xml,
             const GDBusInterfaceVTable* vtable, gpointer user_data,
             const std::function<bool(const std::string& interface)>& serves = {});
  ~BusStandIn();
  BusStandIn(const BusStandIn&) = delete;
  BusStandIn& operator=(const BusStandIn&) = delete;

  // True once `name` is this connection's.
  bool owned() const { return owned_; }
  GDBusConnection* connection() const { return connection_; }

 private:
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::vector<guint> registrations_;
  bool owned_ = false;
  std::thread thread_;
};

}  // namespace velvane::testing
