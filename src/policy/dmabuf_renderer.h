#pragma once

#include <string>
#include <vector>

namespace velvane::policy {

// A DRM render node as found under /dev/dri.
struct RenderNode {
  std::string name;     // "renderD128"
  bool usable = false;  // this process can open it for reading and writing
  std::string driver;   // the kernel driver behind it ("i915", "amdgpu"), empty if unknown
};

struct RendererChoice {
  bool dmabuf = false;  // keep the engine's DMA-BUF renderer
  std::string reason;   // what the choice rests on, for a person to read
};

// The engine's DMA-BUF renderer is the fast path on a GPU. Without a render
// node it can use, or with only a driver that has no GPU behind it, it runs
// on a software rasteriser and costs start-up time and memory that the
// engine's shared-memory path does not.
RendererChoice choose_dmabuf_renderer(const std::vector<RenderNode>& nodes);

}  // namespace velvane::policy
