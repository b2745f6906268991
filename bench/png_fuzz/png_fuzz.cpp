// One input: a PNG file decoded into the image sink, as decodeImage does, with the data
// blocks and the image's array exactly as large as asked (so any overrun is seen).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "java/gfx/java_image.h"
#include "java/gfx/png/png_decode.h"

namespace {

struct Arrays {
  std::vector<std::vector<std::uint8_t>> blocks;
  static std::uint8_t* block(void* ctx, std::uint32_t n) {
    auto* a = static_cast<Arrays*>(ctx);
    a->blocks.emplace_back(n);
    return a->blocks.back().data();
  }
  static std::uint8_t* image(void* owner, int, int, std::size_t bytes) {
    auto* a = static_cast<Arrays*>(owner);
    if (bytes == 0) return nullptr;
    a->blocks.emplace_back(bytes);
    return a->blocks.back().data();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Arrays arrays;
  ImageSink sink;
  java_image_sink_init(&sink, Arrays::image, &arrays, false);
  PngSource source(data, size);
  const PngResult r = java_png_decode(&source, &sink, {Arrays::block, &arrays});
  if (r == PngResult::ok && sink.target) {
    // The bitmap must pass the natives' own check of an image's array.
    auto& last = arrays.blocks.front();
    if (!java_image_bitmap_in(last.data(), last.size())) __builtin_trap();
  }
  return 0;
}
