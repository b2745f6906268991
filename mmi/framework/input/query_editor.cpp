/*
 * Runs the input query: it takes key and character events from the UI chain, edits the caller's
 * zero-terminated text in place and reports the end of input with a completion event.
 * query_open_ex fills the single shared state q, query_event turns events into edits, cursor moves
 * or a close, and query_end raises the completion before closing. Edits do not draw; they raise a
 * redraw event that comes back through query_event. Returning UI_EVENT_NONE consumes an event,
 * returning its code passes it on. Buffer and descriptor are held as pointers, so both must
 * outlive the open query.
 */
#include "mmi/framework/input/query_editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/input/special_chars.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kStateClosed = 0, kStateOpen = 1, kStateSuspended = 2;
constexpr std::uint8_t kFillStateGuard = 246;
constexpr std::uint8_t kStatusInput = 1, kStatusCounter = 2, kStatusCase = 11;
constexpr std::uint16_t kInputQuery = 18, kInputComposer = 19;
constexpr std::uint16_t kImageLower = 13, kImageUpper = 14, kImageDigits = 15;
constexpr std::uint16_t kModeNote = 1303;
constexpr std::uint8_t KEY_HASH = 11, KEY_STAR = 12, KEY_POWER = 13;
constexpr std::uint16_t kSpecialTable = 1363;
constexpr std::uint8_t kSpecialRows = 4, kSpecialColumns = 9;
constexpr std::uint16_t kErrorTone = 6;

// Closing changes only the state member here, so buffer, descriptor and completion stay for
// query_reopen, and the layouts carry over into the next query.
struct QueryState {
  std::uint8_t state = kStateClosed;
  bool changed = false;
  std::uint8_t* buffer = nullptr;
  const QueryDescriptor* descriptor = nullptr;
  std::uint16_t completion = QUERY_EVENT_COMPLETE;
  // In free text 0 to length(), the last being the place after the text; in a time or date it
  // rests on a character to type over.
  std::uint16_t cursor = 0;
  // Four nibbles, from the top: where the 24-hour hour, the 12-hour hour, the minutes and the
  // seconds start, or QUERY_LAYOUT_NONE. 0x0F36 has the hour at 0, minutes at 3 and seconds at 6,
  // as in "HH:MM:SS".
  std::uint16_t time_layout = QUERY_TIME_LAYOUT_DEFAULT;
  // The low three nibbles give the start of day, month and year: 0x850 is day 8, month 5, year 0,
  // as in "2030-12-31".
  std::uint16_t date_layout = QUERY_DATE_LAYOUT_DEFAULT;
  bool year4 = false;
  // A ',' or '.' is in the text, so the decimal keys type no second one.
  bool separator = false;
  // The character that event 213 blanked, for 214 to put back; 0 when there is none.
  std::uint8_t saved = 0;
  bool key_down = false;
  bool full_at_press = false;
  bool counter_shown = false;
  std::uint16_t saved_letters = 1;
  std::uint8_t saved_set = 0;  // the multi-tap set before the query
};
QueryState q;
// Two bytes of text reference mark, then up to 12 UCS-2 characters with the terminator. It is
// static because the status item is given its address, not its contents.
alignas(2) std::array<std::uint8_t, 2 + 2 * 12> g_counter{};
// What a masked query shows.
std::array<std::uint8_t, 256> g_masked{};

// Relies on a terminator in the buffer; query_open_ex writes one at max_length unless the query is
// a view.
std::uint16_t length() { return static_cast<std::uint16_t>(std::strlen(reinterpret_cast<const char*>(q.buffer))); }
const QueryDescriptor& d() { return *q.descriptor; }
bool time_or_date() { return (d().flags8 & (QUERY_F8_TIME | QUERY_F8_DATE)) != 0; }
// These two max_length values mark a read-only view and are not sizes, so they must not be used to
// index the buffer.
bool is_view() { return d().max_length == QUERY_VIEW_PAGES || d().max_length == QUERY_VIEW_LINES; }
bool letters() { return ui_word(UI_WORD_LETTERS) == 1; }

// The count is packed into the event word; callers here pass 1 with one argument and 2 when arg2
// is used too.
void raise(std::uint16_t code, std::uintptr_t arg = 0, unsigned count = 0, std::uintptr_t arg2 = 0) {
  ui_event_raise(ui_event_word(code, count), arg, arg2);
}

bool separator_char(std::uint8_t c) { return c == ' ' || (c >= ',' && c <= '/') || c == ':'; }

// The most characters the text may hold: a telephone number keeps one for a leading "+".
std::uint16_t plus_adjustment() {
  // Looks at the text as it stands: with a maximum of 20, "555" may grow to 19 characters, "+555"
  // to 20.
  return (d().flags6 & QUERY_F6_PHONE_NUMBER) && q.buffer[0] != '+' ? 1 : 0;
}
std::uint16_t capacity() {
  const std::uint16_t max = d().max_length;
  // The comparison keeps a maximum of 0 from wrapping round to 65535.
  return static_cast<std::uint16_t>(max > plus_adjustment() ? max - plus_adjustment() : 0);
}

void counter_show() {
  if (!(d().flags8 & QUERY_F8_COUNTER)) return;
  int left;
  // The GSM count is in septets, where some characters take two, so the text is first converted to
  // UCS-2; otherwise each character counts as one.
  if (d().flags6 & QUERY_F6_GSM_COUNTER) {
    std::array<Ucs2Char, 256> wide{};
    const std::uint16_t n = std::min<std::uint16_t>(length(), wide.size() - 1);
    for (std::uint16_t i = 0; i < n; ++i) wide[i] = local_char_to_ucs2(q.buffer[i]);
    left = static_cast<int>(d().max_length) - gsm_septets(wide.data(), n);
  } else {
    left = static_cast<int>(d().max_length) - plus_adjustment() - length();
  }
  char digits[12];
  const int k = std::snprintf(digits, sizeof digits, "%d", left);
  g_counter[0] = kTextRefMark;
  g_counter[1] = kTextRefInline;
  // Runs one step past the digits to write the terminator.
  for (int i = 0; i <= k; ++i) {
    const Ucs2Char c = i < k ? static_cast<Ucs2Char>(digits[i]) : 0;
    std::memcpy(g_counter.data() + 2 + 2 * i, &c, sizeof c);
  }
  status_item_set(kStatusCounter, reinterpret_cast<std::uintptr_t>(g_counter.data()));
  q.counter_shown = true;
}

// The text in its window (none while empty) and the softkeys that go with it.
void redraw() {
  const QueryDescriptor& desc = d();
  const bool empty = q.buffer[0] == 0;
  const void* shown = q.buffer;
  // One '*' for each character, cut at 255; the buffer itself is untouched and cursor positions
  // still match.
  if (desc.flags7 & QUERY_F7_MASKED) {
    const std::size_t n = std::min<std::size_t>(length(), g_masked.size() - 1);
    std::memset(g_masked.data(), '*', n);
    g_masked[n] = 0;
    shown = g_masked.data();
  }
  if (desc.window < WIN_COUNT) {
    win_show(desc.window, empty ? nullptr : shown);
    // The window manager has one cursor, so it is moved only while it belongs to this query's
    // window.
    if (WinMan.cursor.window == desc.window) WinMan.cursor.position = q.cursor;
  }
  if (desc.prompt != nullptr && !(desc.flags8 & QUERY_F8_VIEW_PROMPT)) win_show(WIN_QUERY_PROMPT, desc.prompt);
  // A filled query without a softkey set of its own falls back to the empty one's; 0 leaves the
  // softkeys as they are.
  const std::uint32_t set = !empty && desc.softkeys_filled != 0 ? desc.softkeys_filled : desc.softkeys_empty;
  if (set != 0) ui_services().softkey_set_show(static_cast<std::uint8_t>(set));
  counter_show();
}

void changed() {
  q.changed = true;
  if (d().flags8 & QUERY_F8_RAISE_1401) raise(QUERY_EVENT_CHANGED);
  raise(QUERY_EVENT_REDRAW);
}

void refuse() {
  raise(7001, 0, 2, 255);
  raise(400, kErrorTone, 1);
}

// The cursor on the next (step 1) or previous (-1) character that is not a separator,
// wrapping round the text.
// Whether the time or date layout puts a digit at p: an unset field shows '-' there, which is
// typed over rather than skipped like a separator.
bool field_position(std::uint16_t p) {
  // A field covers its start and the digits after it. With 0x850 and four-digit years, 0-3, 5-6
  // and 8-9 are digit places, so in "----------" only the '-' at 4 and 7 are separators.
  auto holds = [p](std::uint16_t layout, int shift, std::uint16_t digits) {
    const std::uint16_t at = (layout >> shift) & 0xF;
    return at != QUERY_LAYOUT_NONE && p >= at && p < at + digits;
  };
  if (d().flags8 & QUERY_F8_TIME)
    return holds(q.time_layout, 12, 2) || holds(q.time_layout, 8, 2) || holds(q.time_layout, 4, 2) ||
           holds(q.time_layout, 0, 2);
  return holds(q.date_layout, 8, 2) || holds(q.date_layout, 4, 2) || holds(q.date_layout, 0, q.year4 ? 4 : 2);
}

void skip_separators(int step) {
  const std::uint16_t n = length();
  // At most n steps, so a text made up of separators cannot loop for ever. Going right in "23:50",
  // a cursor at 2 moves to 3.
  for (std::uint16_t i = 0; i < n && q.cursor < n && separator_char(q.buffer[q.cursor]) && !field_position(q.cursor);
       ++i)
    q.cursor = static_cast<std::uint16_t>(step > 0 ? (q.cursor + 1 >= n ? 0 : q.cursor + 1) : (q.cursor == 0 ? n - 1 : q.cursor - 1));
}

// Types one character: a time or date is overwritten in place and keeps its length, other text
// grows at the cursor.
void insert(std::uint8_t c, std::uint16_t code) {
  const QueryDescriptor& desc = d();
  const std::uint16_t flags8 = desc.flags8;
  raise(630, ui_word(14), 1);
  ui_word(92) = 0;
  // Decimal keys.
  if ((c == '#' || c == '*') && (flags8 & (QUERY_F8_DECIMAL_COMMA | QUERY_F8_DECIMAL_POINT))) {
    // With both flags "#" gives ',' and "*" gives '.'; with one flag either key gives that flag's
    // separator.
    if ((flags8 & QUERY_F8_DECIMAL_COMMA) && (flags8 & QUERY_F8_DECIMAL_POINT))
      c = c == '#' ? ',' : '.';
    else
      c = (flags8 & QUERY_F8_DECIMAL_COMMA) ? ',' : '.';
    if (q.separator) return;  // one separator only
  } else if ((flags8 & QUERY_F8_DIGITS_ONLY) && (c < '0' || c > '9')) {
    return;
  }
  if (time_or_date()) {
    if (c < '0' || c > '9') return;
    // A query opens with the cursor after the text unless told otherwise, so the first digit typed
    // goes to the start.
    if (q.cursor >= length()) q.cursor = 0;
    // Checked before the write, so a refused digit leaves the old one and the cursor. Typing 2091
    // over 2005 gives 2095: 2, 0 and 9 are taken, the 1 is refused.
    if (!query_digit_allowed(q.buffer, q.cursor, c)) {
      refuse();
      return;
    }
    q.changed = true;
    q.buffer[q.cursor] = c;
    ++q.cursor;
    // After the last digit the cursor wraps: the final 9 of "23:59" puts it at 0.
    if (q.cursor >= length()) q.cursor = 0;
    skip_separators(1);
  } else {
    // The first digit replaces a preset text as a whole. Once anything was typed or cleared,
    // q.changed is set and digits are inserted instead.
    if (!q.changed && (flags8 & QUERY_F8_DIGITS_ONLY)) {
      q.buffer[0] = 0;
      q.cursor = 0;
    }
    q.changed = true;
    std::uint16_t n = length();
    const bool full = n >= capacity();
    if (full) {
      if ((desc.flags6 & QUERY_F6_DROP_FIRST) && n > 0) {
        if (separator_char(q.buffer[0])) q.separator = false;
        // n bytes are the remaining n - 1 characters and the terminator; the cursor goes back one
        // to stay at the same character.
        std::memmove(q.buffer, q.buffer + 1, n);
        --n;
        if (q.cursor > 0) --q.cursor;
      } else {
        // The character that found no room is dropped in both cases.
        if (desc.flags6 & QUERY_F6_END_WHEN_FULL)
          query_end(0);
        else
          raise(QUERY_EVENT_FULL);
        return;
      }
    }
    if (q.cursor > n) q.cursor = n;
    // Moves the tail with its terminator. The text can reach max_length characters, so the
    // caller's buffer needs max_length + 1 bytes.
    std::memmove(q.buffer + q.cursor + 1, q.buffer + q.cursor, n - q.cursor + 1u);
    q.buffer[q.cursor++] = c;
  }
  if (c == ',' || c == '.') q.separator = true;
  raise(QUERY_EVENT_REDRAW);
  // Only code 202 ends the query on the character that fills it; 203, 206 and 1423 leave it open,
  // and event 208 makes the same check. Times and dates are exempt because they are at full length
  // from the start.
  if (code == 202 && length() == desc.max_length && (desc.flags6 & QUERY_F6_END_WHEN_FULL) && !time_or_date()) {
    query_end(0);
    // The query is closed now, so no change event may follow.
    return;
  }
  if (flags8 & QUERY_F8_RAISE_1401) raise(QUERY_EVENT_CHANGED);
}

// Removes the character before the cursor.
void clear_one() {
  const QueryDescriptor& desc = d();
  raise(630, ui_word(14), 1);
  ui_word(92) = 0;
  std::uint16_t n = length();
  if (n == 0) {
    if (desc.flags8 & QUERY_F8_EMPTY_CLEAR_1405) raise(QUERY_EVENT_CLEARED_EMPTY);
    return;
  }
  if (q.cursor > n) q.cursor = n;
  std::uint16_t at;
  // Nothing stands before the cursor; with QUERY_F8_CLEAR_FIRST the first character goes instead.
  if (q.cursor == 0) {
    if (!(desc.flags8 & QUERY_F8_CLEAR_FIRST)) return;
    at = 0;
  } else {
    at = static_cast<std::uint16_t>(q.cursor - 1);
    --q.cursor;
  }
  if (q.buffer[at] == ',' || q.buffer[at] == '.') q.separator = false;
  // n - at bytes include the terminator.
  std::memmove(q.buffer + at, q.buffer + at + 1, n - at);
  changed();
  // Clearing the last character away ends such a query. It comes after changed(), so the
  // completion reports a changed text.
  if (at == 0 && q.cursor == 0 && length() == 0 && (desc.flags8 & QUERY_F8_CLEAR_FIRST)) query_end(0);
}

void mode_note(std::uint16_t indicator) {
  raise(kModeNote, kStatusCase, 2, indicator);
  status_item_set(kStatusInput, kInputQuery);
}

// Starts the long-press timer where the query allows it: a release before it expires ends in
// case_up, the expiry in case_timeout.
void case_down() {
  if ((d().flags8 & QUERY_F8_CASE_LONG_PRESS) && !special_chars_is_open()) {
    // In a full text the press could not add its "#", so case_timeout must then not take a
    // character away.
    q.full_at_press = length() >= d().max_length;
    q.key_down = true;
    ui_word(UI_WORD_CASE_KEY_DOWN) = 1;
    os_timer_start(EDITOR_TIMER_CASE, EDITOR_CASE_TICKS);
    return;
  }
  q.full_at_press = letters();
}

// The case key's release; true when consumed.
bool case_up() {
  q.key_down = false;
  ui_word(UI_WORD_CASE_KEY_DOWN) = 0;
  // Also runs on the release after a long press that has just switched to letters; case_timeout
  // counts on this flip.
  if (letters() && !special_chars_is_open()) {
    ui_word(UI_WORD_UPPER) = ui_word(UI_WORD_UPPER) == 1 ? 0 : 1;
    mode_note(ui_word(UI_WORD_UPPER) == 1 ? kImageUpper : kImageLower);
    os_timer_stop(EDITOR_TIMER_CASE);
    return true;
  }
  // In digits a short press changes no mode: the timer is stopped and the release consumed.
  if ((d().flags8 & QUERY_F8_CASE_LONG_PRESS) || special_chars_is_open()) {
    os_timer_stop(EDITOR_TIMER_CASE);
    return true;
  }
  return false;
}

bool case_timeout() {
  if (!((d().flags8 & QUERY_F8_CASE_LONG_PRESS) || special_chars_is_open())) return false;
  q.key_down = false;
  ui_word(UI_WORD_CASE_KEY_DOWN) = 0;
  if (letters()) {
    ui_word(UI_WORD_LETTERS) = 0;
    mode_note(kImageDigits);
  } else {
    ui_word(UI_WORD_LETTERS) = 1;
    // The release that follows flips the case back in case_up. From digits with upper case set,
    // the time-out makes it lower but shows the upper picture, and the release makes it upper
    // again, so picture and case agree.
    ui_word(UI_WORD_UPPER) = ui_word(UI_WORD_UPPER) == 1 ? 0 : 1;
    // The long press names the case it leaves.
    mode_note(ui_word(UI_WORD_UPPER) == 1 ? kImageLower : kImageUpper);
    if (!q.full_at_press) raise(860);  // the "#" that the press typed
  }
  return true;
}

// Both ways wrap. Free text has one more place, after the last character: in "abc" a step right
// from 3 goes to 0 and a step left from 0 to 3. A time or date has no such place and its
// separators are skipped.
void cursor_step(int step) {
  const std::uint16_t n = length();
  if (n == 0) return;
  if (time_or_date()) {
    const std::uint16_t last = static_cast<std::uint16_t>(n - 1);
    q.cursor = std::min(q.cursor, last);
    q.cursor = static_cast<std::uint16_t>(step > 0 ? (q.cursor >= last ? 0 : q.cursor + 1) : (q.cursor == 0 ? last : q.cursor - 1));
    skip_separators(step);
  } else {
    q.cursor = std::min(q.cursor, n);
    q.cursor = static_cast<std::uint16_t>(step > 0 ? (q.cursor >= n ? 0 : q.cursor + 1) : (q.cursor == 0 ? n : q.cursor - 1));
  }
  raise(QUERY_EVENT_REDRAW);
}

}  // namespace

// Judges digit c at position p by the open query's flags and layouts and the digits to its left;
// those to its right are not looked at. Without a descriptor or text everything passes.
bool query_digit_allowed(const std::uint8_t* text, std::uint16_t p, std::uint8_t c) {
  if (q.descriptor == nullptr || text == nullptr) return true;
  const std::uint8_t before = p > 0 ? text[p - 1] : 0;
  auto at = [](std::uint16_t layout, int shift) { return static_cast<std::uint16_t>((layout >> shift) & 0xF); };
  if (d().flags8 & QUERY_F8_TIME) {
    const std::uint16_t h24 = at(q.time_layout, 12), h12 = at(q.time_layout, 8), m = at(q.time_layout, 4),
                        s = at(q.time_layout, 0);
    // Hours 00 to 23: the tens go up to 2, and after a 2 the units up to 3. The checks at start +
    // 1 first make sure that the field exists.
    if (p == h24 && c > '2') return false;
    if (h24 != QUERY_LAYOUT_NONE && p == h24 + 1 && before == '2' && c > '3') return false;
    // The 12-hour field takes 00 to 12.
    if (p == h12 && c > '1') return false;
    if (h12 != QUERY_LAYOUT_NONE && p == h12 + 1 && before == '1' && c > '2') return false;
    if (p == m && c > '5') return false;
    if (p == s && c > '5') return false;
  }
  if (d().flags8 & QUERY_F8_DATE) {
    const std::uint16_t day = at(q.date_layout, 8), month = at(q.date_layout, 4), year = at(q.date_layout, 0);
    if (p == day && c > '3') return false;
    // Days 01 to 31 whatever the month: 00 and 32 to 39 are refused.
    if (day != QUERY_LAYOUT_NONE && p == day + 1 && ((before == '0' && c == '0') || (before == '3' && c >= '2'))) return false;
    if (p == month && c >= '2') return false;
    // Months 01 to 12: "0" then "0" and "1" then "3" or more are refused.
    if (month != QUERY_LAYOUT_NONE && p == month + 1 && ((before == '0' && c == '0') || (before == '1' && c >= '3')))
      return false;
    // Four-digit years run from 1991 to 2090; two-digit years are not limited. After "199" a 0 is
    // refused, after "209" anything but 0.
    if (q.year4 && year != QUERY_LAYOUT_NONE) {
      if (p == year && c != '1' && c != '2') return false;
      if (p == year + 1 && ((before == '1' && c != '9') || (before == '2' && c != '0'))) return false;
      if (p == year + 2 && text[year] == '1' && text[year + 1] == '9' && c != '9') return false;
      if (p == year + 3) {
        const bool nineteen = text[year] == '1' && text[year + 1] == '9' && text[year + 2] == '9';
        const bool twenty = text[year] == '2' && text[year + 1] == '0' && text[year + 2] == '9';
        if ((nineteen && c == '0') || (twenty && c >= '1')) return false;
      }
    }
  }
  return true;
}

void query_open(std::uint8_t* buffer, const QueryDescriptor* descriptor) {
  query_open_ex(buffer, descriptor, QUERY_EVENT_COMPLETE);
}

// Opens a query on the caller's buffer, which it edits directly; a null buffer or descriptor
// leaves everything as it was.
void query_open_ex(std::uint8_t* buffer, const QueryDescriptor* descriptor, std::uint16_t completion) {
  if (buffer == nullptr || descriptor == nullptr) return;
  // Must come before the multi-tap set is saved below: closing an earlier query puts back the set
  // from before it. That query gets no completion event.
  query_close();
  const QueryState kept = q;
  // Starts afresh except for the layouts and the year length, which may have been set before
  // opening.
  q = QueryState{kStateOpen, false, buffer, descriptor, completion, 0};
  q.time_layout = kept.time_layout;
  q.date_layout = kept.date_layout;
  q.year4 = kept.year4;
  q.saved_letters = ui_word(UI_WORD_LETTERS);
  // Read before the language set is selected, or closing would restore the wrong one.
  q.saved_set = keypad_charset_get();
  multitap_pending_clear();
  keypad_charset_select(KEYPAD_SET_LANGUAGE);
  // Emptied before the separator search and the cursor, which both read the text.
  if (descriptor->flags7 & QUERY_F7_EMPTY_ON_OPEN) buffer[0] = 0;
  const bool view = descriptor->max_length == QUERY_VIEW_PAGES || descriptor->max_length == QUERY_VIEW_LINES;
  if (view) q.cursor = 0;
  // The buffer is the caller's: whatever it holds, never read past the maximum.
  if (!view) buffer[descriptor->max_length] = 0;
  if (descriptor->flags8 & (QUERY_F8_DECIMAL_COMMA | QUERY_F8_DECIMAL_POINT))
    q.separator = std::strchr(reinterpret_cast<const char*>(buffer), ',') != nullptr ||
                  std::strchr(reinterpret_cast<const char*>(buffer), '.') != nullptr;
  // Every bit of QUERY_F8_CURSOR_START must be set, hence the comparison with the whole mask.
  q.cursor = (descriptor->flags8 & QUERY_F8_CURSOR_START) == QUERY_F8_CURSOR_START || view ? 0 : length();
  if (descriptor->flags8 & QUERY_F8_DIGITS_ONLY) raise(813);
  if ((descriptor->flags8 & QUERY_F8_VIEW_PROMPT) && descriptor->prompt != nullptr) {
    const std::uint8_t window = descriptor->prompt_window != 0 ? descriptor->prompt_window : WIN_CONFIRMATION_QUERY_PROMPT;
    win_show(window, descriptor->prompt);
    if (descriptor->window < WIN_COUNT) win_attach(descriptor->window, 0, window, 0, WIN_RELATE_BELOW, 0);
  }
  // The input indicator; the status layout stays the application's (the idle screen's digits
  // keep the first screen's).
  status_item_set(kStatusInput, (descriptor->flags6 & QUERY_F6_COMPOSER) ? kInputComposer : kInputQuery);
  raise(QUERY_EVENT_REDRAW);
}

// Works after query_close too, which leaves the pointers; a query with QUERY_F7_EMPTY_ON_OPEN
// loses its text again.
void query_reopen() {
  if (q.buffer != nullptr && q.descriptor != nullptr) query_open_ex(q.buffer, q.descriptor, q.completion);
}

// Takes down the query's display and gives back the multi-tap set, but raises no completion; the
// text stays in the caller's buffer. A second call does nothing.
void query_close() {
  if (q.state == kStateClosed) return;
  const QueryDescriptor& desc = d();
  if (desc.flags7 & QUERY_F7_CLOSE_WINDOW) win_show(desc.window, nullptr);
  special_chars_close();
  if (q.counter_shown) status_item_clear(kStatusCounter);
  status_item_clear(kStatusInput);
  if (desc.prompt != nullptr) {
    win_show(WIN_QUERY_PROMPT, nullptr);
    win_show(desc.prompt_window != 0 ? desc.prompt_window : WIN_CONFIRMATION_QUERY_PROMPT, nullptr);
  }
  win_show(WIN_SOFTI_SHIELD, nullptr);
  os_timer_stop(EDITOR_TIMER_CASE);
  ui_word(UI_WORD_UPPER) = 1;
  if (q.saved_set != 0) keypad_charset_select(q.saved_set);
  q.state = kStateClosed;
}

// While suspended, query_event passes everything on, but the descriptor, text and cursor are kept
// for query_resume.
void query_suspend() {
  if (q.state == kStateOpen) q.state = kStateSuspended;
}

void query_resume() {
  if (q.state != kStateSuspended) return;
  q.state = kStateOpen;
  status_item_set(kStatusInput, (d().flags6 & QUERY_F6_COMPOSER) ? kInputComposer : kInputQuery);
  raise(QUERY_EVENT_REDRAW);
}

// The completion's argument is the reason plus 1 for a changed text: an edited query ended by
// time-out (reason 1) gives 2, an untouched one ended with reason 0 gives 0.
void query_end(std::uint16_t reason) {
  if (q.state == kStateClosed) return;
  raise(q.completion, (q.changed ? 1u : 0u) + reason, 1);
  query_close();
}

bool query_is_open() { return q.state == kStateOpen; }
const QueryDescriptor* query_descriptor_get() { return q.state != kStateClosed ? q.descriptor : nullptr; }
std::uint8_t* query_text_get() { return q.buffer; }
std::uint16_t query_cursor_get() { return q.cursor; }
const std::uint8_t* query_counter_text() { return g_counter.data(); }

void query_cursor_set(std::uint16_t position) {
  if (q.state == kStateClosed) return;
  q.cursor = std::min(position, length());
  raise(QUERY_EVENT_REDRAW);
}

void query_time_layout_set(std::uint16_t layout) { q.time_layout = layout; }
void query_date_layout_set(std::uint16_t layout) { q.date_layout = layout; }
void query_year4_set(bool on) { q.year4 = on; }

// 0 not open, 1 open and empty, 2 open with text.
std::uint16_t query_fill_state() {
  if (q.state != kStateOpen) return 0;
  return q.buffer[0] == 0 ? 1 : 2;
}

// The rules' test whether keys are typed into an editor: the query's fill state, else the
// text editor's.
std::uint16_t editors_fill_state() {
  // An open query comes before the text editor; a suspended one does not count.
  if (q.state == kStateOpen) return query_fill_state();
  if (!editor_is_open()) return 0;
  return editor_length_get() == 0 ? 1 : 2;
}

// Offers the event to the special-character screen, the accept event and the tone composer in that
// order, then to the query's own handling.
std::uint16_t query_event(std::uint16_t code) {
  if (q.state != kStateOpen) return code;
  code = special_chars_filter(code);
  if (code == UI_EVENT_NONE) return code;
  const QueryDescriptor& desc = d();
  // An accept event of 0 means that the query has none.
  if (code == desc.accept_event && code != 0) {
    query_end(0);
    return UI_EVENT_NONE;
  }
  const auto key = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
  if (desc.flags6 & QUERY_F6_COMPOSER) {
    // The tone composer edits the text itself; characters and clears only redraw.
    switch (code) {
      case UI_KEY_DOWN:
      case 861:
      case 1437:
        router_call("composer_key_handle", q.cursor, reinterpret_cast<std::uintptr_t>(q.buffer), code);
        raise(QUERY_EVENT_REDRAW);
        // The key press still goes on to the rest of the chain; the composer's other two events
        // end here.
        return code == UI_KEY_DOWN ? code : UI_EVENT_NONE;
      case 202: case 203: case 206: case 860:
        raise(QUERY_EVENT_REDRAW);
        return UI_EVENT_NONE;
      default:
        break;
    }
  }
  switch (code) {
    case UI_KEY_DOWN:
      if (key == KEY_POWER) return code;
      if (key == KEY_STAR && letters()) {
        special_chars_open(text_ref(kSpecialTable), kSpecialRows, kSpecialColumns);
        return code;
      }
      if (key == KEY_HASH) case_down();
      return code;
    case UI_KEY_UP:
      if (key == KEY_HASH && case_up()) return UI_EVENT_NONE;
      return code;
    case QUERY_EVENT_CASE_TIMEOUT:
      return case_timeout() ? UI_EVENT_NONE : code;
    case 202:
    case 203:
    case 206:
      if (is_view()) return UI_EVENT_NONE;
      insert(static_cast<std::uint8_t>(UiEventArgs.arg[0]), code);
      return UI_EVENT_NONE;
    case 1423: {
      // A character of the special screen: its byte in the code page.
      std::uint8_t bytes[2] = {};  // the character and its terminator
      const Ucs2Char c = static_cast<Ucs2Char>(UiEventArgs.arg[0]);
      ucs2_to_local(bytes, &c, 1);
      // A zero byte would end the text, so it is not typed.
      if (bytes[0] != 0 && !is_view()) insert(bytes[0], code);
      return UI_EVENT_NONE;
    }
    case 204:
    case 207:
      // Replaces the character before the cursor, so length and cursor stay and no room is needed.
      if (!(desc.flags8 & QUERY_F8_DIGITS_ONLY) && q.cursor > 0 && q.cursor <= length()) {
        q.buffer[q.cursor - 1] = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
        changed();
      }
      return UI_EVENT_NONE;
    case 208:
      if (length() >= desc.max_length && (desc.flags6 & QUERY_F6_END_WHEN_FULL))
        query_end(0);
      else if (desc.flags8 & QUERY_F8_RAISE_1401)
        raise(QUERY_EVENT_CHANGED);
      return UI_EVENT_NONE;
    case 213:
      // The blank is written into the caller's buffer itself until 214 restores the character.
      if (q.cursor > 0 && q.cursor <= length()) {
        q.saved = q.buffer[q.cursor - 1];
        q.buffer[q.cursor - 1] = ' ';
        raise(QUERY_EVENT_REDRAW);
      }
      return UI_EVENT_NONE;
    case 214:
      // Clearing the saved character makes a second 214 do nothing.
      if (q.saved != 0 && q.cursor > 0 && q.cursor <= length()) {
        q.buffer[q.cursor - 1] = q.saved;
        q.saved = 0;
        raise(QUERY_EVENT_REDRAW);
      }
      return UI_EVENT_NONE;
    case 814:
      mode_note(ui_word(UI_WORD_UPPER) == 1 ? kImageUpper : kImageLower);
      return code;
    case 832:
      if (!(desc.flags8 & (QUERY_F8_DIGITS_ONLY | QUERY_F8_TIME | QUERY_F8_DATE))) raise(833);
      return code;
    case 860:
      clear_one();
      return UI_EVENT_NONE;
    case 861:
      if (q.buffer[0] != 0) {
        q.buffer[0] = 0;
        q.cursor = 0;
        q.separator = false;
        changed();
      }
      return UI_EVENT_NONE;
    case 870:
    case 871:
      // An empty query has nowhere to move its cursor, so the phone book's name list may take the
      // key first.
      if (length() == 0 && ui_services().pb_namelist_scroll(code)) return UI_EVENT_NONE;
      cursor_step(code == 870 ? 1 : -1);
      return UI_EVENT_NONE;
    case 1310:
      if (length() == 0 && (desc.flags7 & QUERY_F7_TIMEOUT_HIDE_EMPTY))
        win_show(desc.window, nullptr);
      else
        raise(QUERY_EVENT_REDRAW);
      return code;
    case 1315:
      q.cursor = (desc.flags8 & QUERY_F8_CURSOR_START) == QUERY_F8_CURSOR_START ? 0 : length();
      raise(QUERY_EVENT_REDRAW);
      return code;
    case QUERY_EVENT_REDRAW:
    case QUERY_EVENT_FULL:
    case 1419:
      redraw();
      return code;
    case 1409:
      // Ends without a completion event; the closed event is raised instead.
      query_close();
      raise(QUERY_EVENT_CLOSED);
      return UI_EVENT_NONE;
    case 1432:
      // This flag rules out ending by time-out: an empty query only has its window hidden.
      // Otherwise text ends the query with reason 1, and an empty one ends only with
      // QUERY_F7_TIMEOUT_END_EMPTY, unless it is untouched and flagged to be kept.
      if (desc.flags7 & QUERY_F7_TIMEOUT_HIDE_EMPTY) {
        if (length() == 0) win_show(desc.window, nullptr);
        return code;
      }
      if ((desc.flags7 & QUERY_F7_TIMEOUT_KEEP_UNCHANGED) && !q.changed && length() == 0) return code;
      if (length() != 0 || (desc.flags7 & QUERY_F7_TIMEOUT_END_EMPTY)) query_end(1);
      return code;
    default:
      return code;
  }
}

// Hooks the query into the given services; the guard is registered with the rule engine and also
// answers for the text editor.
void query_services_install(UiServices& services) {
  services.query_event = query_event;
  services.query_close = query_close;
  services.query_suspend = query_suspend;
  services.query_resume = query_resume;
  ui_rule_guard_set(kFillStateGuard, editors_fill_state);
}
