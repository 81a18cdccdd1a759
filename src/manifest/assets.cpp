/*
 * Finds embedded files by exact key and unpacks the match anew on each call. The MIME type comes
 * from the path alone, not from the bytes.
 */
#include "manifest/assets.h"

#include <algorithm>

#include "manifest/packed.h"

namespace velvane {

std::optional<Asset> find_asset(std::string_view path) {
  const auto files = packed_assets();
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const PackedFile& file) { return file.key == path; });
  if (it == files.end()) return std::nullopt;
  auto bytes = unpack(*it);
  // To the caller, a file that fails to unpack looks just like an unknown path.
  if (!bytes) return std::nullopt;
  return Asset{std::move(*bytes), asset_mime_type(path)};
}

std::string_view asset_mime_type(std::string_view path) {
  const auto dot = path.rfind('.');
  // The last dot counts and stays in the extension: "/a.min.js" gives ".js". Case matters below,
  // so ".PNG" ends as octet-stream.
  const std::string_view extension = dot == std::string_view::npos ? "" : path.substr(dot);
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".ts" || extension == ".js") return "text/javascript; charset=utf-8";
  if (extension == ".css") return "text/css; charset=utf-8";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".png") return "image/png";
  return "application/octet-stream";
}

}  // namespace velvane
