#include "platform/session/desktop_colour_scheme.h"

#include <gtk/gtk.h>

#include "policy/colour_scheme.h"

namespace velvane::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColourScheme = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
// A portal that is slow to start does not hold the reader up for long; a
// change it reports later still arrives.
constexpr int kReadTimeoutMs = 10000;

using VariantPtr = FreeingPtr<GVariant, g_variant_unref>;

// The setting's value: a 'u', inside as many variants as the portal wraps it
// in (Read wraps it twice, ReadOne and SettingChanged once).
std::optional<std::uint32_t> colour_scheme_in(GVariant* value) {
  VariantPtr held(g_variant_ref(value));
  while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) {
    held.reset(g_variant_get_variant(held.get()));
  }
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(held.get());
}

VariantPtr call_settings(GDBusConnection* connection, const char* method,
                         GCancellable* cancellable, GErrorPtr& error) {
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection, kPortalName, kPortalPath, kSettingsInterface, method,
      g_variant_new("(ss)", kAppearance, kColourScheme), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, cancellable, &raw));
  error.reset(raw);
  return reply;
}

// Empty when no portal answers or it has no such setting. ReadOne came with
// version 2 of the interface; older portals have only Read.
std::optional<std::uint32_t> read_colour_scheme(GDBusConnection* connection,
                                                GCancellable* cancellable) {
  GErrorPtr error;
  VariantPtr reply = call_settings(connection, "ReadOne", cancellable, error);
  if (!reply && error && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    reply = call_settings(connection, "Read", cancellable, error);
  }
  if (!reply) return std::nullopt;
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  return colour_scheme_in(value.get());
}

}  // namespace

std::unique_ptr<DesktopColourScheme> DesktopColourScheme::follow() {
  // The connection the application's own bus name is on, when it has one.
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) return nullptr;
  return std::unique_ptr<DesktopColourScheme>(new DesktopColourScheme(connection));
}

DesktopColourScheme::DesktopColourScheme(GDBusConnection* connection)
    : connection_(GObjectPtr<GDBusConnection>::adopt(connection)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  // Watched before the first reading, so no change falls between the two.
  changes_ = BusSubscription(
      connection, g_dbus_connection_signal_subscribe(
                      connection, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
                      kAppearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, this, nullptr));
  reader_ = std::thread([this] { read(); });
}

DesktopColourScheme::~DesktopColourScheme() {
  changes_.reset();
  g_cancellable_cancel(cancellable_.get());
  reader_.join();
  if (late_source_) g_source_remove(late_source_);
}

void DesktopColourScheme::read() {
  const auto color_scheme = read_colour_scheme(connection_.get(), cancellable_.get());
  std::lock_guard lock(mutex_);
  answer_came_ = true;
  first_ = color_scheme;
  answered_.notify_all();
  if (settled_) late_source_ = g_idle_add(on_late_reading, this);
}

bool DesktopColourScheme::asks_for_dark(std::chrono::milliseconds budget) {
  if (first_taken_) return false;  // GTK's settings say it now
  std::unique_lock lock(mutex_);
  if (!answered_.wait_for(lock, budget, [this] { return answer_came_; })) return false;
  return policy::desktop_scheme(first_) == policy::DesktopScheme::Dark;
}

void DesktopColourScheme::settle() {
  if (first_taken_) return;
  std::optional<std::uint32_t> color_scheme;
  {
    std::lock_guard lock(mutex_);
    settled_ = true;
    if (!answer_came_) return;  // applied when it comes
    color_scheme = first_;
  }
  take_first_reading(color_scheme);
}

gboolean DesktopColourScheme::on_late_reading(gpointer data) {
  auto* self = static_cast<DesktopColourScheme*>(data);
  std::optional<std::uint32_t> color_scheme;
  {
    std::lock_guard lock(self->mutex_);
    self->late_source_ = 0;
    color_scheme = self->first_;
  }
  self->take_first_reading(color_scheme);
  return G_SOURCE_REMOVE;
}

void DesktopColourScheme::take_first_reading(std::optional<std::uint32_t> color_scheme) {
  if (first_taken_) return;
  first_taken_ = true;
  apply(color_scheme);
}

void DesktopColourScheme::on_setting_changed(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar*, const gchar*, GVariant* parameters,
                                             gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* raw_value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw_value);
  VariantPtr value(raw_value);
  if (g_strcmp0(name_space, kAppearance) != 0 || g_strcmp0(key, kColourScheme) != 0) return;
  auto* self = static_cast<DesktopColourScheme*>(data);
  // Newer than any first reading still on its way.
  self->first_taken_ = true;
  self->apply(colour_scheme_in(value.get()));
}

void DesktopColourScheme::apply(std::optional<std::uint32_t> color_scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  if (policy::desktop_scheme(color_scheme) == policy::DesktopScheme::Dark) {
    if (forcing_dark_) return;
    forcing_dark_ = true;
    g_object_set(settings, kPreferDark, TRUE, nullptr);
  } else if (forcing_dark_) {
    // Back to what the user's GTK settings say.
    forcing_dark_ = false;
    gtk_settings_reset_property(settings, kPreferDark);
  }
}

}  // namespace velvane::platform
