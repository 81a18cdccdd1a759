#include "platform/web_sandbox_check.h"

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include <map>
#include <string>
#include <utility>

#include "platform/display_backend.h"
#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

// The engine starts both from these fixed paths, set when it was built; it
// does not search PATH.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDBusProxy = "/usr/bin/xdg-dbus-proxy";

// Runs the engine's bubblewrap, with every namespace it can make (as the
// engine's own check in containers asks for), and the engine's dbus proxy
// inside it, as the engine runs it; the error is their own text.
Outcome run_sandbox_helpers() {
  // clang-format off
  const char* argv[] = {kBubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev",
                        "--unshare-all", "--die-with-parent", kDBusProxy, "--version", nullptr};
  // clang-format on
  GError* raw_error = nullptr;
  gchar* raw_errors = nullptr;
  gint wait_status = 0;
  const bool spawned =
      g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &raw_errors, &wait_status, &raw_error);
  GCharPtr errors(raw_errors);
  GErrorPtr error(raw_error);
  if (!spawned) return Error{error->message};
  if (g_spawn_check_wait_status(wait_status, &raw_error)) return {};
  error.reset(raw_error);
  // bwrap names the step that failed; its exit status says less.
  if (!policy::first_line(errors ? errors.get() : "").empty()) return Error{errors.get()};
  return Error{std::string(kBubblewrap) + ": " + error->message};
}

}  // namespace

policy::SandboxLauncher engine_sandbox_launcher() {
  // The engine looks for Flatpak the same way and then uses Flatpak's sandbox.
  return g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) ? policy::SandboxLauncher::Flatpak
                                                          : policy::SandboxLauncher::Bubblewrap;
}

policy::SandboxSession engine_sandbox_session() {
  const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
  const char* a11y_address = g_getenv("AT_SPI_BUS_ADDRESS");
  const char* x11_display = g_getenv("DISPLAY");
  std::map<std::string, std::string> path_variables;
  for (std::string_view name : policy::kSandboxPathVariables) {
    const std::string key(name);
    if (const char* value = g_getenv(key.c_str())) path_variables[key] = value;
  }
  return {
      .runtime_dir = g_get_user_runtime_dir(),
      .wayland = on_native_wayland(),
      .wayland_display =
          wayland_display ? std::optional<std::string>(wayland_display) : std::nullopt,
      .x11_display = x11_display ? std::optional<std::string>(x11_display) : std::nullopt,
      .path_variables = std::move(path_variables),
      .session_bus = g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr,
      .a11y_address = a11y_address && *a11y_address,
  };
}

policy::PathKind path_kind(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? policy::PathKind::Missing : policy::PathKind::Other;
  }
  if (S_ISSOCK(info.st_mode)) return policy::PathKind::Socket;
  if (S_ISDIR(info.st_mode)) return policy::PathKind::Directory;
  return policy::PathKind::Other;
}

namespace {

// Whether the session bus's address resolves, as GLib resolves it, and its
// socket takes a connection.
bool session_bus_answers() {
  GError* raw_error = nullptr;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!address) return false;
  auto stream = GObjectPtr<GIOStream>::adopt(
      g_dbus_address_get_stream_sync(address.get(), nullptr, nullptr, &raw_error));
  error.reset(raw_error);
  if (!stream) return false;
  g_io_stream_close(stream.get(), nullptr, nullptr);
  return true;
}

}  // namespace

void settle_web_processes_without_bus() {
  const char* a11y_address = g_getenv("AT_SPI_BUS_ADDRESS");
  const policy::SessionBuses buses{
      .reachable = session_bus_answers(),
      .proxied = g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr,
      .a11y_address = a11y_address && *a11y_address,
      .a11y_chosen = g_getenv("WEBKIT_A11Y_BUS_ADDRESS") != nullptr,
      .power_monitor_chosen = g_getenv("GIO_USE_POWER_PROFILE_MONITOR") != nullptr,
  };
  for (const auto& setting : policy::web_process_settings_without_bus(buses)) {
    g_setenv(setting.name.c_str(), setting.value.c_str(), FALSE);
  }
}

// Starting bubblewrap takes about as long as GTK's own start, beside which
// it runs; where no thread can be had, it runs when asked. Inside Flatpak
// it is never asked.
std::shared_future<Outcome> start_sandbox_check() {
  static const std::shared_future<Outcome> check =
      engine_sandbox_launcher() == policy::SandboxLauncher::Bubblewrap
          ? std::async(std::launch::async | std::launch::deferred, run_sandbox_helpers).share()
          : std::async(std::launch::deferred, [] { return Outcome{}; }).share();
  return check;
}

}  // namespace velvane::platform
