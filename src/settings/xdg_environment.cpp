/*
 * Removes relative paths from the base-directory variables. drop_relative_xdg_dirs reads each
 * variable, has without_relative_dirs compute the new value, and touches the environment only when
 * that differs.
 */
#include "settings/xdg_environment.h"

#include <array>
#include <cstdlib>
#include <span>

namespace velvane {

namespace {

constexpr std::array<std::string_view, 5> kSingleDirs = {
    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
constexpr std::array<std::string_view, 2> kDirLists = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

bool is_one_of(std::string_view name, const auto& names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// An empty path counts as relative, so a single-directory variable set to nothing gets unset.
bool absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace

std::optional<std::string> without_relative_dirs(std::string_view name, std::string_view value) {
  if (is_one_of(name, kSingleDirs)) {
    if (!absolute(value)) return std::nullopt;
    return std::string(value);
  }
  if (!is_one_of(name, kDirLists)) return std::string(value);
  std::string kept;
  // start may equal the size, which visits the empty entry after a final colon; the next start is
  // past the size and ends the loop. /a:rel:/b gives /a:/b.
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t end = value.find(':', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view entry = value.substr(start, end - start);
    if (absolute(entry)) {
      if (!kept.empty()) kept += ':';
      kept += entry;
    }
    start = end + 1;
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

void drop_relative_xdg_dirs() {
  for (const auto& names : {std::span<const std::string_view>(kSingleDirs),
                            std::span<const std::string_view>(kDirLists)}) {
    for (std::string_view name : names) {
      // getenv needs a terminated string, which a string_view does not promise.
      const std::string variable(name);
      const char* value = std::getenv(variable.c_str());
      if (!value) continue;
      const auto kept = without_relative_dirs(name, value);
      if (!kept) {
        unsetenv(variable.c_str());
      } else if (*kept != value) {
        // kept owns its text and does not depend on value, which points into the environment.
        setenv(variable.c_str(), kept->c_str(), 1);
      }
    }
  }
}

}  // namespace velvane
