#include "manifest/app_context.h"

#include <cstdint>
#include <string_view>

#include "manifest/identity.h"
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
  auto version = parse_semantic_version(identity::kVersion);
  if (!version) return version.error();
  auto window_icon = packed_picture("window_icon");
  if (!window_icon) return window_icon.error();
  auto tray_picture = packed_picture("tray_picture");
  if (!tray_picture) return tray_picture.error();
  return AppContext{
      .identity =
          {
              .product_name = std::string(identity::kProductName),
              .version = *version,
              .identifier = std::string(identity::kIdentifier),
              .author = std::string(identity::kAuthor),
              .description = std::string(identity::kDescription),
              .package_name = std::string(identity::kPackageName),
          },
      .window_icon = std::move(*window_icon),
      .tray_picture = std::move(*tray_picture),
  };
}

std::string_view app_identifier() { return identity::kIdentifier; }

}  // namespace velvane
