#pragma once

#include <memory>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace velvane::testing {

// A display of its own (tools/with-display: Xvfb and openbox) for tests
// that send real input: on the shared test display, windows of tests running
// alongside would take the focus or lie under the pointer. DISPLAY names it
// while the object lives.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return !name_.empty(); }

 private:
  TempDir dir_;
  std::unique_ptr<Process> server_;
  std::string name_;
  pid_t holder_ = 0;  // the command the script runs while the display is up
  std::string saved_;
};

}  // namespace velvane::testing
