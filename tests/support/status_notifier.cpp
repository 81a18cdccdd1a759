/*
 * Plays both desktop sides of a tray icon: the watcher with which programs register their items,
 * and a panel that reads and clicks them. StandInWatcher records a bus name and object path for
 * each registration; items() hands them out, and PanelClient uses such a pair to address the item.
 * Its icon(), menu() and click() each fetch the item's properties anew, so they see its present
 * state. Those calls block the calling thread, so an item served from that same thread could not
 * answer them.
 */
#include "support/status_notifier.h"

#include <gtk/gtk.h>

#include "support/artwork.h"

namespace velvane::testing {

namespace {

// Both methods take exactly one string, which lets on_method_call() unpack the argument before it
// looks at the name.
constexpr const char* kWatcherXml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// A synchronous call; null on any error.
GVariant* call(GDBusConnection* connection, const std::string& bus_name, const std::string& path,
               const char* interface, const char* method, GVariant* parameters) {
  // Callers pass a freshly made, floating variant that the call below would consume. Without a
  // connection it has to be sunk and released here, or it would leak.
  if (!connection) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return nullptr;
  }
  // Waits at most ten seconds. No error is collected, so a timeout and a refusal look the same;
  // the caller releases a reply that is not null.
  return g_dbus_connection_call_sync(connection, bus_name.c_str(), path.c_str(), interface, method,
                                     parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                                     nullptr);
}

}  // namespace

const GDBusInterfaceVTable StandInWatcher::kVtable = {on_method_call, on_get_property, nullptr, {}};

StandInWatcher::StandInWatcher(const std::string& bus_address)
    : bus_(bus_address, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kWatcherXml,
           &kVtable, this) {}

std::vector<RegisteredItem> StandInWatcher::items() {
  std::lock_guard lock(mutex_);
  // A copy, so that the caller can walk through it while further items register.
  return items_;
}

void StandInWatcher::on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*,
                                    const gchar*, const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StandInWatcher*>(data);
  const gchar* argument = nullptr;
  g_variant_get(parameters, "(&s)", &argument);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    // Items send either their object path or a bus name of their own.
    RegisteredItem item{sender, "/StatusNotifierItem"};
    // From sender :1.7, "/org/x" gives (:1.7, /org/x), while "org.example.Item" gives
    // (org.example.Item, /StatusNotifierItem).
    if (argument[0] == '/') {
      item.path = argument;
    } else {
      item.bus_name = argument;
    }
    {
      // Stored before the signal, so that a client reading the list on the signal finds the item.
      // The lock ends with this block and is not held while emitting.
      std::lock_guard lock(self->mutex_);
      self->items_.push_back(item);
    }
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (item.bus_name + item.path).c_str()),
                                  nullptr);
  }
  // Neither method returns a value, so the reply is empty. Registering a host gets this answer
  // too, but nothing is recorded for it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StandInWatcher::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar* property, GError**,
                                          gpointer data) {
  auto* self = static_cast<StandInWatcher*>(data);
  // Answered without a host having registered, since an item may stay hidden while it believes
  // that nobody would show it.
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
    return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // What remains is the list of items, in the form the signal uses: bus name and path joined, such
  // as ":1.7/org/x". items() takes the mutex.
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (const auto& item : self->items()) {
    g_variant_builder_add(&names, "s", (item.bus_name + item.path).c_str());
  }
  return g_variant_builder_end(&names);
}

PanelClient::PanelClient(const std::string& bus_address)
    : connection_(connect_to_bus(bus_address)) {}

PanelClient::~PanelClient() {
  if (connection_) g_object_unref(connection_);
}

// Keeps only strings and object paths; properties of other types are skipped. A failed call gives
// an empty map, so that callers see a missing property and a missing item alike, as an empty
// string.
std::map<std::string, std::string> PanelClient::item_properties(const RegisteredItem& item) {
  std::map<std::string, std::string> found;
  GVariant* reply = call(connection_, item.bus_name, item.path, "org.freedesktop.DBus.Properties",
                         "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  if (!reply) return found;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a{sv})", &iter);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The loop form releases the value of each round itself, so it must not be released here, and
  // leaving the loop early would leak the current one.
  while (g_variant_iter_loop(iter, "{&sv}", &key, &value)) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
      found[key] = g_variant_get_string(value, nullptr);
    }
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return found;
}

std::optional<Picture> PanelClient::icon(const RegisteredItem& item, int size) {
  auto properties = item_properties(item);
  // The lookup adds an empty string when the name is missing. The reference outlasts the later
  // lookup of IconThemePath, as inserting into a map does not move its elements.
  const std::string& name = properties["IconName"];
  if (name.empty()) return std::nullopt;
  // A theme object of its own keeps the item's search path out of the default theme of this
  // process.
  GtkIconTheme* theme = gtk_icon_theme_new();
  gtk_icon_theme_set_custom_theme(theme, "hicolor");  // where every theme ends its search
  gtk_icon_theme_append_search_path(theme, properties["IconThemePath"].c_str());
  // The forced size scales an icon that exists only in other sizes, so the result does not depend
  // on which sizes are installed.
  GdkPixbuf* pixbuf =
      gtk_icon_theme_load_icon(theme, name.c_str(), size, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
  g_object_unref(theme);
  if (!pixbuf) return std::nullopt;
  std::optional<Picture> picture = pixbuf_picture(pixbuf);
  g_object_unref(pixbuf);
  return picture;
}

// Reads the top level of the menu only. No value means that the item names no menu or did not
// answer; an empty list means a menu without entries.
std::optional<std::vector<MenuEntry>> PanelClient::menu(const RegisteredItem& item) {
  const std::string menu_path = item_properties(item)["Menu"];
  if (menu_path.empty()) return std::nullopt;
  const gchar* no_properties[] = {nullptr};
  // Asks from the root, id 0, to any depth, -1; the empty list of names asks for every property.
  GVariant* reply = call(connection_, item.bus_name, menu_path, "com.canonical.dbusmenu",
                         "GetLayout", g_variant_new("(ii^as)", 0, -1, no_properties));
  if (!reply) return std::nullopt;
  std::vector<MenuEntry> entries;
  // Child 0 of the reply is the layout's revision number. Each child fetched is a new reference,
  // hence the releases below.
  GVariant* layout = g_variant_get_child_value(reply, 1);  // (ia{sv}av)
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Menu children come as an array of variants, so each has to be unboxed before its fields can
    // be read.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    // The null skips the entry's own submenu. The properties come as a new reference, which is
    // released below.
    g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
    GVariantDict dict;
    g_variant_dict_init(&dict, properties);
    const gchar* text = nullptr;
    // A property that is absent or of another type leaves the field as MenuEntry initialises it.
    // This matters because menus leave out properties that have their default value.
    if (g_variant_dict_lookup(&dict, "label", "&s", &text)) entry.label = text;
    if (g_variant_dict_lookup(&dict, "type", "&s", &text)) entry.type = text;
    gboolean flag = TRUE;
    if (g_variant_dict_lookup(&dict, "enabled", "b", &flag)) entry.enabled = flag;
    flag = TRUE;
    if (g_variant_dict_lookup(&dict, "visible", "b", &flag)) entry.visible = flag;
    g_variant_dict_clear(&dict);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
    entries.push_back(entry);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

// The id is one that menu() gave. The event's time is in milliseconds cut to 32 bits, so it starts
// again from 0 after about 49 days.
void PanelClient::click(const RegisteredItem& item, int id) {
  const std::string menu_path = item_properties(item)["Menu"];
  // The program may end before it answers ("Quit"); the reply is not needed.
  GVariant* reply = call(connection_, item.bus_name, menu_path, "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0),
                                       static_cast<guint32>(g_get_monotonic_time() / 1000)));
  if (reply) g_variant_unref(reply);
}

}  // namespace velvane::testing
