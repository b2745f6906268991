/*
 * Runs the screens around the picture editor as event handlers that return a handled code, a close
 * code, or the event unchanged. The start menu starts the size choice, a chooser or the editor as
 * separate applications, and g_start.step tells it on APPL_RESUME which of them has come back. The
 * choosers share g_choose, so only one can hold state at a time: each resets it on APPL_ENTER,
 * redraws after every change, and drops it on closing. Every chooser drawing ends in
 * pe_screen_keep, which copies the menu area into a bitmap that its own window shows.
 */
#include "mmi/apps/pictures/pe_screens.h"

#include <algorithm>
#include <array>

#include "mmi/apps/pictures/pe_editor.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/pictures/picture_screens.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventStart = 1504;
// The handset's keys 1-9 and #.
constexpr std::uintptr_t kKeyDigitFirst = 1, kKeyDigitLast = 9, kKeyHash = 11;
constexpr std::array<std::uint8_t, 8> kDotted = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

// The application number takes argument 0, so the started application finds a and b in arg[1] and
// arg[2] on its APPL_ENTER.
void start(std::uint16_t application, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(kEventStart, 3), application, a, b);
}

// A record without a bitmap counts as no picture. The whole record is read just for this test, so
// it is freed again before returning.
bool has_picture(std::uint8_t index) {
  PictureMessageRecord* r = picture_read(index);
  const bool yes = r != nullptr && r->picture != nullptr;
  picture_record_free(&r);
  return yes;
}

// The next stored index after `from` in [first, last] going forward or back, cyclically;
// `from` itself when it is the only one, 255 when there is none.
std::uint8_t step_stored(std::uint8_t from, std::uint8_t first, std::uint8_t last, int direction) {
  const int n = last - first + 1;
  for (int k = 1; k <= n; ++k) {
    // The remainder of a negative number is negative in C++, hence the added n and the second
    // remainder. With first 0, last 7, from 2 and direction -1, k = 3 gives -1, then 7. The last
    // round, k = n, comes back to `from` itself.
    const int i = first + (((from - first) + direction * k) % n + n) % n;
    if (has_picture(static_cast<std::uint8_t>(i))) return static_cast<std::uint8_t>(i);
  }
  return 255;
}

void frame(int x, int y, int w, int h, const std::uint8_t* pattern) {
  BoxPlacement b{};
  b.frame_pattern = pattern;
  b.thickness = 1;
  // Callers place the frame one pixel outside what it surrounds, so x or y can be -1; without the
  // clamp the cast would turn that into 255.
  b.x = static_cast<std::uint8_t>(std::max(0, x));
  b.y = static_cast<std::uint8_t>(std::max(0, y));
  b.width = static_cast<std::uint8_t>(w);
  b.height = static_cast<std::uint8_t>(h);
  b.op = GFX_OP_SET;
  scr_box_draw(&b);
}

// Sets the black pixels only and leaves the white ones untouched, so callers clear the screen
// first. A null picture draws nothing.
void picture_draw(const PeArea& a) {
  GfxBitmap* screen = gfx_screen_get();
  if (screen == nullptr || a.picture == nullptr) return;
  for (int y = 0; y < a.picture->height; ++y)
    for (int x = 0; x < a.picture->width; ++x)
      if (mono_bitmap_pixel(a.picture, x, y)) gfx_pixel_put(screen, a.x0 + x, a.y0 + y, GFX_OP_SET);
}

// ---------------------------------------------------------------- 237, 238

enum class Step : std::uint8_t { NONE, SIZE, CHOOSER, EDITOR };
// What the start menu must remember while another application runs: the item chosen, the step it
// waits for, and the size class, which is still needed when the chooser returns.
struct Start {
  std::uint16_t item = 0;  // EV_PE_START_NEW or EV_PE_START_OPEN
  Step step = Step::NONE;
  std::uint8_t size_class = PE_CLASS_PICTURE;
};
Start g_start;

void list_add(std::uint16_t text, std::uint16_t event) {
  DynMenuItem m{};
  m.data = text_ref(text);
  m.icon = MENU_NO_ICON;
  m.event = event;
  menu_dyn_item_add(PE_START_LIST, 0, m);
}
// The menu is hidden before its list is deleted, so that it is not left showing a list that is
// gone.
void list_drop() {
  menu_hide();
  menu_dyn_delete(PE_START_LIST);
}

// The size choice builds its list under the same number, so any leftover is deleted first.
// "Continue" appears only while the editor still holds a picture, which is why the list is rebuilt
// on each return.
void start_list_open() {
  menu_dyn_delete(PE_START_LIST);
  g_start.step = Step::NONE;
  if (!menu_dyn_create(PE_START_LIST, 64, 0, 0, text_ref(TEXT_PE_START))) return;
  if (pe_editor_view().picture != nullptr) list_add(TEXT_PE_CONTINUE, EV_PE_CONTINUE);
  list_add(TEXT_PE_START_NEW, EV_PE_START_NEW);
  list_add(TEXT_PE_START_OPEN, EV_PE_START_OPEN);
  menu_dyn_open(PE_START_LIST, 1);
}

// Also used when a chooser is backed out of: g_start.item is still set, so the size choice gets
// the same first argument again. The 0 as second argument names no current size, so neither size
// is left out on that account.
void size_ask() {
  list_drop();
  g_start.step = Step::SIZE;
  start(APPL_PE_SIZE, g_start.item == EV_PE_START_OPEN ? PE_SIZE_FOR_OPEN : 0, 0);
}

// ---------------------------------------------------------------- 241, 242, 244, 245

struct Chooser {
  std::uint8_t index = 255;  // the sheet or picture shown
  std::uint8_t cell = 0;
  MonoBitmap* shown = nullptr;  // the sheet or picture
  // Borrowed: chooser_free forgets this pointer without freeing it, unlike `shown`.
  const MonoBitmap* small = nullptr;  // 242: the editor's
  // In screen coordinates, not relative to the picture.
  PeCursor corner{};  // 244: the region's top left
  int width = 0, height = 0;
};
Chooser g_choose;

// The old bitmap is freed and the pointer cleared before loading, so a failed load leaves null
// rather than a stale sheet. With empty_when_missing, index -1 then supplies a blank one.
void shown_load(bool empty_when_missing) {
  mono_bitmap_free(g_choose.shown);
  g_choose.shown = nullptr;
  if (!pe_picture_load(g_choose.index, PE_CLASS_PICTURE, &g_choose.shown) && empty_when_missing)
    pe_picture_load(-1, PE_CLASS_PICTURE, &g_choose.shown);
}

void sheet_draw() {
  scr_clear();
  const PeArea a = pe_area_place(g_choose.shown);
  picture_draw(a);
  const PeCell c = pe_cell_place(g_choose.cell);
  // The frame lies one pixel outside the cell on all sides, in the gap that pe_cell_place leaves
  // between cells.
  frame(a.x0 + c.x - 1, a.y0 + c.y - 1, PE_SMALL_WIDTH + 2, PE_SMALL_HEIGHT + 2, nullptr);
  pe_screen_keep();
}

// Moves the chosen cell and wraps at the edges. From cell 0, '4' gives column (0 + 3) % 4 = 3, and
// '8' then gives row 1, cell 7. With two rows, up and down are the same flip. False means the key
// moved nothing and no redraw is needed.
bool cell_key(char key) {
  int column = g_choose.cell % PE_SHEET_COLUMNS, row = g_choose.cell / PE_SHEET_COLUMNS;
  switch (key) {
    case '4': column = (column + PE_SHEET_COLUMNS - 1) % PE_SHEET_COLUMNS; break;
    case '6': column = (column + 1) % PE_SHEET_COLUMNS; break;
    case '2':
    case '8': row ^= 1; break;
    default: return false;
  }
  g_choose.cell = static_cast<std::uint8_t>(row * PE_SHEET_COLUMNS + column);
  return true;
}

// Frees the shown bitmap and puts index back to 255, so anything still needed from g_choose must
// be taken out before this call.
void chooser_free() {
  mono_bitmap_free(g_choose.shown);
  g_choose = Chooser{};
  pe_screen_hide();
}

void region_draw() {
  const PeEditorView v = pe_editor_view();
  scr_clear();
  picture_draw(v.area);
  frame(g_choose.corner.cx - 1, g_choose.corner.cy - 1, g_choose.width + 2, g_choose.height + 2, kDotted.data());
  pe_screen_keep();
}

// What every chooser does with the other events: back and leave drop its state.
std::uint16_t chooser_other(std::uint16_t code) {
  if (code == APPL_BACK || code == APPL_LEAVE_REQ) chooser_free();
  return code == APPL_BACK ? APPL_CLOSE_BACKSTEP : code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : code;
}

// The kept screen: the menu area's rows (AREA_MENU: rows 9-53, the whole width).
constexpr int kKeptTop = 9, kKeptHeight = 45;
// Allocated at the first keep and reused by later ones; hiding the window leaves it allocated, and
// pe_screen_drop frees it.
MonoBitmap* g_kept = nullptr;

}  // namespace

void pe_screen_keep() {
  if (g_kept == nullptr) g_kept = mono_bitmap_new(96, kKeptHeight);
  if (g_kept == nullptr) return;
  // The loop below only sets bits, so the previous screen's pixels have to be cleared first.
  std::fill(g_kept->data, g_kept->data + mono_bitmap_bytes(g_kept->width, g_kept->height), std::uint8_t{0});
  // Each byte holds eight pixels of one column, the lowest bit at the top. Kept pixel x = 5, y =
  // 20 comes from screen row 29 and goes to byte 5 + 96 * 2 = 197, bit 4.
  for (int y = 0; y < kKeptHeight; ++y)
    for (int x = 0; x < g_kept->width; ++x)
      if (scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(kKeptTop + y)) == 1)
        g_kept->data[x + g_kept->width * (y / 8)] |= static_cast<std::uint8_t>(1u << (y % 8));
  win_show(WIN_UI_PE, g_kept);
  win_painter_set(WIN_UI_PE, 0, PAINTER_PICTURE);
  win_invalidate(WIN_UI_PE, 0);
}

void pe_screen_hide() { win_show(WIN_UI_PE, nullptr); }

// The window was given g_kept itself, so it must let go of the bitmap before that is freed.
void pe_screen_drop() {
  pe_screen_hide();
  mono_bitmap_free(g_kept);
  g_kept = nullptr;
}

std::uint16_t pe_key_as_char(std::uint16_t code) {
  if (code != EV_PE_KEY_CODE || editor_is_open() || query_is_open()) return code;
  const std::uintptr_t key = UiEventArgs.arg[0];
  char c = 0;
  if (key >= kKeyDigitFirst && key <= kKeyDigitLast) c = static_cast<char>('0' + key);
  if (key == kKeyHash) c = '#';
  if (c == 0) return code;
  // The argument is overwritten in place: key 6 becomes the character '6'. Keys outside the two
  // ranges, such as 10, have already returned with the argument untouched.
  UiEventArgs.arg[0] = static_cast<unsigned char>(c);
  return EV_PE_KEY;
}

// Cells are spaced one pixel wider and higher than a small picture. At 18 x 14, cell 5 is column 1
// of row 1, at (19, 15). Cell 7 starts at (57, 15) and so reaches beyond a 72 x 28 sheet.
PeCell pe_cell_place(std::uint8_t cell) {
  return {(PE_SMALL_WIDTH + 1) * (cell % PE_SHEET_COLUMNS), (PE_SMALL_HEIGHT + 1) * (cell / PE_SHEET_COLUMNS)};
}

std::uint16_t pe_start_menu_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      g_start = Start{};
      start_list_open();
      return APPL_HANDLED;
    case EV_PE_CONTINUE:
      list_drop();
      g_start.step = Step::EDITOR;
      start(APPL_PE_EDITOR, APPL_PE_START_MENU, PE_INDEX_KEEP);
      return APPL_HANDLED;
    case EV_PE_START_NEW:
    case EV_PE_START_OPEN:
      g_start.item = code;
      size_ask();
      return APPL_HANDLED;
    // Another application has ended: arg[0] says how, and arg[2] carries its choice when it is
    // done. Leaving the switch by break shows the start list again.
    case APPL_RESUME: {
      const std::uintptr_t reason = arg[0];
      if (reason == APPL_RESUME_EXIT) {
        list_drop();
        return APPL_CLOSE_BACKSTEP;
      }
      const bool done = reason == APPL_RESUME_DONE;
      switch (g_start.step) {
        case Step::SIZE:
          if (!done) break;
          g_start.size_class = arg[2] == PE_CLASS_SMALL ? PE_CLASS_SMALL : PE_CLASS_PICTURE;
          // The editor's size class is set before either the editor or a chooser is started.
          pe_editor_size_class_set(g_start.size_class);
          if (g_start.item == EV_PE_START_NEW) {
            g_start.step = Step::EDITOR;
            start(APPL_PE_EDITOR, APPL_PE_START_MENU, PE_INDEX_NEW);
          } else {
            g_start.step = Step::CHOOSER;
            if (g_start.size_class == PE_CLASS_SMALL)
              start(APPL_PE_SMALL_CHOOSER, 0, PICTURE_FIRST_TEMPLATE);
            else
              start(APPL_PE_OPEN);
          }
          return APPL_HANDLED;
        case Step::CHOOSER:
          if (!done) {
            // Backing out of a chooser goes back to the size choice.
            size_ask();
            return APPL_HANDLED;
          }
          g_start.step = Step::EDITOR;
          // A small picture has already reached the editor as a bitmap through pe_editor_handover,
          // so the start names the chooser as its source and passes no index. A full picture is
          // passed by its index in arg[2].
          if (g_start.size_class == PE_CLASS_SMALL)
            start(APPL_PE_EDITOR, APPL_PE_SMALL_CHOOSER, 0);
          else
            start(APPL_PE_EDITOR, APPL_PE_START_MENU, arg[2]);
          return APPL_HANDLED;
        default:
          break;
      }
      start_list_open();
      return APPL_HANDLED;
    }
    case EV_PE_OPTIONS_CLOSE:
    case APPL_BACK:
      list_drop();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      list_drop();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// On entry arg[1] tells what the choice is for and arg[2] the current size class, which is left
// out of the list. The answer goes back in arg[2].
std::uint16_t pe_size_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      const std::uintptr_t first = arg[1], second = arg[2];
      bool any_picture = false;
      for (std::uint8_t i = 0; i < PICTURE_FIRST_TEMPLATE && !any_picture; ++i) any_picture = has_picture(i);
      // The full size is also left out when opening with nothing stored below
      // PICTURE_FIRST_TEMPLATE. The small size has no such check; its chooser closes by itself if
      // no sheet is stored.
      const bool picture = second != PE_CLASS_PICTURE && !(first == PE_SIZE_FOR_OPEN && !any_picture);
      const bool small = second != PE_CLASS_SMALL;
      // Reached when opening from the small size with no picture stored: there is nothing to ask,
      // so the full size is answered at once without a list.
      if (!picture && !small) {
        arg[2] = PE_CLASS_PICTURE;
        return APPL_CLOSE_DONE;
      }
      menu_dyn_delete(PE_START_LIST);
      if (!menu_dyn_create(PE_START_LIST, 64, 0, 0, text_ref(TEXT_PE_START))) return APPL_CLOSE_BACKSTEP;
      if (picture) list_add(TEXT_PE_SIZE_PICTURE, EV_PE_SIZE_PICTURE);
      if (small) list_add(TEXT_PE_SIZE_SMALL, EV_PE_SIZE_SMALL);
      menu_dyn_open(PE_START_LIST, 1);
      return APPL_HANDLED;
    }
    case EV_PE_SIZE_PICTURE:
    case EV_PE_SIZE_SMALL:
      list_drop();
      arg[2] = code == EV_PE_SIZE_SMALL ? PE_CLASS_SMALL : PE_CLASS_PICTURE;
      return APPL_CLOSE_DONE;
    case APPL_BACK:
      list_drop();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      list_drop();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t pe_small_chooser_appl(std::uint16_t code) {
  // Must come before arg[0] is used below, as it may replace the key number with its character.
  code = pe_key_as_char(code);
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      chooser_free();
      const auto wanted = static_cast<std::uint8_t>(arg[2]);
      // A requested index that is not a template falls back to the first one. If that slot is
      // empty, the search goes on to the next stored sheet.
      const std::uint8_t first = wanted >= PICTURE_FIRST_TEMPLATE && wanted < PICTURE_STORE_COUNT ? wanted
                                                                                                 : PICTURE_FIRST_TEMPLATE;
      g_choose.index = has_picture(first)
                           ? first
                           : step_stored(first, PICTURE_FIRST_TEMPLATE, PICTURE_STORE_COUNT - 1, 1);
      if (g_choose.index == 255) return APPL_CLOSE_BACKSTEP;
      shown_load(false);
      sheet_draw();
      return APPL_HANDLED;
    }
    case EV_PICTURE_SCROLL_UP:
    case EV_PICTURE_SCROLL_DOWN:
      g_choose.index = step_stored(g_choose.index, PICTURE_FIRST_TEMPLATE, PICTURE_STORE_COUNT - 1,
                                   code == EV_PICTURE_SCROLL_DOWN ? 1 : -1);
      shown_load(false);
      sheet_draw();
      return APPL_HANDLED;
    case EV_PE_KEY:
      if (cell_key(static_cast<char>(arg[0]))) sheet_draw();
      return APPL_HANDLED;
    // The crop is a bitmap of its own, so it outlives the sheet that chooser_free releases, and
    // the editor takes it over. If it cannot be made, the chooser stays open.
    case EV_PE_CHOSEN: {
      const PeCell c = pe_cell_place(g_choose.cell);
      MonoBitmap* cell = g_choose.shown != nullptr
                             ? mono_bitmap_crop(g_choose.shown, c.x, c.y, PE_SMALL_WIDTH, PE_SMALL_HEIGHT)
                             : nullptr;
      if (cell == nullptr) return APPL_HANDLED;
      pe_editor_handover(cell);
      chooser_free();
      return APPL_CLOSE_DONE;
    }
    default:
      return chooser_other(code);
  }
}

std::uint16_t pe_cell_chooser_appl(std::uint16_t code) {
  code = pe_key_as_char(code);
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      chooser_free();
      // The bitmap's address travels as an integer argument. It is stored after chooser_free,
      // which would clear it, and must stay valid until this chooser closes.
      g_choose.small = reinterpret_cast<const MonoBitmap*>(arg[2]);
      if (g_choose.small == nullptr) return APPL_CLOSE_BACKSTEP;
      g_choose.index = PICTURE_FIRST_TEMPLATE;
      shown_load(true);
      sheet_draw();
      return APPL_HANDLED;
    case EV_PICTURE_SCROLL_UP:
    case EV_PICTURE_SCROLL_DOWN: {
      // Every template slot can take a cell; an empty one is a blank sheet.
      constexpr int kSheets = PICTURE_STORE_COUNT - PICTURE_FIRST_TEMPLATE;
      // Going up adds kSheets - 1 instead of subtracting 1, so the sum never drops below zero:
      // from the first sheet it gives kSheets - 1, the last.
      const int k = g_choose.index - PICTURE_FIRST_TEMPLATE + (code == EV_PICTURE_SCROLL_DOWN ? 1 : kSheets - 1);
      g_choose.index = static_cast<std::uint8_t>(PICTURE_FIRST_TEMPLATE + k % kSheets);
      shown_load(true);
      sheet_draw();
      return APPL_HANDLED;
    }
    case EV_PE_KEY:
      if (cell_key(static_cast<char>(arg[0]))) sheet_draw();
      return APPL_HANDLED;
    case EV_PE_CHOSEN: {
      if (g_choose.shown == nullptr) return APPL_HANDLED;
      // The small picture into the cell, the sheet saved.
      const PeCell c = pe_cell_place(g_choose.cell);
      // With the sheet placed at (0, 0), the cell's position in the sheet serves directly as the
      // small picture's position for the paste.
      const PeArea sheet{g_choose.shown, 0, 0};
      const PeArea small{const_cast<MonoBitmap*>(g_choose.small), c.x, c.y};
      pe_region_paste(sheet, small);
      // A failed save keeps the chooser open, and the editor gets no answer.
      if (!pe_picture_save(g_choose.index, g_choose.shown)) return APPL_HANDLED;
      // Read before chooser_free, which resets the index to 255.
      arg[2] = g_choose.index;
      chooser_free();
      return APPL_CLOSE_DONE;
    }
    default:
      return chooser_other(code);
  }
}

std::uint16_t pe_region_appl(std::uint16_t code) {
  code = pe_key_as_char(code);
  const auto& arg = UiEventArgs.arg;
  const PeEditorView v = pe_editor_view();
  switch (code) {
    case APPL_ENTER:
      chooser_free();
      if (v.picture == nullptr) return APPL_CLOSE_BACKSTEP;
      // A region larger than the picture is cut down to it, so the region always fits at the
      // starting corner; a size of zero or less closes the screen.
      g_choose.width = std::min<int>(static_cast<int>(arg[1]), v.picture->width);
      g_choose.height = std::min<int>(static_cast<int>(arg[2]), v.picture->height);
      if (g_choose.width <= 0 || g_choose.height <= 0) return APPL_CLOSE_BACKSTEP;
      g_choose.corner = {v.area.x0, v.area.y0};
      region_draw();
      return APPL_HANDLED;
    case EV_PE_KEY: {
      // The region moves as the cursor does and stays inside the area.
      PeCursor c{g_choose.corner.cx - 1, g_choose.corner.cy - 1};
      const char key = static_cast<char>(arg[0]);
      // pe_cursor_move is given a position one less than the corner in both directions, hence the
      // 1 taken off above and added back below. A refused move leaves the region where it is.
      if (!pe_cursor_move(c, key, v.area)) return APPL_HANDLED;
      // The cursor check covers only the corner; this one covers the right and bottom edges. For
      // 18 in 72 columns the corner may reach offset 54, as 54 + 18 = 72, but not 55. The step is
      // refused whole, so a diagonal one does not slide along the edge.
      if (c.cx + 1 + g_choose.width > v.area.x0 + v.picture->width ||
          c.cy + 1 + g_choose.height > v.area.y0 + v.picture->height)
        return APPL_HANDLED;
      g_choose.corner = {c.cx + 1, c.cy + 1};
      region_draw();
      return APPL_HANDLED;
    }
    case EV_PE_CHOSEN: {
      MonoBitmap* cut = pe_region_copy(v.area, g_choose.corner.cx, g_choose.corner.cy, g_choose.width, g_choose.height);
      if (cut == nullptr) return APPL_HANDLED;
      pe_editor_handover(cut);
      chooser_free();
      return APPL_CLOSE_DONE;
    }
    default:
      return chooser_other(code);
  }
}

std::uint16_t pe_open_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      chooser_free();
      // step_stored looks at its starting index last, so slot 0 is tested separately to be
      // preferred when it is stored.
      g_choose.index = has_picture(0) ? 0 : step_stored(0, 0, PICTURE_FIRST_TEMPLATE - 1, 1);
      if (g_choose.index == 255) return APPL_CLOSE_BACKSTEP;
      shown_load(false);
      scr_clear();
      picture_draw(pe_area_place(g_choose.shown));
      pe_screen_keep();
      return APPL_HANDLED;
    case EV_PICTURE_SCROLL_UP:
    case EV_PICTURE_SCROLL_DOWN:
      g_choose.index = step_stored(g_choose.index, 0, PICTURE_FIRST_TEMPLATE - 1, code == EV_PICTURE_SCROLL_DOWN ? 1 : -1);
      shown_load(false);
      scr_clear();
      picture_draw(pe_area_place(g_choose.shown));
      pe_screen_keep();
      return APPL_HANDLED;
    case EV_PE_CHOSEN:
      // Scrolling yields 255 if no stored picture is found any more; that must not go back as an
      // index.
      if (g_choose.index == 255) return APPL_HANDLED;
      arg[2] = g_choose.index;
      chooser_free();
      return APPL_CLOSE_DONE;
    default:
      return chooser_other(code);
  }
}

// Once a chooser has closed, this gives index 255 and cell 0.
PeChooserView pe_chooser_view() { return {g_choose.index, g_choose.cell, g_choose.corner.cx, g_choose.corner.cy}; }

// The kept window is hidden through chooser_free, but its bitmap stays allocated until
// pe_screen_drop.
void pe_screens_reset() {
  chooser_free();
  g_start = Start{};
}
