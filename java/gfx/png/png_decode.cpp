/*
 * Walks a PNG's chunks in order, checking each length and CRC before the contents are used, and
 * gathers the state in one Decoder. The header sizes the sink and loads a grey ramp for grey
 * images; PLTE and tRNS then pass colours on to the sink. The first IDAT decodes the whole image
 * at once, so colours that are to affect its rows have to come before it. That step goes over the
 * IDAT run twice, first to check and add up the chunks, then to feed the inflater, after which it
 * unfilters in place and hands out the rows.
 */
#include "java/gfx/png/png_decode.h"

#include <array>
#include <cstddef>

#include "java/gfx/png/png_crc.h"
#include "java/vm/jar.h"

namespace {

using u64 = std::uint64_t;

constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

// Packs the letters big-endian, the order in which read_be32 delivers a type, so chunk types
// compare as plain integers.
constexpr std::uint32_t chunk(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}
constexpr std::uint32_t kIHDR = chunk("IHDR"), kPLTE = chunk("PLTE"), kTRNS = chunk("tRNS"), kIDAT = chunk("IDAT"),
                        kIEND = chunk("IEND");
// A chunk length above this is invalid in PNG.
constexpr std::uint32_t kMaxChunk = 0x7FFFFFFFu;
constexpr std::size_t kMaxPaletteBytes = 768;
// zlib's two header bytes and its Adler-32 trailer around the deflate data.
constexpr std::uint32_t kZlibHeader = 2, kZlibTrailer = 4;

// First column and row of a pass in the image, and the steps between its pixels.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

struct Header {
  std::uint32_t width = 0, height = 0;
  std::uint8_t depth = 0, colour = 0, compression = 0, filter = 0, interlace = 0;
  bool valid = false;
};

// The default covers grey and palette images, which have one sample per pixel. Other colour types
// never get here, because header() runs header_valid first.
int channels_of(int colour) {
  switch (colour) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Palette indexes must fit a byte, hence the limit of 8 bits for type 3. Types with several
// channels have whole-byte samples only, which sample() and the filter distance rely on.
bool header_valid(const Header& h) {
  if (h.compression != 0 || h.filter != 0 || h.interlace > 1) return false;
  const int d = h.depth;
  if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) return false;
  switch (h.colour) {
    case 0: return true;
    case 2:
    case 4:
    case 6: return d >= 8;
    case 3: return d <= 8;
    default: return false;
  }
}

// Geometry of one pass of the unpacked data (the plain image is one pass).
struct PassData {
  std::uint32_t width = 0, height = 0;
  u64 row_bytes = 0;  // without the filter byte
  u64 offset = 0;     // of its first filter byte in the buffer
};

// State of one decode. header() fills h and channels, layout() fills the passes; src, sink and
// memory are borrowed from the caller.
struct Decoder {
  PngSource* src;
  ImageSink* sink;
  const PngMemory* memory;
  Header h;
  std::array<std::uint32_t, IMAGE_SINK_PALETTE_SIZE> palette{};
  int palette_count = 0;
  bool has_palette = false;
  // Set after the first IDAT run. From then on a PLTE is refused and further IDAT chunks are
  // stepped over after their CRC check.
  bool image_done = false;
  int channels = 1;
  std::array<PassData, 7> passes{};
  int pass_count = 1;
};

// Rounds up to whole bytes, since each row starts on a byte boundary: 11 pixels of 1 bit give (11
// + 7) / 8 = 2.
u64 row_bytes_of(const Header& h, u64 width) {
  return (width * u64(channels_of(h.colour)) * h.depth + 7) / 8;
}

// Lays out the passes; the unpacked size, computed in 64 bits.
u64 layout(Decoder& d) {
  u64 at = 0;
  if (d.h.interlace == 0) {
    d.pass_count = 1;
    d.passes[0] = {d.h.width, d.h.height, row_bytes_of(d.h, d.h.width), 0};
    return u64(d.h.height) * (1 + d.passes[0].row_bytes);
  }
  d.pass_count = 7;
  for (std::size_t p = 0; p < kAdam7.size(); ++p) {
    const Pass& a = kAdam7[p];
    PassData& pd = d.passes[p];
    // Rounded-up count of the pixels the pass takes from a row: width 11 in the second pass gives
    // (11 - 4 + 7) / 8 = 1. The comparison keeps the unsigned subtraction from wrapping when the
    // image ends before the pass starts.
    pd.width = d.h.width > a.x0 ? (d.h.width - a.x0 + a.dx - 1) / a.dx : 0;
    pd.height = d.h.height > a.y0 ? (d.h.height - a.y0 + a.dy - 1) / a.dy : 0;
    // A pass without pixels has no rows and so no filter bytes either. Zeroing both sides lets
    // image_data test the width alone.
    if (pd.width == 0 || pd.height == 0) pd.width = pd.height = 0;
    pd.row_bytes = row_bytes_of(d.h, pd.width);
    pd.offset = at;
    at += u64(pd.height) * (pd.width ? 1 + pd.row_bytes : 0);
  }
  return at;
}

// Picks the neighbour closest to a + b - c; on a tie the left one wins, then the one above. With a
// = 50, b = 60, c = 55 the estimate is 55, the distances are 5, 5 and 0, and c is returned.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return std::uint8_t(a);
  return std::uint8_t(pb <= pc ? b : c);
}

// Undoes the filters of one pass in place; false for an unknown filter type.
bool unfilter(std::uint8_t* data, const PassData& pd, std::size_t bpp) {
  const std::size_t n = std::size_t(pd.row_bytes);
  const std::uint8_t* prev = nullptr;
  for (std::uint32_t y = 0; y < pd.height; ++y) {
    std::uint8_t* row = data + std::size_t(pd.offset) + std::size_t(y) * (n + 1);
    const std::uint8_t type = row[0];
    std::uint8_t* r = row + 1;
    for (std::size_t i = 0; i < n; ++i) {
      // Neighbours outside the pass count as 0. The left one is bpp bytes back, so a byte is
      // predicted from the same byte of the previous pixel.
      const int a = i >= bpp ? r[i - bpp] : 0;
      const int b = prev ? prev[i] : 0;
      const int c = prev && i >= bpp ? prev[i - bpp] : 0;
      switch (type) {
        case 0: break;
        case 1: r[i] = std::uint8_t(r[i] + a); break;
        case 2: r[i] = std::uint8_t(r[i] + b); break;
        // The sum is taken in int, so 200 and 100 average to 150; a byte sum would have wrapped
        // before the halving.
        case 3: r[i] = std::uint8_t(r[i] + (a + b) / 2); break;
        case 4: r[i] = std::uint8_t(r[i] + paeth(a, b, c)); break;
        default: return false;
      }
    }
    // The next row is predicted from restored bytes, so rows have to be undone from top to bottom.
    prev = r;
  }
  return true;
}

// Sample c of pixel x of an unfiltered row, reduced to 8 bits (the high byte of 16) or, below
// 8 bits, unpacked to its value.
int sample(const Decoder& d, const std::uint8_t* row, std::uint32_t x, int c) {
  const int depth = d.h.depth;
  if (depth < 8) {
    // Depths below 8 occur only with one channel, so c plays no part. Pixels fill a byte from its
    // high bits: at depth 2, pixel 5 starts at bit 10, which is byte 1 with shift 8 - 2 - 2 = 4.
    const u64 bit = u64(x) * u64(depth);
    const int shift = 8 - depth - int(bit % 8);
    return (row[bit / 8] >> shift) & ((1 << depth) - 1);
  }
  const u64 k = u64(x) * u64(d.channels) + u64(c);
  return row[depth == 16 ? k * 2 : k];
}

// Gathers each image row from the unfiltered passes and sends the rows from top to bottom. The row
// buffer holds four samples for each of PNG_MAX_SIDE pixels, which is enough because header() has
// limited the width.
void emit(Decoder& d, const std::uint8_t* data) {
  std::array<std::uint8_t, PNG_MAX_SIDE * 4> row{};
  // Grey samples go out as palette indexes too: header() has loaded a grey ramp indexed by the
  // sample value.
  const bool indexed = d.h.colour == 0 || d.h.colour == 3;
  for (std::uint32_t y = 0; y < d.h.height; ++y) {
    for (std::uint32_t x = 0; x < d.h.width; ++x) {
      // The pass holding this pixel and its place there.
      std::size_t p = 0;
      std::uint32_t px = x, py = y;
      if (d.pass_count == 7) {
        for (p = 0; p < kAdam7.size(); ++p) {
          const Pass& a = kAdam7[p];
          // The seven passes split the 8 x 8 tile without gaps or overlap, so the loop always
          // breaks with p below 7. Pixel (6, 4) is found in kAdam7[3], at column (6 - 2) / 4 = 1
          // and row 4 / 4 = 1.
          if (x % a.dx == a.x0 && y % a.dy == a.y0) break;
        }
        px = (x - kAdam7[p].x0) / kAdam7[p].dx;
        py = (y - kAdam7[p].y0) / kAdam7[p].dy;
      }
      const PassData& pd = d.passes[p];
      const std::uint8_t* r = data + std::size_t(pd.offset) + std::size_t(py) * std::size_t(pd.row_bytes + 1) + 1;
      for (int c = 0; c < d.channels; ++c) row[std::size_t(x) * std::size_t(d.channels) + std::size_t(c)] =
          std::uint8_t(sample(d, r, px, c));
    }
    const int w = int(d.h.width);
    // Only types 2, 4 and 6 reach the colour writer: all but 4 carry red, green and blue, and all
    // but 2 carry alpha.
    if (indexed)
      d.sink->ops->write_palette_row(d.sink, int(y), row.data(), w);
    else
      d.sink->ops->write_colour_row(d.sink, int(y), row.data(), w, d.h.colour != 4, d.h.colour != 2);
  }
}

// The deflate data across consecutive IDAT chunks, already walked and CRC-checked.
struct IdatReader {
  PngSource* src;
  std::uint32_t left_in_chunk;
  bool ended;
};

// Input callback of the inflater, joining the chunks into one stream. It returns fewer than n
// bytes only when the run or the source ends. A chunk of length 0 just sends the loop on to the
// next header.
int idat_read(void* ctx, std::uint8_t* buf, int n) {
  auto* r = static_cast<IdatReader*>(ctx);
  int got = 0;
  while (got < n && !r->ended) {
    if (r->left_in_chunk == 0) {
      r->src->skip(4);  // the CRC
      if (r->src->left() < 8) {
        r->ended = true;
        break;
      }
      const std::uint32_t len = r->src->read_be32();
      // The header of the chunk after the run has been consumed by now; image_data seeks
      // afterwards, so the position left here does not matter.
      if (r->src->read_be32() != kIDAT) {
        r->ended = true;
        break;
      }
      r->left_in_chunk = len;
      continue;
    }
    const std::size_t want = std::min<std::size_t>(std::size_t(n - got), r->left_in_chunk);
    const std::size_t have = r->src->read(buf + got, want);
    if (have == 0) {
      r->ended = true;
      break;
    }
    got += int(have);
    r->left_in_chunk -= std::uint32_t(have);
  }
  return got;
}

// Reads the chunk through at() and leaves the position alone. Call it only after chunk_at has
// succeeded, since it touches the type, len data bytes and the four CRC bytes.
bool crc_ok(const PngSource& src, std::size_t type_at, std::uint32_t len) {
  std::uint32_t crc = png_crc_update(PNG_CRC_START, src.at(type_at), std::size_t(len) + 4);
  const std::uint8_t* s = src.at(type_at + 4 + len);
  const std::uint32_t stored = std::uint32_t(s[0]) << 24 | std::uint32_t(s[1]) << 16 | std::uint32_t(s[2]) << 8 | s[3];
  return ~crc == stored;
}

// Reads a chunk header at the position; false when the chunk does not fit the bytes left.
bool chunk_at(PngSource& src, std::uint32_t* len, std::uint32_t* type) {
  if (src.left() < 8) return false;
  *len = src.read_be32();
  *type = src.read_be32();
  // The 4 is the CRC. The sum is made in 64 bits so that a huge length cannot wrap. Both outputs
  // are already set when this fails, and image_data looks at the type then.
  return *len <= kMaxChunk && u64(*len) + 4 <= src.left();
}

// Decodes the whole IDAT run that starts at first_len_at, the position of the first length field,
// and leaves the source just after the run's last CRC.
PngResult image_data(Decoder& d, std::size_t first_len_at) {
  if (d.h.colour == 3 && !d.has_palette) return PngResult::failed;
  // Walk the run of IDAT chunks: their lengths and CRCs.
  PngSource& src = *d.src;
  src.seek(first_len_at);
  u64 total = 0;
  std::size_t end = first_len_at;
  for (;;) {
    const std::size_t at = src.position();
    std::uint32_t len = 0, type = 0;
    if (src.left() < 8) break;
    if (!chunk_at(src, &len, &type)) {
      // A cut IDAT is an error at once. Another kind of chunk that does not fit merely ends the
      // run, and the main loop meets it again and fails there.
      if (type == kIDAT) return PngResult::failed;
      break;
    }
    if (type != kIDAT) break;
    if (!crc_ok(src, at + 4, len)) return PngResult::failed;
    total += len;
    src.skip(std::size_t(len) + 4);
    end = src.position();
  }
  // Also keeps the subtraction for deflate_bytes below from wrapping.
  if (total < kZlibHeader + kZlibTrailer) return PngResult::failed;
  const u64 size = layout(d);
  if (size == 0 || size > 0x7FFFFFFFu) return PngResult::failed;
  std::uint8_t* out = d.memory->allocate(d.memory->ctx, std::uint32_t(size));
  if (out == nullptr) return PngResult::failed;

  src.seek(first_len_at);
  IdatReader reader{&src, 0, false};
  // The first chunk is opened by hand. With left_in_chunk at 0 idat_read would take the next four
  // bytes for a CRC and skip them.
  reader.left_in_chunk = src.read_be32();
  src.skip(4);  // the type
  std::uint8_t zhead[kZlibHeader];
  // Read through the reader because the two bytes may lie in different IDAT chunks.
  if (idat_read(&reader, zhead, int(kZlibHeader)) != int(kZlibHeader)) return PngResult::failed;
  const u64 deflate_bytes = total - kZlibHeader - kZlibTrailer;
  if (!jvm::vm_inflate(idat_read, &reader, std::uint32_t(deflate_bytes), out, std::uint32_t(size), true))
    return PngResult::failed;

  // Filter distance in bytes: 1 for packed pixels, 3 for 8-bit RGB, 8 for 16-bit RGBA.
  const int bpp = d.h.depth < 8 ? 1 : d.channels * d.h.depth / 8;
  for (int p = 0; p < d.pass_count; ++p)
    if (d.passes[std::size_t(p)].width && !unfilter(out, d.passes[std::size_t(p)], std::size_t(bpp)))
      return PngResult::failed;
  emit(d, out);
  d.image_done = true;
  // The reader may have stopped short of the run's end or gone past it, so the position is set
  // from the first walk.
  src.seek(end);
  return PngResult::ok;
}

PngResult header(Decoder& d, std::uint32_t len) {
  // A second IHDR fails here, before it could resize the sink. Bytes beyond the 13 used are
  // skipped by the main loop.
  if (len < 13 || d.h.valid) return PngResult::failed;
  PngSource& s = *d.src;
  Header h;
  h.width = s.read_be32();
  h.height = s.read_be32();
  h.depth = s.read_byte();
  h.colour = s.read_byte();
  h.compression = s.read_byte();
  h.filter = s.read_byte();
  h.interlace = s.read_byte();
  // Comes before the sink is touched, and before the narrowing to int for set_size.
  if (h.width == 0 || h.height == 0 || h.width > PNG_MAX_SIDE || h.height > PNG_MAX_SIDE) return PngResult::bad_size;
  if (!header_valid(h)) return PngResult::failed;
  h.valid = true;
  d.h = h;
  d.channels = channels_of(h.colour);
  if (!d.sink->ops->set_size(d.sink, int(h.width), int(h.height))) return PngResult::no_memory;
  if (h.colour == 0 || h.colour == 4) {
    // The grey levels of the depth, spread from black to white.
    const int depth = h.depth > 8 ? 8 : h.depth;
    const int levels = 1 << depth;
    std::array<std::uint32_t, IMAGE_SINK_PALETTE_SIZE> greys{};
    for (int i = 0; i < levels; ++i) {
      // Spreads the levels evenly up to 255: depth 2 gives 0, 85, 170 and 255.
      const std::uint32_t g = std::uint32_t(i * 255 / (levels - 1));
      greys[std::size_t(i)] = 0xFF000000u | g << 16 | g << 8 | g;
    }
    d.sink->ops->set_palette(d.sink, greys.data(), levels);
  }
  return PngResult::ok;
}

PngResult plte(Decoder& d, std::uint32_t len) {
  // The length limit keeps the count within the 256 palette entries.
  if (!d.h.valid || len > kMaxPaletteBytes || len % 3 != 0 || d.image_done) return PngResult::failed;
  PngSource& s = *d.src;
  d.palette.fill(0);
  d.palette_count = int(len / 3);
  for (int i = 0; i < d.palette_count; ++i) {
    const std::uint32_t r = s.read_byte(), g = s.read_byte(), b = s.read_byte();
    d.palette[std::size_t(i)] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  d.has_palette = true;
  // For other colour types the entries are kept here and not passed on.
  if (d.h.colour == 3) d.sink->ops->set_palette(d.sink, d.palette.data(), d.palette_count);
  return PngResult::ok;
}

PngResult trns(Decoder& d, std::uint32_t len) {
  if (!d.h.valid) return PngResult::failed;
  PngSource& s = *d.src;
  if (d.h.colour == 3) {
    // Alpha values beyond the palette are ignored, and entries without one stay opaque.
    for (std::uint32_t i = 0; i < len && int(i) < d.palette_count; ++i)
      d.palette[i] = (d.palette[i] & 0x00FFFFFFu) | std::uint32_t(s.read_byte()) << 24;
    d.sink->ops->set_palette(d.sink, d.palette.data(), d.palette_count);
  } else if (d.h.colour == 2 && len == 6) {
    const std::uint32_t max = (1u << d.h.depth) - 1;
    std::array<std::uint32_t, 3> key{};
    for (auto& k : key) {
      const std::uint32_t v = std::uint32_t(s.read_byte()) << 8;
      // Scales to 8 bits; even 65535 * 255 fits in 32 bits. At depth 8 the factor cancels out, so
      // 200 stays 200 and 300 stays 300, to be dropped below.
      k = (v | s.read_byte()) * 255 / max;
    }
    // A key above 255 (a depth-8 sample written wider) matches no pixel.
    if (key[0] <= 255 && key[1] <= 255 && key[2] <= 255) {
      d.sink->key_red = std::uint8_t(key[0]);
      d.sink->key_green = std::uint8_t(key[1]);
      d.sink->key_blue = std::uint8_t(key[2]);
      d.sink->key_set = true;
    }
  }
  return PngResult::ok;
}

}  // namespace

PngResult java_png_decode(PngSource* source, ImageSink* sink, const PngMemory& memory) {
  if (source == nullptr || sink == nullptr || memory.allocate == nullptr) return PngResult::failed;
  Decoder d{source, sink, &memory, {}};
  PngSource& src = *source;
  src.reset();
  std::array<std::uint8_t, 8> sig{};
  if (src.read(sig.data(), sig.size()) != sig.size() || sig != kSignature) return PngResult::failed;
  for (;;) {
    const std::size_t len_at = src.position();
    std::uint32_t len = 0, type = 0;
    if (!chunk_at(src, &len, &type)) return PngResult::failed;
    if (!crc_ok(src, len_at + 4, len)) return PngResult::failed;
    const std::size_t data_at = src.position();
    PngResult r = PngResult::ok;
    // Success needs a header but no image data: a PNG without IDAT ends as a sized sink that
    // received no rows.
    if (type == kIEND) return d.h.valid ? PngResult::ok : PngResult::failed;
    if (type == kIHDR) {
      r = header(d, len);
    } else if (type == kPLTE) {
      r = plte(d, len);
    } else if (type == kTRNS) {
      r = trns(d, len);
    } else if (type == kIDAT && !d.image_done) {
      if (!d.h.valid) return PngResult::failed;
      r = image_data(d, len_at);
      if (r != PngResult::ok) return r;
      // The seek at the loop's end would go back to just after the first IDAT of the run.
      continue;  // the reader stands after the last IDAT
    }
    if (r != PngResult::ok) return r;
    // Goes by the chunk's own length, however much a handler read. Unknown chunks are passed over
    // this way too.
    src.seek(data_at + len + 4);
  }
}
