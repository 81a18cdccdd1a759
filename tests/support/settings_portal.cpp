/*
 * Answers the portal's Settings calls on a test bus from a single optional value. The bus_ member
 * gets the interface XML, the callback table and this object, and calls then arrive in
 * on_method_call(), which notes the method's name and replies from the current value. The test
 * changes that value through set_colour_scheme(), which also broadcasts the change. mutex_ guards
 * the value and the list of calls, which the test's methods and the bus callbacks share.
 */
#include "support/settings_portal.h"

namespace velvane::testing {

namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColourScheme = "color-scheme";

// Version 1 has Read alone; version 2 adds ReadOne.
std::string settings_xml(bool read_one) {
  // GDBus itself refuses a method that the XML does not declare, so leaving out ReadOne is enough
  // to act as version 1.
  std::string xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>)xml";
  if (read_one) {
    xml += R"xml(
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>)xml";
  }
  return xml + R"xml(
    <signal name="SettingChanged">
      <arg type="s"/><arg type="s"/><arg type="v"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";
}

}  // namespace

// There is no setter, as the one property is read only.
const GDBusInterfaceVTable StandInSettingsPortal::kVtable = {on_method_call, on_get_property,
                                                             nullptr, {}};

// bus_ is initialised last, when all that the callbacks use is in place. The XML is a temporary
// that lives only until the constructor of bus_ returns.
StandInSettingsPortal::StandInSettingsPortal(const std::string& bus_address,
                                             SettingsPortalBehaviour behaviour)
    : read_one_(behaviour.read_one),
      colour_scheme_(behaviour.colour_scheme),
      bus_(bus_address, "org.freedesktop.portal.Desktop", kPortalPath,
           settings_xml(behaviour.read_one).c_str(), &kVtable, this) {}

std::optional<std::uint32_t> StandInSettingsPortal::colour_scheme() {
  std::lock_guard lock(mutex_);
  return colour_scheme_;
}

std::vector<std::string> StandInSettingsPortal::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void StandInSettingsPortal::set_colour_scheme(std::uint32_t value) {
  {
    // The value is stored before the signal goes out, so a client that reads it on SettingChanged
    // gets the new one. A portal that began without the setting has it from here on.
    std::lock_guard lock(mutex_);
    colour_scheme_ = value;
  }
  g_dbus_connection_emit_signal(
      bus_.connection(), nullptr, kPortalPath, kSettingsInterface, "SettingChanged",
      g_variant_new("(ssv)", kAppearance, kColourScheme, g_variant_new_uint32(value)), nullptr);
  // Waits until the signal has been written to the bus; clients may still handle it later.
  g_dbus_connection_flush_sync(bus_.connection(), nullptr, nullptr);
}

void StandInSettingsPortal::on_method_call(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar* method, GVariant* parameters,
                                           GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StandInSettingsPortal*>(data);
  {
    std::lock_guard lock(self->mutex_);
    // Noted before the reply, so a client that has its answer is already in calls().
    self->calls_.push_back(method);
  }
  // Takes the mutex itself, so the block above must have released it.
  const auto value = self->colour_scheme();

  if (g_strcmp0(method, "ReadAll") == 0) {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
    // The namespaces asked for are not looked at. Without a value the reply is an empty
    // dictionary, not an error.
    if (value) {
      GVariantBuilder appearance;
      g_variant_builder_init(&appearance, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&appearance, "{sv}", kColourScheme, g_variant_new_uint32(*value));
      g_variant_builder_add(&all, "{s@a{sv}}", kAppearance, g_variant_builder_end(&appearance));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sa{sv}})",
                                                                    g_variant_builder_end(&all)));
    return;
  }

  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  // Read and ReadOne take the same two strings, borrowed here from the parameters and so not
  // freed.
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (!value || g_strcmp0(name_space, kAppearance) != 0 || g_strcmp0(key, kColourScheme) != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  // For the value 1, ReadOne answers (<uint32 1>,) and Read (<<uint32 1>>,). The new value is
  // floating, so whatever wraps it takes it over.
  GVariant* setting = g_variant_new_uint32(*value);
  // Read wraps the value in one variant more than ReadOne does.
  if (g_strcmp0(method, "Read") == 0) setting = g_variant_new_variant(setting);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", setting));
}

GVariant* StandInSettingsPortal::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                                 const gchar*, const gchar*, GError**,
                                                 gpointer data) {
  // Must agree with settings_xml(), which declares ReadOne only when read_one is set. The
  // property's name needs no check, as version is the only one.
  return g_variant_new_uint32(static_cast<StandInSettingsPortal*>(data)->read_one_ ? 2 : 1);
}

}  // namespace velvane::testing
