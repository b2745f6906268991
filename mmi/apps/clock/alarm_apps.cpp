#include "mmi/apps/clock/alarm_apps.h"

#include <array>
#include <cstdio>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/apps/clock/clock_apps.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kNoteError = 2, kNoteInfo = 3, kNoteDone = 68;
constexpr std::uint16_t kTextAlarmTitle = 832, kTextAlarmOn = 448, kTextAlarmOffItem = 449, kTextAlarmOff = 452,
                        kTextAlarmSet = 453, kTextAlarmPrompt = 454, kTextAlarmTime = 457, kTextOnce = 446,
                        kTextWeekdays = 447, kTextBadTime = 541, kTextSetClock = 1207, kTextSetDate = 1206;
constexpr std::uint16_t kTextDisplayTitle = 1197, kTextShow = 1208, kTextHide = 1200, kTextSetTime = 1204,
                        kTextShown = 1209, kTextHidden = 1199;
constexpr std::uint8_t kSoftkeysPrompt = 88, kSoftkeys = 74;
constexpr std::uint16_t EV_SELECT = 840, EV_BACK = 1515;
constexpr std::size_t kWeekdays = 7;
// Monday to Sunday.
constexpr std::array<std::uint16_t, kWeekdays> kWeekdayTexts = {40, 44, 45, 43, 39, 41, 42};
constexpr std::uint16_t kTimeChars = 5;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }

// The alarm screens' own softkeys (set 1) name nothing: their menus bring Select and Back.
MenuEntry entry(std::uint16_t text, std::uintptr_t value, std::uint16_t event) {
  return {text_ref(text), value, MENU_NO_ICON, event, kSoftkeys, 0, MENU_NO_ANIMATION};
}

// 126's menu while an alarm is on, 128's choice and its weekdays, 130's three menus.
std::array<MenuEntry, 3> alarm_items;
const MenuDescriptor alarm_menu = {alarm_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 3> repeat_items;
const MenuDescriptor repeat_menu = {repeat_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, kWeekdays + 1> weekday_items;
const MenuDescriptor weekday_menu = {weekday_items.data(), kWeekdays, MENU_A_LIST_VIEW | MENU_A_MULTI,
                                     MENU_B_MARK_BYTES, 0, nullptr};
std::array<std::uint8_t, kWeekdays> weekday_marks{};
std::array<MenuEntry, 3> display_items;
const MenuDescriptor display_menu = {display_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};

struct AlarmTime {
  std::array<std::uint8_t, kTimeChars + 1> text{};
  QueryDescriptor query{};
  std::int32_t seconds = 0;  // of the day, what 128 arms
};
AlarmTime at;


std::uint16_t alarm_clock_enter() {
  if (ui_word(UI_WORD_ALARM_STATE) == ALARM_OFF) {
    raise(EV_TIME_QUERY);
    return APPL_HANDLED;
  }
  menu_open(&alarm_menu, 1, 0xFFFF);
  return APPL_HANDLED;
}

void alarm_query_open(std::uint8_t bad) {
  QueryDescriptor& q = at.query;
  q = {};
  q.max_length = kTimeChars;
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = QUERY_ACCEPT_SELECT;  // the softkeys' Select
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_TIME | QUERY_F8_CURSOR_START;  // typed over from the first digit
  q.prompt = text_ref(kTextAlarmTime);
  q.softkeys_empty = kSoftkeys;
  query_time_layout_set(CLOCK_LAYOUT_24H);
  query_open_ex(at.text.data(), &q, QUERY_EVENT_COMPLETE);
  if (bad != CLOCK_PARSE_OK) query_cursor_set(bad);
}

// The stored alarm time, or the template's mask when none is stored.
void alarm_text_load() {
  std::uint8_t bytes[3] = {};
  const ClockHooks& h = clock_hooks();
  char text[CLOCK_TEXT_MAX];
  if (h.var_read != nullptr && h.var_read(VAR_ALARM_TIME, bytes, sizeof bytes) && bytes[0] < 24 && bytes[1] < 60)
    clock_time_format({bytes[0], bytes[1], 0}, text, CLOCK_LAYOUT_24H, ':');
  else
    clock_template_mask(clock_text(TEXT_TIME_TEMPLATE), text, sizeof text);
  std::snprintf(reinterpret_cast<char*>(at.text.data()), at.text.size(), "%.5s", text);
}

std::uint16_t alarm_time_taken() {
  TimeOfDay t{};
  const std::uint8_t bad = clock_time_parse(alarm_time_text(), &t, CLOCK_LAYOUT_24H);
  if (bad != CLOCK_PARSE_OK) {
    clock_note(kNoteError, kTextBadTime);
    alarm_query_open(bad);
    return APPL_HANDLED;
  }
  if (ui_word(UI_WORD_CLOCK_12H) == 1 && t.hour >= 1 && t.hour <= 12) {
    menu_open(&clock_am_pm_menu(), 1, 0xFFFF);
    return APPL_HANDLED;
  }
  raise(EV_TIME_AMPM, 1, 0);
  return APPL_HANDLED;
}

std::uint16_t weekdays_taken() {
  if (arg(0) != 1) {
    menu_open(&repeat_menu, 2, 0xFFFF);  // cancelled: back to the choice
    return APPL_HANDLED;
  }
  std::uint16_t mask = 0;
  for (std::size_t i = 0; i < kWeekdays; ++i)
    if (weekday_marks[i] & 1) mask = static_cast<std::uint16_t>(mask | 1u << i);
  ui_word(UI_WORD_ALARM_WEEKDAYS) = mask;
  if (mask == 0) {
    clock_note(kNoteInfo, kTextAlarmOff);
    alarm_time_set(CLOCK_UNSET);
  } else {
    alarm_time_set(at.seconds);
    ui_word(UI_WORD_ALARM_STATE) = ALARM_WEEKDAYS;
    alarm_arm(clock_time_now());
    clock_note(kNoteInfo, kTextAlarmSet);
  }
  clock_settings_changed();
  return APPL_CLOSE_DONE;
}

void prompt_open() {
  win_show(WIN_CONFIRMATION_QUERY_PROMPT, text_ref(kTextAlarmPrompt));
  ui_services().softkey_set_show(kSoftkeysPrompt);
  const ClockHooks& h = clock_hooks();
  if (h.timer_start) h.timer_start(TIMER_ALARM_RING, ALARM_RING_TICKS);
}

void device_request(std::uint8_t request) {
  const ClockHooks& h = clock_hooks();
  if (h.timer_stop) h.timer_stop(TIMER_ALARM_RING);
  win_show(WIN_CONFIRMATION_QUERY_PROMPT, nullptr);
  if (h.device_request) h.device_request(request);
}

}  // namespace

const char* alarm_time_text() { return reinterpret_cast<const char*>(at.text.data()); }
std::uint8_t* alarm_weekday_marks() { return weekday_marks.data(); }

std::uint16_t alarm_clock_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case MENU_EVENT_SELECTED:
      return alarm_clock_enter();
    case EV_TIME_QUERY:
      if (clock_ready()) raise(APPL_START, 1, APPL_ALARM_TIME);
      return APPL_HANDLED;
    case EV_ALARM_OFF:
      alarm_time_set(CLOCK_UNSET);
      clock_note(kNoteInfo, kTextAlarmOff);
      return APPL_CLOSE_DONE;
    case APPL_RESUME:
      return arg(0) == APPL_RESUME_DONE ? APPL_CLOSE_DONE : APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t alarm_time_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      alarm_text_load();
      alarm_query_open(CLOCK_PARSE_OK);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      return alarm_time_taken();
    case EV_TIME_AMPM: {
      TimeOfDay t{};
      if (clock_time_parse(alarm_time_text(), &t, CLOCK_LAYOUT_24H) != CLOCK_PARSE_OK) return APPL_HANDLED;
      clock_12h_adjust(&t, static_cast<std::uint8_t>(arg(0)));
      at.seconds = t.hour * 3600 + t.minute * 60;  // on the base date
      raise(APPL_START, 2, APPL_ALARM_REPEAT, static_cast<std::uintptr_t>(at.seconds));
      return APPL_HANDLED;
    }
    case APPL_RESUME:
      if (arg(0) == APPL_RESUME_DONE) return APPL_CLOSE_DONE;
      alarm_query_open(CLOCK_PARSE_OK);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t alarm_repeat_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      at.seconds = static_cast<std::int32_t>(arg(1));
      menu_open(&repeat_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case EV_ALARM_ONCE:
      alarm_time_set(at.seconds);
      ui_word(UI_WORD_ALARM_STATE) = ALARM_ONCE;
      clock_settings_changed();
      clock_note(kNoteInfo, kTextAlarmSet);
      return APPL_CLOSE_DONE;
    case EV_ALARM_WEEKDAYS: {
      const std::uint16_t mask = ui_word(UI_WORD_ALARM_WEEKDAYS);
      for (std::size_t i = 0; i < kWeekdays; ++i) weekday_marks[i] = (mask >> i) & 1;
      menu_open(&weekday_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    }
    case MENU_EVENT_MULTI_DONE:
      return weekdays_taken();
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t power_off_alarm_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER:
    case APPL_RESUME:
      prompt_open();
      return APPL_HANDLED;
    case EV_SELECT:
      device_request(DEV_POWER_UP);
      return APPL_HANDLED;
    case EV_BACK:
    case EV_ALARM_RING_OUT:
      device_request(DEV_STAY_OFF);
      return APPL_HANDLED;
    case 1306:
    case 1905:
    case 1906:
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t clock_display_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      // The first entry shows or hides the clock, by its state; the second sets the time.
      if (clock_time_now() == CLOCK_UNSET)
        display_items[1] = entry(kTextShow, static_cast<std::uintptr_t>(CLOCK_UNSET), EV_CLOCK_SHOW);
      else if (ui_word(UI_WORD_CLOCK_HIDDEN) == 0)
        display_items[1] = entry(kTextHide, 1, EV_CLOCK_SHOW);
      else
        display_items[1] = entry(kTextShow, 0, EV_CLOCK_SHOW);
      menu_open(&display_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    }
    case EV_CLOCK_SHOW: {
      // The chosen entry's value comes with the event.
      const std::uintptr_t value = arg(0);
      if (value == static_cast<std::uintptr_t>(CLOCK_UNSET)) {
        ui_word(UI_WORD_CLOCK_HIDDEN) = 0;
        clock_settings_changed();
        raise(APPL_START, 1, APPL_SET_TIME);
        return APPL_HANDLED;
      }
      clock_note(value == 0 ? kNoteDone : kNoteInfo, value == 0 ? kTextShown : kTextHidden);
      ui_word(UI_WORD_CLOCK_HIDDEN) = static_cast<std::uint16_t>(value);
      clock_settings_changed();
      raise(APPL_BACK);
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      raise(EV_CLOCK_LEFT);
      clock_minute_tick(clock_time_now());
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

void alarm_apps_install() {
  alarm_items = {entry(kTextAlarmTitle, 0, MENU_EVENT_NONE), entry(kTextAlarmOn, 0, EV_TIME_QUERY),
                 entry(kTextAlarmOffItem, 0, EV_ALARM_OFF)};
  repeat_items = {entry(kTextAlarmTitle, 0, MENU_EVENT_NONE), entry(kTextOnce, 0, EV_ALARM_ONCE),
                  entry(kTextWeekdays, 0, EV_ALARM_WEEKDAYS)};
  weekday_items[0] = entry(kTextAlarmTitle, 0, MENU_EVENT_NONE);
  for (std::size_t i = 0; i < kWeekdays; ++i) weekday_items[i + 1] = entry(kWeekdayTexts[i], 0, MENU_EVENT_NONE);
  weekday_items[1].value = reinterpret_cast<std::uintptr_t>(weekday_marks.data());
  display_items = {entry(kTextDisplayTitle, 0, MENU_EVENT_NONE), entry(kTextShow, 0, EV_CLOCK_SHOW),
                   {text_ref(kTextSetTime), APPL_SET_TIME, MENU_NO_ICON, MENU_EVENT_START, 0, 0, MENU_NO_ANIMATION}};
  appl_handler_set(APPL_ALARM_CLOCK, alarm_clock_handler);
  appl_handler_set(APPL_ALARM_TIME, alarm_time_handler);
  appl_handler_set(APPL_ALARM_REPEAT, alarm_repeat_handler);
  appl_handler_set(APPL_POWER_OFF_ALARM, power_off_alarm_handler);
  appl_handler_set(APPL_CLOCK_DISPLAY, clock_display_handler);
}
