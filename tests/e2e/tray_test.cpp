// The tray indicator of the real program as a panel sees it over a real
// session bus: the item, its picture, its menu, and what clicking the menu
// does to the window, checked from outside.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "e2e/program_fixture.h"
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "manifest/app_context.h"
#include "support/artwork.h"

namespace velvane::testing {
namespace {

// Asks the X server for the state list afresh on each call, so it can be polled inside
// `wait_until` while the window manager is still applying a change.
bool has_state(X11Client& x, ::Window w, const char* state) {
  auto states = x.net_wm_state(w);
  return std::find(states.begin(), states.end(), state) != states.end();
}

// `at` only ever stands at the start of a line, so a prefix in mid-line is not counted. For
// "a\nb\n" it takes the values 0 and 2, then 4 equals the size and ends the loop. Empty text gives
// 0.
int count_lines_starting(const std::string& text, const std::string& prefix) {
  int count = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++count;
    auto end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

using TrayTest = DesktopTest;

TEST_F(TrayTest, PanelSeesOneItemWithThePictureAndTheMenu) {
  start_watcher();
  TempDir runtime;
  chmod(runtime.path().c_str(), 0700);
  // With a runtime directory of its own, the test knows the path under which the program must put
  // the picture.
  auto program = start_on_bus({VELVANE_BINARY}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
  ASSERT_NE(wait_for_window(*program), 0u) << program->stderr_text();
  auto item = wait_for_item();
  ASSERT_TRUE(item) << program->stderr_text();

  auto properties = panel_.item_properties(*item);
  EXPECT_EQ(properties["Id"], "main-tray");
  EXPECT_EQ(properties["Title"], "Velvane for Linux");
  EXPECT_EQ(properties["Status"], "Active");
  const std::filesystem::path dir = runtime.path() / "velvane-linux";
  EXPECT_EQ(properties["IconThemePath"], dir.string());
  ASSERT_EQ(properties["IconName"], "velvane-linux-tray");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits that `st_mode` also carries, leaving the permissions to
  // compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The picture file is the application's tray picture, byte for byte.
  auto want = build_app_context()->tray_picture.bytes();
  ASSERT_TRUE(want.ok());
  // Compared inside EXPECT_TRUE, so a mismatch does not print the binary contents of two PNG
  // files.
  EXPECT_TRUE(read_text(dir / "velvane-linux-tray.png") == *want);
  auto file = decode_png(*want);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->width, 512u);
  EXPECT_EQ(file->height, 512u);
  // The result is a description of the difference, empty when there is none, so a failure prints
  // what differs.
  EXPECT_EQ(differs_from_artwork(*file), "");

  // A panel finds the artwork drawn at each size it may draw the item at,
  // not another size scaled.
  for (int size : {16, 22, 24, 32, 48, 64}) {
    auto icon = panel_.icon(*item, size);
    ASSERT_TRUE(icon) << size;
    EXPECT_EQ(differs_from_artwork(*icon), "") << size;
  }

  auto menu = panel_.menu(*item);
  ASSERT_TRUE(menu);
  std::vector<std::string> seen;
  for (const auto& entry : *menu) {
    // Separators become "--", so the single comparison below covers the labels, their order and
    // the place of the separator.
    seen.push_back(entry.type == "separator" ? "--" : entry.label);
    EXPECT_TRUE(entry.enabled && entry.visible) << entry.label;
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Show/Hide", "Always on Top", "Compact Mode", "--", "Quit"}));
  EXPECT_EQ(watcher_->items().size(), 1u);
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(TrayTest, MenuClicksActOnTheWindow) {
  start_watcher();
  auto program = start_on_bus({VELVANE_BINARY});
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  auto item = wait_for_item();
  ASSERT_TRUE(item);
  auto ids = menu_ids(*item);
  ASSERT_EQ(ids.size(), 5u);  // four labels and the separator's empty one
  auto viewable = [&] { return !x_.viewable_windows_of(program->pid()).empty(); };
  // The window manager resizes in its own time, so this polls and gives false only after 30
  // seconds without exactly this size.
  auto client_is = [&](unsigned width, unsigned height) {
    return wait_until(
        [&] {
          Rect r = x_.client_geometry(w);
          return r.width == width && r.height == height;
        },
        30s);
  };

  // Shown again where it was left, not where the window manager would put it.
  xdotool("windowmove " + std::to_string(w) + " 140 90");
  Rect left;
  ASSERT_TRUE(wait_until(
      [&] {
        left = x_.frame_geometry(w);
        // The frame need not land exactly on the requested point: a left edge at 110 is 30 away
        // and passes, one at 90 is 50 away and does not.
        return std::abs(left.x - 140) < 50 && std::abs(left.y - 90) < 50;
      },
      10s));
  // The loose check above can pass while the window is still moving. The position is read again
  // after a pause because the comparison after reshowing is exact.
  std::this_thread::sleep_for(300ms);
  left = x_.frame_geometry(w);
  panel_.click(*item, ids["Show/Hide"]);
  EXPECT_TRUE(wait_until([&] { return !viewable(); }, 30s));
  panel_.click(*item, ids["Show/Hide"]);
  EXPECT_TRUE(wait_until([&] { return viewable() && x_.active_window() == w; }, 30s));
  EXPECT_TRUE(wait_until(
      [&] {
        Rect back = x_.frame_geometry(w);
        return back.x == left.x && back.y == left.y;
      },
      5s));

  // Each click toggles, so its effect is awaited before the next one; otherwise the second wait
  // could pass before the first change had happened.
  panel_.click(*item, ids["Always on Top"]);
  EXPECT_TRUE(wait_until([&] { return has_state(x_, w, "_NET_WM_STATE_ABOVE"); }, 30s));
  panel_.click(*item, ids["Always on Top"]);
  EXPECT_TRUE(wait_until([&] { return !has_state(x_, w, "_NET_WM_STATE_ABOVE"); }, 30s));

  panel_.click(*item, ids["Compact Mode"]);
  EXPECT_TRUE(client_is(480, 700));
  panel_.click(*item, ids["Compact Mode"]);
  EXPECT_TRUE(client_is(1100, 800));

  // Quit: no close request, so the settings stay as they were.
  const std::string settings = read_text(settings_file());
  panel_.click(*item, ids["Quit"]);
  EXPECT_EQ(program->wait(30s), 0);
  // The text was read after the toggles above, so this compares only across the quit itself.
  EXPECT_EQ(read_text(settings_file()), settings);
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(TrayTest, WithoutTheLibraryOneLineAndTheWindowOpens) {
  std::vector<std::string> argv = {VELVANE_AT_BINARY};
  const std::vector<std::string> names = {"libvelvane-absent-1.so.1", "libvelvane-absent-2.so.1",
                                          "libvelvane-absent-3.so", "libvelvane-absent-4.so"};
  for (const auto& name : names) argv.push_back("--tray-library=" + name);
  argv.push_back("http://127.0.0.1:9/");
  start_watcher();
  auto program = start_on_bus(argv);
  ASSERT_NE(wait_for_window(*program), 0u) << program->stderr_text();

  const std::string err = program->stderr_text();
  // The count covers the whole text, while the next check fixes the message at its very beginning.
  EXPECT_EQ(count_lines_starting(err, "[tray] setup failed: "), 1) << err;
  EXPECT_TRUE(
      err.starts_with("[tray] setup failed: Failed to load ayatana-appindicator3 or "
                      "appindicator3 dynamic library\n"))
      << err;
  for (const auto& name : names) EXPECT_NE(err.find(name), std::string::npos) << name;
  // A watcher was running before the program started, so an empty list means that no item was
  // registered, not that nobody was listening.
  EXPECT_TRUE(watcher_->items().empty());
}

TEST_F(TrayTest, WithoutATrayHostTheWindowOpensAndALaterHostGetsTheItem) {
  auto program = start_on_bus({VELVANE_BINARY});
  ASSERT_NE(wait_for_window(*program), 0u) << program->stderr_text();
  EXPECT_EQ(program->stderr_text(), "");

  // Started only once the window is open, so the item has to be registered with a watcher that
  // appears late.
  start_watcher();
  auto item = wait_for_item();
  ASSERT_TRUE(item);
  EXPECT_EQ(panel_.item_properties(*item)["Id"], "main-tray");
}

}  // namespace
}  // namespace velvane::testing
