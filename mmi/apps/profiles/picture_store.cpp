/*
 * Turns pictures from several sources into one record layout and saves, loads or exports such
 * records. The rows of user pictures and picture messages, UI images and the composed clock face
 * all pass through record_new, which fixes the header and size limits, while records read back
 * from storage go through read_group, which checks them against the same limits. A saver kind
 * selects the source, and storing or exporting starts from the record built for that kind. Loaded,
 * built and exported blocks come from os_mem_alloc and belong to the caller, whereas a record
 * handed to pmm_record_write must not be freed here.
 */
#include "mmi/apps/profiles/picture_store.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/profiles/profiles.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/paint/clock_face.h"
#include "mmi/framework/paint/ui_image.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

// Offsets count from the start of the record, so each is the picture header's own offset plus the
// 4 bytes of value and reserved space before it: width at 12 lands at 16.
constexpr std::size_t kWidthAt = 16, kHeightAt = 20, kWord20At = 24, kFramesAt = 28, kFrameSizeAt = 32;
constexpr std::size_t kFrameHeader = 4;
// A record larger than a full-screen picture is not one of ours.
constexpr std::uint32_t kRecordMax = PICTURE_STORE_HEADER + 96 * 9;
constexpr std::int32_t kSecondsPerDay = 24 * 60 * 60;

// Group 0 stands for an unknown kind; read_group and picture_store_write_rows both refuse it.
std::uint8_t group_of(std::uint8_t kind) {
  if (kind == 1) return PICTURE_STORE_GROUP_USER;
  if (kind == 2) return PICTURE_STORE_GROUP_SAVER;
  return 0;
}

// A partly filled last page still takes a full byte per column: 72 x 28 needs 4 pages, 288 bytes,
// and 72 x 43 needs 6 pages, 432 bytes.
std::size_t page_bytes(std::uint16_t width, std::uint16_t height) {
  return static_cast<std::size_t>(width) * ((height + 7u) / 8u);
}

std::uint8_t* read_group(std::uint8_t group, std::uint8_t n) {
  if (group == 0 || n >= PICTURE_STORE_SLOTS) return nullptr;
  std::uint32_t size = 0;
  // The lower bound guarantees that the whole header can be read from the block; the upper one
  // limits what a stored size can make us allocate.
  if (pmm_record_size(group, n, &size) != PMM_OK || size < PICTURE_STORE_HEADER || size > kRecordMax) return nullptr;
  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (rec == nullptr) return nullptr;
  const bool read = pmm_record_read(group, n, 0, static_cast<std::int32_t>(size), rec) == PMM_OK;
  // Sizes beyond 96 x 65 come back as 0 from these two, so the zero test below also rejects
  // oversized pictures. Further frames are accepted, but only the first one's pixels are checked
  // for.
  const std::uint16_t w = picture_store_width(rec), h = picture_store_height(rec);
  // The pixels the header promises must be there.
  if (!read || w == 0 || h == 0 || load_le32(rec + kFramesAt) < 1 ||
      PICTURE_STORE_HEADER + page_bytes(w, h) > size) {
    os_mem_free(rec);
    return nullptr;
  }
  return rec;
}

// A new, cleared one-frame record of a width x height picture; null for a size the screen
// cannot show or no room.
std::uint8_t* record_new(std::uint16_t width, std::uint16_t height) {
  if (width == 0 || height == 0 || width > 96 || height > 65) return nullptr;
  const std::size_t pages = page_bytes(width, height);
  const std::size_t size = PICTURE_STORE_HEADER + pages;
  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (rec == nullptr) return nullptr;
  // pixel_set only ever sets bits, so the pixels must start at zero. This also clears the reserved
  // bytes and the frame header, which nothing fills in later.
  std::memset(rec, 0, size);
  store_le16(rec, PICTURE_STORE_VALUE);
  store_le32(rec + kWidthAt, width);
  store_le32(rec + kHeightAt, height);
  store_le32(rec + kWord20At, 0);
  store_le32(rec + kFramesAt, 1);
  // The frame size counts the frame's own 4-byte header: 288 bytes of pixels are stored as 292.
  store_le32(rec + kFrameSizeAt, static_cast<std::uint32_t>(pages + kFrameHeader));
  return rec;
}

// Does no bounds check; callers loop within the size they gave record_new. In a 24-wide picture,
// (5, 10) is bit 2 of pixel byte 5 + 24 * 1 = 29.
void pixel_set(std::uint8_t* rec, int x, int y) {
  const int w = picture_store_width(rec);
  rec[PICTURE_STORE_HEADER + static_cast<std::size_t>(x + w * (y / 8))] |= static_cast<std::uint8_t>(1u << (y % 8));
}

// Rows: one bit per pixel, most significant first, rows running on without padding.
std::uint8_t* record_from_rows(const std::uint8_t* rows, std::uint16_t width, std::uint16_t height) {
  std::uint8_t* rec = rows != nullptr ? record_new(width, height) : nullptr;
  if (rec == nullptr) return nullptr;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The bit index runs across row ends. At width 24, (23, 2) is bit 71, the lowest bit of byte
      // 8.
      const std::size_t bit = static_cast<std::size_t>(y) * width + x;
      if ((rows[bit / 8] >> (7 - bit % 8) & 1) != 0) pixel_set(rec, x, y);
    }
  return rec;
}

std::uint8_t* record_from_image(const GfxImage* image, std::uint16_t width, std::uint16_t height) {
  // An id the image table lacks answers its blank pixel.
  if (image == nullptr || image->data == nullptr || image->width != width || image->height != height) return nullptr;
  std::uint8_t* rec = record_new(width, height);
  // Image data is already in pages of 8 rows, so it is copied as it stands. The exact size match
  // above keeps the copy length right for both blocks.
  if (rec != nullptr) std::memcpy(rec + PICTURE_STORE_HEADER, image->data, page_bytes(width, height));
  return rec;
}

std::uint8_t* stored_picture(std::uint8_t index) {
  const ProfileHooks& hooks = profile_hooks();
  if (hooks.picture_message_read == nullptr) return nullptr;
  PictureMessageRecord* r = hooks.picture_message_read(index);
  if (r == nullptr) return nullptr;
  std::uint8_t* rec = nullptr;
  // A picture message with a text only has nothing to show.
  if (r->picture != nullptr && r->picture->pixels != nullptr)
    rec = record_from_rows(r->picture->pixels, r->picture->width, r->picture->height);
  // The record holds its own copy of the pixels, so the message can go whether or not a picture
  // was made.
  picture_message_free(r);
  return rec;
}

// The clock face at the clock's time of day, its middle cut out to the saver window's size.
std::uint8_t* analog_clock() {
  const ProfileHooks& hooks = profile_hooks();
  const std::int32_t now = hooks.clock_seconds != nullptr ? hooks.clock_seconds() : rtc_time_get();
  if (now == RTC_NONE) return nullptr;
  // The remainder of a negative time is negative, hence the second step: -60 becomes 86340, which
  // is 23:59.
  const std::int32_t day = (now % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  MonoBitmap* face = clock_face_compose(
      ClockTime{static_cast<std::uint8_t>(day / 3600), static_cast<std::uint8_t>(day / 60 % 60)});
  if (face == nullptr) return nullptr;
  // A face smaller than the window keeps its own size, so the record may be smaller than 72 x 43
  // but never larger.
  const int w = std::min<int>(face->width, SAVER_CLOCK_WIDTH), h = std::min<int>(face->height, SAVER_CLOCK_HEIGHT);
  const int left = (face->width - w) / 2, top = (face->height - h) / 2;
  std::uint8_t* rec = record_new(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
  if (rec != nullptr)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (mono_bitmap_pixel(face, left + x, top + y) != 0) pixel_set(rec, x, y);
  mono_bitmap_free(face);
  return rec;
}

}  // namespace

// The range test comes before the narrowing: a stored 65600 would otherwise be cut to a plausible
// 64.
std::uint16_t picture_store_width(const std::uint8_t* r) {
  const std::uint32_t w = load_le32(r + kWidthAt);
  return static_cast<std::uint16_t>(w <= 96 ? w : 0);
}
std::uint16_t picture_store_height(const std::uint8_t* r) {
  const std::uint32_t h = load_le32(r + kHeightAt);
  return static_cast<std::uint16_t>(h <= 65 ? h : 0);
}
bool picture_store_pixel(const std::uint8_t* r, int x, int y) {
  const int w = picture_store_width(r), h = picture_store_height(r);
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  return (r[PICTURE_STORE_HEADER + static_cast<std::size_t>(x + w * (y / 8))] >> (y % 8) & 1) != 0;
}
// Counts one frame only. For a record from record_new this is exactly the allocated size, which is
// why the writers can pass it on.
std::size_t picture_store_record_size(const std::uint8_t* r) {
  return PICTURE_STORE_HEADER + page_bytes(picture_store_width(r), picture_store_height(r));
}

std::uint8_t* picture_store_read(std::uint8_t kind, std::uint8_t n) { return read_group(group_of(kind), n); }

bool picture_store_write_rows(std::uint8_t kind, std::uint8_t n, const std::uint8_t* rows, std::uint16_t width,
                              std::uint16_t height) {
  const std::uint8_t group = group_of(kind);
  if (group == 0 || n >= PICTURE_STORE_SLOTS) return false;
  std::uint8_t* rec = record_from_rows(rows, width, height);
  if (rec == nullptr) return false;
  std::uint8_t ticket = 0;
  // The record call takes the block over on every path.
  return pmm_record_write(group, n, rec, static_cast<std::uint32_t>(picture_store_record_size(rec)), &ticket) == PMM_OK;
}

std::uint8_t* ui_picture_load(std::uint8_t group, std::uint8_t n) { return read_group(group, n); }

std::uint8_t* picture_store_builtin(std::uint8_t n) {
  if (n >= PICTURE_STORE_SLOTS) return nullptr;
  // The image must be exactly 72 x 28, otherwise the slot has no built-in picture. Slot 3 uses
  // image 967.
  return record_from_image(ui_image_get(static_cast<std::uint16_t>(PICTURE_STORE_BUILTIN_IMAGE + n)),
                           PICTURE_STORE_MAX_WIDTH, PICTURE_STORE_MAX_HEIGHT);
}

std::uint8_t* saver_picture_build(std::uint8_t kind) {
  if (kind <= SAVER_KIND_STORED_LAST) return stored_picture(kind);
  if (kind >= SAVER_KIND_USER_FIRST && kind < SAVER_KIND_USER_FIRST + PICTURE_STORE_SLOTS) {
    const auto n = static_cast<std::uint8_t>(kind - SAVER_KIND_USER_FIRST);
    std::uint8_t* rec = read_group(PICTURE_STORE_GROUP_USER, n);
    // read_group gives null for a rejected record as well as a missing one, so the built-in
    // picture covers both. Kind 22 reads slot 2 and falls back to image 966.
    return rec != nullptr ? rec : picture_store_builtin(n);
  }
  if (kind == SAVER_KIND_ANALOG) return analog_clock();
  if (kind == SAVER_KIND_DIGITAL) {
    const GfxImage* image = ui_image_get(SAVER_DIGITAL_IMAGE);
    return image != nullptr ? record_from_image(image, SAVER_CLOCK_WIDTH, SAVER_CLOCK_HEIGHT) : nullptr;
  }
  return nullptr;
}

// Converts pages back to unpadded rows. The length is cleared first, so every null return leaves
// it at 0; a full 72 x 28 picture gives 4 + 252 = 256 bytes.
std::uint8_t* saver_picture_export(std::uint8_t kind, std::size_t* length) {
  *length = 0;
  std::uint8_t* rec = saver_picture_build(kind);
  if (rec == nullptr) return nullptr;
  const std::uint16_t w = picture_store_width(rec), h = picture_store_height(rec);
  // The digital clock, 43 rows high, is refused here. The limits also let width and height fit
  // their single bytes.
  if (w > PICTURE_STORE_MAX_WIDTH || h > PICTURE_STORE_MAX_HEIGHT) {
    os_mem_free(rec);
    return nullptr;
  }
  // The peer reads an OTA bitmap: rows run on without padding.
  const std::size_t bytes = 4 + (static_cast<std::size_t>(w) * h + 7u) / 8u;
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(bytes));
  if (out != nullptr) {
    std::memset(out, 0, bytes);
    out[0] = 0;
    out[1] = static_cast<std::uint8_t>(w);
    out[2] = static_cast<std::uint8_t>(h);
    out[3] = 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t bit = static_cast<std::size_t>(y) * w + x;
        if (picture_store_pixel(rec, x, y)) out[4 + bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      }
    *length = bytes;
  }
  os_mem_free(rec);
  return out;
}

// Stores a snapshot: an analog clock keeps the time of this call, and later changes to a user slot
// do not reach the copy.
bool saver_picture_store(std::uint8_t n, std::uint8_t kind) {
  if (n >= PICTURE_STORE_SLOTS) return false;
  std::uint8_t* rec = saver_picture_build(kind);
  if (rec == nullptr) return false;
  std::uint8_t ticket = 0;
  return pmm_record_write(PICTURE_STORE_GROUP_SAVER, n, rec, static_cast<std::uint32_t>(picture_store_record_size(rec)),
                          &ticket) == PMM_OK;
}
