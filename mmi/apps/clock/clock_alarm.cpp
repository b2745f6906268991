/*
 * Keeps the clock, the alarm and the network's time in step, reaching hardware, storage, notes and
 * timers through hooks. A new time goes through clock_time_set(), which arms an active alarm again
 * because its next moment depends on the time. alarm_arm() gives the clock that moment,
 * alarm_rang() starts the ring and alarm_ring_event() snoozes, stops or times it out, guided by
 * the alarm state and ringing words. The clock holds one alarm for both the set alarm and the
 * snooze, so arming one replaces the other. A network time is applied at once or waits in `net`
 * for a confirmation.
 */
#include "mmi/apps/clock/clock_alarm.h"

#include <cstdio>
#include <cstring>

#include "mmi/apps/clock/clock_due.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

ClockHooks hooks;
ClockTexts texts;
ClockDueCheck due_check = nullptr;

// A network time on its way to the clock; one waits as long as `time` is not CLOCK_UNSET.
// `arrival` lets the wait be added later, and `zone` is stored only when the time is applied.
struct NetTime {
  std::int32_t time = CLOCK_UNSET;     // the network's time when it arrived
  std::int32_t arrival = CLOCK_UNSET;  // the clock then
  std::uint8_t zone = NET_ZONE_NONE;
};
NetTime net;

// An id without an entry gives an empty text, never null, so callers can read the first character
// unchecked.
const char* builtin_text(std::uint16_t id) {
  switch (id) {
    case TEXT_TIME_SEPARATOR: return ":";
    case TEXT_TIME_TEMPLATE: return "00:00";
    case TEXT_DATE_TEMPLATE: return "00.00.0000";
    case TEXT_DATE_PATTERN: return "dd.mm.yyyy";
    case TEXT_AM: return "am";
    case TEXT_PM: return "pm";
    default: return "";
  }
}

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

char separator(std::uint16_t id) {
  const char* text = clock_text(id);
  return text[0] != '\0' ? text[0] : ':';
}

// The separator a date pattern uses: its first character that is not a letter.
char date_separator() {
  for (const char* p = clock_text(TEXT_DATE_PATTERN); *p != '\0'; ++p) {
    if (!((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')) return *p;
  }
  return '.';
}

void copy_text(std::array<char, CLOCK_SHARED_TEXT>& to, const char* from) {
  std::snprintf(to.data(), to.size(), "%s", from);
}

// Leaves *time alone on failure. The range check treats a stored value such as 255 for the hour as
// no alarm time.
bool alarm_time_read(TimeOfDay* time) {
  std::uint8_t bytes[3] = {};
  if (hooks.var_read == nullptr || !hooks.var_read(VAR_ALARM_TIME, bytes, sizeof bytes)) return false;
  if (bytes[0] > 23 || bytes[1] > 59 || bytes[2] > 59) return false;
  *time = {bytes[0], bytes[1], bytes[2]};
  return true;
}

// Ends a ring or a snooze. The snooze note and the moment armed in the clock are left to the
// caller.
void alarm_ring_stop() {
  ui_word(UI_WORD_ALERT_RINGING) = 0;
  if (hooks.timer_stop) hooks.timer_stop(TIMER_ALARM_RING);
  raise(EV_TONE_STOP, 1, TONE_ALARM);
  if (hooks.note_clear) {
    hooks.note_clear(ClockNote::alarm_expired);
    hooks.note_clear(ClockNote::alarm_expired_pending);
  }
}

void alarm_clear() {
  if (hooks.rtc_alarm_clear) hooks.rtc_alarm_clear();
  if (hooks.status_item_remove) hooks.status_item_remove(STATUS_ITEM_ALARM);
  ui_word(UI_WORD_ALARM_STATE) = ALARM_OFF;
  clock_settings_changed();
}

void net_apply_now() {
  const std::int32_t now = clock_time_now();
  std::int32_t time = net.time;
  // Adds the time spent waiting: 5000 arrived at clock 1000 and confirmed at 1030 sets 5030.
  // Without both readings the network's time is taken as it came.
  if (now != CLOCK_UNSET && net.arrival != CLOCK_UNSET) time += now - net.arrival;
  clock_time_set(time);
  raise(EV_CLOCK_TICK, 1, static_cast<std::uint32_t>(time));
  raise(EV_NET_TIME_APPLIED, 1, static_cast<std::uint32_t>(time));
  if (hooks.var_write) hooks.var_write(VAR_NET_ZONE, &net.zone, 1);
  net.time = CLOCK_UNSET;
}

// Applies a network time by the automatic-update setting.
void net_offer(std::int32_t time) {
  const std::uint16_t mode = ui_word(UI_WORD_AUTO_TIME);
  if (mode == 0) return;
  net.time = time;
  net.arrival = clock_time_now();
  if (mode == 1) {
    // An unset clock counts as 121 seconds away and so asks too; a difference of exactly 120 is
    // applied at once. The subtraction is in 64 bits so that it cannot overflow.
    const std::int64_t away = net.arrival == CLOCK_UNSET ? NET_TIME_QUIET_SECONDS + 1
                                                         : static_cast<std::int64_t>(time) - net.arrival;
    if (away > NET_TIME_QUIET_SECONDS || away < -NET_TIME_QUIET_SECONDS) {
      if (hooks.note_show) hooks.note_show(ClockNote::network_time, "");
      return;
    }
  }
  net_apply_now();
}

// The low seven bits count quarter hours and the top bit is the sign: 0x08 gives 7200, 0x84 gives
// -3600.
std::int32_t zone_offset(std::uint8_t zone) {
  const std::int32_t seconds = (zone & 0x7F) * 900;
  return (zone & 0x80) ? -seconds : seconds;
}

// The low half is the tens digit: 0x52 reads as 25. A half above 9 gives -1, and the caller drops
// the whole time.
int bcd(std::uint8_t byte) {
  const int low = byte & 0xF, high = byte >> 4;
  if (low > 9 || high > 9) return -1;
  return low * 10 + high;
}

}  // namespace

void clock_hooks_set(const ClockHooks& h) { hooks = h; }
const ClockHooks& clock_hooks() { return hooks; }
void clock_due_check_set(ClockDueCheck check) { due_check = check; }

std::int32_t clock_time_now() { return hooks.rtc_time_get ? hooks.rtc_time_get() : CLOCK_UNSET; }

const char* clock_text(std::uint16_t id) {
  const char* text = hooks.text ? hooks.text(id) : nullptr;
  return text != nullptr && text[0] != '\0' ? text : builtin_text(id);
}

const ClockTexts& clock_texts() { return texts; }

void clock_note(std::uint8_t kind, std::uint16_t text_id) {
  raise(EV_NOTE, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text_id)));
}

void clock_note_numbers(std::uint8_t kind, std::uint16_t text_id, std::uint32_t first, std::uint32_t second) {
  // The note shows the text after this returns: it keeps its own copy.
  static std::array<Ucs2Char, CLOCK_NOTE_CHARS + 2> ref;
  text_format(text_ref(text_id), {first, second});
  const Ucs2Char* t = text_format_result();
  ref.fill(0);
  auto* b = reinterpret_cast<std::uint8_t*>(ref.data());
  b[0] = kTextRefMark;
  b[1] = kTextRefInline;
  // Element 0 holds the two mark bytes. At most 40 characters go into elements 1 to 40, so element
  // 41 stays 0 and ends the text.
  for (std::size_t i = 0; i + 2 < ref.size() && t[i] != 0; ++i) ref[i + 1] = t[i];
  raise(EV_NOTE, 2, kind, reinterpret_cast<std::uintptr_t>(ref.data()));
}

void clock_settings_changed() {
  raise(EV_SETTINGS_CHANGED);
  if (hooks.settings_save) hooks.settings_save();
}

void clock_post(std::uint16_t code, unsigned count, std::uintptr_t first) {
  if (hooks.event_post) hooks.event_post(code, count, first);
}

std::uint16_t clock_date_layout() { return clock_date_layout_get(clock_text(TEXT_DATE_PATTERN)); }

std::size_t clock_time_text_get(char* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  const std::int32_t now = clock_time_now();
  char text[CLOCK_TEXT_MAX];
  if (now == CLOCK_UNSET) {
    clock_template_mask(clock_text(TEXT_TIME_TEMPLATE), text, sizeof text);
  } else {
    const DateTime d = clock_to_datetime(now);
    const TimeOfDay t{d.hour, d.minute, d.second};
    const bool h12 = ui_word(UI_WORD_CLOCK_12H) == 1;
    clock_time_format(t, text, h12 ? CLOCK_LAYOUT_12H : CLOCK_LAYOUT_24H, separator(TEXT_TIME_SEPARATOR));
    if (h12) clock_text_with_ampm(text, sizeof text, t.hour, clock_text(TEXT_AM), clock_text(TEXT_PM));
  }
  return clock_text_fill(clock_text(TEXT_NOTE_TIME), text, out, capacity);
}

std::size_t clock_text_fill(const char* format, const char* value, char* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t n = 0;
  bool filled = false;
  for (const char* p = format; *p != '\0' && n + 1 < capacity; ++p) {
    // "%S" or "%0S": the value, once.
    const char* q = p + 1;
    if (*p == '%' && *q >= '0' && *q <= '9') ++q;
    if (*p == '%' && (*q == 'S' || *q == 'N' || *q == 'U') && !filled) {
      for (const char* v = value; *v != '\0' && n + 1 < capacity; ++v) out[n++] = *v;
      filled = true;
      // Now on the placeholder's letter, which the loop's own step passes: in "%0S", from the % to
      // the S.
      p = q;
      continue;
    }
    out[n++] = *p;
  }
  if (!filled && n == 0)
    for (const char* v = value; *v != '\0' && n + 1 < capacity; ++v) out[n++] = *v;
  out[n] = '\0';
  return n;
}

void clock_time_set(std::int32_t seconds) {
  // Read before the clock is set, as this tells a first start from a correction.
  const bool was_set = clock_time_now() != CLOCK_UNSET;
  if (hooks.rtc_time_set) hooks.rtc_time_set(seconds);
  if (!was_set && seconds != CLOCK_UNSET) {
    // A clock stopped by leaving the time unset reads as unset until it runs again.
    if (hooks.rtc_start) hooks.rtc_start();
    const std::uint8_t flags = hooks.rtc_format_get ? hooks.rtc_format_get() : 0;
    if (hooks.rtc_format_set) hooks.rtc_format_set(flags | RTC_FORMAT_STARTED);
    ui_word(UI_WORD_CLOCK_STARTED) = 1;
    clock_settings_changed();
  }
  if (ui_word(UI_WORD_ALARM_STATE) != ALARM_OFF) alarm_arm(seconds);
  raise(EV_CLOCK_TICK, 1, static_cast<std::uint32_t>(seconds));
}

// Reads the state and weekday words, so callers set them first. With an unset clock, no valid
// stored time or a moment out of range it returns before touching the armed alarm or the status
// item.
std::int32_t alarm_arm(std::int32_t now) {
  TimeOfDay t{};
  if (now == CLOCK_UNSET || !alarm_time_read(&t)) return CLOCK_UNSET;
  std::int64_t at = static_cast<std::int64_t>(clock_day_of(now)) + t.hour * 3600 + t.minute * 60 + t.second;
  // Equal counts as passed, so arming at the moment of the ring does not choose that moment again.
  if (at <= now) at += CLOCK_DAY;
  const std::uint16_t mask = ui_word(UI_WORD_ALARM_WEEKDAYS) & 0x7F;
  // From Monday 09:00 with 07:00 and the mask 0b10100, `at` starts on Tuesday, whose bit 1 is
  // clear, and stops on Wednesday, bit 2. Seven steps reach every weekday; an empty mask is armed
  // as a single alarm.
  if (ui_word(UI_WORD_ALARM_STATE) == ALARM_WEEKDAYS && mask != 0) {
    // Bit n is weekday n, Monday first.
    for (int i = 0; i < 7; ++i) {
      const DateTime d = clock_to_datetime(static_cast<std::int32_t>(at));
      if (mask & (1u << date_weekday(&d))) break;
      at += CLOCK_DAY;
    }
  }
  // CLOCK_UNSET means no alarm, so no moment from there up can be armed.
  if (at > CLOCK_UNSET - 1) return CLOCK_UNSET;
  const auto armed = static_cast<std::int32_t>(at);
  if (hooks.rtc_alarm_set) hooks.rtc_alarm_set(armed);
  if (hooks.status_item_show) hooks.status_item_show(STATUS_ITEM_ALARM, ICON_ALARM);
  return armed;
}

void alarm_rang(std::int32_t now) {
  if (ui_word(UI_WORD_ALARM_STATE) == ALARM_OFF && ui_word(UI_WORD_ALERT_RINGING) != ALARM_SNOOZED) return;
  // Before the power-off branch, so that the next chosen day is armed on both paths. A snooze
  // replaces this moment, and the ring after it arms it again.
  if (ui_word(UI_WORD_ALARM_STATE) == ALARM_WEEKDAYS) alarm_arm(now);
  if (hooks.power_alarm && hooks.power_alarm()) {
    raise(APPL_START_EVENT, 1, APPL_POWER_OFF_ALARM);
    return;
  }
  if (hooks.note_clear) hooks.note_clear(ClockNote::alarm_snooze);
  ui_word(UI_WORD_ALERT_RINGING) = ALARM_RINGING;
  char note[CLOCK_SHARED_TEXT];
  clock_time_text_get(note, sizeof note);
  if (hooks.note_show) hooks.note_show(ClockNote::alarm_expired, note);
  raise(EV_TONE_PLAY, 2, TONE_ALARM, TONE_ALARM_VOLUME);
  if (hooks.timer_start) hooks.timer_start(TIMER_ALARM_RING, ALARM_RING_TICKS);
}

void alarm_ring_event(std::uint16_t code) {
  const std::int32_t now = clock_time_now();
  switch (code) {
    case EV_ALARM_SNOOZE: {
      // A missed alarm has no ring left, so its note is what allows the snooze.
      if (ui_word(UI_WORD_ALERT_RINGING) != ALARM_RINGING && !(hooks.note_current && hooks.note_current() == ClockNote::alarm_expired_pending))
        return;
      // Clears the ringing word, so ALARM_SNOOZED is written after it. With the clock unset there
      // is no moment to wake at and the alarm just stops.
      alarm_ring_stop();
      if (now == CLOCK_UNSET) return;
      ui_word(UI_WORD_ALERT_RINGING) = ALARM_SNOOZED;
      // The one clock alarm wakes the snooze; the set alarm is armed again once it is over.
      if (hooks.rtc_alarm_set) hooks.rtc_alarm_set(now + ALARM_SNOOZE_SECONDS);
      char note[CLOCK_SHARED_TEXT];
      clock_time_text_get(note, sizeof note);
      if (hooks.note_show) hooks.note_show(ClockNote::alarm_snooze, note);
      return;
    }
    case EV_ALARM_STOP:
    case EV_ALARM_SNOOZE_STOP: {
      // Read now, because alarm_ring_stop() clears the word.
      const bool snoozed = ui_word(UI_WORD_ALERT_RINGING) == ALARM_SNOOZED;
      alarm_ring_stop();
      if (hooks.note_clear) hooks.note_clear(ClockNote::alarm_snooze);
      if (ui_word(UI_WORD_ALARM_STATE) == ALARM_WEEKDAYS) {
        // Puts the next chosen day in place of a snooze's moment.
        alarm_arm(now);
      } else if (ui_word(UI_WORD_ALARM_STATE) == ALARM_ONCE) {
        alarm_clear();  // a single alarm has rung
      } else if (snoozed && hooks.rtc_alarm_clear) {
        hooks.rtc_alarm_clear();
      }
      return;
    }
    case EV_ALARM_RING_OUT:
      if (ui_word(UI_WORD_ALERT_RINGING) != ALARM_RINGING) return;
      // Unanswered: the tone stops, the note stays as a missed alarm that can still snooze.
      ui_word(UI_WORD_ALERT_RINGING) = 0;
      raise(EV_TONE_STOP, 1, TONE_ALARM);
      if (hooks.note_clear) hooks.note_clear(ClockNote::alarm_expired);
      if (hooks.note_show) {
        char note[CLOCK_SHARED_TEXT];
        clock_time_text_get(note, sizeof note);
        hooks.note_show(ClockNote::alarm_expired_pending, note);
      }
      return;
    default:
      return;
  }
}

void clock_status_show(const char* text) {
  // A clock the user has not started here (the emulator's takes the PC's time) stays out of
  // idle, so that a fresh handset's idle screen does not change with the minute.
  if (text == nullptr || text[0] == '\0' || ui_word(UI_WORD_CLOCK_HIDDEN) != 0 || ui_word(UI_WORD_CLOCK_STARTED) == 0) {
    if (hooks.status_item_remove) hooks.status_item_remove(STATUS_ITEM_CLOCK);
    return;
  }
  if (hooks.status_item_show) hooks.status_item_show(STATUS_ITEM_CLOCK, reinterpret_cast<std::uintptr_t>(text));
}

void alarm_time_set(std::int32_t seconds) {
  if (ui_word(UI_WORD_ALERT_RINGING) != 0) alarm_ring_stop();
  if (seconds == CLOCK_UNSET) {
    alarm_clear();
    return;
  }
  // Drops the date, so a full moment and plain seconds of the day both work: 27000 gives 7, then
  // 450 % 60 = 30, then 0.
  const std::int32_t tod = seconds - clock_day_of(seconds);
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(tod / 3600), static_cast<std::uint8_t>(tod / 60 % 60),
                                 static_cast<std::uint8_t>(tod % 60)};
  if (hooks.var_write) hooks.var_write(VAR_ALARM_TIME, bytes, sizeof bytes);
  const std::int32_t now = clock_time_now();
  // With the clock unset the time is only stored. ALARM_ONCE is set before arming, because it
  // makes alarm_arm() pass over weekdays left from an earlier alarm.
  if (now != CLOCK_UNSET) {
    ui_word(UI_WORD_ALARM_STATE) = ALARM_ONCE;
    alarm_arm(now);
    clock_settings_changed();
  }
}

void alarm_settings_set(std::int32_t time, std::uint16_t date_set, std::uint16_t state, std::uint16_t weekdays) {
  // This arms a single alarm first. The asked state and the days are written over it afterwards,
  // and a weekday alarm is then armed again with its mask.
  alarm_time_set(state == ALARM_OFF ? CLOCK_UNSET : time);
  ui_word(UI_WORD_ALARM_STATE) = state == ALARM_OFF || clock_time_now() == CLOCK_UNSET ? ALARM_OFF : state;
  ui_word(UI_WORD_DATE_SET) = date_set;
  ui_word(UI_WORD_ALARM_WEEKDAYS) = weekdays;
  if (ui_word(UI_WORD_ALARM_STATE) == ALARM_WEEKDAYS) alarm_arm(clock_time_now());
  clock_settings_changed();
}

void clock_minute_tick(std::int32_t now) {
  char text[CLOCK_SHARED_TEXT];
  if (now == CLOCK_UNSET) {
    clock_template_mask(clock_text(TEXT_TIME_TEMPLATE), text, sizeof text);
    copy_text(texts.clock, text);
    clock_template_mask(clock_text(TEXT_DATE_TEMPLATE), text, sizeof text);
    copy_text(texts.date, text);
    return;
  }
  const DateTime d = clock_to_datetime(now);
  const TimeOfDay t{d.hour, d.minute, d.second};
  const bool h12 = ui_word(UI_WORD_CLOCK_12H) == 1;
  const char sep = separator(TEXT_TIME_SEPARATOR);
  clock_time_format(t, text, h12 ? CLOCK_LAYOUT_12H : CLOCK_LAYOUT_24H, sep);
  if (h12) clock_text_with_ampm(text, sizeof text, t.hour, clock_text(TEXT_AM), clock_text(TEXT_PM));
  copy_text(texts.clock, text);
  if (ui_word(UI_WORD_CLOCK_HIDDEN) == 0) {
    copy_text(texts.status_clock, text);
    raise(EV_STATUS_CLOCK, 1, reinterpret_cast<std::uintptr_t>(texts.status_clock.data()));
  }
  // These notes show the time of day, so they are shown again as the minute changes.
  const ClockNote current = hooks.note_current ? hooks.note_current() : ClockNote::none;
  if (current == ClockNote::alarm_expired || current == ClockNote::alarm_expired_pending) {
    char note[CLOCK_SHARED_TEXT];
    clock_time_text_get(note, sizeof note);
    if (hooks.note_show) hooks.note_show(current, note);
  }
  clock_date_format(d, text, clock_date_layout(), date_separator());
  copy_text(texts.date, text);
  // Cleared before the due check, so that a note the check may show stays up.
  if (hooks.note_clear) hooks.note_clear(ClockNote::calendar_note);
  if (due_check) due_check(now);
}

void net_time_received(const std::uint8_t* bcd_bytes, std::uint8_t zone) {
  // Refuses more than twelve hours either way, and NET_ZONE_NONE with it, whose low bits are 127.
  if ((zone & 0x7F) > NET_ZONE_QUARTERS_MAX) return;
  std::uint8_t stored = NET_ZONE_NONE;
  if (hooks.var_read) hooks.var_read(VAR_NET_ZONE, &stored, 1);
  if (bcd_bytes == nullptr) {
    const std::int32_t now = clock_time_now();
    // Without an earlier zone or a set clock there is nothing to shift; the zone is kept for the
    // next change.
    if (stored == NET_ZONE_NONE || now == CLOCK_UNSET) {
      if (hooks.var_write) hooks.var_write(VAR_NET_ZONE, &zone, 1);
      return;
    }
    net.zone = zone;
    // Takes the old offset off and adds the new one: from zone 4 to zone 8 the clock moves 3600
    // seconds forward.
    net_offer(now - zone_offset(stored) + zone_offset(zone));
    return;
  }
  // The six bytes are year, month, day, hour, minute and second. Years 91 to 99 are taken as 1991
  // to 1999, 0 to 90 as 2000 to 2090.
  int f[6];
  for (int i = 0; i < 6; ++i) {
    f[i] = bcd(bcd_bytes[i]);
    if (f[i] < 0) return;
  }
  // Through the language's layout and back, so that the date is checked as a typed one is.
  const DateTime raw{static_cast<std::uint16_t>(f[0] >= 91 ? 1900 + f[0] : 2000 + f[0]), static_cast<std::uint8_t>(f[1]),
                     static_cast<std::uint8_t>(f[2]), 0, 0, 0};
  const std::uint16_t layout = clock_date_layout();
  char text[CLOCK_TEXT_MAX];
  clock_date_format(raw, text, layout, '.');
  DateTime date{2050, 1, 1, 0, 0, 0};
  if (clock_date_parse_default(text, &date, layout) != CLOCK_PARSE_OK) return;
  if (f[3] > 23 || f[4] > 59 || f[5] > 59) return;
  date.hour = static_cast<std::uint8_t>(f[3]);
  date.minute = static_cast<std::uint8_t>(f[4]);
  date.second = static_cast<std::uint8_t>(f[5]);
  net.zone = zone;
  // The zone's offset is added to the received time: 10:00 with zone 8 becomes 12:00.
  net_offer(static_cast<std::int32_t>(clock_from_datetime(date) + zone_offset(zone)));
}

void net_time_apply() {
  if (net.time != CLOCK_UNSET) net_apply_now();
}

std::int32_t net_time_pending() { return net.time; }

// The hooks and the due check stay installed.
void clock_reset() {
  texts = {};
  net = {};
}
