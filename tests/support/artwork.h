#pragma once

// The application's artwork drawn afresh from icons/velvane.svg by
// rsvg-convert, to hold the program's pictures against, and the measure
// they are compared by.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <optional>
#include <string>

#include "manifest/picture.h"

namespace velvane::testing {

// The artwork at `side` × `side`, or nothing when it cannot be drawn.
std::optional<Picture> render_artwork(std::uint32_t side);

// The pixels of an 8-bit RGBA pixbuf, or nothing for any other.
std::optional<Picture> pixbuf_picture(GdkPixbuf* pixbuf);

// PNG bytes as a picture, or nothing when they are not a PNG.
std::optional<Picture> decode_png(const std::string& png);

// The largest difference of any pixel's alpha or alpha-weighted colour
// channel, 0 to 255; 256 when the sizes differ. A colour under alpha 0 is
// no colour at all, so only what is drawn counts.
int picture_difference(const Picture& a, const Picture& b);

// A picture is the artwork when no channel strays further than this:
// allowance for rounding, far below what any other picture scores.
inline constexpr int kArtworkTolerance = 3;

// Why `picture` is not the artwork at its size, or "" when it is.
std::string differs_from_artwork(const Picture& picture);

}  // namespace velvane::testing
