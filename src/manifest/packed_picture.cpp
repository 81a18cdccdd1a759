/*
 * Unpacks pictures built into the program when a caller asks for them. Both kinds hold a pointer
 * to a packed file, null when default-constructed, and report an absent or damaged one as an
 * error.
 */
#include "manifest/packed_picture.h"

#include <brotli/decode.h>

#include <string>

namespace velvane {

Result<Picture> PackedPicture::decode() const {
  if (!file_) return Error{"no picture was packed"};
  const std::string name(file_->key);
  // Four bytes a pixel, so 32 by 32 needs 4096. Multiplying as size_t keeps large sides from
  // wrapping at 32 bits on a 64-bit system.
  if (file_->width == 0 || file_->height == 0 ||
      file_->unpacked_size != std::size_t{file_->width} * file_->height * 4) {
    return Error{"the picture " + name + " is malformed"};
  }
  Picture picture{file_->width, file_->height, std::vector<std::uint8_t>(file_->unpacked_size)};
  // Goes in as the buffer's capacity and comes back as the bytes written, so a stream that ends
  // early is caught below.
  std::size_t size = picture.rgba.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      file_->brotli.size(), file_->brotli.data(), &size, picture.rgba.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != picture.rgba.size()) {
    return Error{"the picture " + name + " is damaged"};
  }
  return picture;
}

Result<std::string> PackedPng::bytes() const {
  if (!file_) return Error{"no picture was packed"};
  auto bytes = unpack(*file_);
  if (!bytes) return Error{"the picture " + std::string(file_->key) + " is damaged"};
  return std::move(*bytes);
}

}  // namespace velvane
