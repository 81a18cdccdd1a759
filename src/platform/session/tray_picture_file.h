#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "manifest/packed_picture.h"

namespace velvane::platform {

// A directory only this user can enter: "velvane-linux" in the user's
// runtime directory, or "velvane-linux/tray" in the cache directory when
// XDG_RUNTIME_DIR is unset or unusable. Created with mode 0700; an existing
// one must be a real directory of this user (it is narrowed to 0700).
Result<std::filesystem::path> private_runtime_dir();

// Writes the PNG bytes `png` as "<name>.png" into `dir`, replacing the file
// atomically, unless it holds these bytes already.
Result<std::filesystem::path> write_png_file(const std::string& png,
                                             const std::filesystem::path& dir,
                                             const std::string& name);

// The tray indicator's picture files: `picture` for panels that take the
// file as it is, and `sizes` for those that look the name up in the
// directory as an icon theme at the size they draw.
struct TrayPictures {
  PackedPng picture;
  std::vector<PackedPng> sizes;
};

// Unpacks `pictures` into `dir`: the picture as "<name>.png", each size as
// "hicolor/NxN/apps/<name>.png" in folders only this user can enter, the
// layout of the fallback icon theme. Returns the picture's path.
Result<std::filesystem::path> write_tray_pictures(const TrayPictures& pictures,
                                                  const std::filesystem::path& dir,
                                                  const std::string& name);

}  // namespace velvane::platform
