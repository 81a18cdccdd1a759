/*
 * Gathers the fixed data the shell starts with: the identity, its version parsed from text, and
 * the application's pictures at set sizes. Each picture is searched for by its side among the
 * packed files, and the first part that is missing or cannot be parsed ends the build with its
 * error. Only handles are collected here; pixels and PNG bytes are unpacked later, so damaged data
 * does not show at this stage.
 */
#include "manifest/app_context.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "manifest/identity.h"
#include "manifest/packed.h"

namespace velvane {

namespace {

// Each side named here and in the lists below must be among the packed files, or building the
// context fails as a whole.
constexpr std::uint32_t kWindowIconSide = 32;
constexpr std::uint32_t kTrayPictureSide = 512;
constexpr std::uint32_t kNotificationSide = 64;
// What desktops commonly ask for: taskbars and window lists 16 to 48,
// switchers and docks up to 256; panels 16 to 64, 22 and 24 among them.
constexpr std::initializer_list<std::uint32_t> kWindowIconSides = {16, 24, 32, 48, 64, 128, 256};
constexpr std::initializer_list<std::uint32_t> kTrayPictureSides = {16, 22, 24,  32,
                                                                    48, 64, 128, 256};

// The packed picture of `side` × `side` among `files`.
template <class Packed>
Result<Packed> packed_at(std::span<const PackedFile> files, std::uint32_t side) {
  // By reference, because the result keeps a pointer to the entry: a copy would be gone once the
  // loop moved on.
  for (const PackedFile& file : files) {
    if (file.width == side && file.height == side) return Packed(file);
  }
  return Error{"the picture " + std::to_string(side) + "x" + std::to_string(side) + " is missing"};
}

// Keeps the order of `sides`, which is what makes the lists smallest first; one missing side fails
// the whole list.
template <class Packed>
Result<std::vector<Packed>> packed_at(std::span<const PackedFile> files,
                                      std::initializer_list<std::uint32_t> sides) {
  std::vector<Packed> pictures;
  for (std::uint32_t side : sides) {
    // A plain number selects the single-picture overload above, so this does not recurse.
    auto picture = packed_at<Packed>(files, side);
    if (!picture) return picture.error();
    pictures.push_back(*picture);
  }
  return pictures;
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
  auto window_icon = packed_at<PackedPicture>(packed_pictures(), kWindowIconSide);
  if (!window_icon) return window_icon.error();
  auto window_icon_list = packed_at<PackedPicture>(packed_pictures(), kWindowIconSides);
  if (!window_icon_list) return window_icon_list.error();
  auto tray_picture = packed_at<PackedPng>(packed_tray_pictures(), kTrayPictureSide);
  if (!tray_picture) return tray_picture.error();
  auto tray_picture_sizes = packed_at<PackedPng>(packed_tray_pictures(), kTrayPictureSides);
  if (!tray_picture_sizes) return tray_picture_sizes.error();
  auto notification_picture = packed_at<PackedPicture>(packed_pictures(), kNotificationSide);
  if (!notification_picture) return notification_picture.error();
  // The identity and the lists are moved out of their results; a single picture is just a pointer
  // and is copied.
  return AppContext{
      .identity = std::move(*app_identity),
      .window_icon = *window_icon,
      .window_icon_list = std::move(*window_icon_list),
      .tray_picture = *tray_picture,
      .tray_picture_sizes = std::move(*tray_picture_sizes),
      .notification_picture = *notification_picture,
  };
}

}  // namespace velvane
