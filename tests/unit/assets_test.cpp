/*
 * Checks the files and pictures packed into the program: that assets are found by path with the
 * right type and content, that the pictures in the app context unpack to the sizes they state, and
 * that damaged or wrongly described ones give an error. Lookups return an optional and unpacking
 * returns a result, so the tests check for success before they go through the contents.
 */
#include "manifest/assets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "manifest/app_context.h"
#include "manifest/packed.h"

namespace velvane {
namespace {

// The misses are near ones: another suffix, no leading slash, other case, a doubled slash, a file
// name without its folder. They would pass if the lookup normalised paths or matched only the end.
TEST(Assets, FoundByTheirExactPathOnly) {
  const struct {
    const char* path;
    const char* mime_type;  // nullptr: not found
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/main.ts", "text/javascript; charset=utf-8"},
      {"/inject/inject.ts", "text/javascript; charset=utf-8"},
      {"/index.htm", nullptr},
      {"index.html", nullptr},
      {"/INDEX.html", nullptr},
      {"//index.html", nullptr},
      {"/inject.ts", nullptr},
      {"/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto asset = find_asset(c.path);
    ASSERT_EQ(asset.has_value(), c.mime_type != nullptr) << c.path;
    if (asset) {
      EXPECT_EQ(asset->mime_type, c.mime_type) << c.path;
    }
  }
}

// Each part must occur exactly as written, spaces included, but in any order. The page names its
// script relatively, so beside /index.html it resolves to /main.ts, which is looked up below.
TEST(Assets, PlaceholderPageAndItsScript) {
  const std::string page = find_asset("/index.html")->bytes;
  for (const char* part :
       {"<!DOCTYPE html>", "<html lang=\"en\">", "<meta charset=\"UTF-8\" />",
        "content=\"width=device-width, initial-scale=1.0\"", "<title>Velvane for Linux</title>",
        "* { margin: 0; padding: 0; box-sizing: border-box; }",
        "html, body { width: 100%; height: 100%; overflow: hidden; background: #212121; }",
        "<div id=\"loading\">Loading Velvane...</div>",
        "<script type=\"module\" src=\"main.ts\"></script>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  EXPECT_NE(find_asset("/main.ts")->bytes.find("Redirecting to Velvane..."), std::string::npos);
  EXPECT_NE(find_asset("/inject/inject.ts")->bytes.find("quorvel-copy-btn"), std::string::npos);
}

TEST(Pictures, PackedAtTheirSizesAsRawPixelsOrPngFiles) {
  auto context = build_app_context();
  ASSERT_TRUE(context.ok()) << context.error().message;
  const struct {
    const char* name;
    std::vector<PackedPicture> pictures;
    std::vector<std::uint32_t> sides;
  } raw[] = {
      {"window icon", {context->window_icon}, {32}},
      {"window icon list", context->window_icon_list, {16, 24, 32, 48, 64, 128, 256}},
      {"notification picture", {context->notification_picture}, {64}},
  };
  for (const auto& c : raw) {
    // Stops the test on a mismatch, since the loop below indexes both lists by the same number.
    ASSERT_EQ(c.pictures.size(), c.sides.size()) << c.name;
    for (std::size_t i = 0; i < c.sides.size(); ++i) {
      const std::uint32_t side = c.sides[i];
      EXPECT_EQ(c.pictures[i].width(), side) << c.name;
      EXPECT_EQ(c.pictures[i].height(), side) << c.name;
      auto picture = c.pictures[i].decode();
      ASSERT_TRUE(picture.ok()) << c.name << " " << side << ": " << picture.error().message;
      EXPECT_EQ(picture->width, side) << c.name;
      EXPECT_EQ(picture->height, side) << c.name;
      // Four bytes a pixel: a 32x32 picture has 4096.
      EXPECT_EQ(picture->rgba.size(), std::size_t{side} * side * 4) << c.name;
    }
  }
  EXPECT_EQ(context->window_icon.decode()->rgba.size(), 4096u);

  std::vector<PackedPng> files = {context->tray_picture};
  files.insert(files.end(), context->tray_picture_sizes.begin(), context->tray_picture_sizes.end());
  std::vector<std::uint32_t> sides;
  for (const PackedPng& file : files) {
    EXPECT_EQ(file.width(), file.height());
    sides.push_back(file.width());
    auto png = file.bytes();
    ASSERT_TRUE(png.ok()) << file.width() << ": " << png.error().message;
    // The first eight bytes of any PNG file. These pictures stay encoded, so their pixels are not
    // looked at here.
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n") << file.width();
  }
  // The single tray picture was put in first, hence 512 before the ascending list. The order is
  // part of the check.
  EXPECT_EQ(sides, (std::vector<std::uint32_t>{512, 16, 22, 24, 32, 48, 64, 128, 256}));
}

TEST(Pictures, DamagedOrMisdescribedOnesAreErrors) {
  const PackedFile* packed = nullptr;
  for (const PackedFile& file : packed_pictures()) {
    if (file.key == "16x16") packed = &file;
  }
  ASSERT_NE(packed, nullptr);
  // The intact picture has to decode, so that the failures below come from what each case changes.
  ASSERT_TRUE(PackedPicture(*packed).decode().ok());
  // A copy, because the packed bytes are read-only. The case below only views it, so it must
  // outlive the table.
  std::vector<std::uint8_t> flipped(packed->brotli.begin(), packed->brotli.end());
  flipped[flipped.size() / 2] ^= 0x5a;
  const std::span<const std::uint8_t> cut = packed->brotli.first(packed->brotli.size() / 2);
  // Each case breaks one thing. A size of 16x17 needs 1088 bytes where 16x16 gives 1024, and 16 *
  // 16 * 4 - 4 states 1020, one pixel too few.
  const struct {
    const char* name;
    PackedFile file;
  } cases[] = {
      {"bytes cut short", {packed->key, cut, packed->unpacked_size, 16, 16}},
      {"a byte changed", {packed->key, flipped, packed->unpacked_size, 16, 16}},
      {"more pixels than packed", {packed->key, packed->brotli, packed->unpacked_size, 16, 17}},
      {"fewer bytes than pixels", {packed->key, packed->brotli, 16 * 16 * 4 - 4, 16, 16}},
      {"no size", {packed->key, packed->brotli, packed->unpacked_size, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_FALSE(PackedPicture(c.file).decode().ok()) << c.name;
  // Objects made without a packed file must report an error too, and so must a PNG whose packed
  // bytes are cut short.
  EXPECT_FALSE(PackedPicture().decode().ok());
  EXPECT_FALSE(PackedPng().bytes().ok());
  EXPECT_FALSE(PackedPng(cases[0].file).bytes().ok());
}

}  // namespace
}  // namespace velvane
