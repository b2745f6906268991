/*
 * Runs the picture gallery as one event handler over a single shared state. Entering picks a first
 * kind, loads its picture and raises the draw event; drawing shows the picture, its place and the
 * scroll bar, and starts the frame timer when there is more than one frame. A scroll key loads the
 * next kind and raises the draw event again, or moves over an empty kind and raises itself once
 * more. Choosing and leaving both free the picture, hide the windows and post the outcome.
 */
#include "mmi/apps/standby/picture_gallery.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/profiles/picture_store.h"
#include "mmi/apps/standby/gallery_steps.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "objui/widgets/picture.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t EV_NEXT = 870, EV_PREVIOUS = 871, EV_DRAW = 6531, EV_FRAME = 6547, EV_SELECT = 6554;
constexpr std::uint16_t EV_HIDE = 5000, kEventNote = 550;
constexpr std::uint16_t TIMER_FRAME = 118;
constexpr std::uint16_t APPL_TIME_SET = 131, APPL_DATE_SET = 180;
constexpr int UI_WORD_DATE_SET = 51;
constexpr std::uint8_t kStatusPosition = 7, kStatusHeader = 8;
constexpr std::uint16_t kTextHeader = 909, kTextNoPictures = 1690, kTextNoPicture = 1692, kTextClockFirst = 1207,
                        kTextDateFirst = 1206;
constexpr std::uint8_t kNoteEmpty = 7, kNoteError = 2;
constexpr std::uint8_t kStoredCounted = 14;  // stored pictures 0-13 count, 0-7 are shown
constexpr std::size_t kRecordHead = 4;       // the store's value word and two reserved bytes
constexpr std::uint16_t kRecordValue = 30;
constexpr int kMsPerTick = 24, kDelayUnitMs = 10;
// The scroll bar: the track's and the thumb's columns, as the menus draw theirs.
constexpr std::uint8_t kTrackX = 94, kThumbX = 93, kThumbWidth = 3;

// The bitmap, line, box and position text live here and not in the drawing functions because their
// addresses are handed to the windows and the status area, so they must outlast the call that
// fills them.
struct State {
  std::uint8_t kind = 0;
  GalleryMode mode = GalleryMode::kAll;
  bool builtin_only = false;
  int total = 0;
  std::uint8_t* picture = nullptr;  // a record of the store form
  std::uint16_t frame = 0, repeats = 0;
  bool select_pending = false;
  MonoBitmap shown{};
  LinePlacement track{};
  BoxPlacement thumb{};
  std::array<Ucs2Char, 8> position{};  // an inline reference: marker, digits, end
};
State g;
GalleryHooks g_hooks;

std::int32_t clock_seconds() { return g_hooks.clock_seconds != nullptr ? g_hooks.clock_seconds() : rtc_time_get(); }

// True for a message that has only a text, since the record alone is asked for. Such a message is
// counted but not shown; has_picture tells the two apart.
bool stored_present(std::uint8_t index) {
  PictureMessageRecord* r = picture_read(index);
  if (r == nullptr) return false;
  picture_record_free(&r);
  return true;
}

// Builds the whole picture just to learn whether there is one, and gives it back at once.
bool user_present(std::uint8_t kind) {
  std::uint8_t* p = saver_picture_build(kind);
  if (p == nullptr) return false;
  os_mem_free(p);
  return true;
}

bool is_clock(std::uint8_t kind) { return kind == SAVER_KIND_ANALOG || kind == SAVER_KIND_DIGITAL; }

// The test handed to gallery_kind_step. It needs a real bitmap, so a text-only message fails here;
// the clocks pass although they have no picture record.
bool has_picture(std::uint8_t kind) {
  if (is_clock(kind)) return true;
  std::uint8_t* p = gallery_picture_build(kind);
  if (p == nullptr) return false;
  os_mem_free(p);
  return true;
}

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// The picture behind the record's 4-byte head, or null for a clock. Free g.picture and not this
// pointer, which lies inside the allocation.
std::uint8_t* record_picture() { return g.picture != nullptr ? g.picture + kRecordHead : nullptr; }

// Safe to call with no picture held. It stops the timer and resets the animation but keeps g.kind,
// which leave and the back key's answer still rely on.
void picture_free() {
  os_timer_stop(TIMER_FRAME);
  if (g.picture != nullptr) os_mem_free(g.picture);
  g.picture = nullptr;
  g.frame = g.repeats = 0;
}

void windows_hide() {
  for (std::uint8_t id : {WIN_SCROLLER_LINE, WIN_SCROLLER_BOX, WIN_SHOW_PICTURE}) win_show(id, nullptr);
}

// Drops the held picture before building the next. g.kind is set even when the build gives null;
// drawing then hides the picture window.
bool load(std::uint8_t kind) {
  picture_free();
  g.kind = kind;
  if (is_clock(kind)) return true;
  g.picture = gallery_picture_build(kind);
  return g.picture != nullptr;
}

void frame_show() {
  std::uint8_t* p = record_picture();
  if (p == nullptr) {
    win_show(WIN_SHOW_PICTURE, nullptr);
    return;
  }
  const GfxImage image = picture_frame_bitmap(p, g.frame);
  // Without frame data the window keeps what it showed before.
  if (image.data == nullptr) return;
  g.shown = {const_cast<std::uint8_t*>(image.data), image.width, image.height};
  win_show(WIN_SHOW_PICTURE, &g.shown);
}

void frame_timer_start() {
  std::uint8_t* p = record_picture();
  // A clock or a single-frame picture needs no timer.
  if (p == nullptr || picture_frame_count(p) <= 1) return;
  const std::uint8_t* header = picture_frame_header(p, g.frame);
  const std::uint32_t delay = header != nullptr ? load_le16(header) : 0;
  // The frame's delay counts 10 ms units and the timer 24 ms ticks: a delay of 50 is 500 ms, or 20
  // ticks. A delay of 0 to 2, or no header, becomes 1 tick. The largest 16-bit delay gives 27306
  // ticks, so the cast loses nothing.
  os_timer_start(TIMER_FRAME, static_cast<std::uint16_t>(std::max<std::uint32_t>(1, delay * kDelayUnitMs / kMsPerTick)));
}

void position_show(int position) {
  g.position.fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(g.position.data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  char digits[8];
  const int n = std::snprintf(digits, sizeof digits, "%d", position);
  // The two mark bytes fill element 0, so digits start at element 1. The bound keeps them to
  // elements 1-6, which leaves a zero from the fill as the end.
  for (int i = 0; i < n && i + 2 < static_cast<int>(g.position.size()); ++i) g.position[i + 1] = static_cast<Ucs2Char>(digits[i]);
  status_item_set(kStatusPosition, reinterpret_cast<std::uintptr_t>(bytes));
}

void scroll_bar_show(int position) {
  const int h = win_area_variant(WinDefs[WIN_SCROLLER_BOX].area).height;
  // A clock has no record but does have a place, so it gets a normal thumb. Only a picture kind
  // with nothing loaded gets the thumb that fills the box.
  const GalleryThumb t = g.picture != nullptr || is_clock(g.kind) ? gallery_thumb(h, g.total, position) : gallery_thumb(h, 0, 0);
  g.track = {nullptr, kTrackX, 0, kTrackX, static_cast<std::uint8_t>(std::max(0, h - 1)), 1, 1};
  // Three columns from 93 put the thumb evenly over the track at 94.
  g.thumb = {nullptr, nullptr, 1, kThumbX, static_cast<std::uint8_t>(t.top), kThumbWidth, static_cast<std::uint8_t>(t.height), 1};
  win_show(WIN_SCROLLER_LINE, &g.track);
  win_show(WIN_SCROLLER_BOX, &g.thumb);
}

void draw() {
  frame_show();
  const int position = gallery_position(g.kind, g.builtin_only);
  position_show(position);
  scroll_bar_show(position);
  if (ui_language_shows_header()) status_item_set(kStatusHeader, reinterpret_cast<std::uintptr_t>(text_ref(kTextHeader)));
  frame_timer_start();
}

// Moves the animation on by one frame and starts the timer for the next. With 3 frames and a
// repeat count of 2 it shows 0, 1, 2 twice; at the second wrap repeats reaches 2, the frame goes
// back to 2 and no timer is started, so the last frame stays on screen.
void frame_step() {
  std::uint8_t* p = record_picture();
  if (p == nullptr) return;
  const std::uint16_t frames = picture_frame_count(p);
  if (frames <= 1) return;
  if (++g.frame >= frames) {
    g.frame = 0;
    const std::uint16_t repeat = picture_word20(p);
    // A repeat count of 0 runs for ever.
    if (repeat != 0 && ++g.repeats >= repeat) {
      g.frame = static_cast<std::uint16_t>(frames - 1);
      return;
    }
  }
  frame_show();
  frame_timer_start();
}

// Passes over at most one empty kind per event. From 0 with 1-6 empty, the key and six raised
// events move g.kind up to 6, and the last of them loads 7. Nothing is drawn in between.
void step(bool forward) {
  const std::uint8_t from = g.kind;
  const std::uint8_t next = gallery_kind_next(from, forward, g.mode);
  if (!has_picture(next)) {
    // Passed over with one more step the same way; with no other picture the gallery stays.
    if (gallery_kind_step(from, forward, g.mode, has_picture) == from) return;
    picture_free();
    g.kind = next;
    raise(forward ? EV_NEXT : EV_PREVIOUS);
    return;
  }
  load(next);
  raise(EV_DRAW);
}

// The way out without a choice: it posts -1 as the kind. The answer is only passed through, so the
// leave request and the back key can share the clean-up.
std::uint16_t leave(std::uint16_t answer) {
  picture_free();
  win_show(WIN_GMS_LOGO, nullptr);
  windows_hide();
  status_item_clear(kStatusPosition);
  status_item_clear(kStatusHeader);
  ui_event_post(ui_event_word(GALLERY_EVENT_CHOSEN, 1), static_cast<std::uintptr_t>(GALLERY_BUILTIN_ONLY));
  return answer;
}

// Chooses the shown kind. A clock first needs the time and then the date; for a missing one it
// starts that setting, marks the choice as pending and stays open. The resume event runs this
// again from the top, so with both missing the user goes through application 131, then 180, and
// the clock is then chosen.
std::uint16_t select() {
  if (is_clock(g.kind)) {
    if (clock_seconds() == RTC_NONE) {
      note(kNoteError, kTextClockFirst);
      g.select_pending = true;
      raise(APPL_START, 1, APPL_TIME_SET);
      return UI_EVENT_NONE;
    }
    if (ui_word(UI_WORD_DATE_SET) == 0) {
      note(kNoteError, kTextDateFirst);
      g.select_pending = true;
      raise(APPL_START, 1, APPL_DATE_SET);
      return UI_EVENT_NONE;
    }
  }
  g.select_pending = false;
  // The reason takes the first argument on the way back: the kind follows it.
  UiEventArgs.arg[0] = UiEventArgs.arg[1] = g.kind;
  UiEventArgs.count = 2;
  ui_event_post(ui_event_word(GALLERY_EVENT_CHOSEN, 1), g.kind);
  picture_free();
  windows_hide();
  status_item_clear(kStatusPosition);
  status_item_clear(kStatusHeader);
  return APPL_CLOSE_DONE;
}

std::uint16_t enter() {
  // Must come before the reset below, which overwrites g.picture and would lose the only pointer
  // to the record.
  picture_free();
  g = State{};
  // The start's own argument follows the application's number.
  const auto start = static_cast<std::intptr_t>(UiEventArgs.arg[1]);
  g.builtin_only = start == GALLERY_BUILTIN_ONLY;
  // The start argument wins over the application number: -1 gives the built-in-only mode even in
  // application 243.
  g.mode = g.builtin_only ? GalleryMode::kBuiltInOnly
                          : appl_current() == APPL_GALLERY_STORED ? GalleryMode::kStoredOnly : GalleryMode::kAll;
  g.total = gallery_total(g.builtin_only);
  // The clocks count, but the built-in-only and the stored-only galleries never reach them.
  const std::uint8_t first = g.builtin_only ? GALLERY_USER_FIRST : 0;
  // gallery_kind_step starts with the kind after first, so first has to be asked on its own.
  // Getting first back means that no other kind of the mode has a picture.
  const bool any = has_picture(first) || gallery_kind_step(first, true, g.mode, has_picture) != first;
  if (g.total <= 0 || !any) {
    note(kNoteEmpty, kTextNoPictures);
    return APPL_CLOSE_BACKSTEP;
  }
  // Outside the built-in-only mode, a start argument outside 0-27 becomes 0.
  std::uint8_t kind = g.builtin_only ? GALLERY_USER_FIRST : static_cast<std::uint8_t>(start >= 0 && start <= GALLERY_LAST ? start : 0);
  if (!has_picture(kind)) {
    // The start kind has none: the first stored picture, else the first built-in one.
    note(kNoteEmpty, kTextNoPicture);
    kind = has_picture(0) && !g.builtin_only ? 0 : GALLERY_USER_FIRST;
    if (!has_picture(kind)) kind = gallery_kind_step(kind, true, g.mode, has_picture);
  }
  load(kind);
  raise(EV_DRAW);
  return APPL_HANDLED;
}

}  // namespace

// Stored kinds are converted from the message's bitmap into a one-frame record; kinds above 7 come
// from the profiles' store. The message record is freed on each path after it was read, and a
// text-only message, an empty bitmap or a failed allocation gives null.
std::uint8_t* gallery_picture_build(std::uint8_t kind) {
  if (kind > GALLERY_STORED_LAST) return saver_picture_build(kind);
  PictureMessageRecord* r = picture_read(kind);
  if (r == nullptr) return nullptr;
  std::uint8_t* out = nullptr;
  const PictureMessageBitmap* b = r->picture;
  if (b != nullptr && b->pixels != nullptr && b->width > 0 && b->height > 0) {
    const std::uint32_t size = static_cast<std::uint32_t>(kRecordHead + PICTURE_HEADER_SIZE) + picture_frames_size(b->width, b->height, 1);
    out = static_cast<std::uint8_t*>(os_mem_alloc(size));
    if (out != nullptr) {
      // Clears the reserved bytes and the pixels too, so the loop below sets only the black ones.
      std::memset(out, 0, size);
      store_le16(out, kRecordValue);
      std::uint8_t* p = out + kRecordHead;
      picture_init(p, b->width, b->height, 1);
      for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
          // The message's bits run on from row to row without padding, highest bit first. At width
          // 10, pixel (3, 1) is bit 13: byte 1, shifted right by 2.
          const std::size_t bit = static_cast<std::size_t>(y) * b->width + x;
          if ((b->pixels[bit / 8] >> (7 - bit % 8)) & 1) picture_set_pixel(p, 0, x, y, true);
        }
    }
  }
  picture_record_free(&r);
  return out;
}

int gallery_total(bool builtin_only) {
  int total = 2;  // the clocks
  if (!builtin_only)
    for (std::uint8_t i = 0; i < kStoredCounted; ++i) total += stored_present(i) ? 1 : 0;
  for (std::uint8_t k = GALLERY_USER_FIRST; k <= GALLERY_USER_LAST; ++k) total += user_present(k) ? 1 : 0;
  return total;
}

// Counts the present entries up to and including kind. Above 7 all 14 stored places count, also
// 8-13, which are never shown, so that places agree with gallery_total. With messages 0, 3, 7 and
// 9 and six profile pictures, kind 7 is place 3, 20 is place 5 and the digital clock is 12.
int gallery_position(std::uint8_t kind, bool builtin_only) {
  int position = 0;
  if (!builtin_only) {
    const std::uint8_t last = kind <= GALLERY_STORED_LAST ? kind : static_cast<std::uint8_t>(kStoredCounted - 1);
    for (std::uint8_t i = 0; i <= last; ++i) position += stored_present(i) ? 1 : 0;
  }
  if (kind >= GALLERY_BUILTIN_FIRST) {
    const std::uint8_t last = std::min<std::uint8_t>(kind, GALLERY_USER_LAST);
    for (std::uint8_t k = GALLERY_USER_FIRST; k <= last; ++k) position += user_present(k) ? 1 : 0;
  }
  if (kind >= SAVER_KIND_ANALOG) position += 1;
  if (kind >= SAVER_KIND_DIGITAL) position += 1;
  // With nothing counted up to kind the sum is 0, but places start at 1.
  return std::max(1, position);
}

void gallery_hooks_set(const GalleryHooks& hooks) { g_hooks = hooks; }

// The position is counted afresh from the stores on each call, while total is the count taken on
// entry.
GalleryView gallery_view() { return {g.kind, g.total, gallery_position(g.kind, g.builtin_only), g.frame, g.builtin_only}; }

// The single entry point for all the gallery's applications. Codes it does not know go back
// unchanged.
std::uint16_t gallery_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      return enter();
    case EV_NEXT:
    case EV_PREVIOUS:
      step(code == EV_NEXT);
      return UI_EVENT_NONE;
    case EV_DRAW:
      draw();
      return UI_EVENT_NONE;
    case EV_FRAME:
      frame_step();
      return UI_EVENT_NONE;
    case EV_SELECT:
      return select();
    case APPL_RESUME:
      // Back from the time or date setting: the clock is chosen when it was set there.
      if (g.select_pending && UiEventArgs.arg[0] == APPL_RESUME_DONE) return select();
      g.select_pending = false;
      draw();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return leave(APPL_LEAVE_OK);
    case APPL_BACK: {
      const std::uint16_t answer = leave(APPL_CLOSE_BACKSTEP);
      // leave has freed the picture but kept g.kind, so the last kind can still be handed over
      // here.
      UiEventArgs.arg[1] = g.kind;
      return answer;
    }
    case EV_HIDE:
      // Hides the windows only; the picture and kind stay, so a later draw can show them again.
      windows_hide();
      return code;
    default:
      return code;
  }
}

void gallery_install() {
  // The five applications share this one state, and entering any of them resets it.
  g = State{};
  for (std::uint16_t n : {APPL_GALLERY_SETTINGS, APPL_GALLERY_SAVER, APPL_GALLERY_239, APPL_GALLERY_240, APPL_GALLERY_STORED})
    appl_handler_set(n, gallery_handler);
}
