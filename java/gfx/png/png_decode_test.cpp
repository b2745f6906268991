// The decoder against Pillow's decodes of the fixtures png_fixtures.py writes, and its refusals.
#include "java/gfx/png/png_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error.
Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(Z7K4_PNG_FIXTURES) / name; }

// A sink that keeps each pixel as the colour its row stands for: a palette entry, or samples
// with alpha 255 when the row has none and 0 where a colour key matches.
struct RecordingSink {
  // Value-initialised so that key_set and palette_set start false; the decoder only ever sets the
  // key and never clears it.
  ImageSink sink{};
  int width = 0, height = 0;
  int set_size_calls = 0;
  std::vector<std::array<std::uint8_t, 4>> rgba;

  static RecordingSink* of(ImageSink* s) { return static_cast<RecordingSink*>(s->owner); }
  static void set_palette(ImageSink* s, const std::uint32_t* e, int n) {
    // Cleared first because the sink's contract makes the entries above n transparent.
    s->palette.fill(0);
    for (int i = 0; i < n; ++i) s->palette[std::size_t(i)] = e[i];
    s->palette_set = true;
  }
  static bool set_size(ImageSink* s, int w, int h) {
    RecordingSink* r = of(s);
    ++r->set_size_calls;
    r->width = w;
    r->height = h;
    // The filler makes a pixel that no row writer reached show up in the comparison, unless the
    // image really holds that colour.
    r->rgba.assign(std::size_t(w) * std::size_t(h), {0xEE, 0xEE, 0xEE, 0xEE});
    return true;
  }
  static void palette_row(ImageSink* s, int y, const std::uint8_t* idx, int w) {
    RecordingSink* r = of(s);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = s->palette[idx[x]];
      // Palette entries carry alpha in the top byte, while the recorded pixels are in the order
      // red, green, blue, alpha.
      r->rgba[std::size_t(y * r->width + x)] = {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c),
                                                std::uint8_t(c >> 24)};
    }
  }
  static void colour_row(ImageSink* s, int y, const std::uint8_t* p, int w, bool colour, bool alpha) {
    RecordingSink* r = of(s);
    // Samples per pixel: 3 for RGB, 4 for RGBA, 2 for grey with alpha.
    const int n = (colour ? 3 : 1) + (alpha ? 1 : 0);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* q = p + x * n;
      const std::uint8_t red = q[0], green = colour ? q[1] : q[0], blue = colour ? q[2] : q[0];
      std::uint8_t a = alpha ? q[n - 1] : 255;
      // The key is compared with samples already reduced to 8 bits, and a match overrides whatever
      // alpha the row gave.
      if (s->key_set && red == s->key_red && green == s->key_green && blue == s->key_blue) a = 0;
      r->rgba[std::size_t(y * r->width + x)] = {red, green, blue, a};
    }
  }
  static void copy_from(ImageSink*, const GfxBitmap*) {}
  static void finish(ImageSink*) {}
  static void get_size(const ImageSink* s, int* w, int* h) {
    *w = static_cast<const RecordingSink*>(s->owner)->width;
    *h = static_cast<const RecordingSink*>(s->owner)->height;
  }
  // Positional, so the order has to follow the members of ImageSinkOps.
  static constexpr ImageSinkOps kOps = {set_palette, set_size, palette_row, colour_row, copy_from, finish, get_size};

  // The owner points back at this very object, which of() relies on. A copied or moved recorder
  // would still write into the old one, so the tests build each one in place.
  RecordingSink() {
    sink.ops = &kOps;
    sink.owner = this;
  }
};

// The decoder's data block, counted.
struct Memory {
  // Growing the outer vector moves the inner ones without relocating their bytes, so pointers
  // handed out earlier stay valid.
  std::vector<Bytes> blocks;
  static std::uint8_t* allocate(void* ctx, std::uint32_t n) {
    auto* m = static_cast<Memory*>(ctx);
    // Each block has exactly the requested size, which lets a test read the decoder's request from
    // it.
    m->blocks.emplace_back(n);
    return m->blocks.back().data();
  }
  PngMemory memory() { return {allocate, this}; }
};

// Without a memory argument the blocks live in local and are gone on return. That is enough,
// because the sink has copied its pixels by then.
PngResult decode(const Bytes& png, RecordingSink* sink, Memory* memory = nullptr) {
  Memory local;
  PngSource src(png.data(), png.size());
  return java_png_decode(&src, &sink->sink, (memory ? memory : &local)->memory());
}

// Builds the layout of the .rgba fixtures: width and height as four big-endian bytes each, then
// four bytes per pixel. A width of 11 starts with 0, 0, 0, 11.
Bytes rgba_of(const RecordingSink& s) {
  Bytes out = {std::uint8_t(s.width >> 24), std::uint8_t(s.width >> 16),  std::uint8_t(s.width >> 8),
               std::uint8_t(s.width),       std::uint8_t(s.height >> 24), std::uint8_t(s.height >> 16),
               std::uint8_t(s.height >> 8), std::uint8_t(s.height)};
  for (const auto& p : s.rgba) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A fixture counts as good when it has an .rgba file beside it, so the PNGs meant to fail, having
// no expected pixels, stay out.
std::vector<std::string> good_fixtures() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Z7K4_PNG_FIXTURES))
    if (e.path().extension() == ".rgba") names.push_back(e.path().stem().string());
  // Directory order is unspecified; sorting makes the runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PngDecode, EveryFixtureGivesWhatPillowDecodes) {
  const auto names = good_fixtures();
  // Without this an empty fixture directory would let the loop pass with nothing tested.
  ASSERT_GE(names.size(), 30u);
  for (const std::string& name : names) {
    RecordingSink sink;
    ASSERT_EQ(decode(read_file(fixture(name + ".png")), &sink), PngResult::ok) << name;
    EXPECT_EQ(rgba_of(sink), read_file(fixture(name + ".rgba"))) << name;
  }
}

TEST(PngDecode, TwinsDecodeAlike) {
  // Adam7 against plain, one-byte IDAT chunks against one, and the edge cases spelt out.
  const std::pair<const char*, const char*> twins[] = {
      {"grey8_3x3_adam7", "grey8_3x3"}, {"rgba8_11x9_adam7", "rgba8_11x9"}, {"rgb8_split", "rgb8"}};
  for (const auto& [a, b] : twins) {
    RecordingSink sa, sb;
    ASSERT_EQ(decode(read_file(fixture(std::string(a) + ".png")), &sa), PngResult::ok) << a;
    ASSERT_EQ(decode(read_file(fixture(std::string(b) + ".png")), &sb), PngResult::ok) << b;
    EXPECT_EQ(rgba_of(sa), rgba_of(sb)) << a;
  }
  RecordingSink one;
  ASSERT_EQ(decode(read_file(fixture("grey1_1x1.png")), &one), PngResult::ok);
  // Depth 1 has just the grey levels 0 and 255, so a set bit comes out as opaque white.
  EXPECT_EQ(one.rgba.at(0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  RecordingSink pal;
  ASSERT_EQ(decode(read_file(fixture("pal_trns.png")), &pal), PngResult::ok);
  EXPECT_EQ(pal.rgba.at(2)[3], 0) << "index 2 at (2, 0)";
  EXPECT_EQ(pal.rgba.at(1)[3], 255);
}

TEST(PngDecode, BrokenFilesFail) {
  const std::pair<const char*, PngResult> cases[] = {
      {"bad_crc", PngResult::failed},
      {"bad_second_ihdr", PngResult::failed},
      {"bad_plte_770", PngResult::failed},
      {"bad_palette_without_plte", PngResult::failed},
      {"bad_cut", PngResult::failed},
      {"bad_signature", PngResult::failed},
      {"bad_chunk_past_end", PngResult::failed},
      {"bad_short_data", PngResult::failed},
      {"bad_width_0", PngResult::bad_size},
      {"bad_width_2g", PngResult::bad_size},
      {"bad_size_255", PngResult::bad_size},
      {"bad_size_100000", PngResult::bad_size},
  };
  for (const auto& [name, want] : cases) {
    RecordingSink sink;
    Memory memory;
    EXPECT_EQ(decode(read_file(fixture(std::string(name) + ".png")), &sink, &memory), want) << name;
    // A refused size has to be noticed before the sink or the memory is asked for anything. The
    // other failures may come after set_size, so nothing is required of them here.
    if (want == PngResult::bad_size) {
      EXPECT_EQ(sink.set_size_calls, 0) << name << ": sized before the check";
      EXPECT_TRUE(memory.blocks.empty()) << name;
    }
  }
}

struct ChunkSpan {
  std::size_t start, length;  // from the length field; length counts the data
};

// Walks the chunks by their length fields without checking them, so it is meant for intact files.
// The 8 skips the signature, and the 12 stands for length, type and CRC: a chunk with 13 data
// bytes takes 25.
std::vector<ChunkSpan> chunks_of(const Bytes& png) {
  std::vector<ChunkSpan> out;
  for (std::size_t i = 8; i + 12 <= png.size();) {
    const std::size_t n =
        std::size_t(png[i]) << 24 | std::size_t(png[i + 1]) << 16 | std::size_t(png[i + 2]) << 8 | png[i + 3];
    out.push_back({i, n});
    i += 12 + n;
  }
  return out;
}

TEST(PngDecode, AChangedByteOfAnyChunkFailsByItsCrc) {
  for (const char* name : {"pal2", "rgba8_11x9_adam7", "rgb_key"}) {
    const Bytes png = read_file(fixture(std::string(name) + ".png"));
    for (const ChunkSpan& c : chunks_of(png)) {
      // The type, the data and the CRC itself; the length field is the cut tests' business.
      for (std::size_t at = c.start + 4; at < c.start + 12 + c.length; ++at) {
        Bytes bad = png;
        // Flips a single bit, which a CRC-32 always detects. In a type letter it only swaps the
        // case; were the type not covered by the CRC, the chunk could pass as an unknown one and
        // be skipped.
        bad[at] ^= 0x20;
        RecordingSink sink;
        EXPECT_NE(decode(bad, &sink), PngResult::ok) << name << " byte " << at;
      }
    }
  }
}

TEST(PngDecode, AFileCutAtAnyLengthFails) {
  for (const char* name : {"pal2", "grey8_3x3_adam7", "rgb8_split"}) {
    const Bytes png = read_file(fixture(std::string(name) + ".png"));
    // Runs from the empty file to the one lacking only the last byte of the final CRC. A cut
    // exactly between two chunks fails as well, because the decoder succeeds only at an IEND.
    for (std::size_t n = 0; n < png.size(); ++n) {
      RecordingSink sink;
      const Bytes cut(png.begin(), png.begin() + std::ptrdiff_t(n));
      EXPECT_NE(decode(cut, &sink), PngResult::ok) << name << " cut at " << n;
    }
  }
}

// A header with a good CRC from zlib.
Bytes with_header(std::uint32_t w, std::uint32_t h) {
  // The signature, then a chunk of length 13 whose type starts at offset 12.
  Bytes png = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(v >> s));
  // Depth 1, grey, default compression and filter, no interlace: a valid combination, so only the
  // size decides the result.
  png.insert(png.end(), {1, 0, 0, 0, 0});
  // Covers the type and the 13 data bytes, 17 in all. zlib's crc32 does the starting and final
  // complement itself, so its result is stored as it is.
  const uLong crc = crc32(0, png.data() + 12, 17);
  for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(crc >> s));
  // IEND has no data, so its CRC is a constant.
  const std::uint8_t iend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  png.insert(png.end(), std::begin(iend), std::end(iend));
  return png;
}

TEST(PngDecode, SizesOutsideOneTo254FailBeforeAnyAllocation) {
  // The last two pairs would turn negative if the sides were narrowed to int before the check.
  const std::pair<std::uint32_t, std::uint32_t> bad[] = {{0, 5},   {5, 0},        {255, 5},
                                                         {5, 255}, {1u << 31, 5}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto& [w, h] : bad) {
    RecordingSink sink;
    Memory memory;
    EXPECT_EQ(decode(with_header(w, h), &sink, &memory), PngResult::bad_size) << w << " x " << h;
    EXPECT_EQ(sink.set_size_calls, 0);
    EXPECT_TRUE(memory.blocks.empty());
  }
  // 254 either way is an image (blank: it has no image data).
  RecordingSink sink;
  EXPECT_EQ(decode(with_header(254, 254), &sink), PngResult::ok);
  EXPECT_EQ(sink.width, 254);
}

TEST(PngDecode, TheDataBlockIsExactlyTheUnpackedSize) {
  // 11 x 9 RGBA, Adam7: the seven passes' rows, each with its filter byte.
  RecordingSink sink;
  Memory memory;
  // The block count is checked later, so the memory is passed in to outlive the decode.
  ASSERT_EQ(decode(read_file(fixture("rgba8_11x9_adam7.png")), &sink, &memory), PngResult::ok);
  const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::size_t size = 0;
  for (const auto& p : passes) {
    // The same rounding up as in the decoder's layout, worked out separately. The passes hold 18,
    // 10, 13, 39, 50, 105 and 180 bytes, 415 in all: 99 pixels of 4 bytes and 19 filter bytes.
    const int pw = (11 - p[0] + p[2] - 1) / p[2], ph = (9 - p[1] + p[3] - 1) / p[3];
    if (pw > 0 && ph > 0) size += std::size_t(ph) * std::size_t(1 + pw * 4);
  }
  // One block serves all seven passes, and nothing else is requested during a decode.
  ASSERT_EQ(memory.blocks.size(), 1u);
  EXPECT_EQ(memory.blocks[0].size(), size);
}

}  // namespace
