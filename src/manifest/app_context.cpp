#include "manifest/app_context.h"

namespace velvane {

Result<AppContext> build_app_context() {
  auto version = parse_semantic_version("1.0.0");
  if (!version) return version.error();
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
  };
}

}  // namespace velvane
