#pragma once

#include <webkit2/webkit2.h>

namespace velvane::platform {

// Serves the embedded assets on the asset origin (velvane://localhost/...)
// to every web view of `context`.
void serve_assets(WebKitWebContext* context);

}  // namespace velvane::platform
