#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "core/url.h"
#include "platform/gobject_ptr.h"

namespace velvane::platform {

// A window for a popup the page was allowed to open: titled with its
// address, its web view related to the opener (shared cookies and storage,
// and window.opener works), shown when the engine says it is ready and
// destroyed when the page closes itself. None of the main window's scripts
// or hooks apply to it.
class PopupWindow {
 public:
  PopupWindow(WebKitWebView* opener, const Url& url, std::function<void(PopupWindow*)> destroyed);
  ~PopupWindow();
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  // The new web view, handed back to the engine from its "create" signal.
  GtkWidget* view() const { return GTK_WIDGET(view_); }

 private:
  static void on_ready_to_show(WebKitWebView*, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void(PopupWindow*)> destroyed_;
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
