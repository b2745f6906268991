/*
 * Keeps the bitmap the MIDlet draws into and copies rectangles of it to the display. A refresh
 * goes through java_screen_copy, which orders and clamps the rectangle, handles the shown overlays
 * and blits. The target is the live screen, or the oldest saved copy while java_screen_push has
 * put one aside, so the last java_screen_pop brings back the latest picture. Bitmaps, saved stack,
 * overlay mask and soft-key switch are file-level state, and java_screen_create must run before a
 * refresh, push or pop has any effect. Soft-key labels are drawn into the Java bitmap and take the
 * same refresh path.
 */
#include "java/screen/java_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/services/esim_trace.h"
#include "java/gfx/java_gfx.h"
#include "java/port/java_loading.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "platform/drivers/device_task.h"

namespace {

// The call indicator: a handset receiver, 9 x 7, one byte per column (bit k = row k).
constexpr std::array<std::uint8_t, 9> kCallIndicator = {0x0C, 0x1E, 0x1C, 0x18, 0x18, 0x18, 0x1C, 0x1E, 0x0C};
// The 9 x 7 size equals the width and height of the first entry in g_overlays; change them
// together.
const GfxImage kCallImage{kCallIndicator.data(), nullptr, 9, 7};

GfxBitmap* g_bitmap = nullptr;
// Slots below g_saved_count own one bitmap each; slot 0 is the oldest save and the one that
// refreshes write to.
std::array<GfxBitmap*, JAVA_SAVED_SCREENS> g_saved{};
std::size_t g_saved_count = 0;
GfxBitmap* g_overlay_bg = nullptr;
// Bit i stands for g_overlays[i]. Creating or freeing the screen leaves the mask as it is, so it
// can outlive the bitmaps.
std::uint8_t g_overlay_mask = 0;
bool g_softkeys = false;
// Columns 0 to 8 and 9 to 22 of rows 0 to 6, together the 23 x 7 background strip. The entries
// must stay inside that strip, because g_overlay_bg is addressed with screen coordinates.
std::array<JavaOverlay, JAVA_OVERLAYS> g_overlays = {{{0, 0, 9, 7, &kCallImage}, {9, 0, 14, 7, nullptr}}};

constexpr int kSoftkeyStyle = 1, kSoftkeySize = 8;

int softkey_line() {
  int a = 0, d = 0, l = 0;
  java_font_metrics(0, kSoftkeyStyle, kSoftkeySize, &a, &d, &l);
  return a + d + l;
}

// With a soft-key line of, say, 9 rows this gives 65 - 9 = 56 while the soft keys are on, and 65
// while they are off.
int usable_height() { return JAVA_SCREEN_HEIGHT - (g_softkeys ? softkey_line() : 0); }

// Saves the Java pixels under the shown overlays that the rectangle meets and draws them over.
void overlays_draw(GfxBitmap* source, int x0, int y0, int x1, int y1) {
  for (std::size_t i = 0; i < JAVA_OVERLAYS; ++i) {
    if (!(g_overlay_mask & (1u << i))) continue;
    const JavaOverlay& o = g_overlays[i];
    const int ox1 = o.x + o.width - 1, oy1 = o.y + o.height - 1;
    const int rx1 = x1 - 1, ry1 = y1 - 1;  // the rectangle's last pixel
    const bool tl_in = x0 >= o.x && x0 <= ox1 && y0 >= o.y && y0 <= oy1;
    const int sx = tl_in ? x0 : o.x, sy = tl_in ? y0 : o.y;
    const bool br_in = rx1 >= sx && rx1 <= ox1 && ry1 >= sy && ry1 <= oy1;
    const int ex = br_in ? rx1 : ox1, ey = br_in ? ry1 : oy1;
    if (!tl_in && !br_in) continue;
    // The pixels are saved before the image goes over them; in the other order the image itself
    // would be stored as background.
    if (g_overlay_bg != nullptr)
      for (int y = sy; y <= ey; ++y)
        for (int x = sx; x <= ex; ++x)
          gfx_pixel_put(g_overlay_bg, x, y, gfx_pixel_get(source, x, y) ? GFX_OP_SET : GFX_OP_CLEAR);
    if (o.image != nullptr) {
      // The image is drawn into the source, so the blit that follows in java_screen_copy carries
      // it to the destination.
      const ImagePlacement p{o.image, o.x, o.y, 0, 0, o.width, o.height, GFX_OP_SET};
      gfx_image_draw(source, &p);
    }
  }
}

}  // namespace

void java_screen_create() {
  // The earlier bitmaps and any saved screens must go first, or their pointers would be
  // overwritten and the memory lost.
  if (g_bitmap != nullptr) java_screen_free();
  g_bitmap = gfx_bitmap_create(JAVA_SCREEN_WIDTH, JAVA_SCREEN_HEIGHT, GFX_BITMAP_MASK);
  g_overlay_bg = gfx_bitmap_create(JAVA_OVERLAY_BG_WIDTH, JAVA_OVERLAY_BG_HEIGHT, 0);
  g_saved_count = 0;
  // java_gfx is told of the bitmap here and given null in java_screen_free, so it has to be told
  // again wherever g_bitmap changes.
  java_gfx_screen_set(g_bitmap);
  java_loading_reset();
}

void java_screen_free() {
  for (std::size_t i = 0; i < g_saved_count; ++i) gfx_bitmap_free(g_saved[i]);
  g_saved = {};
  g_saved_count = 0;
  gfx_bitmap_free(g_bitmap);
  gfx_bitmap_free(g_overlay_bg);
  g_bitmap = nullptr;
  g_overlay_bg = nullptr;
  java_gfx_screen_set(nullptr);
}

GfxBitmap* java_screen_bitmap() { return g_bitmap; }
void java_screen_softkeys_set(bool on) { g_softkeys = on; }
bool java_screen_softkeys() { return g_softkeys; }

void java_screen_copy(GfxBitmap* destination, GfxBitmap* source, int x0, int y0, int x1, int y1) {
  if (destination == nullptr || source == nullptr) return;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  // The end coordinates are exclusive, so they clamp to the width and height and not to one less:
  // (-10, -10, 200, 200) becomes (0, 0, 96, 65) for the Java bitmap.
  x0 = std::clamp(x0, 0, int(source->width));
  x1 = std::clamp(x1, 0, int(source->width));
  y0 = std::clamp(y0, 0, int(source->height));
  y1 = std::clamp(y1, 0, int(source->height));
  // A rectangle wholly outside collapses: x from 96 to 120 clamps to 96 and 96. It returns before
  // the painted mark is set.
  if (x0 == x1 || y0 == y1) return;
  java_screen_painted_set();
  if (g_overlay_mask) overlays_draw(source, x0, y0, x1, y1);
  gfx_blit(destination, source, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
           static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1 - x0),
           static_cast<std::int16_t>(y1 - y0), GFX_OP_SET);
}

void java_screen_refresh(int x0, int y0, int x1, int y1) {
  if (g_bitmap == nullptr) return;
  // While a screen is saved, the display shows something else. The picture goes into the copy that
  // the last pop puts back, and no display update is requested.
  if (g_saved_count > 0) return java_screen_copy(g_saved[0], g_bitmap, x0, y0, x1, y1);
  java_screen_copy(gfx_screen_get(), g_bitmap, x0, y0, x1, y1);
  dev_display_update_req();
}

bool java_screen_push() {
  GfxBitmap* screen = gfx_screen_get();
  if (g_bitmap == nullptr || screen == nullptr) return false;
  if (g_saved_count == JAVA_SAVED_SCREENS) {
    EsimTrace("java_screen_push: all %zu saved screens in use, refused", JAVA_SAVED_SCREENS);
    return false;
  }
  GfxBitmap* copy = gfx_bitmap_create(screen->width, screen->height, GFX_BITMAP_MASK);
  if (copy == nullptr) return false;
  gfx_blit(copy, screen, 0, 0, 0, 0, static_cast<std::int16_t>(screen->width), static_cast<std::int16_t>(screen->height),
           GFX_OP_SET);
  // From here the slot owns the copy, until java_screen_pop or java_screen_free releases it.
  g_saved[g_saved_count++] = copy;
  java_screen_painted_set();
  return true;
}

void java_screen_pop() {
  if (g_bitmap == nullptr || g_saved_count == 0) return;
  // Last saved, first restored; the copy is freed only after the blit below has read it.
  GfxBitmap* copy = g_saved[--g_saved_count];
  g_saved[g_saved_count] = nullptr;
  GfxBitmap* screen = gfx_screen_get();
  if (screen != nullptr)
    gfx_blit(screen, copy, 0, 0, 0, 0, static_cast<std::int16_t>(copy->width), static_cast<std::int16_t>(copy->height),
             GFX_OP_SET);
  dev_display_update_req();
  gfx_bitmap_free(copy);
}

std::size_t java_saved_screen_count() { return g_saved_count; }
const GfxBitmap* java_saved_screen(std::size_t index) { return index < g_saved_count ? g_saved[index] : nullptr; }

void java_overlay_show(std::uint8_t mask) {
  // The mask changes before the refresh because java_screen_copy consults it.
  g_overlay_mask = static_cast<std::uint8_t>(g_overlay_mask | mask);
  if (g_bitmap != nullptr) java_screen_refresh(0, 0, JAVA_OVERLAY_BG_WIDTH, JAVA_OVERLAY_BG_HEIGHT);
}

void java_overlay_hide(std::uint8_t mask) {
  GfxBitmap* screen = gfx_screen_get();
  for (std::size_t i = 0; i < JAVA_OVERLAYS && g_overlay_mask; ++i) {
    const auto bit = static_cast<std::uint8_t>(1u << i);
    if (!(g_overlay_mask & bit) || !(mask & bit)) continue;
    const JavaOverlay& o = g_overlays[i];
    if (screen != nullptr && g_overlay_bg != nullptr)
      gfx_blit(screen, g_overlay_bg, o.x, o.y, o.x, o.y, o.width, o.height, GFX_OP_SET);
    g_overlay_mask = static_cast<std::uint8_t>(g_overlay_mask & ~bit);
  }
  dev_display_update_req();
}

std::uint8_t java_overlay_mask() { return g_overlay_mask; }
void java_overlay_clear() { g_overlay_mask = 0; }
const GfxBitmap* java_overlay_background() { return g_overlay_bg; }
// Only the pointer is kept, so the image must stay alive while it is set. An entry outside the
// table is ignored, and nothing is redrawn here.
void java_overlay_image_set(std::size_t entry, const GfxImage* image) {
  if (entry < JAVA_OVERLAYS) g_overlays[entry].image = image;
}

void java_softkey_label_draw(GfxBitmap* bitmap, int which, const std::uint16_t* text, std::size_t length,
                             std::array<int, 4>* rect) {
  if (bitmap == nullptr || (which == 0 && !g_softkeys)) return;
  const int h = std::min<int>(usable_height(), bitmap->height);
  // Half the width, below the usable rows: on a 96-wide bitmap x is 0 or 48 and the width 48. With
  // the soft keys off, a right label on the 65-row bitmap gets 65 - 65 = 0 rows, reports that
  // rectangle and draws nothing.
  const std::array<int, 4> r = {which == 0 ? 0 : bitmap->width / 2, h, bitmap->width / 2, bitmap->height - h};
  if (rect) *rect = r;
  if (r[3] <= 0) return;
  gfx_rect_fill(bitmap, static_cast<std::uint8_t>(r[0]), static_cast<std::uint8_t>(r[1]), static_cast<std::uint8_t>(r[2]),
                static_cast<std::uint8_t>(r[3]), GFX_OP_CLEAR);
  // The area is already cleared at this point, so a null or empty text erases the old label.
  if (text == nullptr || length == 0) return;
  std::u16string cut;
  java_text_fit(text, length, 0, kSoftkeyStyle, kSoftkeySize, bitmap->width / 2, &cut);
  const std::u16string shown = cut.empty() ? std::u16string(text, text + length) : cut;
  JavaPen pen = java_pen(bitmap, 0, false);
  java_text_draw(pen, false, java_font_choose(kSoftkeyStyle, kSoftkeySize),
                 reinterpret_cast<const std::uint16_t*>(shown.data()), shown.size(), which == 0 ? 0 : bitmap->width, r[1],
                 which == 0 ? (JAVA_TOP | JAVA_LEFT) : (JAVA_TOP | JAVA_RIGHT));
}

void java_softkey_label_set(int which, const std::uint16_t* text, std::size_t length) {
  if (!g_softkeys || g_bitmap == nullptr) return;
  std::array<int, 4> r{};
  java_softkey_label_draw(g_bitmap, which, text, length, &r);
  // Turns width and height into the exclusive end corner a refresh expects: x 48 and width 48 end
  // at 96.
  java_screen_refresh(r[0], r[1], r[0] + r[2], r[1] + r[3]);
}

int java_softkey_line_height() { return softkey_line(); }

void java_display_caps(int* width, int* height, std::int32_t* erase_color, int* depth, std::uint32_t* caps) {
  if (width) *width = JAVA_SCREEN_WIDTH;
  if (height) *height = usable_height();
  if (erase_color) *erase_color = 0xFFFFFF;
  if (depth) *depth = 1;
  if (caps) *caps = 16;  // double buffered only
}

void java_full_height(int* height) {
  if (height) *height = JAVA_SCREEN_HEIGHT;
}
