#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace velvane {

// Temporaries of a save live this long at most; older ones were left behind
// by a save that was killed before its rename.
inline constexpr std::chrono::minutes kStaleTemporaryAge{1};

// A save's temporary is "<target name>" + this + digits.
inline constexpr std::string_view kTemporaryInfix = ".tmp-";

// Removes the files "<target name>.tmp-<digits>" next to `target` that were
// last modified more than kStaleTemporaryAge ago. A save running at the same
// moment in another instance keeps its own, younger temporary. Every failure
// is ignored.
void remove_stale_temporaries(const std::filesystem::path& target);

}  // namespace velvane
