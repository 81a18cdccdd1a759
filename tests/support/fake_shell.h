#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace velvane::testing {

// A window whose query answers are set by the test; records the calls.
class FakeWindow : public platform::Window {
 public:
  Result<platform::PhysicalSize> size = platform::PhysicalSize{1100, 800};
  Result<platform::PhysicalPosition> position = platform::PhysicalPosition{0, 0};
  Result<double> scale = 1.0;
  bool visible = true;
  std::vector<std::string> calls;
  std::vector<platform::WindowEventHandler> handlers;
  std::vector<std::string> scripts;  // handed to evaluate_script, in order
  std::function<Outcome(const std::string&)> evaluate_outcome = [](const std::string&) {
    return Outcome{};
  };

  Result<bool> is_visible() override { return log("is_visible"), visible; }
  Outcome show() override { return log("show"), visible = true, Outcome{}; }
  Outcome hide() override { return log("hide"), visible = false, Outcome{}; }
  Outcome focus() override { return log("focus"), Outcome{}; }
  Result<platform::PhysicalSize> inner_size() override { return log("inner_size"), size; }
  Result<platform::PhysicalPosition> outer_position() override {
    return log("outer_position"), position;
  }
  Result<double> scale_factor() override { return log("scale_factor"), scale; }
  Outcome set_size(platform::LogicalSize) override { return log("set_size"), Outcome{}; }
  Result<bool> is_always_on_top() override { return log("is_always_on_top"), false; }
  Outcome set_always_on_top(bool) override { return log("set_always_on_top"), Outcome{}; }
  Outcome evaluate_script(std::string script) override {
    log("evaluate_script");
    scripts.push_back(std::move(script));
    return evaluate_outcome(scripts.back());
  }
  void add_event_handler(platform::WindowEventHandler h) override {
    handlers.push_back(std::move(h));
  }

 private:
  void log(const char* call) { calls.emplace_back(call); }
};

class FakeApplication : public platform::Application {
 public:
  std::map<std::string, std::shared_ptr<platform::Window>, std::less<>> windows;

  std::shared_ptr<platform::Window> find_window(std::string_view label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
  }
  Result<std::shared_ptr<platform::Window>> build_window(platform::WindowDescription) override {
    return Error{"not available"};
  }
};

}  // namespace velvane::testing
