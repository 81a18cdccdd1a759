#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"
#include "support/window_session.h"

namespace velvane::testing {

// A suite that runs the web engine in this process. The site data and caches
// of every test go to one directory for the suite: the engine's processes
// read the locations once. Without a display every test is skipped.
class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempDir;
    prepare_engine_environment(home_->path());
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  }

 private:
  static inline TempDir* home_ = nullptr;
};

}  // namespace velvane::testing
