/*
 * Wraps the web view in an overlay and builds the browser window's features around it, giving each
 * the view and the earlier features it works with.
 */
#include "platform/web/browser_features.h"

namespace velvane::platform {

namespace {

GtkWidget* overlay_around(WebKitWebView* view) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  // Shown now: the window may be shown without showing all its children.
  gtk_widget_show(overlay);
  return overlay;
}

}  // namespace

// Members are initialised in the order the class declares them: overlay_ has to exist before
// find_bar_ casts it, and page_files_ before the two features that receive it.
BrowserFeatures::BrowserFeatures(GtkWindow* window, WebKitWebView* view)
    : overlay_(overlay_around(view)),
      local_page_(view),
      crash_recovery_(view, local_page_),
      load_failure_page_(view, local_page_),
      find_bar_(GTK_OVERLAY(overlay_), view),
      keys_(window, view, find_bar_),
      page_files_(view),
      clipboard_paste_(window, view, page_files_),
      file_drops_(view, page_files_),
      context_menu_(view, clipboard_paste_) {}

}  // namespace velvane::platform
