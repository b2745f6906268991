// Multi-tap character input. UI task.
#include "mmi/framework/input/multitap_keys.h"

#include <algorithm>
#include <cstring>

#include "host/services/esim_trace.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/t9_glue.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"

constexpr std::array<MultitapKeyRow, MULTITAP_KEY_ROWS> MultitapKeyTable = {{
    {18, 860, false}, {24, 870, false}, {23, 871, false}, {16, 872, false}, {17, 873, false},
    {41, 887, false}, {31, 888, false}, {25, 890, false}, {26, 891, false}, {1, '1', true},
    {2, '2', true},   {3, '3', true},   {4, '4', true},   {5, '5', true},   {6, '6', true},
    {7, '7', true},   {8, '8', true},   {9, '9', true},   {10, '0', true},  {12, '*', true},
    {11, '#', true},  {220, 0, false},
}};

// Windows-1252: ASCII, the Latin-1 letters, and the four pairs of 0x80-0x9F and 0xFF.
constexpr std::array<MultitapCasePair, MULTITAP_CASE_PAIRS> MultitapCasePairs = [] {
  std::array<MultitapCasePair, MULTITAP_CASE_PAIRS> p{};
  std::size_t n = 0;
  for (int c = 'A'; c <= 'Z'; ++c) p[n++] = {std::uint8_t(c), std::uint8_t(c + 32)};
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) p[n++] = {std::uint8_t(c), std::uint8_t(c + 32)};
  p[n++] = {0x8A, 0x9A};
  p[n++] = {0x8C, 0x9C};
  p[n++] = {0x8E, 0x9E};
  p[n++] = {0x9F, 0xFF};
  return p;
}();

namespace {

constexpr std::uint8_t kPlainGuard = 215, kFirstGuard = 216, kAgainGuard = 217, kCaseGuard = 218;
constexpr std::uint8_t kStarPendingGuard = 220, kStarAgainGuard = 221;
constexpr std::uint16_t kCharLimit = 100;
constexpr int kWordUpper = 82;  // the case: 1 upper
constexpr std::uint8_t KEY_HASH = 11, KEY_STAR = 12;
constexpr std::uint8_t kNoSet = 0;
constexpr std::uint16_t kNoLanguage = 0xFFFF;
constexpr char kStarCycle[] = "*+pw";

struct Multitap {
  std::array<MultitapList, MULTITAP_LISTS> lists{};
  std::uint8_t pending = 0;
  std::uint8_t count = 0;
  bool upper = false;
  std::uint8_t set = kNoSet;
  std::uint16_t language = kNoLanguage;
};
Multitap m;

std::uint8_t key_arg() { return static_cast<std::uint8_t>(UiEventArgs.arg[0]); }

// A letter key stays pending only while its commit timer runs; the timer's state is what
// counts, so an expiry that no editor saw (a menu lay over it) still ends the letter.
// "*" keeps its number cycle without a timer.
bool letter_pending() { return m.pending != KEY_STAR && m.pending != 0; }
void pending_expire() {
  if (letter_pending() && os_timer_state(MULTITAP_TIMER_COMMIT) != OS_TIMER_ARMED) m.pending = 0;
}

// The key code's digit: 1-9, and 10 for "0".
int digit_of(std::uint8_t key) { return key >= 1 && key <= 9 ? key : key == 10 ? 0 : -1; }

std::size_t list_length(const std::uint8_t* list) {
  return list != nullptr ? strnlen(reinterpret_cast<const char*>(list), MULTITAP_LIST_CHARS) : 0;
}

void raise_char(std::uint16_t code, std::uint8_t c) { ui_event_raise(ui_event_word(code, 1), c); }

// The built-in sets: 8-bit characters of their scripts' code pages; sets 4 to 6 fill only
// the upper-case lists.
#define B(s) reinterpret_cast<const std::uint8_t*>(s)
const std::array<KeypadDefinition, 10> kSet4 = {{
    {0, B(" 0")}, {1 * 2, B(".,?1!")}, {2 * 2, B("\xD3\xD4\xD5" "2")}, {3 * 2, B("\xD0\xD1\xD2" "3")},
    {4 * 2, B("\xDE\xDD\xE0" "4\xDF")}, {5 * 2, B("\xD9\xDB\xDA" "5\xDC")}, {6 * 2, B("\xD6\xD7\xD8" "6")},
    {7 * 2, B("\xE8\xE9\xEA" "7")}, {8 * 2, B("\xE6\xE5\xE7" "8")}, {9 * 2, B("\xE1\xE2\xE4" "9\xE3")},
}};
const std::array<KeypadDefinition, 10> kSet5 = {{
    {0, B(" 0")}, {2, B("._:L!1")}, {4, B("hjik2")}, {6, B("gceb\x89" "dfa3")}, {8, B("stuv4")},
    {10, B("opqr5")}, {12, B("lmn6")}, {14, B("\x86\x87\x88\x8A" "7")}, {16, B("\x81\x82\x83\x84\x85" "8")},
    {18, B("wxyz9")},
}};
const std::array<KeypadDefinition, 10> kSet6 = {{
    {0, B(" 0")}, {2, B("._:\x5C!1")}, {4, B("H\x9EJIK2")}, {6, B("GCEBiDFA3")}, {8, B("STUV4")},
    {10, B("OPQR\xB8" "5")}, {12, B("L\xA6MN6")}, {14, B("fhg\xEC\xE0" "7")}, {16, B("ab\xC9\xCF" "de8")},
    {18, B("WXYZ9")},
}};
const std::array<KeypadDefinition, 20> kSet7 = {{
    {0, B(" 0")}, {1, B(" 0")}, {2, B(".,'?!-&1@\x5C/")}, {3, B(".,'?!-&:1")},
    {4, B("\x80\x81\x82\x83" "2ABC")}, {5, B("\xA0\xA1\xA2\xA3" "2abc")},
    {6, B("\x84\x85\x86\x87" "3DEF")}, {7, B("\xA4\xA5\xA6\xA7" "3def")},
    {8, B("\x88\x89\x8A\x8B" "4GHI")}, {9, B("\xA8\xA9\xAA\xAB" "4ghi")},
    {10, B("\x8C\x8D\x8E\x8F" "5JKL")}, {11, B("\xAC\xAD\xAE\xAF" "5jkl")},
    {12, B("\x90\x91\x92\x93" "6MNO")}, {13, B("\xB0\xB1\xB2\xB3" "6mno")},
    {14, B("\x94\x95\x96\x97" "7PQRS")}, {15, B("\xB4\xB5\xB6\xB7" "7pqrs")},
    {16, B("\x98\x99\x9A\x9B" "8TUV")}, {17, B("\xB8\xB9\xBA\xBB" "8tuv")},
    {18, B("\x9C\x9D\x9E\x9F" "9WXYZ")}, {19, B("\xBC\xBD\xBE\xBF" "9wxyz")},
}};
#undef B

std::array<KeypadDefinition, MULTITAP_LISTS> language_table() {
  std::array<KeypadDefinition, MULTITAP_LISTS> t{};
  for (std::uint8_t k = 0; k < 10; ++k) {
    t[2 * k] = {keypad_list_index(k, true), text_ref(static_cast<std::uint16_t>(KEYPAD_TEXT_FIRST + 2 * k))};
    t[2 * k + 1] = {keypad_list_index(k, false), text_ref(static_cast<std::uint16_t>(KEYPAD_TEXT_FIRST + 2 * k + 1))};
  }
  return t;
}

std::uint8_t counterpart(std::uint8_t c, bool to_upper) {
  for (const MultitapCasePair& p : MultitapCasePairs) {
    if (to_upper && p.lower == c) return p.upper;
    if (!to_upper && p.upper == c) return p.lower;
  }
  return 0;
}

}  // namespace

const MultitapKeyRow* multitap_key_row(std::uint8_t key) {
  for (const MultitapKeyRow& row : MultitapKeyTable) {
    if (row.key == 220) break;
    if (row.key == key) return &row;
  }
  return nullptr;
}

const std::uint8_t* multitap_list(std::uint8_t key, bool upper) {
  const int digit = digit_of(key);
  if (digit < 0) return nullptr;
  return m.lists[keypad_list_index(static_cast<std::uint8_t>(digit), upper)].data();
}

std::uint16_t multitap_key_plain() {
  const MultitapKeyRow* row = multitap_key_row(key_arg());
  if (row == nullptr) return 0;
  if (row->plain <= kCharLimit)
    ui_event_raise(ui_event_word(MULTITAP_CHAR_EVENT, 1), row->plain);
  else
    ui_event_raise(ui_event_word(row->plain, 0));
  return 1;
}

std::uint16_t multitap_key_first() {
  const std::uint8_t key = key_arg();
  const MultitapKeyRow* row = multitap_key_row(key);
  m.pending = 0;
  if (row == nullptr || t9_takes_key(key)) return 0;  // the predictive input has it
  if (!row->lists) return multitap_key_plain();
  if (!query_is_open()) editor_capital_apply();
  const bool upper = ui_word(kWordUpper) == 1;
  const std::uint8_t* list = multitap_list(key, upper);
  const std::size_t n = list_length(list);
  if (n == 0) return 0;  // "*" and "#", and a set without this case
  ui_event_raise(ui_event_word(MULTITAP_KEY_EVENT, 1), key);
  raise_char(MULTITAP_FIRST_EVENT, list[0]);
  if (n == 1) return 0;
  m.pending = key;
  m.count = 0;
  m.upper = upper;
  os_timer_start(MULTITAP_TIMER_COMMIT, MULTITAP_COMMIT_TICKS);
  return 1;
}

std::uint16_t multitap_key_again() {
  const std::uint8_t key = key_arg();
  if (t9_takes_key(key)) {
    m.pending = 0;
    return 0;
  }
  pending_expire();
  if (m.pending != 0 && key == m.pending && key != KEY_STAR) {
    const std::size_t n = list_length(multitap_list(key, m.upper));
    if (n == 0) return 0;
    m.count = static_cast<std::uint8_t>((m.count + 1) % n);
    raise_char(MULTITAP_AGAIN_EVENT, multitap_list(key, m.upper)[m.count]);
    os_timer_start(MULTITAP_TIMER_COMMIT, MULTITAP_COMMIT_TICKS);
    return 1;
  }
  if (key == KEY_STAR) {
    m.pending = 0;
    return 0;
  }
  return multitap_key_first();
}

std::uint16_t multitap_star_pending() {
  if (key_arg() != KEY_STAR) {
    if (m.pending == KEY_STAR) m.pending = 0;  // another key ends the star's cycle
    return 0;
  }
  m.pending = KEY_STAR;
  m.count = 1;
  os_timer_start(MULTITAP_TIMER_COMMIT, MULTITAP_COMMIT_TICKS);
  return 1;
}

std::uint16_t multitap_star_again() {
  const std::uint8_t key = key_arg();
  if (m.pending == 0 || key != m.pending) return 0;
  if (key == KEY_HASH) {
    raise_char(207, 0);
    return 1;
  }
  if (key != KEY_STAR) return 0;
  // Only within the time-out: a later "*" is a "*" of its own.
  if (os_timer_state(MULTITAP_TIMER_COMMIT) != OS_TIMER_ARMED) {
    m.pending = 0;
    return 0;
  }
  raise_char(207, static_cast<std::uint8_t>(kStarCycle[m.count]));
  m.count = static_cast<std::uint8_t>((m.count + 1) % (sizeof kStarCycle - 1));
  os_timer_start(MULTITAP_TIMER_COMMIT, MULTITAP_COMMIT_TICKS);
  return 1;
}

std::uint16_t multitap_case_toggle() {
  pending_expire();
  if (m.pending == 0 || digit_of(m.pending) < 0) return 0;
  const bool other = !m.upper;
  const std::uint8_t c = multitap_char(m.pending, other);
  if (c == 0) return 0;
  m.upper = other;
  raise_char(MULTITAP_AGAIN_EVENT, c);
  return 1;
}

std::uint8_t multitap_char(std::uint8_t key, bool upper) {
  const std::uint8_t* list = multitap_list(key, m.upper);
  if (list == nullptr) return 0;
  if (upper != m.upper) {
    const std::uint8_t c = m.count < list_length(list) ? list[m.count] : 0;
    const std::uint8_t wanted = counterpart(c, upper);
    const std::uint8_t* other = multitap_list(key, upper);
    const std::size_t n = list_length(other);
    m.count = 0;
    for (std::size_t i = 0; wanted != 0 && i < n; ++i)
      if (other[i] == wanted) {
        m.count = static_cast<std::uint8_t>(i);
        break;
      }
    m.upper = upper;
    list = other;
  }
  return m.count < list_length(list) ? list[m.count] : 0;
}

std::uint16_t keypad_definitions_load(const KeypadDefinition* table, std::size_t n) {
  std::uint16_t result = 0;
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  for (std::size_t i = 0; table != nullptr && i < n; ++i) {
    if (table[i].list >= MULTITAP_LISTS) continue;
    MultitapList& list = m.lists[table[i].list];
    list.fill(0);
    const std::uint8_t* text = text_resolve_local(table[i].text, language);
    if (text == nullptr) continue;
    const std::size_t length = strnlen(reinterpret_cast<const char*>(text), TEXT_LOCAL_BYTES);
    if (length > MULTITAP_DEFINITION_TRACED) {
      EsimTrace("Key-definition too large!\n");
      result = 1;
    }
    std::memcpy(list.data(), text, std::min(length, MULTITAP_LIST_CHARS));
  }
  return result;
}

void keypad_charset_select(std::uint8_t set) {
  if (set < 4 || set > 7) set = KEYPAD_SET_LANGUAGE;
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  if (set == m.set && language == m.language) return;
  const bool from_builtin = m.set >= 4 && m.set <= 7;
  for (MultitapList& list : m.lists) list.fill(0);
  m.pending = 0;
  switch (set) {
    case 4: keypad_definitions_load(kSet4.data(), kSet4.size()); break;
    case 5: keypad_definitions_load(kSet5.data(), kSet5.size()); break;
    case 6: keypad_definitions_load(kSet6.data(), kSet6.size()); break;
    case 7: keypad_definitions_load(kSet7.data(), kSet7.size()); break;
    default: {
      // Back from a script set, the texts are language 1's; the UI language stays.
      const auto table = language_table();
      if (from_builtin) ui_word(UI_WORD_LANGUAGE) = LANG_FALLBACK;
      keypad_definitions_load(table.data(), table.size());
      ui_word(UI_WORD_LANGUAGE) = language;
      break;
    }
  }
  m.set = set;
  m.language = language;
  local_charset_mode_set(set);
}

std::uint8_t keypad_charset_get() { return m.set; }

MultitapState multitap_state() { return {m.pending, m.count, m.upper}; }
void multitap_reset() {
  m = Multitap{};
  os_timer_stop(MULTITAP_TIMER_COMMIT);
}
void multitap_pending_clear() {
  m.pending = 0;
  os_timer_stop(MULTITAP_TIMER_COMMIT);
}
void multitap_commit() {
  if (letter_pending()) m.pending = 0;
}

void multitap_guards_install() {
  ui_rule_guard_set(kPlainGuard, multitap_key_plain);
  ui_rule_guard_set(kFirstGuard, multitap_key_first);
  ui_rule_guard_set(kAgainGuard, multitap_key_again);
  ui_rule_guard_set(kCaseGuard, multitap_case_toggle);
  ui_rule_guard_set(kStarPendingGuard, multitap_star_pending);
  ui_rule_guard_set(kStarAgainGuard, multitap_star_again);
}
