/*
 * Plays the desktop's side of the notification protocol. Method calls arrive on the bus object's
 * thread, where they are unpacked, recorded and answered; the test's own thread takes copies of
 * the records and emits the signals a desktop would send. The mutex guards the records the two
 * threads share and is not held while replies or signals go out. The ids handed out in answer to
 * Notify are the ones a test passes back to have a notification clicked or dismissed.
 */
#include "support/notification_server.h"

#include <stdexcept>

namespace velvane::testing {

namespace {

// GDBus checks calls against these signatures before on_method sees them, so the format strings
// there rely on this text: change an argument here and its g_variant_get must change too.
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

// The hint's width, height, row stride, alpha, bits per sample, channels
// and rows of pixels, as 8-bit RGBA; nothing for a layout it cannot read.
std::optional<Picture> image_pixels(GVariant* image) {
  gint32 width = 0, height = 0, stride = 0, bits = 0, channels = 0;
  gboolean alpha = FALSE;
  GVariant* data = nullptr;
  g_variant_get(image, "(iiibii@ay)", &width, &height, &stride, &alpha, &bits, &channels, &data);
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(data, &size, 1));
  std::optional<Picture> picture;
  // The last row may end without padding, so the least size is stride * (height - 1) plus one row
  // of pixels: 2 x 2 RGB at stride 8 needs 8 + 6 = 14 bytes.
  if (width > 0 && height > 0 && bits == 8 && channels == (alpha ? 4 : 3) &&
      stride >= width * channels && size >= std::size_t(stride) * (height - 1) + width * channels) {
    picture.emplace(Picture{std::uint32_t(width), std::uint32_t(height), {}});
    for (gint32 y = 0; y < height; ++y) {
      for (gint32 x = 0; x < width; ++x) {
        const std::uint8_t* p = bytes + std::size_t(y) * stride + std::size_t(x) * channels;
        picture->rgba.insert(picture->rgba.end(),
                             {p[0], p[1], p[2], alpha ? p[3] : std::uint8_t(255)});
      }
    }
  }
  // `bytes` points into `data`, so this reference is held until the pixels are copied.
  g_variant_unref(data);
  return picture;
}

}  // namespace

const GDBusInterfaceVTable NotificationServer::kVtable{on_method, nullptr, nullptr, {}};

// Calls may arrive as soon as bus_ is up, which is why it is initialised after the mutex and the
// lists. When the name is not won, the throw also takes bus_ down again, so a test cannot go on
// with a server that gets no calls.
NotificationServer::NotificationServer(const std::string& bus_address)
    : bus_(bus_address, kInterface, kPath, kIntrospection, &kVtable, this) {
  if (!bus_.owned()) throw std::runtime_error("the stand-in notification server could not start");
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
    // The "&s" strings are borrowed from `parameters` and copied into the record below; the
    // iterator and the hints are owned here and have to be released.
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
    // A hint that is missing or of another type leaves its field empty. `entry` points into
    // `hints`, so it is copied before they are released.
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) r.desktop_entry = entry;
    if (GVariant* image =
            g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"))) {
      r.image = image_pixels(image);
      g_variant_unref(image);
    }
    g_variant_unref(hints);
    {
      // The record is stored before the reply is sent, so once a client has its id, received()
      // already includes the notification.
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
    // CloseNotification returns no value, hence the null. The reply is sent ahead of the
    // NotificationClosed signal.
    g_dbus_method_invocation_return_value(call, nullptr);
    self->close(id, 3 /* closed by a call */);
  } else if (name == "GetCapabilities") {
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
  } else {
    // Only GetServerInformation gets here, as GDBus itself turns away methods the introspection
    // text does not declare.
    g_dbus_method_invocation_return_value(
        call, g_variant_new("(ssss)", "stand-in", "velvane tests", "1.0", "1.2"));
  }
}

std::vector<NotificationServer::Received> NotificationServer::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

// Lists the ids from CloseNotification calls in order of arrival, repeats included; a test's own
// close() adds nothing here.
std::vector<std::uint32_t> NotificationServer::closed_by_client() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void NotificationServer::invoke_action(std::uint32_t id, const std::string& action) {
  g_dbus_connection_emit_signal(bus_.connection(), nullptr, kPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", id, action.c_str()), nullptr);
  // Blocks until the signal has been written out, so it is on its way before the test goes on.
  g_dbus_connection_flush_sync(bus_.connection(), nullptr, nullptr);
}

// Runs on the bus thread when a client closes a notification and on the caller's thread when a
// test does. It touches none of the records, so it takes no lock.
void NotificationServer::close(std::uint32_t id, std::uint32_t reason) {
  g_dbus_connection_emit_signal(bus_.connection(), nullptr, kPath, kInterface, "NotificationClosed",
                                g_variant_new("(uu)", id, reason), nullptr);
}

}  // namespace velvane::testing
