// Text and fonts: the package's fonts against the BDF fonts they were made from, the drawing
// rules of text, and font and glyph look-up on small packages made in the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/gfx/ppm_test_package.h"

namespace {

namespace fs = std::filesystem;
using gfx_test::Image;
using gfx_test::plane_fill;
using gfx_test::plane_of;
using gfx_test::same;
using gfx_test::scatter;

// ---- a reader of BDF fonts of the test's own ----

struct BdfGlyph {
  int w = 0, h = 0, xo = 0, yo = 0;
  std::vector<std::string> rows;
};
struct Bdf {
  int cell = 0, ascent = 0, descent = 0;
  std::map<int, BdfGlyph> glyphs;
};

Bdf read_bdf(const fs::path& path) {
  Bdf f;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::string line;
  int code = -1;
  BdfGlyph g;
  bool bitmap = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (bitmap) {
      if (key == "ENDCHAR") {
        bitmap = false;
        if (code >= 0) f.glyphs[code] = g;
      } else {
        g.rows.push_back(key);
      }
    } else if (key == "FONTBOUNDINGBOX") {
      ls >> f.cell;
    } else if (key == "FONT_ASCENT") {
      ls >> f.ascent;
    } else if (key == "FONT_DESCENT") {
      ls >> f.descent;
    } else if (key == "STARTCHAR") {
      g = BdfGlyph{};
    } else if (key == "ENCODING") {
      ls >> code;
    } else if (key == "BBX") {
      ls >> g.w >> g.h >> g.xo >> g.yo;
    } else if (key == "BITMAP") {
      bitmap = true;
    }
  }
  return f;
}

// The glyph's ink in its cell at pen x and baseline y; a bold face doubles each ink column.
Image glyph_ink(const Bdf& f, int code, int pen, int baseline, bool embolden) {
  Image ink;
  const BdfGlyph& g = f.glyphs.at(code);
  const int cell_top = baseline - f.ascent;
  for (int r = 0; r < static_cast<int>(g.rows.size()); ++r)
    for (int c = 0; c < g.w; ++c) {
      const int digit = std::stoi(g.rows[r].substr(c / 4, 1), nullptr, 16);
      if (!((digit >> (3 - c % 4)) & 1)) continue;
      const int y = baseline - (g.yo + g.h) + r;
      for (int k = 0; k <= (embolden ? 1 : 0); ++k) {
        const int x = pen + g.xo + c + k;
        if (x >= pen && x < pen + f.cell && y >= cell_top && y < cell_top + f.ascent + f.descent) ink.set(x, y);
      }
    }
  return ink;
}

struct FontEntry {
  std::string name, style, source;
  bool embolden = false;
};

std::vector<FontEntry> font_list() {
  std::vector<FontEntry> entries;
  std::ifstream in(Z7K4_FONT_LIST);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    FontEntry s;
    std::string extra;
    ls >> s.name >> s.style >> s.source >> extra;
    s.embolden = extra == "embolden";
    entries.push_back(s);
  }
  return entries;
}

// The printable characters of the package's code page.
std::set<int> code_page_characters() {
  std::set<int> chars;
  std::ifstream in(fs::path(Z7K4_FONT_LIST).parent_path().parent_path() / "codepage.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const int u = std::stoi(line.substr(5), nullptr, 16);
    if (u >= 0x20 && !(u >= 0x7F && u < 0xA0)) chars.insert(u);
  }
  return chars;
}

Bdf bdf_of(const std::string& source) { return read_bdf(fs::path(Z7K4_FONT_BDF_DIR) / (source + ".bdf")); }

void use_built_package() {
  ASSERT_NE(ppm_test::built_package_load(), nullptr);
  gfx_init();
}

struct Owned {
  GfxBitmap* b;
  Owned(int w, int h, std::uint16_t flags) : b(gfx_bitmap_create(w, h, flags)) {}
  ~Owned() { gfx_bitmap_free(b); }
};

TextPlacement placement(const FontRecord* font, const char16_t* text, int x, int y, int flags = 1) {
  TextPlacement t{};
  t.font = font;
  t.text = reinterpret_cast<const std::uint16_t*>(text);
  t.x = static_cast<std::uint8_t>(x);
  t.y = static_cast<std::uint8_t>(y);
  t.max_chars = 255;
  t.mode = 1;
  t.flags = static_cast<std::uint8_t>(flags);
  return t;
}

class GfxText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
  void SetUp() override { use_built_package(); }
};

TEST_F(GfxText, EveryFontEqualsItsSourcePixelForPixel) {
  const std::set<int> chars = code_page_characters();
  Owned o(96, 65, 0);
  for (const auto& entry : font_list()) {
    SCOPED_TRACE(entry.name + " " + entry.style);
    const FontRecord* font = nullptr;
    ASSERT_EQ(gfx_font_find(entry.name.c_str(), entry.style.c_str(), &font), 0);
    const Bdf bdf = bdf_of(entry.source);
    int compared = 0;
    for (int c : chars) {
      if (!bdf.glyphs.count(c)) continue;
      gfx_bitmap_clear(o.b);
      const std::u16string text(1, static_cast<char16_t>(c));
      const TextPlacement t = placement(font, text.c_str(), 3, bdf.ascent + 1);
      gfx_text_draw(o.b, &t);
      const Image want = glyph_ink(bdf, c, 3, bdf.ascent + 1, entry.embolden);
      ASSERT_TRUE(same(plane_of(o.b, 0), want)) << "character " << c;
      ++compared;
    }
    EXPECT_GT(compared, 180);
    // A string advances by the cell.
    gfx_bitmap_clear(o.b);
    const TextPlacement t = placement(font, u"Ag?9", 1, bdf.ascent);
    gfx_text_draw(o.b, &t);
    Image want;
    const char sample[] = "Ag?9";
    for (int k = 0; k < 4; ++k) {
      const Image g = glyph_ink(bdf, sample[k], 1 + k * bdf.cell, bdf.ascent, entry.embolden);
      for (std::size_t i = 0; i < want.px.size(); ++i) want.px[i] |= g.px[i];
    }
    EXPECT_TRUE(same(plane_of(o.b, 0), want));
  }
}

TEST_F(GfxText, BuiltInFontIsTheFourBySixShapes) {
  const Bdf bdf = bdf_of("4x6");
  Owned o(96, 65, 0);
  gfx_string_draw(o.b, "Hi, 42\x80", 2, 10);
  Image want;
  const char text[] = "Hi, 42?";
  for (int k = 0; k < 7; ++k) {
    const Image g = glyph_ink(bdf, text[k], 2 + 6 * k, 10, false);
    for (std::size_t i = 0; i < want.px.size(); ++i) want.px[i] |= g.px[i];
  }
  EXPECT_TRUE(same(plane_of(o.b, 0), want));
  GlyphInfo g{};
  EXPECT_EQ(gfx_glyph_find(gfx_font_builtin(), &g, 'A'), 0);
  EXPECT_EQ(g.height, 6);
  EXPECT_EQ(g.ascent, 5);
  EXPECT_EQ(g.width, 6);
  EXPECT_EQ(gfx_glyph_find(gfx_font_builtin(), &g, 0x60), 1);  // not in the font
}

// The replace rule of one glyph: the cell's rows take the glyph's bits.
void replace_cell(Image& img, const Bdf& f, int code, int pen, int baseline, bool embolden) {
  const Image ink = glyph_ink(f, code, pen, baseline, embolden);
  for (int y = baseline - f.ascent; y < baseline + f.descent; ++y)
    for (int x = pen; x < std::min(96, pen + f.cell); ++x) img.set(x, y, ink.get(x, y));
}

TEST_F(GfxText, DrawingRules) {
  const FontRecord* medium = nullptr;
  ASSERT_EQ(gfx_font_find("medium", "bold", &medium), 0);
  const Bdf f = bdf_of("6x13B");
  const int base = 20;
  ASSERT_EQ(f.cell, 6);

  struct Case {
    const char* what;
    std::u16string text;
    int x, y, max_chars, mode, spacing, flags, style;
    bool start_dark;
    void (*want)(Image&, const Bdf&, int base);
  } cases[] = {
      {"stops at the right edge", u"ABC", 90, base, 255, 1, 0, 1, 0, false,
       [](Image& i, const Bdf& f, int b) { replace_cell(i, f, 'A', 90, b, false); }},
      {"first character 0", std::u16string(u"\0A", 2), 0, base, 255, 1, 0, 1, 0, false, [](Image&, const Bdf&, int) {}},
      {"mode 2", u"A", 0, base, 255, 2, 0, 1, 0, false, [](Image&, const Bdf&, int) {}},
      {"max_chars 0", u"A", 0, base, 0, 1, 0, 1, 0, false, [](Image&, const Bdf&, int) {}},
      {"x outside", u"A", 96, base, 255, 1, 0, 1, 0, false, [](Image&, const Bdf&, int) {}},
      {"max_chars 1", u"AB", 0, base, 1, 1, 0, 1, 0, false,
       [](Image& i, const Bdf& f, int b) { replace_cell(i, f, 'A', 0, b, false); }},
      {"spacing 2", u"AB", 0, base, 255, 1, 2, 1, 0, false,
       [](Image& i, const Bdf& f, int b) {
         replace_cell(i, f, 'A', 0, b, false);
         replace_cell(i, f, 'B', 8, b, false);
       }},
      {"spacing -2 overlaps", u"WW", 10, base, 255, 1, -2, 1, 0, true,
       [](Image& i, const Bdf& f, int b) {
         replace_cell(i, f, 'W', 10, b, false);
         replace_cell(i, f, 'W', 14, b, false);
       }},
      {"replace keeps other rows", u"o", 5, base, 255, 1, 0, 1, 0, true,
       [](Image& i, const Bdf& f, int b) { replace_cell(i, f, 'o', 5, b, false); }},
      {"or", u"M", 30, base, 255, 1, 0, 2, 0, true,
       [](Image& i, const Bdf& f, int b) {
         const Image ink = glyph_ink(f, 'M', 30, b, false);
         for (std::size_t k = 0; k < i.px.size(); ++k) i.px[k] |= ink.px[k];
       }},
      {"xor", u"M", 30, base, 255, 1, 0, 4, 0, true,
       [](Image& i, const Bdf& f, int b) {
         const Image ink = glyph_ink(f, 'M', 30, b, false);
         for (std::size_t k = 0; k < i.px.size(); ++k) i.px[k] ^= ink.px[k];
       }},
      {"and", u"M", 30, base, 255, 1, 0, 8, 0, true,
       [](Image& i, const Bdf& f, int b) {
         const Image ink = glyph_ink(f, 'M', 30, b, false);
         for (int y = b - f.ascent; y < b + f.descent; ++y)
           for (int x = 30; x < 36; ++x) i.set(x, y, i.get(x, y) && ink.get(x, y));
       }},
      {"inverse video", u"K", 40, base, 255, 1, 0, 0x11, 0, false,
       [](Image& i, const Bdf& f, int b) {
         const Image ink = glyph_ink(f, 'K', 40, b, false);
         for (int y = b - f.ascent; y < b + f.descent; ++y)
           for (int x = 40; x < 46; ++x) i.set(x, y, !ink.get(x, y));
       }},
      {"above the top", u"A", 0, 3, 255, 1, 0, 1, 0, false,
       [](Image& i, const Bdf& f, int) { replace_cell(i, f, 'A', 0, 3, false); }},
      {"not in any font: the default glyph", u"\u4E00", 0, base, 255, 1, 0, 1, 0, false,
       [](Image& i, const Bdf& f, int b) { replace_cell(i, f, '?', 0, b, false); }},
      {"underline", u"AI", 0, base, 255, 1, 0, 0x81, 1, false,
       [](Image& i, const Bdf& f, int b) {
         replace_cell(i, f, 'A', 0, b, false);
         replace_cell(i, f, 'I', 6, b, false);
         // Under every column but the last of the text, which has no ink.
         i.rect(0, b + f.descent, 11, 1);
       }},
      {"strike-through", u"AI", 0, base, 255, 1, 0, 0x81, 2, false,
       [](Image& i, const Bdf& f, int b) {
         replace_cell(i, f, 'A', 0, b, false);
         replace_cell(i, f, 'I', 6, b, false);
         i.rect(0, b - f.ascent + f.ascent / 2 + 1, 11, 1);
       }},
      {"style without flag bit 7", u"AI", 0, base, 255, 1, 0, 0x01, 3, false,
       [](Image& i, const Bdf& f, int b) {
         replace_cell(i, f, 'A', 0, b, false);
         replace_cell(i, f, 'I', 6, b, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned o(96, 65, 0);
    Image want(96, 65);
    if (c.start_dark) want = scatter();
    plane_fill(o.b, 0, want);
    TextPlacement t = placement(medium, c.text.c_str(), c.x, c.y, c.flags);
    t.max_chars = static_cast<std::uint8_t>(c.max_chars);
    t.mode = static_cast<std::uint8_t>(c.mode);
    t.spacing = static_cast<std::int8_t>(c.spacing);
    t.style_enable = 1;
    t.style = static_cast<std::uint8_t>(c.style);
    gfx_text_draw(o.b, &t);
    c.want(want, f, base);
    EXPECT_TRUE(same(plane_of(o.b, 0), want));
  }
}

TEST_F(GfxText, BlinkBoxInTheSecondPlane) {
  const FontRecord* medium = nullptr;
  ASSERT_EQ(gfx_font_find("medium", "bold", &medium), 0);
  const Bdf f = bdf_of("6x13B");
  Owned o(96, 65, GFX_BITMAP_SECOND);
  Image second(96, 65);
  second.rect(0, 0, 96, 65);
  plane_fill(o.b, 1, second);
  const int base = 30;
  TextPlacement t = placement(medium, u"Hi", 20, base, GFX_TEXT_REPLACE);
  gfx_text_draw(o.b, &t);
  second.rect(20, base - f.ascent, 12, f.ascent + f.descent, false);
  EXPECT_TRUE(same(plane_of(o.b, 1), second));
  t.flags = GFX_TEXT_REPLACE | GFX_TEXT_BLINK | GFX_TEXT_STYLED;
  t.style_enable = 1;
  t.style = GFX_STYLE_UNDERLINE;
  gfx_bitmap_clear(o.b);
  gfx_text_draw(o.b, &t);
  Image box(96, 65);
  box.rect(20, base - f.ascent, 12, f.ascent + f.descent + 1);
  EXPECT_TRUE(same(plane_of(o.b, 1), box));
}

TEST_F(GfxText, DrawsOnlyWhileTheDisplayIsOn) {
  const FontRecord* medium = nullptr;
  ASSERT_EQ(gfx_font_find("medium", "bold", &medium), 0);
  static std::uint8_t state = 0;
  gfx_power_state_source_set([] { return state; });
  Owned o(96, 65, 0);
  const TextPlacement t = placement(medium, u"A", 0, 20);
  for (int s = 0; s < 9; ++s) {
    state = static_cast<std::uint8_t>(s);
    gfx_bitmap_clear(o.b);
    gfx_text_draw(o.b, &t);
    const bool on = s == 3 || s == 5 || s == 6 || s == 7;
    EXPECT_EQ(plane_of(o.b, 0).px != Image().px, on) << "power state " << s;
  }
  gfx_power_state_source_set(nullptr);
}

// ---- small font packages made here ----

struct TestFont {
  std::string name, style;
  std::int8_t step = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges;
  int height = 5;
  enum Damage { kNone, kStripIndex, kTooTall, kDefaultOutside, kAbsoluteStrip, kPlanePastRecord } damage = kNone;
};

constexpr int kTestCell = 4;

// A FONT record: 8 unread bytes, the count, the 44-byte records, then each font's strip row,
// metric row, range rows and plane.
ppm_test::Bytes font_record(const std::vector<TestFont>& fonts) {
  using ppm_test::put32;
  auto put16 = [](ppm_test::Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  ppm_test::Bytes data(8, 0);
  put32(data, static_cast<std::uint32_t>(fonts.size()));
  const std::size_t records_at = data.size();
  data.resize(records_at + 44 * fonts.size(), 0);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const TestFont& f = fonts[i];
    const std::size_t rec = records_at + 44 * i;
    const std::size_t tables = data.size();
    int glyphs = 0;
    for (auto [first, last] : f.ranges) glyphs += last - first + 1;
    const int rows = glyphs * f.height;
    // strip row
    put32(data, static_cast<std::uint32_t>(12 + 8 + 8 * f.ranges.size()) + (f.damage == TestFont::kPlanePastRecord ? 100000u : 0u));
    put16(data, f.damage == TestFont::kAbsoluteStrip ? 0 : 1);
    put16(data, kTestCell);
    put16(data, static_cast<unsigned>(rows));
    put16(data, 0);
    // metric row
    put16(data, 0);
    put16(data, 0xFFFF);
    put32(data, 0);
    int row = 0;
    for (auto [first, last] : f.ranges) {
      put16(data, first);
      put16(data, last);
      const std::uint32_t strip = f.damage == TestFont::kStripIndex ? 15 : 0;
      const std::uint32_t height = f.damage == TestFont::kTooTall ? 30 : static_cast<std::uint32_t>(f.height);
      put32(data, static_cast<std::uint32_t>(row) | (strip << 18) | (height << 22) | (3u << 27));
      row += f.height * (last - first + 1);
    }
    data.resize(data.size() + kTestCell * ((rows + 7) / 8), static_cast<std::uint8_t>(0x11 * (i + 1)));
    store_le32(&data[rec + 0], static_cast<std::uint32_t>(tables - rec));
    store_le32(&data[rec + 4], static_cast<std::uint32_t>(tables + 12 - rec));
    store_le32(&data[rec + 8], static_cast<std::uint32_t>(tables + 20 - rec));
    store_le16(&data[rec + 14], static_cast<std::uint16_t>(f.ranges.size() - 1));
    store_le16(&data[rec + 18], f.damage == TestFont::kDefaultOutside ? 0x7000 : f.ranges[0].first);
    data[rec + 20] = 0x07;
    for (std::size_t k = 0; k < f.name.size(); ++k) data[rec + 24 + k] = static_cast<std::uint8_t>(f.name[k]);
    for (std::size_t k = 0; k < f.style.size(); ++k) data[rec + 35 + k] = static_cast<std::uint8_t>(f.style[k]);
    data[rec + 41] = static_cast<std::uint8_t>(f.step);
  }
  return data;
}

class GfxFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gfx_font_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ShellSetWorkingDirectory(dir_.string());
    ShellSetPackageName("F_package.ppm");
    reports().clear();
    gfx_font_report_set([](const char* t) { reports().push_back(t); });
  }
  void TearDown() override {
    gfx_font_report_set(nullptr);
    fs::remove_all(dir_);
  }
  static std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
  }
  // Loads a package with these fonts; the fonts in table order.
  std::vector<const FontRecord*> load(const std::vector<TestFont>& fonts) {
    ppm_test::PackageBuilder p;
    if (!fonts.empty()) p.chunk(PPM_TAG_FONT, {{1, font_record(fonts)}});
    p.filler();
    std::ofstream(dir_ / "F_package.ppm", std::ios::binary)
        .write(reinterpret_cast<const char*>(p.file.data()), static_cast<std::streamsize>(p.file.size()));
    EXPECT_NE(ppm_load(nullptr), nullptr);
    gfx_init();
    std::vector<const FontRecord*> out;
    std::size_t count = 0;
    const FontRecord* first = gfx_font_table(&count);
    for (std::size_t i = 0; i < fonts.size(); ++i) out.push_back(first + i);
    return out;
  }
  fs::path dir_;
};

TEST_F(GfxFonts, FindByNameAndStyle) {
  const auto f = load({{"small", "bold", 0, {{'?', 'Z'}}}, {"small", "plain", 0, {{'?', 'Z'}}},
                       {"large", "bold", 0, {{'?', 'Z'}}}});
  struct Case {
    const char* name;
    const char* style;
    int result;
    const FontRecord* font;
  } cases[] = {
      {"small", "bold", 0, f[0]},         {"small", "plain", 0, f[1]},
      {"small", "italic", 2, f[1]},       {"large", "italic", 2, f[2]},
      {"tiny", "bold", 1, gfx_font_builtin()}, {"ftest", "plain", 1, gfx_font_builtin()},
      {"smallest", "bold", 1, gfx_font_builtin()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.style);
    const FontRecord* got = nullptr;
    EXPECT_EQ(gfx_font_find(c.name, c.style, &got), c.result);
    EXPECT_EQ(got, c.font);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(GfxFonts, NoFontChunkMeansTheBuiltInFont) {
  load({});
  std::size_t count = 0;
  EXPECT_EQ(gfx_font_table(&count), gfx_font_builtin());
  EXPECT_EQ(count, 1u);
  const FontRecord* got = nullptr;
  EXPECT_EQ(gfx_font_find("ftest", "plain", &got), 0);
  EXPECT_EQ(got, gfx_font_builtin());
}

TEST_F(GfxFonts, FallbackChains) {
  // Font i serves only its own letter; each steps to the next, the last ends the chain.
  std::vector<TestFont> chain;
  for (int i = 0; i < 10; ++i) {
    const auto letter = static_cast<std::uint16_t>('a' + i);
    chain.push_back({"f" + std::to_string(i), "plain", static_cast<std::int8_t>(i < 9 ? 1 : 0),
                     {{'?', '?'}, {letter, letter}}, 3 + i});
  }
  const auto f = load(chain);
  GlyphInfo g{};
  EXPECT_EQ(gfx_glyph_find(f[0], &g, 'a'), 0);
  EXPECT_EQ(g.height, 3);
  EXPECT_EQ(gfx_glyph_find(f[0], &g, 'c'), 0);  // from the third font
  EXPECT_EQ(g.height, 5);
  EXPECT_EQ(g.first_row, 5u);  // after that font's '?'
  EXPECT_EQ(gfx_glyph_find(f[0], &g, 'h'), 0);  // the eighth font: still inside the cap
  EXPECT_EQ(g.height, 10);
  // The ninth font is beyond the cap: the first font's default glyph.
  EXPECT_EQ(gfx_glyph_find(f[0], &g, 'i'), 1);
  EXPECT_EQ(g.height, 3);
  EXPECT_EQ(g.first_row, 0u);
  EXPECT_EQ(gfx_glyph_find(f[5], &g, 'i'), 0);
  EXPECT_EQ(gfx_glyph_find(f[5], &g, 'a'), 1);  // chains only go forward here
  EXPECT_EQ(g.height, 8);
}

TEST_F(GfxFonts, FallbackCyclesEnd) {
  const auto f = load({{"a", "plain", 1, {{'?', 'A'}}}, {"b", "plain", -1, {{'?', 'B'}}, 7}});
  GlyphInfo g{};
  EXPECT_EQ(gfx_glyph_find(f[0], &g, 'z'), 1);
  EXPECT_EQ(gfx_glyph_find(f[1], &g, 'A'), 0);
  EXPECT_EQ(g.height, 7);
  EXPECT_EQ(gfx_glyph_find(f[0], &g, 'A'), 0);
  EXPECT_EQ(g.height, 5);
  EXPECT_EQ(gfx_glyph_find(f[0], &g, 'B'), 0);
  EXPECT_EQ(g.height, 7);
}

TEST_F(GfxFonts, DamagedFontsFallBackToTheBuiltInFont) {
  const TestFont::Damage kinds[] = {TestFont::kStripIndex, TestFont::kTooTall, TestFont::kDefaultOutside,
                                    TestFont::kAbsoluteStrip, TestFont::kPlanePastRecord};
  for (auto damage : kinds) {
    SCOPED_TRACE(static_cast<int>(damage));
    reports().clear();
    TestFont bad{"small", "bold", 0, {{'?', 'Z'}}};
    bad.damage = damage;
    // Last, so that its bad tables point past the record.
    const auto f = load({{"medium", "bold", 0, {{'?', 'Z'}}}, bad});
    EXPECT_EQ(reports().size(), 1u);
    const FontRecord* got = nullptr;
    EXPECT_EQ(gfx_font_find("small", "bold", &got), 1);
    EXPECT_EQ(got, gfx_font_builtin());
    EXPECT_EQ(gfx_font_find("medium", "bold", &got), 0);
    GlyphInfo g{};
    gfx_glyph_find(f[1], &g, 'A');
    EXPECT_EQ(g.height, 6);  // the built-in font's
    // Drawing with it draws the built-in glyph.
    Owned o(96, 65, 0), ref(96, 65, 0);
    const TextPlacement t = placement(f[1], u"AB", 0, 10);
    gfx_text_draw(o.b, &t);
    gfx_string_draw(ref.b, "AB", 0, 10);
    EXPECT_TRUE(same(plane_of(o.b, 0), plane_of(ref.b, 0)));
  }
  // Every font damaged: the table is the built-in font.
  TestFont bad{"small", "bold", 0, {{'?', 'Z'}}};
  bad.damage = TestFont::kTooTall;
  load({bad});
  std::size_t count = 0;
  EXPECT_EQ(gfx_font_table(&count), gfx_font_builtin());
}

}  // namespace
