/*
 * Walks the target's directory and removes leftover temporaries, chosen by name, file type and
 * age.
 */
#include "settings/stale_temporaries.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

namespace velvane {

namespace fs = std::filesystem;

namespace {

// Wants the prefix plus at least one digit: config.json.tmp-42 passes, config.json.tmp- and
// config.json.tmp-4x do not.
bool is_temporary_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  name.remove_prefix(prefix.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void remove_stale_temporaries(const fs::path& target) {
  const std::string prefix = target.filename().string() + std::string(kTemporaryInfix);
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (!is_temporary_name(path.filename().string(), prefix)) continue;
    std::error_code ignored;
    // symlink_status does not follow links, so a symbolic link with a matching name stays.
    if (!fs::is_regular_file(fs::symlink_status(path, ignored))) continue;
    const auto modified = fs::last_write_time(path, ignored);
    // A file whose age cannot be read is kept, as is one dated in the future, whose age is
    // negative.
    if (ignored || now - modified <= kStaleTemporaryAge) continue;
    fs::remove(path, ignored);
  }
}

}  // namespace velvane
