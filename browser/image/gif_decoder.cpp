// GIF to 1-bit page frames. One pass over the blocks serves both the size query (image data
// skipped) and the decoding; every read is bounded by the data, every LZW code by the table and
// every pixel by its image and frame, so a hostile file fails cleanly.
#include <array>
#include <bitset>
#include <cstring>
#include <memory>

#include "browser/image/image_decoders.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint8_t GIF_EXTENSION = 0x21;
constexpr std::uint8_t GIF_IMAGE = 0x2C;
constexpr std::uint8_t GIF_TRAILER = 0x3B;
constexpr std::uint8_t GIF_LABEL_CONTROL = 0xF9;
constexpr std::uint8_t GIF_LABEL_PLAIN_TEXT = 0x01;
constexpr std::uint8_t GIF_LABEL_APPLICATION = 0xFF;
constexpr std::uint8_t GIF_COLOUR_TABLE = 0x80;
constexpr std::uint8_t GIF_INTERLACED = 0x40;
constexpr unsigned GIF_MIN_CODE_SIZE_LOW = 2;
constexpr unsigned GIF_MIN_CODE_SIZE_HIGH = 12;
constexpr std::size_t GIF_SUB_BLOCK_MAX = 255;
constexpr std::size_t GIF_PLAIN_TEXT_HEADER = 13;
constexpr std::size_t GIF_APPLICATION_ID = 11;
// Disposal methods as the packed byte holds them (bits 2-4 in place).
constexpr std::uint8_t GIF_DISPOSAL_MASK = 0x1C;
constexpr std::uint8_t GIF_DISPOSE_LEAVE = 4;
constexpr std::uint8_t GIF_DISPOSE_BACKGROUND = 8;
constexpr std::uint8_t GIF_DISPOSE_PREVIOUS = 12;

using DarkTable = std::bitset<256>;

// State of one pass, made afresh by run. data and info stay the caller's. disposal and delay keep
// their values until the next control block, while transparent lasts for one image.
struct GifContext {
  const std::uint8_t* data;
  std::size_t length;
  std::size_t pos;
  GifInfo* info;
  int background;   // -1: none
  int transparent;  // -1: none
  std::uint8_t disposal;
  std::uint8_t previous_disposal;
  DarkTable global_dark;
  DarkTable local_dark;
  std::array<std::uint8_t, GIF_SUB_BLOCK_MAX> block;
  std::size_t block_length;
  std::size_t block_pos;
  // Set by next_code at the zero-length block, so decode_lzw can tell image data that ended from a
  // file that was cut short.
  bool blocks_ended;
  std::uint16_t left, top, width, height;
  std::uint8_t packed;
  std::uint16_t delay;
  // Entry n stands for the string of code prefix[n] followed by the colour suffix[n]; plain
  // colours are not stored.
  std::array<std::uint16_t, GIF_LZW_TABLE_CODES> prefix;
  std::array<std::uint8_t, GIF_LZW_TABLE_CODES> suffix;
  std::array<std::uint8_t, GIF_LZW_TABLE_CODES> stack;
  std::size_t frame_offset;
  std::size_t pixel;  // pixels of the current image written so far
  std::array<std::uint16_t, IMAGE_SCREEN_HEIGHT> row_map;
};

bool read_u8(GifContext& c, std::uint8_t* v) {
  if (c.pos >= c.length) return false;
  *v = c.data[c.pos++];
  return true;
}

bool read_u16(GifContext& c, std::uint16_t* v) {
  if (c.pos > c.length || c.length - c.pos < 2) return false;
  *v = load_le16(c.data + c.pos);
  c.pos += 2;
  return true;
}

// Comparing n with what is left, rather than adding it to pos first, cannot overflow.
bool skip(GifContext& c, std::size_t n) {
  if (c.pos > c.length || c.length - c.pos < n) return false;
  c.pos += n;
  return true;
}

// Follows the length bytes to the closing zero: 03 a b c 00 moves pos by five, 00 alone by one.
bool skip_sub_blocks(GifContext& c) {
  for (;;) {
    std::uint8_t n = 0;
    if (!read_u8(c, &n)) return false;
    if (n == 0) return true;
    if (!skip(c, n)) return false;
  }
}

// Reads a colour table of `entries` and marks every entry that is not pure white.
bool read_colour_table(GifContext& c, std::size_t entries, DarkTable& dark) {
  for (std::size_t i = 0; i < entries; ++i) {
    if (!skip(c, 3)) return false;
    const std::uint8_t* rgb = c.data + c.pos - 3;
    if (rgb[0] != 255 || rgb[1] != 255 || rgb[2] != 255) dark.set(i);
  }
  return true;
}

// Called with pos on the label. Only a control block leaves anything behind, for the image that
// follows; the other kinds are stepped over.
bool read_extension(GifContext& c) {
  std::uint8_t label = 0;
  if (!read_u8(c, &label)) return false;
  switch (label) {
    case GIF_LABEL_CONTROL: {
      std::uint8_t size = 0, packed = 0, index = 0;
      std::uint16_t delay = 0;
      if (!read_u8(c, &size) || !read_u8(c, &packed) || !read_u16(c, &delay) || !read_u8(c, &index)) return false;
      c.transparent = (packed & 1) ? index : -1;
      c.disposal = packed & GIF_DISPOSAL_MASK;
      c.delay = delay;
      // The block may say it is longer than the four bytes read.
      if (size > 4 && !skip(c, size - 4u)) return false;
      return skip_sub_blocks(c);
    }
    case GIF_LABEL_PLAIN_TEXT:
      return skip(c, GIF_PLAIN_TEXT_HEADER) && skip_sub_blocks(c);
    case GIF_LABEL_APPLICATION:
      // The identifier's block, then its data (a NETSCAPE2.0 loop count is not used).
      return skip(c, 1 + GIF_APPLICATION_ID) && skip_sub_blocks(c);
    default:
      return skip_sub_blocks(c);
  }
}

// Next `bits` of the image data, least significant bit first across the sub-blocks. False
// when the data or the sub-blocks run out.
struct BitReader {
  // Codes have at most 13 bits, so at most 12 are waiting when a byte is added and acc never holds
  // more than 20.
  std::uint32_t acc = 0;
  unsigned count = 0;
};

// Bytes 0x0C 0x51 read three bits at a time give 4, 1, 4, 0, 5; the third code takes two bits from
// the first byte and one from the second.
bool next_code(GifContext& c, BitReader& r, unsigned bits, unsigned* code) {
  while (r.count < bits) {
    if (c.block_pos == c.block_length) {
      if (c.blocks_ended) return false;
      std::uint8_t n = 0;
      if (!read_u8(c, &n)) return false;
      if (n == 0) {
        c.blocks_ended = true;
        return false;
      }
      if (!skip(c, n)) return false;
      std::memcpy(c.block.data(), c.data + c.pos - n, n);
      c.block_length = n;
      c.block_pos = 0;
    }
    r.acc |= static_cast<std::uint32_t>(c.block[c.block_pos++]) << r.count;
    r.count += 8;
  }
  *code = r.acc & ((1u << bits) - 1);
  r.acc >>= bits;
  r.count -= bits;
  return true;
}

// Places the next colour index in stream order. The count also runs in a size query, where nothing
// is written.
void put_pixel(GifContext& c, std::uint8_t index) {
  const std::size_t n = c.pixel++;
  if (!c.info->output) return;
  // Surplus pixels are dropped. An image without width or height also returns here, before the
  // division by width.
  if (n >= static_cast<std::size_t>(c.width) * c.height) return;
  if (index == c.transparent) return;
  const std::size_t x = c.left + n % c.width;
  const std::size_t y = c.top + c.row_map[n / c.width];
  const std::size_t screen_w = c.info->width;
  if (x >= screen_w || y >= c.info->height) return;
  // On a 96-wide screen pixel (5, 10) is bit 2 of bitmap byte 5 + 96 = 101.
  std::uint8_t& byte = c.info->output[c.frame_offset + IMAGE_FRAME_HEADER_BYTES + x + (y / 8) * screen_w];
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (y % 8));
  // Both branches write, as a white pixel must clear a black one carried over from the previous
  // frame.
  if (c.local_dark.test(index)) {
    byte |= bit;
  } else {
    byte &= static_cast<std::uint8_t>(~bit);
  }
}

// Runs one image's code stream and hands the colours to put_pixel. With min_size 2, codes 0 to 3
// are colours, 4 clears, 5 ends, 6 is the first free entry, and codes start 3 bits wide.
bool decode_lzw(GifContext& c, unsigned min_size) {
  const unsigned clear = 1u << min_size;
  const unsigned end = clear + 1;
  unsigned size = min_size + 1;
  unsigned next = clear + 2;
  int prev = -1;
  std::uint8_t first = 0;  // first colour of the previous string
  BitReader r;
  c.block_length = c.block_pos = 0;
  c.blocks_ended = false;
  for (;;) {
    unsigned code = 0;
    if (!next_code(c, r, size, &code)) {
      // Image data that stops without an end code is taken as it stands.
      if (c.blocks_ended) return true;
      return false;
    }
    if (code == clear) {
      // Old entries need no wiping, since codes from next up are not followed. With prev at -1 the
      // next code starts a string without adding an entry.
      size = min_size + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) break;
    if (prev < 0) {
      // With no string before it, a code must be a plain colour. The limit of 255 matters for
      // min_size above 8, where clear is larger than 256.
      if (code >= clear || code > 255) return false;
      first = static_cast<std::uint8_t>(code);
      put_pixel(c, first);
      prev = static_cast<int>(code);
      continue;
    }
    if (code > next) return false;
    // Unwind the string of `code` (or of prev plus its first colour) onto the stack.
    std::size_t depth = 0;
    unsigned walk = code;
    // The stream may use the entry that is only about to be added. Pixels 1 1 1 with min_size 2
    // can come as 4, 1, 6: here 6 equals next, so it means the previous string, 1, plus its own
    // first colour, giving 1 1.
    if (code == next) {
      c.stack[depth++] = first;
      walk = static_cast<unsigned>(prev);
    }
    // An entry's prefix is a lower code than the entry itself, so the walk ends at a plain colour.
    // It meets the string's last colour first, hence the stack.
    while (walk >= clear) {
      if (walk >= next || depth >= c.stack.size()) return false;
      c.stack[depth++] = c.suffix[walk];
      walk = c.prefix[walk];
    }
    if (walk > 255 || depth >= c.stack.size()) return false;
    c.stack[depth++] = static_cast<std::uint8_t>(walk);
    first = static_cast<std::uint8_t>(walk);
    while (depth > 0) put_pixel(c, c.stack[--depth]);
    // Must precede the writes, as the table ends at entry 1023. A full table followed by another
    // string instead of a clear code is refused here.
    if (next >= GIF_LZW_TABLE_CODES) return false;
    c.prefix[next] = static_cast<std::uint16_t>(prev);
    c.suffix[next] = first;
    ++next;
    // Adding entry 7 makes next 8, which 3 bits cannot hold, so the following code is read with 4.
    if (next == (1u << size) && size < GIF_LZW_MAX_BITS) ++size;
    prev = static_cast<int>(code);
  }
  if (c.blocks_ended) return true;
  // The rest of the image's sub-blocks (the current one is already consumed).
  return skip_sub_blocks(c);
}

// Sets or clears the current image's rectangle in the current frame. It checks no bounds itself
// and relies on read_image having checked the rectangle and the capacity.
void fill_area(GifContext& c, bool dark) {
  const std::size_t w = c.info->width;
  std::uint8_t* bitmap = c.info->output + c.frame_offset + IMAGE_FRAME_HEADER_BYTES;
  for (std::size_t y = c.top; y < static_cast<std::size_t>(c.top) + c.height; ++y)
    for (std::size_t x = c.left; x < static_cast<std::size_t>(c.left) + c.width; ++x) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << (y % 8));
      std::uint8_t& byte = bitmap[x + (y / 8) * w];
      byte = dark ? (byte | bit) : (byte & static_cast<std::uint8_t>(~bit));
    }
}

// Maps stored rows to picture rows. An interlaced image 10 rows high gives 0, 8, 4, 2, 6, 1, 3, 5,
// 7, 9.
void build_row_map(GifContext& c) {
  c.row_map.fill(0xFF);
  std::size_t i = 0;
  if (c.packed & GIF_INTERLACED) {
    static constexpr std::array<std::pair<unsigned, unsigned>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (auto [start, step] : passes)
      for (unsigned row = start; row < c.height; row += step) c.row_map[i++] = static_cast<std::uint16_t>(row);
  } else {
    for (unsigned row = 0; row < c.height; ++row) c.row_map[i++] = static_cast<std::uint16_t>(row);
  }
}

// Reads one image, from just after its 0x2C, into one more frame. The rectangle is checked before
// it is used to address pixels, the capacity before the frame is written, and the starting picture
// is laid down before the LZW pixels go over it.
bool read_image(GifContext& c) {
  if (!read_u16(c, &c.left) || !read_u16(c, &c.top) || !read_u16(c, &c.width) || !read_u16(c, &c.height) ||
      !read_u8(c, &c.packed))
    return false;
  const std::uint32_t sw = c.info->width, sh = c.info->height;
  if (c.left >= sw || c.top >= sh || c.width > sw || c.height > sh ||
      static_cast<std::uint32_t>(c.left) + c.width > sw || static_cast<std::uint32_t>(c.top) + c.height > sh)
    return false;
  c.local_dark = c.global_dark;
  if (c.packed & GIF_COLOUR_TABLE) {
    if (!read_colour_table(c, std::size_t{2} << (c.packed & 7), c.local_dark)) return false;
  }
  std::uint8_t min_size = 0;
  if (!read_u8(c, &min_size)) return false;
  if (min_size < GIF_MIN_CODE_SIZE_LOW || min_size > GIF_MIN_CODE_SIZE_HIGH) return false;
  // A 96 x 65 frame takes 96 * 9 + 4 = 868 bytes, so four frames (3472) pass and a fifth (4340) is
  // refused. The limit also keeps the count within 16 bits, as the smallest frame has 5 bytes.
  const std::uint64_t frames = static_cast<std::uint64_t>(c.info->frame_count) + 1;
  if (frames * c.info->frame_size > GIF_MAX_DECODED_BYTES) return false;
  c.frame_offset = static_cast<std::size_t>(c.info->frame_count) * c.info->frame_size;
  c.info->frame_count = static_cast<std::uint16_t>(frames);
  // The size query runs the LZW stream too, so a file that cannot be decoded gets no size.
  if (!c.info->output) {
    if (!decode_lzw(c, min_size)) return false;
  } else {
    if (c.frame_offset + c.info->frame_size > c.info->capacity) return false;
    build_row_map(c);
    std::uint8_t* frame = c.info->output + c.frame_offset;
    // The disposal of the frame before shapes the start of this one. run has zeroed the output, so
    // a frame that gets no copy or fill starts white.
    switch (c.previous_disposal) {
      case GIF_DISPOSE_LEAVE:
        if (c.frame_offset > 0)
          std::memcpy(frame + IMAGE_FRAME_HEADER_BYTES, frame - c.info->frame_size + IMAGE_FRAME_HEADER_BYTES,
                      c.info->frame_size - IMAGE_FRAME_HEADER_BYTES);
        break;
      case GIF_DISPOSE_BACKGROUND:
        if (c.background >= 0 && c.transparent < 0) fill_area(c, c.global_dark.test(static_cast<std::size_t>(c.background)));
        break;
      case GIF_DISPOSE_PREVIOUS:
        fill_area(c, false);
        break;
      default:
        break;
    }
    store_le16(frame, c.delay < GIF_MIN_DELAY ? GIF_MIN_DELAY : c.delay);
    store_le16(frame + 2, 0);
    c.pixel = 0;
    if (!decode_lzw(c, min_size)) return false;
  }
  // Transparency must not leak into an image without a control block of its own. The disposal is
  // handed on only now, as it applies when the next image starts.
  c.transparent = -1;
  c.previous_disposal = c.disposal;
  return true;
}

bool run(const std::uint8_t* data, std::size_t length, GifInfo* info) {
  if (!data || !info) return false;
  // The signature and the logical screen are checked before anything is allocated.
  constexpr std::size_t kHeader = 13;
  if (length < kHeader || std::memcmp(data, "GIF", 3) != 0) return false;
  const std::uint16_t sw = load_le16(data + 6), sh = load_le16(data + 8);
  if (sw == 0 || sh == 0 || sw > IMAGE_SCREEN_WIDTH || sh > IMAGE_SCREEN_HEIGHT ||
      image_frame_bytes(sw, sh) > GIF_MAX_DECODED_BYTES)
    return false;
  // About 3.4 kB: on the heap, as the handset keeps it.
  auto c = std::make_unique<GifContext>();
  c->data = data;
  c->length = length;
  c->pos = 0;
  c->info = info;
  c->background = -1;
  c->transparent = -1;
  c->disposal = c->previous_disposal = 0;
  c->delay = 0;
  // Up to here info is untouched. A later failure can leave it partly filled, so its fields count
  // only when the result is true.
  info->frame_count = 0;
  info->reserved = 0;
  if (length < 3 || std::memcmp(data, "GIF", 3) != 0) return false;
  c->pos = 6;  // the version is not looked at
  std::uint8_t packed = 0, background = 0, aspect = 0;
  if (!read_u16(*c, &info->width) || !read_u16(*c, &info->height) || !read_u8(*c, &packed) ||
      !read_u8(*c, &background) || !read_u8(*c, &aspect))
    return false;
  // Checked before anything depends on the screen's size.
  if (info->width == 0 || info->height == 0 || info->width > IMAGE_SCREEN_WIDTH || info->height > IMAGE_SCREEN_HEIGHT)
    return false;
  const std::uint64_t frame_size = image_frame_bytes(info->width, info->height);
  if (frame_size > GIF_MAX_DECODED_BYTES) return false;
  info->frame_size = static_cast<std::uint16_t>(frame_size);
  if (packed & GIF_COLOUR_TABLE) {
    // Without a global table the background stays -1 and read_image does not fill with it. A
    // packed byte of 0x81 means 2 << 1 = 4 entries.
    c->background = background;
    if (!read_colour_table(*c, std::size_t{2} << (packed & 7), c->global_dark)) return false;
  }
  if (info->output) std::memset(info->output, 0, info->capacity);
  // Each round takes at least one byte, so the loop ends. Only the trailer gives success: running
  // out of data fails, and a byte that opens no known block is stepped over.
  for (;;) {
    std::uint8_t b = 0;
    if (!read_u8(*c, &b)) return false;
    if (b == GIF_TRAILER) return true;
    if (b == GIF_EXTENSION) {
      if (!read_extension(*c)) return false;
    } else if (b == GIF_IMAGE) {
      if (!read_image(*c)) return false;
    }
  }
}

}  // namespace

// The zeroed info has no output, so run checks and counts without writing. A well-formed file
// without images gives 0 too, as its frame count is 0.
std::uint32_t gif_size(const std::uint8_t* data, std::size_t length) {
  GifInfo info{};
  if (!run(data, length, &info)) return 0;
  return static_cast<std::uint32_t>(info.frame_count) * info.frame_size;
}

bool gif_decode(const std::uint8_t* data, std::size_t length, GifInfo* info) { return run(data, length, info); }
