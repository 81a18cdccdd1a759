#pragma once

#include <filesystem>
#include <vector>

#include "policy/dmabuf_renderer.h"

namespace velvane::platform {

// The DRM render nodes in `dev_dir`, each with the kernel driver that the
// device directory in `sys_dir` names.
std::vector<policy::RenderNode> find_render_nodes(
    const std::filesystem::path& dev_dir = "/dev/dri",
    const std::filesystem::path& sys_dir = "/sys/class/drm");

// Chooses the engine's renderer from this machine's render nodes and turns
// the DMA-BUF renderer off when it would run in software. A choice already
// made in the environment (WEBKIT_DISABLE_DMABUF_RENDERER) stands. Call it
// before any web context exists, while the process has one thread.
policy::RendererChoice choose_engine_renderer();

}  // namespace velvane::platform
