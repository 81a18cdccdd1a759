// Which render nodes keep the engine's DMA-BUF renderer, and what the
// choice says it rests on.

#include "policy/dmabuf_renderer.h"

#include <gtest/gtest.h>

namespace velvane::policy {
namespace {

TEST(DmabufRenderer, OnlyAUsableGpuNodeKeepsIt) {
  const RenderNode gpu{"renderD128", true, "i915"};
  const RenderNode locked{"renderD128", false, "amdgpu"};
  const RenderNode vgem{"renderD129", true, "vgem"};
  const RenderNode vkms{"renderD130", true, "vkms"};
  const RenderNode unknown{"renderD131", true, ""};
  struct Case {
    const char* what;
    std::vector<RenderNode> nodes;
    bool dmabuf;
    std::string reason;
  } cases[] = {
      {"no node", {}, false, "no render node under /dev/dri"},
      {"a GPU", {gpu}, true, "render node renderD128 (i915)"},
      {"a GPU the user may not open",
       {locked},
       false,
       "no usable GPU render node under /dev/dri; not accessible: renderD128"},
      {"virtual drivers only",
       {vgem, vkms},
       false,
       "no usable GPU render node under /dev/dri; software only: renderD129 (vgem), "
       "renderD130 (vkms)"},
      {"both kinds of failure",
       {locked, vgem},
       false,
       "no usable GPU render node under /dev/dri; not accessible: renderD128; software only: "
       "renderD129 (vgem)"},
      {"a GPU after a virtual node", {vgem, gpu}, true, "render node renderD128 (i915)"},
      {"a driver that cannot be named is given the benefit",
       {unknown},
       true,
       "render node renderD131 (driver unknown)"},
  };
  for (const auto& c : cases) {
    const RendererChoice choice = choose_dmabuf_renderer(c.nodes);
    EXPECT_EQ(choice.dmabuf, c.dmabuf) << c.what;
    EXPECT_EQ(choice.reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace velvane::policy
