#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velvane {

// What a base-directory variable should hold once relative paths are gone:
// a single directory (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_STATE_HOME, XDG_RUNTIME_DIR) only when absolute, a list
// (XDG_DATA_DIRS, XDG_CONFIG_DIRS) keeps its absolute entries. Nothing means
// unset. Other variables come back unchanged.
std::optional<std::string> without_relative_dirs(std::string_view name, std::string_view value);

// Applies without_relative_dirs to this process's environment, so that the
// settings, GLib and the web engine all fall back to the same directories
// instead of some writing below the working directory. Call first thing in
// main, while the process has one thread.
void drop_relative_xdg_dirs();

}  // namespace velvane
