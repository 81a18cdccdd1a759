#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/web/browser_keys.h"
#include "platform/web/clipboard_paste.h"
#include "platform/web/context_menu.h"
#include "platform/web/crash_recovery.h"
#include "platform/web/file_drops.h"
#include "platform/web/find_bar.h"
#include "platform/web/load_failure_page.h"
#include "platform/web/local_page.h"
#include "platform/web/page_files.h"

namespace velvane::platform {

// What a browser window gives the page's user around its web view: crash
// recovery, a page for failed loads with automatic retries, the browser
// keys, a find bar over the page, a context menu that fits, and pasted and
// dropped files handed to the page.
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
  PageFiles page_files_;
  ClipboardPaste clipboard_paste_;
  FileDrops file_drops_;
  ContextMenu context_menu_;
};

}  // namespace velvane::platform
