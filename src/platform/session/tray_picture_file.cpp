/*
 * Finds a private directory for the tray pictures and writes them there as PNG files. The runtime
 * directory is tried first and the cache directory is the fallback. Pictures are unpacked in
 * memory, then go through one writer that skips files already holding the same bytes.
 */
#include "platform/session/tray_picture_file.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

namespace fs = std::filesystem;

Outcome ensure_private_dir(const fs::path& dir) {
  // Creating comes first and looking second, so a directory that appears in between ends up in the
  // EEXIST checks.
  if (mkdir(dir.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return Error{"cannot create " + dir.string() + ": " + std::strerror(errno)};
  struct stat st {};
  // lstat() does not follow a symbolic link, so a link to a directory fails the S_ISDIR test
  // below.
  if (lstat(dir.c_str(), &st) != 0) return Error{"cannot inspect " + dir.string()};
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    return Error{dir.string() + " is not a directory of this user"};
  }
  // Any group or other bit triggers the chmod: 0755 & 077 is 055, so the mode becomes 0700, while
  // 0700 gives 0 and is left alone.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    return Error{"cannot make " + dir.string() + " private: " + std::strerror(errno)};
  }
  return {};
}

}  // namespace

Result<fs::path> private_runtime_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    fs::path dir = fs::path(runtime) / "velvane-linux";
    // A failure here is not reported; the cache directory is tried instead.
    if (ensure_private_dir(dir)) return dir;
  }
  const fs::path parent = fs::path(g_get_user_cache_dir()) / "velvane-linux";
  if (g_mkdir_with_parents(parent.c_str(), 0700) != 0) {
    return Error{"cannot create " + parent.string() + ": " + std::strerror(errno)};
  }
  fs::path dir = parent / "tray";
  if (auto made = ensure_private_dir(dir); !made) return made.error();
  return dir;
}

Result<fs::path> write_png_file(const std::string& png, const fs::path& dir,
                                const std::string& name) {
  fs::path file = dir / (name + ".png");
  // The same bytes at each start: a file that holds them already is left
  // alone, which spares the disk a write and a flush.
  gchar* held = nullptr;
  gsize held_size = 0;
  // No error is asked for, since a file that is missing or unreadable simply leads to the write
  // below.
  if (g_file_get_contents(file.c_str(), &held, &held_size, nullptr)) {
    GCharPtr owned(held);
    if (std::string_view(held, held_size) == png) return file;
  }
  GError* raw_error = nullptr;
  if (!g_file_set_contents(file.c_str(), png.data(), static_cast<gssize>(png.size()), &raw_error)) {
    GErrorPtr error(raw_error);
    return Error{std::string("cannot write the tray picture: ") + error->message};
  }
  return file;
}

Result<fs::path> write_tray_pictures(const TrayPictures& pictures, const fs::path& dir,
                                     const std::string& name) {
  // The sizes come before the main picture, so its path is returned only when every file is in
  // place.
  for (const PackedPng& size : pictures.sizes) {
    auto png = size.bytes();
    if (!png) return Error{"cannot unpack the tray picture: " + png.error().message};
    const std::string side = std::to_string(size.width()) + "x" + std::to_string(size.height());
    const fs::path folder = dir / "hicolor" / side / "apps";
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      return Error{"cannot create " + folder.string() + ": " + std::strerror(errno)};
    }
    if (auto written = write_png_file(*png, folder, name); !written) return written.error();
  }
  auto png = pictures.picture.bytes();
  if (!png) return Error{"cannot unpack the tray picture: " + png.error().message};
  return write_png_file(*png, dir, name);
}

}  // namespace velvane::platform
