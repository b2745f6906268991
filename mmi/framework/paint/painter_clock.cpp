// The clock painters: the analog clock's face with its date band, and the digital clock's
// time and date in the clock fonts. UI task.
#include <algorithm>
#include <array>
#include <cstdio>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/paint/painter_text.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

namespace {

PainterClockFn g_clock = nullptr;
MonoBitmap* g_clock_face = nullptr;  // composed for the last draw, freed on close

constexpr int UI_WORD_CLOCK_12_HOUR = 17;  // 1: the 12-hour clock
constexpr DateTime kBaseTime{2050, 1, 1, 0, 0, 0};

// The analog clock's date band.
constexpr int kFaceMinHeight = 11;  // a smaller face leaves no room for the band
constexpr int kBandDateX = 4;
constexpr int kBandWeekdayX = 65;
constexpr int kBandBaseline = 61;
// Weekday names by date_weekday (Monday first).
constexpr std::array<std::uint16_t, 7> kWeekdayText = {40, 44, 45, 43, 39, 41, 42};

// The digital clock.
constexpr std::uint8_t kTimeFont = 8;  // "digi" "24"
constexpr std::uint8_t kDateFont = 9;  // "digi" "13"
constexpr int kTimeTop = 8;
constexpr int kDateX = 13;
constexpr int kDateTop = 43;

constexpr std::size_t kClockTextChars = 16;
using ClockText = std::array<std::uint16_t, kClockTextChars>;

DateTime clock_time(const WinInstance* w) {
  if (w->content != nullptr) return *static_cast<const DateTime*>(w->content);
  return g_clock != nullptr ? g_clock() : kBaseTime;
}

ClockText widen(const char* s) {
  ClockText t{};
  for (std::size_t i = 0; i + 1 < t.size() && s[i] != 0; ++i) t[i] = static_cast<unsigned char>(s[i]);
  return t;
}

// "HH:MM", in 12-hour form (hour 0 as 12, 13-23 as 1-11) when UI word 17 asks for it.
ClockText time_text(const DateTime& t) {
  int hour = t.hour % 24;
  if (ui_word(UI_WORD_CLOCK_12_HOUR) == 1) {
    if (hour == 0) hour = 12;
    else if (hour > 12) hour -= 12;
  }
  char s[kClockTextChars];
  std::snprintf(s, sizeof s, "%02d:%02d", hour, t.minute % 60);
  return widen(s);
}

// "DD.MM.YYYY", or "DD.MM.YY" where the room is short.
ClockText date_text(const DateTime& t, bool short_year) {
  char s[kClockTextChars];
  if (short_year)
    std::snprintf(s, sizeof s, "%02d.%02d.%02d", t.day % 100, t.month % 100, t.year % 100);
  else
    std::snprintf(s, sizeof s, "%02d.%02d.%04d", t.day % 100, t.month % 100, t.year % 10000);
  return widen(s);
}

const FontRecord* band_font() {
  const FontRecord* font = nullptr;
  gfx_font_find("small", "plain", &font);
  return font;
}

// The date and the weekday's name on an inverted band along the screen's bottom.
void date_band_draw(const DateTime& t) {
  const FontRecord* font = band_font();
  // The weekday's name begins at x 65: the short date leaves a gap before it.
  const ClockText date = date_text(t, true);
  std::array<std::uint16_t, PAINTER_TEXT_MAX> weekday{};
  painter_ref_resolve(text_ref(kWeekdayText[date_weekday(&t)]), false, weekday.data());
  const PainterTextExtent a = painter_string_extent(font, date.data());
  const PainterTextExtent b = painter_string_extent(font, weekday.data());
  const int height = std::max(a.ascent, b.ascent) + std::max(a.descent, b.descent);
  const int top = std::max(0, kBandBaseline - 1 - height);
  const int rows = std::min(height + 5, GFX_SCREEN_HEIGHT - top);
  if (rows <= 0) return;
  // Cleared first, so that drawing again does not invert the band back.
  scr_rect_clear(0, static_cast<std::uint8_t>(top), GFX_SCREEN_WIDTH, static_cast<std::uint8_t>(rows));
  painter_string_draw(font, date.data(), kBandDateX, kBandBaseline, GFX_TEXT_REPLACE);
  painter_string_draw(font, weekday.data(), kBandWeekdayX, kBandBaseline, GFX_TEXT_REPLACE);
  scr_rect_fill(0, static_cast<std::uint8_t>(top), GFX_SCREEN_WIDTH, static_cast<std::uint8_t>(rows), GFX_OP_XOR);
}

// A text whose top is at `top`, its pen at x.
void text_at_top(std::uint8_t font_index, const ClockText& text, int x, int top) {
  const FontRecord* font = layout_font(font_index);
  painter_string_draw(font, text.data(), x, top + painter_string_extent(font, text.data()).ascent, GFX_TEXT_REPLACE);
}

}  // namespace

void painter_clock_source_set(PainterClockFn fn) { g_clock = fn; }

void paint_analog_clock(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_CLOSE) {
    mono_bitmap_free(g_clock_face);
    g_clock_face = nullptr;
    return;
  }
  if (kind == WIN_PAINT_MEASURE) {
    const GfxImage* face = painter_image(CLOCK_IMAGE_FACE);
    return painter_measure_image(w, face != nullptr ? face : clock_image_get(CLOCK_IMAGE_FACE));
  }
  if (!painter_drawing(kind)) return;
  const DateTime t = clock_time(w);
  mono_bitmap_free(g_clock_face);
  g_clock_face = clock_face_compose(ClockTime{t.hour, t.minute});
  if (g_clock_face == nullptr) return;
  const GfxImage image = mono_bitmap_image(g_clock_face);
  const int x = image.width < GFX_SCREEN_WIDTH ? (GFX_SCREEN_WIDTH - image.width) / 2 : 0;
  painter_image_part_draw(&image, x, painter_content_box(w).y, 0, 0, image.width, image.height, GFX_OP_SET);
  if (image.height >= kFaceMinHeight) date_band_draw(t);
}

void paint_digital_clock(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_area(w);
  if (!painter_drawing(kind)) return;
  const DateTime t = clock_time(w);
  const ClockText time = time_text(t);
  const int width = painter_string_extent(layout_font(kTimeFont), time.data()).width;
  text_at_top(kTimeFont, time, w->x + (w->width - width) / 2, w->y + kTimeTop);
  text_at_top(kDateFont, date_text(t, false), w->x + kDateX, w->y + kDateTop);
}
