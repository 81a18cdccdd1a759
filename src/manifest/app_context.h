#pragma once

#include <string>

#include "core/result.h"
#include "manifest/picture.h"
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
struct AppContext {
  AppIdentity identity;
  Picture window_icon;   // given to every window without an icon of its own
  Picture tray_picture;  // shown by the tray indicator
};

// The identity alone, without the pictures: cheap enough to have before
// anything else starts.
Result<AppIdentity> build_app_identity();
Result<AppContext> build_app_context();

}  // namespace velvane
