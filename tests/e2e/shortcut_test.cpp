// Control+Shift+Space on the real program, with real key events (XTest).

#include <thread>

#include "e2e/program_fixture.h"
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velvane::testing {
namespace {

const std::vector<unsigned long> kCombo = {XK_Control_L, XK_Shift_L, XK_space};

class ShortcutTest : public DesktopTest {
 protected:
  // The program with its window up and the shortcut registered.
  void start_and_wait() {
    program_ = start_on_bus({VELVANE_BINARY});
    window_ = wait_for_window(*program_);
    ASSERT_NE(window_, 0u) << program_->stderr_text();
  }
  bool viewable() { return !x_.viewable_windows_of(program_->pid()).empty(); }
  bool becomes_hidden() {
    return wait_until([&] { return !viewable(); }, 30s);
  }
  bool becomes_shown_and_focused() {
    return wait_until([&] { return viewable() && x_.active_window() == window_; }, 30s);
  }
  // Map and unmap notifications of the main window seen so far, in order.
  std::string map_events() {
    XEvent event;
    while (XCheckWindowEvent(x_.display(), window_, StructureNotifyMask, &event)) {
      if (event.type == MapNotify) events_ += "M";
      if (event.type == UnmapNotify) events_ += "U";
    }
    return events_;
  }

  std::unique_ptr<Process> program_;
  ::Window window_ = 0;
  std::string events_;
};

TEST_F(ShortcutTest, HidesThenShowsAndFocuses) {
  start_and_wait();
  x_.tap(kCombo);
  EXPECT_TRUE(becomes_hidden());
  x_.tap(kCombo);
  EXPECT_TRUE(becomes_shown_and_focused());
  EXPECT_EQ(program_->stderr_text(), "");
}

// The window manager would place a window mapped again wherever it likes;
// shown again, the window comes back where the user left it.
TEST_F(ShortcutTest, ShownAgainAtItsLastPosition) {
  start_and_wait();
  for (auto [x, y] : {std::pair{310, 220}, std::pair{57, 405}}) {
    xdotool("windowmove " + std::to_string(window_) + " " + std::to_string(x) + " " +
            std::to_string(y));
    Rect moved;
    ASSERT_TRUE(wait_until(
        [&] {
          moved = x_.frame_geometry(window_);
          return std::abs(moved.x - x) < 50 && std::abs(moved.y - y) < 50;
        },
        10s))
        << moved.x << "," << moved.y;
    std::this_thread::sleep_for(300ms);  // the program hears of the move
    moved = x_.frame_geometry(window_);

    x_.tap(kCombo);
    ASSERT_TRUE(becomes_hidden());
    x_.tap(kCombo);
    ASSERT_TRUE(becomes_shown_and_focused());
    Rect shown;
    EXPECT_TRUE(wait_until(
        [&] {
          shown = x_.frame_geometry(window_);
          return shown.x == moved.x && shown.y == moved.y;
        },
        5s))
        << "left at " << moved.x << "," << moved.y << ", back at " << shown.x << "," << shown.y;
    EXPECT_EQ(shown.width, moved.width);
    EXPECT_EQ(shown.height, moved.height);
  }
  EXPECT_EQ(program_->stderr_text(), "");
}

TEST_F(ShortcutTest, HeldDownForTwoSecondsTogglesOnce) {
  start_and_wait();
  XSelectInput(x_.display(), window_, StructureNotifyMask);
  XSync(x_.display(), False);
  x_.key_down(XK_Control_L);
  x_.key_down(XK_Shift_L);
  x_.key_down(XK_space);
  // Repeats as a held key sends them, then the rest of the two seconds.
  for (int i = 0; i < 20; ++i) {
    x_.key_down(XK_space);
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(1s);
  x_.key_up(XK_space);
  x_.key_up(XK_Shift_L);
  x_.key_up(XK_Control_L);
  EXPECT_TRUE(becomes_hidden());
  // The next keystroke shows it again: one toggle per keystroke in all.
  x_.tap(kCombo);
  EXPECT_TRUE(becomes_shown_and_focused());
  EXPECT_TRUE(wait_until([&] { return map_events().size() >= 2; }, 30s));
  EXPECT_EQ(map_events(), "UM");
}

TEST_F(ShortcutTest, LockKeysMakeNoDifference) {
  start_and_wait();
  for (unsigned long lock : {XK_Caps_Lock, XK_Num_Lock}) {
    x_.tap({lock});  // on
    x_.tap(kCombo);
    EXPECT_TRUE(becomes_hidden()) << XKeysymToString(lock);
    x_.tap(kCombo);
    EXPECT_TRUE(becomes_shown_and_focused()) << XKeysymToString(lock);
    x_.tap({lock});  // off again
  }
}

TEST_F(ShortcutTest, AltOrSuperHeldAsWellDoesNotFire) {
  start_and_wait();
  // A window of the test's own with the keyboard focus: a combination that
  // no grab takes reaches it, and X delivers each key event to one client.
  Display* d = x_.display();
  ::Window own = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
  XSelectInput(d, own, KeyPressMask | StructureNotifyMask);
  XMapRaised(d, own);
  XEvent event;
  ASSERT_TRUE(wait_until([&] { return XCheckTypedWindowEvent(d, own, MapNotify, &event); }, 30s));

  for (unsigned long extra : {XK_Alt_L, XK_Super_L}) {
    ASSERT_TRUE(wait_until(
        [&] {
          XSetInputFocus(d, own, RevertToParent, CurrentTime);
          ::Window focus;
          int revert;
          XGetInputFocus(d, &focus, &revert);
          return focus == own;
        },
        30s));
    x_.tap({XK_Control_L, XK_Shift_L, extra, XK_space});
    const KeyCode space = XKeysymToKeycode(d, XK_space);
    EXPECT_TRUE(wait_until(
        [&] {
          while (XCheckTypedWindowEvent(d, own, KeyPress, &event)) {
            if (event.xkey.keycode == space) return true;
          }
          return false;
        },
        30s))
        << XKeysymToString(extra);
    EXPECT_TRUE(viewable()) << XKeysymToString(extra);
  }
  XDestroyWindow(d, own);
}

TEST_F(ShortcutTest, TakenByAnotherClientOneLineAndTheTrayStillWorks) {
  X11Client other;
  Display* d = other.display();
  const KeyCode space = XKeysymToKeycode(d, XK_space);
  XGrabKey(d, space, ControlMask | ShiftMask, DefaultRootWindow(d), False, GrabModeAsync,
           GrabModeAsync);
  XSync(d, False);

  start_watcher();
  start_and_wait();
  EXPECT_EQ(program_->stderr_text(),
            "[hotkeys] setup failed: HotKey already registered: Ctrl+Shift+Space\n");
  auto item = wait_for_item();
  ASSERT_TRUE(item);
  panel_.click(*item, menu_ids(*item)["Show/Hide"]);
  EXPECT_TRUE(becomes_hidden());
}

TEST_F(ShortcutTest, KeystrokesWhileTheWindowClosesDoNotHang) {
  start_and_wait();
  std::thread typing([this] {
    X11Client keyboard;
    for (int i = 0; i < 40; ++i) keyboard.tap(kCombo);
  });
  x_.request_close(window_);
  typing.join();
  EXPECT_EQ(program_->wait(30s), 0);
}

}  // namespace
}  // namespace velvane::testing
