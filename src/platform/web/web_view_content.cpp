/*
 * Builds one window's web view and turns its signals into calls on the window description's hooks.
 * The constructor fills a content manager, creates the view with it, connects the signals, starts
 * the load and then puts the view into the window. From then on control arrives through static
 * handlers, which get the object back from their data pointer: load progress is reported,
 * navigations are let through or refused, and popup requests pass the hook before a callback opens
 * them.
 */
#include "platform/web/web_view_content.h"

#include "platform/glib/url_parser.h"
#include "platform/platform_scripts.h"
#include "platform/web/page_files.h"
#include "platform/web/popup_window.h"

namespace velvane::platform {

WebViewContent::WebViewContent(WebKitWebContext* context, GtkWindow* window,
                               WindowDescription description, std::weak_ptr<Window> self,
                               Callbacks callbacks)
    : description_(std::move(description)), self_(std::move(self)),
      callbacks_(std::move(callbacks)) {
  auto scripts = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  if (callbacks_.prepare_content) callbacks_.prepare_content(scripts.get());
  add_script_outside_popups(scripts.get(), kAttachFilesScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                            kFilesWorld);
  for (const auto& source : description_.document_start_scripts) {
    add_script_outside_popups(scripts.get(), source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  // Context and content manager can be set only at construction, hence g_object_new. The view
  // keeps its own reference to the manager, so the local one may go.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", scripts.get(), nullptr));
  if (description_.scripts_open_windows) {
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view_), TRUE);
  }
  connections_.push_back(connect_signal(view_, "load-changed", G_CALLBACK(on_load_changed), this));
  connections_.push_back(
      connect_signal(view_, "decide-policy", G_CALLBACK(on_decide_policy), this));
  connections_.push_back(connect_signal(view_, "create", G_CALLBACK(on_create), this));
  // First, so that the engine's processes start while the rest is built;
  // the view reports on the load only once the loop runs again.
  webkit_web_view_load_uri(view_, description_.start_url.text.c_str());

  features_ = std::make_unique<BrowserFeatures>(window, view_);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window), features_->content());
  // GTK gives a window's focus to a child when the window is shown; the view
  // comes later and takes it itself, so that keys reach the page.
  if (!gtk_window_get_focus(window)) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

WebViewContent::~WebViewContent() {
  // The handlers hold a raw pointer to this object, so they are disconnected before anything is
  // taken down.
  connections_.clear();
  features_.reset();
}

void WebViewContent::evaluate_script(const std::string& script) {
  // The null world name means the page's own world, and without a callback both the result and a
  // script error are dropped.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebViewContent::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebViewContent*>(data);
  if (!self->description_.page_load_hook) return;
  // The lock fails once the shell's window is gone; while it holds, the window stays alive for the
  // hook.
  auto window = self->self_.lock();
  if (!window) return;
  // Started is reported at the commit, when the new document takes over; WebKit's earlier started
  // and redirected events are not passed on.
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->description_.page_load_hook(*window, PageLoadEvent::Started);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->description_.page_load_hook(*window, PageLoadEvent::Finished);
  }
}

gboolean WebViewContent::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebViewContent*>(data);
  // New-window actions and responses take the default here; popups are dealt with in on_create.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
      !self->description_.navigation_hook) {
    return FALSE;  // the engine's default
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  auto url = parse_url(uri);
  if (url && self->description_.navigation_hook(*url)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);  // refused, or a target that cannot be read
  }
  // TRUE tells WebKit that the decision was made here, whether used or ignored.
  return TRUE;
}

GtkWidget* WebViewContent::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                     gpointer data) {
  auto* self = static_cast<WebViewContent*>(data);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return nullptr;
  auto url = parse_url(uri);
  if (!url) return nullptr;  // denied without asking the hook
  // Without a hook the popup goes straight on to open_popup. A null return from this handler means
  // that no window is created.
  if (self->description_.new_window_hook &&
      self->description_.new_window_hook(*url, WindowFeatures{}) == PopupDecision::Deny) {
    return nullptr;
  }
  return self->callbacks_.open_popup ? self->callbacks_.open_popup(view, *url) : nullptr;
}

}  // namespace velvane::platform
