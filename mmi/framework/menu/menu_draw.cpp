// The menu's windows: the scroll bar, the list and single-entry views, the numbered path and
// the header in the status line. UI task.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mmi/framework/anim/anim.h"

#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/menu/menu_internal.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

using namespace menu_detail;

namespace {

constexpr int UI_WORD_LIST_ROWS = 156;
// Instances of the row windows a list may use (the display has room for far fewer).
constexpr std::uint8_t kRowsMax = 8;
constexpr std::uint8_t kPictureUnmarked = 83, kPictureMarked = 84;
constexpr std::uint8_t kSoftkeysUnmarked = 66, kSoftkeysMarked = 67;
constexpr std::uint8_t kMainTextTag = 10;
constexpr std::uint8_t kStatusPath = 7, kStatusHeader = 8, kStatusLineLeft = 9, kStatusLineRight = 10;
constexpr std::size_t kHeaderCut = 15, kHeaderCutFrom = 19;
constexpr std::uint16_t kUntitled = 1361;
// Scroll bar: a track down the right edge of the menu area and a thumb 3 pixels wide over it.
constexpr std::uint8_t kTrackX = 94, kThumbX = 93, kThumbWidth = 3;
// Where the thumb's box window stands when it keeps to the right edge: its content (the
// thumb) and its left margin of one pixel.
constexpr std::uint8_t kThumbBoxX = 96 - kThumbWidth - 1;


BoxPlacement g_thumb{};
LinePlacement g_track{};

std::uint8_t list_rows() {
  return static_cast<std::uint8_t>(std::clamp<int>(ui_word(UI_WORD_LIST_ROWS), 1, kRowsMax));
}

const void* icon_content(std::uint16_t icon) {
  return icon == MENU_NO_ICON || icon == 0 ? nullptr : reinterpret_cast<const void*>(static_cast<std::uintptr_t>(icon));
}

void rows_hide();
int rows_show(MenuRecord& r, std::uint8_t n, int rows);

// The animation window belongs to the running animation: it goes when that stops.
void hide_all() {
  for (std::uint8_t id : {WIN_SCROLLER_LINE, WIN_SCROLLER_BOX, WIN_MENU_TEXT, WIN_MENU_MAIN_ICON, WIN_MENU_CURRENT_TEXT})
    win_show(id, nullptr);
  rows_hide();
}

// The slot of the entry's animation; checked before stopping, since a reset of the
// animations may have given the slot to another owner.
std::uint8_t g_anim_slot = ANIM_NO_SLOT;

void anim_end() {
  if (g_anim_slot < ANIM_SLOTS && Anim.slot[g_anim_slot].type != ANIM_NONE &&
      Anim.slot[g_anim_slot].window == WIN_MENU_MAIN_ANIM)
    anim_stop(g_anim_slot);
  g_anim_slot = ANIM_NO_SLOT;
}

// The window's style from its tags now, so that attributes set on it are not reset when the
// layout applies the tags.
void style_now(std::uint8_t id, std::uint8_t instance) {
  WinInstance* w = win_lookup(id, instance);
  if (w == nullptr || (w->state & WIN_ST_STYLE_APPLIED)) return;
  win_paint(w, WIN_PAINT_APPLY_TAGS);
  w->state |= WIN_ST_STYLE_APPLIED;
}

int scroller_height() { return win_area_variant(WinDefs[WIN_SCROLLER_BOX].area).height; }

void scroll_bar_draw(const MenuRecord& r, std::uint8_t n) {
  const int h = scroller_height();
  const MenuThumb t = menu_thumb(selectable_count(r), selectable_position(r, n), h);
  Menu.thumb_top = static_cast<std::uint8_t>(t.top);
  Menu.thumb_height = static_cast<std::uint8_t>(t.height);
  g_track = {nullptr, kTrackX, 0, kTrackX, static_cast<std::uint8_t>(h - 1), 1, 1};
  g_thumb = {nullptr, nullptr, 1, kThumbX, Menu.thumb_top, kThumbWidth, Menu.thumb_height, 1};
  win_show(WIN_SCROLLER_LINE, &g_track);
  win_show(WIN_SCROLLER_BOX, &g_thumb);
}

// A window placed to the left of the thumb's box, which then keeps to the right edge: the
// thumb is drawn from the box's own left edge.
void scroll_bar_relate(std::uint8_t id, std::uint8_t instance) {
  WinInstance* w = win_lookup(id, instance);
  if (win_lookup(WIN_SCROLLER_BOX, 0) == nullptr || w == nullptr) return;
  w->relation |= WIN_REL_KEEP_WIDTH;  // up to the scroll bar, not only as wide as its text
  if (win_attach(WIN_SCROLLER_BOX, 0, id, instance, WIN_RELATE_LEFT, 0)) g_thumb.x = kThumbX - kThumbBoxX;
}

bool marked(const MenuRecord& r, std::uint8_t n) {
  if (n == 0) return false;
  if (info(r).flags_b & MENU_B_MARK_BYTES) return Menu.marks != nullptr && (Menu.marks[n - 1] & 1);
  return n <= 16 && ((Menu.mask >> (n - 1)) & 1);
}

// Steps forward over selectable entries from a to b.
int steps(const MenuRecord& r, std::uint8_t a, std::uint8_t b) {
  int d = 0;
  for (std::uint8_t e = a; e != b && d <= info(r).count; e = next_selectable(r, e)) ++d;
  return d;
}

}  // namespace

namespace menu_detail {

std::uint8_t menu_list_first_row(const MenuRecord& r, std::uint8_t n, int rows) {
  const int count = selectable_count(r);
  if (count <= rows) return next_selectable(r, 0);
  std::uint8_t first = r.first_row;
  if (first == 0 || !selectable(r, first)) first = selectable(r, n) ? n : next_selectable(r, n);
  int d = steps(r, first, n);
  if (r.previous == first && d >= rows) d -= count;
  for (; d < 0; ++d) first = previous_selectable(r, first);
  for (; d >= rows; --d) first = next_selectable(r, first);
  return first;
}

}  // namespace menu_detail

namespace {

void rows_hide() {
  for (std::uint8_t i = 0; i < kRowsMax; ++i) {
    win_show_ex(WIN_ROW_TEXT, i, 0, nullptr, 0);
    win_show_ex(WIN_ROW_LEFT_MARK, i, 0, nullptr, 0);
    win_show_ex(WIN_MENU_MULTISELECTION_ROW, i, 0, nullptr, 0);
  }
}

// The rows' height as the layout will measure them: a line of the row's font (its glyphs
// share one cell height) and the row's margins.
int rows_height(int shown) {
  int total = 0;
  for (int i = 0; i < shown; ++i)
    if (const WinInstance* w = win_lookup(WIN_ROW_TEXT, static_cast<std::uint8_t>(i)))
      total += layout_line_pixels(w->style) + w->style.margin_top + w->style.margin_bottom;
  return total;
}

void list_draw(MenuRecord& r, std::uint8_t n) {
  const int box = win_area_variant(WinDefs[WIN_ROW_TEXT].area).height;
  for (int rows = list_rows(); rows >= 1; --rows) {
    const std::uint8_t saved_first = r.first_row;
    const int shown = rows_show(r, n, rows);
    if (rows == 1 || rows_height(shown) <= box) return;
    rows_hide();
    r.first_row = saved_first;
  }
}

int rows_show(MenuRecord& r, std::uint8_t n, int rows) {
  const bool multi = (info(r).flags_a & MENU_A_MULTI) != 0;
  r.first_row = menu_list_first_row(r, n, rows);
  const int shown = std::min<int>(rows, selectable_count(r));
  std::uint8_t e = r.first_row;
  for (int i = 0; i < shown; ++i, e = next_selectable(r, e)) {
    EntryView v{};
    if (!entry(r, e, &v)) break;
    const auto row = static_cast<std::uint8_t>(i);
    win_show_ex(WIN_ROW_TEXT, row, WIN_RELATE_BELOW, v.text, 0);
    style_now(WIN_ROW_TEXT, row);
    win_text_attr_set(WIN_ROW_TEXT, row, 2, e == n);
    // The inverted row ends at the scroll bar.
    if (e == n) scroll_bar_relate(WIN_ROW_TEXT, row);
    if (multi) {
      const std::uintptr_t picture = marked(r, e) ? kPictureMarked : kPictureUnmarked;
      win_show_ex(WIN_MENU_MULTISELECTION_ROW, row, WIN_RELATE_BELOW, reinterpret_cast<const void*>(picture), 0);
    }
    if (const void* icon = icon_content(v.icon)) win_show_ex(WIN_ROW_LEFT_MARK, row, WIN_RELATE_BELOW, icon, 0);
  }
  return shown;
}

void current_value_show(const EntryView& v) {
  switch (v.event) {
    case MENU_EVENT_SUBMENU:
      menu_item_text_show(reinterpret_cast<const MenuDescriptor*>(v.value), 0);
      break;
    case MENU_EVENT_LIST: {
      DynMenuHeader* h = menu_dyn_header(static_cast<std::uint8_t>(v.value));
      if (h == nullptr) break;
      const std::uintptr_t key = (h->flags_b & MENU_B_SETTING_IS_WORD) ? setting_word(h->setting) : 0;
      for (std::uint8_t i = 1; i <= h->count; ++i) {
        const DynMenuItem* item = menu_dyn_item_get(h->id, i);
        if (item != nullptr && item->value == key) {
          win_show(WIN_MENU_CURRENT_TEXT, item->data);
          break;
        }
      }
      break;
    }
    case MENU_EVENT_START:
      appl_query(static_cast<std::uint16_t>(v.value));
      break;
    default:
      value_text_show(v.event, v.value);
      break;
  }
}

void single_draw(const MenuRecord& r, std::uint8_t n) {
  EntryView v{};
  if (!entry(r, n, &v)) return;
  win_tag_set(WIN_MENU_TEXT, 0, is_main(r) ? kMainTextTag : WinDefs[WIN_MENU_TEXT].tag);
  win_show(WIN_MENU_TEXT, v.text);
  scroll_bar_relate(WIN_MENU_TEXT, 0);
  if (v.flags & MENU_ITEM_SHOW_VALUE) current_value_show(v);
  if (g_anim_slot != ANIM_NO_SLOT && Anim.slot[g_anim_slot].type != v.animation) anim_end();
  if (v.animation != MENU_NO_ANIMATION && g_anim_slot == ANIM_NO_SLOT)
    g_anim_slot = anim_start(static_cast<std::uint8_t>(v.animation), nullptr, WIN_MENU_MAIN_ANIM);
  // Without an animation, or with every slot taken, the icon stands still.
  if (g_anim_slot == ANIM_NO_SLOT) win_show(WIN_MENU_MAIN_ICON, icon_content(v.icon));
}

void softkeys_show(const MenuRecord& r, std::uint8_t n) {
  if (info(r).flags_a & MENU_A_MULTI) {
    ui_services().softkey_set_show(marked(r, n) ? kSoftkeysMarked : kSoftkeysUnmarked);
    return;
  }
  EntryView v{};
  if (n != 0 && entry(r, n, &v) && v.softkeys != 0)
    ui_services().softkey_set_show(static_cast<std::uint8_t>(v.softkeys));
  else
    appl_softkeys_restore();
}

// The UCS-2 text of a reference in the current language into out (cap units with the end).
std::size_t resolve(const std::uint8_t* ref, std::uint16_t* out, std::size_t cap) {
  out[0] = 0;
  if (ref == nullptr || cap == 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(text_resolve(ref, ui_word(UI_WORD_LANGUAGE), true));
  if (p == nullptr) return 0;
  std::size_t n = 0;
  for (; n + 1 < cap; ++n) {
    std::uint16_t c;
    std::memcpy(&c, p + 2 * n, sizeof c);
    if (c == 0) break;
    out[n] = c;
  }
  out[n] = 0;
  return n;
}

// Writes UCS-2 units into an inline text reference buffer, cut to it.
void inline_ref_write(std::uint8_t* buffer, std::size_t bytes, const std::uint16_t* text, std::size_t n) {
  buffer[0] = 4;
  buffer[1] = 0xFF;
  const std::size_t room = (bytes - 2) / 2 - 1;
  n = std::min(n, room);
  std::memcpy(buffer + 2, text, n * 2);
  const std::uint16_t end = 0;
  std::memcpy(buffer + 2 + n * 2, &end, 2);
}

}  // namespace

MenuThumb menu_thumb(int n, int p, int h) {
  if (n > 1 && p > 0) {
    int height = static_cast<int>(static_cast<double>(h - 2) / n);
    height = std::max(height, 6);
    const int top = p >= n ? h - height - 1
                           : static_cast<int>(static_cast<double>(h - 2 - height) / (n - 1) * (p - 1)) + 1;
    return {top, height};
  }
  return {1, h - 2};
}

bool ui_language_shows_header() {
  switch (ui_word(UI_WORD_LANGUAGE)) {
    case 22: case 23: case 33: case 34: case 41:
      return false;
    default:
      return true;
  }
}

void ucs2_newlines_to_spaces(std::uint16_t* text) {
  if (text == nullptr) return;
  for (; *text != 0; ++text)
    if (*text == '\n') *text = ' ';
}

void menu_item_text_show(const MenuDescriptor* descriptor, std::uint16_t wanted) {
  if (descriptor == nullptr || descriptor->items == nullptr) return;
  MenuRecord r{descriptor, 0xFFFF, 0, 0, 0, false};
  const MenuInfo m = info(r);
  std::uint8_t n = 0;
  if (m.flags_b & MENU_B_START_FROM_SETTING) {
    n = (m.flags_b & MENU_B_SETTING_IS_WORD) ? static_cast<std::uint8_t>(setting_word(m.setting) & 0xFF)
        : (m.flags_b & MENU_B_START_GIVEN)   ? static_cast<std::uint8_t>(wanted)
                                             : m.setting;
  } else {
    const std::uintptr_t key = (m.flags_b & MENU_B_SETTING_IS_WORD) ? setting_word(m.setting) : wanted;
    for (std::uint8_t i = m.count; i >= 1 && n == 0; --i)
      if (descriptor->items[i].value == key) n = i;
  }
  if (n >= 1 && n <= m.count) win_show(WIN_MENU_CURRENT_TEXT, descriptor->items[n].text);
}

namespace menu_detail {

const std::uint8_t* menu_note_text(std::uint16_t id) {
  // A few notes at a time at most; each keeps its reference while it shows.
  static std::array<TextRefBuffer, 4> refs;
  static std::size_t next = 0;
  TextRefBuffer& r = refs[next++ % refs.size()];
  r = menu_text_ref(id);
  return r.data();
}

void menu_path_show() {
  MenuRecord* r = current();
  if (r == nullptr) return;
  if (info(*r).flags_a & MENU_A_NO_PATH) {
    status_item_clear(kStatusPath);
    return;
  }
  std::array<std::uint16_t, MENU_PATH_CHARS + 1> text{};
  std::size_t n = 0;
  auto put = [&](std::uint16_t c) {
    if (n < MENU_PATH_CHARS) text[n++] = c;
  };
  auto put_number = [&](unsigned v) {
    char digits[4];
    const int k = std::snprintf(digits, sizeof digits, "%u", v);
    for (int i = 0; i < k; ++i) put(static_cast<std::uint16_t>(digits[i]));
  };
  const MenuLevel& l = level();
  if (!ui_language_shows_header()) {
    std::array<unsigned, MENU_SLOTS> group{};
    std::size_t groups = 0;
    for (std::uint8_t s = l.first_slot; s < l.current_slot && s < MENU_SLOTS; ++s) {
      const MenuRecord& m = Menu.slots[s];
      if (!(info(m).flags_b & MENU_B_IN_PATH)) {
        groups = 0;
        continue;
      }
      group[groups++] = m.highlight;
    }
    // Right to left (except in language 25) the groups run the other way.
    const bool reverse = (ui_word(UI_WORD_DISPLAY_MODE) & 0x28) != 0 && ui_word(UI_WORD_LANGUAGE) != 25;
    if (reverse) std::reverse(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(groups));
    for (std::size_t i = 0; i < groups; ++i) {
      put_number(group[i]);
      put('-');
    }
  }
  const char* typed = reinterpret_cast<const char*>(Menu.digits.data());
  if (Menu.shortcut == 1 && typed[0] != 0) {
    for (const char* p = typed; *p != 0; ++p) put(static_cast<std::uint16_t>(*p));
    const bool more = std::strlen(typed) < MENU_SHORTCUT_DIGITS;
    if (more)
      for (int i = 0; i < 3; ++i) put('.');
  } else if (r->highlight != 0) {
    put_number(r->highlight);
  }
  text[n] = 0;
  if (n == 0) {
    status_item_clear(kStatusPath);
    return;
  }
  inline_ref_write(Menu.path.data(), Menu.path.size(), text.data(), n);
  status_item_set(kStatusPath, reinterpret_cast<std::uintptr_t>(Menu.path.data()));
}

void menu_draw(std::uint8_t n, bool restart_animation) {
  hide_all();
  if (restart_animation || n == MENU_DRAW_HIDE) anim_end();
  if (n == MENU_DRAW_HIDE) {
    status_item_clear(kStatusPath);
    return;
  }
  MenuRecord* r = current();
  if (r == nullptr) return;
  const MenuInfo m = info(*r);
  if (!(m.flags_a & MENU_A_NO_SCROLL_BAR)) scroll_bar_draw(*r, n);
  if (m.flags_a & MENU_A_LIST_VIEW) {
    anim_end();
    list_draw(*r, n);
  } else {
    single_draw(*r, n);
  }
  menu_path_show();
  softkeys_show(*r, n);
}

}  // namespace menu_detail

void menu_header_set(const MenuRecord* record) {
  if (record == nullptr || record->menu == nullptr || !ui_language_shows_header()) {
    status_item_clear(kStatusHeader);
    status_item_clear(kStatusLineLeft);
    status_item_clear(kStatusLineRight);
    return;
  }
  std::array<std::uint16_t, TEXT_WIDE_CHARS> text{};
  std::size_t n = 0;
  EntryView title{};
  if (entry(*record, 0, &title) && title.text != nullptr) n = resolve(title.text, text.data(), text.size());
  if (n == 0) {
    const TextRefBuffer ref = menu_text_ref(kUntitled);
    n = resolve(ref.data(), text.data(), text.size());
  }
  if (n >= kHeaderCutFrom) {
    n = kHeaderCut;
    for (int i = 0; i < 3; ++i) text[n++] = '.';
    text[n] = 0;
  }
  ucs2_newlines_to_spaces(text.data());
  inline_ref_write(Menu.header.data(), Menu.header.size(), text.data(), n);
  status_item_set(kStatusHeader, reinterpret_cast<std::uintptr_t>(Menu.header.data()));
  status_item_set(kStatusLineLeft, 0);
  status_item_set(kStatusLineRight, 0);
}
