// The GlobalShortcuts portal registry in this process, against a stand-in
// portal on a private session bus: what it asks the portal, what reaches
// the handler, and when it gives up.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/session/portal_shortcut_registry.h"
#include "support/process.h"
#include "support/session_bus.h"
#include "support/shortcuts_portal.h"

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::PortalBehaviour;
using testing::StandInShortcutsPortal;
using testing::wait_until;

// The keysym 0x20 is the space key, so with Control and Shift the trigger sent to the portal is
// "CTRL+SHIFT+space". The tests repeat the id and description literally and must change with them.
constexpr Shortcut kToggle{.modifiers = kControl | kShift,
                           .keysym = 0x20,
                           .id = "toggle-window",
                           .description = "Show or hide the window"};

// Each test gets a fresh bus and an empty record. Registries are locals of the test bodies, so
// they are destroyed before the members their handlers write to.
class PortalRegistryTest : public ::testing::Test {
 protected:
  std::unique_ptr<GlobalShortcutRegistry> registry() {
    return make_portal_shortcut_registry(
        {.app_id = "com.example.app", .bus_address = bus_.address(), .answer_timeout = 10s});
  }
  std::string seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  ShortcutHandler recorder() {
    // Appends the id and a sign, so one press and release reads "toggle-window+toggle-window-".
    // The lock pairs with the one in seen(), as the test thread polls the string while signals may
    // still be arriving.
    return [this](const Shortcut& shortcut, ShortcutState state) {
      std::lock_guard lock(mutex_);
      seen_ += std::string(shortcut.id) + (state == ShortcutState::Pressed ? "+" : "-");
    };
  }

  testing::SessionBus bus_;
  std::mutex mutex_;
  std::string seen_;
};

TEST_F(PortalRegistryTest, RegistersTheIdThenBindsAndDeliversEachPressOnce) {
  StandInShortcutsPortal portal(bus_.address());
  ASSERT_TRUE(portal.ready());
  // Declared after the portal, so it is destroyed first, while the portal still exists.
  auto shortcuts = registry();
  ASSERT_TRUE(shortcuts->register_shortcut(kToggle, recorder()).ok());

  // Comparing whole vectors checks the order too: the app id is registered before the session is
  // created, and no call is repeated.
  EXPECT_EQ(portal.calls(),
            (std::vector<std::string>{"Register", "CreateSession", "BindShortcuts"}));
  EXPECT_EQ(portal.registered_ids(), std::vector<std::string>{"com.example.app"});
  ASSERT_EQ(portal.bound().size(), 1u);
  EXPECT_EQ(portal.bound()[0].id, "toggle-window");
  EXPECT_EQ(portal.bound()[0].description, "Show or hide the window");
  EXPECT_EQ(portal.bound()[0].preferred_trigger, "CTRL+SHIFT+space");

  ASSERT_TRUE(portal.press("toggle-window"));
  EXPECT_TRUE(wait_until([&] { return seen() == "toggle-window+toggle-window-"; }, 30s)) << seen();
  portal.press("toggle-window");
  // One press and release adds 28 characters, twice the 13 of the id plus a sign, so two presses
  // make 56.
  EXPECT_TRUE(wait_until([&] { return seen().size() == 2 * 28; }, 30s)) << seen();
}

TEST_F(PortalRegistryTest, SignalsFromAnyoneButThePortalAreIgnored) {
  StandInShortcutsPortal portal(bus_.address());
  auto shortcuts = registry();
  ASSERT_TRUE(shortcuts->register_shortcut(kToggle, recorder()).ok());
  portal.forge_press("toggle-window");
  // The portal's own press comes after the forged one on the same bus.
  portal.press("toggle-window");
  // This is already true after the "+", so the pause below gives the release, and a wrongly
  // accepted forged press, time to show up in the exact comparison.
  EXPECT_TRUE(wait_until([&] { return !seen().empty(); }, 30s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(seen(), "toggle-window+toggle-window-");
}

TEST_F(PortalRegistryTest, WithoutAHostRegistryItStillBinds) {
  // Registration must succeed with "Register" absent from the calls, so the host registry is
  // optional.
  StandInShortcutsPortal portal(bus_.address(), {.host_registry = false});
  auto shortcuts = registry();
  ASSERT_TRUE(shortcuts->register_shortcut(kToggle, recorder()).ok());
  EXPECT_EQ(portal.calls(), (std::vector<std::string>{"CreateSession", "BindShortcuts"}));
}

TEST_F(PortalRegistryTest, FailsWhereThereIsNoShortcut) {
  struct Case {
    const char* name;
    std::optional<PortalBehaviour> portal;  // none: no portal on the bus
    const char* says;
  };
  const Case cases[] = {
      {"no portal", std::nullopt, "no desktop portal on the session bus"},
      {"no interface",
       PortalBehaviour{.host_registry = true, .global_shortcuts = false, .binds = true},
       "the desktop portal has no GlobalShortcuts interface"},
      {"declined", PortalBehaviour{.host_registry = true, .global_shortcuts = true, .binds = false},
       "BindShortcuts was declined"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<StandInShortcutsPortal> portal;
    // With nullopt the pointer stays null and no portal joins the bus. Portal and registry live
    // for one pass, so no case inherits another's state.
    if (c.portal) portal = std::make_unique<StandInShortcutsPortal>(bus_.address(), *c.portal);
    auto shortcuts = registry();
    Outcome outcome = shortcuts->register_shortcut(kToggle, recorder());
    // An assertion rather than an expectation, because the next check reads error(), which needs a
    // failed outcome.
    ASSERT_FALSE(outcome.ok()) << c.name;
    EXPECT_NE(outcome.error().message.find(c.says), std::string::npos)
        << c.name << ": " << outcome.error().message;
  }
}

TEST(PortalTrigger, ModifiersInCapitalsThenTheKeysymName) {
  struct Case {
    Shortcut shortcut;
    const char* want;
  };
  // The second case names Super before Alt yet expects "ALT+LOGO+a": the order of the output is
  // fixed, and Super is spelled LOGO. The third has no modifiers and so no leading "+".
  const Case cases[] = {
      {{.modifiers = kControl | kShift, .keysym = 0x20, .id = "", .description = ""},
       "CTRL+SHIFT+space"},
      {{.modifiers = kSuper | kAlt, .keysym = 0x61, .id = "", .description = ""}, "ALT+LOGO+a"},
      {{.modifiers = 0, .keysym = 0xffc2, .id = "", .description = ""}, "F5"},
  };
  for (const auto& c : cases) EXPECT_EQ(portal_trigger(c.shortcut), c.want);
}

}  // namespace
}  // namespace velvane::platform
