/*
 * Brings pictures from different sources into one form, RGBA rows without padding, and scores how
 * far two of them lie apart. A check starts from a picture's width: rsvg-convert draws the SVG to
 * fit a square of that side, its PNG output is decoded through a pixbuf, and the two pictures are
 * compared pixel by pixel. A failure on the way travels up as an empty optional, which the last
 * step turns into a message.
 */
#include "support/artwork.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>

namespace velvane::testing {

std::optional<Picture> pixbuf_picture(GdkPixbuf* pixbuf) {
  if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || !gdk_pixbuf_get_has_alpha(pixbuf)) {
    return std::nullopt;
  }
  Picture picture;
  picture.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  picture.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // Rows are copied one by one because the stride may exceed width * 4: three pixels take 12 bytes
  // even where the next row starts 16 further on.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    picture.rgba.insert(picture.rgba.end(), pixels + y * stride,
                        pixels + y * stride + picture.width * 4);
  }
  return picture;
}

std::optional<Picture> decode_png(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return std::nullopt;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                               png.size(), nullptr);
  // The close stands left of && so that it runs after a failed write too: a loader has to be
  // closed before its last reference goes.
  const bool read = gdk_pixbuf_loader_close(loader, nullptr) && written;
  // The pixbuf belongs to the loader, so its pixels are copied out before the unref.
  std::optional<Picture> picture =
      pixbuf_picture(read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr);
  g_object_unref(loader);
  return picture;
}

std::optional<Picture> render_artwork(std::uint32_t side) {
  const std::string size = std::to_string(side);
  const gchar* argv[] = {VELVANE_RSVG_CONVERT, "--width",    size.c_str(),
                         "--height",           size.c_str(), "--keep-aspect-ratio",
                         VELVANE_ARTWORK_SVG,  nullptr};
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (!process) return std::nullopt;
  GBytes* out = nullptr;
  // The exit status may be asked for only after a normal exit, hence the order of these tests.
  const bool ran = g_subprocess_communicate(process, nullptr, nullptr, &out, nullptr, nullptr) &&
                   g_subprocess_get_if_exited(process) &&
                   g_subprocess_get_exit_status(process) == 0;
  std::string png;
  if (out) {
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(out, &length));
    png.assign(data, length);
    g_bytes_unref(out);
  }
  g_object_unref(process);
  if (!ran) return std::nullopt;
  return decode_png(png);
}

int picture_difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    const int alpha_a = a.rgba[i + 3], alpha_b = b.rgba[i + 3];
    worst = std::max(worst, std::abs(alpha_a - alpha_b));
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100, and
      // under alpha 0 a colour gives 127 / 255 = 0.
      const int weighted_a = (a.rgba[i + c] * alpha_a + 127) / 255;
      const int weighted_b = (b.rgba[i + c] * alpha_b + 127) / 255;
      worst = std::max(worst, std::abs(weighted_a - weighted_b));
    }
  }
  return worst;
}

std::string differs_from_artwork(const Picture& picture) {
  if (!is_well_formed(picture)) return "not a picture";
  const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
  // Only the width sets the drawing's size, so a picture whose height does not match the result
  // scores 256 and fails.
  auto artwork = render_artwork(picture.width);
  if (!artwork) return "the artwork cannot be drawn at " + size;
  const int difference = picture_difference(picture, *artwork);
  if (difference <= kArtworkTolerance) return "";
  return size + " differs from the artwork by " + std::to_string(difference);
}

}  // namespace velvane::testing
