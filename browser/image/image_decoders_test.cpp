// The decoders against ImageMagick (GIF: its coalesced frames, every non-white colour black)
// and netpbm (WBMP), and over truncated and mutated files, which must fail cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "browser/image/image_decoders.h"
#include "browser/image/image_test_support.h"
#include "port/byte_order.h"

using namespace image_test;

namespace {

// Commands are built by appending shell arguments to these strings, with the file names in single
// quotes.
const std::string kConvert = Z7K4_CONVERT;
const std::string kIdentify = Z7K4_IDENTIFY;

// Read frames and delays from this, not info.output: the buffer behind that pointer is freed when
// decode_gif returns.
struct Decoded {
  bool ok = false;
  GifInfo info{};
  std::vector<Bitmap> frames;
  std::vector<unsigned> delays;
};

// Size query, exact allocation (so ASan sees any write past it), decode.
Decoded decode_gif(const Bytes& gif) {
  Decoded d;
  const std::uint32_t size = gif_size(gif.data(), gif.size());
  // A refused file leaves ok false without a decode, so ok alone does not tell a refusal from a
  // decode that failed after a size was given.
  if (size == 0) return d;
  auto out = std::make_unique<std::uint8_t[]>(size);
  d.info.output = out.get();
  d.info.capacity = size;
  d.ok = gif_decode(gif.data(), gif.size(), &d.info);
  if (!d.ok) return d;
  for (unsigned f = 0; f < d.info.frame_count; ++f) {
    // Frames lie back to back, frame_size bytes apart, each with its own 4-byte header.
    const std::uint8_t* frame = out.get() + static_cast<std::size_t>(f) * d.info.frame_size;
    d.delays.push_back(load_le16(frame));
    EXPECT_EQ(load_le16(frame + 2), 0);
    d.frames.push_back(page_frame(frame + IMAGE_FRAME_HEADER_BYTES, d.info.width, d.info.height));
  }
  return d;
}

// ImageMagick's view of a GIF: coalesced frames on white, every non-white pixel black.
bool oracle_frames(const TempDir& dir, const std::string& gif, std::vector<Bitmap>* frames,
                   std::vector<unsigned>* delays) {
  // The order of the options matters: coalescing builds whole screens, transparency is then
  // flattened onto white, and only after that does everything not white turn black. +adjoin writes
  // one numbered file per frame.
  const std::string out = run(kConvert + " '" + gif + "' -coalesce -background white -alpha remove -fill black +opaque white +adjoin '" +
                              (dir / "oracle-%d.pbm") + "' 2>&1");
  if (failed(out)) {
    ADD_FAILURE() << out;
    return false;
  }
  // The number of frames is not known beforehand, so the first missing file ends the loop. Files
  // are removed once read, so they cannot be taken for the frames of a later call in the same
  // directory.
  for (unsigned i = 0;; ++i) {
    const std::string p = dir / ("oracle-" + std::to_string(i) + ".pbm");
    if (!std::filesystem::exists(p)) break;
    Bitmap b;
    if (!read_pbm(p, &b)) return false;
    frames->push_back(b);
    std::filesystem::remove(p);
  }
  // identify prints one delay a line, as stored in the file; the decoder's minimum is applied here
  // so that both lists can be compared directly.
  std::istringstream t(run(kIdentify + " -format '%T\\n' '" + gif + "'"));
  for (unsigned v; t >> v;) delays->push_back(v < GIF_MIN_DELAY ? GIF_MIN_DELAY : v);
  return !frames->empty();
}

// The offset of the first image's LZW minimum code size.
std::size_t first_min_code_size(const Bytes& g) {
  // The first block follows the 13 header bytes and the global colour table. A packed byte of 0x81
  // means four entries of three bytes: 3 << 2 = 12.
  std::size_t pos = 13;
  if (g[10] & 0x80) pos += std::size_t{3} << ((g[10] & 7) + 1);
  while (pos < g.size()) {
    if (g[pos] == 0x21) {
      // Past the introducer and the label, each extension is a chain of sub-blocks. The loop stops
      // on the zero length and the increment after it steps over that.
      pos += 2;
      while (pos < g.size() && g[pos] != 0) pos += g[pos] + 1u;
      ++pos;
    } else if (g[pos] == 0x2C) {
      // The image's packed byte is the last of its ten descriptor bytes; after them comes a local
      // colour table, if there is one, and then the code size.
      const std::uint8_t packed = g[pos + 9];
      pos += 10;
      if (packed & 0x80) pos += std::size_t{3} << ((packed & 7) + 1);
      return pos;
    } else {
      break;
    }
  }
  ADD_FAILURE() << "no image block";
  return 0;
}

// An ellipse twice as wide as high, with dotted diagonals over the rest. For 40 x 24 the bound is
// 1600 / 6 = 266, so it reaches 16 pixels sideways and 8 up and down from the centre.
Bitmap disc(unsigned w, unsigned h) {
  return make_bitmap(w, h, [&](unsigned x, unsigned y) {
    const int dx = static_cast<int>(x) - static_cast<int>(w / 2), dy = static_cast<int>(y) - static_cast<int>(h / 2);
    return dx * dx + 4 * dy * dy < static_cast<int>(w * w / 6) || (x + y) % 11 == 0;
  });
}

// Each case: pictures written to files, then convert's arguments over them.
struct GifCase {
  const char* name;
  // Called once per test run with an empty directory, which has to outlive the convert command
  // that uses the returned file names.
  std::function<std::string(const TempDir&)> make;  // returns convert's arguments
};

// Each entry aims at one branch of the decoder: the delay minimum, the disposal copy, the colour
// test, transparency, the row map, image offsets or the size limit.
const std::vector<GifCase> kGifCases = {
    {"one black-and-white frame, delay 5 stored as 10",
     [](const TempDir& d) {
       write_pbm(d / "a.pbm", disc(40, 24));
       return "-delay 5 '" + (d / "a.pbm") + "'";
     }},
    {"a full screen, two frames left in place",
     [](const TempDir& d) {
       write_pbm(d / "a.pbm", disc(96, 65));
       write_pbm(d / "b.pbm", make_bitmap(96, 65, [](unsigned x, unsigned y) { return x < 30 || y > 50; }));
       // The second frame has its own delay, so delays taken from the wrong frame would show up in
       // the comparison.
       return "-dispose None -delay 20 '" + (d / "a.pbm") + "' -delay 35 '" + (d / "b.pbm") + "'";
     }},
    {"white and one colour: the colour is black",
     [](const TempDir& d) {
       write_ppm(d / "c.ppm", 30, 17, [](unsigned x, unsigned y) { return (x * y) % 5 == 0 ? 0xC03020u : 0xFFFFFFu; });
       return "'" + (d / "c.ppm") + "'";
     }},
    {"many colours, near-white ones black",
     [](const TempDir& d) {
       write_ppm(d / "c.ppm", 33, 20, [](unsigned x, unsigned y) {
         // 0xFFFFFE and 0xFEFFFF miss white by one step in a single channel, which a test by
         // brightness or by one channel alone could let through as white.
         static const std::uint32_t k[] = {0xFFFFFF, 0xFFFFFE, 0xFEFFFF, 0x808080, 0x00FF00, 0xFFFFFF, 0x0000FF};
         return k[(x / 3 + y / 2) % 7];
       });
       return "'" + (d / "c.ppm") + "'";
     }},
    {"transparent pixels over a frame left in place",
     [](const TempDir& d) {
       write_pbm(d / "a.pbm", make_bitmap(24, 16, [](unsigned x, unsigned) { return x < 12; }));
       write_ppm(d / "c.ppm", 24, 16, [](unsigned x, unsigned y) {
         return (x + y) % 3 == 0 ? 0xFF0000u : (y > 10 ? 0x000000u : 0xFFFFFFu);
       });
       // The escaped parentheses keep -transparent to the second picture. Its red pixels should
       // show the first frame, while its white ones must erase the black left half of it.
       return "-dispose None -delay 5 '" + (d / "a.pbm") + "' -delay 20 \\( '" + (d / "c.ppm") + "' -transparent red \\)";
     }},
    {"an interlaced picture",
     [](const TempDir& d) {
       write_pbm(d / "a.pbm", disc(50, 37));
       return "-interlace GIF '" + (d / "a.pbm") + "'";
     }},
    {"a smaller second image at an offset",
     [](const TempDir& d) {
       write_pbm(d / "a.pbm", make_bitmap(48, 30, [](unsigned x, unsigned y) { return (x / 4 + y / 4) % 2 == 0; }));
       write_pbm(d / "b.pbm", make_bitmap(13, 9, [](unsigned x, unsigned y) { return x == y || x == 0; }));
       // The 13 x 9 picture covers columns 21 to 33 and rows 17 to 25, so it starts and ends
       // inside a page byte, and the rest must come from the first frame.
       return "-dispose None '" + (d / "a.pbm") + "' -page +21+17 '" + (d / "b.pbm") + "'";
     }},
    {"four full-screen frames, the most that fit",
     [](const TempDir& d) {
       // Four frames of 868 bytes make 3472, within the 4064 allowed. Each has its own diagonals
       // and its own column, so frames in the wrong order would differ.
       std::string args = "-dispose None";
       for (int i = 0; i < 4; ++i) {
         const std::string p = d / ("f" + std::to_string(i) + ".pbm");
         write_pbm(p, make_bitmap(96, 65, [i](unsigned x, unsigned y) { return (x + y) % 9 == static_cast<unsigned>(i) || x == 10u * i; }));
         args += " '" + p + "'";
       }
       return args;
     }},
};

// ImageMagick writes the file and also reads it back, so the expected frames come from the file
// itself and not from the source pictures.
TEST(GifDecoder, FramesMatchImageMagick) {
  for (const GifCase& c : kGifCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string gif = dir / "t.gif";
    const std::string out = run(kConvert + " " + c.make(dir) + " '" + gif + "' 2>&1");
    ASSERT_FALSE(failed(out)) << out;
    std::vector<Bitmap> want;
    std::vector<unsigned> want_delays;
    ASSERT_TRUE(oracle_frames(dir, gif, &want, &want_delays));
    const Decoded got = decode_gif(read_file(gif));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.info.frame_size, image_frame_bytes(got.info.width, got.info.height));
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(got.frames.size(), want.size());
    for (std::size_t f = 0; f < want.size(); ++f)
      EXPECT_EQ(got.frames[f], want[f]) << "frame " << f << "\nours:\n" << describe(got.frames[f]) << "ImageMagick:\n"
                                        << describe(want[f]);
    EXPECT_EQ(got.delays, want_delays);
  }
}

// Files ImageMagick reads but this display does not take.
TEST(GifDecoder, RefusesWhatTheDisplayCannotTake) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> make;
  };
  const std::vector<Case> cases = {
      {"noise that needs more than 1024 LZW codes",
       [](const TempDir& d) {
         // A fixed seed gives the same noise in each run. Sixteen random greys repeat few long
         // strings, so the table fills quickly.
         std::mt19937 rng(7);
         write_ppm(d / "a.ppm", 96, 65, [&](unsigned, unsigned) { return (rng() % 16) * 0x0F0F0Fu; });
         return "'" + (d / "a.ppm") + "'";
       }},
      {"five full-screen frames, above 4064 bytes",
       [](const TempDir& d) {
         write_pbm(d / "a.pbm", disc(96, 65));
         // Five times 868 is 4340 bytes, so the fifth image is the one refused.
         const std::string p = "'" + (d / "a.pbm") + "'";
         return p + " " + p + " " + p + " " + p + " " + p;
       }},
      {"a screen wider than the display", [](const TempDir& d) {
         // One column more than IMAGE_SCREEN_WIDTH, with a height well within the limit, so that
         // only the width can be the cause.
         write_pbm(d / "a.pbm", disc(97, 10));
         return "'" + (d / "a.pbm") + "'";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string gif = dir / "t.gif";
    const std::string out = run(kConvert + " " + c.make(dir) + " '" + gif + "' 2>&1");
    ASSERT_FALSE(failed(out)) << out;
    // Shows that the file itself is readable, so the 0 below comes from the decoder's own limits
    // and not from a damaged file.
    ASSERT_FALSE(failed(run(kIdentify + " '" + gif + "' 2>&1")));
    const Bytes g = read_file(gif);
    EXPECT_EQ(gif_size(g.data(), g.size()), 0u);
  }
}

// Bytes of a GIF written by hand: a screen, a two-colour table (white, black), one image.
Bytes tiny_gif(std::uint16_t sw, std::uint16_t sh, std::uint8_t min_code_size) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0};
  // Overwrites the zero placeholders at bytes 6 to 9. The image descriptor keeps its own fixed 2 x
  // 1 size, which is how a 1 x 1 screen gets an image too wide for it.
  store_le16(&g[6], sw);
  store_le16(&g[8], sh);
  // 2 x 1 image at the origin: clear, 1, 0, end at 3 bits.
  const Bytes image = {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, min_code_size, 2, 0x4C, 0x01, 0, 0x3B};
  g.insert(g.end(), image.begin(), image.end());
  return g;
}

TEST(GifDecoder, HandWrittenHeadersAndCodeSizes) {
  // The accepted form comes first: the cases below vary these same arguments, so their refusal can
  // be put down to the value changed.
  const Decoded ok = decode_gif(tiny_gif(2, 1, 2));
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.frames[0], make_bitmap(2, 1, [](unsigned x, unsigned) { return x == 0; }));
  struct Case {
    const char* name;
    Bytes gif;
  };
  const std::vector<Case> cases = {
      {"65535 x 65535 screen", tiny_gif(65535, 65535, 2)},
      {"zero-width screen", tiny_gif(0, 1, 2)},
      {"image wider than its screen", tiny_gif(1, 1, 2)},
      {"code size 1", tiny_gif(2, 1, 1)},
      {"code size 13", tiny_gif(2, 1, 13)},
      {"not a GIF", Bytes{'G', 'I', 'X', '8', '9', 'a', 2, 0, 1, 0, 0, 0, 0, 0x3B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gif_size(c.gif.data(), c.gif.size()), 0u);
    // A buffer is supplied although the size is 0, to check that gif_decode refuses by itself and
    // does not depend on the caller having asked gif_size.
    std::array<std::uint8_t, 64> out{};
    GifInfo info{};
    info.output = out.data();
    info.capacity = out.size();
    EXPECT_FALSE(gif_decode(c.gif.data(), c.gif.size(), &info));
  }
}

// Image data of 2-bit pixels written the plainest way: a clear code before every pixel, so the
// string table never grows and every code is 3 bits.
Bytes plain_lzw(const std::vector<std::uint8_t>& pixels) {
  // Pixels 1, 0 become codes 4, 1, 4, 0, 5, which pack from the low bit up into the bytes 0x0C
  // 0x51.
  std::vector<unsigned> codes;
  for (std::uint8_t p : pixels) {
    codes.push_back(4);
    codes.push_back(p);
  }
  codes.push_back(5);
  Bytes packed;
  std::uint32_t acc = 0;
  unsigned bits = 0;
  for (unsigned c : codes) {
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      packed.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  // The last code rarely ends on a byte boundary; the leftover bits go out in a final byte whose
  // upper bits are zero.
  if (bits) packed.push_back(static_cast<std::uint8_t>(acc));
  // The data goes into a single sub-block, whose length byte holds at most 255. That limits this
  // helper to 339 pixels, far more than the 4 x 2 screens need.
  Bytes out = {2, static_cast<std::uint8_t>(packed.size())};
  out.insert(out.end(), packed.begin(), packed.end());
  out.push_back(0);
  return out;
}

struct HandFrame {
  std::uint8_t control;  // graphic control packed byte
  // Colour index left undrawn, or -1 for none; hand_gif sets the matching flag in the control
  // byte.
  int transparent;
  std::uint16_t left, top, w, h;
  // Colour indices 0 to 3, row by row, w * h of them.
  std::vector<std::uint8_t> pixels;
};

// A 4 x 2 screen, colours {white, black, white, white}, background black.
Bytes hand_gif(const std::vector<HandFrame>& frames) {
  // 0x81 announces a global table of four colours and the 1 after it picks the second, black, as
  // background. Indices 2 and 3 are white too, so a transparent index 2 that was drawn by mistake
  // would show as white.
  Bytes g = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0x81, 1, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255};
  for (const HandFrame& f : frames) {
    const Bytes gce = {0x21, 0xF9, 4, f.control, 10, 0, static_cast<std::uint8_t>(f.transparent < 0 ? 0 : f.transparent), 0};
    g.insert(g.end(), gce.begin(), gce.end());
    // The control block just added has eight bytes with the packed byte fourth, hence five from
    // the end. Bit 0 marks the transparent index as valid.
    if (f.transparent >= 0) g[g.size() - 5] |= 1;
    // The final zero means neither a local colour table nor interlacing; the position and size are
    // filled in below.
    Bytes d = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    store_le16(&d[1], f.left);
    store_le16(&d[3], f.top);
    store_le16(&d[5], f.w);
    store_le16(&d[7], f.h);
    g.insert(g.end(), d.begin(), d.end());
    const Bytes data = plain_lzw(f.pixels);
    g.insert(g.end(), data.begin(), data.end());
  }
  g.push_back(0x3B);
  return g;
}

// The disposal of the frame before, worked out by hand: 4 leaves it, 8 fills the new image's
// area with the background (when the new frame has no transparency), 12 clears that area.
TEST(GifDecoder, DisposalOfThePreviousFrame) {
  // All black, so whatever the second frame keeps of the first, or fails to clear, is visible.
  const HandFrame black_screen = {0, -1, 0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}};
  struct Case {
    const char* name;
    std::uint8_t disposal;
    HandFrame second;
    const char* want;  // the second frame, row by row
  };
  // In the first case the image covers columns 1 and 2 of the top row: index 2 leaves column 1
  // black and index 0 turns column 2 white, giving ##.#. In the second the columns outside the
  // image stay white, because the fill covers the new image's area and not the whole screen.
  const std::vector<Case> cases = {
      {"leave in place, transparent hole", 4, {0, 2, 1, 0, 2, 1, {2, 0}}, "##.#\n####\n"},
      {"restore to background", 8, {0, -1, 1, 0, 2, 2, {0, 1, 1, 0}}, "..#.\n.#..\n"},
      {"background skipped with transparency", 8, {0, 2, 1, 0, 2, 2, {2, 2, 2, 2}}, "....\n....\n"},
      {"restore to previous clears the area", 12, {0, 2, 0, 0, 3, 2, {2, 2, 2, 2, 2, 1}}, "....\n..#.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandFrame first = black_screen;
    // The disposal goes on the first frame, since the decoder applies it when the next image
    // starts. The second frame's own disposal has no later image to act on.
    first.control = c.disposal;
    const Decoded d = decode_gif(hand_gif({first, c.second}));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.frames[0], make_bitmap(4, 2, [](unsigned, unsigned) { return true; }));
    std::string got;
    for (unsigned y = 0; y < 2; ++y) {
      for (unsigned x = 0; x < 4; ++x) got += d.frames[1].at(x, y) ? '#' : '.';
      got += '\n';
    }
    EXPECT_EQ(got, c.want);
  }
}

// An ImageMagick GIF, then every prefix of it, code sizes outside 2 to 12 and random damage.
TEST(GifDecoder, DamagedFilesFailCleanly) {
  TempDir dir;
  write_pbm(dir / "a.pbm", disc(40, 30));
  write_pbm(dir / "b.pbm", make_bitmap(12, 7, [](unsigned x, unsigned y) { return (x ^ y) & 1; }));
  const std::string gif = dir / "t.gif";
  ASSERT_FALSE(failed(run(kConvert + " -dispose None -delay 5 '" + (dir / "a.pbm") + "' -page +3+4 '" + (dir / "b.pbm") +
                          "' -interlace GIF '" + gif + "' 2>&1")));
  const Bytes g = read_file(gif);
  ASSERT_TRUE(decode_gif(g).ok);
  // Even the longest prefix, one byte short, must be refused, because the decoder succeeds only on
  // reaching the trailer.
  for (std::size_t n = 0; n < g.size(); ++n) {
    const Bytes cut(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(gif_size(cut.data(), cut.size()), 0u) << "prefix " << n;
  }
  // Found by walking the blocks, as the position depends on the colour tables and extensions
  // ImageMagick chose to write. The bad values lie just outside the range 2 to 12 and at the ends
  // of the byte.
  const std::size_t code_size = first_min_code_size(g);
  for (std::uint8_t bad : {0, 1, 13, 255}) {
    Bytes m = g;
    m[code_size] = bad;
    EXPECT_EQ(gif_size(m.data(), m.size()), 0u) << int{bad};
  }
  // The fixed seed makes a failing mutant number point to the same bytes in the next run.
  std::mt19937 rng(62);
  for (int i = 0; i < 3000; ++i) {
    Bytes m = g;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Drawn again for each edit, since erasing and inserting change the length.
      const std::size_t at = rng() % m.size();
      switch (rng() % 4) {
        case 0: m[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: m[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 2: m.erase(m.begin() + static_cast<std::ptrdiff_t>(at)); break;
        default: m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
      }
      // Keeps the modulo of the next edit from dividing by zero.
      if (m.empty()) m.push_back(0);
    }
    // No crash, no write outside the allocation; a file given a size decodes.
    const Decoded d = decode_gif(m);
    // A mutant may still be a valid picture, so being refused and being decoded are both fine.
    // What must not happen is a size being given and the decode then failing.
    if (gif_size(m.data(), m.size()) > 0) {
      EXPECT_TRUE(d.ok) << "mutant " << i;
    }
  }
}

// --- WBMP ------------------------------------------------------------------------------

const std::string kPbmToWbmp = Z7K4_PBMTOWBMP;
const std::string kWbmpToPbm = Z7K4_WBMPTOPBM;

// Goes the way a caller does: size, exact allocation, decode. The frame header must be four zero
// bytes, and the size must agree with the width and height reported.
bool decode_wbmp(const Bytes& w, Bitmap* out) {
  const std::uint32_t size = wbmp_size(w.data(), w.size());
  if (size == 0) return false;
  auto buf = std::make_unique<std::uint8_t[]>(size);
  std::uint16_t width = 0, height = 0;
  if (!wbmp_decode(buf.get(), size, w.data(), w.size(), &width, &height)) return false;
  EXPECT_EQ(load_le32(buf.get()), 0u);
  EXPECT_EQ(size, image_frame_bytes(width, height));
  *out = page_frame(buf.get() + IMAGE_FRAME_HEADER_BYTES, width, height);
  return true;
}

TEST(WbmpDecoder, AgreesWithNetpbm) {
  // Widths 1, 7 and 9 leave unused bits in the row bytes, while heights 9 and 17 run one row into
  // a new page. The 200 x 37 picture is wider than the screen, which WBMP allows: it takes 200 * 5
  // + 4 = 1004 bytes.
  const std::vector<Bitmap> pictures = {
      make_bitmap(1, 9, [](unsigned, unsigned y) { return y % 3 == 0; }),
      make_bitmap(7, 8, [](unsigned x, unsigned y) { return x == y; }),
      make_bitmap(9, 17, [](unsigned x, unsigned y) { return (x + y) % 2 == 0; }),
      disc(96, 65),
      disc(200, 37),
  };
  for (const Bitmap& b : pictures) {
    SCOPED_TRACE(std::to_string(b.w) + "x" + std::to_string(b.h));
    TempDir dir;
    write_pbm(dir / "a.pbm", b);
    ASSERT_FALSE(failed(run(kPbmToWbmp + " '" + (dir / "a.pbm") + "' > '" + (dir / "a.wbmp") + "'")));
    Bitmap got;
    ASSERT_TRUE(decode_wbmp(read_file(dir / "a.wbmp"), &got));
    EXPECT_EQ(got, b) << describe(got);
  }
}

TEST(WbmpDecoder, HandWrittenFilesAsNetpbmReadsThem) {
  struct Case {
    const char* name;
    Bytes wbmp;
  };
  // In the 1-pixel rows only the top bit counts, so 0x7F is black although its other bits are set.
  // The octets 0x81 0x02 give a width of 1 * 128 + 2 = 130, or 17 bytes a row.
  const std::vector<Case> cases = {
      // One pixel a row takes one byte; a 1 bit is white.
      {"1-pixel rows", {0, 0, 1, 4, 0x80, 0x00, 0x7F, 0xFF}},
      {"9-pixel rows", {0, 0, 9, 2, 0x55, 0x80, 0xAA, 0x00}},
      {"width as a two-octet uintvar", {0, 0, 0x81, 0x02, 1, 0x00, 0xF0, 0x00, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "a.wbmp", c.wbmp);
    ASSERT_FALSE(failed(run(kWbmpToPbm + " '" + (dir / "a.wbmp") + "' > '" + (dir / "a.pbm") + "' 2>/dev/null")));
    Bitmap want, got;
    ASSERT_TRUE(read_pbm(dir / "a.pbm", &want));
    ASSERT_TRUE(decode_wbmp(c.wbmp, &got));
    EXPECT_EQ(got, want) << describe(got) << describe(want);
  }
}

TEST(WbmpDecoder, RefusesOtherTypesDamageAndOversize) {
  // 0xBE 0x6C is 62 * 128 + 108 = 8044. Eight rows fill one page, so the result is 8044 + 4 bytes,
  // and a row of 8044 bits takes 1006 bytes.
  Bytes big = {0, 0, 0xBE, 0x6C, 8};  // 8044 x 8: exactly 8048 decoded bytes
  big.resize(big.size() + 1006 * 8, 0xFF);
  EXPECT_EQ(wbmp_size(big.data(), big.size()), WBMP_MAX_DECODED_BYTES);
  // One column more gives 8049 bytes. The row still takes 1006 bytes, so the data is complete and
  // the size alone is the reason for refusing it.
  Bytes too_big = {0, 0, 0xBE, 0x6D, 8};  // 8045 x 8
  too_big.resize(too_big.size() + 1006 * 8, 0xFF);
  struct Case {
    const char* name;
    Bytes wbmp;
  };
  const std::vector<Case> cases = {
      {"type 1", {1, 0, 1, 1, 0x00}},
      {"type 2", {2, 0, 1, 1, 0x00}},
      {"rows cut short", {0, 0, 9, 2, 0x55, 0x80, 0xAA}},
      {"zero width", {0, 0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"uintvar running off the end", {0, 0, 0x81}},
      {"above 8048 bytes", too_big},
      {"huge sizes", {0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wbmp_size(c.wbmp.data(), c.wbmp.size()), 0u);
    // As with GIF, the decoder is called directly and has to refuse without help from wbmp_size's
    // caller.
    std::array<std::uint8_t, 16> out{};
    EXPECT_FALSE(wbmp_decode(out.data(), out.size(), c.wbmp.data(), c.wbmp.size(), nullptr, nullptr));
  }
  // A frame that does not fit the caller's buffer is not written.
  const Bytes ok = {0, 0, 9, 2, 0x55, 0x80, 0xAA, 0x00};
  std::array<std::uint8_t, 21> out{};
  EXPECT_FALSE(wbmp_decode(out.data(), wbmp_size(ok.data(), ok.size()) - 1, ok.data(), ok.size(), nullptr, nullptr));
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    // One byte is changed, and about every third mutant is also cut, possibly to nothing.
    Bytes m = ok;
    m[rng() % m.size()] = static_cast<std::uint8_t>(rng());
    if (rng() % 3 == 0) m.resize(rng() % m.size());
    Bitmap b;
    // The result is ignored, as many mutants are still valid; the checks inside decode_wbmp apply
    // to those that decode.
    decode_wbmp(m, &b);
  }
}

}  // namespace
