#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/glib/gobject_ptr.h"
#include "platform/web/clipboard_paste.h"

namespace velvane::platform {

// Fits the engine's context menu to a window of one service: "Open Link in
// New Window" becomes "Open Link in Browser" (handed to the desktop), and
// no developer items are offered, and while the clipboard holds an image or
// files, Paste hands them to the page. Every other default item stays.
class ContextMenu {
 public:
  ContextMenu(WebKitWebView* view, ClipboardPaste& paste);

 private:
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);
  static void on_open_in_browser(GSimpleAction*, GVariant* address, gpointer self);
  static void on_paste(GSimpleAction*, GVariant*, gpointer self);

  ClipboardPaste& paste_;
  GObjectPtr<GSimpleAction> open_in_browser_;
  GObjectPtr<GSimpleAction> paste_files_;
  SignalConnection menu_, activate_, activate_paste_;
};

}  // namespace velvane::platform
