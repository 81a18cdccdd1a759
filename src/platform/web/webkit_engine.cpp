/*
 * Owns what the windows share, namely the web context and its features, and keeps page bridges by
 * window label and popups in a list. Attaching a view installs the bridge from inside the
 * content's constructor, then connects the service features and the bridge to the finished view.
 * When a window goes, its label is the key that removes its bridge and its features.
 */
#include "platform/web/webkit_engine.h"

#include <algorithm>

#include "manifest/command_permissions.h"
#include "platform/platform_scripts.h"
#include "platform/web/asset_scheme.h"
#include "platform/web/site_data.h"
#include "platform/web/web_origin.h"
#include "platform/web/web_view_content.h"

namespace velvane::platform {

WebKitEngine::WebKitEngine(const WebEngineSettings& settings)
    : context_(settings.context),
      url_opener_(settings.url_opener),
      web_context_(make_persistent_web_context(context_.identity.package_name,
                                               settings.sandbox_check)),
      web_features_(std::make_unique<WebFeatures>(web_context_.get(), context_)) {
  serve_assets(web_context_.get());
}

WebKitEngine::~WebKitEngine() { shut_down(); }

void WebKitEngine::shut_down() {
  // Destroying a PopupWindow here disconnects its signals before its widget is destroyed, so
  // popup_destroyed is not called back while the list is being cleared.
  popups_.clear();
  bridges_.clear();
}

std::unique_ptr<WindowContent> WebKitEngine::attach_view(GtkWindow* window,
                                                         const WindowDescription& description,
                                                         const std::shared_ptr<Window>& self) {
  const std::string label = description.label;
  // An empty origin marks an ordinary window: attach_service_window then stops before WebRTC,
  // permissions and notifications. A service window whose start address has no origin, such as
  // about:blank, is treated the same way.
  const std::string service_origin =
      description.shows_the_service ? web_origin(description.start_url.text) : std::string();
  // A copy, so that the link script reaches this window's view without changing the caller's
  // description. It is added last, after the window's own scripts.
  WindowDescription shown = description;
  if (url_opener_) shown.document_start_scripts.emplace_back(kLinkClickScript);
  web_features_->prepare_service_window(service_origin);
  WebViewContent::Callbacks callbacks{
      .open_popup = [this](WebKitWebView* opener,
                           const Url& url) { return open_popup(opener, url); },
      .prepare_content =
          [this, label, service_origin, weak = std::weak_ptr<Window>(self)](
              WebKitUserContentManager* manager) {
            install_bridge(manager, label, service_origin, weak);
          },
  };
  auto content = std::make_unique<WebViewContent>(web_context_.get(), window, std::move(shown),
                                                  self, std::move(callbacks));
  web_features_->attach_service_window(label, content->view(), self, service_origin);
  // The bridge is already in the map, because the content's constructor ran prepare_content. The
  // load has started too, but its signals arrive only when the main loop runs again, so the bridge
  // does not miss them.
  if (auto bridge = bridges_.find(label); bridge != bridges_.end()) {
    bridge->second->attach_view(content->view());
  }
  return content;
}

// The page bridge of a window the application builds; the pages of the
// service it shows may use the open command.
void WebKitEngine::install_bridge(WebKitUserContentManager* manager, const std::string& label,
                                  const std::string& service_origin,
                                  std::weak_ptr<Window> window) {
  PageBridge::Settings settings{
      .window_label = label,
      .permissions = permission_table(service_origin),
      .commands = {.identity = context_.identity,
                   .window = std::move(window),
                   .url_opener = url_opener_},
  };
  // Reusing a label destroys the bridge stored under it before.
  bridges_[label] = std::make_unique<PageBridge>(manager, std::move(settings));
}

GtkWidget* WebKitEngine::open_popup(WebKitWebView* opener, const Url& url) {
  // The popup is held by pointer, so it keeps its address as the list grows; its signal handlers
  // and popup_destroyed depend on that.
  popups_.push_back(std::make_unique<PopupWindow>(
      opener, url, [this](PopupWindow* popup) { popup_destroyed(popup); }));
  return popups_.back()->view();
}

void WebKitEngine::popup_destroyed(PopupWindow* popup) {
  auto it = std::find_if(popups_.begin(), popups_.end(),
                         [popup](const auto& owned) { return owned.get() == popup; });
  // Erasing deletes the popup while its own destroy handler is still running. That handler has
  // moved the callback into a local variable and does not touch the object afterwards.
  if (it != popups_.end()) popups_.erase(it);
}

void WebKitEngine::window_gone(const std::string& label) {
  bridges_.erase(label);
  web_features_->window_gone(label);
}

void WebKitEngine::close_popups() { popups_.clear(); }

std::unique_ptr<WebEngine> make_webkit_engine(const WebEngineSettings& settings) {
  return std::make_unique<WebKitEngine>(settings);
}

}  // namespace velvane::platform
