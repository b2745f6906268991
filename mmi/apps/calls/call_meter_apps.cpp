/*
 * Runs three applications: the current line's call timers, the clearing of those timers, and the
 * warranty data with its purchase date. Each handler acts on the event codes it knows and returns
 * others unchanged. Both menus send an entry's value as the event's argument, and texts built here
 * share one buffer and one window, so a new value replaces the last. The clearing entry starts an
 * application of its own, which learns the line through g_clear_line. The install call must come
 * before a menu opens, as it fills the entries.
 */
#include "mmi/apps/calls/call_meter_apps.h"

#include <array>
#include <cstdio>

#include "mmi/apps/calls/call_guards.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_timers.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ui_key_events.h"
#include "platform/lib/ucs2.h"

namespace {

// Each hook may be null and is tested before use: an unset read makes records look not set, an
// unset write refuses the date, and an unset save is skipped.
CallMeterAppHooks g_hooks;

constexpr std::uint16_t EV_TIMER_VALUE = 2200;  // an entry's value, and each second of a call
constexpr std::uint16_t EV_PRODUCT_VALUE = 1707, EV_PURCHASE_TYPED = 1704;
constexpr std::uint16_t EV_PRODUCT_BUSY = 1705, EV_PRODUCT_DONE = 1706;
constexpr std::uint16_t APPL_CODE_PROMPT = 8;
constexpr std::uintptr_t CODE_PROMPT_OK = 32;  // the code prompt's value when the code was right
constexpr int UI_WORD_MENU_ENTRY = 63, UI_WORD_TIMERS_SHOWN = 112, UI_WORD_LINE = 123;
constexpr std::uint8_t kNoteInfo = 0, kNoteDone = 3;
constexpr std::uint8_t WIN_PRODUCT_BUSY = 44;

constexpr std::uint16_t kTextTimers = 1083, kTextLastCall = 1084, kTextAllCalls = 1085, kTextReceived = 1086,
                        kTextDialled = 1087, kTextClearTimers = 1089;
constexpr std::uint16_t kTextWarranty = 1141, kTextSerial = 1142, kTextMade = 1143, kTextPurchased = 1145,
                        kTextRepaired = 1146, kTextLifeTimer = 1147;
constexpr std::uint16_t kTextDuringCall = 560, kTextTimersReset = 1605;
constexpr std::uint16_t kTextNotSet = 27, kTextDateSaved = 28, kTextInvalidDate = 21, kTextPurchasePrompt = 32,
                        kTextPleaseWait = 31;
// What 1706 shows by its result: 0-4.
constexpr std::array<std::uint16_t, 5> kProductResultTexts = {33, 35, 20, 1607, 24};

// The warranty entries' ids beside the serial number's, which the menu values know (showing
// nothing where this screen shows "not set").
constexpr std::uintptr_t ENTRY_SERIAL = 9268, ENTRY_MADE = 9269, ENTRY_PURCHASED = 9270, ENTRY_REPAIRED = 9271,
                         ENTRY_LIFE_TIMER = 9272;
constexpr std::size_t kDateChars = 4;
// Longest record text kept; the buffers add one byte for the terminator.
constexpr std::size_t kRecordChars = 20;

MenuEntry entry(std::uint16_t text, std::uintptr_t value, std::uint16_t event) {
  return {text_ref(text), value, MENU_NO_ICON, event, 0, MENU_ITEM_SHOW_VALUE, MENU_NO_ANIMATION};
}

// Both menus show one entry at a time with its value below it.
std::array<MenuEntry, 6> g_timer_items;
// The items pointer stays null until menus_build sets it. The count of 5 leaves out the heading in
// element 0, and highlight reports are asked for because word 63 is kept from them.
MenuDescriptor g_timers_menu = {nullptr, 5, 0, MENU_B_REPORT_HIGHLIGHT, 0, nullptr};
std::array<MenuEntry, 6> g_warranty_items;
MenuDescriptor g_warranty_menu = {nullptr, 5, 0, 0, 0, nullptr};

void menus_build() {
  g_timer_items = {{entry(kTextTimers, 0, MENU_EVENT_NONE), entry(kTextLastCall, TIMER_LAST, EV_TIMER_VALUE),
                    entry(kTextAllCalls, TIMER_ALL, EV_TIMER_VALUE),
                    entry(kTextReceived, TIMER_RECEIVED, EV_TIMER_VALUE),
                    entry(kTextDialled, TIMER_DIALLED, EV_TIMER_VALUE),
                    entry(kTextClearTimers, APPL_TIMERS_CLEAR, MENU_EVENT_START)}};
  // The clearing entry has no value to show, so the flag that entry() gives every item is taken
  // off again.
  g_timer_items[5].flags = 0;
  g_timers_menu.items = g_timer_items.data();
  g_warranty_items = {{entry(kTextWarranty, 0, MENU_EVENT_NONE), entry(kTextSerial, ENTRY_SERIAL, EV_PRODUCT_VALUE),
                       entry(kTextMade, ENTRY_MADE, EV_PRODUCT_VALUE),
                       entry(kTextPurchased, ENTRY_PURCHASED, EV_PRODUCT_VALUE),
                       entry(kTextRepaired, ENTRY_REPAIRED, EV_PRODUCT_VALUE),
                       entry(kTextLifeTimer, ENTRY_LIFE_TIMER, EV_PRODUCT_VALUE)}};
  g_warranty_menu.items = g_warranty_items.data();
}

// Arguments are counted from 1 here, so arg(1) is element 0; arg(0) would index outside the array.
std::uintptr_t arg(std::size_t n) { return UiEventArgs.arg[n - 1]; }
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }

void note(std::uint16_t text, std::uint8_t kind) {
  ui_event_raise(ui_event_word(550, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// Only the low byte counts, and any value but 1 means the first line.
std::uint8_t current_line() { return (ui_word(UI_WORD_LINE) & 0xFF) == 1 ? 1 : 0; }

// Window 39's text: an inline reference over UCS-2, kept until the next value.
std::array<std::uint8_t, 2 * (kRecordChars + 2)> g_value{};
// The 44 bytes of g_value hold two marks, 20 characters of two bytes and a two-byte terminator.
// The window is given a reference into that buffer, so it has to be static.
void value_show(const std::string& text) {
  win_show(WIN_MENU_CURRENT_TEXT, text_inline_write_latin1(g_value.data(), g_value.size(), text.c_str()));
}

// True only for a record that was read and is not empty. The buffer is cleared first and its last
// byte forced to 0, so it holds a terminated string in every case.
bool record_read(std::uint8_t record, std::array<char, kRecordChars + 1>& out) {
  out.fill(0);
  if (g_hooks.product_record_read == nullptr) return false;
  if (g_hooks.product_record_read(record, out.data(), out.size()) != PRODUCT_RECORD_OK) return false;
  out.back() = 0;
  return out[0] != 0;
}

// Application 21's line, remembered when the menu starts it.
std::uint8_t g_clear_line = 0;
// Set while the code prompt's answer is awaited, which tells a resume after the prompt from any
// other.
bool g_clear_asked = false;

// Application 10's purchase date as typed.
std::array<std::uint8_t, kDateChars + 1> g_typed{};
bool g_busy = false;  // between 1705 and 1706: keys are kept

// Select (840) ends the entry.
const QueryDescriptor kPurchaseQuery = {kDateChars, WIN_QUERY_NUMBER, 840, 0, QUERY_F7_CLOSE_WINDOW,
                                        QUERY_F8_DIGITS_ONLY, 0, text_ref(kTextPurchasePrompt), 0, 0, 0};

// Clearing the buffer makes the editor start empty, also after a refused date. The editor is given
// g_typed itself, which is where the handler looks when the typed event arrives.
void purchase_query_open() {
  g_typed.fill(0);
  query_open_ex(g_typed.data(), &kPurchaseQuery, EV_PURCHASE_TYPED);
}

// Does no checking, so digits() must have accepted the string first.
int two_digits(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }
// True for exactly n digits. A shorter string fails at its terminator, which is below '0', so
// nothing past its end is read: "051" stops at index 3.
bool digits(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return s[n] == 0;
}

}  // namespace

void call_meter_app_hooks_set(const CallMeterAppHooks& hooks) { g_hooks = hooks; }

// A duration of 0:01:05 gives 65. Whether calls are up is passed along so that a running call can
// count.
std::uint32_t call_timer_shown_seconds(std::uint8_t kind) {
  const Duration d = call_timer_get(current_line(), kind, calls_exist());
  return d.hours * 3600u + d.minutes * 60u + d.seconds;
}

std::string life_timer_text(const LifeTimer& t) {
  char text[16];
  // Two digits are a minimum and not a limit: 7 hours 5 minutes gives "07:05", and 271 hours keep
  // all three digits.
  std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(t.hours), static_cast<unsigned>(t.minutes));
  return text;
}

bool purchase_date_valid(const char* typed, const char* manufactured) {
  if (typed == nullptr || !digits(typed, kDateChars)) return false;
  const int month = two_digits(typed), year = two_digits(typed + 2);
  // Month 00 is no month either.
  if (month < 1 || month > 12) return false;
  if (manufactured == nullptr || !digits(manufactured, kDateChars)) return true;  // nothing to compare with
  const int made_month = two_digits(manufactured), made_year = two_digits(manufactured + 2);
  // With made year 72, a typed 01 differs by 71 and passes as the next century, while 02 differs
  // by 70 and is refused.
  if (year < made_year) return made_year - year > 70;  // the next century
  // Made in 05, a purchase in 75 is 70 years on and passes; 76 is refused.
  if (year > made_year) return year - made_year < 71;
  // In the same year the month decides, and the month of manufacture itself is accepted.
  return month >= made_month;
}

// True means window 39 has been filled, if only with "not set". On false nothing was shown, and
// the caller can try another screen's values.
bool warranty_value_show(std::uint16_t event, std::uintptr_t id) {
  if (event != EV_PRODUCT_VALUE) return false;
  std::array<char, kRecordChars + 1> text{};
  switch (id) {
    case ENTRY_SERIAL:
    case ENTRY_MADE:
    case ENTRY_PURCHASED:
    case ENTRY_REPAIRED: {
      // Works because entry ids and record numbers run in the same order without gaps: 9270 - 9268
      // + 1 = 3, the purchase date.
      const auto record = static_cast<std::uint8_t>(PRODUCT_SERIAL + (id - ENTRY_SERIAL));
      if (record_read(record, text))
        value_show(text.data());
      else
        win_show(WIN_MENU_CURRENT_TEXT, text_ref(kTextNotSet));
      return true;
    }
    case ENTRY_LIFE_TIMER:
      value_show(life_timer_text(life_timer_get(calls_exist(), current_line())));
      return true;
    default:
      return false;
  }
}

std::uint16_t call_timers_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // The stored durations are loaded before the menu opens, since opening it already shows the
      // first entry's value.
      call_timers_load();
      ui_word(UI_WORD_TIMERS_SHOWN) = 0;
      [[fallthrough]];
    case APPL_RESUME: {
      // A static menu starts at the entry of the value given: kinds 0-3, then the clearing.
      const std::uint16_t n = code == APPL_RESUME ? ui_word(UI_WORD_MENU_ENTRY) : 1;
      // Word 63 counts entries from 1 and timer kinds from 0: a resume with 2 reopens at kind 1,
      // while 5 or anything out of range lands on the clearing entry.
      menu_open(&g_timers_menu, n >= 1 && n <= 4 ? n - 1 : APPL_TIMERS_CLEAR, 0xFFFF);
      return APPL_HANDLED;
    }
    case MENU_EVENT_HIGHLIGHT:
      // The entry by its value: kinds 0-3 are entries 1-4, the clearing entry 5.
      ui_word(UI_WORD_MENU_ENTRY) = static_cast<std::uint16_t>(arg(1) <= TIMER_DIALLED ? arg(1) + 1 : 5);
      return code;
    case EV_TIMER_VALUE: {
      // Select on an entry left the menu: it comes back with the value.
      if (UiEventArgs.count >= 1) {
        menu_activate();
        return APPL_HANDLED;
      }
      // A second of a call: the value again.
      const std::uint16_t n = ui_word(UI_WORD_MENU_ENTRY);
      // On the clearing entry a tick writes nothing, as there is no timer to show. For the others
      // 7200 seconds become "02:00:00".
      if (n >= 1 && n <= 4) {
        char text[16];
        const std::uint32_t s = call_timer_shown_seconds(static_cast<std::uint8_t>(n - 1));
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(s / 3600),
                      static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
        value_show(text);
      }
      return APPL_HANDLED;
    }
    case MENU_EVENT_START:
      // The line is fixed when the clearing starts, so a change of line during the code prompt
      // cannot move the reset to other timers.
      if (arg(1) == APPL_TIMERS_CLEAR) g_clear_line = current_line();
      return code;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t timers_clear_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // Checked before the code is asked, so a user in a call is not made to type it for nothing.
      if (calls_exist()) {
        note(kTextDuringCall, kNoteInfo);
        return APPL_CLOSE;
      }
      g_clear_asked = true;
      raise(APPL_START, 1, APPL_CODE_PROMPT);
      return APPL_HANDLED;
    case APPL_RESUME: {
      if (!g_clear_asked) return APPL_CLOSE;
      // Dropped before the answer is looked at, so one answer is used once whether it is right or
      // wrong.
      g_clear_asked = false;
      // Both must hold: the prompt ended as done, and its value says that the code was right.
      // Otherwise the application closes with the timers untouched.
      if (arg(1) != APPL_RESUME_DONE || arg(3) != CODE_PROMPT_OK) return APPL_CLOSE;
      call_timers_reset(g_clear_line);
      note(kTextTimersReset, kNoteDone);
      if (g_hooks.ui_settings_save != nullptr) g_hooks.ui_settings_save();
      return APPL_CLOSE_DONE;
    }
    case APPL_LEAVE_REQ:
      g_clear_asked = false;
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t warranty_handler(std::uint16_t code) {
  // While the product data is busy the keys wait for its end.
  if (g_busy && (code == UI_KEY_DOWN || code == UI_KEY_UP)) return UI_EVENT_NONE;
  switch (code) {
    case APPL_ENTER:
      g_busy = false;
      [[fallthrough]];
    case APPL_RESUME:
      menu_open(&g_warranty_menu, ENTRY_SERIAL, 0xFFFF);
      return APPL_HANDLED;
    case EV_PRODUCT_VALUE: {
      std::array<char, kRecordChars + 1> set{};
      // Entered once only; Select on any other entry brings the menu back as it was.
      if (arg(1) != ENTRY_PURCHASED || record_read(PRODUCT_PURCHASED, set)) {
        menu_activate();
        return APPL_HANDLED;
      }
      menu_deactivate();
      purchase_query_open();
      return APPL_HANDLED;
    }
    case EV_PURCHASE_TYPED: {
      std::array<char, kRecordChars + 1> made{};
      const char* typed = reinterpret_cast<const char*>(g_typed.data());
      // An unknown manufacturing date is passed as null, which leaves only the month and the
      // digits to check. With no write hook even a good date ends in the same note and a new,
      // empty editor.
      if (!purchase_date_valid(typed, record_read(PRODUCT_MADE, made) ? made.data() : nullptr) ||
          g_hooks.product_record_write == nullptr) {
        note(kTextInvalidDate, kNoteInfo);
        purchase_query_open();
        return APPL_HANDLED;
      }
      // A failed write is treated like a wrong date, so the user stays in the editor and "saved"
      // is not shown.
      if (g_hooks.product_record_write(PRODUCT_PURCHASED, typed) != PRODUCT_RECORD_OK) {
        note(kTextInvalidDate, kNoteInfo);
        purchase_query_open();
        return APPL_HANDLED;
      }
      note(kTextDateSaved, kNoteDone);
      // Reopening at the purchase entry shows the new date at once.
      menu_open(&g_warranty_menu, ENTRY_PURCHASED, 0xFFFF);
      return APPL_HANDLED;
    }
    case EV_PRODUCT_BUSY:
      g_busy = true;
      menu_deactivate();
      win_show(WIN_PRODUCT_BUSY, text_ref(kTextPleaseWait));
      return APPL_HANDLED;
    case EV_PRODUCT_DONE: {
      g_busy = false;
      win_show(WIN_PRODUCT_BUSY, nullptr);
      menu_activate();
      const std::uintptr_t result = arg(1);
      // A result above 4 has no text and passes without a note. Only result 0 gets the "done" kind
      // and saves the settings.
      if (result < kProductResultTexts.size()) note(kProductResultTexts[result], result == 0 ? kNoteDone : kNoteInfo);
      if (result == 0 && g_hooks.ui_settings_save != nullptr) g_hooks.ui_settings_save();
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      // Leaving can come while the data is busy or the editor is open, so the flag, the wait
      // window and the editor are all cleared up here.
      g_busy = false;
      win_show(WIN_PRODUCT_BUSY, nullptr);
      if (query_is_open()) query_close();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

void call_meter_apps_install() {
  // Comes first so that no handler can open a menu whose items pointer is still null.
  menus_build();
  appl_handler_set(APPL_CALL_TIMERS, call_timers_handler);
  appl_handler_set(APPL_TIMERS_CLEAR, timers_clear_handler);
  appl_handler_set(APPL_WARRANTY, warranty_handler);
}
