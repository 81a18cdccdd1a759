/*
 * Signal handlers on one web view share the origin of its last committed top-level document. The
 * load handler records that origin, and the two permission handlers pass it to decide_permission
 * together with the service origin. Only a Grant answer allows a request or reports the state as
 * granted; every other answer becomes a denial.
 */
#include "platform/web/permission_requests.h"

#include "platform/web/web_origin.h"
#include "policy/permissions.h"

namespace velvane::platform {

// The handlers receive a raw pointer to this object. connections_ is declared last in the class,
// so it is destroyed before the strings they read.
PermissionRequests::PermissionRequests(WebKitWebView* view, std::string service_origin)
    : service_origin_(std::move(service_origin)) {
  connections_.push_back(connect_signal(view, "load-changed", G_CALLBACK(on_load_changed), this));
  connections_.push_back(
      connect_signal(view, "permission-request", G_CALLBACK(on_permission_request), this));
  connections_.push_back(
      connect_signal(view, "query-permission-state", G_CALLBACK(on_query_permission_state), this));
}

void PermissionRequests::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                         gpointer data) {
  auto* self = static_cast<PermissionRequests*>(data);
  // Until a new document commits, the old one is the one that can ask, a
  // navigation that turns into a download included.
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    self->top_level_origin_ = uri ? web_origin(uri) : std::string();
  }
}

gboolean PermissionRequests::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                   gpointer data) {
  auto* self = static_cast<PermissionRequests*>(data);
  std::optional<PermissionKind> kind;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    kind = capture_kind(webkit_user_media_permission_is_for_audio_device(media),
                        webkit_user_media_permission_is_for_video_device(media),
                        webkit_user_media_permission_is_for_display_device(media));
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    kind = PermissionKind::Notifications;
  } else {
    return FALSE;
  }
  // Only a capture request can arrive here without a kind, when capture_kind has none for its mix
  // of devices. It is denied at once, without asking decide_permission.
  if (!kind) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  // The same origin fills both places, whereas the state query below names a requesting origin of
  // its own.
  const PermissionRequest asked{*kind, self->top_level_origin_, self->top_level_origin_};
  if (decide_permission(asked, self->service_origin_) == PermissionAnswer::Grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean PermissionRequests::on_query_permission_state(WebKitWebView*,
                                                       WebKitPermissionStateQuery* query,
                                                       gpointer data) {
  auto* self = static_cast<PermissionRequests*>(data);
  auto kind = queried_kind(webkit_permission_state_query_get_name(query));
  if (!kind) return FALSE;
  // Stays empty when the query carries no origin or the origin has no text; decide_permission is
  // still asked, with the empty string.
  std::string requesting;
  if (WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query)) {
    GCharPtr text(webkit_security_origin_to_string(origin));
    if (text) requesting = text.get();
  }
  const PermissionRequest asked{*kind, self->top_level_origin_, requesting};
  webkit_permission_state_query_finish(
      query, decide_permission(asked, self->service_origin_) == PermissionAnswer::Grant
                 ? WEBKIT_PERMISSION_STATE_GRANTED
                 : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

}  // namespace velvane::platform
