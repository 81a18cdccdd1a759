/*
 * Plays the desktop portal on a test bus: accepts an application's registration, opens a shortcuts
 * session, binds shortcuts and emits the signals of a key press. As with a real portal,
 * CreateSession and BindShortcuts reply at once with a request path, and the outcome follows as a
 * Response signal on that path. CreateSession records the client and session that later presses
 * are addressed to; BindShortcuts records the ids that press() accepts. This state and the call
 * log are guarded by mutex_, which is not held while signals are emitted.
 */
#include "support/shortcuts_portal.h"

namespace velvane::testing {

namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// on_method_call unpacks parameters by position and type, so a signature changed here has to
// change there too.
constexpr const char* kPortalXml = R"xml(
<node>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s"/><arg type="s"/><arg type="v"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// ":1.42" as the portal writes it into object paths: "1_42".
std::string path_element(const std::string& unique_name) {
  // Drops the leading colon; `unique_name` must not be empty, or substr throws.
  std::string element = unique_name.substr(1);
  for (char& c : element) {
    if (c == '.') c = '_';
  }
  return element;
}

// A missing key and a value that is not a string both give "". The "&s" pointer borrows from
// `options`, so the text is copied into the returned string.
std::string option(GVariant* options, const char* key) {
  const gchar* value = nullptr;
  return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

}  // namespace

const GDBusInterfaceVTable StandInShortcutsPortal::kVtable = {
    on_method_call, on_get_property, nullptr, {}};

StandInShortcutsPortal::StandInShortcutsPortal(const std::string& bus_address,
                                               PortalBehaviour behaviour)
    : behaviour_(behaviour),
      bus_address_(bus_address),
      bus_(bus_address, "org.freedesktop.portal.Desktop", kPortalPath, kPortalXml, &kVtable, this,
           [this](const std::string& name) {
             // Only the registry and the shortcuts interface can be switched off; any other name,
             // such as that of Settings, gets true.
             if (name == "org.freedesktop.host.portal.Registry") return behaviour_.host_registry;
             if (name == kShortcutsInterface) return behaviour_.global_shortcuts;
             return true;
           }) {}

// Returns a copy made under the lock, so the caller can examine it while further calls are being
// logged.
std::vector<std::string> StandInShortcutsPortal::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> StandInShortcutsPortal::registered_ids() {
  std::lock_guard lock(mutex_);
  return registered_ids_;
}

std::vector<BoundShortcut> StandInShortcutsPortal::bound() {
  std::lock_guard lock(mutex_);
  return bound_;
}

// Sends a press and its release to the client of the latest session. The connection is a parameter
// so that the same signals can come from the portal or from a stranger.
void StandInShortcutsPortal::emit_press(GDBusConnection* connection, const std::string& id) {
  std::string client, session;
  {
    std::lock_guard lock(mutex_);
    client = client_;
    session = session_;
  }
  // Microseconds to milliseconds: 5,000,000 becomes 5,000. Both signals carry the same time.
  const guint64 now = static_cast<guint64>(g_get_monotonic_time() / 1000);
  for (const char* member : {"Activated", "Deactivated"}) {
    g_dbus_connection_emit_signal(
        connection, client.c_str(), kPortalPath, kShortcutsInterface, member,
        g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), now,
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        nullptr);
  }
  // Waits until the signals are written out; forge_press closes its connection right after this.
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

bool StandInShortcutsPortal::press(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    bool known = false;
    for (const auto& shortcut : bound_) known = known || shortcut.id == id;
    if (!known) return false;
  }
  // emit_press locks mutex_ itself, so the lock above has to be released first.
  emit_press(bus_.connection(), id);
  return true;
}

// The signals match those of press() in all but their sender, because the bus stamps them with the
// unique name of this second connection. The id need not be bound.
void StandInShortcutsPortal::forge_press(const std::string& id) {
  GDBusConnection* other = connect_to_bus(bus_address_);
  if (!other) return;
  emit_press(other, id);
  g_dbus_connection_close_sync(other, nullptr, nullptr);
  g_object_unref(other);
}

// Takes over `results` if it is floating, as a fresh g_variant_builder_end value is; the callers
// therefore do not unref it.
void StandInShortcutsPortal::respond(const std::string& client, const std::string& request,
                                     guint32 response, GVariant* results) {
  g_dbus_connection_emit_signal(bus_.connection(), client.c_str(), request.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", response, results), nullptr);
}

void StandInShortcutsPortal::on_method_call(GDBusConnection*, const gchar* sender, const gchar*,
                                            const gchar*, const gchar* method, GVariant* parameters,
                                            GDBusMethodInvocation* invocation, gpointer data) {
  // Settings, none set, which GTK reads at its start where it talks to
  // portals, as in the engine's sandbox; not counted among the calls.
  if (g_strcmp0(method, "ReadAll") == 0) {
    // A null builder stands for an empty array.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", nullptr));
    return;
  }
  if (g_strcmp0(method, "Read") == 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }

  auto* self = static_cast<StandInShortcutsPortal*>(data);
  {
    std::lock_guard lock(self->mutex_);
    // Logged before it is handled, so calls() shows the methods in order of arrival.
    self->calls_.push_back(method);
  }
  const std::string client = sender;
  const std::string request_base =
      std::string(kPortalPath) + "/request/" + path_element(client) + "/";

  if (g_strcmp0(method, "Register") == 0) {
    const gchar* app_id = nullptr;
    // The null skips the options; `app_id` borrows from `parameters` and is copied into the list
    // below.
    g_variant_get(parameters, "(&sa{sv})", &app_id, nullptr);
    std::lock_guard lock(self->mutex_);
    self->registered_ids_.push_back(app_id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }

  if (g_strcmp0(method, "CreateSession") == 0) {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    // For sender ":1.42" and token "t1" this is /org/freedesktop/portal/desktop/request/1_42/t1.
    // The client can work out the same path beforehand and subscribe to it before calling.
    const std::string request = request_base + option(options, "handle_token");
    std::string session = std::string(kPortalPath) + "/session/" + path_element(client) + "/" +
                          option(options, "session_handle_token");
    g_variant_unref(options);
    {
      std::lock_guard lock(self->mutex_);
      // A later session replaces this one, and presses then go to the new client only.
      self->client_ = client;
      self->session_ = session;
      ++self->sessions_;
    }
    // The reply is sent before the Response signal, so the client learns the request's path before
    // its outcome.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle",
                          g_variant_new_string(session.c_str()));
    self->respond(client, request, 0, g_variant_builder_end(&results));
    return;
  }

  // BindShortcuts
  GVariant* shortcuts = g_variant_get_child_value(parameters, 1);
  // Parameter 3 holds the options; 0, the session, and 2, the parent window, are not looked at.
  GVariant* options = g_variant_get_child_value(parameters, 3);
  const std::string request = request_base + option(options, "handle_token");
  g_variant_unref(options);
  GVariantBuilder bound;
  g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  // Each round gives a new reference to `properties`, released at its end, while `id` borrows from
  // `shortcuts`, which must therefore outlive the loop.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    // When binding is refused nothing is recorded, so press() returns false for these ids. Entries
    // add up over calls: binding an id twice lists it twice.
    if (self->behaviour_.binds) {
      std::lock_guard lock(self->mutex_);
      self->bound_.push_back(
          {id, option(properties, "description"), option(properties, "preferred_trigger")});
    }
    GVariantBuilder described;
    g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&described, "{sv}", "description",
                          g_variant_new_string(option(properties, "description").c_str()));
    // The preferred trigger is echoed unchanged as the description of the one assigned.
    g_variant_builder_add(&described, "{sv}", "trigger_description",
                          g_variant_new_string(option(properties, "preferred_trigger").c_str()));
    g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&described));
    g_variant_unref(properties);
  }
  g_variant_unref(shortcuts);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (self->behaviour_.binds) {
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    self->respond(client, request, 0, g_variant_builder_end(&results));
  } else {
    // The unused builder still owns the entries added to it and has to be cleared. Response 1 with
    // empty results is how a portal reports that the user cancelled.
    g_variant_builder_clear(&bound);
    self->respond(client, request, 1, g_variant_builder_end(&results));
  }
}

GVariant* StandInShortcutsPortal::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                                  const gchar*, const gchar*, GError**, gpointer) {
  // "version" is the only property declared in the XML, so the name is not checked.
  return g_variant_new_uint32(1);
}

}  // namespace velvane::testing
