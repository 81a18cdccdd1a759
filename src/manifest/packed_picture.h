#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "manifest/packed.h"
#include "manifest/picture.h"

namespace velvane {

// A picture packed into the program when it was built, as raw pixels. Its
// size is known at once; its pixels are unpacked only when asked for, so a
// picture nobody shows costs no memory.
class PackedPicture {
 public:
  PackedPicture() = default;
  explicit PackedPicture(const PackedFile& file) : file_(&file) {}

  std::uint32_t width() const { return file_ ? file_->width : 0; }
  std::uint32_t height() const { return file_ ? file_->height : 0; }

  // The pixels, unpacked now; an error for an empty or damaged picture.
  // Safe on any thread.
  Result<Picture> decode() const;

 private:
  const PackedFile* file_ = nullptr;
};

// The same as a PNG file, for what hands a file on rather than pixels.
class PackedPng {
 public:
  PackedPng() = default;
  explicit PackedPng(const PackedFile& file) : file_(&file) {}

  std::uint32_t width() const { return file_ ? file_->width : 0; }
  std::uint32_t height() const { return file_ ? file_->height : 0; }

  // The file's bytes, unpacked now; an error for an empty or damaged one.
  // Safe on any thread.
  Result<std::string> bytes() const;

 private:
  const PackedFile* file_ = nullptr;
};

}  // namespace velvane
