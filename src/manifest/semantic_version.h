#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velvane {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  bool operator==(const SemanticVersion&) const = default;
};

// MAJOR.MINOR.PATCH[-pre][+build]; hand-written because Debian ships no C++
// semver library and three numbers are all the program needs.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// The text parse_semantic_version reads back.
std::string to_string(const SemanticVersion& version);

}  // namespace velvane
