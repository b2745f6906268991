/*
 * Keeps which field test display is chosen and puts its line and number on the screen. Choosing in
 * the query, scrolling, switching help and the SIM's start go through ftd_set, which settles
 * Ftd.number, and then ftd_show, which has ftd_text_get build the line in Ftd.text and hands it to
 * the hooks. While a display is on, ftd_show also starts the timer, whose expiry returns as event
 * 3350 and leads to the next ftd_show; at number 0 that cycle ends.
 */
#include "mmi/apps/settings/ftd.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/ucs2.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"

namespace {

FieldTestHooks g_hooks;
constexpr const char* kNormalLine = "255  3 2  1023 3 1";
constexpr const char* kHelpLine = "HELP MODE TEST 3";
// Index 15 is a digit in both lines, so the two modes share it; index 17 exists only in the normal
// line, as the help line ends after 16 characters.
constexpr std::size_t kNumberAt = 15;  // the 16th character
constexpr std::size_t kTickAt = 17;    // the 18th

char digit(unsigned n) { return static_cast<char>('0' + n % 10); }

constexpr std::uint16_t kQueryChars = 3;
constexpr std::uint16_t kQueryAccept = 840;
// Three digits and a terminator. It has to outlive the call that opens the query, because
// QUERY_EVENT_COMPLETE reads the typed digits back from it.
std::array<std::uint8_t, kQueryChars + 1> g_query_buffer{};

QueryDescriptor number_query() {
  QueryDescriptor d{};
  d.max_length = kQueryChars;
  d.window = WIN_QUERY_NUMBER;
  d.accept_event = kQueryAccept;
  // Closed, the query's window goes too: left, it would stand over the line in idle.
  d.flags7 = QUERY_F7_CLOSE_WINDOW;
  d.flags8 = QUERY_F8_DIGITS_ONLY;
  return d;
}
const QueryDescriptor kNumberQuery = number_query();

}  // namespace

FieldTestState Ftd;

namespace {

// What the window and the status item show stays here while it is on the screen.
char g_line_shown[FTD_TEXT_CHARS + 1] = {};
alignas(2) std::array<std::uint8_t, 2 * 3 + 2> g_number_shown{};

}  // namespace

void ftd_line_window_show(const char* text) {
  if (text == nullptr) {
    win_show(WIN_FIELD_TEST, nullptr);
    return;
  }
  std::snprintf(g_line_shown, sizeof g_line_shown, "%s", text);
  win_show(WIN_FIELD_TEST, g_line_shown);
}

void ftd_number_status_show(const char* two_digits) {
  if (two_digits == nullptr) {
    status_item_clear(FTD_STATUS_ITEM);
    return;
  }
  // Clearing first leaves zeros behind the digits as the terminator, and no old second digit when
  // the new string has one character.
  g_number_shown.fill(0);
  for (std::size_t i = 0; i < 2 && two_digits[i] != '\0'; ++i) {
    const Ucs2Char c = static_cast<std::uint8_t>(two_digits[i]);
    std::memcpy(g_number_shown.data() + 2 * i, &c, sizeof c);
  }
  status_item_set(FTD_STATUS_ITEM, reinterpret_cast<std::uintptr_t>(text_make_inline(g_number_shown.data())));
}

void field_test_hooks_set(const FieldTestHooks& hooks) { g_hooks = hooks; }
void field_test_reset() { Ftd = FieldTestState{}; }

void ftd_trace(const char* name) {
  if (g_hooks.print != nullptr) g_hooks.print(name);
}

// With execute, value is a display number: 0 turns the display off and 25 becomes 10. Without it,
// value is a command, so the same 0 means next. Scrolling skips 0: next goes from 10 or 0 to 1,
// previous from 1 or 0 to 10. FTD_HELP leaves the number alone.
void ftd_set(std::uint8_t value, bool execute, std::uint16_t help) {
  ftd_trace("FIELD_TEST_SET");
  Ftd.help = help;
  Ftd.execute = execute;
  if (execute) {
    Ftd.number = value < FTD_DISPLAYS + 1 ? value : FTD_DISPLAYS;
  } else if (value == FTD_NEXT) {
    Ftd.number = Ftd.number >= FTD_DISPLAYS ? 1 : static_cast<std::uint8_t>(Ftd.number + 1);
  } else if (value == FTD_PREVIOUS) {
    Ftd.number = Ftd.number < 2 ? FTD_DISPLAYS : static_cast<std::uint8_t>(Ftd.number - 1);
  } else if (value == FTD_OFF) {
    Ftd.number = 0;
  }
  if (g_hooks.trace != nullptr) {
    char line[40];
    std::snprintf(line, sizeof line, "test_display_status %d\n", Ftd.number);
    g_hooks.trace(line);
  }
  if (execute) {
    ftd_trace("FTD_FIELD_TEST_EXECUTE");
  } else {
    ftd_trace("FTD_FIELD_TEST_DISPLAY");
    ftd_trace(value == FTD_NEXT ? "FTD_SCROLL_NEXT" : "FTD_SCROLL_PREV");
  }
}

const char* ftd_text_get(std::uint8_t* number) {
  ftd_trace("FIELD_TEST_DISPLAY");
  *number = Ftd.number;
  if (Ftd.number == 0) return nullptr;
  if (Ftd.help != 0) {
    std::snprintf(Ftd.text, sizeof Ftd.text, "%s", kHelpLine);
    Ftd.text[kNumberAt] = digit(Ftd.number);
  } else {
    // Advancing before writing makes the first digit after a reset 1; after 9 comes 0.
    Ftd.tick = static_cast<std::uint8_t>((Ftd.tick + 1) % 10);
    std::snprintf(Ftd.text, sizeof Ftd.text, "%s", kNormalLine);
    Ftd.text[kNumberAt] = digit(Ftd.number);
    Ftd.text[kTickAt] = digit(Ftd.tick);
  }
  return Ftd.text;
}

void ftd_show() {
  std::uint8_t number = 0;
  const char* text = ftd_text_get(&number);
  if (text != nullptr) {
    // The status item has room for both digits, so display 10 reads 10 here though the line shows
    // only 0.
    char two[3] = {digit(number / 10), digit(number), '\0'};
    if (g_hooks.line_show != nullptr) g_hooks.line_show(text);
    if (g_hooks.number_show != nullptr) g_hooks.number_show(two);
    if (g_hooks.timer_start != nullptr) g_hooks.timer_start(FTD_TIMER, FTD_REFRESH_TICKS);
  } else {
    if (g_hooks.number_show != nullptr) g_hooks.number_show(nullptr);
    if (g_hooks.line_show != nullptr) g_hooks.line_show(nullptr);
  }
}

void field_test_event(std::uint16_t code) {
  switch (code) {
    case 3350: break;
    case 3351: ftd_set(FTD_NEXT, false, ui_word(UI_WORD_FTD_HELP)); break;
    case 3352: ftd_set(FTD_PREVIOUS, false, ui_word(UI_WORD_FTD_HELP)); break;
    case 3353:
      // Flipped before ftd_set, so that the new mode reaches Ftd.help, by which ftd_text_get picks
      // the line.
      ui_word(UI_WORD_FTD_HELP) = ui_word(UI_WORD_FTD_HELP) != 0 ? 0 : 1;
      ftd_set(FTD_HELP, false, ui_word(UI_WORD_FTD_HELP));
      break;
    default: return;
  }
  ftd_show();
}

void field_test_sim_start() {
  ftd_set(FTD_OFF, false, ui_word(UI_WORD_FTD_HELP));
  ui_word(UI_WORD_FTD_ON) = 0;
  ftd_show();
}

std::uint16_t ftd_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      g_query_buffer = {static_cast<std::uint8_t>(digit(Ftd.number / 10)), static_cast<std::uint8_t>(digit(Ftd.number)), 0, 0};
      query_open(g_query_buffer.data(), &kNumberQuery);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE: {
      const unsigned n = static_cast<unsigned>(std::strtoul(reinterpret_cast<const char*>(g_query_buffer.data()), nullptr, 10));
      // Limited to 255 before narrowing: a typed 256 would otherwise wrap to 0 and switch the
      // display off. ftd_set then brings the value down to 10. An empty entry parses as 0, which
      // means off.
      const std::uint8_t value = static_cast<std::uint8_t>(n > 255 ? 255 : n);
      ui_word(UI_WORD_FTD_ON) = value != 0 ? 1 : 0;
      ftd_set(value, true, ui_word(UI_WORD_FTD_HELP));
      ftd_show();
      return APPL_CLOSE_DONE;
    }
    case APPL_LEAVE_REQ:
    case 1402:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t ftd_stub_handler(std::uint16_t code) { return code == APPL_ENTER ? APPL_LEAVE_OK : code; }

void field_test_install() {
  appl_handler_set(63, ftd_handler);
  appl_handler_set(107, ftd_stub_handler);
  appl_handler_set(108, ftd_stub_handler);
}
