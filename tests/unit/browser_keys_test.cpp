// Which key, button and wheel events the window takes before the page, and
// the zoom steps and find count they lead to.

#include "policy/browser_keys.h"

#include <gtest/gtest.h>

#include "policy/find_status.h"
#include "policy/zoom_steps.h"

namespace velvane::policy {
namespace {

using A = BrowserAction;
namespace k = keysym;

// Named modifiers keep the rows readable; the tests turn them into a KeyChord just before the
// call.
struct Mods {
  bool ctrl = false, shift = false, alt = false, super = false;
};
constexpr Mods kNone{}, kCtrl{.ctrl = true}, kCtrlShift{.ctrl = true, .shift = true},
    kAlt{.alt = true}, kShift{.shift = true}, kCtrlAlt{.ctrl = true, .alt = true},
    kCtrlSuper{.ctrl = true, .super = true}, kAltShift{.shift = true, .alt = true};

// Caps Lock makes Ctrl+R arrive as the upper-case keysym without Shift, so the letter's case
// cannot stand for Shift. kUpperR with kCtrl reloads, while kUpperR with kCtrlShift bypasses the
// cache. Plus accepts Shift because US layouts need it to type the sign, but 0 and minus with
// Shift pass to the page. The second group guards against taking too much: an extra Alt or Super
// turns a browser key back into the page's.
TEST(BrowserKeys, TakesOnlyTheBrowserKeys) {
  struct Case {
    const char* what;
    std::uint32_t keysym;
    Mods mods;
    A want;
  } cases[] = {
      {"Ctrl+R", k::kLowerR, kCtrl, A::Reload},
      {"Ctrl+R with Caps Lock", k::kUpperR, kCtrl, A::Reload},
      {"F5", k::kF5, kNone, A::Reload},
      {"Ctrl+Shift+R", k::kUpperR, kCtrlShift, A::ReloadBypassingCache},
      {"Alt+Left", k::kLeft, kAlt, A::Back},
      {"Alt+Right", k::kRight, kAlt, A::Forward},
      {"Ctrl+plus (Shift+= on US)", k::kPlus, kCtrlShift, A::ZoomIn},
      {"Ctrl+plus (own key)", k::kPlus, kCtrl, A::ZoomIn},
      {"Ctrl+=", k::kEqual, kCtrl, A::ZoomIn},
      {"Ctrl+keypad +", k::kKpAdd, kCtrl, A::ZoomIn},
      {"Ctrl+minus", k::kMinus, kCtrl, A::ZoomOut},
      {"Ctrl+keypad -", k::kKpSubtract, kCtrl, A::ZoomOut},
      {"Ctrl+0", k::kZero, kCtrl, A::ZoomReset},
      {"Ctrl+F", k::kLowerF, kCtrl, A::Find},
      {"Ctrl+F with Caps Lock", k::kUpperF, kCtrl, A::Find},
      {"Ctrl+P", k::kLowerP, kCtrl, A::Print},
      {"Ctrl+P with Caps Lock", k::kUpperP, kCtrl, A::Print},

      {"R alone", k::kLowerR, kNone, A::Pass},
      {"Shift+R", k::kUpperR, kShift, A::Pass},
      {"Ctrl+Alt+R", k::kLowerR, kCtrlAlt, A::Pass},
      {"Ctrl+Super+R", k::kLowerR, kCtrlSuper, A::Pass},
      {"Shift+F5", k::kF5, kShift, A::Pass},
      {"Ctrl+F5", k::kF5, kCtrl, A::Pass},
      {"Left", k::kLeft, kNone, A::Pass},
      {"Ctrl+Left (word jump)", k::kLeft, kCtrl, A::Pass},
      {"Alt+Shift+Left", k::kLeft, kAltShift, A::Pass},
      {"Ctrl+Shift+F", k::kUpperF, kCtrlShift, A::Pass},
      {"Ctrl+Shift+0", k::kZero, kCtrlShift, A::Pass},
      {"Ctrl+Shift+minus", k::kMinus, kCtrlShift, A::Pass},
      {"Ctrl+Shift+O (the service's)", 0x4f, kCtrlShift, A::Pass},
      {"Ctrl+C", 0x63, kCtrl, A::Pass},
      {"plus alone", k::kPlus, kShift, A::Pass},
      {"Alt+F", k::kLowerF, kAlt, A::Pass},
      {"P alone", k::kLowerP, kNone, A::Pass},
      {"Ctrl+Shift+P (the service's)", k::kUpperP, kCtrlShift, A::Pass},
      {"Ctrl+Alt+P", k::kLowerP, kCtrlAlt, A::Pass},
      {"Ctrl+Super+P", k::kLowerP, kCtrlSuper, A::Pass},
  };
  for (const auto& c : cases) {
    // The values are positional, in the order ctrl, shift, alt, super. All four are booleans, so a
    // swap would compile and quietly test another chord.
    const KeyChord key{c.keysym, c.mods.ctrl, c.mods.shift, c.mods.alt, c.mods.super};
    EXPECT_EQ(action_for_key(key), c.want) << c.what;
  }
}

// Insert pastes with Shift but not with Ctrl, which copies. Ctrl+Shift+V is not counted as a paste
// key here, although its keysym equals that of Ctrl+V under Caps Lock; the Shift flag tells them
// apart.
TEST(BrowserKeys, PasteKeys) {
  struct Case {
    const char* what;
    std::uint32_t keysym;
    Mods mods;
    bool paste;
  } cases[] = {
      {"Ctrl+V", k::kLowerV, kCtrl, true},
      {"Ctrl+V with Caps Lock", k::kUpperV, kCtrl, true},
      {"Shift+Insert", k::kInsert, kShift, true},
      {"Shift+keypad Insert", k::kKpInsert, kShift, true},
      {"Ctrl+Shift+V (plain text)", k::kUpperV, kCtrlShift, false},
      {"Ctrl+Alt+V", k::kLowerV, kCtrlAlt, false},
      {"Ctrl+Super+V", k::kLowerV, kCtrlSuper, false},
      {"V", k::kLowerV, kNone, false},
      {"Insert", k::kInsert, kNone, false},
      {"Ctrl+Insert (copy)", k::kInsert, kCtrl, false},
  };
  for (const Case& c : cases) {
    const KeyChord key{c.keysym, c.mods.ctrl, c.mods.shift, c.mods.alt, c.mods.super};
    EXPECT_EQ(is_paste_key(key), c.paste) << c.what;
    // The window's own browser keys never take a paste key.
    if (c.paste) {
      EXPECT_EQ(action_for_key(key), A::Pass) << c.what;
    }
  }
}

// On X11, buttons 8 and 9 are by convention the back and forward buttons of a mouse; 4 and 5 are
// the wheel, which must not navigate.
TEST(BrowserKeys, BackForwardButtonsAndCtrlWheel) {
  EXPECT_EQ(action_for_button(8), A::Back);
  EXPECT_EQ(action_for_button(9), A::Forward);
  for (unsigned other : {1u, 2u, 3u, 4u, 5u, 10u}) EXPECT_EQ(action_for_button(other), A::Pass);

  // A negative dy is a scroll upwards and zooms in. Only the sign counts, so -0.1 from a
  // smooth-scrolling device acts like -1, and 0 passes even with Ctrl held.
  const std::tuple<bool, double, A> scrolls[] = {
      {true, -1, A::ZoomIn}, {true, 1, A::ZoomOut}, {true, -0.1, A::ZoomIn},
      {true, 0, A::Pass},    {false, -1, A::Pass},  {false, 1, A::Pass},
  };
  for (auto [ctrl, dy, want] : scrolls) EXPECT_EQ(action_for_scroll(ctrl, dy), want) << dy;
}

// Zoom moves along a fixed list of steps from 0.5 to 3.0. A level between two steps goes to the
// neighbour in the direction asked, so 1.05 gives 1.1 or 1.0. A level outside the list comes back
// to the nearer end whichever way is asked: 0.3 gives 0.5 and 5.0 gives 3.0.
TEST(ZoomSteps, InOutAndLimits) {
  // The last row is 1.1 stored as a float and widened to a double, which lands slightly above 1.1.
  // Without some tolerance, zooming out would find 1.1 as the next lower step and seem to do
  // nothing, instead of reaching 1.0.
  const std::tuple<double, double, double> cases[] = {
      // level, in, out
      {1.0, 1.1, 0.9},  {1.1, 1.25, 1.0}, {0.9, 1.0, 0.8},           {0.67, 0.75, 0.5},
      {0.5, 0.67, 0.5}, {3.0, 3.0, 2.5},  {2.5, 3.0, 2.0},           {1.05, 1.1, 1.0},
      {0.3, 0.5, 0.5},  {5.0, 3.0, 3.0},  {1.1000000238, 1.25, 1.0},  // a float read back
  };
  for (auto [level, in, out] : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(level), in) << level;
    EXPECT_DOUBLE_EQ(zoom_out(level), out) << level;
  }
  EXPECT_DOUBLE_EQ(kDefaultZoom, 1.0);

  // Repeated steps must settle at an end and stay there, and the way back down must not get stuck
  // on an inner step.
  double level = 1.0;
  for (int i = 0; i < 20; ++i) level = zoom_in(level);
  EXPECT_DOUBLE_EQ(level, 3.0);
  for (int i = 0; i < 20; ++i) level = zoom_out(level);
  EXPECT_DOUBLE_EQ(level, 0.5);
}

// Matches count from 1, and 0 means none is current: forward from 0 gives 1, backward gives the
// last. A current number beyond the count, such as 5 of 3, wraps to 1 going forward, and with no
// matches the result stays 0.
TEST(FindStatus, StepsWrapAndCountReads) {
  const std::tuple<unsigned, unsigned, bool, unsigned> steps[] = {
      // current, count, forward, want
      {0, 3, true, 1},  {0, 3, false, 3}, {1, 3, true, 2}, {3, 3, true, 1},
      {1, 3, false, 3}, {2, 3, false, 1}, {5, 3, true, 1}, {1, 0, true, 0},
  };
  for (auto [current, count, forward, want] : steps) {
    EXPECT_EQ(step_match(current, count, forward), want) << current << "/" << count;
  }
  // The first argument separates a zero worth reporting, "No matches", from one that shows no
  // text.
  EXPECT_EQ(match_status(true, 1, 3), "1 of 3");
  EXPECT_EQ(match_status(true, 0, 0), "No matches");
  EXPECT_EQ(match_status(false, 0, 0), "");
}

}  // namespace
}  // namespace velvane::policy
