// Every document of a public JSON parsing test suite, read as a settings
// file: those that are not JSON must give the defaults, none may crash.

#include <gtest/gtest.h>

#include <cstdlib>

#include "settings/config_file.h"
#include "settings/config_text.h"
#include "support/temp_dir.h"

namespace velvane {
namespace {

namespace fs = std::filesystem;

TEST(JsonMinefield, NotJsonFallsBackToDefaults) {
  const fs::path suite = VELVANE_MINEFIELD_DIR;
  ASSERT_TRUE(fs::is_directory(suite)) << suite;
  testing::TempDir home;
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);

  int files = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const std::string name = entry.path().filename();
    if (entry.path().extension() != ".json") continue;
    const std::string bytes = testing::read_text(entry.path());
    testing::write_text(config_path(), bytes);
    const AppConfig loaded = load_config();
    ++files;
    if (name.starts_with("n_")) {
      EXPECT_EQ(loaded, AppConfig{}) << name;
      EXPECT_FALSE(is_valid_utf8(bytes) && parse_config(bytes).ok()) << name;
    }
  }
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace velvane
