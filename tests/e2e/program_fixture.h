#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/session_bus.h"
#include "support/status_notifier.h"
#include "support/temp_dir.h"
#include "support/test_display.h"
#include "support/x11_client.h"

namespace velvane::testing {

using namespace std::chrono_literals;

// Runs the real program on a display and with a home of its own.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs on a display of its own (display_). Under an outer
    // display, as tools/with-display gives, one that does not start is a
    // failure; with no display at all the test is skipped instead.
    if (std::getenv("DISPLAY") && !display_.ready()) FAIL() << display_.failure();
    if (!display_.ready() || !x_.connected()) GTEST_SKIP() << "no X display";
  }

  std::filesystem::path settings_dir() const { return home_.path() / ".config" / "velvane-linux"; }
  std::filesystem::path settings_file() const { return settings_dir() / "config.json"; }
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(settings_dir());
    write_text(settings_file(), text);
  }

  // On the test's own session bus unless `extra_env` names another: the
  // program owns its name there, and tests run side by side.
  std::unique_ptr<Process> start(std::vector<std::string> argv,
                                 std::map<std::string, std::string> extra_env = {},
                                 bool unprivileged = false) {
    auto env = desktop_env(home_.path());
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    for (auto& [k, v] : extra_env) env[k] = v;
    if (unprivileged && argv.front() == VELVANE_BINARY) argv.front() = installed_copy().string();
    return std::make_unique<Process>(
        Process::Options{std::move(argv), std::move(env), home_.path(), unprivileged});
  }
  // The launcher, the program proper and the engine's module, laid out as
  // installed in a folder anyone may read: "nobody" may not reach the build
  // tree (a clone in a private folder), and the launcher and the program
  // open their next stage as the user they run as.
  std::filesystem::path installed_copy() {
    namespace fs = std::filesystem;
    const fs::path program = VELVANE_PROGRAM_BINARY;
    const fs::path root = installed_.path();
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib/velvane-linux/engine");
    fs::copy_file(fs::canonical(VELVANE_BINARY), root / "bin/velvane-linux");
    fs::copy_file(program, root / "lib/velvane-linux/velvane-linux");
    fs::copy_file(program.parent_path() / "engine/velvane-web-engine.so",
                  root / "lib/velvane-linux/engine/velvane-web-engine.so");
    for (const auto& folder : {root / "bin", root / "lib", root / "lib/velvane-linux",
                               root / "lib/velvane-linux/engine"}) {
      fs::permissions(folder, fs::perms(0755));
    }
    return root / "bin/velvane-linux";
  }
  std::unique_ptr<Process> start_program(std::map<std::string, std::string> extra_env = {}) {
    return start({VELVANE_BINARY}, std::move(extra_env));
  }
  // Like `start`, for a process beside the program: its output goes to a
  // folder of its own, not over the program's.
  std::unique_ptr<Process> start_beside(std::vector<std::string> argv,
                                        std::map<std::string, std::string> extra_env = {}) {
    auto env = desktop_env(home_.path());
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    for (auto& [k, v] : extra_env) env[k] = v;
    outputs_.push_back(std::make_unique<TempDir>());
    return std::make_unique<Process>(
        Process::Options{std::move(argv), std::move(env), outputs_.back()->path()});
  }

  // Runs xdotool on the test display and waits for it to finish.
  static void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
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

  // The program's main window, mapped or not, among its windows: GDK's
  // 10 x 10 leader and the tray's 16 x 16 fallback icon are the others.
  ::Window main_window_of(const Process& process) {
    for (::Window w : x_.windows_of(process.pid())) {
      if (x_.client_geometry(w).width >= 480) return w;
    }
    return 0;
  }

  TestDisplay display_;  // first: becomes DISPLAY before x_ connects
  TempDir home_;
  TempDir installed_;  // installed_copy()
  X11Client x_;
  SessionBus bus_;
  std::vector<std::unique_ptr<TempDir>> outputs_;
};

// With a panel's view of the test's session bus, and a stand-in
// StatusNotifierWatcher when a test wants a tray host.
class DesktopTest : public ProgramTest {
 protected:
  std::unique_ptr<Process> start_on_bus(std::vector<std::string> argv,
                                        std::map<std::string, std::string> extra_env = {}) {
    return start(std::move(argv), std::move(extra_env));
  }
  void start_watcher() {
    watcher_ = std::make_unique<StandInWatcher>(bus_.address());
    ASSERT_TRUE(watcher_->ready());
  }
  // The item registered after the first `known` ones.
  std::optional<RegisteredItem> wait_for_item(std::size_t known = 0) {
    std::optional<RegisteredItem> item;
    wait_until(
        [&] {
          auto items = watcher_->items();
          if (items.size() <= known) return false;
          item = items[known];
          return true;
        },
        30s);
    return item;
  }
  // Menu entry ids by label, as a panel finds them.
  std::map<std::string, int> menu_ids(const RegisteredItem& item) {
    std::map<std::string, int> ids;
    wait_until(
        [&] {
          auto menu = panel_.menu(item);
          if (!menu || menu->size() < 5) return false;
          for (const auto& entry : *menu) ids[entry.label] = entry.id;
          return true;
        },
        30s);
    return ids;
  }

  PanelClient panel_{bus_.address()};
  std::unique_ptr<StandInWatcher> watcher_;
};

}  // namespace velvane::testing
