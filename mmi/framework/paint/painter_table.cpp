#include <algorithm>

#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/paint/painter_text.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_layout.h"

namespace {

PainterImageSource g_images = nullptr;

constexpr LevelBarRow bar_row(std::uint16_t first_image, std::uint8_t mask) {
  LevelBarRow row{};
  for (std::size_t i = 0; i < LEVEL_BAR_SEGMENTS; ++i)
    row.segments[i] = {static_cast<std::uint16_t>(first_image + i), 0, 0, 10, 32, GFX_OP_SET};
  row.mode_mask = mask;
  row.spacing = 0;
  row.flags = LEVEL_BAR_LEFT_TO_RIGHT | 0x08;
  return row;
}

}  // namespace

const std::array<LevelBarRow, LEVEL_BAR_ROWS> LevelBarRows = {
    bar_row(295, 0x56), bar_row(295, LEVEL_BAR_MODE_ANY), bar_row(305, 0x56), bar_row(305, LEVEL_BAR_MODE_ANY)};
const std::array<std::uint8_t, LEVEL_BAR_KINDS> LevelBarStart = {0, 2};

const LevelBarRow* level_bar_row(std::uint8_t kind) {
  if (kind >= LEVEL_BAR_KINDS) return nullptr;
  const auto mode = static_cast<std::uint8_t>(ui_word(UI_WORD_DISPLAY_MODE) & 0xFF);
  for (std::size_t r = LevelBarStart[kind]; r < LEVEL_BAR_ROWS; ++r)
    if ((LevelBarRows[r].mode_mask & mode) || LevelBarRows[r].mode_mask == LEVEL_BAR_MODE_ANY) return &LevelBarRows[r];
  return nullptr;
}

void painter_image_source_set(PainterImageSource source) { g_images = source; }

const GfxImage* painter_image(std::uint16_t id) {
  const GfxImage* image = g_images != nullptr ? g_images(id) : nullptr;
  return image != nullptr && image->data != nullptr ? image : nullptr;
}

PainterBox painter_content_box(const WinInstance* w) {
  const WinMargins m = win_content_margins(w);
  return {w->content_x + m.left, w->text_y + m.top, std::max(0, w->content_width - m.left - m.right),
          std::max(0, w->content_height - m.top - m.bottom)};
}

void painter_measure_window(WinInstance* w) {
  w->content_width = w->width;
  w->content_height = w->height;
}

void painter_measure_area(WinInstance* w) {
  const AreaRectRow& r = win_area_variant(w->area);
  w->content_width = r.width;
  w->content_height = r.height;
}

bool painter_preamble(WinInstance* w, std::uint8_t kind) {
  if (w == nullptr) return true;
  if (kind == WIN_PAINT_APPLY_TAGS) {
    win_layout_apply(&w->style, w);
    return true;
  }
  return false;
}

bool painter_drawing(std::uint8_t kind) { return kind == WIN_PAINT_DRAW || kind == WIN_PAINT_REDRAW; }

void paint_nothing(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (w == nullptr) return;
  if (kind == WIN_PAINT_APPLY_TAGS) win_layout_apply(&w->style, w);
  if (kind == WIN_PAINT_MEASURE) painter_measure_window(w);
}

void painters_install(std::array<WinPainterFn, WIN_PAINTER_SLOTS>& t) {
  painter_image_source_set(ui_image_get);
  t[PAINTER_TEXT] = paint_text;
  t[PAINTER_SOFTKEY] = paint_softkey;
  t[PAINTER_TEXT_2] = paint_text;
  t[PAINTER_STATUS] = paint_status;
  t[PAINTER_RF_BAR] = paint_rf_bar;
  t[PAINTER_BATTERY_BAR] = paint_battery_bar;
  t[PAINTER_ICON] = paint_icon;
  t[PAINTER_PICTURE] = paint_picture;
  t[PAINTER_LINE] = paint_line;
  t[PAINTER_BOX] = paint_box;
  t[PAINTER_CHAR_GRID] = paint_char_grid;
  t[PAINTER_LEVEL_BAR] = paint_level_bar;
  t[PAINTER_PROGRESS] = paint_progress;
  t[PAINTER_TAB] = paint_tab;
  t[PAINTER_ANALOG_CLOCK] = paint_analog_clock;
  t[PAINTER_DIGITAL_CLOCK] = paint_digital_clock;
  t[PAINTER_CLEAR] = paint_clear;
  t[PAINTER_NOTHING] = paint_nothing;
  t[PAINTER_BATTERY_AREA] = paint_battery_area;
  t[PAINTER_RF_AREA] = paint_rf_area;
}
