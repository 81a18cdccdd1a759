#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "manifest/picture.h"

namespace velvane::platform {

// A directory only this user can enter: "velvane-linux" in the user's
// runtime directory, or "velvane-linux/tray" in the cache directory when
// XDG_RUNTIME_DIR is unset or unusable. Created with mode 0700; an existing
// one must be a real directory of this user (it is narrowed to 0700).
Result<std::filesystem::path> private_runtime_dir();

// `picture` encoded as PNG; safe on any thread.
Result<std::string> encode_png(const Picture& picture);

// Writes the PNG bytes `png` as "<name>.png" into `dir`, replacing the file atomically.
Result<std::filesystem::path> write_png_file(const std::string& png,
                                             const std::filesystem::path& dir,
                                             const std::string& name);

}  // namespace velvane::platform
