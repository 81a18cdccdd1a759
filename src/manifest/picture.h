#pragma once

#include <cstddef>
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

// Not empty, and exactly width × height pixels of four bytes.
inline bool is_well_formed(const Picture& picture) {
  return picture.width != 0 && picture.height != 0 &&
         picture.rgba.size() == std::size_t{picture.width} * picture.height * 4;
}

}  // namespace velvane
