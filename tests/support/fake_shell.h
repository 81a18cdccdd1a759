/*
 * In-memory window, tray, shortcut registry and application for tests. A test sets public fields
 * to choose the answers and later reads what the code under test passed in. FakeApplication hands
 * out its own tray and registry, and these two log into its order list, so the sequence of
 * facility calls and window builds can be checked as one.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_shortcut.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace velvane::testing {

// A window whose query answers are set by the test; records the calls.
class FakeWindow : public platform::Window {
 public:
  // With the default scale of 1.0, these physical pixels equal logical ones.
  Result<platform::PhysicalSize> size = platform::PhysicalSize{1100, 800};
  Result<platform::PhysicalPosition> position = platform::PhysicalPosition{0, 0};
  Result<double> scale = 1.0;
  bool visible = true;
  std::optional<Error> visibility_error;  // when set, is_visible fails
  Result<bool> on_top = false;
  std::vector<std::string> calls;
  std::vector<platform::LogicalSize> sizes_set;
  std::vector<bool> on_top_set;
  std::vector<platform::WindowEventHandler> handlers;
  std::vector<std::string> scripts;  // handed to evaluate_script, in order
  // Runs after the script is stored, so a failure chosen here still leaves the script in scripts.
  std::function<Outcome(const std::string&)> evaluate_outcome = [](const std::string&) {
    return Outcome{};
  };

  Result<bool> is_visible() override {
    log("is_visible");
    if (visibility_error) return *visibility_error;
    return visible;
  }
  // The comma expression logs, updates visible, then yields the Outcome. A set visibility_error
  // does not stop the update; it affects is_visible() alone.
  Outcome show() override { return log("show"), visible = true, Outcome{}; }
  Outcome hide() override { return log("hide"), visible = false, Outcome{}; }
  Outcome focus() override { return log("focus"), Outcome{}; }
  Result<platform::PhysicalSize> inner_size() override { return log("inner_size"), size; }
  Result<platform::PhysicalPosition> outer_position() override {
    return log("outer_position"), position;
  }
  Result<double> scale_factor() override { return log("scale_factor"), scale; }
  // Records the request without touching size: after a set_size of 900 x 600, inner_size() still
  // answers 1100 x 800 until the test changes it.
  Outcome set_size(platform::LogicalSize logical) override {
    sizes_set.push_back(logical);
    return log("set_size"), Outcome{};
  }
  Result<bool> is_always_on_top() override { return log("is_always_on_top"), on_top; }
  Outcome set_always_on_top(bool value) override {
    on_top_set.push_back(value);
    on_top = value;
    return log("set_always_on_top"), Outcome{};
  }
  Outcome evaluate_script(std::string script) override {
    log("evaluate_script");
    scripts.push_back(std::move(script));
    return evaluate_outcome(scripts.back());
  }
  // Nothing here calls the handlers; a test raises an event by calling the stored ones itself.
  void add_event_handler(platform::WindowEventHandler h) override {
    handlers.push_back(std::move(h));
  }

 private:
  void log(const char* call) { calls.emplace_back(call); }
};

// Keeps what was registered; answers with `result`.
class FakeTray : public platform::Tray {
 public:
  Outcome result;
  std::vector<platform::TrayIndicator> indicators;
  std::vector<std::string>* order = nullptr;  // shared log of facility calls

  // The attempt is logged before result is consulted. With an error set, order gains "tray" while
  // indicators stays as it was.
  Outcome add_indicator(platform::TrayIndicator indicator) override {
    if (order) order->push_back("tray");
    if (!result) return result;
    indicators.push_back(std::move(indicator));
    return {};
  }
};

// Works like FakeTray: a refused registration shows up in order as "hotkeys" but not in
// registered.
class FakeShortcutRegistry : public platform::GlobalShortcutRegistry {
 public:
  Outcome result;
  std::vector<std::pair<platform::Shortcut, platform::ShortcutHandler>> registered;
  std::vector<std::string>* order = nullptr;

  Outcome register_shortcut(platform::Shortcut shortcut,
                            platform::ShortcutHandler handler) override {
    if (order) order->push_back("hotkeys");
    if (!result) return result;
    registered.emplace_back(shortcut, std::move(handler));
    return {};
  }
};

class FakeApplication : public platform::Application {
 public:
  // std::less<> allows find_window to search with a string_view, without building a std::string
  // key.
  std::map<std::string, std::shared_ptr<platform::Window>, std::less<>> windows;
  FakeTray fake_tray;
  FakeShortcutRegistry fake_shortcuts;
  bool has_facilities = true;
  platform::WindowSystem system;  // what window_system() answers
  // Facility calls and window builds, in order.
  std::vector<std::string> order;

  // Both fakes keep a pointer to this object's order, so they can log only as long as the
  // application lives.
  FakeApplication() { fake_tray.order = fake_shortcuts.order = &order; }

  std::shared_ptr<platform::Window> find_window(std::string_view label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
  }
  // Logs the attempt and then fails, so callers take their error path. Windows that find_window
  // should return are put into the map by the test.
  Result<std::shared_ptr<platform::Window>> build_window(platform::WindowDescription) override {
    order.push_back("build_window");
    return Error{"not available"};
  }
  platform::WindowSystem window_system() const override { return system; }
  // Null, here and in global_shortcuts(), plays a desktop that lacks these facilities.
  platform::Tray* tray() override { return has_facilities ? &fake_tray : nullptr; }
  platform::GlobalShortcutRegistry* global_shortcuts() override {
    return has_facilities ? &fake_shortcuts : nullptr;
  }
};

}  // namespace velvane::testing
