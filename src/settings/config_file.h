#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "settings/app_config.h"

namespace velvane {

// Path of config.json; creates its directory (every outcome ignored).
std::filesystem::path config_path();

// Never fails: a missing or unreadable file yields the defaults, written
// back; an invalid document yields the defaults and stays as it is.
AppConfig load_config();

// Writes the whole file atomically; the error text says what failed.
Outcome save_config(const AppConfig& config);

// The permission bits a replacement of a file with `existing` bits gets:
// the same, with the owner's read and write added, so that a file its owner
// could not read or write does not stay so after the save.
constexpr mode_t replacement_mode(mode_t existing) { return (existing & 07777) | 0600; }

// Replaces the file at `path` (or, for a symbolic link, the file it points
// to) with `contents`, through a temporary file and a rename; the new file
// keeps the old one's owner, and its mode through replacement_mode. Removes
// the stale temporaries that killed saves left next to it.
Outcome write_file_atomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace velvane
