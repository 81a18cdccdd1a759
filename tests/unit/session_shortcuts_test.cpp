// Which registry takes the shortcut in which session, and what the user is
// told when the desktop's portal gives none.

#include <gtest/gtest.h>

#include "platform/session/session_shortcut_registry.h"
#include "support/fake_shell.h"

namespace velvane::platform {
namespace {

using testing::FakeShortcutRegistry;

constexpr Shortcut kToggle{.modifiers = kControl | kShift,
                           .keysym = 0x20,
                           .id = "toggle-window",
                           .description = "Show or hide"};

// Either sign is enough: the exact, lower-case type "wayland", or a display name that is not
// empty. The display outweighs a type of "x11", while an empty display counts as unset.
TEST(WaylandSession, FromTheSessionTypeOrAWaylandDisplay) {
  struct Case {
    const char* type;
    const char* wayland_display;
    bool want;
  };
  const Case cases[] = {
      {"wayland", nullptr, true}, {"x11", "wayland-0", true},  {nullptr, "wayland-0", true},
      {"x11", nullptr, false},    {"x11", "", false},          {nullptr, nullptr, false},
      {"tty", nullptr, false},    {"Wayland", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_wayland_session(c.type, c.wayland_display), c.want)
        << (c.type ? c.type : "(unset)") << " " << (c.wayland_display ? c.wayland_display : "");
  }
}

// What each fake will answer: an empty Outcome is success, an Error is a refusal.
struct Outcomes {
  Outcome portal;
  Outcome x11;
};

// The combined registry with fakes; what each fake saw and what was written.
struct Registered {
  Outcome result;
  std::size_t portal_registered = 0;
  // Kept apart from the count below, so that a registry never made differs from one made but not
  // asked.
  bool x11_made = false;
  std::size_t x11_registered = 0;
  std::string stderr_text;
};

// Runs one registration through the combined registry and copies out what happened. The X11 side
// is passed as a factory, so the test can see whether it was needed at all. The raw pointers to
// the fakes stay usable because the registry that owns them lives until the function returns.
Registered register_with(Outcomes outcomes) {
  auto portal = std::make_unique<FakeShortcutRegistry>();
  portal->result = outcomes.portal;
  // Taken before the move below, after which portal is null.
  auto* portal_seen = portal.get();
  FakeShortcutRegistry* x11_seen = nullptr;
  Registered seen;
  auto registry = make_portal_first_registry(
      std::move(portal),
      [&] {
        auto x11 = std::make_unique<FakeShortcutRegistry>();
        x11->result = outcomes.x11;
        x11_seen = x11.get();
        seen.x11_made = true;
        return x11;
      },
      "com.example.app");
  ::testing::internal::CaptureStderr();
  seen.result = registry->register_shortcut(kToggle, [](const Shortcut&, ShortcutState) {});
  seen.stderr_text = ::testing::internal::GetCapturedStderr();
  seen.portal_registered = portal_seen->registered.size();
  // Still null if the factory was never called, and then the count stays 0.
  if (x11_seen) seen.x11_registered = x11_seen->registered.size();
  return seen;
}

// Once the portal accepts, the factory is not called, so no X11 registry exists that could grab
// the key a second time.
TEST(PortalFirst, BoundByThePortalNothingIsGrabbed) {
  Registered bound = register_with({.portal = {}, .x11 = {}});
  EXPECT_TRUE(bound.result.ok());
  EXPECT_EQ(bound.portal_registered, 1u);
  EXPECT_FALSE(bound.x11_made);
  EXPECT_EQ(bound.stderr_text, "");
}

// The fallback counts as success, so the limit on where the shortcut works goes to stderr and not
// into the result. The portal's own reason, "declined", appears in the parentheses.
TEST(PortalFirst, WithoutThePortalTheX11GrabAndOneLineNamingTheCommand) {
  Registered grabbed = register_with({.portal = Error{"declined"}, .x11 = {}});
  EXPECT_TRUE(grabbed.result.ok());
  EXPECT_EQ(grabbed.x11_registered, 1u);
  EXPECT_EQ(grabbed.stderr_text,
            "[hotkeys] the shortcut is grabbed on X11 and works only while an X11 window has the "
            "focus: no shortcut from the desktop portal (declined). Bind it in the desktop's "
            "settings to: gapplication action com.example.app toggle\n");
}

// The X11 error leads and the portal's follows in parentheses, so neither cause is lost when a
// single error is returned.
TEST(PortalFirst, NothingSetUpIsOneErrorThatSaysBothAndNamesTheCommand) {
  Registered failed = register_with({.portal = Error{"no desktop portal on the session bus"},
                                     .x11 = Error{"HotKey already registered: Ctrl+Shift+Space"}});
  ASSERT_FALSE(failed.result.ok());
  EXPECT_EQ(failed.result.error().message,
            "HotKey already registered: Ctrl+Shift+Space; no shortcut from the desktop portal "
            "(no desktop portal on the session bus). Bind it in the desktop's settings to: "
            "gapplication action com.example.app toggle");
  EXPECT_EQ(failed.stderr_text, "");  // the setup step writes the one "setup failed" line
}

}  // namespace
}  // namespace velvane::platform
