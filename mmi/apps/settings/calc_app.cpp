/*
 * Connects the calculator, the exchange rate entry and the quick conversion of the idle number to
 * the application manager, each as a handler that takes an event code and answers it. The
 * calculator's handler feeds keys and menu events to CalcApp, raises a note for a failed operation
 * and redraws through the hooks. Its options menu and its rows take turns on the screen, with
 * g_menu_open telling which one has it. Codes a handler does not use are returned unchanged. Texts
 * on show live in static storage, since the windows and the query editor are given pointers to
 * them.
 */
#include "mmi/apps/settings/calc_app.h"

#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/paint/painter_text.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"
#include "mmi/framework/task/ui_words.h"

namespace {

// Each hook is checked for null before its call, so a hook left null is skipped.
CalcAppHooks g_hooks;
constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteWarning = 2;
constexpr std::uint16_t kEventChar = 202;  // a typed character in the first argument
constexpr std::uint16_t kEventClear = 860;
constexpr std::uint16_t kEventReset = 861;
constexpr std::uint16_t kEventRedraw = 904;

void note(std::uint8_t kind, std::uint16_t text) {
  ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// The zero fill and the limit of size - 1 keep the text terminated even when s is cut.
void set_text(CalcText* t, const char* s) {
  t->fill(0);
  std::strncpy(t->data(), s, t->size() - 1);
}

}  // namespace

Calculator CalcApp;

namespace {

// What the windows show stays here while they are on the screen.
CalcRows g_shown;
constexpr std::size_t kConversionRows = 4;
constexpr std::uint16_t kLineBreak = 10;
// Two bytes for each UCS-2 character, with room for one terminating character.
std::array<std::uint8_t, 2 * (PAINTER_TEXT_MAX + 1)> g_conversion_text{};

void header_show() {
  if (ui_language_shows_header())
    status_item_set(STATUS_KIND_HEADER, reinterpret_cast<std::uintptr_t>(text_ref(CALC_TEXT_HEADER)));
}

}  // namespace

void calc_rows_window_show(const CalcRows& rows) {
  // Copied before the windows get their pointers: calc_draw passes a local that ends with the
  // call.
  g_shown = rows;
  for (std::uint8_t i = 0; i < g_shown.row.size(); ++i)
    win_show_ex(WIN_ROW_NUMBER, i, WIN_RELATE_BELOW, g_shown.row[i].data(), 0);
  header_show();
}

void calc_conversion_window_show(const std::array<const std::uint8_t*, 4>& rows) {
  // A null first row is the request to close the window.
  if (rows[0] == nullptr) {
    win_show(WIN_MESSAGE_READ, nullptr);
    status_item_clear(STATUS_KIND_HEADER);
    return;
  }
  // The rows as the lines of one text, each row's words in the current language.
  std::array<std::uint16_t, PAINTER_TEXT_MAX> line{};
  std::size_t n = 0;
  // Stops at the first null row, so a page of three rows passes null as its last.
  for (std::size_t r = 0; r < kConversionRows && rows[r] != nullptr; ++r) {
    // A line break goes between rows and not after the last. The n + 1 test here and below keeps
    // the last character free for the terminator; text that does not fit is dropped.
    if (r > 0 && n + 1 < PAINTER_TEXT_MAX)
      std::memcpy(g_conversion_text.data() + 2 * n++, &kLineBreak, sizeof kLineBreak);
    const std::size_t length = painter_ref_resolve(rows[r], false, line.data());
    for (std::size_t i = 0; i < length && n + 1 < PAINTER_TEXT_MAX; ++i, ++n)
      std::memcpy(g_conversion_text.data() + 2 * n, &line[i], sizeof line[i]);
  }
  // Terminates the text and clears what a longer earlier text left behind it.
  std::memset(g_conversion_text.data() + 2 * n, 0, g_conversion_text.size() - 2 * n);
  win_show(WIN_MESSAGE_READ, text_make_inline(g_conversion_text.data()));
  header_show();
}

void calc_screen_window_close() {
  for (std::uint8_t i = 0; i < g_shown.row.size(); ++i) win_show_ex(WIN_ROW_NUMBER, i, 0, nullptr, 0);
  status_item_clear(STATUS_KIND_HEADER);
}

void calc_app_hooks_set(const CalcAppHooks& hooks) { g_hooks = hooks; }

// Lays the sum out from the bottom up. While 12 + 5 is typed, the rows are 12, + and 5; just after
// the operator they are blank, 12 and +. Before any operator, and for a result, only the last row
// is filled.
CalcRows calc_rows(const Calculator& c) {
  CalcRows r;
  for (auto& row : r.row) set_text(&row, " ");
  const char op[2] = {calc_operator_symbol(c.op), '\0'};
  switch (c.state) {
    case CALC_OPERATOR:
      r.row[1] = c.first;
      set_text(&r.row[2], op);
      r.softkeys = CALC_SOFTKEYS_TYPING;
      break;
    case CALC_SECOND:
      r.row[0] = c.first;
      set_text(&r.row[1], op);
      r.row[2] = c.display;
      r.softkeys = CALC_SOFTKEYS_TYPING;
      break;
    default:
      r.row[2] = c.display;
      r.softkeys = c.state == CALC_START ? CALC_SOFTKEYS_START : CALC_SOFTKEYS_TYPING;
      break;
  }
  return r;
}

// Draws from CalcApp alone, so it can be called after any change or redraw request without further
// state.
void calc_draw() {
  const CalcRows rows = calc_rows(CalcApp);
  if (g_hooks.rows_show != nullptr) g_hooks.rows_show(rows);
  if (g_hooks.softkeys_show != nullptr) g_hooks.softkeys_show(rows.softkeys);
}

namespace {

// A menu entry's text and the event it raises; argument is the operator for event 4300 and 0 in
// the other entries.
struct CalcOption {
  std::uint16_t text;
  std::uint16_t event;
  std::uint8_t argument;
};
// In menu order: equals, the four operators, change sign, the two conversions and the
// exchange rate's sub-menu (its value the sub-menu's descriptor).
constexpr std::size_t kOptionCount = 9;
// calc_menu_build picks ranges of this table by index (1 to 4 are the operators, 0 to 5 leave out
// the conversions and the rate), so a change of order or count needs those bounds changed too.
constexpr std::array<CalcOption, kOptionCount> kOptions = {{
    {528, 4301, 0},
    {516, 4300, CALC_ADD},
    {530, 4300, CALC_SUBTRACT},
    {525, 4300, CALC_MULTIPLY},
    {519, 4300, CALC_DIVIDE},
    {46, 4307, 0},
    {521, 4304, 0},
    {524, 4305, 0},
    {529, MENU_EVENT_SUBMENU, 0},
}};
constexpr std::uint16_t kTextOptionsTitle = 841;
constexpr std::uint32_t kOptionSoftkeys = 94;
// While true, typed keys and Clear are returned unused by calc_handler and do not change the
// number behind the menu.
bool g_menu_open = false;

// A text reference built at compile time, so that the constant menu entries can point to it: the
// mark, then the id high byte first. 529 gives 0x02, 0x11.
template <std::uint16_t id>
inline constexpr std::uint8_t kText[3] = {kTextRefMark, static_cast<std::uint8_t>(id >> 8),
                                          static_cast<std::uint8_t>(id & 0xFF)};
constexpr MenuEntry rate_item(const std::uint8_t* text, std::uint16_t event) {
  return {text, 0, MENU_NO_ICON, event, kOptionSoftkeys, 0, MENU_NO_ANIMATION};
}
// The sub-menu's title, then the rate as home per foreign unit and as its inverse.
constexpr std::array<MenuEntry, 3> kRateItems = {rate_item(kText<529>, MENU_EVENT_NONE),
                                                 rate_item(kText<CALC_TEXT_RATE_HOME>, CALC_EVENT_RATE_HOME),
                                                 rate_item(kText<CALC_TEXT_RATE_FOREIGN>, CALC_EVENT_RATE_FOREIGN)};

// Does nothing when the menu is closed, so handlers call it without asking first.
void menu_close() {
  if (!g_menu_open) return;
  g_menu_open = false;
  menu_hide();
  menu_dyn_delete(CALC_OPTIONS_LIST);
}

constexpr std::uint8_t kKeyClear = 18;  // the Clear soft key's key

// The character of a number key, '#' or '*'; '\0' for any other key.
char keypad_char(std::uint8_t key) {
  if (key >= 1 && key <= 9) return static_cast<char>('0' + key);
  switch (key) {
    case 10: return '0';
    case KEY_HASH: return '#';
    case KEY_STAR: return '*';
    default: return '\0';
  }
}

// The shared way out: the menu and the rows are taken down before the given answer is returned.
std::uint16_t closed(std::uint16_t answer) {
  menu_close();
  if (g_hooks.screen_close != nullptr) g_hooks.screen_close();
  return answer;
}

}  // namespace

// The count of 2 covers the two rates and leaves out the title at the head of the array.
const MenuDescriptor CalcRateMenuDescriptor = {kRateItems.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};

// Deletes the old list first, so the menu fits the current state and a half-built list from a
// failed call does not stay in the way.
bool calc_menu_build(std::uint8_t state) {
  menu_dyn_delete(CALC_OPTIONS_LIST);
  if (!menu_dyn_create(CALC_OPTIONS_LIST, MENU_A_LIST_VIEW, 0, 0, text_ref(kTextOptionsTitle))) return false;
  // Just after an operator only the operators; while the second number is typed, no
  // conversions.
  std::size_t first = 0, end = kOptionCount;
  if (state == CALC_OPERATOR) first = 1, end = 5;
  if (state == CALC_SECOND) end = 6;
  for (std::size_t i = first; i < end; ++i) {
    const CalcOption& o = kOptions[i];
    // One field serves two uses: the sub-menu entry carries the address of its descriptor, the
    // others their event argument.
    const std::uintptr_t value = o.event == MENU_EVENT_SUBMENU ? reinterpret_cast<std::uintptr_t>(&CalcRateMenuDescriptor)
                                                               : o.argument;
    const DynMenuItem item{text_ref(o.text), nullptr, nullptr, value, MENU_NO_ICON, o.event, kOptionSoftkeys, 0, 0, 0};
    if (!menu_dyn_item_add(CALC_OPTIONS_LIST, 0, item)) return false;
  }
  return true;
}

// Cases that break go on to the note and the redraw at the end, while cases that return skip both.
// Returning code itself marks the event as not used here.
std::uint16_t calc_handler(std::uint16_t code) {
  std::uint16_t shown = 0;
  switch (code) {
    case APPL_ENTER:
      g_menu_open = false;
      calc_reset(&CalcApp);
      break;
    case kEventReset:
      menu_close();
      calc_reset(&CalcApp);
      break;
    case kEventChar: {
      if (g_menu_open) return code;
      const char key = static_cast<char>(UiEventArgs.arg[0]);
      // Only the characters calc_key knows are taken; others, such as '+', are returned unused.
      if (!((key >= '0' && key <= '9') || key == '#' || key == '*')) return code;
      shown = calc_key(&CalcApp, key);
      break;
    }
    case UI_KEY_DOWN: {
      // Without an editor open the keys come as they are, not as characters.
      if (g_menu_open) return code;
      const std::uint8_t k = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
      if (k == kKeyClear) {
        calc_clear(&CalcApp);
        break;
      }
      const char key = keypad_char(k);
      if (key == '\0') return code;
      shown = calc_key(&CalcApp, key);
      break;
    }
    case kEventClear:
      if (g_menu_open) return code;
      calc_clear(&CalcApp);
      break;
    // These come from the options menu, so it closes before the result is drawn. Only 4300 uses
    // the argument, as its operator.
    case 4300: case 4301: case 4304: case 4305: case 4307:
      menu_close();
      shown = calc_event(&CalcApp, code, static_cast<std::uint8_t>(UiEventArgs.arg[0]));
      break;
    case CALC_EVENT_OPTIONS:
      // The list is built before the rows are closed, so a failed build leaves the calculator on
      // the screen. A second request while the menu is open is ignored.
      if (g_menu_open || !calc_menu_build(CalcApp.state)) return UI_EVENT_NONE;
      // The list takes the screen while it is open.
      if (g_hooks.screen_close != nullptr) g_hooks.screen_close();
      g_menu_open = true;
      // Opened at the first entry: the start is found by value, and the operators' values
      // are theirs.
      menu_dyn_open(CALC_OPTIONS_LIST, kOptions[0].argument);
      return UI_EVENT_NONE;
    case MENU_EVENT_BACK:
      // With the menu open, back closes only the menu and the rows are drawn again. Otherwise the
      // event is returned unused.
      if (!g_menu_open) return code;
      menu_close();
      break;
    case CALC_EVENT_RATE_HOME:
    case CALC_EVENT_RATE_FOREIGN:
      // The options and their sub-menu go; the rate's query takes the screen.
      menu_close();
      // The last argument selects the direction: rate_entry_handler reads it as arg[1], where 1
      // means the inverse rate.
      ui_event_raise(ui_event_word(APPL_START, 2), APPL_RATE_ENTRY, code == CALC_EVENT_RATE_HOME ? 0 : 1);
      return UI_EVENT_NONE;
    case kEventRedraw:
      break;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) return closed(APPL_CLOSE_BACKSTEP);
      // Back from the rate's entry: shown again and kept (an unanswered resume would close it).
      calc_draw();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return closed(APPL_LEAVE_OK);
    case 862:
    case APPL_BACK:
      return closed(APPL_CLOSE_BACKSTEP);
    default:
      return code;
  }
  // The redraw follows even when a note is raised; a failed operation has left the numbers as they
  // were, so the same rows appear again.
  if (shown != 0) note(kNoteWarning, shown);
  calc_draw();
  return code == APPL_ENTER ? APPL_HANDLED : UI_EVENT_NONE;
}

// Both outputs start as the amount and are converted in place: 100 at a rate of 1.25 gives 125 and
// 80. Use them only when the answer is true, because a failure in the second leaves the first
// already converted.
bool quick_conversion(const char* idle_number, CalcText* times_rate, CalcText* by_rate, std::uint16_t* note_text) {
  *note_text = 0;
  CalcText amount{};
  set_text(&amount, idle_number);
  // The length is tested on the original text, since set_text has cut a longer number and the
  // shortened one would be a different amount.
  if (std::strlen(idle_number) >= amount.size() || !currency_amount_check(amount.data())) {
    *note_text = CALC_TEXT_AMOUNT_INVALID;
    return false;
  }
  CalcText rate{};
  if (!currency_rate_read(&rate)) {
    *note_text = CALC_TEXT_DIVIDE_BY_ZERO;
    return false;
  }
  *times_rate = amount;
  *by_rate = amount;
  for (auto [text, direction] : {std::pair{times_rate, 1}, std::pair{by_rate, 0}}) {
    const CalcStatus status = currency_convert(text, rate.data(), static_cast<std::uint8_t>(direction));
    if (status != CALC_OK) {
      *note_text = status == CALC_OVERFLOW ? CALC_TEXT_OVERFLOW : CALC_TEXT_DIVIDE_BY_ZERO;
      return false;
    }
  }
  return true;
}

namespace {

constexpr std::uint8_t kNoteSaved = 3;
constexpr std::uint8_t kRateQueryWindow = WIN_QUERY_NUMBER;
constexpr std::uint16_t kQueryAccept = 840;

// Lives outside the handler because the query editor works on buffer between events.
struct RateEntry {
  std::array<std::uint8_t, CALC_PRECISE_MAX + 2> buffer{};
  bool inverse = false;
  // Set by the editor's change event; without it nothing is stored.
  bool edited = false;
};
RateEntry g_rate;

QueryDescriptor rate_query() {
  QueryDescriptor d{};
  // The buffer is two bytes longer than this limit, which leaves room for the terminator.
  d.max_length = CALC_PRECISE_MAX;
  d.window = kRateQueryWindow;
  d.accept_event = kQueryAccept;
  // Closed, the rate's window goes too: left, it would stay over the calculator's rows.
  d.flags7 = QUERY_F7_CLOSE_WINDOW;
  d.flags8 = QUERY_F8_DECIMAL_POINT | QUERY_F8_RAISE_1401;
  return d;
}
const QueryDescriptor kRateQuery = rate_query();

}  // namespace

std::uint16_t rate_entry_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      // Cleared on each entry, so neither an old text nor an old edited flag carries over.
      g_rate = RateEntry{};
      // The start's own argument follows the application's number.
      g_rate.inverse = UiEventArgs.arg[1] == 1;
      CalcText text{};
      currency_rate_entry_text(g_rate.inverse, &text);
      // Copies at most 18 characters into 20 zeroed bytes, so the text stays terminated.
      std::strncpy(reinterpret_cast<char*>(g_rate.buffer.data()), text.data(), CALC_PRECISE_MAX);
      query_open(g_rate.buffer.data(), &kRateQuery);
      return APPL_HANDLED;
    }
    case 202:
      // One decimal point comes from '#': the star key adds none.
      return UiEventArgs.arg[0] == '*' ? UI_EVENT_NONE : code;
    case QUERY_EVENT_CHANGED:
      g_rate.edited = true;
      return code;
    case QUERY_EVENT_COMPLETE: {
      const char* entered = reinterpret_cast<const char*>(g_rate.buffer.data());
      // A rate that is no number above zero is not stored: the old one stays.
      if (g_rate.edited && entered[0] != '\0' && currency_rate_store(entered, g_rate.inverse))
        note(kNoteSaved, CALC_TEXT_RATE_SAVED);
      // The application closes whether or not a rate was stored.
      return APPL_CLOSE_DONE;
    }
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

namespace {

constexpr std::uint16_t kTextTimesRate = 83;
constexpr std::uint16_t kTextByRate = 84;
constexpr std::uint8_t kNoteInfo = 0;
constexpr std::uint8_t kSoftkeysFour = 177;
constexpr std::uint8_t kSoftkeysThree = 178;
constexpr std::uint16_t kEventSecondPage = 6591;

// The two results as inline text references, kept while the application runs.
struct Conversion {
  // Two bytes for each character of a CalcText, with two characters to spare.
  std::array<std::array<std::uint8_t, 2 * (CALC_TEXT_BYTES + 2)>, 2> result{};
};
Conversion g_conversion;

// Widens each character to UCS-2; digits, point and minus have the same codes there. The zero fill
// supplies the terminator.
const std::uint8_t* inline_of(std::array<std::uint8_t, 2 * (CALC_TEXT_BYTES + 2)>* out, const CalcText& text) {
  out->fill(0);
  for (std::size_t i = 0; text[i] != '\0' && i < CALC_TEXT_BYTES; ++i) {
    // Through an unsigned byte, so that a char above 127 is not sign-extended.
    const Ucs2Char c = static_cast<std::uint8_t>(text[i]);
    std::memcpy(out->data() + 2 * i, &c, sizeof c);
  }
  return text_make_inline(out->data());
}

// Languages whose texts take more room show three rows at a time.
bool three_rows() {
  switch (ui_word(UI_WORD_LANGUAGE)) {
    case 22: case 23: case 33: case 34: case 39: case 41: return true;
    default: return false;
  }
}

void conversion_show(const std::array<const std::uint8_t*, 4>& rows, std::uint8_t softkeys) {
  if (g_hooks.conversion_rows_show != nullptr) g_hooks.conversion_rows_show(rows);
  if (g_hooks.softkeys_show != nullptr) g_hooks.softkeys_show(softkeys);
}

}  // namespace

std::uint16_t quick_conversion_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      CalcText times{}, by{};
      std::uint16_t failed = 0;
      if (!quick_conversion(reinterpret_cast<const char*>(idle_digits.data()), &times, &by, &failed)) {
        // An amount that cannot be used is reported with the info kind; a missing rate or an
        // overflow gets the warning kind.
        note(failed == CALC_TEXT_AMOUNT_INVALID ? kNoteInfo : kNoteWarning, failed);
        return APPL_CLOSE_BACKSTEP;
      }
      const std::uint8_t* first = inline_of(&g_conversion.result[0], times);
      const std::uint8_t* second = inline_of(&g_conversion.result[1], by);
      // With three rows the second result does not fit, so the first page ends at its caption and
      // the second page event shows the result.
      if (three_rows())
        conversion_show({text_ref(kTextTimesRate), first, text_ref(kTextByRate), nullptr}, kSoftkeysThree);
      else
        conversion_show({text_ref(kTextTimesRate), first, text_ref(kTextByRate), second}, kSoftkeysFour);
      return APPL_HANDLED;
    }
    case kEventSecondPage:
      // Built from the results kept since entry, without converting again; the first result is
      // repeated at the top.
      conversion_show({g_conversion.result[0].data(), text_ref(kTextByRate), g_conversion.result[1].data(), nullptr},
                      kSoftkeysFour);
      return UI_EVENT_NONE;
    case 202:
      // Typed characters are swallowed, so the page on the screen ignores them.
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
    case APPL_LEAVE_OK:
      // Null rows are what calc_conversion_window_show takes as the request to close. The idle
      // number is then cleared, as it has been used.
      conversion_show({nullptr, nullptr, nullptr, nullptr}, 0);
      idle_digits.fill(0);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// Run this before any of the three applications is started, so that their events reach these
// handlers.
void calc_apps_install() {
  appl_handler_set(APPL_CALCULATOR, calc_handler);
  appl_handler_set(APPL_RATE_ENTRY, rate_entry_handler);
  appl_handler_set(APPL_QUICK_CONVERSION, quick_conversion_handler);
}
