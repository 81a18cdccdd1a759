#include "manifest/app_context.h"

#include <cstdint>
#include <string_view>

#include "manifest/packed.h"

namespace velvane {

namespace {

// One of the pictures the build decoded from the icons and packed.
Result<Picture> packed_picture(std::string_view key) {
  for (const PackedFile& file : packed_pictures()) {
    if (file.key != key) continue;
    auto rgba = unpack(file);
    if (!rgba || rgba->size() != std::size_t{file.width} * file.height * 4) break;
    return Picture{file.width, file.height, std::vector<std::uint8_t>(rgba->begin(), rgba->end())};
  }
  return Error{"the picture " + std::string(key) + " is missing or damaged"};
}

}  // namespace

Result<AppContext> build_app_context() {
  auto version = parse_semantic_version("1.0.0");
  if (!version) return version.error();
  auto window_icon = packed_picture("window_icon");
  if (!window_icon) return window_icon.error();
  auto tray_picture = packed_picture("tray_picture");
  if (!tray_picture) return tray_picture.error();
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
      .window_icon = std::move(*window_icon),
      .tray_picture = std::move(*tray_picture),
  };
}

}  // namespace velvane
