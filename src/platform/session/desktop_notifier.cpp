/*
 * Sends notifications over asynchronous D-Bus calls, so nothing here waits for the bus or the
 * server. show() files an entry under a local handle and, depending on the state of the bus,
 * connects, leaves the entry waiting, sends it or drops it. The server's reply supplies its own id
 * for the entry, and later signals are matched by that id. An entry leaves the map through
 * finish(), which then runs its closed handler. The state is shared so that a late reply can find
 * out whether the notifier still exists.
 */
#include "platform/session/desktop_notifier.h"

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

using VariantPtr = FreeingPtr<GVariant, g_variant_unref>;

// The "image-data" hint: width, height, row stride, alpha, bits per
// sample, channels and the pixels.
VariantPtr image_data(const PackedPicture& packed) {
  // A picture that does not decode gives null, and the notification goes out without an image.
  auto icon = packed.decode();
  if (!icon) return nullptr;
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon->rgba.data(),
                                               icon->rgba.size(), sizeof(std::uint8_t));
  // The rows are packed RGBA without padding, so the stride is width times 4: a 48 by 48 picture
  // has a stride of 192 and 9216 bytes in all.
  GVariant* image = g_variant_new("(iiibii@ay)", static_cast<gint32>(icon->width),
                                  static_cast<gint32>(icon->height),
                                  static_cast<gint32>(icon->width * 4), TRUE, 8, 4, pixels);
  // Sinks the floating reference, which makes the value ours to keep and reuse for later
  // notifications.
  return VariantPtr(g_variant_ref_sink(image));
}

}  // namespace

// Must be owned by a shared_ptr, as weak_from_this() would otherwise give replies an empty pointer
// and they would be ignored.
struct DesktopNotifier::State : std::enable_shared_from_this<State> {
  enum class Bus { Unknown, Connecting, Ready, Unavailable };
  struct Entry {
    DesktopNotification notification;
    Handler clicked;
    Handler closed;
    // 0 until the server has answered Notify; close() and on_signal rely on that meaning.
    guint32 server_id = 0;
    bool close_requested = false;
  };

  std::string app_name;
  std::string desktop_entry;
  PackedPicture picture;
  VariantPtr icon;  // the picture's hint, made at the first notification sent
  Bus bus = Bus::Unknown;
  GObjectPtr<GDBusConnection> connection;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::vector<guint> subscriptions;
  Handle next_handle = 1;
  std::map<Handle, Entry> entries;

  // Cancelled calls still run their callbacks later, which then find the weak pointer expired.
  // Signal subscriptions hold a plain pointer to this object, so they have to end here.
  ~State() {
    g_cancellable_cancel(cancellable.get());
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(connection.get(), id);
  }

  // Async replies hold the state weakly: they may come after it is gone.
  using Weak = std::weak_ptr<State>;
  // Takes over and frees the heap-allocated weak pointer, so a callback may call it once only. The
  // returned pointer keeps the state alive while the callback runs, even if a handler destroys the
  // notifier.
  static std::shared_ptr<State> lock(gpointer data) {
    std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
    return weak->lock();
  }

  void connect() {
    bus = Bus::Connecting;
    g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), on_bus, new Weak(weak_from_this()));
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GDBusConnection* raw = g_bus_get_finish(result, nullptr);
    auto self = lock(data);
    if (!self) {
      if (raw) g_object_unref(raw);
      return;
    }
    if (!raw) {
      // Set before the handlers run: one that calls show() again then gets its entry finished at
      // once and does not wait for a bus that will not come.
      self->bus = Bus::Unavailable;
      self->drop_all();
      return;
    }
    // The shared connection would end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(raw, FALSE);
    self->connection = GObjectPtr<GDBusConnection>::adopt(raw);
    self->bus = Bus::Ready;
    // Subscribed before the waiting entries are sent, so that no click or closing of theirs is
    // missed.
    for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
      self->subscriptions.push_back(g_dbus_connection_signal_subscribe(
          raw, kBusName, kInterface, member, kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          on_signal, self.get(), nullptr));
    }
    // Entries already closed by their owner are sent too, and withdrawn when the reply brings
    // their id.
    for (auto& [handle, entry] : self->entries) self->send(handle, entry);
  }

  void send(Handle handle, const Entry& entry) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions are listed as pairs of key and label. "default" is the key on_signal looks for.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktop_entry.c_str()));
    if (!icon) icon = image_data(picture);
    if (icon) g_variant_builder_add(&hints, "{sv}", "image-data", icon.get());
    // The 0 asks for a new notification instead of replacing an old one, and the final -1 leaves
    // the display time to the server. The call takes over the floating parameters.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u,
                                         desktop_entry.c_str(), entry.notification.summary.c_str(),
                                         entry.notification.body.c_str(), &actions, &hints, -1);
    auto* reply_data = new std::pair<Weak, Handle>(weak_from_this(), handle);
    g_dbus_connection_call(connection.get(), kBusName, kObjectPath, kInterface, "Notify",
                           parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable.get(), on_notify_reply, reply_data);
  }

  static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::pair<Weak, Handle>> reply_data(
        static_cast<std::pair<Weak, Handle>*>(data));
    // The reply is collected and owned before the early returns, so it is released even when the
    // state or the entry is gone.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    VariantPtr owned(reply);
    auto self = reply_data->first.lock();
    if (!self) return;
    auto it = self->entries.find(reply_data->second);
    if (it == self->entries.end()) return;
    if (!reply) {  // no server, or it refused
      self->finish(it);
      return;
    }
    g_variant_get(reply, "(u)", &it->second.server_id);
    // close() came while the id was still unknown; the request is made up for now.
    if (it->second.close_requested) self->close_on_server(it->second.server_id);
  }

  // Leaves the entry in the map: it goes when the server reports NotificationClosed. The reply to
  // this call is ignored.
  void close_on_server(guint32 server_id) {
    g_dbus_connection_call(connection.get(), kBusName, kObjectPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable.get(), nullptr, nullptr);
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* member, GVariant* parameters, gpointer data) {
    auto* self = static_cast<State*>(data);
    const bool invoked = g_strcmp0(member, "ActionInvoked") == 0;
    // The type is checked first because g_variant_get_child needs a matching format. ActionInvoked
    // carries id and action key, NotificationClosed id and reason; the reason is not used.
    if (!g_variant_is_of_type(parameters,
                              invoked ? G_VARIANT_TYPE("(us)") : G_VARIANT_TYPE("(uu)"))) {
      return;
    }
    guint32 server_id = 0;
    g_variant_get_child(parameters, 0, "u", &server_id);
    // Entries still waiting for their id hold 0, so a signal with id 0 must match none of them.
    auto it = self->entries.begin();
    while (it != self->entries.end() && (it->second.server_id != server_id || server_id == 0)) ++it;
    if (it == self->entries.end()) return;  // not one of ours
    if (!invoked) {
      self->finish(it);
      return;
    }
    const gchar* action = nullptr;
    g_variant_get_child(parameters, 1, "&s", &action);
    if (g_strcmp0(action, "default") == 0 && it->second.clicked) {
      // Runs from a copy, since close() clears the stored handler and would destroy the function
      // while it is executing.
      Handler clicked = it->second.clicked;  // may close this very notification
      clicked();
    }
  }

  // Forgets the notification, then tells its owner it is gone.
  void finish(std::map<Handle, Entry>::iterator it) {
    // Moved out before the erase destroys the entry. The handler runs last and may change the map,
    // so callers must not use `it` afterwards.
    Handler closed = std::move(it->second.closed);
    entries.erase(it);
    if (closed) closed();
  }

  // Starts from the beginning each time, because a closed handler may itself add or remove
  // entries.
  void drop_all() {
    while (!entries.empty()) finish(entries.begin());
  }
};

DesktopNotifier::DesktopNotifier(std::string app_name, std::string desktop_entry,
                                 PackedPicture picture)
    : state_(std::make_shared<State>()) {
  state_->app_name = std::move(app_name);
  state_->desktop_entry = std::move(desktop_entry);
  state_->picture = picture;
}

DesktopNotifier::~DesktopNotifier() = default;

DesktopNotifier::Handle DesktopNotifier::show(DesktopNotification notification, Handler clicked,
                                              Handler closed) {
  // Handles count up from 1 and are local to this notifier; they are unrelated to the server's
  // ids.
  const Handle handle = state_->next_handle++;
  auto [it, _] = state_->entries.emplace(
      handle, State::Entry{std::move(notification), std::move(clicked), std::move(closed)});
  switch (state_->bus) {
    case State::Bus::Unknown:
      state_->connect();  // sent once the bus answers
      break;
    case State::Bus::Connecting:
      break;
    case State::Bus::Ready:
      state_->send(handle, it->second);
      break;
    case State::Bus::Unavailable:
      // Here the closed handler runs before show() returns, so the caller does not have the handle
      // yet.
      state_->finish(it);
      break;
  }
  return handle;
}

void DesktopNotifier::close(Handle handle) {
  auto it = state_->entries.find(handle);
  // Unknown handles, and those of notifications already gone, are ignored, so closing twice does
  // no harm.
  if (it == state_->entries.end()) return;
  // The caller is done with it and may be gone before the server answers.
  it->second.clicked = nullptr;
  it->second.closed = nullptr;
  if (it->second.server_id != 0) {
    state_->close_on_server(it->second.server_id);
  } else {
    // Not sent yet or still unanswered: on_notify_reply asks the server to close it once the id is
    // known.
    it->second.close_requested = true;
  }
}

}  // namespace velvane::platform
