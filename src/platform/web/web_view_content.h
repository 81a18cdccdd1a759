#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/glib/gobject_ptr.h"
#include "platform/web/browser_features.h"
#include "platform/web_engine.h"

namespace velvane::platform {

// A window's web view with the browser features around it, its hooks
// answered on the view's signals.
class WebViewContent final : public WindowContent {
 public:
  struct Callbacks {
    // Asked for a popup the hook allowed; returns the popup's web view.
    std::function<GtkWidget*(WebKitWebView* opener, const Url& url)> open_popup;
    // Adds what the shell puts in every page (the page bridge) before the
    // window's own document-start scripts.
    std::function<void(WebKitUserContentManager*)> prepare_content;
  };

  // Makes the view in `context`, puts it into `window` and starts loading
  // the description's start address.
  WebViewContent(WebKitWebContext* context, GtkWindow* window, WindowDescription description,
                 std::weak_ptr<Window> self, Callbacks callbacks);
  ~WebViewContent() override;
  WebViewContent(const WebViewContent&) = delete;
  WebViewContent& operator=(const WebViewContent&) = delete;

  void evaluate_script(const std::string& script) override;
  WebKitWebView* view() const { return view_; }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

  WindowDescription description_;
  std::weak_ptr<Window> self_;
  Callbacks callbacks_;
  WebKitWebView* view_ = nullptr;  // owned by the window once added
  std::unique_ptr<BrowserFeatures> features_;
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
