#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velvane {

// The longest file name most Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A name that is safe to create in the download directory, from the name a
// page or server suggests: its last path component, without leading dots,
// control characters or invalid UTF-8, "download" when nothing is left, at
// most kMaxFileNameBytes bytes, shortened before the extension and never
// inside a UTF-8 sequence.
std::string safe_file_name(std::string_view suggested);

// `name` with " (n)" before its extension ("a (2).txt"), or `name` itself for
// n = 0, shortened to at most `max_bytes` like safe_file_name.
std::string numbered_file_name(std::string_view name, unsigned n,
                               std::size_t max_bytes = kMaxFileNameBytes);

// Tries `name`, "name (1).ext", "name (2).ext", ... (each at most `max_bytes`)
// until `claim` takes one: true when it got the name, false when the name is
// taken, an error when claiming cannot work at all. Returns the name claimed.
Result<std::string> claim_free_name(std::string_view name, std::size_t max_bytes,
                                    const std::function<Result<bool>(const std::string&)>& claim);

}  // namespace velvane
