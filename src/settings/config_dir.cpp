/*
 * Resolves the settings directory from a record of environment values, trying XDG_CONFIG_HOME,
 * then HOME, then the password database. The last is held as a function and called only when HOME
 * is missing or empty.
 */
#include "settings/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velvane {

namespace {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_from_passwd() {
  // sysconf gives -1 when it has no limit to report; 16384 bytes are used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null.
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_dir || !*found->pw_dir) {
    return std::nullopt;
  }
  // Copied out because pw_dir points into buf, which ends with this function.
  return std::string(found->pw_dir);
}

}  // namespace

ConfigEnvironment process_config_environment() {
  return {env_var("XDG_CONFIG_HOME"), env_var("HOME"), home_from_passwd};
}

std::optional<std::filesystem::path> user_config_dir(const ConfigEnvironment& env) {
  // An empty value is not absolute either, so it falls through to the home directory.
  if (env.xdg_config_home && std::filesystem::path(*env.xdg_config_home).is_absolute()) {
    return std::filesystem::path(*env.xdg_config_home);
  }
  std::optional<std::string> home = env.home;
  if (!home || home->empty()) home = env.passwd_home ? env.passwd_home() : std::nullopt;
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".config";
}

std::filesystem::path settings_dir(const ConfigEnvironment& env) {
  return user_config_dir(env).value_or(".") / "velvane-linux";
}

}  // namespace velvane
