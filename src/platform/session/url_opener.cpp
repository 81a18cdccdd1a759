#include "platform/session/url_opener.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/glib/gobject_ptr.h"
#include "policy/address_limits.h"

namespace velvane::platform {

namespace {

bool under_wsl() {
  if (g_getenv("WSL_DISTRO_NAME")) return true;
  std::ifstream release("/proc/sys/kernel/osrelease");
  const std::string text{std::istreambuf_iterator<char>(release), {}};
  return text.find("microsoft") != std::string::npos || text.find("WSL") != std::string::npos;
}

std::vector<std::vector<std::string>> launchers(const std::string& address) {
  std::vector<std::vector<std::string>> all;
  if (under_wsl()) all.push_back({"wslview", address});
  all.push_back({"xdg-open", address});
  all.push_back({"gio", "open", address});
  all.push_back({"gnome-open", address});
  all.push_back({"kde-open", address});
  return all;
}

// Needs no helper program: GIO starts the application that the desktop's
// MIME associations name for the address's scheme.
bool open_with_default_handler(const std::string& address) {
  GError* raw_error = nullptr;
  const gboolean opened = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw_error);
  GErrorPtr error(raw_error);
  return opened;
}

// The address without its query and fragment, which may carry tokens.
std::string_view without_query(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

}  // namespace

Outcome launch_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error{"nothing to launch"};
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an
  // intermediate child that it reaps at once, so no zombie is left behind.
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  GError* raw_error = nullptr;
  const gboolean started = g_spawn_async(
      nullptr, args.data(), nullptr, flags, [](gpointer) { setsid(); }, nullptr, nullptr,
      &raw_error);
  GErrorPtr error(raw_error);
  if (!started) return Error{error ? error->message : "cannot start " + argv.front()};
  return {};
}

Outcome open_url(std::string_view address) {
  // A leading dash would read as an option to every launcher.
  if (address.empty() || address.front() == '-') return Error{"not an address to open"};
  // The callers (a page that never reads the answer, a menu that is gone)
  // have no one to tell, so the user learns it here, in one short line.
  const auto tell = [&] {
    const std::string shown = policy::shortened_address(without_query(address));
    std::fprintf(stderr, "[open] no program could open: %s\n", shown.c_str());
  };
  // No launcher can take it as its argument: none is tried.
  if (!policy::fits_one_argument(address)) {
    tell();
    return Error{"address too long"};
  }
  const std::string text(address);
  for (const auto& argv : launchers(text)) {
    if (launch_detached(argv)) return {};
  }
  if (open_with_default_handler(text)) return {};
  tell();
  return Error{"no launcher worked, at least one error"};
}

}  // namespace velvane::platform
