/*
 * Checks the decision on a page's permission request and the two functions that find out which
 * kind is being asked for. decide_permission weighs the kind, the top-level origin and the
 * requesting origin against the origin the window serves. capture_kind and queried_kind turn
 * capture flags or a permission name into that kind, or into nothing if none fits.
 */
#include "policy/permissions.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

// An origin is scheme, host and any non-default port, without a trailing slash. It is compared as
// a whole, so http, port 8443 or a subdomain makes it a different one.
constexpr std::string_view kService = "https://chatgpt.com";
constexpr std::string_view kNoService = "";  // a window that serves nothing (a popup)

// A grant needs a microphone or notification request, a window that serves something, and both
// origins equal to the served one. The row with empty origins in a window that serves nothing
// matters: plain equality would hold there, yet the answer must be Deny.
TEST(Permissions, GrantDecision) {
  using enum PermissionKind;
  constexpr auto Grant = PermissionAnswer::Grant;
  constexpr auto Deny = PermissionAnswer::Deny;
  struct Case {
    PermissionKind kind;
    const char* top_level;
    const char* requesting;
    std::string_view window;
    PermissionAnswer want;
  };
  const Case cases[] = {
      // The service's own top-level page in the main window.
      {Microphone, "https://chatgpt.com", "https://chatgpt.com", kService, Grant},
      {Notifications, "https://chatgpt.com", "https://chatgpt.com", kService, Grant},
      {Camera, "https://chatgpt.com", "https://chatgpt.com", kService, Deny},
      {ScreenCapture, "https://chatgpt.com", "https://chatgpt.com", kService, Deny},
      // Other top-level origins: another host, scheme, port, a subdomain, none.
      {Microphone, "https://evil.example", "https://evil.example", kService, Deny},
      {Microphone, "http://chatgpt.com", "http://chatgpt.com", kService, Deny},
      {Microphone, "https://chatgpt.com:8443", "https://chatgpt.com:8443", kService, Deny},
      {Microphone, "https://auth.chatgpt.com", "https://auth.chatgpt.com", kService, Deny},
      {Notifications, "https://evil.example", "https://evil.example", kService, Deny},
      {Microphone, "", "", kService, Deny},
      {Camera, "https://evil.example", "https://evil.example", kService, Deny},
      // A foreign frame asking while the service is on top, and the reverse.
      {Microphone, "https://chatgpt.com", "https://evil.example", kService, Deny},
      {Notifications, "https://evil.example", "https://chatgpt.com", kService, Deny},
      // Windows that serve nothing grant nothing, the service's pages included.
      {Microphone, "https://chatgpt.com", "https://chatgpt.com", kNoService, Deny},
      {Notifications, "https://chatgpt.com", "https://chatgpt.com", kNoService, Deny},
      {Microphone, "", "", kNoService, Deny},
  };
  for (const auto& c : cases) {
    PermissionRequest request{c.kind, c.top_level, c.requesting};
    EXPECT_EQ(decide_permission(request, c.window), c.want)
        << static_cast<int>(c.kind) << " " << c.top_level << " " << c.requesting << " in '"
        << c.window << "'";
  }
}

// When several flags are set, display wins over video and video over audio. Sound with video is
// thus a Camera request, which the decision denies even to the service, so asking for both does
// not yield the microphone.
TEST(Permissions, RequestKinds) {
  using enum PermissionKind;
  struct Case {
    bool audio, video, display;
    std::optional<PermissionKind> want;
  };
  const Case capture[] = {
      {true, false, false, Microphone},   {false, true, false, Camera},
      {true, true, false, Camera},        {false, false, true, ScreenCapture},
      {true, false, true, ScreenCapture}, {false, false, false, std::nullopt},
  };
  for (const auto& c : capture) {
    EXPECT_EQ(capture_kind(c.audio, c.video, c.display), c.want) << c.audio << c.video << c.display;
  }

  EXPECT_EQ(queried_kind("microphone"), Microphone);
  EXPECT_EQ(queried_kind("camera"), Camera);
  EXPECT_EQ(queried_kind("display-capture"), ScreenCapture);
  EXPECT_EQ(queried_kind("notifications"), Notifications);
  // A name outside the four known ones gives no kind, and so does a known name in another letter
  // case.
  EXPECT_EQ(queried_kind("geolocation"), std::nullopt);
  EXPECT_EQ(queried_kind("Microphone"), std::nullopt);
}

}  // namespace
}  // namespace velvane
