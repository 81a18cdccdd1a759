#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/url.h"
#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// WebKit builds a popup's page from its opener's configuration: the opener's
// user scripts and script message handlers reach the popup whatever content
// manager the popup's view is given (seen with WebKitGTK 2.50), and a view
// that is not related to the opener cannot be a popup at all. So popup views
// go without the fullscreen API, which a sign-in page has no use for and no
// page can add back, and a window's document-start scripts are wrapped by
// this function to run only where that API exists.
std::string outside_popups_only(std::string_view script);

// Adds `source` as a document-start script of `manager` for `frames`, in the
// isolated `world` or, without one, in the page's world; never in popups.
void add_script_outside_popups(WebKitUserContentManager* manager, std::string_view source,
                               WebKitUserContentInjectedFrames frames, const char* world = nullptr);

// A window for a popup the page was allowed to open: titled with its
// address, its web view related to the opener (shared cookies and storage,
// and window.opener works), shown at once and destroyed when the page
// closes itself. None of the main window's scripts or hooks apply to it.
class PopupWindow {
 public:
  PopupWindow(WebKitWebView* opener, const Url& url, std::function<void(PopupWindow*)> destroyed);
  ~PopupWindow();
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  // The new web view, handed back to the engine from its "create" signal.
  GtkWidget* view() const { return GTK_WIDGET(view_); }

 private:
  static void on_close(WebKitWebView*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void(PopupWindow*)> destroyed_;
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
