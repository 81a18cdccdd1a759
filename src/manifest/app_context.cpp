/*
 * Assembles the identity and the pictures fixed at build time into the context the shell starts
 * with. The first step that fails ends the work and its error is passed on, so a caller gets a
 * complete context or a reason, not a half-filled one.
 */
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
    // Four bytes per pixel: a 32 by 32 picture must unpack to 4096 bytes. Starting with size_t
    // keeps the product from being computed in a narrower type. The break leads to the same error
    // as an unknown key.
    if (!rgba || rgba->size() != std::size_t{file.width} * file.height * 4) break;
    return Picture{file.width, file.height, std::vector<std::uint8_t>(rgba->begin(), rgba->end())};
  }
  return Error{"the picture " + std::string(key) + " is missing or damaged"};
}

}  // namespace

Result<AppIdentity> build_app_identity() {
  auto version = parse_semantic_version(identity::kVersion);
  if (!version) return version.error();
  return AppIdentity{
      .product_name = std::string(identity::kProductName),
      .version = *version,
      .identifier = std::string(identity::kIdentifier),
      .author = std::string(identity::kAuthor),
      .description = std::string(identity::kDescription),
      .package_name = std::string(identity::kPackageName),
  };
}

Result<AppContext> build_app_context() {
  auto app_identity = build_app_identity();
  if (!app_identity) return app_identity.error();
  auto window_icon = packed_picture("window_icon");
  if (!window_icon) return window_icon.error();
  auto tray_picture = packed_picture("tray_picture");
  if (!tray_picture) return tray_picture.error();
  return AppContext{
      .identity = std::move(*app_identity),
      .window_icon = std::move(*window_icon),
      .tray_picture = std::move(*tray_picture),
  };
}

}  // namespace velvane
