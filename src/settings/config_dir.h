#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velvane {

// What the configuration directory lookup consults, so it can be resolved
// without touching the real environment.
struct ConfigEnvironment {
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  std::function<std::optional<std::string>()> passwd_home;  // asked only when needed
};

ConfigEnvironment process_config_environment();

// $XDG_CONFIG_HOME when absolute, else <home>/.config; nothing when no home
// is known.
std::optional<std::filesystem::path> user_config_dir(const ConfigEnvironment& env);

// <config dir>/velvane-linux, with "." standing in for a missing config dir.
std::filesystem::path settings_dir(const ConfigEnvironment& env);

}  // namespace velvane
