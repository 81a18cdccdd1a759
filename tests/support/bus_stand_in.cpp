/*
 * Runs a D-Bus service on its own thread. The constructor blocks until the connection, the object
 * registrations and the name request have been tried, and the destructor quits the loop and joins.
 * The promise that ends the wait also makes connection_ and owned_ visible to the constructing
 * thread, so they are read without a lock.
 */
#include "support/bus_stand_in.h"

#include <future>

#include "support/main_loop_quit.h"

namespace velvane::testing {

GDBusConnection* connect_to_bus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

BusStandIn::BusStandIn(const std::string& address, const char* name, const char* path,
                       const char* xml, const GDBusInterfaceVTable* vtable, gpointer user_data,
                       const std::function<bool(const std::string&)>& serves) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<void> started;
  thread_ = std::thread([&, this] {
    // GDBus delivers calls to the context that is thread-default at registration, so this push has
    // to precede the registrations for loop_ to dispatch them.
    g_main_context_push_thread_default(context_);
    connection_ = connect_to_bus(address);
    if (connection_) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
      for (int i = 0; info->interfaces[i]; ++i) {
        if (serves && !serves(info->interfaces[i]->name)) continue;
        registrations_.push_back(g_dbus_connection_register_object(
            connection_, path, info->interfaces[i], vtable, user_data, nullptr, nullptr));
      }
      g_dbus_node_info_unref(info);
      // The name is requested after the objects are registered, so a client that sees the name
      // appear finds the interfaces already there.
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owned_ = result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        g_variant_unref(reply);
      }
    }
    started.set_value();
    // The constructor's arguments are gone from here on; only members are used.
    g_main_loop_run(loop_);
    // Still on the service thread, with the context still pushed: the objects go first, then the
    // connection that carried them.
    for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_context_pop_thread_default(context_);
  });
  started.get_future().wait();
}

BusStandIn::~BusStandIn() {
  quit_from_its_context(context_, loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

}  // namespace velvane::testing
