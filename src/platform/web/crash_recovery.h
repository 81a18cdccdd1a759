#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <vector>

#include "platform/glib/gobject_ptr.h"
#include "platform/web/local_page.h"

namespace velvane::platform {

// Brings a page back when its web process dies: reloads at once, and after
// three crashes within a minute shows the program's crash page instead.
class CrashRecovery {
 public:
  CrashRecovery(WebKitWebView* view, LocalPage& local_page);

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);

  LocalPage& local_page_;
  std::vector<std::chrono::steady_clock::time_point> crashes_;
  SignalConnection terminated_;
};

}  // namespace velvane::platform
