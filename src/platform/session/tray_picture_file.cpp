#include "platform/session/tray_picture_file.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

namespace fs = std::filesystem;

Outcome ensure_private_dir(const fs::path& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return Error{"cannot create " + dir.string() + ": " + std::strerror(errno)};
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return Error{"cannot inspect " + dir.string()};
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    return Error{dir.string() + " is not a directory of this user"};
  }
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

Result<std::string> encode_png(const Picture& picture) {
  if (!is_well_formed(picture)) return Error{"the tray picture is empty or malformed"};
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      picture.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(picture.width),
      static_cast<int>(picture.height), static_cast<int>(picture.width * 4), nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* raw_error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &raw_error, nullptr)) {
    GErrorPtr error(raw_error);
    return Error{std::string("cannot encode the tray picture: ") +
                 (error ? error->message : "unknown error")};
  }
  GCharPtr png(buffer);
  return std::string(png.get(), size);
}

Result<fs::path> write_png_file(const std::string& png, const fs::path& dir,
                                const std::string& name) {
  fs::path file = dir / (name + ".png");
  GError* raw_error = nullptr;
  if (!g_file_set_contents(file.c_str(), png.data(), static_cast<gssize>(png.size()), &raw_error)) {
    GErrorPtr error(raw_error);
    return Error{std::string("cannot write the tray picture: ") + error->message};
  }
  return file;
}

Result<TrayPictureFiles> encode_tray_pictures(const TrayPictures& pictures) {
  auto encode = [](const PackedPicture& packed) -> Result<std::string> {
    auto picture = packed.decode();
    if (!picture) return Error{"cannot unpack the tray picture: " + picture.error().message};
    return encode_png(*picture);
  };
  auto picture = encode(pictures.picture);
  if (!picture) return picture.error();
  TrayPictureFiles files{std::move(*picture), {}};
  for (const PackedPicture& size : pictures.sizes) {
    auto png = encode(size);
    if (!png) return png.error();
    files.sizes.emplace_back(size.width(), std::move(*png));
  }
  return files;
}

Result<fs::path> write_tray_pictures(const TrayPictureFiles& files, const fs::path& dir,
                                     const std::string& name) {
  for (const auto& [side, png] : files.sizes) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const fs::path folder = dir / "hicolor" / size / "apps";
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      return Error{"cannot create " + folder.string() + ": " + std::strerror(errno)};
    }
    if (auto written = write_png_file(png, folder, name); !written) return written.error();
  }
  return write_png_file(files.picture, dir, name);
}

}  // namespace velvane::platform
