/*
 * Asks the owner of a session bus name to show itself, using two blocking D-Bus calls:
 * NameHasOwner to the bus itself, then Activate to the owner. The second is sent only when the
 * first says yes, and it carries launch data read from the environment. A failed call comes back
 * as an empty pointer, which ends as false, and no error detail is kept.
 */
#include "platform/session/running_copy.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

using VariantPtr = FreeingPtr<GVariant, g_variant_unref>;

// Where GApplication exports itself: the id with dots as slashes and
// dashes as underscores.
std::string object_path_of(const std::string& id) {
  // For example, "org.example.My-App" becomes "/org/example/My_App".
  std::string path = "/" + id;
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  return path;
}

VariantPtr call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                const char* method, GVariant* parameters, const GVariantType* reply) {
  // Never started by the bus for this: a copy that is not running yet is
  // this process's to become.
  return VariantPtr(g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                reply, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                                nullptr, nullptr));
}

void add_platform_string(GVariantBuilder* data, const char* key, const char* variable) {
  const char* value = g_getenv(variable);
  // GVariant strings must be valid UTF-8, so an unset or badly encoded variable simply leaves its
  // key out of the dictionary.
  if (value && g_utf8_validate(value, -1, nullptr)) {
    g_variant_builder_add(data, "{sv}", key, g_variant_new_string(value));
  }
}

}  // namespace

bool present_running_copy(const std::string& id) {
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  VariantPtr owned = call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", id.c_str()),
                          G_VARIANT_TYPE("(b)"));
  // Stays FALSE when the call failed, so a failed query counts as no owner.
  gboolean has_owner = FALSE;
  if (owned) g_variant_get(owned.get(), "(b)", &has_owner);
  if (!has_owner) return false;

  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  add_platform_string(&data, "desktop-startup-id", "DESKTOP_STARTUP_ID");
  add_platform_string(&data, "activation-token", "XDG_ACTIVATION_TOKEN");
  const std::string path = object_path_of(id);
  // Building the "(a{sv})" value consumes the builder, so `data` needs no clearing afterwards.
  VariantPtr answer = call(bus.get(), id.c_str(), path.c_str(), "org.freedesktop.Application",
                           "Activate", g_variant_new("(a{sv})", &data), nullptr);
  return answer != nullptr;
}

}  // namespace velvane::platform
