/*
 * Drives the screens that set the time and the date, and the organiser's menu. Each handler takes
 * one event code, answers with what the application should do next, and hands back codes it does
 * not know. Setting the time goes from a text query through parsing and, in 12-hour mode, an am/pm
 * menu, before the clock is written. The date query leaves its result in shared storage, which the
 * date screen reads when it resumes. The edited texts live in file-level objects because they must
 * last from one event to the next, and clock_apps_install must fill the menus and register the
 * handlers first.
 */
#include "mmi/apps/clock/clock_apps.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/clock/alarm_apps.h"
#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/apps/clock/countdown_apps.h"
#include "mmi/apps/clock/reminder_apps.h"
#include "mmi/apps/clock/stopwatch_apps.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/text_id.h"

namespace {

// Length of a time such as 10:08; buffers add one byte for the terminator.
constexpr std::uint16_t kTimeChars = 5;
constexpr std::uint16_t kTextPrompt = 1202, kTextPromptFirst = 1205;
constexpr std::uint16_t kTextBadTime = 541, kTextTimeSet = 1211, kTextNotSet = 1210, kTextSetClock = 1207;
constexpr std::uint8_t kNoteError = 2, kNoteDone = 68;
constexpr std::uint8_t kSoftkeys = 74;

// The query editor edits this buffer in place and the handlers read it on later events, so it
// cannot be a local.
struct SetTime {
  std::array<std::uint8_t, kTimeChars + 1> text{};
  QueryDescriptor query{};
};
SetTime st;

constexpr std::uint16_t kTextBadDate = 540, kTextDateSet = 535, kTextSetDate = 1206;
constexpr std::uint8_t kNoteInfo = 3;

// date is how date_query_handler hands its result to set_date_handler. It is written only after a
// successful parse, so it keeps the previous value when a query is cancelled.
struct DateQuery {
  std::array<std::uint8_t, CLOCK_TEXT_MAX> text{};
  QueryDescriptor query{};
  DateTime date{2050, 1, 1, 0, 0, 0};
};
DateQuery dq;

// The query editor names the year's place in bits 0-3, two or four digits by a flag.
void date_layout_to_query(std::uint16_t layout) {
  // The top four bits hold the place of a two-digit year and the low four that of a four-digit
  // one, with 0xF for the one not in use. For example 0xF012 and 0x201F both become 0x0012, and
  // only the flag set below tells them apart.
  const std::uint16_t yy = layout >> 12 & 0xF, yyyy = layout & 0xF;
  query_date_layout_set(static_cast<std::uint16_t>((layout & 0x0FF0) | (yy != 0xF ? yy : yyyy)));
  query_year4_set(yy == 0xF);
}

// Opens the query on whatever dq.text holds, so a rejected date stays there to be corrected. bad
// is CLOCK_PARSE_OK or the place where parsing failed.
void date_query_open(std::uint8_t bad) {
  const std::uint16_t layout = clock_date_layout();
  QueryDescriptor& q = dq.query;
  // Cleared on each opening so nothing is left over from the last one.
  q = {};
  // Two separators plus six or eight digits: 06.05.30 or 06.05.2030.
  q.max_length = (layout >> 12 & 0xF) == 0xF ? 10 : 8;
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = QUERY_ACCEPT_SELECT;  // the softkeys' Select
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_DATE | QUERY_F8_CURSOR_START;
  q.softkeys_empty = kSoftkeys;
  date_layout_to_query(layout);
  query_open_ex(dq.text.data(), &q, QUERY_EVENT_COMPLETE);
  // Done after opening, because the query itself opens with the cursor at the start.
  if (bad != CLOCK_PARSE_OK) query_cursor_set(bad);
}

// Puts an event in the queue, to be handled after the current handler has returned. A caller that
// passes an argument also passes a count of 1.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }

// The am/pm menu: its entries answer 1722 with the choice.
constexpr std::uint16_t kTextAmPmTitle = 908;
// Entry 0 is the title and is left out of the menu's count, so two choices need three entries.
// clock_apps_install fills them.
MenuEntry am_pm_items[3];
const MenuDescriptor am_pm_menu = {am_pm_items, 2, MENU_A_LIST_VIEW, 0, 0, nullptr};

// The organiser's entries: the alarm clock, the clock in idle, the time, the countdown, the stopwatch, the reminders.
constexpr std::uint16_t kTextOrganiser = 1346, kTextAlarmClock = 832, kTextClockDisplay = 1197, kTextSetTime = 1204;
constexpr std::uint16_t kApplAlarmClock = 126, kApplClockDisplay = 130;
constexpr std::uint16_t kTextCountdown = 683, kTextStopwatch = 1570, kTextReminders = 299;
// Title plus six choices. The descriptor below points at this array, so a new entry needs a larger
// array, a higher count and a line in clock_apps_install.
MenuEntry organiser_items[7];
const MenuDescriptor organiser_menu = {organiser_items, 6, MENU_A_LIST_VIEW, 0, 0, nullptr};

// Opens the time query over st.text, which must already hold the time, the dashes or the rejected
// input.
void time_query_open() {
  QueryDescriptor& q = st.query;
  q = {};
  q.max_length = kTimeChars;
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = QUERY_ACCEPT_SELECT;  // the softkeys' Select
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_TIME | QUERY_F8_CURSOR_START;  // typed over from the first digit
  q.prompt = text_ref(ui_word(UI_WORD_CLOCK_STARTED) == 0 ? kTextPromptFirst : kTextPrompt);
  q.softkeys_empty = kSoftkeys;
  // The query is in 24-hour form even when the clock shows 12 hours; am or pm is asked for
  // afterwards.
  query_time_layout_set(CLOCK_LAYOUT_24H);
  query_open_ex(st.text.data(), &q, QUERY_EVENT_COMPLETE);
  TimeOfDay t{};
  // Parsed only to find the first bad place; the time itself is dropped. Dashes or a rejected
  // 25:00 move the cursor there, while a valid time leaves it at the start.
  const std::uint8_t bad = clock_time_parse(reinterpret_cast<const char*>(st.text.data()), &t, CLOCK_LAYOUT_24H);
  if (bad != CLOCK_PARSE_OK) query_cursor_set(bad);
}

// Handles the finished query. A bad text brings a note and the same query again; a good one goes
// to time_set through EV_TIME_AMPM, either straight away or from the am/pm menu.
std::uint16_t time_taken() {
  TimeOfDay t{};
  if (clock_time_parse(reinterpret_cast<const char*>(st.text.data()), &t, CLOCK_LAYOUT_24H) != CLOCK_PARSE_OK) {
    clock_note(kNoteError, kTextBadTime);
    raise(EV_TIME_QUERY);
    return APPL_HANDLED;
  }
  if (ui_word(UI_WORD_CLOCK_12H) == 1) {
    // Hours 1 to 12 are ambiguous in 12-hour mode, so the user has to choose. Hour 0 and hours 13
    // to 23 can only be 24-hour times.
    if (t.hour >= 1 && t.hour <= 12) {
      // Preselected by the current time.
      const std::int32_t now = clock_time_now();
      // Seconds since midnight against 43200: 13:00 gives 46800, so pm is preselected. The unset
      // value is tested first because it is not a time to calculate with; it preselects am.
      const bool pm = now != CLOCK_UNSET && (now - clock_day_of(now)) >= 12 * 3600;
      menu_open(&am_pm_menu, pm ? 2 : 1, 0xFFFF);
      return APPL_HANDLED;
    }
    ui_word(UI_WORD_CLOCK_12H) = 0;  // a 24-hour time typed: the clock follows
    clock_settings_changed();
  }
  // Choice 0 means neither am nor pm, so the hour is used as typed.
  raise(EV_TIME_AMPM, 1, 0);
  return APPL_HANDLED;
}

// Writes the clock from the typed text. The text is parsed again because it is all that is kept
// between the query and the am/pm choice.
std::uint16_t time_set(std::uint8_t choice) {
  TimeOfDay t{};
  if (clock_time_parse(reinterpret_cast<const char*>(st.text.data()), &t, CLOCK_LAYOUT_24H) != CLOCK_PARSE_OK)
    return APPL_HANDLED;
  // Choice 1 turns 12:15 into 00:15 and choice 2 turns 01:30 into 13:30.
  clock_12h_adjust(&t, choice);
  // Read before the clock is written: the old value supplies the day, and further down it tells
  // whether the clock was unset.
  const std::int32_t now = clock_time_now();
  // An unset clock starts on 1 January 2002.
  const std::int64_t day = now == CLOCK_UNSET ? clock_from_datetime({2002, 1, 1, 0, 0, 0}) : clock_day_of(now);
  // The new time starts on a whole minute of the same day: 10:08 adds 36000 + 480 seconds to
  // midnight.
  clock_time_set(static_cast<std::int32_t>(day + t.hour * 3600 + t.minute * 60));
  if (ui_word(UI_WORD_CLOCK_STARTED) == 0) {
    // A clock that ran before (the PC's time) counts as started once the user sets it.
    ui_word(UI_WORD_CLOCK_STARTED) = 1;
    clock_settings_changed();
  }
  clock_note(kNoteDone, kTextTimeSet);
  // The day used for an unset clock is only a starting point, so the date screen follows.
  if (now == CLOCK_UNSET) raise(APPL_START, 1, APPL_SET_DATE);
  return APPL_CLOSE_DONE;
}

// Leaving is allowed in every case. If there is still no time, the clock is marked as not started,
// so the next query shows the first-time prompt.
std::uint16_t leave() {
  if (clock_time_now() != CLOCK_UNSET) return APPL_LEAVE_OK;
  clock_note(kNoteError, kTextNotSet);
  if (ui_word(UI_WORD_CLOCK_STARTED) != 0) {
    const ClockHooks& h = clock_hooks();
    // Hooks are optional, so each is tested before it is called.
    if (h.rtc_stop) h.rtc_stop();
    ui_word(UI_WORD_CLOCK_STARTED) = 0;
    // An alarm cannot stay on without a clock. Passing the unset value clears both its state and
    // its armed time.
    if (ui_word(UI_WORD_ALARM_STATE) != ALARM_OFF)
      alarm_time_set(CLOCK_UNSET);
    else
      clock_settings_changed();
  }
  return APPL_LEAVE_OK;
}

}  // namespace

const MenuDescriptor& clock_am_pm_menu() { return am_pm_menu; }

const char* set_time_text() { return reinterpret_cast<const char*>(st.text.data()); }

// Entering prepares the text and raises EV_TIME_QUERY, the same event that a bad time raises, so
// first attempt and retry share one path.
std::uint16_t set_time_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      const std::int32_t now = clock_time_now();
      char text[CLOCK_TEXT_MAX];
      if (now == CLOCK_UNSET) {
        // Turns the time template into dashes, giving --:-- as the text to type over.
        clock_template_mask(clock_text(TEXT_TIME_TEMPLATE), text, sizeof text);
        // Without a time the date cannot be relied on either, so clock_ready will ask for it
        // again.
        ui_word(UI_WORD_DATE_SET) = 0;
      } else {
        const DateTime d = clock_to_datetime(now);
        clock_time_format({d.hour, d.minute, 0}, text, CLOCK_LAYOUT_24H, ':');
      }
      // Cut to five characters, which with the terminator fills the buffer exactly.
      std::snprintf(reinterpret_cast<char*>(st.text.data()), st.text.size(), "%.5s", text);
      raise(EV_TIME_QUERY);
      return APPL_HANDLED;
    }
    case EV_TIME_QUERY:
      time_query_open();
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      return time_taken();
    case EV_TIME_AMPM:
      return time_set(static_cast<std::uint8_t>(UiEventArgs.arg[0]));
    case APPL_LEAVE_REQ:
      return leave();
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// The time is checked before the date because the date screen refuses to work on an unset clock.
// Only the first missing one is asked for, so one call starts at most one screen.
bool clock_ready() {
  if (clock_time_now() == CLOCK_UNSET) {
    clock_note(kNoteError, kTextSetClock);
    raise(APPL_START, 1, APPL_SET_TIME);
    return false;
  }
  if (ui_word(UI_WORD_DATE_SET) == 0) {
    clock_note(kNoteError, kTextSetDate);
    raise(APPL_START, 1, APPL_SET_DATE);
    return false;
  }
  return true;
}

// Entering goes through clock_ready, and if that starts a setting screen the menu is not opened.
// Coming back from another screen opens the menu directly.
std::uint16_t organiser_handler(std::uint16_t code) {
  if (code == APPL_LEAVE_REQ) return APPL_LEAVE_OK;
  if (code == APPL_BACK) return APPL_CLOSE_BACKSTEP;
  if (code == APPL_RESUME) {
    menu_open(&organiser_menu, 1, 0xFFFF);
    return APPL_HANDLED;
  }
  if (code != APPL_ENTER) return code;
  if (!clock_ready()) return APPL_HANDLED;
  // The reminder list is not there yet: the clock's own screens.
  menu_open(&organiser_menu, 1, 0xFFFF);
  return APPL_HANDLED;
}

const char* date_query_text() { return reinterpret_cast<const char*>(dq.text.data()); }
DateTime date_query_result() { return dq.date; }

std::uint16_t date_query_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      const std::int32_t now = clock_time_now();
      char text[CLOCK_TEXT_MAX];
      if (now == CLOCK_UNSET) {
        clock_template_mask(clock_text(TEXT_DATE_TEMPLATE), text, sizeof text);
      } else {
        clock_date_format(clock_to_datetime(now), text, clock_date_layout(), '.');
      }
      std::snprintf(reinterpret_cast<char*>(dq.text.data()), dq.text.size(), "%s", text);
      date_query_open(CLOCK_PARSE_OK);
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE: {
      // Starts as the current date and time, so whatever the parser does not write keeps its
      // present value.
      DateTime d = clock_to_datetime(clock_time_now());
      const std::uint8_t bad = clock_date_parse_default(date_query_text(), &d, clock_date_layout());
      if (bad != CLOCK_PARSE_OK) {
        clock_note(kNoteError, kTextBadDate);
        // Reopened on the rejected text, with the cursor where parsing failed.
        date_query_open(bad);
        return APPL_HANDLED;
      }
      dq.date = d;
      return APPL_CLOSE_DONE;
    }
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Has no input of its own: it starts the date query application and does its work when that one
// closes.
std::uint16_t set_date_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (clock_time_now() == CLOCK_UNSET) {
        clock_note(kNoteError, kTextSetClock);
        raise(APPL_START, 1, APPL_SET_TIME);
        // Closes itself after starting the time screen. time_set starts the date screen again once
        // an unset clock has been given a time.
        return APPL_CLOSE_BACKSTEP;
      }
      raise(APPL_START, 1, APPL_DATE_QUERY);
      return APPL_HANDLED;
    case APPL_RESUME: {
      // For any other ending dq.date is not this query's answer, so nothing is written.
      if (UiEventArgs.arg[0] != APPL_RESUME_DONE) return APPL_CLOSE_BACKSTEP;
      const std::int32_t now = clock_time_now();
      if (now == CLOCK_UNSET) return APPL_CLOSE_BACKSTEP;
      DateTime d = dq.date;
      // The clock hook and the alarm sum below both need the midnight of the new day.
      d.hour = d.minute = d.second = 0;
      const auto day = static_cast<std::int32_t>(clock_from_datetime(d));
      const ClockHooks& h = clock_hooks();
      if (h.rtc_date_set) h.rtc_date_set(day);
      // Re-armed from the new midnight plus the old time of day, for example 34860 seconds for
      // 09:41. now was read before the date changed, so the sum does not depend on what the hook
      // did.
      if (ui_word(UI_WORD_ALARM_STATE) != ALARM_OFF) alarm_arm(day + (now - clock_day_of(now)));
      clock_note(kNoteInfo, kTextDateSet);
      // From here on clock_ready lets the organiser open.
      ui_word(UI_WORD_DATE_SET) = 1;
      clock_settings_changed();
      return APPL_CLOSE_DONE;
    }
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Must run before either menu is opened and before any of these applications is started.
void clock_apps_install() {
  am_pm_items[0] = {text_ref(kTextAmPmTitle), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  // The values 1 and 2 arrive as the event's argument and become time_set's choice. They also
  // match the entries' positions, which time_taken uses to preselect one.
  am_pm_items[1] = {text_ref(TEXT_AM), 1, MENU_NO_ICON, EV_TIME_AMPM, 0, 0, MENU_NO_ANIMATION};
  am_pm_items[2] = {text_ref(TEXT_PM), 2, MENU_NO_ICON, EV_TIME_AMPM, 0, 0, MENU_NO_ANIMATION};
  organiser_items[0] = {text_ref(kTextOrganiser), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  // For entries with MENU_EVENT_START the value is the number of the application to start.
  organiser_items[1] = {text_ref(kTextAlarmClock), kApplAlarmClock, MENU_NO_ICON, MENU_EVENT_START, 0, 0, MENU_NO_ANIMATION};
  organiser_items[2] = {text_ref(kTextClockDisplay), kApplClockDisplay, MENU_NO_ICON, MENU_EVENT_START, 0, 0,
                        MENU_NO_ANIMATION};
  organiser_items[3] = {text_ref(kTextSetTime), APPL_SET_TIME, MENU_NO_ICON, MENU_EVENT_START, 0, 0, MENU_NO_ANIMATION};
  organiser_items[4] = {text_ref(kTextCountdown), APPL_COUNTDOWN_MENU, MENU_NO_ICON, MENU_EVENT_START, 0, 0,
                        MENU_NO_ANIMATION};
  organiser_items[5] = {text_ref(kTextStopwatch), APPL_STOPWATCH, MENU_NO_ICON, MENU_EVENT_START, 0, 0,
                        MENU_NO_ANIMATION};
  organiser_items[6] = {text_ref(kTextReminders), APPL_REMINDERS_MENU, MENU_NO_ICON, MENU_EVENT_START, 0, 0,
                        MENU_NO_ANIMATION};
  appl_handler_set(APPL_DATE_QUERY, date_query_handler);
  appl_handler_set(APPL_SET_DATE, set_date_handler);
  appl_handler_set(APPL_SET_TIME, set_time_handler);
  appl_handler_set(APPL_ORGANISER, organiser_handler);
  alarm_apps_install();
  countdown_apps_install();
  stopwatch_apps_install();
  reminder_apps_install();
}
