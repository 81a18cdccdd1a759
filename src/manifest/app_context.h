#pragma once

#include <string>

#include "core/result.h"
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
};

Result<AppContext> build_app_context();

}  // namespace velvane
