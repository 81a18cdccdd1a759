/*
 * Inflates one Brotli stream in a single call, into a string allocated at the recorded size.
 */
#include "manifest/packed.h"

#include <brotli/decode.h>

namespace velvane {

std::optional<std::string> unpack(const PackedFile& file) {
  std::string bytes(file.unpacked_size, '\0');
  std::size_t size = bytes.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      file.brotli.size(), file.brotli.data(), &size, reinterpret_cast<std::uint8_t*>(bytes.data()));
  // Shorter output still decodes successfully, so the written size is compared too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.unpacked_size) return std::nullopt;
  return bytes;
}

}  // namespace velvane
