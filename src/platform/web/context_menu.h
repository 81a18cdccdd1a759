#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// Fits the engine's context menu to a window of one service: "Open Link in
// New Window" becomes "Open Link in Browser" (handed to the desktop), and
// no developer items are offered. Every other default item stays.
class ContextMenu {
 public:
  explicit ContextMenu(WebKitWebView* view);

 private:
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);
  static void on_open_in_browser(GSimpleAction*, GVariant* address, gpointer self);

  GObjectPtr<GSimpleAction> open_in_browser_;
  SignalConnection menu_, activate_;
};

}  // namespace velvane::platform
