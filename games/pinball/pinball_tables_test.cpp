// Tables: the built-in ones pass every check, downloaded bodies of each format are read as
// written by a small composer here, and broken or cut bodies are refused whole (run under
// AddressSanitizer, so a read past the body fails the test).
#include "games/pinball/pinball_tables.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "games/pinball/pinball_physics.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends fields to one byte vector, most significant byte first. The refusal tests patch bytes at
// fixed offsets, so a change to a writer here moves those offsets too.
struct Composer {
  Bytes b;
  void u8(int v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(int v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(std::uint32_t v) {
    u16(static_cast<int>(v >> 16));
    u16(static_cast<int>(v & 0xFFFF));
  }
  // The first byte counts the name's two-byte characters, so the name "T1" takes bytes 1 to 4, the
  // id 5 to 8, the type byte 9 and the format 12 and 13. The body starts at offset 14.
  void header(std::uint32_t id, int format, int type = 1) {
    u8(2);
    u16('T');
    u16('1');
    u32(id);
    u8(type);
    u16(0);
    u16(format);
  }
  // A w x h one-bit picture, image and optional mask of the right length.
  void picture(int w, int h, bool mask = false, int short_by = 0) {
    // The height is rounded up to whole bytes: 84 x 144 gives 84 * 18 = 1512 bytes. A short_by
    // count lowers the written length and the bytes together, so later fields still line up and
    // the size rule alone is broken.
    const int n = w * ((h + 7) / 8);
    u16(w);
    u16(h);
    u32(1);
    u32(0);
    u16(n - short_by);
    for (int i = 0; i < n - short_by; ++i) u8(0x55);
    u16(mask ? n : 0);
    if (mask)
      for (int i = 0; i < n; ++i) u8(0xFF);
  }
  // Side goes in the high half of the last byte and group in the low half, so side 2 with group 0
  // is written 0x20; both must stay below 16.
  void element(int type, int x, int y, int group = 0, int side = 0) {
    u8(type);
    u8(x);
    u8(y);
    u8(side * 16 + group);
  }
  void point(int x, int y, int flags) {
    u16(x);
    u16(y);
    u8(flags);
  }
  // A table definition: a three-point wall, two flippers and walls, the picture, entry, and
  // the extra elements with or without sprite bytes.
  void definition(int extra, bool sprites, int sprite_index = 0x80, bool zero_wall = false) {
    u8(3);
    point(0, 140, 6);
    // With zero_wall the second point repeats the first, (0, 140), which makes a segment of no
    // length while the counts stay right.
    point(zero_wall ? 0 : 5, zero_wall ? 140 : 10, 2);
    point(80, 10, 0);
    u8(2);
    u16(3);
    element(PB_FLIPPER, 23, 126);
    element(PB_FLIPPER, 47, 126, 0, 2);
    element(PB_WALLS, 0, 0);
    picture(84, 144);
    u16(80);
    u16(18);
    u8(extra);
    for (int i = 0; i < extra; ++i) {
      element(PB_BUMPER, 20 + i, 40, 1);
      if (sprites) u8(sprite_index);
    }
  }
  // Three path points, then four collision points, which make segments 0 to 2. The default entry
  // segment 1 runs from (2, 30) to (6, 20); upright_entry moves its end to (2, 20), leaving it no
  // horizontal extent.
  void ramp(int entry_segment = 1, bool upright_entry = false) {
    u8(3);
    for (int i = 0; i < 3; ++i) {
      u16(i);
      u16(40 - i);
    }
    u8(4);
    point(0, 40, 9);
    point(2, 30, 10);
    point(upright_entry ? 2 : 6, 20, 9);
    point(10, 18, 0);
    picture(20, 30);
    u16(6);
    u16(3);
    u8(4);
    u8(2);
    u8(1);
    u8(entry_segment);
  }
  // Descriptor i names picture i, except that bad_index gets k, one past the last picture. The
  // first picture alone has a mask.
  void pictures_and_sprites(int k, int bad_index = -1) {
    u8(k);
    for (int i = 0; i < k; ++i) picture(8, 8, i == 0);
    for (int i = 0; i < k; ++i) {
      u8(-1);
      u8(2);
      u8(i == bad_index ? k : i);
    }
  }
};

// Format 0 names a built-in definition by index and adds elements of four bytes, at x 10, 18 and
// so on.
Bytes format0(int extra = 2, int def = 1) {
  Composer c;
  c.header(77, 0);
  c.u8(def);
  c.u8(extra);
  for (int i = 0; i < extra; ++i) c.element(PB_LIGHT, 10 + 8 * i, 50, 3);
  return c.b;
}
// Format 1 brings pictures as well, so an element here is five bytes, the last one its sprite
// index.
Bytes format1(int k, int extra, int sprite) {
  Composer c;
  c.header(78, 1);
  c.u8(0);
  c.pictures_and_sprites(k);
  c.u8(extra);
  for (int i = 0; i < extra; ++i) {
    c.element(PB_POST, 10, 50, 1);
    c.u8(sprite);
  }
  return c.b;
}
// Formats 2 to 5 carry their own definition: 3 and 5 put pictures and sprites before it, 4 and 5 a
// ramp after it.
Bytes format_defined(int format, int sprite_index = 0x80, bool zero_wall = false, int entry = 1,
                     bool upright_entry = false, int bad_sprite_picture = -1) {
  Composer c;
  c.header(90 + format, format);
  const bool pics = format == 3 || format == 5;
  if (pics) c.pictures_and_sprites(2, bad_sprite_picture);
  c.definition(3, pics, sprite_index, zero_wall);
  if (format >= 4) c.ramp(entry, upright_entry);
  return c.b;
}

class PinballTables : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pinball_table_pictures_load()); }
  static bool parse(const Bytes& b, PinballTable* t) { return pinball_table_parse(b.data(), b.size(), t); }
};

TEST_F(PinballTables, BuiltInTablesPassTheChecksAndHaveTheirCounts) {
  for (std::uint32_t id : {2u, 3u}) {
    int row = -1;
    const PinballBuiltin* b = pinball_builtin_find(id, &row);
    ASSERT_NE(b, nullptr);
    PinballTable t;
    t.def = &pinball_builtin_def(1);
    t.extra = b->extra;
    EXPECT_TRUE(pinball_table_check(t)) << id;
    EXPECT_EQ(row, static_cast<int>(id) - 2);
  }
  EXPECT_EQ(pinball_builtin_find(4, nullptr), nullptr);
  EXPECT_EQ(pinball_builtin_def(0).walls.size(), 30u);
  EXPECT_EQ(pinball_builtin_def(1).walls.size(), 16u);
  EXPECT_EQ(pinball_builtin_def(1).ramp->path.size(), 78u);
  EXPECT_EQ(pinball_builtin_def(1).ramp->collision.size(), 27u);
  PinballTable t0;
  t0.def = &pinball_builtin_def(0);
  EXPECT_TRUE(pinball_table_check(t0));
  // Every built-in polygon has segments of non-zero length at every flipper frame.
  PinballPlay p;
  p.def = &pinball_builtin_def(1);
  // Types 0 to 12 are covered; PB_RAMP and PB_WALLS lie beyond PINBALL_TYPE_COUNT and are not
  // visited.
  for (std::uint8_t type = 0; type < PINBALL_TYPE_COUNT; ++type)
    for (std::uint8_t side : {0, 1, 2, 3})
      for (std::uint32_t f = 0; f < PINBALL_FLIPPER_FRAMES; ++f) {
        PinballElement e;
        e.type = type;
        e.side = side;
        for (std::uint32_t i = 0; i < pinball_segment_count(p, e); ++i) {
          const PinballSegment s = pinball_segment_get(p, e, i, true, f);
          EXPECT_FALSE(s.x1 == s.x2 && s.y1 == s.y2) << int{type} << " " << i;
        }
      }
}

TEST_F(PinballTables, EveryBodyFormatReads) {
  // One table takes all these parses in turn, so the counts also show that a successful parse
  // replaces what was there: two extra elements become one, then three.
  PinballTable t;
  ASSERT_TRUE(parse(format0(), &t));
  EXPECT_EQ(t.id, 77u);
  EXPECT_EQ(t.def, &pinball_builtin_def(1));
  ASSERT_EQ(t.extra.size(), 2u);
  EXPECT_EQ(t.extra[1].code, pinball_code(PB_LIGHT, 18, 50, 3));

  ASSERT_TRUE(parse(format1(2, 2, 1), &t));
  ASSERT_EQ(t.extra.size(), 2u);
  ASSERT_NE(t.extra[0].sprite, nullptr);
  EXPECT_EQ(t.extra[0].sprite->dx, -1);
  EXPECT_EQ(t.extra[0].sprite->picture->width, 8);
  ASSERT_TRUE(parse(format1(2, 1, 0x80), &t));
  EXPECT_EQ(t.extra[0].sprite, nullptr) << "bit 7 set: no sprite";

  for (int f : {2, 3, 4, 5}) {
    ASSERT_TRUE(parse(format_defined(f, 1), &t)) << f;
    EXPECT_EQ(t.def->walls.size(), 3u);
    EXPECT_EQ(t.def->flipper_count, 2);
    EXPECT_EQ(t.def->standard.size(), 3u);
    EXPECT_EQ(t.def->entry_x, 80);
    EXPECT_EQ(t.extra.size(), 3u);
    EXPECT_EQ(t.def->ramp != nullptr, f >= 4);
    if (f >= 4) {
      EXPECT_EQ(t.def->ramp->collision.size(), 4u);
    }
    EXPECT_EQ(t.extra[0].sprite != nullptr, f == 3 || f == 5);
  }
}

TEST_F(PinballTables, BrokenBodiesAreRefusedWhole) {
  Bytes type2 = format0();
  // Offset 9 is the type, after one count byte, four of name and four of id; offset 13 below is
  // the low byte of the format.
  type2[2 * 2 + 5] = 2;
  Bytes format6 = format0();
  format6[2 * 2 + 9] = 6;
  Bytes unknown_type = format0();
  unknown_type.back() = 0x03;
  // The last element starts four bytes from the end, and 14 falls in the gap between PB_RAMP (13)
  // and PB_WALLS (20).
  unknown_type[unknown_type.size() - 4] = 14;
  Bytes flipper_extra = format0(1);
  flipper_extra[flipper_extra.size() - 4] = PB_FLIPPER;
  Bytes long_name = format0();
  long_name[0] = 200;
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"challenge type 2", type2},
      {"body format 6", format6},
      {"definition index 2", format0(1, 2)},
      {"name longer than the body", long_name},
      {"sprites asked with no pictures", format1(0, 0, 0x80)},
      {"sprite index past the descriptors", format1(2, 1, 2)},
      {"sprite index 127 of 2", format1(2, 1, 127)},
      {"sprite descriptor naming a missing picture", format_defined(3, 0x80, false, 1, false, 0)},
      {"zero-length wall segment", format_defined(2, 0x80, true)},
      {"ramp entry segment past the polyline", format_defined(4, 0x80, false, 3)},
      {"upright ramp entry segment", format_defined(4, 0x80, false, 1, true)},
      {"unknown element type", unknown_type},
      {"a flipper among the extra elements", flipper_extra},
  };
  for (const auto& c : cases) {
    // A fresh table per case, so a def that is not null can only come from the refused parse.
    PinballTable t;
    EXPECT_FALSE(parse(c.data, &t)) << c.what;
    EXPECT_EQ(t.def, nullptr) << c.what << ": nothing half-built is kept";
  }
  // A picture whose image is shorter than its size needs, in a body otherwise whole.
  auto with_picture_short_by = [](int n) {
    // An 8 x 16 picture needs 16 bytes. The parse with nothing missing shows that the rest of the
    // body is good, so the refusal at 15 bytes is down to the picture.
    Composer c;
    c.header(99, 3);
    c.u8(1);
    c.picture(8, 16, false, n);
    c.u8(0);
    c.u8(0);
    c.u8(0);
    c.definition(1, true, 0);
    return c.b;
  };
  PinballTable t;
  EXPECT_TRUE(parse(with_picture_short_by(0), &t));
  EXPECT_FALSE(parse(with_picture_short_by(1), &t));
}

TEST_F(PinballTables, CutAndMutatedBodiesNeverReadPastTheirEnd) {
  for (int f : {0, 1, 2, 3, 4, 5}) {
    const Bytes full = f == 0 ? format0(3) : f == 1 ? format1(2, 2, 0) : format_defined(f, 0);
    PinballTable t;
    ASSERT_TRUE(parse(full, &t)) << f;
    for (std::size_t n = 0; n < full.size(); ++n) {
      // Each cut copy lives in a buffer of exactly its length.
      std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(parse(cut, &t)) << "format " << f << " cut at " << n;
    }
    // A seed fixed per format makes a failing round repeat. Changed bytes can still leave a valid
    // body, such as one with other coordinates, so acceptance is no failure; the accepted table
    // just has to pass the check.
    std::mt19937 rng(1234u + static_cast<unsigned>(f));
    for (int round = 0; round < 2000; ++round) {
      Bytes m = full;
      for (int k = 0; k < 3; ++k) m[rng() % m.size()] = static_cast<std::uint8_t>(rng());
      PinballTable mt;
      if (parse(m, &mt)) {
        EXPECT_TRUE(pinball_table_check(mt));
      }
    }
  }
}

}  // namespace
