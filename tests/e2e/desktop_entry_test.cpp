// The desktop entry describes the window the program really opens: a
// desktop groups the window under the entry by StartupWMClass.

#include <fstream>
#include <string>

#include "e2e/program_fixture.h"

namespace velvane::testing {
namespace {

std::string desktop_entry_value(const std::string& key) {
  std::ifstream entry(VELVANE_DESKTOP_FILE);
  for (std::string line; std::getline(entry, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

using DesktopEntryTest = ProgramTest;

TEST_F(DesktopEntryTest, WindowClassIsTheEntrysStartupWMClass) {
  const std::string startup_class = desktop_entry_value("StartupWMClass");
  ASSERT_FALSE(startup_class.empty()) << "no StartupWMClass in " << VELVANE_DESKTOP_FILE;

  auto program = start_program();
  ::Window w = wait_for_window(*program);
  ASSERT_NE(w, 0u) << program->stderr_text();
  const auto [instance, window_class] = x_.wm_class(w);
  EXPECT_EQ(window_class, startup_class);
  EXPECT_EQ(instance, "velvane-linux");
  EXPECT_EQ(x_.title(w), desktop_entry_value("Name"));

  x_.request_close(w);
  EXPECT_EQ(program->wait(30s), 0);
}

}  // namespace
}  // namespace velvane::testing
