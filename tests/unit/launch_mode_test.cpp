/*
 * Checks that launch_mode answers Service when one argument is exactly --gapplication-service,
 * wherever it stands, and Normal otherwise.
 */
#include "policy/launch_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace velvane {
namespace {

TEST(LaunchMode, OnlyTheServiceArgumentCounts) {
  struct Case {
    std::vector<const char*> arguments;
    LaunchMode mode;
  };
  // The near misses differ in one respect each, such as an added value, letter case, a single dash
  // or a trailing space, so a prefix, caseless or trimming comparison fails here.
  const Case cases[] = {
      {{}, LaunchMode::Normal},
      {{"--gapplication-service"}, LaunchMode::Service},
      {{"https://example.com/", "--gapplication-service"}, LaunchMode::Service},
      {{"--gapplication-service=1"}, LaunchMode::Normal},
      {{"--GAPPLICATION-SERVICE"}, LaunchMode::Normal},
      {{"-gapplication-service"}, LaunchMode::Normal},
      {{"--gapplication-service "}, LaunchMode::Normal},
      {{"--help", "--version", "file.txt"}, LaunchMode::Normal},
      {{""}, LaunchMode::Normal},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets make a trailing space visible and tell one empty argument, shown as [], from no
    // arguments.
    for (const char* a : c.arguments) shown += std::string("[") + a + "]";
    EXPECT_EQ(launch_mode(c.arguments), c.mode) << shown;
  }
}

}  // namespace
}  // namespace velvane
