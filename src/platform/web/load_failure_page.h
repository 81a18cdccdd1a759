#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/glib/gobject_ptr.h"
#include "platform/web/local_page.h"
#include "platform/glib/timeout_source.h"

namespace velvane::platform {

// When the top-level document cannot be loaded (offline, network lost,
// service down), shows the program's page saying what failed and retries
// with back-off until a load succeeds. A change of network retries at once.
class LoadFailurePage {
 public:
  LoadFailurePage(WebKitWebView* view, LocalPage& local_page);

 private:
  void retry();
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri,
                                 GError* error, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

  WebKitWebView* view_;
  LocalPage& local_page_;
  std::string failed_address_;  // empty while no retry is due
  unsigned attempt_ = 0;
  TimeoutSource retry_timer_;
  SignalConnection failed_, changed_, network_;
};

}  // namespace velvane::platform
