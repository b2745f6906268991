#include "mmi/apps/pictures/pe_draw.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "platform/kernel/os_mem.h"

namespace {

std::uint8_t g_dot_phase = 1;
struct Undo {
  std::array<std::array<std::uint8_t, PE_PICTURE_MAX_BYTES>, PE_UNDO_COPIES> copy{};
  std::uint8_t count = 0;
};
Undo g_undo;
std::uint16_t g_flags = PICTURE_FLAGS_NEW;

bool inside(int x, int y, const PeArea& a) {
  return a.picture != nullptr && x >= a.x0 && y >= a.y0 && x < a.x0 + a.picture->width &&
         y < a.y0 + a.picture->height;
}

// Picture coordinates.
bool bit(const MonoBitmap* b, int x, int y) { return (b->data[(y / 8) * b->width + x] >> (y % 8) & 1) != 0; }
void bit_put(MonoBitmap* b, int x, int y, bool on) {
  std::uint8_t& byte = b->data[(y / 8) * b->width + x];
  const auto m = static_cast<std::uint8_t>(1u << (y % 8));
  byte = static_cast<std::uint8_t>(on ? byte | m : byte & ~m);
}

std::size_t bytes_of(const MonoBitmap* b) { return mono_bitmap_bytes(b->width, b->height); }

// One point of a shape: into the picture with the pen, or onto the screen.
void plot(int x, int y, const PeArea& a, std::uint8_t pen, std::uint8_t mode) {
  if (!inside(x, y, a)) return;
  if (mode == PE_MODE_PICTURE) return pe_pixel_set(x, y, a, pen);
  GfxBitmap* screen = gfx_screen_get();
  if (screen == nullptr) return;
  const std::uint16_t op = mode == PE_MODE_PREVIEW ? GFX_OP_XOR : pen == PE_PEN_WHITE ? GFX_OP_CLEAR : GFX_OP_SET;
  gfx_pixel_put(screen, x, y, op);
}

void screen_line(int x0, int y0, int x1, int y1, std::uint8_t pen, std::uint8_t mode) {
  LinePlacement l{};
  l.x0 = static_cast<std::uint8_t>(x0);
  l.y0 = static_cast<std::uint8_t>(y0);
  l.x1 = static_cast<std::uint8_t>(x1);
  l.y1 = static_cast<std::uint8_t>(y1);
  l.thickness = 1;
  l.op = static_cast<std::uint8_t>(mode == PE_MODE_PREVIEW ? GFX_OP_XOR : pen == PE_PEN_WHITE ? GFX_OP_CLEAR : GFX_OP_SET);
  scr_line_draw(&l);
}

// Bresenham: s steps along the major direction, the minor one stepped while the error is not
// negative.
void line_into_picture(int x0, int y0, int x1, int y1, const PeArea& a, std::uint8_t pen) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  const bool x_major = dx >= dy;
  const int s = std::max(dx, dy), r = 2 * std::min(dx, dy);
  int t = r - s;
  int x = x0, y = y0;
  for (int i = 0; i < s; ++i) {
    plot(x, y, a, pen, PE_MODE_PICTURE);
    while (t >= 0) {
      t -= 2 * s;
      if (x_major)
        y += sy;
      else
        x += sx;
    }
    t += r;
    if (x_major)
      x += sx;
    else
      y += sy;
  }
  plot(x, y, a, pen, PE_MODE_PICTURE);
}

void line_any(int x0, int y0, int x1, int y1, const PeArea& a, std::uint8_t pen, std::uint8_t mode) {
  if (mode == PE_MODE_PICTURE)
    line_into_picture(x0, y0, x1, y1, a, pen);
  else
    screen_line(x0, y0, x1, y1, pen, mode);
}

// The fills' work list: one entry per picture pixel at most (a pixel is pushed once).
struct Work {
  std::uint16_t* xy = nullptr;  // pairs
  std::size_t top = 0;
  explicit Work(std::size_t pixels) { xy = static_cast<std::uint16_t*>(mem_try_alloc(pixels * 2 * sizeof(std::uint16_t))); }
  ~Work() {
    if (xy != nullptr) os_mem_free(xy);
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  void push(int x, int y) {
    xy[2 * top] = static_cast<std::uint16_t>(x);
    xy[2 * top + 1] = static_cast<std::uint16_t>(y);
    ++top;
  }
};

constexpr std::array<std::array<int, 2>, 4> kNeighbours = {{{-1, 0}, {0, -1}, {1, 0}, {0, 1}}};  // left, up, right, down

// The walk both fills share, over `walk` (picture coordinates): every pixel of colour c
// reachable from the start is turned over once; visit(x, y) runs at every step on the top.
template <typename Visit>
bool walk_fill(MonoBitmap* walk, int x, int y, bool c, Visit visit) {
  const std::size_t pixels = static_cast<std::size_t>(walk->width) * walk->height;
  Work work(pixels);
  if (work.xy == nullptr) return false;
  bit_put(walk, x, y, !c);
  work.push(x, y);
  while (work.top != 0) {
    const int px = work.xy[2 * (work.top - 1)], py = work.xy[2 * (work.top - 1) + 1];
    visit(px, py);
    bool pushed = false;
    for (const auto& n : kNeighbours) {
      const int nx = px + n[0], ny = py + n[1];
      if (nx < 0 || ny < 0 || nx >= walk->width || ny >= walk->height || bit(walk, nx, ny) != c) continue;
      bit_put(walk, nx, ny, !c);
      work.push(nx, ny);
      pushed = true;
      break;
    }
    if (!pushed) --work.top;
  }
  return true;
}

}  // namespace

PeArea pe_area_place(MonoBitmap* picture) {
  PeArea a{picture, 0, 0};
  if (picture != nullptr) {
    a.x0 = (GFX_SCREEN_WIDTH - picture->width) / 2;
    a.y0 = (GFX_SCREEN_HEIGHT - picture->height) / 2 - 2;
  }
  return a;
}

std::uint8_t pe_pixel_get(int x, int y, const PeArea& a) {
  if (!inside(x, y, a)) return PE_PIXEL_OUTSIDE;
  return bit(a.picture, x - a.x0, y - a.y0) ? 1 : 0;
}

void pe_pixel_set(int x, int y, const PeArea& a, std::uint8_t pen) {
  if (!inside(x, y, a)) return;
  bool on = pen == PE_PEN_BLACK;
  if (pen == PE_PEN_DOTTED) {
    on = g_dot_phase != 0;
    g_dot_phase ^= 1;
  }
  bit_put(a.picture, x - a.x0, y - a.y0, on);
}

void pe_pixel_toggle(int x, int y, const PeArea& a) {
  if (!inside(x, y, a)) return;
  bit_put(a.picture, x - a.x0, y - a.y0, !bit(a.picture, x - a.x0, y - a.y0));
}

void pe_dot_phase_set(std::uint8_t phase) { g_dot_phase = phase != 0 ? 1 : 0; }

void pe_line(int x0, int y0, int x1, int y1, const PeArea& a, std::uint8_t pen, std::uint8_t mode) {
  line_any(x0, y0, x1, y1, a, pen, mode);
}

void pe_rectangle(int x0, int y0, int x1, int y1, const PeArea& a, std::uint8_t pen, std::uint8_t mode) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // Sharing a row or a column: one line (a point is one pixel).
  if (x0 == x1 || y0 == y1) return line_any(x0, y0, x1, y1, a, pen, mode);
  // Each side stops short of the next corner, so no corner is drawn twice (an inverted
  // preview would wipe it out).
  line_any(x0, y0, x1 - 1, y0, a, pen, mode);
  line_any(x1, y0, x1, y1 - 1, a, pen, mode);
  line_any(x1, y1, x0 + 1, y1, a, pen, mode);
  line_any(x0, y1, x0, y0 + 1, a, pen, mode);
}

int pe_isqrt(int n) {
  if (n <= 0) return 0;
  int b = static_cast<int>(static_cast<long long>(n) * 1000 / 1054 + 1);
  for (int i = 0; i < 10; ++i) {
    const int next = static_cast<int>((n + static_cast<long long>(b) * b) / (2LL * b));
    if (next == b) break;
    b = next;
  }
  return b;
}

void pe_circle(int cx, int cy, int px, int py, const PeArea& a, std::uint8_t pen, std::uint8_t mode) {
  const int dx = px - cx, dy = py - cy;
  int g = pe_isqrt(dx * dx + dy * dy);
  int i = 0;
  int d = (5 - 4 * g) / 4;
  for (;;) {
    // The step's symmetric points, each once (they coincide on the axes and diagonals).
    std::array<std::array<int, 2>, 8> pts = {{{i, g}, {-i, g}, {i, -g}, {-i, -g}, {g, i}, {-g, i}, {g, -i}, {-g, -i}}};
    std::size_t n = 0;
    for (std::size_t k = 0; k < pts.size(); ++k) {
      bool seen = false;
      for (std::size_t j = 0; j < n && !seen; ++j) seen = pts[j] == pts[k];
      if (!seen) pts[n++] = pts[k];
    }
    // A dotted pen gives every point of a step the same colour, alternating by step.
    const std::uint8_t phase = g_dot_phase;
    for (std::size_t k = 0; k < n; ++k) {
      if (pen == PE_PEN_DOTTED) g_dot_phase = phase;
      plot(cx + pts[k][0], cy + pts[k][1], a, pen, mode);
    }
    if (pen == PE_PEN_DOTTED) g_dot_phase = phase ^ 1;
    if (i >= g) break;
    if (d < 0) {
      d += 2 * i + 3;
    } else {
      d += 2 * (i - g) + 5;
      --g;
    }
    ++i;
    // Crossed the diagonal: the rest mirrors what is drawn.
    if (i > g) break;
  }
}

bool pe_flood_fill(int x, int y, const PeArea& a, std::uint8_t pen) {
  if (!inside(x, y, a) || pen == PE_PEN_DOTTED) return false;
  const bool pen_black = pen == PE_PEN_BLACK;
  const int px = x - a.x0, py = y - a.y0;
  if (bit(a.picture, px, py) == pen_black) return false;
  return walk_fill(a.picture, px, py, !pen_black, [](int, int) {});
}

bool pe_pattern_fill(int x, int y, const PeArea& a) {
  if (!inside(x, y, a)) return false;
  MonoBitmap* copy = mono_bitmap_new(a.picture->width, a.picture->height);
  if (copy == nullptr) return false;
  std::memcpy(copy->data, a.picture->data, bytes_of(a.picture));
  const int px = x - a.x0, py = y - a.y0;
  const bool c = bit(copy, px, py);
  bool flag = c;
  MonoBitmap* picture = a.picture;
  const bool ok = walk_fill(copy, px, py, c, [&](int wx, int wy) {
    bit_put(picture, wx, wy, flag);
    flag = !flag;
  });
  mono_bitmap_free(copy);
  return ok;
}

void pe_invert(const PeArea& a) {
  if (a.picture == nullptr) return;
  for (int y = 0; y < a.picture->height; ++y)
    for (int x = 0; x < a.picture->width; ++x) bit_put(a.picture, x, y, !bit(a.picture, x, y));
}

void pe_mirror(const PeArea& a) {
  if (a.picture == nullptr) return;
  const int w = a.picture->width;
  for (int y = 0; y < a.picture->height; ++y)
    for (int x = 0; x < w / 2; ++x) {
      const bool l = bit(a.picture, x, y), r = bit(a.picture, w - 1 - x, y);
      if (l == r) continue;
      bit_put(a.picture, x, y, r);
      bit_put(a.picture, w - 1 - x, y, l);
    }
}

MonoBitmap* pe_region_copy(const PeArea& a, int x, int y, int width, int height) {
  if (a.picture == nullptr) return nullptr;
  return mono_bitmap_crop(a.picture, x - a.x0, y - a.y0, width, height);
}

void pe_region_paste(const PeArea& a, const PeArea& small) {
  if (small.picture == nullptr) return;
  for (int y = 0; y < small.picture->height; ++y)
    for (int x = 0; x < small.picture->width; ++x) {
      const int sx = small.x0 + x, sy = small.y0 + y;
      if (inside(sx, sy, a)) bit_put(a.picture, sx - a.x0, sy - a.y0, bit(small.picture, x, y));
    }
}

void pe_text_stamp(const PeArea& a) {
  const GfxBitmap* screen = gfx_screen_get();
  if (a.picture == nullptr || screen == nullptr) return;
  for (int y = 0; y < a.picture->height; ++y)
    for (int x = 0; x < a.picture->width; ++x) bit_put(a.picture, x, y, gfx_pixel_get(screen, a.x0 + x, a.y0 + y) != 0);
}

void pe_undo_reset() { g_undo.count = 0; }

void pe_undo_push(const PeArea& a) {
  if (a.picture == nullptr || bytes_of(a.picture) > PE_PICTURE_MAX_BYTES) return;
  if (g_undo.count == PE_UNDO_COPIES) {
    // The older copy goes.
    g_undo.copy[0] = g_undo.copy[1];
    g_undo.count = PE_UNDO_COPIES - 1;
  }
  std::memcpy(g_undo.copy[g_undo.count].data(), a.picture->data, bytes_of(a.picture));
  ++g_undo.count;
}

bool pe_undo_pop(const PeArea& a) {
  if (g_undo.count == 0 || a.picture == nullptr || bytes_of(a.picture) > PE_PICTURE_MAX_BYTES) return false;
  --g_undo.count;
  std::memcpy(a.picture->data, g_undo.copy[g_undo.count].data(), bytes_of(a.picture));
  return true;
}

std::uint8_t pe_undo_count() { return g_undo.count; }

bool pe_cursor_move(PeCursor& c, char key, const PeArea& a) {
  int dx = 0, dy = 0;
  switch (key) {
    case '1': dx = -1; dy = -1; break;
    case '2': dy = -1; break;
    case '3': dx = 1; dy = -1; break;
    case '4': dx = -1; break;
    case '6': dx = 1; break;
    case '7': dx = -1; dy = 1; break;
    case '8': dy = 1; break;
    case '9': dx = 1; dy = 1; break;
    default: return false;
  }
  if (!inside(c.cx + 1 + dx, c.cy + 1 + dy, a)) return false;
  c.cx += dx;
  c.cy += dy;
  return true;
}

std::uint8_t pe_size_class(const MonoBitmap* p) {
  return p != nullptr && p->width == PE_SMALL_WIDTH && p->height == PE_SMALL_HEIGHT ? PE_CLASS_SMALL : PE_CLASS_PICTURE;
}

bool pe_picture_load(int index, std::uint8_t size_class, MonoBitmap** out) {
  *out = nullptr;
  if (index < 0) {
    g_flags = PICTURE_FLAGS_NEW;
    *out = size_class == PE_CLASS_SMALL ? mono_bitmap_new(PE_SMALL_WIDTH, PE_SMALL_HEIGHT)
                                        : mono_bitmap_new(PE_PICTURE_WIDTH, PE_PICTURE_HEIGHT);
    return *out != nullptr;
  }
  std::uint16_t flags = 0;
  PictureMessageRecord* r = index <= 0xFF ? picture_read(static_cast<std::uint8_t>(index), &flags) : nullptr;
  if (r == nullptr || r->picture == nullptr || r->picture->width > 255 || r->picture->height > 255) {
    picture_record_free(&r);
    return false;
  }
  const PictureMessageBitmap* p = r->picture;
  const OtaPicture ota{p->pixels, picture_record_pixel_bytes(p->width, p->height), static_cast<std::uint8_t>(p->width),
                       static_cast<std::uint8_t>(p->height)};
  const bool ok = mono_bitmap_from_ota(ota, out);
  if (ok) g_flags = flags;
  picture_record_free(&r);
  return ok;
}

bool pe_picture_save(std::uint8_t index, const MonoBitmap* picture) {
  if (picture == nullptr) return false;
  const std::size_t n = (static_cast<std::size_t>(picture->width) * picture->height + 7) / 8;
  auto* pixels = static_cast<std::uint8_t*>(os_mem_alloc(picture_record_pixel_bytes(picture->width, picture->height)));
  if (pixels == nullptr) return false;
  std::memset(pixels, 0, picture_record_pixel_bytes(picture->width, picture->height));
  // Row-major, most significant bit first, rows running on.
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) {
      const std::size_t b = static_cast<std::size_t>(y) * picture->width + x;
      if (b / 8 < n && bit(picture, x, y)) pixels[b / 8] |= static_cast<std::uint8_t>(0x80u >> (b % 8));
    }
  PictureMessageBitmap bitmap{};
  bitmap.pixels = pixels;
  bitmap.width = picture->width;
  bitmap.height = picture->height;
  bitmap.depth = 1;
  bitmap.view = PICTURE_VIEW_VALUE;
  PictureMessageRecord record{};
  record.picture = &bitmap;
  record.text_origin = PICTURE_TEXT_UCS2;
  const bool ok = picture_write(index, &record, g_flags);
  os_mem_free(pixels);
  return ok;
}

std::uint8_t pe_free_slot(std::uint8_t size_class) {
  for (std::uint8_t i = size_class == PE_CLASS_SMALL ? PICTURE_FIRST_TEMPLATE : 0; i < PICTURE_STORE_COUNT; ++i) {
    PictureMessageRecord* r = picture_read(i);
    const bool has_picture = r != nullptr && r->picture != nullptr;
    picture_record_free(&r);
    if (!has_picture) return i;
  }
  return PE_NO_FREE_SLOT;
}
