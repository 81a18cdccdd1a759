// Replays the fuzz target's committed inputs through its check, without
// libFuzzer.

#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/config_round_trip.h"
#include "support/temp_dir.h"

namespace velvane {
namespace {

namespace fs = std::filesystem;

TEST(ConfigFuzzCorpus, EveryInputPassesTheRoundTripCheck) {
  int inputs = 0;
  for (const char* dir : {"corpus", "seeds"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(VELVANE_FUZZ_DIR) / dir)) {
      const auto checked = check_config_round_trip(testing::read_text(entry.path()));
      EXPECT_TRUE(checked.ok()) << entry.path() << ": " << checked.error().message;
      ++inputs;
    }
  }
  EXPECT_GE(inputs, 8);
}

}  // namespace
}  // namespace velvane
