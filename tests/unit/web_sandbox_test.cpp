#include "policy/web_sandbox.h"

#include <gtest/gtest.h>

#include <set>

namespace velvane::policy {
namespace {

constexpr std::string_view kNotice = "[webview] web pages run without the sandbox: ";

TEST(WebSandbox, OnWhenTheHelpersRunOffWithOneLineWhenTheyFail) {
  struct Case {
    SandboxLauncher launcher;
    Outcome helpers;
    bool enabled;
    std::string why;  // in the notice; empty: no notice
    int runs;         // of the helpers
  };
  const Case cases[] = {
      {SandboxLauncher::Bubblewrap, Outcome{}, true, "", 1},
      // Flatpak's own sandbox needs neither helper.
      {SandboxLauncher::Flatpak, Outcome{}, true, "", 0},
      {SandboxLauncher::Flatpak, Error{"no bwrap here"}, true, "", 0},
      {SandboxLauncher::Bubblewrap,
       Error{"Failed to execute child process \"/usr/bin/bwrap\" (No such file or directory)"},
       false, "Failed to execute child process \"/usr/bin/bwrap\" (No such file or directory)", 1},
      // bwrap's own error output: its first line is the reason.
      {SandboxLauncher::Bubblewrap,
       Error{"\n  bwrap: No permissions to create new namespace\r\nsee the kernel's settings\n"},
       false, "bwrap: No permissions to create new namespace", 1},
      {SandboxLauncher::Bubblewrap, Error{""}, false, "the sandbox helpers failed", 1},
      {SandboxLauncher::Bubblewrap, Error{" \n\t\n"}, false, "the sandbox helpers failed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helpers ? "helpers ran" : c.helpers.error().message);
    int runs = 0;
    const SandboxChoice choice = choose_web_sandbox(c.launcher, SandboxFit{}, [&] {
      ++runs;
      return c.helpers;
    });
    EXPECT_EQ(choice.enabled, c.enabled);
    EXPECT_EQ(choice.notice, c.why.empty() ? "" : std::string(kNotice) + c.why + "\n");
    EXPECT_EQ(runs, c.runs);
  }
}

// A runtime directory of `length` characters.
std::string runtime_dir(std::size_t length) { return "/r" + std::string(length - 2, 'x'); }

TEST(WebSandbox, TheSessionsDisplaySocketAndProxySocketsFitOrSayWhatIsMissing) {
  const std::set<std::string> sockets = {
      "/run/user/1000/wayland-0", "/run/user/1000/wayland-1",      "/tmp/nested/wayland-2",
      "/dev/shm/wayland-3",       runtime_dir(120) + "/wayland-0", "/tmp/.X11-unix/X12",
  };
  const std::set<std::string> directories = {"/run/user/1000", "/run/user/1000/", "/dev/shm/run"};
  const auto probe = [&](const std::string& path) {
    if (sockets.contains(path)) return PathKind::Socket;
    if (directories.contains(path)) return PathKind::Directory;
    if (path == "/home/u/runtime-file") return PathKind::Other;
    return PathKind::Missing;
  };
  struct Case {
    const char* name;
    SandboxSession session;
    std::vector<SandboxPath> paths;
    std::string obstacle;  // the start of it; empty: none
  };
  const std::string user = "/run/user/1000";
  const Case cases[] = {
      {"X11: no Wayland socket looked for", {.runtime_dir = user, .session_bus = true}, {}, ""},
      {"absolute paths, an empty entry and a server elsewhere",
       {.runtime_dir = user,
        .path_variables = {{"LD_LIBRARY_PATH", ":/opt/lib:/usr/local/lib"},
                           {"PULSE_SERVER", "tcp:sound.local"},
                           {"XAUTHORITY", "/run/user/1000/gdm/Xauthority"}}},
       {},
       ""},
      {"a relative library path",
       {.runtime_dir = user, .path_variables = {{"LD_LIBRARY_PATH", "/opt/lib:."}}},
       {},
       "LD_LIBRARY_PATH holds a relative path, which the sandbox cannot hold: ."},
      {"a relative plugin path",
       {.runtime_dir = user, .path_variables = {{"GST_PLUGIN_SYSTEM_PATH", "plugins"}}},
       {},
       "GST_PLUGIN_SYSTEM_PATH holds a relative path, which the sandbox cannot hold: plugins"},
      {"a relative plugin path the engine does not read",
       {.runtime_dir = user,
        .path_variables = {{"GST_PLUGIN_PATH_1_0", "/opt/gst"}, {"GST_PLUGIN_PATH", "lib"}}},
       {},
       ""},
      {"a relative sound server socket",
       {.runtime_dir = user, .path_variables = {{"PULSE_SERVER", "unix:pulse/native"}}},
       {},
       "PULSE_SERVER holds a relative path, which the sandbox cannot hold: pulse/native"},
      {"a relative X authority file",
       {.runtime_dir = user, .path_variables = {{"XAUTHORITY", ".Xauthority"}}},
       {},
       "XAUTHORITY holds a relative path"},
      // The engine binds it only for an X11 display.
      {"a relative X authority file on Wayland",
       {.runtime_dir = user, .wayland = true, .path_variables = {{"XAUTHORITY", ".Xauthority"}}},
       {},
       ""},
      // The engine makes a runtime directory that is not there yet.
      {"a runtime directory to be made", {.runtime_dir = "/tmp/new/run"}, {}, ""},
      {"a runtime directory under /dev, which the sandbox makes anew",
       {.runtime_dir = "/dev/shm/run"},
       {},
       ""},
      {"a runtime directory that is a file",
       {.runtime_dir = "/home/u/runtime-file"},
       {},
       "the runtime directory is not a directory: /home/u/runtime-file"},
      {"a runtime directory in /proc",
       {.runtime_dir = "/proc/run"},
       {},
       "the sandbox cannot hold the runtime directory: /proc/run"},
      {"X11, a local display whose socket the engine binds",
       {.runtime_dir = user, .x11_display = ":12.0"},
       {},
       ""},
      {"X11, a local display reached only on its abstract socket",
       {.runtime_dir = user, .x11_display = ":7"},
       {},
       "the X display's socket is not there: /tmp/.X11-unix/X7"},
      // Over the network, which the engine leaves open for it.
      {"X11, a display elsewhere", {.runtime_dir = user, .x11_display = "localhost:10.0"}, {}, ""},
      {"X11, a display named by its socket",
       {.runtime_dir = user, .x11_display = "unix:7"},
       {},
       ""},
      {"Wayland, the engine's default name", {.runtime_dir = user, .wayland = true}, {}, ""},
      {"Wayland, a name in the runtime directory, which the engine binds",
       {.runtime_dir = user + "/", .wayland = true, .wayland_display = "wayland-1"},
       {},
       ""},
      {"Wayland, the socket's absolute path",
       {.runtime_dir = user, .wayland = true, .wayland_display = "/tmp/nested/wayland-2"},
       {{.path = "/tmp/nested/wayland-2", .read_only = true}},
       ""},
      {"Wayland, an absolute path the sandbox cannot hold",
       {.runtime_dir = user, .wayland = true, .wayland_display = "/dev/shm/wayland-3"},
       {},
       "the sandbox cannot hold the Wayland display's socket: /dev/shm/wayland-3"},
      {"Wayland, no socket at the name",
       {.runtime_dir = user, .wayland = true, .wayland_display = "wayland-9"},
       {},
       "the Wayland display's socket is not there: /run/user/1000/wayland-9"},
      {"Wayland, no socket at the absolute path",
       {.runtime_dir = user, .wayland = true, .wayland_display = "/tmp/gone"},
       {},
       "the Wayland display's socket is not there: /tmp/gone"},
      // The accessibility proxy's socket name is the longer by one.
      {"the longest runtime directory both proxies fit",
       {.runtime_dir = runtime_dir(79), .session_bus = true},
       {},
       ""},
      {"a runtime directory one longer",
       {.runtime_dir = runtime_dir(80), .session_bus = true},
       {},
       "the runtime directory's path is too long for the engine's bus proxy: its socket would "
       "take 108 bytes, a socket address holds 107: " +
           runtime_dir(80) + "/webkitgtk/a11y-proxy-XXXXXX"},
      {"a 130-character runtime directory",
       {.runtime_dir = runtime_dir(130), .session_bus = true},
       {},
       "the runtime directory's path is too long for the engine's bus proxy: its socket would "
       "take 157 bytes"},
      {"a long runtime directory and an accessibility bus of its own",
       {.runtime_dir = runtime_dir(130), .a11y_address = true},
       {},
       "the runtime directory's path is too long for the engine's bus proxy: its socket would "
       "take 158 bytes"},
      // No bus address: the engine makes no proxy, and a long directory does no harm.
      {"a long runtime directory and no bus",
       {.runtime_dir = runtime_dir(120), .wayland = true, .wayland_display = "wayland-0"},
       {},
       ""},
      {"Wayland's socket found, then a proxy too long",
       {.runtime_dir = runtime_dir(120),
        .wayland = true,
        .wayland_display = "/tmp/nested/wayland-2",
        .session_bus = true},
       {},
       "the runtime directory's path is too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SandboxFit fit = fit_web_sandbox(c.session, probe);
    EXPECT_EQ(fit.paths, c.paths);
    if (c.obstacle.empty()) {
      EXPECT_EQ(fit.obstacle, "");
    } else {
      EXPECT_TRUE(fit.obstacle.starts_with(c.obstacle)) << fit.obstacle;
    }
  }
}

TEST(WebSandbox, AnObstacleKeepsTheSandboxOffWithoutRunningTheHelpers) {
  const SandboxFit with_socket{.paths = {{.path = "/tmp/w", .read_only = true}}, .obstacle = {}};
  const SandboxFit blocked{.paths = {},
                           .obstacle = "the Wayland display's socket is not there: /x"};
  struct Case {
    SandboxLauncher launcher;
    const SandboxFit& fit;
    Outcome helpers;
    bool enabled;
    std::vector<SandboxPath> paths;
    std::string notice;
    int runs;
  };
  const Case cases[] = {
      {SandboxLauncher::Bubblewrap, with_socket, Outcome{}, true, with_socket.paths, "", 1},
      {SandboxLauncher::Bubblewrap,
       with_socket,
       Error{"bwrap: no"},
       false,
       {},
       std::string(kNotice) + "bwrap: no\n",
       1},
      {SandboxLauncher::Bubblewrap,
       blocked,
       Outcome{},
       false,
       {},
       std::string(kNotice) + "the Wayland display's socket is not there: /x\n",
       0},
      // Flatpak's sandbox is built by Flatpak.
      {SandboxLauncher::Flatpak, blocked, Outcome{}, true, {}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    int runs = 0;
    const SandboxChoice choice = choose_web_sandbox(c.launcher, c.fit, [&] {
      ++runs;
      return c.helpers;
    });
    EXPECT_EQ(choice.enabled, c.enabled);
    EXPECT_EQ(choice.paths, c.paths);
    EXPECT_EQ(choice.notice, c.notice);
    EXPECT_EQ(runs, c.runs);
  }
}

TEST(WebSandbox, WithoutASessionBusTheWebProcessesLookForNone) {
  const EnvironmentSetting no_a11y{.name = "WEBKIT_A11Y_BUS_ADDRESS", .value = ""};
  const EnvironmentSetting system_monitor{.name = "GIO_USE_POWER_PROFILE_MONITOR", .value = "dbus"};
  struct Case {
    const char* name;
    SessionBuses buses;
    std::vector<EnvironmentSetting> want;
  };
  const Case cases[] = {
      {"a bus that answers", {.reachable = true, .proxied = true}, {}},
      {"a bus address that leads nowhere", {.proxied = true}, {no_a11y, system_monitor}},
      // No address: the engine starts no proxy to take the monitor's connection.
      {"no bus address, none found", {}, {no_a11y}},
      {"an accessibility bus of its own",
       {.proxied = true, .a11y_address = true},
       {system_monitor}},
      {"choices already made",
       {.proxied = true, .a11y_chosen = true, .power_monitor_chosen = true},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(web_process_settings_without_bus(c.buses), c.want);
  }
}

TEST(WebSandbox, FirstLine) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"one", "one"},     {"one\ntwo", "one"},       {"\n\n  one  \ntwo", "one"},
      {"one\r\n", "one"}, {"\t \r\n\vtwo\n", "two"}, {"", ""},
      {"\n \n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_line(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace velvane::policy
