// Render nodes as the program finds them: on a stand-in /dev/dri and
// /sys/class/drm in a temporary directory.

#include "platform/render_nodes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace velvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::run_unprivileged;
using testing::TempDir;
using testing::write_text;

// Builds a small tree shaped like the real device and sysfs directories. find_render_nodes takes
// both directories as arguments, so it can be pointed here without touching the machine's own
// devices.
class RenderNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Readable by the unprivileged check too.
    fs::permissions(root_.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    fs::create_directories(dev());
    fs::create_directories(sys());
  }
  fs::path dev() const { return root_.path() / "dev" / "dri"; }
  fs::path sys() const { return root_.path() / "sys" / "class" / "drm"; }

  // The driver's name is not stored in a file: it is the last part of the path that the
  // device/driver link points to. An empty driver leaves the sysfs entry out, giving a node whose
  // driver cannot be told.
  void add_node(const std::string& name, const std::string& driver, fs::perms perms) {
    write_text(dev() / name, "");
    fs::permissions(dev() / name, perms);
    if (driver.empty()) return;
    const fs::path drivers = root_.path() / "sys" / "bus" / "pci" / "drivers";
    // Two nodes may share a driver, as renderD128 and card0 do below; create_directories accepts a
    // directory that already exists.
    fs::create_directories(drivers / driver);
    fs::create_directories(sys() / name / "device");
    fs::create_symlink(drivers / driver, sys() / name / "device" / "driver");
  }

  TempDir root_;
};

// renderD129 is added before renderD128 on purpose: directory iteration has no set order, so the
// result must be sorted by name. A node without a known driver stays in the list with an empty
// name.
TEST_F(RenderNodes, NamesEachRenderNodeWithItsDriver) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  add_node("renderD129", "vgem", rw);
  add_node("renderD128", "i915", rw);
  add_node("card0", "i915", rw);  // a primary node: not for rendering
  add_node("renderD130", "", rw);

  const auto nodes = find_render_nodes(dev(), sys());
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].name, "renderD128");
  EXPECT_EQ(nodes[0].driver, "i915");
  EXPECT_TRUE(nodes[0].usable);
  EXPECT_EQ(nodes[1].driver, "vgem");
  EXPECT_EQ(nodes[2].driver, "");
  EXPECT_TRUE(policy::choose_dmabuf_renderer(nodes).dmabuf);
}

TEST_F(RenderNodes, ANodeThisUserCannotOpenIsNotUsable) {
  add_node("renderD128", "amdgpu", fs::perms::owner_read | fs::perms::owner_write);
  // Root opens any file; the check runs as an ordinary user.
  const int status = run_unprivileged([&] {
    const auto nodes = find_render_nodes(dev(), sys());
    // The three conditions are folded into one status, 0 for success. The driver is still named,
    // since it is read from sysfs and not from the node that cannot be opened.
    return nodes.size() == 1 && !nodes[0].usable && nodes[0].driver == "amdgpu" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// An absent directory gives an empty list, not an error. The second check uses the existing but
// empty directories from SetUp, and without nodes dmabuf is not chosen.
TEST_F(RenderNodes, NoDirectoryMeansNoNodes) {
  EXPECT_TRUE(find_render_nodes(root_.path() / "absent", sys()).empty());
  EXPECT_FALSE(policy::choose_dmabuf_renderer(find_render_nodes(dev(), sys())).dmabuf);
}

}  // namespace
}  // namespace velvane::platform
