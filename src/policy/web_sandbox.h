#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velvane::policy {

// How the engine starts its web processes when its sandbox is on: on a plain
// system through its own bubblewrap, with an xdg-dbus-proxy in front of the
// session bus; inside Flatpak through Flatpak's own sandbox, which needs
// neither.
enum class SandboxLauncher { Bubblewrap, Flatpak };

// What the engine's bubblewrap sandbox is built from, as the engine reads
// it from the session when it starts a web process.
struct SandboxSession {
  std::string runtime_dir;  // the user's runtime directory, as GLib names it
  bool wayland = false;     // the program's display is a Wayland compositor; else X11
  std::optional<std::string> wayland_display = std::nullopt;  // WAYLAND_DISPLAY
  std::optional<std::string> x11_display = std::nullopt;      // DISPLAY
  // Those of kSandboxPathVariables that are set, by name.
  std::map<std::string, std::string> path_variables = {};
  bool session_bus = false;   // DBUS_SESSION_BUS_ADDRESS is set: the engine proxies it
  bool a11y_address = false;  // AT_SPI_BUS_ADDRESS is set: the engine proxies it too
};

// A path the sandbox is to hold besides the engine's own.
struct SandboxPath {
  std::string path;
  bool read_only = true;
  bool operator==(const SandboxPath&) const = default;
};

// How the session fits the sandbox: the paths to add, or why a web process
// would start without something it cannot do without.
struct SandboxFit {
  std::vector<SandboxPath> paths;
  std::string obstacle;  // empty: nothing is missing
};

// Variables whose paths the engine binds into the sandbox as they are
// written: lists of paths (LD_LIBRARY_PATH and GStreamer's plugin paths,
// the second of each pair only where the first is unset), single paths, and
// PULSE_SERVER's "unix:" path.
inline constexpr std::string_view kSandboxPathVariables[] = {
    "LD_LIBRARY_PATH",
    "GST_PLUGIN_PATH_1_0",
    "GST_PLUGIN_PATH",
    "GST_PLUGIN_SYSTEM_PATH_1_0",
    "GST_PLUGIN_SYSTEM_PATH",
    "GST_PLUGIN_SCANNER",
    "PULSE_SERVER",
    "PULSE_CLIENTCONFIG",
    "XAUTHORITY",
};

// What is at a path.
enum class PathKind { Missing, Socket, Directory, Other };
using PathProbe = std::function<PathKind(const std::string&)>;

// The longest path a socket address holds (sun_path, less its final NUL).
inline constexpr std::size_t kSocketPathMax = 107;

// Where the engine makes its bus proxies' sockets, below the runtime
// directory; mkstemp fills in the X's.
inline constexpr std::string_view kBusProxySocket = "/webkitgtk/bus-proxy-XXXXXX";
inline constexpr std::string_view kA11yProxySocket = "/webkitgtk/a11y-proxy-XXXXXX";

// What the sandbox lacks for this session, and what to add to it. The
// engine builds it from the session as it finds it, and a web process that
// then misses a path dies at its start, and the engine ends the program
// with it. So each of these is an obstacle:
// - a relative path in one of kSandboxPathVariables: the engine binds it
//   as written, over the sandbox's own directories;
// - a runtime directory that is not a directory, or lies in /proc or /sys:
//   the engine makes it in the sandbox and binds paths below it;
// - a proxy socket path in it longer than a socket address holds;
// - on Wayland, a display socket that is not there, or that the sandbox
//   cannot hold (under /dev, /proc or /sys); the engine binds only a socket
//   named relative to the runtime directory, so one named by its absolute
//   path is added;
// - on X11, a local display (":N") without its socket in /tmp/.X11-unix:
//   the engine closes the network there, and abstract sockets with it.
// `probe` says what is at a path.
SandboxFit fit_web_sandbox(const SandboxSession& session, const PathProbe& probe);

struct SandboxChoice {
  bool enabled = false;
  std::vector<SandboxPath> paths;  // to add to the sandbox, when enabled
  std::string notice;  // a line for standard error, newline included; empty: nothing to say
};

// Whether to turn the engine's web process sandbox on. With bubblewrap, an
// obstacle in `fit` keeps it off; otherwise `run_helpers` runs the engine's
// bubblewrap and dbus proxy once: the engine cannot start a web process
// without them and ends the whole program instead, so when they fail the
// sandbox stays off. The notice then says so and why, in one line.
SandboxChoice choose_web_sandbox(SandboxLauncher launcher, const SandboxFit& fit,
                                 const std::function<Outcome()>& run_helpers);

// What the process knows of its session bus before the engine starts.
struct SessionBuses {
  bool reachable = false;     // the session bus's address resolves and its socket answers
  bool proxied = false;       // DBUS_SESSION_BUS_ADDRESS is set: the engine's sandbox proxies it
  bool a11y_address = false;  // AT_SPI_BUS_ADDRESS names an accessibility bus
  bool a11y_chosen = false;   // WEBKIT_A11Y_BUS_ADDRESS is set already
  bool power_monitor_chosen = false;  // GIO_USE_POWER_PROFILE_MONITOR is set already
};

struct EnvironmentSetting {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentSetting&) const = default;
};

// Without a session bus the sandboxed web processes would still look for
// one: the engine hands them its accessibility proxy's address whether it
// found an accessibility bus or not, and GIO there takes the desktop
// portal's power profile monitor, whose connection the engine's bus proxy
// takes and then fails to pass on. Unconfined, neither happens. So where
// no session bus answers, the web processes get no accessibility bus (as
// the engine would give them unconfined) and the power profile monitor
// that needs none; choices already in the environment stand.
std::vector<EnvironmentSetting> web_process_settings_without_bus(const SessionBuses& buses);

// The first line of `text` that is not blank, without surrounding blanks.
std::string_view first_line(std::string_view text);

}  // namespace velvane::policy
