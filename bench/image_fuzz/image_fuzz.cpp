// One input through the GIF or the WBMP decoder: the size query, then a decode into exactly
// that many bytes, so that any write past the frames shows under the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "browser/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t* picture = data + 1;
  const std::size_t length = size - 1;
  if ((data[0] & 1) == 0) {
    const std::uint32_t n = gif_size(picture, length);
    if (n == 0) return 0;
    if (n > GIF_MAX_DECODED_BYTES) std::abort();
    auto out = std::make_unique<std::uint8_t[]>(n);
    GifInfo info{};
    info.output = out.get();
    info.capacity = n;
    // What the size query accepted decodes into what it asked for.
    if (!gif_decode(picture, length, &info)) std::abort();
    if (static_cast<std::uint32_t>(info.frame_count) * info.frame_size != n) std::abort();
  } else {
    const std::uint32_t n = wbmp_size(picture, length);
    if (n == 0) return 0;
    if (n > WBMP_MAX_DECODED_BYTES) std::abort();
    auto out = std::make_unique<std::uint8_t[]>(n);
    std::uint16_t w = 0, h = 0;
    if (!wbmp_decode(out.get(), n, picture, length, &w, &h)) std::abort();
  }
  return 0;
}
