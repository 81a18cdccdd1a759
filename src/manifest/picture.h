#pragma once

#include <cstdint>
#include <vector>

namespace velvane {

// Raw pixels, 8 bits per channel in the order red, green, blue, alpha, rows
// top to bottom.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace velvane
