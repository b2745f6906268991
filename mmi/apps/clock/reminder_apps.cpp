#include "mmi/apps/clock/reminder_apps.h"

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/apps/clock/reminders.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {

constexpr std::uint16_t kTextSnoozing = 533;  // "snoozing for n minutes"
constexpr std::uint8_t kNoteSnooze = 6;
constexpr std::uint16_t EV_KEY_DOWN = 200, EV_NOTE_TIMEOUT = 1433, EV_IDLE_SHOWN = 1741, EV_CHARGER_NOTE = 1725,
                        EV_ALARM_DUE = 1730, EV_POWER_DOWN = 5000;
constexpr int UI_WORD_IDLE_STATE = 61;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }

// Leaving: the index is read again and the minute tick shows what is due now.
std::uint16_t finish() {
  raise(EV_REMINDERS_CHANGED, 1, 1);
  ui_word(UI_WORD_REMINDER_ALERT) = 0;
  raise(EV_REMINDER_QUIET);
  clock_minute_tick(clock_time_now());
  return APPL_LEAVE_OK;
}

}  // namespace

std::uint16_t reminder_snooze_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      reminder_snooze_enter();
      raise(EV_REMINDER_SNOOZE);
      return APPL_HANDLED;
    case EV_REMINDER_SNOOZE:
      clock_note_numbers(kNoteSnooze, kTextSnoozing, reminder_snooze(clock_time_now()));
      return APPL_HANDLED;
    case EV_KEY_DOWN:
    case EV_NOTE_TIMEOUT:
      if (!reminder_snoozed() || ui_word(UI_WORD_IDLE_STATE) != 2) return code;
      appl_current_set(APPL_IDLE);
      ui_word(UI_WORD_REMINDER_ALERT) = 0;
      raise(EV_IDLE_SHOWN);
      return finish();
    case APPL_LEAVE_REQ:
    case EV_POWER_DOWN:
      return finish();
    case EV_CHARGER_NOTE:
    case EV_ALARM_DUE:
      raise(APPL_LEAVE_REQ);
      return APPL_HANDLED;
    default:
      return code;
  }
}

void reminder_apps_install() { appl_handler_set(APPL_REMINDER_SNOOZE, reminder_snooze_handler); }
