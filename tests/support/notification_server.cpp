#include "support/notification_server.h"

#include <stdexcept>

#include "support/main_loop_quit.h"
#include "support/process.h"

namespace velvane::testing {

namespace {

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

}  // namespace

NotificationServer::NotificationServer(const std::string& bus_address) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this, bus_address] { serve(bus_address); });
  wait_until(
      [this] {
        std::lock_guard lock(mutex_);
        return ready_;
      },
      std::chrono::seconds(30));
  std::lock_guard lock(mutex_);
  if (!connection_) {
    stop();
    throw std::runtime_error("the stand-in notification server could not start");
  }
}

NotificationServer::~NotificationServer() {
  stop();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

// Ends the loop and waits for the thread to let go of the bus.
void NotificationServer::stop() {
  quit_from_its_context(context_, loop_);
  thread_.join();
}

void NotificationServer::serve(const std::string& bus_address) {
  g_main_context_push_thread_default(context_);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  guint registration = 0;
  bool owned = false;
  if (connection) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(connection, kPath, node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kInterface, 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned = result == 1;  // primary owner
      g_variant_unref(reply);
    }
  }
  {
    std::lock_guard lock(mutex_);
    connection_ = owned ? connection : nullptr;
    ready_ = true;
  }
  if (owned) g_main_loop_run(loop_);
  if (registration) g_dbus_connection_unregister_object(connection, registration);
  if (connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context_);
}

void NotificationServer::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* call, gpointer data) {
  auto* self = static_cast<NotificationServer*>(data);
  const std::string name = method;
  if (name == "Notify") {
    const gchar *app_name, *app_icon, *summary, *body;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, &replaces, &app_icon, &summary,
                  &body, &actions, &hints, &timeout);
    Received r;
    r.app_name = app_name;
    r.app_icon = app_icon;
    r.summary = summary;
    r.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) r.actions.emplace_back(action);
    g_variant_iter_free(actions);
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) r.desktop_entry = entry;
    if (GVariant* image =
            g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"))) {
      g_variant_get_child(image, 0, "i", &r.image_width);
      g_variant_get_child(image, 1, "i", &r.image_height);
      g_variant_unref(image);
    }
    g_variant_unref(hints);
    {
      std::lock_guard lock(self->mutex_);
      r.id = self->next_id_++;
      self->received_.push_back(r);
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(u)", r.id));
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    {
      std::lock_guard lock(self->mutex_);
      self->closed_.push_back(id);
    }
    g_dbus_method_invocation_return_value(call, nullptr);
    self->close(id, 3 /* closed by a call */);
  } else if (name == "GetCapabilities") {
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
  } else {
    g_dbus_method_invocation_return_value(
        call, g_variant_new("(ssss)", "stand-in", "velvane tests", "1.0", "1.2"));
  }
}

std::vector<NotificationServer::Received> NotificationServer::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::uint32_t> NotificationServer::closed_by_client() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void NotificationServer::invoke_action(std::uint32_t id, const std::string& action) {
  g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", id, action.c_str()), nullptr);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void NotificationServer::close(std::uint32_t id, std::uint32_t reason) {
  g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "NotificationClosed",
                                g_variant_new("(uu)", id, reason), nullptr);
}

}  // namespace velvane::testing
