#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "manifest/app_context.h"
#include "platform/session/desktop_notifier.h"
#include "platform/web/downloads.h"
#include "platform/glib/gobject_ptr.h"
#include "platform/shell.h"
#include "platform/web/notifications.h"
#include "platform/web/permission_requests.h"
#include "platform/glib/timeout_source.h"

namespace velvane::platform {

// What the web context does beyond showing pages: spell checking and safe
// downloads everywhere, and for a window on the service (one with a service
// origin) WebRTC, the microphone and desktop notifications.
class WebFeatures {
 public:
  WebFeatures(WebKitWebContext* context, const AppContext& app);

  // Before the window's view exists: its first page already sees the grant.
  void prepare_service_window(const std::string& service_origin);
  // Once the window has its view. Spell checking starts when the first
  // window's first page has loaded.
  void attach_service_window(const std::string& label, WebKitWebView* view,
                             const std::weak_ptr<Window>& window,
                             const std::string& service_origin);
  void window_gone(const std::string& label);

 private:
  static constexpr std::chrono::seconds kSpellCheckingDelay{5};
  static void on_first_load(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  struct ServiceView {
    ServiceView(WebKitWebView* view, const std::string& service_origin, DesktopNotifier& notifier,
                std::function<void()> bring_to_front)
        : permissions(view, service_origin),
          notifications(view, notifier, std::move(bring_to_front)) {}
    PermissionRequests permissions;
    WebNotifications notifications;
  };

  GObjectPtr<WebKitWebContext> context_;
  DesktopNotifier notifier_;
  NotificationPermissions notification_permissions_;
  Downloads downloads_;
  std::map<std::string, std::unique_ptr<ServiceView>, std::less<>> service_views_;
  TimeoutSource spell_checking_;
  bool watched_first_load_ = false;
  SignalConnection first_load_;  // on the first view, until its page has loaded
};

}  // namespace velvane::platform
