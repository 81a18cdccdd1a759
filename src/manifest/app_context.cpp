#include "manifest/app_context.h"

#include <cstdint>

namespace velvane {

namespace {

Picture solid_picture(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Picture picture{side, side, {}};
  picture.rgba.reserve(std::size_t{side} * side * 4);
  for (std::uint32_t i = 0; i < side * side; ++i)
    picture.rgba.insert(picture.rgba.end(), {r, g, b, 255});
  return picture;
}

}  // namespace

Result<AppContext> build_app_context() {
  auto version = parse_semantic_version("1.0.0");
  if (!version) return version.error();
  return AppContext{
      .identity =
          {
              .product_name = "Velvane for Linux",
              .version = *version,
              .identifier = "com.brackenfold.velvane",
              .author = "Brackenfold",
              .description = "Velvane for Linux \u2014 A desktop client for ChatGPT / OpenAI Chat",
              .package_name = "velvane-linux",
          },
      .window_icon = solid_picture(32, 0x10, 0xA3, 0x7F),
      .tray_picture = solid_picture(512, 0x10, 0xA3, 0x7F),
  };
}

}  // namespace velvane
