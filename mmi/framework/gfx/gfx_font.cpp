#include "mmi/framework/gfx/gfx_font.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/framework/gfx/ppm.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint32_t kFontRecordKind = 1;
constexpr std::size_t kFontHeadBytes = 16;  // record head of the FONT record
constexpr std::size_t kStripRowBytes = 12;
constexpr std::size_t kTableRowBytes = 8;

struct FontEntry {
  const std::uint8_t* rec = nullptr;
  bool sound = false;
};

std::array<FontEntry, GFX_MAX_FONTS> g_fonts;
std::size_t g_count = 0;
bool g_loaded = false;
const std::uint8_t* g_package = nullptr;
void (*g_report)(const char*) = nullptr;

void report(const char* text) {
  if (g_report)
    g_report(text);
  else
    std::fprintf(stderr, "Emulator info: %s\n", text);
}

std::uint16_t rd16(const std::uint8_t* p, std::size_t at) { return load_le16(p + at); }
std::uint32_t rd32(const std::uint8_t* p, std::size_t at) { return load_le32(p + at); }

// The fields of a range row.
struct Range {
  std::uint16_t first, last;
  std::uint32_t first_row;
  std::uint8_t strip, height, ascent;
};
Range range_at(const std::uint8_t* row) {
  const std::uint32_t packed = rd32(row, 4);
  return {rd16(row, 0), rd16(row, 2), packed & 0x3FFFF, static_cast<std::uint8_t>((packed >> 18) & 0x0F),
          static_cast<std::uint8_t>((packed >> 22) & 0x1F), static_cast<std::uint8_t>((packed >> 27) & 0x1F)};
}

const std::uint8_t* strip_table(const std::uint8_t* f) { return f + rd32(f, 0); }
const std::uint8_t* metric_table(const std::uint8_t* f) { return f + rd32(f, 4); }
const std::uint8_t* range_table(const std::uint8_t* f) { return f + rd32(f, 8); }

// Everything a lookup of this font reads lies in [lo, hi): tables, strips and glyph rows.
bool font_sound(const std::uint8_t* f, const std::uint8_t* lo, const std::uint8_t* hi) {
  const std::size_t size = static_cast<std::size_t>(hi - lo);
  const std::size_t base = static_cast<std::size_t>(f - lo);
  auto inside = [&](std::size_t at, std::size_t n) { return at <= size && n <= size - at; };
  if (!inside(base, GFX_FONT_RECORD_BYTES) || (f[20] & 0x07) != 0x07) return false;
  const std::size_t strips = base + rd32(f, 0), metrics = base + rd32(f, 4), ranges = base + rd32(f, 8);
  const std::size_t last_metric = rd16(f, 12), last_range = rd16(f, 14), default_range = rd16(f, 16);
  if (!inside(metrics, (last_metric + 1) * kTableRowBytes) || !inside(ranges, (last_range + 1) * kTableRowBytes))
    return false;
  for (std::size_t i = 0; i <= last_metric; ++i)
    if (rd16(lo + metrics + i * kTableRowBytes, 0) > rd16(lo + metrics + i * kTableRowBytes, 2)) return false;
  if (default_range > last_range) return false;
  long previous_last = -1;
  for (std::size_t i = 0; i <= last_range; ++i) {
    const Range r = range_at(lo + ranges + i * kTableRowBytes);
    if (r.first > r.last || r.first <= previous_last) return false;
    previous_last = r.last;
    if (r.height == 0 || r.height > GFX_GLYPH_MAX_ROWS) return false;
    const std::size_t strip = strips + r.strip * kStripRowBytes;
    if (!inside(strip, kStripRowBytes) || !(rd16(lo + strip, 4) & 1)) return false;
    const std::size_t width = rd16(lo + strip, 6), rows = rd16(lo + strip, 8);
    if (width == 0 || width > 255) return false;
    if (!inside(strip + rd32(lo + strip, 0), width * ((rows + 7) / 8))) return false;
    if (r.first_row + std::size_t{r.height} * (r.last - r.first + 1u) > rows) return false;
  }
  const Range d = range_at(lo + ranges + default_range * kTableRowBytes);
  const std::uint16_t default_char = rd16(f, 18);
  return d.first <= default_char && default_char <= d.last;
}

// The row of first <= c <= last, or -1 with `stop` the row where the search stopped.
int table_search(const std::uint8_t* table, int last, std::uint16_t c, int* stop) {
  int low = 0, high = last;
  for (;;) {
    const int mid = (low + high) / 2;
    const std::uint8_t* row = table + static_cast<std::size_t>(mid) * kTableRowBytes;
    if (rd16(row, 0) <= c && c <= rd16(row, 2)) return mid;
    if (low >= high) {
      if (stop) *stop = mid;
      return -1;
    }
    if (rd16(row, 0) > c)
      high = mid - 1 < low ? low : mid - 1;
    else
      low = mid + 1 > high ? high : mid + 1;
  }
}

// The table index of a font, or -1 for one not in the table.
int index_of(const FontRecord* font) {
  if (!font || g_count == 0) return -1;
  const auto p = reinterpret_cast<std::uintptr_t>(font);
  const auto first = reinterpret_cast<std::uintptr_t>(g_fonts[0].rec);
  if (p < first || (p - first) % GFX_FONT_RECORD_BYTES != 0) return -1;
  const std::size_t i = (p - first) / GFX_FONT_RECORD_BYTES;
  return i < g_count ? static_cast<int>(i) : -1;
}

bool field_equals(const std::uint8_t* field, std::size_t width, const char* s) {
  return std::strncmp(reinterpret_cast<const char*>(field), s ? s : "", width) == 0;
}

void report_font(std::size_t i, const std::uint8_t* f, const char* what) {
  char name[GFX_FONT_NAME_BYTES + 1] = {};
  std::memcpy(name, f + 24, GFX_FONT_NAME_BYTES);
  char text[160];
  std::snprintf(text, sizeof text, "Font %zu \"%s\" of the language package %s", i, name, what);
  report(text);
}

}  // namespace

void gfx_font_report_set(void (*r)(const char*)) { g_report = r; }

void gfx_font_table_load() {
  g_count = 0;
  g_loaded = true;
  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* rec = ppm_chunk_find(&g_package, &chunk, PPM_TAG_FONT, nullptr, kFontRecordKind, 0);
  if (!rec) return;
  const std::uint32_t len = ppm_record_length(rec);
  if (len < kFontHeadBytes + 4) return;
  const std::uint32_t count = rd32(rec, kFontHeadBytes);
  const std::uint8_t* first = rec + kFontHeadBytes + 4;
  std::size_t fit = (len - kFontHeadBytes - 4) / GFX_FONT_RECORD_BYTES;
  if (fit > count) fit = count;
  if (fit > GFX_MAX_FONTS) {
    report("Too many fonts in the language package - increase GFX_MAX_FONTS");
    fit = GFX_MAX_FONTS;
  }
  bool any = false;
  for (std::size_t i = 0; i < fit; ++i) {
    const std::uint8_t* f = first + i * GFX_FONT_RECORD_BYTES;
    g_fonts[i] = {f, font_sound(f, rec, rec + len)};
    if (!g_fonts[i].sound) report_font(i, f, "is damaged: drawn with \"ftest\"");
    any = any || g_fonts[i].sound;
  }
  g_count = any ? fit : 0;
}

bool gfx_font_table_loaded() { return g_loaded; }

const FontRecord* gfx_font_table(std::size_t* count) {
  if (g_count == 0) {
    if (count) *count = 1;
    return gfx_font_builtin();
  }
  if (count) *count = g_count;
  return reinterpret_cast<const FontRecord*>(g_fonts[0].rec);
}

int gfx_font_find(const char* name, const char* style, const FontRecord** out) {
  const FontRecord* named = nullptr;
  auto check = [&](const std::uint8_t* f) {
    if (!field_equals(f + 24, GFX_FONT_NAME_BYTES, name)) return false;
    named = reinterpret_cast<const FontRecord*>(f);
    return field_equals(f + 35, GFX_FONT_STYLE_BYTES, style);
  };
  if (g_count == 0) {
    if (check(gfx_font_builtin()->bytes)) {
      if (out) *out = named;
      return 0;
    }
  }
  for (std::size_t i = 0; i < g_count; ++i) {
    if (!g_fonts[i].sound) continue;
    if (check(g_fonts[i].rec)) {
      if (out) *out = named;
      return 0;
    }
  }
  if (out) *out = named ? named : gfx_font_builtin();
  return named ? 2 : 1;
}

int scr_font_find(const char* name, const char* style, const FontRecord** out) {
  return gfx_font_find(name, style, out);
}

int gfx_glyph_find(const FontRecord* font, GlyphInfo* out, std::uint16_t c) {
  if (!out) return 0;
  int index = index_of(font);
  if (index >= 0 && !g_fonts[static_cast<std::size_t>(index)].sound) index = -1;
  const std::uint8_t* first = index >= 0 ? g_fonts[static_cast<std::size_t>(index)].rec : gfx_font_builtin()->bytes;

  const std::uint8_t* f = first;
  int row = -1, used_default = 0;
  std::uint64_t visited = 0;
  for (std::size_t n = 0; n < GFX_FONT_CHAIN_MAX; ++n) {
    row = table_search(range_table(f), rd16(f, 14), c, nullptr);
    if (row >= 0 || index < 0) break;
    visited |= std::uint64_t{1} << index;
    const int step = static_cast<std::int8_t>(f[41]);
    const int next = index + step;
    if (step == 0 || next < 0 || static_cast<std::size_t>(next) >= g_count ||
        !g_fonts[static_cast<std::size_t>(next)].sound || (visited >> next) & 1)
      break;
    index = next;
    f = g_fonts[static_cast<std::size_t>(index)].rec;
  }
  if (row < 0) {
    f = first;
    c = rd16(f, 18);
    row = rd16(f, 16);
    used_default = 1;
  }

  const Range r = range_at(range_table(f) + static_cast<std::size_t>(row) * kTableRowBytes);
  int metric = 0;
  const int hit = table_search(metric_table(f), rd16(f, 12), c, &metric);
  if (hit >= 0) metric = hit;
  const std::uint8_t* m = metric_table(f) + static_cast<std::size_t>(metric) * kTableRowBytes;
  const std::uint8_t* strip = strip_table(f) + std::size_t{r.strip} * kStripRowBytes;
  out->strip = strip + rd32(strip, 0);
  out->first_row = r.first_row + std::uint32_t{r.height} * static_cast<std::uint32_t>(c - r.first);
  out->height = r.height;
  out->ascent = r.ascent;
  out->width = static_cast<std::uint8_t>(rd16(strip, 6));
  out->x_offset = m[4];
  out->extra_advance = m[5];
  out->kerning = 0;
  return used_default;
}

int scr_glyph_find(const FontRecord* font, GlyphInfo* out, std::uint16_t c) { return gfx_glyph_find(font, out, c); }
