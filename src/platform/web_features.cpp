#include "platform/web_features.h"

#include "platform/spell_checking.h"

namespace velvane::platform {

WebFeatures::WebFeatures(WebKitWebContext* context, const AppContext& app)
    : context_(GObjectPtr<WebKitWebContext>::retain(context)),
      notifier_(app.identity.product_name, app.identity.identifier, app.window_icon),
      notification_permissions_(context),
      downloads_(context, notifier_) {
  // Loading the dictionaries takes a while; the first window and its page
  // come first, and the pages learn the languages when they are set.
  spell_checking_.start_when_idle([this] { enable_spell_checking(context_.get()); });
}

void WebFeatures::prepare_service_window(const std::string& service_origin) {
  notification_permissions_.allow(context_.get(), service_origin);
}

void WebFeatures::attach_service_window(const std::string& label,
                                        const std::shared_ptr<GtkShellWindow>& window,
                                        const std::string& service_origin) {
  if (service_origin.empty()) return;
  WebKitWebView* view = window->view();
  // The service's voice mode streams over WebRTC, which is off by default.
  webkit_settings_set_enable_webrtc(webkit_web_view_get_settings(view), TRUE);
  auto bring_to_front = [weak = std::weak_ptr<GtkShellWindow>(window)] {
    if (auto shown = weak.lock()) {
      (void)shown->show();
      (void)shown->focus();
    }
  };
  service_views_[label] =
      std::make_unique<ServiceView>(view, service_origin, notifier_, std::move(bring_to_front));
}

void WebFeatures::window_gone(const std::string& label) { service_views_.erase(label); }

}  // namespace velvane::platform
