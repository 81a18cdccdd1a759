// The real program under a window manager: first start, window size, start
// hidden, and the geometry written when the window is closed.

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "e2e/program_fixture.h"
#include "settings/config_text.h"

namespace velvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class StartupTest : public ProgramTest {
 protected:
  // Closes `w` as the window manager would and checks a clean exit.
  void close_and_expect_exit_0(Process& process, ::Window w) {
    x_.request_close(w);
    auto status = process.wait(30s);
    ASSERT_TRUE(status.has_value()) << "still running after the close request";
    EXPECT_EQ(*status, 0);
  }
  json settings() { return json::parse(read_text(settings_file())); }

  // Closes `w` and checks that the file now holds the 1100 x 800 logical
  // size and the frame's physical position (never divided by the scale).
  void close_and_expect_default_size_at_frame(Process& process, ::Window w) {
    const Rect frame = x_.frame_geometry(w);
    close_and_expect_exit_0(process, w);
    json saved = settings();
    EXPECT_EQ(saved["window_width"], 1100.0);
    EXPECT_EQ(saved["window_height"], 800.0);
    EXPECT_EQ(saved["window_x"], frame.x);
    EXPECT_EQ(saved["window_y"], frame.y);
  }
};

TEST_F(StartupTest, FirstStartWritesDefaultsAndOpensTheWindow) {
  // Arguments are ignored, GTK's own options included.
  auto program = start({VELVANE_BINARY, "--help", "--display=:999", "--name=x"});
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();

  EXPECT_EQ(read_text(settings_file()), render_config(AppConfig{}));
  EXPECT_EQ(x_.title(w), "Velvane for Linux");
  Rect client = x_.client_geometry(w);
  EXPECT_EQ(client.width, 1100u);
  EXPECT_EQ(client.height, 800u);
  EXPECT_EQ(x_.min_size(w), (std::pair{480, 400}));

  close_and_expect_default_size_at_frame(*program, w);
  EXPECT_EQ(settings()["global_hotkey"], "Ctrl+Shift+Space");
  EXPECT_EQ(program->stderr_text(), "");
}

TEST_F(StartupTest, ScaleTwoDoublesPhysicalSizeAndStoresLogical) {
  auto program = start_program({{"GDK_SCALE", "2"}});
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  Rect client = x_.client_geometry(w);
  EXPECT_EQ(client.width, 2200u);
  EXPECT_EQ(client.height, 1600u);

  close_and_expect_default_size_at_frame(*program, w);
}

TEST_F(StartupTest, StartMinimizedLeavesNoVisibleWindow) {
  write_settings(R"({"start_minimized": true})");
  auto program = start_program();
  // The window exists (it was built, then hidden) ...
  ASSERT_TRUE(wait_until([&] { return !x_.windows_of(program->pid()).empty(); }, 30s));
  // ... and stays off the screen while the page loads.
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(x_.viewable_windows_of(program->pid()).empty());
    usleep(100'000);
  }
  EXPECT_FALSE(program->wait(0ms).has_value()) << "the program should keep running";
}

TEST_F(StartupTest, StoredGeometryIsNotAppliedAndCloseKeepsHandEdits) {
  write_settings(R"({"window_width": 500, "window_height": 450, "window_x": 900, "window_y": 700,
                     "always_on_top": true, "compact_mode": true, "future_key": 1})");
  auto program = start_program();
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  Rect client = x_.client_geometry(w);
  EXPECT_EQ(client.width, 1100u);
  EXPECT_EQ(client.height, 800u);

  // Edited by hand while the program runs.
  write_settings(R"({"global_hotkey": "Super+K", "start_minimized": true, "window_x": 1})");
  const Rect frame = x_.frame_geometry(w);
  close_and_expect_exit_0(*program, w);

  AppConfig want;
  want.global_hotkey = "Super+K";
  want.start_minimized = true;
  want.window_x = frame.x;
  want.window_y = frame.y;
  EXPECT_EQ(read_text(settings_file()), render_config(want));
}

TEST_F(StartupTest, ReadOnlySettingsDirectoryStillClosesCleanlyWithOneLine) {
  // Everything in the home belongs to "nobody" but the settings directory.
  const std::string original = R"({"compact_mode": true})";
  write_settings(original);
  for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
    if (!entry.path().string().starts_with(settings_dir().string())) {
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
  }
  ASSERT_EQ(chown(home_.path().c_str(), 65534, 65534), 0);
  fs::permissions(settings_dir(), fs::perms(0555));
  fs::permissions(settings_file(), fs::perms(0444));

  auto program = start({VELVANE_BINARY}, {}, /*unprivileged=*/true);
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  close_and_expect_exit_0(*program, w);
  // The save that failed is told, once.
  EXPECT_EQ(program->stderr_text(),
            "[settings] could not save: create temporary file: Permission denied\n");
  EXPECT_EQ(read_text(settings_file()), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(settings_dir()), fs::directory_iterator()), 1);
  fs::permissions(settings_dir(), fs::perms(0755));
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The processes that `parent` started.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = file_text(entry.path() / "stat");
    // pid (comm) state ppid ...: the name may hold spaces and parentheses.
    const auto end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(stat.substr(end + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

TEST_F(StartupTest, WithoutAGpuGtkStartsWithoutGlAndLeavesNoTrace) {
  if (fs::exists("/dev/dri")) GTEST_SKIP() << "this machine has render nodes";
  auto program = start_program();
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  ASSERT_TRUE(wait_until([&] { return !children_of(program->pid()).empty(); }, 30s));

  // GDK's GL comes through GLX; the engine's own, later, through EGL.
  EXPECT_EQ(file_text(fs::path("/proc") / std::to_string(program->pid()) / "maps")
                .find("libGLX_mesa"),
            std::string::npos);
  // The engine's processes, started after GTK, get the environment without the switch.
  for (pid_t child : children_of(program->pid())) {
    const std::string environment =
        file_text(fs::path("/proc") / std::to_string(child) / "environ");
    EXPECT_EQ(environment.find("GDK_GL="), std::string::npos) << "process " << child;
  }
  close_and_expect_exit_0(*program, w);
}

// The engine's module, loaded once the window is on its way: without it
// the start ends as a fatal start-up error does.
TEST_F(StartupTest, ProgramWithoutItsEngineEndsWithStatus101) {
  const fs::path alone = home_.path() / "alone/velvane-linux";
  fs::create_directories(alone.parent_path());
  fs::copy_file(VELVANE_PROGRAM_BINARY, alone);
  auto program = start({alone.string()});
  auto status = program->wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 101);
  const fs::path module = alone.parent_path() / "engine/velvane-web-engine.so";
  EXPECT_EQ(program->stderr_text(), "error while running application: " + module.string() +
                                        ": cannot open shared object file: No such file or "
                                        "directory\n");
}

}  // namespace
}  // namespace velvane::testing

namespace velvane::testing {
namespace {

TEST(StartupFailure, NoDisplayIsFatalWithStatus101) {
  TempDir home;
  auto env = desktop_env(home.path());
  env["DISPLAY"] = ":9999";
  Process program({{VELVANE_BINARY}, env, home.path()});
  auto status = program.wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 101);
  EXPECT_EQ(program.stderr_text(), "error while running application: cannot open display\n");
  // The display is opened, and the bus name claimed, before the settings
  // are read: nothing was created.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".config/velvane-linux"));
}

// A launcher that finds no program beside it says so and fails as a start does.
TEST(StartupFailure, LauncherWithoutTheProgramEndsWithStatus101) {
  TempDir home;
  fs::create_directories(home.path() / "bin");
  const fs::path launcher = home.path() / "bin/velvane-linux";
  fs::copy_file(fs::canonical(VELVANE_BINARY), launcher);
  Process program({{launcher.string()}, desktop_env(home.path()), home.path()});
  auto status = program.wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 101);
  const fs::path expected = home.path() / "bin/../lib/velvane-linux/velvane-linux";
  EXPECT_EQ(program.stderr_text(),
            "cannot start " + expected.string() + ": No such file or directory\n");
}

}  // namespace
}  // namespace velvane::testing
