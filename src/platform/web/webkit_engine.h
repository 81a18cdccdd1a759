#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/glib/gobject_ptr.h"
#include "platform/web/page_bridge.h"
#include "platform/web/popup_window.h"
#include "platform/web/web_features.h"
#include "platform/web_engine.h"

namespace velvane::platform {

// The engine on WebKitGTK: one persistent web context with its features
// and the asset scheme, a page bridge for each window, and the popups.
class WebKitEngine final : public WebEngine {
 public:
  explicit WebKitEngine(const WebEngineSettings& settings);
  ~WebKitEngine() override;

  std::unique_ptr<WindowContent> attach_view(GtkWindow* window,
                                             const WindowDescription& description,
                                             const std::shared_ptr<Window>& self) override;
  void window_gone(const std::string& label) override;
  void close_popups() override;
  void shut_down() override;

 private:
  GtkWidget* open_popup(WebKitWebView* opener, const Url& url);
  void popup_destroyed(PopupWindow* popup);
  void install_bridge(WebKitUserContentManager* manager, const std::string& label,
                      const std::string& service_origin, std::weak_ptr<Window> window);

  AppContext context_;
  bool url_opener_ = false;
  GObjectPtr<WebKitWebContext> web_context_;
  std::unique_ptr<WebFeatures> web_features_;
  std::vector<std::unique_ptr<PopupWindow>> popups_;
  std::map<std::string, std::unique_ptr<PageBridge>, std::less<>> bridges_;
};

// The engine linked in, for tests that run the shell in their own process.
std::unique_ptr<WebEngine> make_webkit_engine(const WebEngineSettings& settings);

}  // namespace velvane::platform
