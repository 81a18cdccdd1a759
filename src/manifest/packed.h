#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velvane {

// A file packed into the program when it was built: its bytes compressed
// with Brotli. Pictures carry their size; their bytes are raw RGBA, or a
// PNG file for the tray's.
struct PackedFile {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
  std::size_t unpacked_size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The unpacked bytes, or nothing when they are damaged or not of the size
// recorded when they were packed.
std::optional<std::string> unpack(const PackedFile& file);

// The files the build packed (generated sources).
std::span<const PackedFile> packed_assets();
std::span<const PackedFile> packed_pictures();
std::span<const PackedFile> packed_tray_pictures();

}  // namespace velvane
