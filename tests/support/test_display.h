#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {

// A private Xvfb display with the openbox window manager for one test, made
// this process's DISPLAY while it lives. Tests that run the program need one of their own:
// the program grabs Control+Shift+Space on the whole display, which only one
// client at a time can hold.
class TestDisplay {
 public:
  TestDisplay();
  ~TestDisplay();
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  bool ready() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  // Why the display is not ready.
  std::string failure() const;

 private:
  bool start(std::chrono::seconds patience);
  void stop();

  TempDir dir_;
  TempDir wm_dir_;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> window_manager_;
  std::string name_;
  std::string stage_;
  std::optional<std::string> previous_;  // DISPLAY, given back at the end
};

}  // namespace velvane::testing
