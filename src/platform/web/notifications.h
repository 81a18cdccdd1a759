#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/session/desktop_notifier.h"
#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// The origins whose pages may show notifications without asking: given to
// the web context now and to every web process it starts later, so that
// Notification.permission is "granted" from the first script on.
class NotificationPermissions {
 public:
  explicit NotificationPermissions(WebKitWebContext* context);
  NotificationPermissions(const NotificationPermissions&) = delete;
  NotificationPermissions& operator=(const NotificationPermissions&) = delete;

  void allow(WebKitWebContext* context, const std::string& origin);

 private:
  static void on_initialize(WebKitWebContext* context, gpointer self);
  void apply(WebKitWebContext* context) const;

  std::vector<std::string> allowed_;
  SignalConnection connection_;
};

// Shows a web view's notifications on the desktop. A click brings the
// window to the front (`bring_to_front`) and reaches the page's onclick; a
// notification the page closes leaves the desktop too.
class WebNotifications {
 public:
  WebNotifications(WebKitWebView* view, DesktopNotifier& notifier,
                   std::function<void()> bring_to_front);
  ~WebNotifications();
  WebNotifications(const WebNotifications&) = delete;
  WebNotifications& operator=(const WebNotifications&) = delete;

 private:
  struct Shown {
    GObjectPtr<WebKitNotification> notification;
    DesktopNotifier::Handle handle = 0;
    SignalConnection closed_by_page;
  };

  static gboolean on_show(WebKitWebView*, WebKitNotification* notification, gpointer self);
  static void on_closed_by_page(WebKitNotification* notification, gpointer self);
  void gone_from_desktop(std::uint64_t serial);

  DesktopNotifier& notifier_;
  std::function<void()> bring_to_front_;
  std::uint64_t next_serial_ = 1;
  std::map<std::uint64_t, Shown> shown_;  // by the order they were shown
  SignalConnection show_connection_;
};

}  // namespace velvane::platform
