/*
 * Works out from a description of the session whether the engine's web process sandbox can be on,
 * and which paths it must hold besides the engine's own. fit_web_sandbox runs a chain of checks
 * that each answer with an obstacle as text, empty for none, and its result goes to
 * choose_web_sandbox, which may still try the helpers. web_process_settings_without_bus stands
 * apart from that path. The environment and file system are not read here: facts arrive in the
 * structs and through the `probe` and `run_helpers` callbacks, and no state is kept between calls.
 */
#include "policy/web_sandbox.h"

#include <cctype>
#include <initializer_list>

namespace velvane::policy {

namespace {

// No "\n" here: first_line cuts the text at newlines before it trims.
constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// `dir` and `tail` ("/name..."), as GLib joins them: one separator between.
std::string below(std::string_view dir, std::string_view tail) {
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  // A `dir` of slashes alone shrinks to nothing, so "/" and "/name" give "/name", not "//name".
  return std::string(dir) + std::string(tail);
}

bool below_any(std::string_view path, std::initializer_list<std::string_view> roots) {
  for (std::string_view system : roots) {
    // The match must end at a component boundary: "/dev" and "/dev/shm" are below "/dev",
    // "/devices" is not. The size test comes first, so the index stays inside `path`.
    if (path.starts_with(system) && (path.size() == system.size() || path[system.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// Paths the engine refuses to add to its sandbox.
bool sandbox_refuses(std::string_view path) {
  // The second test catches the root however many slashes spell it, and an empty path too.
  return below_any(path, {"/dev", "/proc", "/sys"}) ||
         path.find_first_not_of('/') == std::string_view::npos;
}

// The paths the engine binds for `name`, as it reads its value.
std::vector<std::string_view> bound_paths(std::string_view name, std::string_view value) {
  std::vector<std::string_view> paths;
  if (name == "PULSE_SERVER") {
    // Other forms of the value, such as "tcp:host", name no path and leave the list empty.
    if (value.starts_with("unix:")) paths.push_back(value.substr(5));
    return paths;
  }
  // Matching by prefix covers the "_1_0" variants as well.
  if (!name.starts_with("LD_") && !name.starts_with("GST_PLUGIN_PATH") &&
      !name.starts_with("GST_PLUGIN_SYSTEM_PATH")) {
    paths.push_back(value);
    return paths;
  }
  // `<=` keeps the empty entry after a trailing colon: "/a:" gives "/a", then start is 3, equal to
  // the size, and "" follows. The next start, 4, ends the loop.
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t end = value.find(':', start);
    if (end == std::string_view::npos) end = value.size();
    paths.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::string relative_path_obstacle(const SandboxSession& session) {
  const auto& variables = session.path_variables;
  for (const auto& [name, value] : variables) {
    // The engine reads the first of each pair where it is set.
    if ((name == "GST_PLUGIN_PATH" && variables.contains("GST_PLUGIN_PATH_1_0")) ||
        (name == "GST_PLUGIN_SYSTEM_PATH" && variables.contains("GST_PLUGIN_SYSTEM_PATH_1_0"))) {
      continue;
    }
    if (name == "XAUTHORITY" && session.wayland) continue;
    for (std::string_view path : bound_paths(name, value)) {
      // An empty entry the engine passes over.
      if (!path.empty() && !path.starts_with('/')) {
        return name + " holds a relative path, which the sandbox cannot hold: " + std::string(path);
      }
    }
  }
  return {};
}

std::string runtime_dir_obstacle(const SandboxSession& session, const PathProbe& probe) {
  const std::string& dir = session.runtime_dir;
  // The sandbox has a /proc and a /sys of its own, where no directory can be made.
  if (below_any(dir, {"/proc", "/sys"})) {
    return "the sandbox cannot hold the runtime directory: " + dir;
  }
  const PathKind kind = probe(dir);
  // Missing passes, since the engine makes the directory inside the sandbox.
  if (kind != PathKind::Directory && kind != PathKind::Missing) {
    return "the runtime directory is not a directory: " + dir;
  }
  return {};
}

std::string wayland_obstacle(const SandboxSession& session, const PathProbe& probe,
                             std::vector<SandboxPath>& paths) {
  // libwayland's default, and the engine's.
  const std::string name = session.wayland_display.value_or("wayland-0");
  const bool absolute = name.starts_with('/');
  const std::string socket = absolute ? name : below(session.runtime_dir, "/" + name);
  if (probe(socket) != PathKind::Socket) {
    return "the Wayland display's socket is not there: " + socket;
  }
  if (!absolute) return {};
  if (sandbox_refuses(socket))
    return "the sandbox cannot hold the Wayland display's socket: " + socket;
  // Connecting to a socket needs no write access to its file system.
  paths.push_back({.path = socket, .read_only = true});
  return {};
}

std::string x11_obstacle(const SandboxSession& session, const PathProbe& probe) {
  // Other displays go over the network, which the engine then leaves open.
  const std::string_view display = session.x11_display.value_or("");
  // Only a colon followed by a digit names a local display; "host:0", ":" and an unset DISPLAY
  // pass without a probe.
  if (display.size() < 2 || display[0] != ':' ||
      !std::isdigit(static_cast<unsigned char>(display[1]))) {
    return {};
  }
  // Stops before a screen number: ":10.2" leads to "/tmp/.X11-unix/X10".
  std::size_t end = 1;
  while (end < display.size() && std::isdigit(static_cast<unsigned char>(display[end]))) ++end;
  const std::string socket = "/tmp/.X11-unix/X" + std::string(display.substr(1, end - 1));
  if (probe(socket) != PathKind::Socket) return "the X display's socket is not there: " + socket;
  return {};
}

std::string proxy_obstacle(const SandboxSession& session) {
  std::vector<std::string_view> sockets;
  if (session.session_bus) sockets.push_back(kBusProxySocket);
  // The engine asks the session bus for the accessibility bus, or takes AT_SPI_BUS_ADDRESS.
  if (session.session_bus || session.a11y_address) sockets.push_back(kA11yProxySocket);
  for (std::string_view name : sockets) {
    const std::string socket = below(session.runtime_dir, name);
    // mkstemp replaces the X's one for one, so the template has the final length. With
    // "/run/user/1000" (14 bytes) the sockets take 41 and 42 bytes; the accessibility one, a byte
    // longer, limits the directory to 79.
    if (socket.size() > kSocketPathMax) {
      return "the runtime directory's path is too long for the engine's bus proxy: its socket "
             "would take " +
             std::to_string(socket.size()) + " bytes, a socket address holds " +
             std::to_string(kSocketPathMax) + ": " + socket;
    }
  }
  return {};
}

}  // namespace

std::string_view first_line(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (auto line = trimmed(text.substr(0, end)); !line.empty()) return line;
    // Without this break, npos + 1 would wrap to 0, remove nothing and loop forever on a blank
    // last line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

SandboxFit fit_web_sandbox(const SandboxSession& session, const PathProbe& probe) {
  SandboxFit fit;
  fit.obstacle = relative_path_obstacle(session);
  // Each check runs only while no obstacle is found, so the first one is reported and later probes
  // are skipped.
  if (fit.obstacle.empty()) fit.obstacle = runtime_dir_obstacle(session, probe);
  if (fit.obstacle.empty()) {
    fit.obstacle = session.wayland ? wayland_obstacle(session, probe, fit.paths)
                                   : x11_obstacle(session, probe);
  }
  if (fit.obstacle.empty()) fit.obstacle = proxy_obstacle(session);
  // wayland_obstacle may have added its socket before proxy_obstacle failed; a fit with an
  // obstacle carries no paths.
  if (!fit.obstacle.empty()) fit.paths.clear();
  return fit;
}

std::vector<EnvironmentSetting> web_process_settings_without_bus(const SessionBuses& buses) {
  std::vector<EnvironmentSetting> settings;
  // Past this point the two settings are decided independently, so the result may hold none, one
  // or both.
  if (buses.reachable) return settings;
  if (!buses.a11y_address && !buses.a11y_chosen) {
    settings.push_back({.name = "WEBKIT_A11Y_BUS_ADDRESS", .value = ""});
  }
  // GIO's D-Bus monitor asks the system bus, and only when it is there.
  if (buses.proxied && !buses.power_monitor_chosen) {
    settings.push_back({.name = "GIO_USE_POWER_PROFILE_MONITOR", .value = "dbus"});
  }
  return settings;
}

SandboxChoice choose_web_sandbox(SandboxLauncher launcher, const SandboxFit& fit,
                                 const std::function<Outcome()>& run_helpers) {
  // Flatpak needs neither the fit nor the helpers, so an obstacle is ignored here and
  // `run_helpers` is not called.
  if (launcher == SandboxLauncher::Flatpak) return {.enabled = true, .paths = {}, .notice = {}};
  const auto off = [](std::string_view why) {
    return SandboxChoice{
        .enabled = false,
        .paths = {},
        .notice = "[webview] web pages run without the sandbox: " + std::string(why) + "\n"};
  };
  // An obstacle quotes paths from the session, which may contain a newline; first_line keeps the
  // notice to one line.
  if (!fit.obstacle.empty()) return off(first_line(fit.obstacle));
  const Outcome helpers = run_helpers();
  if (helpers) return {.enabled = true, .paths = fit.paths, .notice = {}};
  std::string_view why = first_line(helpers.error().message);
  // A blank error message would leave the notice without a reason, hence the fixed text.
  return off(why.empty() ? "the sandbox helpers failed" : why);
}

}  // namespace velvane::policy
