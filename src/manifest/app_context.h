#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "manifest/packed_picture.h"
#include "manifest/semantic_version.h"

namespace velvane {

struct AppIdentity {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  std::string author;
  std::string description;
  std::string package_name;  // also names the program and its data directories
};

// Everything fixed when the program is built, handed to the shell at start.
// The pictures are the application's artwork, drawn at each size when the
// program was built and packed; each is unpacked where it is used.
struct AppContext {
  AppIdentity identity;
  PackedPicture window_icon;  // 32 × 32, for every window without an icon of its own
  // The window's icon list, smallest first: the window icon among the other
  // sizes a desktop may draw a window's icon at.
  std::vector<PackedPicture> window_icon_list;
  // The tray indicator's picture files: 512 × 512, and smallest first the
  // sizes a panel may draw it at. PNG, as the panel reads them.
  PackedPng tray_picture;
  std::vector<PackedPng> tray_picture_sizes;
  PackedPicture notification_picture;  // 64 × 64, on the desktop's notifications
};

// The identity alone, without the pictures: cheap enough to have before
// anything else starts.
Result<AppIdentity> build_app_identity();
Result<AppContext> build_app_context();

}  // namespace velvane
