/*
 * Checks the built-in assets and the two pictures of the app context against fixed expectations.
 * find_asset must match a path exactly, and the page and its scripts must contain given pieces of
 * text. build_app_context must deliver both pictures as RGBA bytes of the expected size, filled
 * with one opaque colour. The tests share no state and can run in any order.
 */
#include "manifest/assets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "manifest/app_context.h"

namespace velvane {
namespace {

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
    // Ends the test on a mismatch, so c.mime_type is known to be non-null when the block below
    // compares with it.
    ASSERT_EQ(asset.has_value(), c.mime_type != nullptr) << c.path;
    if (asset) {
      EXPECT_EQ(asset->mime_type, c.mime_type) << c.path;
    }
  }
}

TEST(Assets, PlaceholderPageAndItsScript) {
  const std::string page = find_asset("/index.html")->bytes;
  for (const char* part :
       {"<!DOCTYPE html>", "<html lang=\"en\">", "<meta charset=\"UTF-8\" />",
        "content=\"width=device-width, initial-scale=1.0\"", "<title>Velvane for Linux</title>",
        "* { margin: 0; padding: 0; box-sizing: border-box; }",
        "html, body { width: 100%; height: 100%; overflow: hidden; background: #212121; }",
        "<div id=\"loading\">Loading Velvane...</div>",
        "<script type=\"module\" src=\"main.ts\"></script>"}) {
    // The pieces are looked up one by one, so their order and the space between them may change
    // freely.
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  EXPECT_NE(find_asset("/main.ts")->bytes.find("Redirecting to Velvane..."), std::string::npos);
  EXPECT_NE(find_asset("/inject/inject.ts")->bytes.find("quorvel-copy-btn"), std::string::npos);
}

TEST(Pictures, DecodedFromTheIconsWhenBuilt) {
  auto context = build_app_context();
  ASSERT_TRUE(context.ok()) << context.error().message;
  const struct {
    const Picture& picture;
    std::uint32_t side;
  } cases[] = {{context->window_icon, 32}, {context->tray_picture, 512}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.picture.width, c.side);
    EXPECT_EQ(c.picture.height, c.side);
    // Asserted before the loop, which reads four bytes at a time and would run past the end of a
    // shorter buffer.
    ASSERT_EQ(c.picture.rgba.size(), std::size_t{c.side} * c.side * 4);
    std::size_t matching = 0;
    for (std::size_t i = 0; i < c.picture.rgba.size(); i += 4) {
      const std::uint8_t* p = &c.picture.rgba[i];
      // Adds 1 for a matching pixel; the 32-pixel icon must reach 32 * 32 = 1024.
      matching += p[0] == 16 && p[1] == 163 && p[2] == 127 && p[3] == 255;
    }
    EXPECT_EQ(matching, std::size_t{c.side} * c.side) << c.side;
  }
  EXPECT_EQ(context->window_icon.rgba.size(), 4096u);
  EXPECT_EQ(context->tray_picture.rgba.size(), 1048576u);
}

}  // namespace
}  // namespace velvane
