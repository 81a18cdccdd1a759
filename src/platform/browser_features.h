#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/browser_keys.h"
#include "platform/context_menu.h"
#include "platform/crash_recovery.h"
#include "platform/find_bar.h"
#include "platform/load_failure_page.h"
#include "platform/local_page.h"

namespace velvane::platform {

// What a browser window gives the page's user around its web view: crash
// recovery, a page for failed loads with automatic retries, the browser
// keys, a find bar over the page and a context menu that fits.
class BrowserFeatures {
 public:
  BrowserFeatures(GtkWindow* window, WebKitWebView* view);

  // The window's child: an overlay holding the web view and the find bar.
  GtkWidget* content() const { return overlay_; }

 private:
  GtkWidget* overlay_;  // owned by the window once added
  LocalPage local_page_;
  CrashRecovery crash_recovery_;
  LoadFailurePage load_failure_page_;
  FindBar find_bar_;
  BrowserKeys keys_;
  ContextMenu context_menu_;
};

}  // namespace velvane::platform
