// The program's pictures held against the artwork drawn afresh from its SVG
// at the same size.

#include <gtest/gtest.h>

#include <algorithm>

#include "manifest/app_context.h"
#include "support/artwork.h"

namespace velvane {
namespace {

using testing::differs_from_artwork;

// differs_from_artwork answers with a text, and the empty one means the picture matches; a failure
// therefore prints what differs. Raw pictures are compared once decoded, while the PNG files must
// first be unpacked and then read as PNG.
TEST(Pictures, EachIsTheArtworkDrawnAtItsSize) {
  auto context = build_app_context();
  ASSERT_TRUE(context.ok()) << context.error().message;
  std::vector<PackedPicture> raw = {context->window_icon, context->notification_picture};
  raw.insert(raw.end(), context->window_icon_list.begin(), context->window_icon_list.end());
  for (const PackedPicture& packed : raw) {
    auto picture = packed.decode();
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    EXPECT_EQ(differs_from_artwork(*picture), "");
  }
  std::vector<PackedPng> files = {context->tray_picture};
  files.insert(files.end(), context->tray_picture_sizes.begin(), context->tray_picture_sizes.end());
  for (const PackedPng& file : files) {
    auto png = file.bytes();
    ASSERT_TRUE(png.ok()) << png.error().message;
    auto picture = testing::decode_png(*png);
    ASSERT_TRUE(picture) << file.width();
    // The width a packed file states must be that of the image inside it.
    EXPECT_EQ(picture->width, file.width());
    EXPECT_EQ(differs_from_artwork(*picture), "");
  }
}

TEST(Pictures, TheComparisonTellsOtherPicturesApart) {
  auto artwork = testing::render_artwork(32);
  ASSERT_TRUE(artwork);
  // One opaque colour, the artwork a pixel off, and the next size scaled down.
  Picture flat{32, 32, {}};
  for (int i = 0; i < 32 * 32; ++i) flat.rgba.insert(flat.rgba.end(), {0x10, 0xA3, 0x7F, 0xFF});
  Picture shifted = *artwork;
  // Four bytes are one pixel, so the whole image moves one pixel left and the leftmost pixel of
  // each row lands at the end of the row above; the first wraps round to the very end.
  std::rotate(shifted.rgba.begin(), shifted.rgba.begin() + 4, shifted.rgba.end());
  auto larger = testing::render_artwork(48);
  ASSERT_TRUE(larger);
  Picture scaled{32, 32, {}};
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      // Nearest pixel in the 48-pixel artwork: x = 5, y = 10 reads column 7 of row 15, at byte (15
      // * 48 + 7) * 4 = 2908.
      const std::size_t at = (std::size_t{y * 48 / 32} * 48 + x * 48 / 32) * 4;
      scaled.rgba.insert(scaled.rgba.end(), larger->rgba.begin() + at,
                         larger->rgba.begin() + at + 4);
    }
  }
  for (const Picture* other : {&flat, &shifted, &scaled})
    EXPECT_NE(differs_from_artwork(*other), "");
  // The control: a comparison that reported a difference for everything would pass the loop above.
  EXPECT_EQ(differs_from_artwork(*artwork), "");
}

}  // namespace
}  // namespace velvane
