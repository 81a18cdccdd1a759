#include "policy/dmabuf_renderer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velvane::policy {

namespace {

// Kernel drivers that give a render node with no GPU behind it: the
// virtual GEM and virtual KMS drivers. Mesa renders on them in software.
constexpr std::array<std::string_view, 2> kSoftwareDrivers = {"vgem", "vkms"};

bool software_only(const RenderNode& node) {
  return std::find(kSoftwareDrivers.begin(), kSoftwareDrivers.end(), node.driver) !=
         kSoftwareDrivers.end();
}

std::string described(const RenderNode& node) {
  return node.name + " (" + (node.driver.empty() ? "driver unknown" : node.driver) + ")";
}

}  // namespace

RendererChoice choose_dmabuf_renderer(const std::vector<RenderNode>& nodes) {
  if (nodes.empty()) return {false, "no render node under /dev/dri"};
  std::string unusable, software;
  for (const auto& node : nodes) {
    if (!node.usable) {
      unusable += (unusable.empty() ? "" : ", ") + node.name;
    } else if (software_only(node)) {
      software += (software.empty() ? "" : ", ") + described(node);
    } else {
      return {true, "render node " + described(node)};
    }
  }
  std::string reason = "no usable GPU render node under /dev/dri";
  if (!unusable.empty()) reason += "; not accessible: " + unusable;
  if (!software.empty()) reason += "; software only: " + software;
  return {false, reason};
}

}  // namespace velvane::policy
