#include "app/geometry_recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "settings/config_file.h"
#include "settings/config_text.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"

namespace velvane {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;
using testing::FakeWindow;

// The size is divided by the scale factor while the position is stored as reported: 2200x1600 at
// scale 2 becomes 1100x800, but 200,100 stays 200,100. Each query fails on its own: without a size
// the base's 640x480 stays, without a position the base's coordinates stay, and without a scale
// the divisor is 1.
TEST(WithWindowGeometry, SizeIsLogicalPositionPhysical) {
  struct Case {
    const char* name;
    Result<PhysicalSize> size;
    Result<double> scale;
    Result<PhysicalPosition> position;
    double width, height;
    std::optional<double> x, y;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> all = {"inner_size", "scale_factor", "outer_position"};
  const Case cases[] = {
      {"scale 1", PhysicalSize{1100, 800}, 1.0, PhysicalPosition{10, 20}, 1100, 800, 10, 20, all},
      {"scale 2", PhysicalSize{2200, 1600}, 2.0, PhysicalPosition{200, 100}, 1100, 800, 200, 100,
       all},
      {"fractional", PhysicalSize{4100, 3}, 3.0, PhysicalPosition{-7, 0}, 4100 / 3.0, 1, -7, 0,
       all},
      {"scale fails: factor 1", PhysicalSize{1234, 567}, Error{"x"}, PhysicalPosition{1, 2}, 1234,
       567, 1, 2, all},
      {"size fails: scale not asked",
       Error{"x"},
       2.0,
       PhysicalPosition{5, 6},
       640,
       480,
       5,
       6,
       {"inner_size", "outer_position"}},
      {"position fails: kept", PhysicalSize{800, 600}, 1.0, Error{"x"}, 800, 600, 30, std::nullopt,
       all},
      {"extremes", PhysicalSize{UINT32_MAX, 0}, 1.0, PhysicalPosition{INT32_MIN, INT32_MAX},
       4294967295.0, 0, -2147483648.0, 2147483647.0, all},
  };
  for (const auto& c : cases) {
    AppConfig base;
    base.global_hotkey = "kept";
    base.compact_mode = true;
    // The base values differ from what the cases report, so a kept field cannot pass for a freshly
    // read one. window_y stays unset, which is why the failed position expects 30 and no value.
    base.window_width = 640;
    base.window_height = 480;
    base.window_x = 30;
    FakeWindow window;
    window.size = c.size;
    window.scale = c.scale;
    window.position = c.position;

    AppConfig got = with_window_geometry(base, window);
    // Exact comparison of doubles works because the expected 4100 / 3.0 is the same single
    // division; multiplying by a rounded reciprocal could differ in the last bit.
    EXPECT_EQ(got.window_width, c.width) << c.name;
    EXPECT_EQ(got.window_height, c.height) << c.name;
    EXPECT_EQ(got.window_x, c.x) << c.name;
    EXPECT_EQ(got.window_y, c.y) << c.name;
    EXPECT_EQ(got.global_hotkey, "kept") << c.name;
    EXPECT_TRUE(got.compact_mode) << c.name;
    EXPECT_EQ(window.calls, c.calls) << c.name;
  }
}

// Unlike a failed query, which keeps the old coordinates, this clears the stored 30 and 40. The
// position is not even asked for, so the reported 0,0 cannot be saved as if it were a real place.
TEST(WithWindowGeometry, PositionIsNullWhereTheWindowSystemTellsNone) {
  AppConfig base;
  base.window_x = 30;
  base.window_y = 40;
  FakeWindow window;
  window.size = PhysicalSize{2200, 1600};
  window.scale = 2.0;
  window.position = PhysicalPosition{0, 0};  // what such a window reports

  AppConfig got = with_window_geometry(base, window, {.tells_positions = false});
  EXPECT_EQ(got.window_width, 1100);
  EXPECT_EQ(got.window_height, 800);
  EXPECT_EQ(got.window_x, std::nullopt);
  EXPECT_EQ(got.window_y, std::nullopt);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"inner_size", "scale_factor"}));
}

// The environment variable belongs to the whole process, so it is removed again after each test,
// before the temporary directory goes away.
class GeometryRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  testing::TempDir home_;
  testing::FakeApplication app_;
  // Shared between the test and app_.windows, so the call log can still be read after the map is
  // cleared.
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(GeometryRecorderTest, CloseRequestWritesGeometryKeepingOtherFields) {
  app_.windows["main"] = window_;
  window_->size = PhysicalSize{2200, 1600};
  window_->scale = 2.0;
  window_->position = PhysicalPosition{200, 100};
  testing::write_text(config_path(), R"({"global_hotkey": "Alt+K", "always_on_top": true})");

  GeometryRecorder recorder(app_);
  recorder(platform::WindowEvent::CloseRequested);

  // Width and height are left alone: 2200x1600 at scale 2 gives 1100x800, which has to equal the
  // defaults of AppConfig.
  AppConfig want;
  want.global_hotkey = "Alt+K";
  want.always_on_top = true;
  want.window_x = 200;
  want.window_y = 100;
  EXPECT_EQ(testing::read_text(config_path()), render_config(want));
}

// The flag comes from the application, not from the window. The stored 12 and 34 must vanish, and
// the fake's untouched size must come out as the default one for the file to equal a rendered
// AppConfig{}.
TEST_F(GeometryRecorderTest, AsksTheApplicationWhetherPositionsAreKnown) {
  app_.windows["main"] = window_;
  app_.system.tells_positions = false;
  testing::write_text(config_path(), R"({"window_x": 12.0, "window_y": 34.0})");
  GeometryRecorder recorder(app_);
  recorder(platform::WindowEvent::CloseRequested);
  EXPECT_EQ(testing::read_text(config_path()), render_config(AppConfig{}));
}

// Faults that stop a save whoever runs it, root included: the settings
// folder is a file, the settings file a folder, the file may not grow (as on
// a full disk). Each costs the one line, the old contents stay, and the
// close goes on; a save that works writes nothing.
TEST_F(GeometryRecorderTest, FailedSaveCostsOneLineOnStandardError) {
  namespace fs = std::filesystem;
  const fs::path folder = home_.path() / "velvane-linux";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool no_growth;  // saved in a child process whose files may not grow
    const char* line;
  };
  const Case cases[] = {
      {"saves", [&] { testing::write_text(config_path(), "{}"); }, false, ""},
      {"folder is a file", [&] { testing::write_text(folder, "kept"); }, false,
       "[settings] could not save: create temporary file: Not a directory\n"},
      {"file is a folder",
       [&] {
         fs::create_directories(folder / "config.json");
         testing::write_text(folder / "config.json" / "kept", "kept");
       },
       false, "[settings] could not save: rename: Is a directory\n"},
      {"file may not grow", [&] { testing::write_text(config_path(), "{\"kept\": 1}"); }, true,
       "[settings] could not save: write: File too large\n"},
  };
  app_.windows["main"] = window_;
  GeometryRecorder recorder(app_);
  for (const auto& c : cases) {
    fs::remove_all(folder);
    c.arrange();
    ::testing::internal::CaptureStderr();
    if (c.no_growth) {
      const pid_t child = fork();
      if (child == 0) {
        // Room for the line on the captured standard error, not for the
        // settings text; a failed write, not a killed process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit little{100, 100};
        setrlimit(RLIMIT_FSIZE, &little);
        recorder(platform::WindowEvent::CloseRequested);
        _exit(0);
      }
      int status = -1;
      waitpid(child, &status, 0);
      EXPECT_EQ(status, 0) << c.name;
    } else {
      recorder(platform::WindowEvent::CloseRequested);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.name;
    if (std::string(c.line).empty()) {
      EXPECT_NE(testing::read_text(config_path()), "{}") << c.name;
    } else {
      for (const auto& kept : {folder, folder / "config.json" / "kept", folder / "config.json"}) {
        if (fs::is_regular_file(kept)) {
          EXPECT_NE(testing::read_text(kept).find("kept"), std::string::npos) << c.name;
        }
      }
    }
  }
  fs::remove_all(folder);
}

TEST_F(GeometryRecorderTest, OtherEventsAndMissingWindowWriteNothing) {
  app_.windows["main"] = window_;
  testing::write_text(config_path(), "{}");
  GeometryRecorder recorder(app_);
  recorder(platform::WindowEvent::Destroyed);
  EXPECT_TRUE(window_->calls.empty());

  app_.windows.clear();
  app_.windows["other"] = window_;
  // The window is looked up under the name "main"; another open window is no substitute, and the
  // file keeps its literal "{}".
  recorder(platform::WindowEvent::CloseRequested);
  EXPECT_TRUE(window_->calls.empty());
  EXPECT_EQ(testing::read_text(config_path()), "{}");
}

}  // namespace
}  // namespace velvane
