// Painters of images: icons, pictures, tabs, level bars and progress images. UI task.
#include <algorithm>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/layout_tags.h"
#include "mmi/framework/paint/painter.h"

namespace {

PainterAnimWindowFn g_anim_window = nullptr;

std::uint8_t byte_of(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// The rectangle is cut to the screen here: placements carry 8-bit coordinates.
void painter_image_part_draw(const GfxImage* image, int x, int y, int sx, int sy, int w, int h, std::uint8_t op) {
  if (x < 0) {
    sx -= x;
    w += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    h += y;
    y = 0;
  }
  if (w <= 0 || h <= 0 || x >= GFX_SCREEN_WIDTH || y >= GFX_SCREEN_HEIGHT) return;
  const ImagePlacement p{image, byte_of(x), byte_of(y), byte_of(sx), byte_of(sy), byte_of(w), byte_of(h), op};
  scr_image_draw(&p);
}

void painter_measure_image(WinInstance* w, const GfxImage* image) {
  if (image == nullptr) return painter_measure_window(w);
  w->content_width = image->width;
  w->content_height = image->height;
}

void painter_anim_window_set_fn(PainterAnimWindowFn fn) { g_anim_window = fn; }

void paint_icon(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  const auto id = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(w->content) & 0xFFFF);
  const GfxImage* image = id != 0 ? painter_image(id) : nullptr;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_image(w, image);
  if (!painter_drawing(kind) || image == nullptr) return;
  const PainterBox c = painter_content_box(w);
  painter_image_part_draw(image, c.x, c.y, 0, 0, image->width, image->height, GFX_OP_SET);
}

void paint_picture(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  const auto* bitmap = static_cast<const MonoBitmap*>(w->content);
  if (kind == WIN_PAINT_MEASURE) {
    if (bitmap == nullptr) return painter_measure_window(w);
    w->content_width = bitmap->width;
    w->content_height = bitmap->height;
    return;
  }
  if (!painter_drawing(kind) || bitmap == nullptr || bitmap->data == nullptr) return;
  const PainterBox c = painter_content_box(w);
  const GfxImage image = mono_bitmap_image(bitmap);
  const int width = std::min<int>(bitmap->width, w->x + w->width - c.x);
  const int height = std::min<int>(bitmap->height, w->y + w->height - c.y);
  painter_image_part_draw(&image, c.x, c.y, 0, 0, width, height, GFX_OP_SET);
}

void paint_tab(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  const auto* tab = static_cast<const TabImage*>(w->content);
  const GfxImage* image = tab != nullptr ? painter_image(tab->image) : nullptr;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_image(w, image);
  if (!painter_drawing(kind) || image == nullptr) return;
  painter_image_part_draw(image, w->x + tab->x, w->y + tab->y, 0, 0, image->width, image->height, GFX_OP_SET);
}

void paint_level_bar(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  const auto* bar = static_cast<const LevelBar*>(w->content);
  const LevelBarRow* row = bar != nullptr ? level_bar_row(bar->kind) : nullptr;
  const int count = row != nullptr ? std::min<int>(bar->count, LEVEL_BAR_SEGMENTS) : 0;
  const bool left_to_right = row != nullptr && (row->flags & LEVEL_BAR_LEFT_TO_RIGHT);
  if (kind == WIN_PAINT_MEASURE) {
    if (row == nullptr) return painter_measure_window(w);
    int width = 0, height = 0;
    for (int i = 0; i < count; ++i) {
      const LevelBarSegment& s = row->segments[static_cast<std::size_t>(i)];
      const int next = width + (i > 0 ? row->spacing : 0) + s.width;
      if (next > w->width) break;
      width = next;
      height = std::max<int>(height, s.height);
    }
    // Right to left, the unused width stays on the left and the bar keeps to the right edge.
    w->content_width = static_cast<std::int16_t>(left_to_right ? width : std::max<int>(width, w->width));
    w->content_height = static_cast<std::int16_t>(std::min<int>(height, w->height));
    return;
  }
  if (!painter_drawing(kind) || row == nullptr) return;
  const PainterBox c = painter_content_box(w);
  int x = left_to_right ? c.x : c.x + c.width;
  for (int i = 0; i < count; ++i) {
    const LevelBarSegment& s = row->segments[static_cast<std::size_t>(i)];
    const int gap = i > 0 ? row->spacing : 0;
    int left;
    if (left_to_right) {
      left = x + gap;
      if (left + s.width > c.x + c.width) break;
      x = left + s.width;
    } else {
      left = x - gap - s.width;
      if (left < c.x) break;
      x = left;
    }
    const GfxImage* image = painter_image(s.image);
    if (image == nullptr) continue;
    const int h = std::min<int>(s.height, c.height);
    if (row->flags & LEVEL_BAR_TOP_ALIGNED)
      painter_image_part_draw(image, left, c.y, s.src_x, s.src_y, s.width, h, s.op);
    else  // bottom-aligned: a cut takes off the top
      painter_image_part_draw(image, left, c.y + c.height - h, s.src_x, s.src_y + s.height - h, s.width, h, s.op);
  }
}

void paint_progress(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  const auto* d = static_cast<const ProgressImage*>(w->content);
  const GfxImage* image = d != nullptr ? painter_image(d->image) : nullptr;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_image(w, image);
  if (!painter_drawing(kind) || image == nullptr) return;
  int level = d->level;
  if (d->flags & PROGRESS_SCALED) level = level * image->width / 255;
  if (level > image->width) {
    if (g_anim_window != nullptr) g_anim_window(d->anim_slot, WIN_NONE);
    return;
  }
  const PainterBox c = painter_content_box(w);
  painter_image_part_draw(image, c.x, c.y, 0, 0, level, image->height, GFX_OP_SET);
  if (d->flags & PROGRESS_DRAW_REST)
    painter_image_part_draw(image, c.x + level, c.y, level, 0, image->width - level, image->height, GFX_OP_SET);
}
