/*
 * Keeps the reminders in two variables reached through the clock hooks, a map with one byte per
 * slot and the slots themselves, and runs their alerts. A reminder is a head slot with date, alarm
 * and kind, linked to up to three text slots. Adding and deleting work on copies, write them back
 * and rebuild the index, which is sorted by alarm. Callers name a reminder by its place in that
 * index, so a place may mean another reminder after a change; the alert state holds head slots
 * instead. The due check, hooked in by reminders_install, picks the reminder that dismissing,
 * timing out and snoozing then act on.
 */
#include "mmi/apps/clock/reminders.h"

#include <cstdio>
#include <cstring>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/apps/clock/clock_due.h"
#include "mmi/apps/clock/countdown.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "port/byte_order.h"

namespace {

using Map = std::array<std::uint8_t, REMINDER_SLOTS>;
using Slots = std::array<std::uint8_t, REMINDER_SLOTS * REMINDER_SLOT_BYTES>;

// The stored heads in memory, in order of alarm when loaded. Each entry has the alarm and a packed
// word with the day, the kind and the head's slot number.
ReminderIndex index_;
std::uint8_t running = REMINDER_NONE;  // the head slot whose alert runs
// Minutes the current snooze adds; it grows with repeated snoozes and starts again at 0 when the
// snooze screen is entered.
std::uint8_t snooze_minutes = 0;
std::uint8_t snooze_head = REMINDER_NONE;  // the reminder the snooze screen moves
// Set by a snooze and cleared when a running alert is dismissed or the state is reset.
bool snoozed = false;

constexpr std::uint16_t kToneCall = 13, kToneQuiet = 19;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }

// False without a hook or when the read fails. The map is zeroed first, so a missing hook leaves
// no old contents in it.
bool map_read(Map* map) {
  const ClockHooks& h = clock_hooks();
  *map = {};
  return h.var_read != nullptr && h.var_read(VAR_REMINDER_MAP, map->data(), map->size());
}
bool map_write(const Map& map) {
  const ClockHooks& h = clock_hooks();
  return h.var_write != nullptr && h.var_write(VAR_REMINDER_MAP, map.data(), map.size());
}
bool slots_read(Slots* slots) {
  const ClockHooks& h = clock_hooks();
  *slots = {};
  return h.var_read != nullptr && h.var_read(VAR_REMINDER_SLOTS, slots->data(), slots->size());
}
bool slots_write(const Slots& slots) {
  const ClockHooks& h = clock_hooks();
  return h.var_write != nullptr && h.var_write(VAR_REMINDER_SLOTS, slots.data(), slots.size());
}

// Here n counts from 0, whereas links in heads and in the map count from 1.
std::uint8_t* slot(Slots& slots, std::size_t n) { return slots.data() + n * REMINDER_SLOT_BYTES; }

// A head's layout: the date in bytes 0 to 3 and the alarm in 4 to 7, both little-endian, then the
// kind in the low two bits of byte 8. Byte 9, the link to the text, is left to the callers.
ReminderHead head_decode(const std::uint8_t* s) {
  ReminderHead h;
  h.date = static_cast<std::int32_t>(load_le32(s));
  h.alarm = static_cast<std::int32_t>(load_le32(s + 4));
  h.kind = s[8] & 3;
  return h;
}

// The text chain of a head, checked link by link: a link outside the slots, back into the
// chain, to a slot the map does not mark as text, or past three slots ends the text there.
ReminderText text_read(const Map& map, Slots& slots, std::size_t head) {
  ReminderText text;
  std::uint8_t link = slot(slots, head)[9];
  std::array<bool, REMINDER_SLOTS> seen{};
  for (std::size_t k = 0; k < REMINDER_TEXT_SLOTS && link != REMINDER_NO_TEXT; ++k) {
    // Links are slot numbers plus one: a head link of 3 means slot 2, and if that slot's map byte
    // is 4, the text goes on in slot 3.
    if (link == 0 || link > REMINDER_SLOTS) break;
    const std::size_t s = link - 1u;
    const std::uint8_t m = map[s];
    if (seen[s] || m == REMINDER_MAP_FREE || m == REMINDER_MAP_HEAD) break;
    seen[s] = true;
    std::memcpy(text.bytes.data() + text.length, slot(slots, s), REMINDER_SLOT_BYTES);
    text.length += REMINDER_SLOT_BYTES;
    if (m == REMINDER_MAP_LAST) break;
    link = m;
  }
  // Within its 36 bytes the text ends at its first zero byte.
  std::size_t n = 0;
  while (n < text.length && text.bytes[n] != 0) ++n;
  text.length = n;
  if (text.length > 0 && (text.bytes[0] < 1 || text.bytes[0] > 3)) text.length = 0;  // no charset: no text
  // Wipes what the slots held behind the text's end, so the unused bytes of the result are zero.
  for (std::size_t i = text.length; i < text.bytes.size(); ++i) text.bytes[i] = 0;
  return text;
}

// Converts to a calendar date and compares only the year with the clock's limits.
bool in_clock_range(std::int32_t t) {
  const DateTime d = clock_to_datetime(t);
  return d.year >= CLOCK_YEAR_LOWEST && d.year <= CLOCK_YEAR_HIGHEST;
}

// The slot number sits in bits 18 to 23. Six bits can hold up to 63, so callers that use it to
// reach a slot check it first. The caller also makes sure that n is below the count.
std::uint8_t head_of(std::uint8_t n) { return static_cast<std::uint8_t>(index_.entry[n].packed >> 18 & 0x3F); }

// Changes the alarm in the stored slot and in the index entry, which keeps its place. The map is
// not touched, because no slot changes its use.
void alarm_store(std::uint8_t head, std::int32_t alarm) {
  Slots slots;
  if (!slots_read(&slots)) return;
  store_le32(slot(slots, head) + 4, static_cast<std::uint32_t>(alarm));
  slots_write(slots);
  for (std::uint8_t i = 0; i < index_.count; ++i)
    if (head_of(i) == head) index_.entry[i].alarm = alarm;
}

std::uint16_t alert_tone = TONE_REMINDER;  // the tone the last alert plays

void play_alert() {
  const bool in_call = ui_word(UI_WORD_IN_CALL) != 0;
  const std::uint16_t alert = ui_word(UI_WORD_CALL_ALERT);
  // A call in progress comes first, then a call alert setting of 2 or 4, then the normal tone. The
  // choice is kept so that the timeout stops the tone that was started.
  alert_tone = in_call ? kToneCall : alert == 2 || alert == 4 ? kToneQuiet : TONE_REMINDER;
  ui_event_raise(ui_event_word(EV_TONE_PLAY, 2), alert_tone, ALERT_VOLUME);
}

// Appends text; false when it does not fit.
bool put(char* out, std::size_t capacity, std::size_t* length, const char* text, std::size_t n) {
  // Checked before copying, so a refused append leaves both the buffer and the length as they
  // were. No ending zero is written.
  if (*length + n > capacity) return false;
  std::memcpy(out + *length, text, n);
  *length += n;
  return true;
}
bool put(char* out, std::size_t capacity, std::size_t* length, const char* text) {
  return put(out, capacity, length, text, std::strlen(text));
}

bool put_date(char* out, std::size_t capacity, std::size_t* length, const char* name, std::int32_t t) {
  const DateTime d = clock_to_datetime(t);
  // The longest line, for DTSTART, has 25 characters, for example DTSTART:20310507T000000 and the
  // line end.
  char line[48];
  std::snprintf(line, sizeof line, "%s:%04u%02u%02uT%02u%02u%02u\r\n", name, d.year, d.month, d.day, d.hour, d.minute,
                d.second);
  return put(out, capacity, length, line);
}

}  // namespace

const ReminderIndex& reminder_index() { return index_; }
std::uint8_t reminder_running() { return running; }

void reminder_index_load() {
  // Emptied before reading, so a store that cannot be read gives an empty index; the two events at
  // the end are raised even then.
  index_ = {};
  Map map;
  Slots slots;
  if (map_read(&map) && slots_read(&slots)) {
    for (std::size_t s = 0; s < REMINDER_SLOTS && index_.count < REMINDERS_MAX; ++s) {
      if (map[s] != REMINDER_MAP_HEAD) continue;
      const ReminderHead head = head_decode(slot(slots, s));
      const DateTime d = clock_to_datetime(head.date);
      // Year in bits 0 to 6, month from 7, day from 11, kind from 16, slot from 18. For 7 May 2031
      // the year gives 2077 % 128 = 29, and 29 + (5 << 7) + (7 << 11) = 15005 for kind 0 in slot
      // 0.
      const std::uint32_t packed = ((d.year + 46u) % 128u) | (d.month & 0xFu) << 7 | (d.day & 0x1Fu) << 11 |
                                   (head.kind & 3u) << 16 | static_cast<std::uint32_t>(s) << 18;
      index_.entry[index_.count++] = {head.alarm, packed};
    }
  }
  // Few entries: a bubble sort keeps equal alarms in slot order.
  for (std::uint8_t i = 0; i + 1 < index_.count; ++i)
    for (std::uint8_t j = 0; j + 1 < index_.count - i; ++j)
      if (index_.entry[j].alarm > index_.entry[j + 1].alarm) std::swap(index_.entry[j], index_.entry[j + 1]);
  raise(EV_CLOCK_TICK, 1, static_cast<std::uint32_t>(clock_time_now()));
  raise(EV_REMINDER_INDEX);
}

// Takes a place in the index, counted from 0, and reads the store afresh. Either pointer may be
// null when that part is not wanted; false leaves both untouched.
bool reminder_get(std::uint8_t n, ReminderHead* head, ReminderText* text) {
  if (n >= index_.count) return false;
  Map map;
  Slots slots;
  if (!map_read(&map) || !slots_read(&slots)) return false;
  const std::uint8_t s = head_of(n);
  if (s >= REMINDER_SLOTS) return false;
  if (head) *head = head_decode(slot(slots, s));
  if (text) *text = text_read(map, slots, s);
  return true;
}

bool reminder_add(std::uint8_t kind, const ReminderHead& head, const ReminderText& text, bool remote) {
  ReminderText t = text;
  if (t.length > REMINDER_TEXT_BYTES) t.length = REMINDER_TEXT_BYTES;
  // Only a remote request has its dates checked here; a missing alarm passes, being no date at
  // all.
  if (remote && (!in_clock_range(head.date) || (head.alarm != REMINDER_ALARM_NONE && !in_clock_range(head.alarm))))
    return false;
  Map map;
  Slots slots;
  if (!map_read(&map)) map = {};
  if (!slots_read(&slots)) slots = {};
  std::size_t heads = 0;
  std::array<std::uint8_t, REMINDER_SLOTS> free{};
  std::size_t free_count = 0;
  for (std::size_t s = 0; s < REMINDER_SLOTS; ++s) {
    if (map[s] == REMINDER_MAP_HEAD) ++heads;
    if (map[s] == REMINDER_MAP_FREE) free[free_count++] = static_cast<std::uint8_t>(s);
  }
  // Rounds up to whole slots: 13 bytes, the charset byte and 12 characters, take (13 + 11) / 12 =
  // 2 slots. A length of 0 takes none.
  const std::size_t text_slots = (t.length + REMINDER_SLOT_BYTES - 1) / REMINDER_SLOT_BYTES;
  // One slot more than the text needs, for the head. Nothing has been changed yet, so a refusal
  // leaves the store as it was.
  if (heads >= REMINDERS_MAX || free_count < text_slots + 1) return false;
  // The text slots last first, each chained to the next, then the head.
  std::uint8_t next = REMINDER_MAP_LAST;
  // Runs backwards so that the following slot's number is known. With slots 0 to 2 free and two
  // text slots, slot 2 is marked last, slot 1 gets 3, and the head in slot 0 links to 2.
  for (std::size_t k = text_slots; k-- > 0;) {
    const std::uint8_t s = free[k + 1];
    std::uint8_t* p = slot(slots, s);
    // Zeroing first matters for a partly filled last slot, since reading ends the text at the
    // first zero byte.
    std::memset(p, 0, REMINDER_SLOT_BYTES);
    const std::size_t n = std::min(REMINDER_SLOT_BYTES, t.length - k * REMINDER_SLOT_BYTES);
    std::memcpy(p, t.bytes.data() + k * REMINDER_SLOT_BYTES, n);
    map[s] = next;
    next = static_cast<std::uint8_t>(s + 1);
  }
  const std::uint8_t h = free[0];
  std::uint8_t* p = slot(slots, h);
  std::memset(p, 0, REMINDER_SLOT_BYTES);
  store_le32(p, static_cast<std::uint32_t>(head.date));
  store_le32(p + 4, static_cast<std::uint32_t>(head.alarm));
  // The kind comes from the parameter; the one inside head is not used.
  p[8] = kind & 3;
  p[9] = text_slots == 0 ? REMINDER_NO_TEXT : next;
  map[h] = REMINDER_MAP_HEAD;
  // The slots go first: until the map is written, the new ones still count as free, so a failure
  // in between leaves the earlier reminders intact.
  if (!slots_write(slots) || !map_write(map)) return false;
  reminder_index_load();
  // The last argument is 1 for an addition and 2 for a deletion; the count tells a remote change
  // from a local one.
  raise(EV_REMINDERS_CHANGED, remote ? 1 : 0, 1);
  return true;
}

bool reminder_delete(std::uint8_t n, bool remote) {
  if (n >= index_.count) return false;
  Map map;
  Slots slots;
  if (!map_read(&map) || !slots_read(&slots)) return false;
  const std::uint8_t h = head_of(n);
  if (h >= REMINDER_SLOTS || map[h] != REMINDER_MAP_HEAD) return false;
  // The link is taken from the head before the chain is freed, as the map alone does not tell
  // where a reminder's text begins.
  std::uint8_t link = slot(slots, h)[9];
  map[h] = REMINDER_MAP_FREE;
  for (std::size_t k = 0; k < REMINDER_TEXT_SLOTS && link != REMINDER_NO_TEXT && link >= 1 && link <= REMINDER_SLOTS; ++k) {
    const std::size_t s = link - 1u;
    const std::uint8_t m = map[s];
    // A slot freed earlier in this walk reads as free, so a chain that loops back ends here, and
    // another reminder's head is not released.
    if (m == REMINDER_MAP_FREE || m == REMINDER_MAP_HEAD) break;
    map[s] = REMINDER_MAP_FREE;
    if (m == REMINDER_MAP_LAST) break;
    link = m;
  }
  // The freed slot can become another reminder's head, so the alert and the snooze must not go on
  // pointing at it.
  if (running == h) running = REMINDER_NONE;
  if (snooze_head == h) snooze_head = REMINDER_NONE;
  // Freeing slots in the map is enough; their old bytes stay until an addition overwrites them.
  map_write(map);
  reminder_index_load();
  raise(EV_REMINDERS_CHANGED, remote ? 1 : 0, 2);
  return true;
}

void reminders_delete_all() {
  // An all-zero map has no heads, so the index comes out empty although the slots keep their
  // bytes.
  map_write(Map{});
  running = REMINDER_NONE;
  reminder_index_load();
  raise(EV_REMINDERS_CHANGED, 1, 2);
}

// Answers a read by index place, with an alarm of 0 in the reply standing for none.
bool reminder_read_request(std::uint8_t n, ReminderReply* reply) {
  ReminderHead head;
  ReminderText text;
  if (!reminder_get(n, &head, &text)) return false;
  reply->date = head.date;
  reply->alarm = head.alarm == REMINDER_ALARM_NONE ? 0 : head.alarm;
  reply->text = text;
  return true;
}

// Returns the length written, without an ending zero, or 0 if there is no date or the object does
// not fit. After the first failed append the remaining ones are skipped, so a 0 may leave a
// partial object in the buffer.
std::size_t reminder_vcalendar(const ReminderHead& head, const ReminderText& text, char* out, std::size_t capacity) {
  if (head.date == REMINDER_ALARM_NONE) return 0;
  const std::size_t cap = capacity < REMINDER_VCALENDAR_MAX ? capacity : REMINDER_VCALENDAR_MAX;
  const std::uint8_t set = text.length > 0 ? text.bytes[0] : 1;
  const char* body = text.length > 1 ? reinterpret_cast<const char*>(text.bytes.data() + 1) : "";
  const std::size_t body_length = text.length > 1 ? text.length - 1 : 0;
  std::size_t n = 0;
  bool ok = put(out, cap, &n, "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nCATEGORIES:MISCELLANEOUS\r\n");
  // Printable ASCII goes as it is; other text of sets 1 to 3 goes quoted-printable.
  bool plain = true;
  for (std::size_t i = 0; i < body_length; ++i) {
    const auto c = static_cast<std::uint8_t>(body[i]);
    plain = plain && c >= 0x20 && c < 0x7F;
  }
  if (set >= 4) {
    ok = ok && put(out, cap, &n, "SUMMARY:") && put(out, cap, &n, body, body_length);
  } else if (plain && set != 3) {
    // UTF-8 text is kept out of this branch even when it is all ASCII, so it is announced with its
    // charset below. An empty body counts as plain.
    ok = ok && put(out, cap, &n, set == 2 ? "SUMMARY;CHARSET=ISO-8859-1:" : "SUMMARY:") &&
         put(out, cap, &n, body, body_length);
  } else {
    ok = ok && put(out, cap, &n, set == 2 ? "SUMMARY;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:"
                                          : "SUMMARY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:");
    for (std::size_t i = 0; ok && i < body_length; ++i) {
      const auto c = static_cast<std::uint8_t>(body[i]);
      char e[4];
      // The equals sign begins an escape in quoted-printable, so it must be escaped itself, as
      // =3D. A Latin-1 é becomes =E9.
      if (c >= 0x20 && c < 0x7F && c != '=') {
        e[0] = static_cast<char>(c);
        ok = put(out, cap, &n, e, 1);
      } else {
        std::snprintf(e, sizeof e, "=%02X", c);
        ok = put(out, cap, &n, e, 3);
      }
    }
  }
  ok = ok && put(out, cap, &n, "\r\n") && put_date(out, cap, &n, "DTSTART", head.date);
  if (head.alarm != REMINDER_ALARM_NONE) ok = ok && put_date(out, cap, &n, "DALARM", head.alarm);
  ok = ok && put(out, cap, &n, "END:VEVENT\r\nEND:VCALENDAR\r\n");
  return ok ? n : 0;
}

// Called with the present time, it picks the due reminder that stands last in the index, shows its
// note and rings if its minute is the current one.
void reminder_due_check(std::int32_t now) {
  const ClockHooks& h = clock_hooks();
  int due = -1;
  for (std::uint8_t i = 0; i < index_.count; ++i) {
    const std::int32_t a = index_.entry[i].alarm;
    // Neither marker is a time: without this test they would be compared with now like real
    // alarms.
    if (static_cast<std::uint32_t>(a) == REMINDER_ALARM_SKIP || a == REMINDER_ALARM_NONE) continue;
    if (a <= now) due = i;
  }
  if (due < 0) {
    running = REMINDER_NONE;
    return;
  }
  ReminderText text;
  if (!reminder_get(static_cast<std::uint8_t>(due), nullptr, &text)) return;
  // Leaves before anything is raised or running changes, so a later check meets the same due
  // reminder.
  if (ui_word(UI_WORD_APPLICATION) == REMINDER_APPL_BLOCKING) return;
  // Rounds down to the full minute, for negative times too: -1 gives a remainder of 59 and so -60.
  const std::int32_t minute = now - (now % 60 + 60) % 60;
  // At 09:05:20 an alarm of 09:05 rings, while one of 09:04 just has its note shown and ends a
  // ringing alert.
  if (index_.entry[due].alarm >= minute) {
    ui_word(UI_WORD_REMINDER_ALERT) = 1;
    raise(EV_REMINDER_RING);
    play_alert();
  } else if (ui_word(UI_WORD_REMINDER_ALERT) == 1) {
    ui_word(UI_WORD_REMINDER_ALERT) = 0;
    raise(EV_REMINDER_QUIET);
  }
  char note[REMINDER_TEXT_BYTES + 1] = {};
  if (text.length > 1) std::memcpy(note, text.bytes.data() + 1, text.length - 1);
  if (h.note_show) h.note_show(ClockNote::calendar_note, note);
  const std::uint8_t head = head_of(static_cast<std::uint8_t>(due));
  // The timer, light and vibration start once for a reminder; further checks while it stays due
  // repeat the note without them.
  if (head != running) {
    if (h.timer_start) h.timer_start(TIMER_REMINDER_ALERT, REMINDER_ALERT_TICKS);
    clock_post(EV_BACKLIGHT_ON);
    clock_post(EV_VIBRA_ALERT);
  }
  running = head;
}

void reminder_alert_dismiss() {
  if (running == REMINDER_NONE) return;
  const ClockHooks& h = clock_hooks();
  ui_event_raise(ui_event_word(EV_TONE_STOP, 1), TONE_REMINDER);
  if (h.timer_stop) h.timer_stop(TIMER_REMINDER_ALERT);
  // Taking the alarm away keeps the reminder stored but no longer due; otherwise the tick below
  // would bring it straight back.
  alarm_store(running, REMINDER_ALARM_NONE);
  running = REMINDER_NONE;
  snoozed = false;
  // Runs the checks at once, so another reminder that is also due shows without waiting for the
  // next minute.
  clock_minute_tick(clock_time_now());
}

// Ends the sound but leaves the alarm and running alone, so the reminder stays due and can still
// be dismissed or snoozed.
void reminder_alert_timeout() {
  if (running == REMINDER_NONE || ui_word(UI_WORD_REMINDER_ALERT) == 0) return;
  ui_event_raise(ui_event_word(EV_TONE_STOP, 1), alert_tone);
  ui_word(UI_WORD_REMINDER_ALERT) = 0;
  raise(EV_REMINDER_QUIET);
}

void reminder_snooze_enter() {
  snooze_minutes = 0;
  // Fixed on entry, because a due check may make another reminder the running one while the screen
  // is open.
  snooze_head = running;
  ui_event_raise(ui_event_word(EV_TONE_STOP, 1), TONE_ALARM);
}

bool reminder_snoozed() { return snoozed; }

// Each call lengthens the snooze by one step and returns the new total; once the total has passed
// the last value, it begins again at one step.
std::uint8_t reminder_snooze(std::int32_t now) {
  if (snooze_head == REMINDER_NONE) snooze_head = running;
  if (snooze_minutes > REMINDER_SNOOZE_LAST) snooze_minutes = 0;
  snooze_minutes = static_cast<std::uint8_t>(snooze_minutes + REMINDER_SNOOZE_STEP);
  if (snooze_head != REMINDER_NONE && now != CLOCK_UNSET) {
    const std::int32_t minute = now - (now % 60 + 60) % 60;
    // Counts from the current minute and not from the old alarm, so a repeat replaces the earlier
    // snooze: a total of 10 at 09:05:20 gives 09:15:00.
    alarm_store(snooze_head, minute + snooze_minutes * 60);
  }
  snoozed = true;
  const ClockHooks& h = clock_hooks();
  if (h.timer_stop) h.timer_stop(TIMER_REMINDER_ALERT);
  ui_word(UI_WORD_REMINDER_ALERT) = 0;
  return snooze_minutes;
}

void reminders_install() { clock_due_check_set(reminder_due_check); }

// Clears the state in memory; the stored reminders stay and come back with the next index load.
void reminders_reset() {
  index_ = {};
  running = REMINDER_NONE;
  snooze_minutes = 0;
  snooze_head = REMINDER_NONE;
  snoozed = false;
}
