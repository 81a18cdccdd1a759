// The tray menu, the shortcut handler and the toggles they share, against
// the fake shell; the setup step's order and its two optional failures.

#include <gtest/gtest.h>

#include <map>

#include "app/setup_step.h"
#include "desktop/hotkeys.h"
#include "desktop/tray_menu.h"
#include "desktop/window_toggles.h"
#include "support/fake_shell.h"

namespace velvane {
namespace {

using platform::LogicalSize;
using platform::PhysicalSize;
using testing::FakeApplication;
using testing::FakeWindow;
using Calls = std::vector<std::string>;

bool same(LogicalSize a, LogicalSize b) { return a.width == b.width && a.height == b.height; }

TEST(CompactToggle, PicksNormalForCompactWindowsAndCompactOtherwise) {
  struct Case {
    const char* name;
    Result<PhysicalSize> size;
    Result<double> scale;
    LogicalSize want;
  };
  const LogicalSize normal{1100, 800}, compact{480, 700};
  const Case cases[] = {
      {"initial window", PhysicalSize{1100, 800}, 1.0, compact},
      {"compact window", PhysicalSize{480, 700}, 1.0, normal},
      {"600 wide is compact", PhysicalSize{600, 900}, 1.0, normal},
      {"601 wide is wide", PhysicalSize{601, 900}, 1.0, compact},
      {"scale 2, compact", PhysicalSize{960, 1400}, 2.0, normal},
      {"scale 2, 601 logical", PhysicalSize{1202, 1400}, 2.0, compact},
      {"scale 2, initial", PhysicalSize{2200, 1600}, 2.0, compact},
      {"size unreadable counts as wide", Error{"gone"}, 1.0, compact},
      {"scale unreadable counts as 1", PhysicalSize{960, 1400}, Error{"gone"}, compact},
      {"scale unreadable, narrow", PhysicalSize{500, 700}, Error{"gone"}, normal},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same(compact_toggle_size(c.size, c.scale), c.want)) << c.name;
  }
}

// One table for every menu id and the window states that matter.
TEST(TrayMenuHandler, ActsByIdOnTheMainWindow) {
  struct Case {
    const char* id;
    bool visible;
    bool visibility_fails;
    Result<bool> on_top;
    Calls calls;
  };
  const Calls show = {"is_visible", "show", "focus"};
  const Case cases[] = {
      {"show_hide", true, false, false, {"is_visible", "hide"}},
      {"show_hide", false, false, false, show},
      {"show_hide", true, true, false, show},  // unreadable counts as hidden
      {"always_on_top", true, false, false, {"is_always_on_top", "set_always_on_top"}},
      {"always_on_top", true, false, true, {"is_always_on_top", "set_always_on_top"}},
      {"always_on_top", true, false, Error{"x"}, {"is_always_on_top", "set_always_on_top"}},
      {"compact_mode", true, false, false, {"inner_size", "scale_factor", "set_size"}},
      // Compared byte for byte.
      {"Show_Hide", true, false, false, {}},
      {"QUIT", true, false, false, {}},
      {"quit ", true, false, false, {}},
      {"", true, false, false, {}},
      {"show-hide", true, false, false, {}},
  };
  for (const auto& c : cases) {
    FakeApplication app;
    auto window = std::make_shared<FakeWindow>();
    window->visible = c.visible;
    if (c.visibility_fails) window->visibility_error = Error{"gone"};
    window->on_top = c.on_top;
    app.windows["main"] = window;
    handle_tray_menu_event(app, c.id);
    EXPECT_EQ(window->calls, c.calls) << c.id;
    if (std::string_view(c.id) == "always_on_top") {
      // The opposite of the answer; an unreadable state counts as off.
      const bool want = c.on_top ? !*c.on_top : true;
      EXPECT_EQ(window->on_top_set, std::vector<bool>{want});
    }
  }
}

TEST(TrayMenuHandler, TogglesTwiceReturnToTheStart) {
  FakeApplication app;
  auto window = std::make_shared<FakeWindow>();
  app.windows["main"] = window;
  for (int i = 0; i < 2; ++i) {
    handle_tray_menu_event(app, "compact_mode");
    window->size = PhysicalSize{static_cast<std::uint32_t>(window->sizes_set.back().width),
                                static_cast<std::uint32_t>(window->sizes_set.back().height)};
    handle_tray_menu_event(app, "always_on_top");
    handle_tray_menu_event(app, "show_hide");
  }
  ASSERT_EQ(window->sizes_set.size(), 2u);
  EXPECT_TRUE(same(window->sizes_set[0], {480, 700}));
  EXPECT_TRUE(same(window->sizes_set[1], {1100, 800}));
  EXPECT_EQ(window->on_top_set, (std::vector<bool>{true, false}));
  EXPECT_TRUE(window->visible);
}

TEST(TrayMenuHandler, WithoutAMainWindowNothingHappens) {
  FakeApplication app;
  auto other = std::make_shared<FakeWindow>();
  app.windows["popup"] = other;
  for (const char* id : {"show_hide", "always_on_top", "compact_mode", "other"}) {
    handle_tray_menu_event(app, id);
  }
  handle_tray_event(app, {});
  EXPECT_TRUE(other->calls.empty());
}

TEST(TrayMenuHandlerDeathTest, QuitEndsTheProcessWithStatus0) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool with_window : {true, false}) {
    EXPECT_EXIT(
        {
          FakeApplication app;
          if (with_window) app.windows["main"] = std::make_shared<FakeWindow>();
          handle_tray_menu_event(app, "quit");
          std::exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(SetupTray, RegistersTheIndicatorAndItsHandlers) {
  FakeApplication app;
  auto window = std::make_shared<FakeWindow>();
  app.windows["main"] = window;
  ASSERT_TRUE(setup_tray(app).ok());
  ASSERT_EQ(app.fake_tray.indicators.size(), 1u);
  const auto& indicator = app.fake_tray.indicators[0];
  EXPECT_EQ(indicator.id, "main-tray");
  EXPECT_EQ(indicator.tooltip, "Velvane for Linux");

  std::vector<std::string> menu;
  for (const auto& entry : indicator.menu) {
    if (auto* item = std::get_if<platform::TrayMenuItem>(&entry)) {
      EXPECT_TRUE(item->enabled) << item->id;
      menu.push_back(item->id + "=" + item->label);
    } else {
      menu.push_back("--");
    }
  }
  EXPECT_EQ(menu, (std::vector<std::string>{"show_hide=Show/Hide", "always_on_top=Always on Top",
                                            "compact_mode=Compact Mode", "--", "quit=Quit"}));

  indicator.on_menu_event("show_hide");
  EXPECT_FALSE(window->visible);
  // Clicks on the icon, any button, up or down, toggle; other events do not.
  using Kind = platform::TrayEvent::Kind;
  indicator.on_tray_event({Kind::Click, 3, true});
  EXPECT_TRUE(window->visible);
  indicator.on_tray_event({Kind::Click, 1, false});
  EXPECT_FALSE(window->visible);
  window->calls.clear();
  for (Kind kind : {Kind::DoubleClick, Kind::Enter, Kind::Move, Kind::Leave}) {
    indicator.on_tray_event({kind, 1, true});
  }
  EXPECT_TRUE(window->calls.empty());
}

TEST(SetupTray, AlwaysOnTopIsGreyedWhereTheWindowSystemCannotKeepAbove) {
  for (bool keeps_above : {true, false}) {
    FakeApplication app;
    app.system.keeps_above = keeps_above;
    std::map<std::string, bool> enabled;
    for (const auto& entry : make_tray_indicator(app).menu) {
      if (auto* item = std::get_if<platform::TrayMenuItem>(&entry))
        enabled[item->id] = item->enabled;
    }
    EXPECT_EQ(enabled, (std::map<std::string, bool>{{"show_hide", true},
                                                    {"always_on_top", keeps_above},
                                                    {"compact_mode", true},
                                                    {"quit", true}}))
        << keeps_above;
  }
}

TEST(SetupTray, FailuresComeBack) {
  FakeApplication app;
  app.fake_tray.result = Error{"no library"};
  auto failed = setup_tray(app);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "no library");
  app.has_facilities = false;
  EXPECT_FALSE(setup_tray(app).ok());
}

TEST(Hotkeys, ControlShiftSpacePressToggles) {
  FakeApplication app;
  ASSERT_TRUE(setup_hotkeys(app).ok());
  ASSERT_EQ(app.fake_shortcuts.registered.size(), 1u);
  auto& [shortcut, handler] = app.fake_shortcuts.registered[0];
  EXPECT_EQ(shortcut.modifiers, platform::kControl | platform::kShift);
  EXPECT_EQ(shortcut.keysym, 0x20u);

  // No main window yet: nothing to do.
  handler(shortcut, platform::ShortcutState::Pressed);

  auto window = std::make_shared<FakeWindow>();
  app.windows["main"] = window;
  handler(shortcut, platform::ShortcutState::Pressed);
  handler(shortcut, platform::ShortcutState::Released);
  EXPECT_EQ(window->calls, (Calls{"is_visible", "hide"}));
  handler(shortcut, platform::ShortcutState::Pressed);
  EXPECT_EQ(window->calls, (Calls{"is_visible", "hide", "is_visible", "show", "focus"}));

  app.fake_shortcuts.result = Error{"HotKey already registered: Ctrl+Shift+Space"};
  auto failed = setup_hotkeys(app);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "HotKey already registered: Ctrl+Shift+Space");
}

TEST(SetupStepOrder, TrayThenHotkeysThenWindowAndOneLinePerOptionalFailure) {
  FakeApplication app;
  app.fake_tray.result = Error{"no tray here"};
  app.fake_shortcuts.result = Error{"taken"};
  ::testing::internal::CaptureStderr();
  Outcome outcome = SetupStep(false, "https://example.com/")(app);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(app.order, (Calls{"tray", "hotkeys", "build_window"}));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "not available");
  EXPECT_EQ(err, "[tray] setup failed: no tray here\n[hotkeys] setup failed: taken\n");
}

}  // namespace
}  // namespace velvane
