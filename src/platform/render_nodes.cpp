/*
 * Lists the GPU render nodes with their drivers, noting which can be opened, and has the policy
 * decide from that whether WebKit's DMA-BUF renderer stays on.
 */
#include "platform/render_nodes.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>

namespace velvane::platform {

namespace fs = std::filesystem;

namespace {

bool opens_read_write(const fs::path& node) {
  const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

std::vector<policy::RenderNode> find_render_nodes(const fs::path& dev_dir,
                                                  const fs::path& sys_dir) {
  std::vector<policy::RenderNode> nodes;
  std::error_code error;
  // With the error code, a missing directory yields an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(dev_dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("renderD")) continue;
    policy::RenderNode node{.name = name, .usable = opens_read_write(entry.path()), .driver = {}};
    std::error_code no_driver;
    const fs::path driver = fs::read_symlink(sys_dir / name / "device" / "driver", no_driver);
    // The driver is the last part of the link's target: ".../drivers/amdgpu" gives "amdgpu".
    // Without a link the node is still listed, its driver empty.
    if (!no_driver) node.driver = driver.filename().string();
    nodes.push_back(std::move(node));
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return nodes;
}

policy::RendererChoice choose_engine_renderer() {
  policy::RendererChoice choice = policy::choose_dmabuf_renderer(find_render_nodes());
  // FALSE keeps a value already set in the environment.
  if (!choice.dmabuf) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  return choice;
}

}  // namespace velvane::platform
