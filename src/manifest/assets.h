#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "manifest/command_permissions.h"

namespace velvane {

// The application's own content is served on this origin; pages there are
// local content to the permission check.
inline constexpr std::string_view kAssetScheme = "velvane";
inline constexpr std::string_view kAssetOrigin = "velvane://localhost";

// Pages on the asset origin are the application's own content.
inline OriginKind origin_kind(std::string_view origin) {
  return origin == kAssetOrigin ? OriginKind::Local : OriginKind::Remote;
}

struct Asset {
  std::string bytes;
  std::string_view mime_type;
};

// The embedded asset with exactly this path ("/index.html"), unpacked.
std::optional<Asset> find_asset(std::string_view path);

// By extension; scripts, TypeScript sources included, as JavaScript so that
// they load as modules.
std::string_view asset_mime_type(std::string_view path);

}  // namespace velvane
