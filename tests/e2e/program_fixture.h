#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"

namespace velvane::testing {

using namespace std::chrono_literals;

// Runs the real program on the test display with a home of its own.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !x_.connected()) GTEST_SKIP() << "no X display";
  }

  std::filesystem::path settings_dir() const { return home_.path() / ".config" / "velvane-linux"; }
  std::filesystem::path settings_file() const { return settings_dir() / "config.json"; }
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(settings_dir());
    write_text(settings_file(), text);
  }

  std::unique_ptr<Process> start(std::vector<std::string> argv,
                                 std::map<std::string, std::string> extra_env = {},
                                 bool unprivileged = false) {
    auto env = desktop_env(home_.path());
    for (auto& [k, v] : extra_env) env[k] = v;
    return std::make_unique<Process>(
        Process::Options{std::move(argv), std::move(env), home_.path(), unprivileged});
  }
  std::unique_ptr<Process> start_program(std::map<std::string, std::string> extra_env = {}) {
    return start({VELVANE_BINARY}, std::move(extra_env));
  }

  // The program's mapped top-level window, once the window manager shows it.
  ::Window wait_for_window(const Process& process) {
    ::Window found = 0;
    wait_until(
        [&] {
          auto windows = x_.viewable_windows_of(process.pid());
          if (windows.empty()) return false;
          found = windows.front();
          return true;
        },
        30s);
    return found;
  }

  TempDir home_;
  X11Client x_;
};

}  // namespace velvane::testing
