#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

// Answers a web view's permission requests and permission-state queries
// with decide_permission for the origin the view serves. Requests of other
// kinds (geolocation, pointer lock, ...) keep the engine's default.
class PermissionRequests {
 public:
  // Built with the view, before its first document commits.
  PermissionRequests(WebKitWebView* view, std::string service_origin);
  PermissionRequests(const PermissionRequests&) = delete;
  PermissionRequests& operator=(const PermissionRequests&) = delete;

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                            gpointer self);

  std::string service_origin_;
  // The committed top-level document's origin (empty before the first):
  // requests name no origin, and a navigation in flight is not the asker.
  std::string top_level_origin_;
  std::vector<SignalConnection> connections_;
};

}  // namespace velvane::platform
