// Starting hidden maps nothing, not even for an instant: the root window's
// substructure events show no reparenting of the main window by the window
// manager until the tray or the shortcut shows it.

#include "e2e/program_fixture.h"
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "support/http_server.h"

namespace velvane::testing {
namespace {

using StartHiddenTest = DesktopTest;

TEST_F(StartHiddenTest, NeverMappedUntilShownThenAt1100x800) {
  const std::string settings = R"({"start_minimized": true})";
  write_settings(settings);
  start_watcher();
  HttpServer server([](const HttpRequest&) { return HttpServer::html("<p>hidden</p>"); });
  X11Client watch;
  Display* d = watch.display();
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);

  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string page = "/run-" + std::to_string(run);
    auto program = start_on_bus({VELVANE_AT_BINARY, server.url(page)});
    auto item = wait_for_item(run);
    ASSERT_TRUE(item) << program->stderr_text();
    ::Window w = 0;
    ASSERT_TRUE(wait_until([&] { return (w = main_window_of(*program)) != 0; }, 30s));
    // The menu answers once the setup step has returned to the loop; the
    // page is asked for well after that.
    auto ids = menu_ids(*item);
    ASSERT_TRUE(wait_until([&] { return server.seen(page); }, 30s));

    int reparented = 0, mapped = 0;
    auto drain = [&] {
      XSync(d, False);
      XEvent event;
      while (XPending(d)) {
        XNextEvent(d, &event);
        if (event.type == ReparentNotify && event.xreparent.window == w) ++reparented;
        if (event.type == MapNotify && event.xmap.window == w) ++mapped;
      }
    };
    drain();
    EXPECT_EQ(reparented + mapped, 0) << "the hidden window was mapped";
    EXPECT_TRUE(x_.viewable_windows_of(program->pid()).empty());

    if (run % 2 == 0) {
      panel_.click(*item, ids["Show/Hide"]);
    } else {
      x_.tap({XK_Control_L, XK_Shift_L, XK_space});
    }
    ASSERT_TRUE(wait_until([&] { return !x_.viewable_windows_of(program->pid()).empty(); }, 30s));
    const Rect client = x_.client_geometry(w);
    EXPECT_EQ(client.width, 1100u);
    EXPECT_EQ(client.height, 800u);
    drain();
    EXPECT_EQ(reparented, 1);  // taken in by the window manager once, when shown

    panel_.click(*item, ids["Quit"]);
    EXPECT_EQ(program->wait(30s), 0);
    EXPECT_EQ(read_text(settings_file()), settings);
  }
}

}  // namespace
}  // namespace velvane::testing
