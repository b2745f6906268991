// The special-character screen. UI task.
#include "mmi/framework/input/special_chars.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

SpecialCharsState SpecialChars;

namespace {

constexpr std::uint8_t kStatusCase = 11;
constexpr std::uint16_t kImageSpecial = 16, kImageUpper = 14, kImageLower = 13;
constexpr std::uint8_t KEY_HASH = 11, KEY_STAR = 12, KEY_PREV = 23, KEY_NEXT = 24;
constexpr Ucs2Char kMark[SPECIAL_MARK_UNITS] = {2, '<', 'A', 'T', 'I', '>'};

SpecialCharsState& s = SpecialChars;

std::uint16_t page_length() {
  const std::uint32_t first = static_cast<std::uint32_t>(s.page) * s.page_size;
  return static_cast<std::uint16_t>(first >= s.count ? 0 : std::min<std::uint32_t>(s.page_size, s.count - first));
}

void show() {
  std::array<Ucs2Char, SPECIAL_PAGE_CHARS + 2 * SPECIAL_MARK_UNITS + 1> text{};
  std::size_t n = 0;
  const std::size_t first = static_cast<std::size_t>(s.page) * s.page_size;
  const std::uint16_t length = page_length();
  for (std::uint16_t i = 0; i < length; ++i) {
    if (i == s.selected)
      for (Ucs2Char c : kMark) text[n++] = c;
    text[n++] = s.table[first + i];
    if (i == s.selected)
      for (Ucs2Char c : kMark) text[n++] = c;
  }
  text[n] = 0;
  s.shown[0] = kTextRefMark;
  s.shown[1] = kTextRefInline;
  std::memcpy(s.shown.data() + 2, text.data(), (n + 1) * sizeof(Ucs2Char));
  win_show(WIN_QUERY_SPECIAL_CHAR_SCREEN, s.shown.data());
}

// Moves the selection to overall index i (wrapping over the whole table).
void select(long i) {
  if (s.count == 0) return;
  i %= s.count;
  if (i < 0) i += s.count;
  s.page = static_cast<std::uint16_t>(i / s.page_size);
  s.selected = static_cast<std::uint16_t>(i % s.page_size);
  show();
}

long index() { return static_cast<long>(s.page) * s.page_size + s.selected; }

void close(bool by_case) {
  if (!s.open) return;
  s.open = false;
  win_show(WIN_QUERY_SPECIAL_CHAR_SCREEN, nullptr);
  if (by_case)
    status_item_set(kStatusCase, ui_word(82) == 1 ? kImageUpper : kImageLower);
  else
    status_item_clear(kStatusCase);
}

}  // namespace

void special_chars_open(const std::uint8_t* text, std::uint8_t rows, std::uint8_t columns) {
  s = SpecialCharsState{};
  // The table's characters; the resolved text may sit at an odd address.
  const auto* p = static_cast<const std::uint8_t*>(text_resolve(text, ui_word(UI_WORD_LANGUAGE), true));
  std::uint16_t n = 0;
  for (; p != nullptr && n < SPECIAL_TABLE_CHARS; ++n) {
    const Ucs2Char c = static_cast<Ucs2Char>(p[2 * n] | p[2 * n + 1] << 8);
    if (c == 0) break;
    s.table[n] = c;
  }
  s.count = n;
  s.row_length = std::max<std::uint8_t>(columns, 1);
  s.page_size = static_cast<std::uint8_t>(std::clamp<int>(rows * s.row_length, 1, SPECIAL_PAGE_CHARS));
  s.open = true;
  status_item_set(kStatusCase, kImageSpecial);
  ui_services().softkey_set_show(SPECIAL_SOFTKEYS);
  show();
}

bool special_chars_is_open() { return s.open; }

Ucs2Char special_chars_selected() {
  const long i = index();
  return s.open && i < s.count ? s.table[static_cast<std::size_t>(i)] : 0;
}

void special_chars_close() { close(false); }

std::uint16_t special_chars_filter(std::uint16_t code) {
  if (!s.open) return code;
  const auto key = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
  switch (code) {
    case UI_KEY_DOWN:
      if (key == KEY_HASH) {
        // Down a row, or back to the same column of the first row.
        std::uint16_t next = static_cast<std::uint16_t>(s.selected + s.row_length);
        if (next >= page_length()) next = static_cast<std::uint16_t>(s.selected % s.row_length);
        s.selected = next;
        show();
        return UI_EVENT_NONE;
      }
      return key == KEY_STAR || key == KEY_PREV || key == KEY_NEXT ? code : UI_EVENT_NONE;
    case UI_KEY_UP:
      return key == KEY_STAR || key == KEY_PREV || key == KEY_NEXT ? code : UI_EVENT_NONE;
    case 870:
      select(index() + 1);
      return UI_EVENT_NONE;
    case 871:
      select(index() - 1);
      return UI_EVENT_NONE;
    case SPECIAL_EVENT_NEXT_PAGE: {
      const long next = static_cast<long>(s.page + 1) * s.page_size;
      select(next < s.count ? next : 0);
      return UI_EVENT_NONE;
    }
    case SPECIAL_EVENT_CHOOSE: {
      const Ucs2Char c = special_chars_selected();
      close(true);
      if (c != 0) ui_event_raise(ui_event_word(1423, 1), c);
      return UI_EVENT_NONE;
    }
    case SPECIAL_EVENT_CANCEL:
      close(true);
      ui_event_raise(ui_event_word(SPECIAL_EVENT_CLOSED, 0));
      return UI_EVENT_NONE;
    case 862:
      close(false);
      return code;
    case 202: case 203: case 204: case 205: case 206: case 207: case 1423:
      return UI_EVENT_NONE;
    default:
      return code;
  }
}
