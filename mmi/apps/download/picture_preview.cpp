/*
 * Runs the preview as an event handler, a painter and two timers around one shared state. Entering
 * validates the record, opens a window and starts the animation; timer and key events then change
 * the frame or position and invalidate the window, and the painter draws from that state. Closing
 * stops the timers, destroys the window and clears the state, so anything needed from it must be
 * taken first.
 */
#include "mmi/apps/download/picture_preview.h"

#include <algorithm>
#include <utility>

#include "java/download/content_download.h"
#include "mmi/apps/download/picture_crop.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventChar = 202, kEventCut = 840, kEventBack = 1515,
                        kEventDiscard = 6133;
constexpr std::uint8_t kNoteKindError = 0;
constexpr std::uint16_t kTextNoContent = 994;
// Frame delays are in 10 ms units, the timer counts 24 ms ticks.
constexpr std::uint32_t kDelayUnitMs = 10, kTickMs = 24;
// A 65-row window is drawn as 64 rows.
constexpr int kFullRows = 65, kDrawnRows = 64;

// The picture bytes are borrowed from the record and must stay valid while the preview is open. A
// window of 0 means that none is shown, and x and y stay within span_x() and span_y().
struct Preview {
  const std::uint8_t* data = nullptr;  // the record's picture
  std::size_t length = 0;
  McdPicture p{};
  bool open = false, crop = false, frame_on = false;
  std::uint8_t window = 0;
  std::uint32_t x = 0, y = 0, frame = 0;
};
Preview g;

void note(std::uint8_t kind, std::uint16_t text) {
  ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// The largest left offset that still fills the screen width: 24 for a picture 120 wide, 0 for one
// that fits.
std::uint32_t span_x() { return g.p.width > MCD_SCREEN_WIDTH ? g.p.width - MCD_SCREEN_WIDTH : 0; }
std::uint32_t span_y() { return g.p.height > MCD_SCREEN_HEIGHT ? g.p.height - MCD_SCREEN_HEIGHT : 0; }
bool large() { return g.p.height > MCD_PREVIEW_SMALL_ROWS; }

const std::uint8_t* frame_at(std::uint32_t f) {
  return g.data + MCD_PICTURE_HEADER + static_cast<std::size_t>(f) * g.p.frame_bytes;
}

void frame_timer_start() {
  if (g.p.frames < 2) return;
  const std::uint32_t delay = load_le16(frame_at(g.frame));
  const std::uint32_t ticks = std::max<std::uint32_t>(1, delay * kDelayUnitMs / kTickMs);
  os_timer_start(MCD_TIMER_FRAME, static_cast<std::uint16_t>(std::min<std::uint32_t>(ticks, 0xFFFF)));
}

// Destroys the other preview window before showing the new one. The address of g becomes the
// window's content, which the painter compares before drawing.
void window_show(std::uint8_t id) {
  if (g.window && g.window != id) win_destroy(g.window, 0);
  g.window = id;
  win_show(id, &g);
  win_invalidate(id, 0);
}

// Also works when nothing is open. The window is destroyed before the reset, which clears its id;
// the picture bytes are not freed, as they belong to the record.
void close_all() {
  os_timer_stop(MCD_TIMER_FRAME);
  os_timer_stop(MCD_TIMER_FRAME_OFF);
  if (g.window) win_destroy(g.window, 0);
  g = Preview{};
}

// The digits act as directions laid out like the keypad: 7 moves one pixel left and down, and 5
// centres, giving (12, 7) for a 120 x 80 picture.
void move(char key) {
  const int dx = key == '1' || key == '4' || key == '7' ? -1 : key == '3' || key == '6' || key == '9' ? 1 : 0;
  const int dy = key == '1' || key == '2' || key == '3' ? -1 : key == '7' || key == '8' || key == '9' ? 1 : 0;
  if (key == '5') {
    g.x = span_x() / 2;
    g.y = span_y() / 2;
  } else {
    // Signed arithmetic turns a step left from 0 into -1, which is refused instead of wrapping.
    // The axes are checked apart, so key 1 at the left edge still moves up.
    const std::int64_t nx = static_cast<std::int64_t>(g.x) + dx, ny = static_cast<std::int64_t>(g.y) + dy;
    if (nx >= 0 && nx <= span_x()) g.x = static_cast<std::uint32_t>(nx);
    if (ny >= 0 && ny <= span_y()) g.y = static_cast<std::uint32_t>(ny);
  }
  if (large()) os_timer_start(MCD_TIMER_FRAME_OFF, MCD_FRAME_OFF_TICKS);
  win_invalidate(g.window, 0);
}

// The crop must run before close_all(), which clears the picture pointer and position. Its result
// is a separate allocation and outlives the preview; from here on the receiver of the argument
// owns it.
std::uint16_t cut() {
  std::size_t n = 0;
  std::uint8_t* out = picture_crop(g.data, g.length, g.x, g.y, MCD_SCREEN_WIDTH, MCD_SCREEN_HEIGHT, &n);
  close_all();
  if (!out) {
    note(kNoteKindError, kTextNoContent);
    return APPL_CLOSE_BACKSTEP;
  }
  // The cut picture goes back to the view in the first argument slot.
  UiEventArgs.arg[1] = reinterpret_cast<std::uintptr_t>(out);
  UiEventArgs.arg[2] = n;
  return APPL_CLOSE_DONE;
}

}  // namespace

McdPreviewView mcd_preview_view() { return {g.open, g.crop, g.frame_on, g.window, g.x, g.y, g.frame}; }

// Returns UI_EVENT_NONE for events it uses up and hands back the code itself for those it does not
// take, including timer, digit and cut events that arrive while nothing is open.
std::uint16_t mcd_preview_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      // Entering again first ends the earlier preview, so its timers and window do not carry over.
      close_all();
      const auto* record = UiEventArgs.count >= 2 ? reinterpret_cast<const DownloadRecord*>(arg[1]) : nullptr;
      if (!record || !picture_header_read(record->data, record->length, &g.p)) {
        g = Preview{};
        note(kNoteKindError, kTextNoContent);
        return APPL_CLOSE_BACKSTEP;
      }
      g.data = record->data;
      g.length = record->length;
      g.open = true;
      // A missing second argument means plain viewing, without cutting or a dotted frame.
      g.crop = UiEventArgs.count >= 3 && arg[2] == 1;
      g.frame_on = g.crop;
      if (large()) {
        window_show(WIN_MCD_CROP_FULL);
        os_timer_start(MCD_TIMER_FRAME_OFF, MCD_FRAME_OFF_TICKS);
      } else {
        window_show(WIN_MCD_CROP_SOFTKEYS);
      }
      frame_timer_start();
      return APPL_HANDLED;
    }
    case MCD_EVENT_FRAME_STEP:
      // After a close the frame count is 0, so a late timer event must leave here before the
      // modulo. While open, the header check guarantees at least one frame.
      if (!g.open) return code;
      g.frame = (g.frame + 1) % g.p.frames;
      win_invalidate(g.window, 0);
      frame_timer_start();
      return UI_EVENT_NONE;
    case MCD_EVENT_FRAME_OFF:
      if (!g.open) return code;
      g.frame_on = false;
      // A large picture changes here from the full window to the one with softkeys; its position
      // and animation carry on.
      window_show(WIN_MCD_CROP_SOFTKEYS);
      return UI_EVENT_NONE;
    case kEventChar: {
      const char key = static_cast<char>(arg[0]);
      if (!g.open || key < '1' || key > '9') return code;
      move(key);
      return UI_EVENT_NONE;
    }
    case kEventCut:
      if (!g.open) return code;
      // Outside crop mode the same event just closes the preview.
      if (g.crop) return cut();
      close_all();
      return APPL_CLOSE_BACKSTEP;
    case kEventBack:
    case kEventDiscard:
    case APPL_BACK:
      close_all();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      close_all();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void mcd_preview_paint(std::uint8_t, WinInstance* w, std::uint8_t kind, std::uint8_t) {
  if (painter_preamble(w, kind)) return;
  if (kind == WIN_PAINT_MEASURE) return painter_measure_window(w);
  if (!painter_drawing(kind) || w->content != &g || !g.open) return;
  GfxBitmap* screen = gfx_screen_get();
  if (!screen) return;
  const int vw = static_cast<int>(std::min(g.p.width, MCD_SCREEN_WIDTH));
  const int vh = static_cast<int>(std::min(g.p.height, MCD_SCREEN_HEIGHT));
  const int rows = w->height == kFullRows ? kDrawnRows : w->height;
  // The picture is centred, and the offset never goes below 0: 40 x 30 in a 96 x 65 window starts
  // 28 columns and 17 rows in, while 65 rows in 64 start at 0.
  const int ox = w->x + std::max(0, (w->width - vw) / 2), oy = w->y + std::max(0, (rows - vh) / 2);
  const std::uint8_t* pages = frame_at(g.frame) + MCD_FRAME_HEADER;
  for (int cy = 0; cy < vh; ++cy) {
    const std::uint32_t py = g.y + static_cast<std::uint32_t>(cy);
    for (int cx = 0; cx < vw; ++cx) {
      const std::uint32_t px = g.x + static_cast<std::uint32_t>(cx);
      // Row 15 is bit 7 of page 1. The limits on g.x and g.y keep these reads inside the current
      // frame.
      if (pages[(py / 8) * g.p.width + px] >> (py % 8) & 1) gfx_pixel_put(screen, ox + cx, oy + cy, GFX_OP_SET);
    }
  }
  if (!g.frame_on) return;
  // Every other pixel of the rectangle just outside the picture.
  for (int cx = -1; cx <= vw; ++cx)
    if ((cx & 1) == 0) {
      // As -1 counts as odd, the dots start at 0; for a picture 40 wide they run 0, 2 and so on to
      // 40.
      gfx_pixel_put(screen, ox + cx, oy - 1, GFX_OP_SET);
      gfx_pixel_put(screen, ox + cx, oy + vh, GFX_OP_SET);
    }
  for (int cy = -1; cy <= vh; ++cy)
    if ((cy & 1) == 0) {
      gfx_pixel_put(screen, ox - 1, oy + cy, GFX_OP_SET);
      gfx_pixel_put(screen, ox + vw, oy + cy, GFX_OP_SET);
    }
}

void picture_preview_install() {
  appl_handler_set(APPL_PICTURE_PREVIEW, mcd_preview_appl);
  WinPainterTable[MCD_PREVIEW_PAINTER] = mcd_preview_paint;
}

void picture_preview_reset() { close_all(); }
