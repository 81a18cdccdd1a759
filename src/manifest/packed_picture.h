#pragma once

#include <cstdint>

#include "core/result.h"
#include "manifest/packed.h"
#include "manifest/picture.h"

namespace velvane {

// A picture packed into the program when it was built. Its size is known at
// once; its pixels are unpacked only when asked for, so a picture nobody
// shows costs no memory.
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

}  // namespace velvane
