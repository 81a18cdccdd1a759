// The X11 global shortcut registry in this process, on a display of its own:
// one press and one release per keystroke, all four lock variants or none,
// and its errors.

#include <gtest/gtest.h>

#include <mutex>

#include "platform/session/x11_shortcut_registry.h"
#include "support/test_display.h"
#include "support/x11_client.h"
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// Sends keystrokes from an X client and compares the string a handler builds from them, "P" for a
// press and "R" for a release. Tests poll that string under a mutex, as the handler may run on
// another thread. Key grabs belong to a client, so the fixture's own connection can play the other
// program that holds a combination.
constexpr Shortcut kCombo{
    .modifiers = kControl | kShift, .keysym = XK_space, .id = "combo", .description = "A combo"};

class ShortcutRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ready()) GTEST_SKIP() << display_.failure();
  }
  std::string seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  ShortcutHandler recorder() {
    // The handler keeps a pointer to the fixture, so a registry using it must go first, as the
    // test bodies' locals do.
    return [this](const Shortcut&, ShortcutState state) {
      std::lock_guard lock(mutex_);
      seen_ += state == ShortcutState::Pressed ? "P" : "R";
    };
  }

  // Members are built in this order, so the display exists before the client connects.
  testing::TestDisplay display_;
  testing::X11Client x_;
  std::mutex mutex_;
  std::string seen_;
};

TEST_F(ShortcutRegistryTest, OnePressAndOneReleasePerKeystrokeHeldOrNot) {
  auto registry = make_x11_shortcut_registry();
  ASSERT_TRUE(registry->register_shortcut(kCombo, recorder()).ok());
  x_.tap({XK_Control_L, XK_Shift_L, XK_space});
  EXPECT_TRUE(wait_until([&] { return seen() == "PR"; }, 30s)) << seen();

  x_.key_down(XK_Control_L);
  x_.key_down(XK_Shift_L);
  for (int i = 0; i < 10; ++i) x_.key_down(XK_space);  // a held key repeats
  EXPECT_TRUE(wait_until([&] { return seen() == "PRP"; }, 30s)) << seen();
  x_.key_up(XK_space);
  x_.key_up(XK_Shift_L);
  x_.key_up(XK_Control_L);
  // One extra press from the repeats would give "PRPP", and this would never match.
  EXPECT_TRUE(wait_until([&] { return seen() == "PRPR"; }, 30s)) << seen();
}

TEST_F(ShortcutRegistryTest, AnyVariantHeldElsewhereRefusesAndReleasesTheOthers) {
  Display* d = x_.display();
  const KeyCode space = XKeysymToKeycode(d, XK_space);
  const ::Window root = DefaultRootWindow(d);
  const unsigned base = ControlMask | ShiftMask;
  // A grab matches the exact modifier state, and Caps Lock and Num Lock count in it, hence four
  // variants.
  for (unsigned variant : {base, base | LockMask, base | Mod2Mask, base | LockMask | Mod2Mask}) {
    SCOPED_TRACE(variant);
    XGrabKey(d, space, variant, root, False, GrabModeAsync, GrabModeAsync);
    // The sync makes the server process this grab before the registry tries on its own connection.
    XSync(d, False);
    {
      auto registry = make_x11_shortcut_registry();
      Outcome refused = registry->register_shortcut(kCombo, recorder());
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().message, "HotKey already registered: Ctrl+Shift+Space");
      // The registry keeps its connection: what it had grabbed is released.
      XUngrabKey(d, space, variant, root);
      XSync(d, False);
      // The first registry is still alive here, so success shows that it let go of the variants it
      // had taken.
      auto again = make_x11_shortcut_registry();
      EXPECT_TRUE(again->register_shortcut(kCombo, recorder()).ok());
    }
  }
}

TEST(ShortcutRegistry, NoDisplayIsAnError) {
  // Creating the registry does not report the bad display. The error comes with the first
  // registration.
  auto registry = make_x11_shortcut_registry(":9999");
  Outcome refused = registry->register_shortcut(kCombo, [](const Shortcut&, ShortcutState) {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "no X11 display could be opened at \":9999\"");
}

}  // namespace
}  // namespace velvane::platform
