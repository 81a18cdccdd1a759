/*
 * Grants notification permission to listed origins and passes page notifications on to the
 * desktop. Each notification shown is kept in shown_ under a serial number, which the desktop
 * callbacks capture to find it again. Whichever side closes it first, the entry leaves the map
 * before the other side is told, so an answering close finds nothing left to do.
 */
#include "platform/web/notifications.h"

namespace velvane::platform {

NotificationPermissions::NotificationPermissions(WebKitWebContext* context)
    : connection_(connect_signal(context, "initialize-notification-permissions",
                                 G_CALLBACK(on_initialize), this)) {}

void NotificationPermissions::allow(WebKitWebContext* context, const std::string& origin) {
  if (origin.empty()) return;
  allowed_.push_back(origin);
  apply(context);
}

void NotificationPermissions::on_initialize(WebKitWebContext* context, gpointer self) {
  static_cast<NotificationPermissions*>(self)->apply(context);
}

void NotificationPermissions::apply(WebKitWebContext* context) const {
  // The list and the origin references in it belong to this function and are freed after the call.
  // An origin that yields no security origin is left out.
  GList* allowed = nullptr;
  for (const auto& origin : allowed_) {
    if (WebKitSecurityOrigin* security = webkit_security_origin_new_for_uri(origin.c_str()))
      allowed = g_list_prepend(allowed, security);
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

WebNotifications::WebNotifications(WebKitWebView* view, DesktopNotifier& notifier,
                                   std::function<void()> bring_to_front)
    : notifier_(notifier),
      bring_to_front_(std::move(bring_to_front)),
      show_connection_(connect_signal(view, "show-notification", G_CALLBACK(on_show), this)) {}

WebNotifications::~WebNotifications() {
  show_connection_.disconnect();
  // Emptied before the closing starts: a callback into gone_from_desktop() during close() then
  // finds no entry and leaves this loop's data alone.
  auto shown = std::move(shown_);
  for (auto& [_, entry] : shown) {
    entry.closed_by_page.disconnect();
    notifier_.close(entry.handle);
  }
}

gboolean WebNotifications::on_show(WebKitWebView*, WebKitNotification* notification,
                                   gpointer data) {
  auto* self = static_cast<WebNotifications*>(data);
  // The callbacks need a key before show() has returned a handle, so the handle cannot serve as
  // one.
  const std::uint64_t serial = self->next_serial_++;
  Shown entry;
  entry.notification = GObjectPtr<WebKitNotification>::retain(notification);
  entry.closed_by_page =
      connect_signal(notification, "closed", G_CALLBACK(on_closed_by_page), self);
  // Stored before show(), since the callbacks look the entry up and may run during that call.
  self->shown_.emplace(serial, std::move(entry));

  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  const auto handle = self->notifier_.show(
      {title ? title : "", body ? body : ""},
      [self, serial] {
        auto it = self->shown_.find(serial);
        if (it == self->shown_.end()) return;
        // A reference of its own, because bringing the window forward may lead to the entry being
        // erased before the click is delivered.
        GObjectPtr<WebKitNotification> clicked =
            GObjectPtr<WebKitNotification>::retain(it->second.notification.get());
        if (self->bring_to_front_) self->bring_to_front_();
        webkit_notification_clicked(clicked.get());
      },
      [self, serial] { self->gone_from_desktop(serial); });
  // Without a notification server it may be gone already.
  if (auto it = self->shown_.find(serial); it != self->shown_.end()) it->second.handle = handle;
  return TRUE;  // shown here, not by the engine
}

void WebNotifications::on_closed_by_page(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<WebNotifications*>(data);
  for (auto it = self->shown_.begin(); it != self->shown_.end(); ++it) {
    // The signal names only the notification, not its serial, so the map is searched by pointer.
    if (it->second.notification.get() != notification) continue;
    const DesktopNotifier::Handle handle = it->second.handle;
    Shown entry = std::move(it->second);
    self->shown_.erase(it);
    entry.closed_by_page.disconnect();
    self->notifier_.close(handle);
    return;
  }
}

void WebNotifications::gone_from_desktop(std::uint64_t serial) {
  auto it = shown_.find(serial);
  if (it == shown_.end()) return;
  Shown entry = std::move(it->second);
  shown_.erase(it);
  // Disconnected first, or the close below would come back through on_closed_by_page() as if the
  // page had asked for it.
  entry.closed_by_page.disconnect();
  webkit_notification_close(entry.notification.get());  // the page hears of it (onclose)
}

}  // namespace velvane::platform
