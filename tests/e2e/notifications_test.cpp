// The service's notifications with the real program: granted at load, sent
// to the desktop's notification server under the program's name, a click
// shows the hidden window and reaches the page; without a session bus
// nothing is shown, printed or broken.

#include "e2e/program_fixture.h"
#include "support/artwork.h"
#include "support/http_server.h"
#include "support/notification_server.h"
#include "support/pointer.h"
#include "support/session_bus.h"

namespace velvane::testing {
namespace {

const std::string kPage = R"(<script>
(async () => {
  const permission = Notification.permission;
  const n = new Notification('Hello', {body: 'From the page'});
  window.__shown = n;
  n.onclick = () => { fetch('/clicked'); n.close(); };
  n.onclose = () => fetch('/closed');
  fetch('/state?' + permission);
  setInterval(() => fetch('/alive'), 200);
})();
</script>)";

class NotificationsTest : public ProgramTest {
 protected:
  HttpServer server_{[](const HttpRequest& request) {
    return request.path == "/" ? HttpServer::html(kPage) : HttpServer::html("");
  }};
};

TEST_F(NotificationsTest, ReachTheDesktopAndAClickShowsTheHiddenWindow) {
  SessionBus bus;
  NotificationServer desktop(bus.address());
  write_settings(R"({"start_minimized": true})");
  auto program =
      start({VELVANE_AT_BINARY, server_.url("/")}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});

  ASSERT_TRUE(wait_until([&] { return server_.seen("/state?granted"); }, 60s))
      << server_.paths() << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return !desktop.received().empty(); }, 30s));
  const auto sent = desktop.received().front();
  EXPECT_EQ(sent.app_name, "Velvane for Linux");
  EXPECT_EQ(sent.desktop_entry, "com.brackenfold.velvane");
  EXPECT_EQ(sent.app_icon, "com.brackenfold.velvane");
  ASSERT_TRUE(sent.image);
  EXPECT_EQ(sent.image->width, 64u);
  EXPECT_EQ(differs_from_artwork(*sent.image), "");
  EXPECT_EQ(sent.summary, "Hello");
  EXPECT_EQ(sent.body, "From the page");
  ASSERT_GE(sent.actions.size(), 2u);
  EXPECT_EQ(sent.actions[0], "default");

  ASSERT_FALSE(x_.windows_of(program->pid()).empty());
  EXPECT_TRUE(x_.viewable_windows_of(program->pid()).empty()) << "started hidden";

  desktop.invoke_action(sent.id, "default");
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << "the click shows the window";
  EXPECT_TRUE(wait_until([&] { return active_window(x_.display()) == w; }, 30s))
      << "and gives it the focus";
  EXPECT_TRUE(wait_until([&] { return server_.seen("/clicked"); }, 30s))
      << "the page's onclick ran";
  // The page closed it in its onclick: the desktop hears of it.
  EXPECT_TRUE(wait_until(
      [&] {
        auto closed = desktop.closed_by_client();
        return std::find(closed.begin(), closed.end(), sent.id) != closed.end();
      },
      30s));
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(NotificationsTest, WithoutASessionBusNothingBreaks) {
  auto program =
      start({VELVANE_AT_BINARY, server_.url("/")}, {{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
  ASSERT_TRUE(wait_until([&] { return server_.seen("/state?granted"); }, 60s))
      << server_.paths() << program->stderr_text();
  // Never shown, so gone at once; the page goes on.
  EXPECT_TRUE(wait_until([&] { return server_.seen("/closed"); }, 30s));
  const std::size_t before = server_.count("/alive");
  EXPECT_TRUE(wait_until([&] { return server_.count("/alive") > before + 2; }, 30s));
  EXPECT_FALSE(program->wait(0ms).has_value()) << "still running";
  // The tray, which needs the bus, says so in its one line; nothing else.
  const std::string err = program->stderr_text();
  EXPECT_TRUE(err.starts_with("[tray] setup failed: no D-Bus session bus: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace velvane::testing
