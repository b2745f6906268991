// The text editor. UI task.
#include "mmi/framework/input/text_editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/input/special_chars.h"
#include "mmi/framework/input/t9_glue.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/codepage.h"
#include "platform/lib/gsm_tables.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kClosed = 0, kOpen = 1, kSuspended = 2;
constexpr std::uint8_t kChanged = 2;
constexpr std::size_t kDisplayExtra = 17;  // the inline mark, and room for a word's marks
constexpr Ucs2Char kWordOpenMark = '[', kWordCloseMark = ']';
constexpr std::uint8_t kStatusCounter = 2, kStatusCase = 11;
constexpr std::uint16_t kImageLower = 13, kImageUpper = 14, kImageDigits = 18, kImageCapitalDue = 17;
constexpr std::uint16_t kImageScript4 = 53, kImageScript5 = 54;
constexpr std::uint16_t kMessageCounterFormat = 1362;
constexpr std::uint16_t kModeNote = 1303;
constexpr std::uint16_t kSpecialTable = 1363, kSpecialTableLatin = 1364;
constexpr std::uint8_t kSpecialRows = 4, kSpecialColumns = 9;
constexpr std::uint8_t KEY_HASH = 11, KEY_STAR = 12, KEY_POWER = 13;
constexpr std::uint16_t kInlineMarkChar = 0xFF04;
constexpr std::uint8_t kDigitsOnlyRefusal = 15, kDigitsOnlyRefusalScript = 55;

bool gsm_basic(Ucs2Char c) {
  return c != GSM_ESCAPE && std::find(GsmDefaultToUcs2.begin(), GsmDefaultToUcs2.end(), c) != GsmDefaultToUcs2.end();
}

struct EditorState {
  std::uint8_t state = kClosed;
  std::uint8_t changed = 0;
  Ucs2Char* text = nullptr;
  EditorDescriptor* d = nullptr;
  std::uint16_t completion = EDITOR_EVENT_COMPLETE;
  std::uint16_t cursor = 0;
  std::uint8_t mode = EDITOR_MODE_LOWER;
  bool capital_due = false;
  bool capitals_suspended = false;
  Ucs2Char* display = nullptr;
  std::size_t display_units = 0;
  Ucs2Char saved = 0;
  std::uint16_t name_limit = 0;
  std::uint16_t class_limit = 0;
  bool key_down = false;
  bool full_at_press = false;
  bool counter_shown = false;
  bool cursor_window_new = true;  // the window becomes the cursor window at the next display
  std::uint16_t kept_predictive = 0;
};
EditorState e;
EditorHooks g_hooks;
alignas(2) std::array<std::uint8_t, 2 + 2 * 24> g_counter{};

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

std::uint16_t length() { return e.text != nullptr ? ucs2_strlen(e.text) : 0; }
bool is_view() {
  return e.d->max_length == EDITOR_VIEW_PAGES || e.d->max_length == EDITOR_VIEW_LINES ||
         (e.d->flags10 & EDITOR_F10_VIEW) != 0;
}
bool letters() { return ui_word(UI_WORD_LETTERS) == 1; }
bool digits_only() { return (e.d->flags8 & EDITOR_F8_DIGITS_ONLY) != 0; }
bool sign_mode() { return (e.d->flags8 & EDITOR_F8_SIGN) != 0; }
bool limits_by_name() { return (e.d->flags10 & (EDITOR_F10_SIM_NAME | EDITOR_F10_SMALLEST_SET | EDITOR_F10_CLASS_LIMIT)) != 0; }

bool sim_fits(const Ucs2Char* text, std::uint16_t* left) {
  std::uint8_t coding = 0;
  if (g_hooks.sim_alpha_fits != nullptr) return g_hooks.sim_alpha_fits(e.name_limit, text, left, &coding);
  const std::uint16_t n = text != nullptr ? ucs2_strlen(text) : 0;
  *left = e.name_limit > n ? static_cast<std::uint16_t>(e.name_limit - n) : 0;
  return n <= e.name_limit;
}

std::uint16_t class_limit_of(const Ucs2Char* text, std::uint16_t n) {
  std::uint16_t limit = EDITOR_CLASS_LIMIT_ASCII;
  for (std::uint16_t i = 0; i < n; ++i) {
    if (text[i] > 255) return EDITOR_CLASS_LIMIT_WIDE;
    if (text[i] > 127) limit = EDITOR_CLASS_LIMIT_8BIT;
  }
  return limit;
}

// "%d" style: the format's first %d takes a, the second b.
void counter_write(const Ucs2Char* format, int a, int b) {
  std::array<Ucs2Char, 24> out{};
  std::size_t n = 0;
  int next = 0;
  for (const Ucs2Char* p = format; *p != 0 && n + 8 < out.size(); ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      char digits[12];
      const int k = std::snprintf(digits, sizeof digits, "%d", next++ == 0 ? a : b);
      for (int i = 0; i < k; ++i) out[n++] = static_cast<Ucs2Char>(digits[i]);
      ++p;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
  g_counter[0] = kTextRefMark;
  g_counter[1] = kTextRefInline;
  std::memcpy(g_counter.data() + 2, out.data(), (n + 1) * sizeof(Ucs2Char));
  status_item_set(kStatusCounter, reinterpret_cast<std::uintptr_t>(g_counter.data()));
  e.counter_shown = true;
}

void counters_show() {
  const EditorDescriptor& d = *e.d;
  const std::uint16_t n = length();
  static constexpr Ucs2Char kPlain[] = {'%', 'd', 0};
  if (d.flags8 & EDITOR_F8_MESSAGE_COUNTER) {
    const bool ucs2 = !gsm_default_alphabet(e.text, n);
    const std::uint16_t l = ucs2 ? n : gsm_septets(e.text, n);
    std::array<Ucs2Char, TEXT_WIDE_CHARS> format{};
    const auto* f = static_cast<const std::uint8_t*>(text_resolve(text_ref(kMessageCounterFormat), text_language(), true));
    for (std::size_t i = 0; f != nullptr && i + 1 < format.size(); ++i) {
      format[i] = static_cast<Ucs2Char>(f[2 * i] | f[2 * i + 1] << 8);
      if (format[i] == 0) break;
    }
    if (format[0] == 0) std::copy(std::begin(kPlain), std::end(kPlain), format.begin());
    counter_write(format.data(), static_cast<int>(d.max_length) - l, editor_message_parts(l, ucs2));
    return;
  }
  if (!(d.flags8 & EDITOR_F8_CHARS_LEFT)) return;
  int left;
  if (d.flags8 & EDITOR_F8_GSM_LENGTH) {
    left = static_cast<int>(d.max_length) - gsm_septets(e.text, n);
  } else if (!limits_by_name()) {
    left = static_cast<int>(d.max_length) - n;
  } else if (d.flags10 & EDITOR_F10_SMALLEST_SET) {
    std::uint16_t room = 0;
    left = text_charset_room(e.name_limit, e.text, &room) ? room : -static_cast<int>(room);
  } else if (d.flags10 & EDITOR_F10_CLASS_LIMIT) {
    left = static_cast<int>(e.class_limit) - n;
  } else {
    std::uint16_t bytes = 0;
    left = sim_fits(e.text, &bytes) ? bytes : -static_cast<int>(bytes);
  }
  counter_write(kPlain, left, 0);
}

void mode_indicator() {
  if (!letters()) {
    status_item_set(kStatusCase, kImageDigits);
    return;
  }
  editor_mode_indicator(e.mode);
}

// The mode's case word: the multi-tap lists follow it.
void mode_store(std::uint8_t mode) {
  e.mode = mode;
  ui_word(UI_WORD_UPPER) = mode == EDITOR_MODE_UPPER ? 1 : 0;
}

// The display copy: the inline mark and the text, masked when asked, the predictive word
// being built between its marks. Returns where the cursor stands in the shown text.
std::uint16_t display_fill() {
  if (e.display == nullptr) return e.cursor;
  const std::uint16_t n = length();
  const bool masked = (e.d->flags7 & EDITOR_F7_MASKED) && !(e.d->flags8 & EDITOR_F8_SHOW_MASKED);
  const std::uint16_t word = !masked && t9_is_on() ? t9_word_length() : 0;
  const std::uint16_t start = word > 0 ? t9_word_start() : 0;
  const bool marked = word > 0 && start + word <= n;
  const std::size_t room = e.display_units - 2 - (marked ? 2 : 0);  // the mark's unit, the end, the word's marks
  const std::size_t shown = std::min<std::size_t>(n, room);
  e.display[0] = static_cast<Ucs2Char>(kTextRefInline << 8 | kTextRefMark);  // bytes 4, 255
  std::size_t out = 1;
  for (std::size_t i = 0; i < shown; ++i) {
    if (marked && i == start) e.display[out++] = kWordOpenMark;
    e.display[out++] = masked ? '*' : e.text[i];
    if (marked && i + 1 == start + word) e.display[out++] = kWordCloseMark;
  }
  e.display[out] = 0;
  if (!marked) return e.cursor;
  // Inside the marks while in the word, past both behind it.
  return static_cast<std::uint16_t>(e.cursor + (e.cursor > start ? 1 : 0) + (e.cursor > start + word ? 1 : 0));
}

// The options' mode changes: letters in the case the text calls for, digits, or the UI
// language's script letters.
void input_mode_change(std::uint16_t code) {
  if (digits_only() || sign_mode()) return;
  if (code == EDITOR_EVENT_MODE_DIGITS) {
    if (t9_is_on()) t9_case_set('@');  // the open word is accepted
    ui_word(UI_WORD_LETTERS) = 0;
    raise(813);
  } else if (code == EDITOR_EVENT_MODE_SCRIPT) {
    const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
    if (language != 25 && language != 16 && language != 48) return;
    if (e.d->flags10 & EDITOR_F10_LATIN) return;
    ui_word(UI_WORD_LETTERS) = 1;
    mode_store(language == 25 ? 3 : 4);
  } else {
    ui_word(UI_WORD_LETTERS) = 1;
    if (t9_is_on()) {
      mode_store(t9_case_set('@'));
    } else if (length() == 0 && !e.capitals_suspended) {
      e.capital_due = true;
      mode_store(EDITOR_MODE_UPPER);
    } else {
      mode_store(EDITOR_MODE_LOWER);
    }
  }
  mode_indicator();
  raise(EDITOR_EVENT_REDRAW);
}

void redraw() {
  const EditorDescriptor& d = *e.d;
  const std::uint16_t shown_cursor = display_fill();
  const bool empty = length() == 0;
  if (!is_view() && empty && d.timeout == 0 && (d.flags7 & EDITOR_F7_HIDE_EMPTY)) {
    win_show(d.window, nullptr);
    win_show(WIN_SOFTI_SHIELD, nullptr);
  } else if (WinMan.cursor.window == d.window && !e.cursor_window_new) {
    win_show(d.window, e.display);
  } else {
    win_cursor_window_set(d.window, e.display);
    if (!is_view()) win_cursor_blink(1);
    e.cursor_window_new = false;
  }
  if (WinMan.cursor.window == d.window) WinMan.cursor.position = shown_cursor;
  // The prompt goes in the shield beside the text: a window of its own would cover it.
  if (d.prompt != nullptr) win_shield_show(WIN_SOFTI_SHIELD, d.prompt);
  const std::uint32_t set = !empty && d.softkeys_filled != 0 ? d.softkeys_filled : d.softkeys_empty;
  if (set != 0) ui_services().softkey_set_show(static_cast<std::uint8_t>(set));
  counters_show();
}

void after_change() {
  if (e.d->timeout != 0) os_timer_start(EDITOR_TIMER_TIMEOUT, e.d->timeout);
  raise(EDITOR_EVENT_REDRAW);
}

void mark_changed() {
  if (e.changed == 0 && (e.d->flags7 & EDITOR_F7_EMPTY_AT_FIRST_KEY) && e.text != nullptr) {
    e.text[0] = 0;
    e.cursor = 0;
  }
  e.changed = kChanged;
}

void capital_check() {
  if (e.capitals_suspended || e.mode != EDITOR_MODE_LOWER || !letters()) return;
  const std::uint16_t n = length();
  const std::uint16_t c = std::min(e.cursor, n);
  // The cursor at the end of an empty text, or behind a blank after ".", "?", "!" or ":".
  // A name takes a capital behind any blank.
  const bool name = (e.d->flags10 & EDITOR_F10_NAME) != 0;
  const bool due = (n == 0) || (c >= 1 && e.text[c - 1] == ' ' && name) ||
                   (c >= 2 && e.text[c - 1] == ' ' &&
                    (e.text[c - 2] == '.' || e.text[c - 2] == '?' || e.text[c - 2] == '!' || e.text[c - 2] == ':'));
  if (due) {
    e.capital_due = true;
    mode_store(EDITOR_MODE_UPPER);
    if (e.state == kOpen) mode_indicator();
  }
}

// One character at the cursor, under every limit; false when it was refused or editing ended.
bool insert(Ucs2Char c, std::uint16_t code) {
  const EditorDescriptor& d = *e.d;
  if (digits_only() && (c < '0' || c > '9')) return false;
  if (sign_mode() && !((c >= '0' && c <= '9') || c == '*')) return false;
  mark_changed();
  if (t9_is_on() && letters()) {
    if (!t9_char(c)) raise(EDITOR_EVENT_FULL);
    after_change();
    return true;
  }
  std::uint16_t n = length();
  if (sign_mode() && c == '*') {
    if (n > 0 && e.text[0] == '-') {
      std::memmove(e.text, e.text + 1, n * sizeof(Ucs2Char));
      if (e.cursor > 0) --e.cursor;
    } else if (n < d.max_length) {
      std::memmove(e.text + 1, e.text, (n + 1u) * sizeof(Ucs2Char));
      e.text[0] = '-';
      ++e.cursor;
    }
    after_change();
    return true;
  }
  const Ucs2Char one[1] = {c};
  const bool full = n >= d.max_length ||
                    ((d.flags8 & EDITOR_F8_GSM_LENGTH) && gsm_septets(e.text, n) + gsm_septets(one, 1) > d.max_length);
  if (full) {
    if (d.full == EDITOR_FULL_DROP_FIRST && n > 0) {
      std::memmove(e.text, e.text + 1, n * sizeof(Ucs2Char));
      --n;
      if (e.cursor > 0) --e.cursor;
    } else if (d.full == EDITOR_FULL_END) {
      editor_end(0);
      return false;
    } else {
      raise(EDITOR_EVENT_FULL);
      return false;
    }
  }
  if (d.flags10 & EDITOR_F10_SIM_NAME) {
    if (n + 1u > d.max_length / 2u) {
      std::array<Ucs2Char, 256> probe{};
      const std::uint16_t k = std::min<std::uint16_t>(n, probe.size() - 2);
      std::copy_n(e.text, k, probe.begin());
      probe[k] = c;
      std::uint16_t left = 0;
      if (!sim_fits(probe.data(), &left)) {
        raise(EDITOR_EVENT_FULL);
        return false;
      }
    }
  }
  if ((d.flags10 & EDITOR_F10_SMALLEST_SET) && n + 2u >= d.max_length) {
    std::array<Ucs2Char, 256> probe{};
    const std::uint16_t k = std::min<std::uint16_t>(n, probe.size() - 2);
    std::copy_n(e.text, k, probe.begin());
    probe[k] = c;
    std::uint16_t room = 0;
    if (!text_charset_room(d.max_length, probe.data(), &room)) {
      raise(EDITOR_EVENT_FULL);
      return false;
    }
  }
  if (d.flags10 & EDITOR_F10_CLASS_LIMIT) {
    const std::uint16_t limit = std::min(class_limit_of(e.text, n), class_limit_of(one, 1));
    if (n >= limit) {
      raise(EDITOR_EVENT_FULL);
      return false;
    }
    e.class_limit = limit;
  }
  if (e.cursor > n) e.cursor = n;
  std::memmove(e.text + e.cursor + 1, e.text + e.cursor, (n - e.cursor + 1u) * sizeof(Ucs2Char));
  e.text[e.cursor++] = c;
  // A capital was used: lower case follows, until the next sentence.
  if (e.mode == EDITOR_MODE_UPPER && e.capital_due) {
    e.capital_due = false;
    mode_store(EDITOR_MODE_LOWER);
    mode_indicator();
  }
  capital_check();
  after_change();
  if (code == 203 || code == 206) {
    if (d.flags8 & EDITOR_F8_RAISE_1401) raise(EDITOR_EVENT_CHANGED);
  } else if (length() == d.max_length && d.full == EDITOR_FULL_END) {
    editor_end(0);
  } else if (d.flags8 & EDITOR_F8_RAISE_1401) {
    raise(EDITOR_EVENT_CHANGED);
  }
  return true;
}

bool clear_one() {
  std::uint16_t n = length();
  if (e.cursor > n) e.cursor = n;
  if (e.cursor == 0) return false;
  mark_changed();
  n = length();
  std::memmove(e.text + e.cursor - 1, e.text + e.cursor, (n - e.cursor + 1u) * sizeof(Ucs2Char));
  --e.cursor;
  if (e.d->flags10 & EDITOR_F10_CLASS_LIMIT) e.class_limit = class_limit_of(e.text, length());
  capital_check();
  after_change();
  return true;
}

// Read-only views move by lines or by pages.
std::uint16_t view_event(std::uint16_t code) {
  const EditorDescriptor& d = *e.d;
  switch (code) {
    case 870: case 1412: case 871: case 1413: {
      const bool back = code == 870 || code == 1412;
      WinCursorInfo info{};
      bool moved = false;
      if (win_cursor_info(&info)) {
        WinCursorState& c = WinMan.cursor;
        if (d.max_length == EDITOR_VIEW_LINES) {
          if (back && c.first_line > 0) {
            --c.first_line;
            moved = true;
          } else if (!back && info.lines_below > 0) {
            ++c.first_line;
            moved = true;
          }
          if (moved) win_invalidate(d.window, 0);
        } else {
          moved = win_cursor_move(back ? -1 : 1, c.position);
        }
      }
      raise(moved ? EDITOR_EVENT_REDRAW : back ? EDITOR_EVENT_VIEW_START : EDITOR_EVENT_VIEW_END);
      return UI_EVENT_NONE;
    }
    case 202: case 203: case 206:
      return UI_EVENT_NONE;
    case EDITOR_EVENT_REDRAW:
      redraw();
      return code;
    case 1409:
      editor_close(code);
      raise(EDITOR_EVENT_CLOSED);
      return UI_EVENT_NONE;
    case 1432:
      if (d.timeout != 0) editor_end(1);
      return code;
    default:
      return code;
  }
}

void case_down() {
  const EditorDescriptor& d = *e.d;
  if ((d.flags8 & EDITOR_F8_CASE_LONG_PRESS) && !special_chars_is_open()) {
    e.full_at_press = length() >= d.max_length;
    e.key_down = true;
    ui_word(UI_WORD_CASE_KEY_DOWN) = 1;
    os_timer_start(EDITOR_TIMER_CASE, EDITOR_CASE_TICKS);
    return;
  }
  e.key_down = letters();
}

bool case_up(bool timed_out) {
  const EditorDescriptor& d = *e.d;
  if (!e.key_down) return false;
  const bool long_press = (d.flags8 & EDITOR_F8_CASE_LONG_PRESS) || special_chars_is_open();
  bool consumed = false;
  if (timed_out) {
    if (!long_press) return false;
    if (letters()) {
      ui_word(UI_WORD_LETTERS) = 0;
    } else {
      ui_word(UI_WORD_LETTERS) = 1;
      if (!e.full_at_press) raise(860);  // the "#" the press typed
    }
    editor_mode_set(e.mode);
    consumed = true;
  } else if (letters() && !special_chars_is_open()) {
    const std::uint8_t before = e.mode;
    const std::uint8_t next = t9_is_on() ? t9_case_key(before) : editor_mode_next(before);
    if (before == EDITOR_MODE_UPPER && next == EDITOR_MODE_LOWER) e.capitals_suspended = true;
    if (next == EDITOR_MODE_UPPER && before != EDITOR_MODE_UPPER && !e.capital_due) {
      e.capitals_suspended = false;
      e.capital_due = false;
    }
    if (before == EDITOR_MODE_UPPER && next == EDITOR_MODE_UPPER) e.capital_due = false;
    editor_mode_set(next);
    raise(kModeNote, 2, kStatusCase, editor_mode_image(next));
    os_timer_stop(EDITOR_TIMER_CASE);
    consumed = true;
  } else if (!letters() && long_press) {
    os_timer_stop(EDITOR_TIMER_CASE);
    consumed = true;
  }
  e.key_down = false;
  ui_word(UI_WORD_CASE_KEY_DOWN) = 0;
  raise(EDITOR_EVENT_REDRAW);
  return consumed;
}

void special_open() {
  const std::uint16_t table = (e.d->flags10 & EDITOR_F10_SPECIAL_TABLE) ? kSpecialTableLatin : kSpecialTable;
  special_chars_open(text_ref(table), kSpecialRows, kSpecialColumns);
}

}  // namespace

std::uint16_t gsm_septets(const Ucs2Char* text, std::size_t n) {
  std::uint32_t septets = 0;
  for (std::size_t i = 0; text != nullptr && i < n; ++i) septets += ucs2_gsm_extension(text[i]) ? 2 : 1;
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(septets, 0xFFFF));
}

bool gsm_default_alphabet(const Ucs2Char* text, std::size_t n) {
  for (std::size_t i = 0; text != nullptr && i < n; ++i)
    if (!gsm_basic(text[i]) && !ucs2_gsm_extension(text[i])) return false;
  return true;
}

std::uint16_t editor_message_parts(std::uint32_t t, bool ucs2) {
  if (ucs2) return static_cast<std::uint16_t>(t <= 70 ? 1 : (t - 1) / 67 + 1);
  return static_cast<std::uint16_t>(t <= 160 ? 1 : (t - 1) / 153 + 1);
}

void editor_hooks_set(const EditorHooks& hooks) { g_hooks = hooks; }
const std::uint8_t* editor_counter_text() { return g_counter.data(); }

std::uint8_t editor_mode_next(std::uint8_t mode) {
  switch (mode) {
    case EDITOR_MODE_UPPER:
      return e.capital_due ? EDITOR_MODE_UPPER : EDITOR_MODE_LOWER;
    case EDITOR_MODE_LOWER: {
      // A right-to-left predictive language has its script in the predictive modes.
      const std::uint16_t kit = t9_kit_language();
      if (t9_is_on() && (kit == T9_KIT_HEBREW || kit == T9_KIT_ARABIC)) return EDITOR_MODE_UPPER;
      if (e.d != nullptr && (e.d->flags10 & EDITOR_F10_LATIN)) return EDITOR_MODE_UPPER;
      const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
      if (language == 25 || kit == T9_KIT_HEBREW) return 3;
      if (language == 16 || language == 48 || kit == T9_KIT_ARABIC) return 4;
      return EDITOR_MODE_UPPER;
    }
    default:
      return EDITOR_MODE_UPPER;
  }
}

std::uint8_t editor_mode_get() { return e.mode; }
bool editor_sentence_capital_due() { return e.capital_due; }
void editor_capital_apply() {
  // An empty text had its case decided at open (a start in lower case stays so).
  if (e.state == kOpen && !is_view() && length() != 0 && e.cursor >= length()) capital_check();
}

std::uint8_t editor_mode_charset(std::uint8_t mode) {
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  switch (mode) {
    case 3: return 4;
    case 4: return language == 48 ? 6 : 5;
    default: return language == 15 ? 7 : KEYPAD_SET_LANGUAGE;
  }
}

std::uint16_t editor_mode_image(std::uint8_t mode) {
  switch (mode) {
    case EDITOR_MODE_UPPER: return e.capital_due ? kImageCapitalDue : kImageUpper;
    case 3: return kImageScript4;
    case 4: return kImageScript5;
    case EDITOR_MODE_T9_SENTENCE: return kImageCapitalDue;  // a capital at each sentence
    default: return kImageLower;
  }
}

void editor_mode_indicator(std::uint8_t mode) {
  keypad_charset_select(editor_mode_charset(mode));
  status_item_set(kStatusCase, editor_mode_image(mode));
}

void editor_mode_set(std::uint8_t mode) {
  mode_store(mode);
  if (e.state == kOpen) mode_indicator();
}

void editor_open(Ucs2Char* text, EditorDescriptor* descriptor) {
  editor_open_ex(text, descriptor, EDITOR_EVENT_COMPLETE);
}

void editor_open_ex(Ucs2Char* text, EditorDescriptor* d, std::uint16_t completion) {
  if (text == nullptr || d == nullptr) return;
  if (e.display != nullptr) {
    // A view left its window showing the copy: the window lets it go first.
    if (e.d != nullptr) {
      const WinInstance* w = win_lookup(e.d->window, 0);
      if (w != nullptr && w->content == e.display) win_show(e.d->window, nullptr);
    }
    os_mem_free(e.display);
  }
  e.display = nullptr;
  multitap_pending_clear();
  const std::uint16_t kept = e.kept_predictive;
  e = EditorState{};
  e.kept_predictive = kept;
  e.state = kOpen;
  e.text = text;
  e.d = d;
  e.completion = completion;
  if (d->flags7 & EDITOR_F7_EMPTY_ON_OPEN) {
    text[0] = 0;
  } else if (text[0] == kInlineMarkChar) {
    // A text that begins with the inline mark is edited from its second character.
    e.text = text + 1;
  }
  const bool view = is_view();
  if (!view && ucs2_strlen(e.text) > d->max_length) e.text[d->max_length] = 0;
  // Input mode.
  if ((d->flags8 & EDITOR_F8_DIGITS_ONLY) || d->window == WIN_QUERY_NUMBER || sign_mode()) {
    ui_word(UI_WORD_LETTERS) = 0;
    raise(813);
  } else {
    ui_word(UI_WORD_LETTERS) = 1;
  }
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  const bool latin = (d->flags10 & EDITOR_F10_LATIN) != 0;
  if (latin) {
    if (ui_word(30) != 0) {
      e.kept_predictive = ui_word(30);
      ui_word(30) = 0;
    }
  } else if (e.kept_predictive != 0) {
    ui_word(30) = e.kept_predictive;
    e.kept_predictive = 0;
  }
  const bool empty = ucs2_strlen(e.text) == 0;
  std::uint8_t mode;
  if (latin && language != 22 && language != 23) {
    mode = EDITOR_MODE_LOWER;
  } else if (d->flags8 & EDITOR_F8_LOWER) {
    mode = EDITOR_MODE_LOWER;
  } else if (d->flags8 & EDITOR_F8_UPPER) {
    mode = EDITOR_MODE_UPPER;
    e.capital_due = true;
  } else if (language == 25) {
    mode = 3;
  } else if (language == 16 || language == 48) {
    mode = 4;
  } else if (empty && language != 22 && language != 23) {
    mode = EDITOR_MODE_UPPER;
    e.capital_due = true;
  } else {
    mode = EDITOR_MODE_LOWER;
  }
  e.mode = mode;
  ui_word(UI_WORD_UPPER) = mode == EDITOR_MODE_UPPER ? 1 : 0;
  if (latin || language == 22 || language == 23) e.capitals_suspended = true;
  const std::uint16_t n = ucs2_strlen(e.text);
  // A view is read from its top.
  e.cursor = view || (d->flags8 & EDITOR_F8_CURSOR_START) == EDITOR_F8_CURSOR_START ? 0 : n;
  if (!view && t9_editor_opens(text, d)) {
    // Around a spelled-in word: plain input for the spelling, the kit's text after it.
    if (t9_is_on()) {
      t9_text_copy_back();
      e.capital_due = false;
      e.mode = t9_case_set('@');
      ui_word(UI_WORD_UPPER) = 0;
    }
  } else {
    t9_stop();
    if (!view && letters() && t9_start(d, e.text, e.cursor) == 0) {
      e.capital_due = false;
      e.mode = t9_case_set('@');
      ui_word(UI_WORD_UPPER) = 0;
    }
  }
  if (d->flags10 & (EDITOR_F10_SIM_NAME | EDITOR_F10_SMALLEST_SET | EDITOR_F10_CLASS_LIMIT)) {
    e.name_limit = d->max_length;
    e.class_limit = d->max_length;
  }
  // A view's maximum is a marker, not a size: its copy is sized from the text.
  const std::size_t units = (view ? static_cast<std::size_t>(n) : static_cast<std::size_t>(d->max_length)) + kDisplayExtra;
  e.display = static_cast<Ucs2Char*>(os_mem_alloc(units * sizeof(Ucs2Char)));
  e.display_units = e.display != nullptr ? units : 0;
  ui_services().status_mode_set(2);
  if (!view) mode_indicator();
  raise(EDITOR_EVENT_REDRAW);
}

void editor_reopen(std::uint16_t completion) {
  if (e.text != nullptr && e.d != nullptr) {
    Ucs2Char* text = e.text;
    editor_open_ex(text, e.d, completion);
  }
}

std::uint16_t editor_close(std::uint16_t event) {
  if (e.state == kClosed) return event;
  const EditorDescriptor& d = *e.d;
  if (d.flags7 & EDITOR_F7_CLOSE_WINDOW) win_show(d.window, nullptr);
  win_cursor_blink(0);
  win_shield_close();
  special_chars_close();
  if (e.counter_shown) status_item_clear(kStatusCounter);
  status_item_clear(kStatusCase);
  os_timer_stop(EDITOR_TIMER_TIMEOUT);
  os_timer_stop(EDITOR_TIMER_CASE);
  t9_editor_closes();
  appl_softkeys_restore();
  // The window may still show the copy while it closes: a view keeps it until it is left.
  if (!is_view()) {
    if (WinMan.cursor.window == d.window) win_show(d.window, nullptr);
    if (e.display != nullptr) os_mem_free(e.display);
    e.display = nullptr;
  }
  e.state = kClosed;
  return event;
}

void editor_suspend() {
  if (e.state != kOpen) return;
  e.state = kSuspended;
  win_show(e.d->window, nullptr);
}

void editor_resume() {
  if (e.state != kSuspended) return;
  e.state = kOpen;
  if (!is_view()) mode_indicator();
  ui_services().status_mode_set(2);
  raise(EDITOR_EVENT_REDRAW);
}

bool editor_is_open() { return e.state == kOpen; }
const EditorDescriptor* editor_descriptor_get() { return e.state != kClosed ? e.d : nullptr; }
Ucs2Char* editor_text_get() { return e.text; }
std::uint16_t editor_cursor_get() { return e.cursor; }
std::uint16_t editor_length_get() { return length(); }

bool editor_cursor_info(EditorCursorInfo* out) {
  WinCursorInfo info{};
  if (out == nullptr || !win_cursor_info(&info)) return false;
  *out = {info.first_line, info.position};
  return true;
}

void editor_cursor_place(std::uint16_t position) {
  if (e.state == kClosed) return;
  e.cursor = std::min(position, length());
  raise(EDITOR_EVENT_REDRAW);
}

void editor_text_set(const Ucs2Char* text, std::uint16_t n, std::uint16_t buffer_size) {
  if (e.state == kClosed || text == nullptr || buffer_size == 0) return;
  const std::uint16_t limit = static_cast<std::uint16_t>(std::min<unsigned>(buffer_size - 1u, e.d->max_length));
  const std::uint16_t take = std::min({n, ucs2_strlen(text), limit});
  std::memmove(e.text, text, take * sizeof(Ucs2Char));
  e.text[take] = 0;
  e.cursor = take;
  e.changed = kChanged;
  if (t9_is_on()) t9_text_set(e.text, e.cursor);
  raise(EDITOR_EVENT_REDRAW);
}

void editor_insert(const Ucs2Char* text, std::uint16_t n, std::uint16_t position, std::uint16_t buffer_size) {
  if (e.state == kClosed || text == nullptr || buffer_size == 0) return;
  const std::uint16_t len = length();
  const std::uint16_t limit = static_cast<std::uint16_t>(std::min<unsigned>(buffer_size - 1u, e.d->max_length));
  if (len >= limit) return;
  position = std::min(position, len);
  const std::uint16_t take = std::min<std::uint16_t>({n, ucs2_strlen(text), static_cast<std::uint16_t>(limit - len)});
  std::memmove(e.text + position + take, e.text + position, (len - position + 1u) * sizeof(Ucs2Char));
  std::memcpy(e.text + position, text, take * sizeof(Ucs2Char));
  e.cursor = static_cast<std::uint16_t>(position + take);
  e.changed = kChanged;
  if (t9_is_on()) t9_text_set(e.text, e.cursor);
  raise(EDITOR_EVENT_REDRAW);
}

void editor_input_restart() {
  // Not letters() here: the options list over the editor has its own mode word.
  if (e.state == kClosed || is_view() || digits_only() || sign_mode() || e.d->window == WIN_QUERY_NUMBER) return;
  t9_stop();
  if (!(e.d->flags10 & EDITOR_F10_LATIN) && t9_start(e.d, e.text, e.cursor) == 0) {
    e.capital_due = false;
    mode_store(t9_case_set('@'));
  } else if (e.mode >= EDITOR_MODE_T9_SENTENCE) {
    e.capital_due = length() == 0;
    mode_store(e.capital_due ? EDITOR_MODE_UPPER : EDITOR_MODE_LOWER);
  }
  if (e.state == kOpen) mode_indicator();
  raise(EDITOR_EVENT_REDRAW);
}

void editor_text_mirror(const Ucs2Char* text, std::uint16_t n, std::uint16_t cursor) {
  if (e.state == kClosed || text == nullptr) return;
  const std::uint16_t take = std::min(n, e.d->max_length);
  std::memmove(e.text, text, take * sizeof(Ucs2Char));
  e.text[take] = 0;
  e.cursor = std::min(cursor, take);
  e.changed = kChanged;
  raise(EDITOR_EVENT_REDRAW);
}

void editor_delete(std::uint16_t position, std::uint16_t n, std::uint16_t buffer_size) {
  if (e.state == kClosed || buffer_size == 0) return;
  const std::uint16_t len = std::min<std::uint16_t>(length(), static_cast<std::uint16_t>(buffer_size - 1u));
  if (position >= len) return;
  const std::uint16_t take = std::min<std::uint16_t>(n, static_cast<std::uint16_t>(len - position));
  std::memmove(e.text + position, e.text + position + take, (len - position - take + 1u) * sizeof(Ucs2Char));
  e.cursor = std::min(e.cursor, length());
  if (e.cursor > position) e.cursor = static_cast<std::uint16_t>(std::max<int>(position, e.cursor - take));
  e.changed = kChanged;
  if (t9_is_on()) t9_text_set(e.text, e.cursor);
  raise(EDITOR_EVENT_REDRAW);
}

void editor_max_length_set(std::uint16_t n, std::uint16_t buffer_size) {
  if (e.state == kClosed || buffer_size == 0 || is_view()) return;
  e.d->max_length = std::min<std::uint16_t>(n, static_cast<std::uint16_t>(buffer_size - 1u));
  if (length() > e.d->max_length) e.text[e.d->max_length] = 0;
  e.cursor = std::min(e.cursor, length());
  // The display copy grows with the maximum.
  const std::size_t units = static_cast<std::size_t>(e.d->max_length) + kDisplayExtra;
  if (units > e.display_units) {
    auto* bigger = static_cast<Ucs2Char*>(os_mem_alloc(units * sizeof(Ucs2Char)));
    if (bigger != nullptr) {
      if (WinMan.cursor.window == e.d->window) win_show(e.d->window, nullptr);
      if (e.display != nullptr) os_mem_free(e.display);
      e.display = bigger;
      e.display_units = units;
    }
  }
  e.changed = kChanged;
  raise(EDITOR_EVENT_REDRAW);
}

void editor_end(std::uint16_t reason) {
  if (e.state == kClosed) return;
  raise(e.completion, 1, static_cast<std::uintptr_t>(e.changed + reason));
  editor_close(0);
}

std::uint16_t editor_event(std::uint16_t code) {
  t9_save_retry();
  // Either editor's letter, open, suspended or closed since.
  if (code == MULTITAP_EVENT_COMMIT) {
    multitap_commit();
    return UI_EVENT_NONE;
  }
  // The options menu lies over the editor.
  if (e.state != kClosed && !is_view()) {
    code = t9_options_event(code);
    if (code == UI_EVENT_NONE) return code;
  }
  if (e.state != kOpen) return code;
  code = special_chars_filter(code);
  if (code == UI_EVENT_NONE) return code;
  if (!is_view()) code = t9_event_filter(code);
  if (code == UI_EVENT_NONE) return code;
  const EditorDescriptor& d = *e.d;
  if (code == d.accept_event && code != 0) {
    editor_end(0);
    return UI_EVENT_NONE;
  }
  if (is_view()) return view_event(code);
  const auto key = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
  switch (code) {
    case UI_KEY_DOWN:
      if (key == KEY_POWER) return code;
      if (key == KEY_STAR && letters() && e.mode != 8) {
        raise(EDITOR_EVENT_SPECIAL);
        return code;
      }
      if (key == KEY_HASH) case_down();
      return code;
    case UI_KEY_UP:
      if (key == KEY_HASH && case_up(false)) return UI_EVENT_NONE;
      return code;
    case EDITOR_EVENT_CASE_TIMEOUT:
      return case_up(true) ? UI_EVENT_NONE : code;
    case 202: case 203: case 206: {
      const auto byte = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
      Ucs2Char c = local_char_to_ucs2(byte);
      if (c == 0) c = byte;
      if (letters() && e.mode == EDITOR_MODE_UPPER && c < 128) c = static_cast<Ucs2Char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      insert(c, code);
      return UI_EVENT_NONE;
    }
    case EDITOR_EVENT_CHAR:
      insert(static_cast<Ucs2Char>(UiEventArgs.arg[0]), code);
      return UI_EVENT_NONE;
    case 204: case 207:
      if (digits_only()) return UI_EVENT_NONE;
      if (sign_mode()) {
        raise(202, 1, '*');
        return UI_EVENT_NONE;
      }
      if (t9_is_on() && letters()) {
        const auto byte = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
        t9_replace_last(local_char_to_ucs2(byte) != 0 ? local_char_to_ucs2(byte) : byte);
        after_change();
        return UI_EVENT_NONE;
      }
      if (e.cursor > 0 && e.cursor <= length()) {
        const auto byte = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
        e.text[e.cursor - 1] = local_char_to_ucs2(byte) != 0 ? local_char_to_ucs2(byte) : byte;
        mark_changed();
        after_change();
      }
      return UI_EVENT_NONE;
    case 208:
      if (length() >= d.max_length && d.full == EDITOR_FULL_END) editor_end(0);
      return UI_EVENT_NONE;
    case 213:
      if (!digits_only() && e.cursor > 0 && e.cursor <= length()) {
        e.saved = e.text[e.cursor - 1];
        e.text[e.cursor - 1] = ' ';
        raise(EDITOR_EVENT_REDRAW);
      }
      return UI_EVENT_NONE;
    case 214:
      if (e.saved != 0 && e.cursor > 0 && e.cursor <= length()) {
        e.text[e.cursor - 1] = e.saved;
        e.saved = 0;
        raise(EDITOR_EVENT_REDRAW);
      }
      return UI_EVENT_NONE;
    case 216:
      return UI_EVENT_NONE;
    case EDITOR_EVENT_MODE_LETTERS:
    case EDITOR_EVENT_MODE_DIGITS:
    case EDITOR_EVENT_MODE_SCRIPT:
      input_mode_change(code);
      return UI_EVENT_NONE;
    case 814: case 815: case SPECIAL_EVENT_CLOSED:
      if (code == 815 && digits_only()) {
        const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
        raise(1303, 2, kStatusCase, language == 16 || language == 48 ? kDigitsOnlyRefusalScript : kDigitsOnlyRefusal);
      }
      mode_indicator();
      return code;
    case 832:
      raise(833);
      raise(EDITOR_EVENT_REDRAW);
      return code;
    case 860:
      if (length() == 0) {
        if (d.flags8 & EDITOR_F8_CLEAR_EMPTY_1405) {
          raise(EDITOR_EVENT_CLEARED_EMPTY);
          return code;
        }
        return UI_EVENT_NONE;
      }
      clear_one();
      return UI_EVENT_NONE;
    case 861:
      if (length() != 0) {
        mark_changed();
        e.text[0] = 0;
        e.cursor = 0;
        if (d.flags10 & EDITOR_F10_CLASS_LIMIT) e.class_limit = EDITOR_CLASS_LIMIT_ASCII;
        after_change();
      }
      return UI_EVENT_NONE;
    case 870: case 871: {
      const std::uint16_t n = length();
      // On an empty text the phonebook's name list may take it.
      if (n == 0) return ui_services().pb_namelist_scroll(code) ? UI_EVENT_NONE : code;
      if (e.cursor > n) e.cursor = n;
      if (code == 870)
        e.cursor = e.cursor >= n ? 0 : static_cast<std::uint16_t>(e.cursor + 1);
      else
        e.cursor = e.cursor == 0 ? n : static_cast<std::uint16_t>(e.cursor - 1);
      if (t9_is_on()) t9_cursor(e.cursor);
      raise(EDITOR_EVENT_REDRAW);
      return UI_EVENT_NONE;
    }
    case 1310:
      if (length() == 0 && (d.flags7 & EDITOR_F7_HIDE_EMPTY))
        win_show(d.window, nullptr);
      else
        raise(EDITOR_EVENT_REDRAW);
      return code;
    case 1315:
      e.cursor = (d.flags8 & EDITOR_F8_CURSOR_START) == EDITOR_F8_CURSOR_START ? 0 : length();
      raise(EDITOR_EVENT_REDRAW);
      return code;
    case EDITOR_EVENT_REDRAW:
    case EDITOR_EVENT_FULL:
      redraw();
      return code;
    case 1409:
      editor_close(code);
      raise(EDITOR_EVENT_CLOSED);
      return UI_EVENT_NONE;
    case EDITOR_EVENT_SPECIAL:
    case 1799:
      special_open();
      return UI_EVENT_NONE;
    case 1432:
      if ((d.flags7 & EDITOR_F7_HIDE_EMPTY) && length() == 0) {
        win_show(d.window, nullptr);
        return code;
      }
      if (length() != 0 || (d.flags7 & EDITOR_F7_END_EMPTY)) editor_end(1);
      return code;
    default:
      return code;
  }
}

void editor_reset() {
  t9_reset();
  if (e.display != nullptr) {
    if (e.d != nullptr) {
      const WinInstance* w = win_lookup(e.d->window, 0);
      if (w != nullptr && w->content == e.display) win_show(e.d->window, nullptr);
    }
    os_mem_free(e.display);
  }
  e = EditorState{};
}

void editor_services_install(UiServices& services) {
  services.editor_event = editor_event;
  services.editor_suspend = editor_suspend;
  services.editor_resume = editor_resume;
  services.editor_close = [] { editor_close(0); };
}
