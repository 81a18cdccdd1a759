#pragma once

#include <string>

#include "core/result.h"
#include "platform/shell.h"

namespace velvane {

// Runs once on the UI thread when the event loop is ready.
class SetupStep {
 public:
  SetupStep(bool start_minimized, std::string start_address)
      : start_minimized_(start_minimized), start_address_(std::move(start_address)) {}

  Outcome operator()(platform::Application& app) const;

 private:
  bool start_minimized_;
  std::string start_address_;
};

}  // namespace velvane
