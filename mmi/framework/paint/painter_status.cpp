// The status line's painter: the status area's entries, laid out by the status area, drawn
// in its window. UI task.
#include <algorithm>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/status/status_area.h"

namespace {

constexpr int STATUS_LINE_ROW = 3;  // the separator line's row in the content

std::uint8_t byte_of(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

bool is_end(const StatusEntry& e) { return e.image == STATUS_NO_IMAGE && e.length == 0; }

void draw_entry(const StatusEntry& e, int left, int top) {
  const bool blink = e.flag == 1;
  const int x = left + e.x;
  if (e.length != 0 && e.text[0] != 0) {
    const FontRecord* font = layout_font(StatusArea.font);
    GlyphInfo g{};
    gfx_glyph_find(font, &g, e.text[0]);
    const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(e.length, STATUS_TEXT_CHARS - 1));
    const TextPlacement p{font, e.text.data(), byte_of(x), byte_of(top + g.ascent), count, 1, 0,
                          static_cast<std::uint8_t>(GFX_TEXT_REPLACE | (blink ? GFX_TEXT_BLINK : 0)), 0, 0};
    scr_text_draw(&p);
  } else if (e.length != 0) {
    if (x < GFX_SCREEN_WIDTH && top + STATUS_LINE_ROW < GFX_SCREEN_HEIGHT && x >= 0)
      scr_rect_fill(byte_of(x), byte_of(top + STATUS_LINE_ROW), byte_of(std::min<int>(e.length, GFX_SCREEN_WIDTH - x)), 1,
                    static_cast<std::uint16_t>(GFX_OP_SET | (blink ? GFX_OP_BLINK : 0)));
  } else if (const GfxImage* image = painter_image(e.image)) {
    if (x >= GFX_SCREEN_WIDTH || top >= GFX_SCREEN_HEIGHT || x < 0 || top < 0) return;
    const ImagePlacement p{image, byte_of(x), byte_of(top), 0, 0, 0, 0,
                           static_cast<std::uint8_t>(GFX_OP_SET | (blink ? GFX_OP_BLINK : 0))};
    scr_image_draw(&p);
  }
}

}  // namespace

void paint_status(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_area(w);
  if (!painter_drawing(kind)) return;
  const auto* entries = static_cast<const StatusEntry*>(w->content);
  if (entries == nullptr) return;
  const PainterBox c = painter_content_box(w);
  // The list holds at most STATUS_ENTRIES and its end entry.
  for (std::size_t i = 0; i < STATUS_ENTRIES + 1 && !is_end(entries[i]); ++i) draw_entry(entries[i], c.x, c.y);
}
