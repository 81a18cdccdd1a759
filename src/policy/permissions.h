#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velvane {

// What a page asks the program for.
enum class PermissionKind { Microphone, Camera, ScreenCapture, Notifications };
enum class PermissionAnswer { Grant, Deny };

struct PermissionRequest {
  PermissionKind kind;
  // The origin of the view's top-level document when the request came.
  std::string top_level_origin;
  // The origin that asks: a state query names its frame's origin; a
  // permission request names none, so it is the top-level origin.
  std::string requesting_origin;
};

// Microphone and notifications go to the service's own top-level pages and
// nowhere else; camera and screen capture to no one. `service_origin` is the
// origin the window serves, empty for windows that serve none (popups).
PermissionAnswer decide_permission(const PermissionRequest& request,
                                   std::string_view service_origin);

// A media capture request by the devices it wants: screen over camera over
// microphone, so a request for microphone and camera counts as a camera one.
std::optional<PermissionKind> capture_kind(bool audio, bool video, bool display);

// The kind behind a Permissions API name ("microphone"), if it is one of ours.
std::optional<PermissionKind> queried_kind(std::string_view permission_name);

}  // namespace velvane
