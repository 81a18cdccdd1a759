#include "platform/web/web_features.h"

#include "platform/web/spell_checking.h"

namespace velvane::platform {

WebFeatures::WebFeatures(WebKitWebContext* context, const AppContext& app)
    : context_(GObjectPtr<WebKitWebContext>::retain(context)),
      notifier_(app.identity.product_name, app.identity.identifier, app.notification_picture),
      notification_permissions_(context),
      downloads_(context, notifier_) {
  // Loading the dictionaries keeps the UI thread busy for a while, and the
  // engine's processes need that thread while they start: the first page
  // comes first, and the pages learn the languages when they are set. At the
  // latest after kSpellCheckingDelay.
  spell_checking_.start(kSpellCheckingDelay, [this] { enable_spell_checking(context_.get()); });
}

void WebFeatures::on_first_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebFeatures*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (self->spell_checking_.pending()) {
    self->spell_checking_.start_when_idle([self] { enable_spell_checking(self->context_.get()); });
  }
  self->first_load_.disconnect();
}

void WebFeatures::prepare_service_window(const std::string& service_origin) {
  notification_permissions_.allow(context_.get(), service_origin);
}

void WebFeatures::attach_service_window(const std::string& label, WebKitWebView* view,
                                        const std::weak_ptr<Window>& window,
                                        const std::string& service_origin) {
  if (!watched_first_load_ && spell_checking_.pending()) {
    watched_first_load_ = true;
    first_load_ = connect_signal(view, "load-changed", G_CALLBACK(on_first_load), this);
  }
  if (service_origin.empty()) return;
  // The service's voice mode streams over WebRTC, which is off by default.
  webkit_settings_set_enable_webrtc(webkit_web_view_get_settings(view), TRUE);
  auto bring_to_front = [weak = window] {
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
