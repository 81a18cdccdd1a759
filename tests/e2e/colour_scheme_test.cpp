// The desktop's dark style on the real program: the window's first
// background and the page's prefers-color-scheme follow GTK's theme and
// settings and, where a (stand-in) desktop portal states one, the desktop's
// colour scheme, also when it changes while the program runs. A page that
// sets its own colour scheme keeps it.

#include <filesystem>

#include "e2e/program_fixture.h"
#include "support/http_server.h"
#include "support/page_reports.h"
#include "support/settings_portal.h"

namespace velvane::testing {
namespace {

constexpr std::uint32_t kLight = 0xffffff;
constexpr std::uint32_t kDark = 0x212121;

// Reports, numbered, whether it matches prefers-color-scheme: dark and the
// colour `Canvas` gives an element that follows the page's "light dark" and
// one that asks for light alone; again on every change.
constexpr const char* kPage = R"(<!doctype html>
<meta name=color-scheme content="light dark">
<div id=follows style="background:Canvas;height:10px"></div>
<div id=own style="color-scheme:light;background:Canvas;height:10px"></div>
<script>
const query = matchMedia('(prefers-color-scheme: dark)');
let reports = 0;
const send = () => fetch('/report/' + (++reports) + '/' + encodeURIComponent([
  query.matches ? 'dark' : 'light',
  getComputedStyle(follows).backgroundColor,
  getComputedStyle(own).backgroundColor].join('|')));
send();
query.addEventListener('change', send);
</script>)";

struct Look {
  int number = 0;
  bool dark = false;
  std::string follows;  // the Canvas colour of the element that follows the scheme
  std::string own;      // of the one that keeps to light
};

class ColourSchemeTest : public ProgramTest {
 protected:
  // The page's latest report.
  std::optional<Look> look() {
    std::optional<Look> latest;
    const auto requests = server_.requests();
    for (std::size_t i = earlier_requests_; i < requests.size(); ++i) {
      const auto& r = requests[i];
      if (!r.path.starts_with("/report/")) continue;
      const std::string rest = r.path.substr(8);
      const auto slash = rest.find('/');
      const std::string state = percent_decoded(rest.substr(slash + 1));
      const auto bar = state.find('|'), bar2 = state.rfind('|');
      Look seen{std::stoi(rest.substr(0, slash)), state.substr(0, bar) == "dark",
                state.substr(bar + 1, bar2 - bar - 1), state.substr(bar2 + 1)};
      if (!latest || seen.number > latest->number) latest = seen;
    }
    return latest;
  }
  bool page_is(bool dark) {
    auto seen = look();
    return seen && seen->dark == dark;
  }

  // GTK's own settings file, as a user's GTK settings tool writes it.
  void gtk_settings(const std::string& lines) {
    const auto dir = home_.path() / ".config" / "gtk-3.0";
    std::filesystem::create_directories(dir);
    write_text(dir / "settings.ini", "[Settings]\n" + lines + "\n");
  }

  // Starts the program on the page and waits for its window and first report.
  ::Window open(std::map<std::string, std::string> env = {}) {
    earlier_requests_ = server_.requests().size();
    program_ = start({VELVANE_AT_BINARY, server_.url("/page")}, std::move(env));
    if (wait_for_window(*program_) == 0) return 0;
    return main_window_of(*program_);
  }

  HttpServer server_{[](const HttpRequest& r) {
    return r.path == "/page" ? HttpServer::html(kPage) : HttpServer::html("");
  }};
  std::unique_ptr<Process> program_;
  std::size_t earlier_requests_ = 0;  // the server's, from programs before
};

TEST_F(ColourSchemeTest, FirstBackgroundAndPageFollowWhatMakesTheDesktopDark) {
  struct Case {
    const char* what;
    const char* gtk_theme;  // GTK_THEME, or none
    const char* gtk_settings;
    std::optional<SettingsPortalBehaviour> portal;
    std::uint32_t background;
    std::optional<bool> page_dark;  // empty: not asked
  } cases[] = {
      {"GTK's defaults, no portal", nullptr, "", std::nullopt, kLight, false},
      {"GTK_THEME's dark variant", "Adwaita:dark", "", std::nullopt, kDark, true},
      // Not installed here: GTK draws light, but the engine goes by the name.
      {"a dark theme in GTK's settings", nullptr, "gtk-theme-name=Adwaita-dark", std::nullopt,
       kDark, true},
      {"a dark theme without dark in its name in GTK's settings", nullptr,
       "gtk-theme-name=HighContrastInverse", std::nullopt, kDark, std::nullopt},
      {"a dark theme preferred in GTK's settings", nullptr,
       "gtk-application-prefer-dark-theme=true", std::nullopt, kDark, true},
      // Dark by its colours, not by its name, which the engine goes by.
      {"GTK_THEME's dark theme without dark in its name", "HighContrastInverse", "", std::nullopt, kDark,
       std::nullopt},
      {"the portal's dark, a light theme", nullptr, "", SettingsPortalBehaviour{1}, kDark, true},
      {"an older portal's dark (Read only)", nullptr, "",
       SettingsPortalBehaviour{.colour_scheme = 1, .read_one = false}, kDark, true},
      {"the portal prefers light: the dark theme decides", "Adwaita:dark", "",
       SettingsPortalBehaviour{2}, kDark, true},
      {"the portal has no preference: the light theme decides", nullptr, "",
       SettingsPortalBehaviour{0}, kLight, false},
      {"the portal prefers light: the user's GTK settings decide", nullptr,
       "gtk-application-prefer-dark-theme=true", SettingsPortalBehaviour{2}, kDark, true},
      {"a portal without the setting", nullptr, "", SettingsPortalBehaviour{std::nullopt}, kLight,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gtk_settings(c.gtk_settings);
    std::unique_ptr<StandInSettingsPortal> portal;
    if (c.portal) {
      portal = std::make_unique<StandInSettingsPortal>(bus_.address(), *c.portal);
      ASSERT_TRUE(portal->ready());
    }
    std::map<std::string, std::string> env;
    if (c.gtk_theme) env["GTK_THEME"] = c.gtk_theme;
    const ::Window w = open(env);
    ASSERT_NE(w, 0u) << program_->stderr_text();
    EXPECT_EQ(x_.server_background(w), c.background) << std::hex << *x_.server_background(w);

    ASSERT_TRUE(wait_until([&] { return look().has_value(); }, 60s)) << program_->stderr_text();
    if (c.page_dark) {
      EXPECT_EQ(look()->dark, *c.page_dark);
    }
    if (portal && !c.portal->read_one) {
      const auto calls = portal->calls();
      EXPECT_NE(std::find(calls.begin(), calls.end(), "Read"), calls.end());
    }
    program_.reset();
  }
}

TEST_F(ColourSchemeTest, PageAndWindowFollowThePortalBothWaysWhileTheProgramRuns) {
  StandInSettingsPortal portal(bus_.address(), {.colour_scheme = 0});
  ASSERT_TRUE(portal.ready());
  const ::Window w = open();
  ASSERT_NE(w, 0u) << program_->stderr_text();
  ASSERT_TRUE(wait_until([&] { return page_is(false); }, 60s)) << program_->stderr_text();
  const Look light = *look();

  // 1 dark, 0 no preference, 2 light: the light theme decides both.
  const std::pair<std::uint32_t, bool> steps[] = {{1, true}, {0, false}, {1, true}, {2, false}};
  for (auto [value, dark] : steps) {
    SCOPED_TRACE("color-scheme " + std::to_string(value));
    portal.set_colour_scheme(value);
    ASSERT_TRUE(wait_until([&] { return page_is(dark); }, 30s));
    EXPECT_TRUE(wait_until([&] { return x_.server_background(w) == (dark ? kDark : kLight); }, 30s))
        << std::hex << *x_.server_background(w);
    const Look now = *look();
    // The page's own light part stays light; the part that follows the
    // scheme changes with it.
    EXPECT_EQ(now.own, light.own);
    EXPECT_EQ(now.follows == light.follows, !dark) << now.follows;
  }
}

TEST_F(ColourSchemeTest, PortalLeavingDarkRestoresTheUsersOwnDarkPreference) {
  gtk_settings("gtk-application-prefer-dark-theme=true");
  StandInSettingsPortal portal(bus_.address(), {.colour_scheme = 1});
  ASSERT_TRUE(portal.ready());
  const ::Window w = open();
  ASSERT_NE(w, 0u) << program_->stderr_text();
  ASSERT_TRUE(wait_until([&] { return page_is(true); }, 60s)) << program_->stderr_text();

  portal.set_colour_scheme(0);
  // A change reaches the page well within this; none may come.
  EXPECT_FALSE(wait_until([&] { return page_is(false); }, 3s));
  EXPECT_EQ(x_.server_background(w), kDark);
}

}  // namespace
}  // namespace velvane::testing
