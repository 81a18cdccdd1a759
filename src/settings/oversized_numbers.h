#pragma once

#include <string>
#include <string_view>

namespace velvane {

// The JSON library fails a whole document on a number beyond the range of a
// double, but such a number is well-formed JSON and a skipped value may be
// anything well-formed. Returns `text` with each such number, except a
// top-level one, replaced by "[]" padded with spaces to the same length:
// every settings field rejects an array just as it rejects the number, and a
// skipped value ignores it.
std::string mask_oversized_numbers(std::string_view text);

}  // namespace velvane
