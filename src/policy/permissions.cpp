/*
 * Maps requests to permission kinds and decides them by kind and origin, without state. Unknown
 * names map to nothing, and a kind that the decision does not know is denied.
 */
#include "policy/permissions.h"

namespace velvane {

PermissionAnswer decide_permission(const PermissionRequest& request,
                                   std::string_view service_origin) {
  // Without the empty check, a request with empty origins would equal an empty service origin and
  // be granted. Both origins must match, so another origin's frame inside the service's page is
  // denied.
  const bool from_service = !service_origin.empty() && request.top_level_origin == service_origin &&
                            request.requesting_origin == service_origin;
  switch (request.kind) {
    case PermissionKind::Microphone:
    case PermissionKind::Notifications:
      return from_service ? PermissionAnswer::Grant : PermissionAnswer::Deny;
    case PermissionKind::Camera:
    case PermissionKind::ScreenCapture:
      return PermissionAnswer::Deny;
  }
  return PermissionAnswer::Deny;
}

std::optional<PermissionKind> capture_kind(bool audio, bool video, bool display) {
  // The order matters: audio with video must not pass as Microphone, which can be granted.
  if (display) return PermissionKind::ScreenCapture;
  if (video) return PermissionKind::Camera;
  if (audio) return PermissionKind::Microphone;
  return std::nullopt;
}

std::optional<PermissionKind> queried_kind(std::string_view permission_name) {
  if (permission_name == "microphone") return PermissionKind::Microphone;
  if (permission_name == "camera") return PermissionKind::Camera;
  if (permission_name == "display-capture") return PermissionKind::ScreenCapture;
  if (permission_name == "notifications") return PermissionKind::Notifications;
  return std::nullopt;
}

}  // namespace velvane
