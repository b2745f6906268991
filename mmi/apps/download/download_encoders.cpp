/*
 * Re-encodes a converted picture held in a download record as a logo or picture message, and
 * adapts the browser's GIF and WBMP decoders to the 32-bit results the download services take.
 * Both encode calls share encode_first_frame and differ only in the encoder they pass. It checks
 * the header against the record, encodes, and swaps the record's data only after success.
 */
#include "mmi/apps/download/download_encoders.h"

#include <cstddef>

#include "browser/image/image_decoders.h"
#include "java/download/content_download.h"
#include "mmi/apps/content/ota_picture.h"
#include "objui/widgets/picture.h"
#include "platform/kernel/os_mem.h"

namespace {

// The first frame of the converted picture goes to the encoder, which takes the image block
// and answers a new one.
bool encode_first_frame(DownloadRecord* r, bool (*encode)(void** image, std::uint16_t* length)) {
  // A full header must be present, or the subtraction in the bounds check below would wrap.
  if (r == nullptr || r->data == nullptr || r->length < PICTURE_HEADER_SIZE) return false;
  const std::uint16_t width = picture_width(r->data), height = picture_height(r->data);
  // The header's words come with the download: the frame must lie inside the record.
  const std::uint32_t needed = picture_frames_size(width, height, 1);
  if (width == 0 || height == 0 || picture_frame_count(r->data) == 0 || needed == 0 ||
      needed > r->length - PICTURE_HEADER_SIZE)
    return false;
  auto* image = static_cast<ObjUiBitmap*>(os_mem_alloc(sizeof(ObjUiBitmap)));
  if (image == nullptr) return false;
  *image = ObjUiBitmap{width, height, 1, picture_frame_bits(r->data, 0)};
  // The bitmap takes its bits from r->data, so that block must stay allocated until the encoder
  // returns.
  void* block = image;
  std::uint16_t length = 0;
  if (!encode(&block, &length)) {
    os_mem_free(image);
    return false;
  }
  // On success the encoder has taken the image block, so only the old data is freed here.
  os_mem_free(r->data);
  r->data = static_cast<std::uint8_t*>(block);
  r->length = length;
  return true;
}

}  // namespace

bool download_logo_encode(DownloadRecord* record) { return encode_first_frame(record, logo_encode); }
bool download_picture_message_encode(DownloadRecord* record) {
  return encode_first_frame(record, picture_message_encode);
}

bool download_gif_decode(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t capacity,
                         std::uint32_t* width, std::uint32_t* height, std::uint32_t* info, std::uint32_t* frames) {
  GifInfo gif{};
  gif.output = out;
  gif.capacity = capacity;
  // The outputs are written only after a successful decode; info and frames both receive the frame
  // count.
  if (!gif_decode(data, length, &gif)) return false;
  *width = gif.width;
  *height = gif.height;
  *info = gif.frame_count;
  *frames = gif.frame_count;
  return true;
}

bool download_wbmp_decode(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t capacity,
                          std::uint32_t* width, std::uint32_t* height) {
  std::uint16_t w = 0, h = 0;
  if (!wbmp_decode(out, capacity, data, length, &w, &h)) return false;
  *width = w;
  *height = h;
  return true;
}
