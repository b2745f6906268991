// Painters of drawn shapes, the Java screen's clearing and the status bars. UI task.
#include <algorithm>

#include "mmi/framework/gfx/disp_drv.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/task/ui_words.h"

namespace {

std::uint8_t byte_of(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

std::uint8_t bar_style() { return static_cast<std::uint8_t>(ui_word(UI_WORD_BAR_STYLE) & 0xFF); }

}  // namespace

void paint_line(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  const auto* d = static_cast<const LinePlacement*>(w->content);
  if (kind == WIN_PAINT_MEASURE) {
    if (d == nullptr) return painter_measure_window(w);
    w->content_width = static_cast<std::int16_t>(std::max(d->x0, d->x1) + d->thickness);
    w->content_height = static_cast<std::int16_t>(std::max(d->y0, d->y1) + d->thickness);
    return;
  }
  if ((kind != WIN_PAINT_DRAW && kind != WIN_PAINT_REDRAW) || d == nullptr) return;
  LinePlacement moved = *d;
  moved.x0 = byte_of(w->x + d->x0);
  moved.x1 = byte_of(w->x + d->x1);
  moved.y0 = byte_of(w->y + d->y0);
  moved.y1 = byte_of(w->y + d->y1);
  scr_line_draw(&moved);
}

void paint_box(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  const auto* d = static_cast<const BoxPlacement*>(w->content);
  if (kind == WIN_PAINT_MEASURE) {
    if (d == nullptr) return painter_measure_window(w);
    w->content_width = d->width;
    w->content_height = d->height;
    return;
  }
  if ((kind != WIN_PAINT_DRAW && kind != WIN_PAINT_REDRAW) || d == nullptr) return;
  BoxPlacement moved = *d;
  moved.x = byte_of(w->x + d->x);
  moved.y = byte_of(w->y + d->y);
  scr_box_draw(&moved);
}

// The Java screen draws into the screen bitmap itself; its window only clears the place.
void paint_clear(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_window(w);
  if (kind == WIN_PAINT_DRAW || kind == WIN_PAINT_REDRAW)
    scr_rect_fill(0, 0, byte_of(w->width), byte_of(w->height), GFX_OP_CLEAR);
}

void paint_rf_bar(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_area(w);
  if (kind != WIN_PAINT_DRAW && kind != WIN_PAINT_REDRAW) return;
  disp_signal_bar_style_set(bar_style());
  disp_signal_bar_show();
}

void paint_battery_bar(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_area(w);
  if (kind != WIN_PAINT_DRAW && kind != WIN_PAINT_REDRAW) return;
  disp_battery_bar_style_set(bar_style());
  disp_battery_bar_show();
}

void paint_battery_area(std::uint8_t, WinInstance*, std::uint8_t kind, std::uint8_t) {
  if (kind == WIN_PAINT_CLOSE) disp_battery_bar_erase();
}

void paint_rf_area(std::uint8_t, WinInstance*, std::uint8_t kind, std::uint8_t) {
  if (kind == WIN_PAINT_CLOSE) disp_signal_bar_erase();
}
