/*
 * Drives the reminder calls and the minute tick against a fake clock that keeps the stored
 * variables, notes, timers and posted events in memory. A typical test adds reminders, sets
 * `fake.now`, ticks, and then reads the index, the fake or the event ring. One test damages the
 * stored map and slots in place to check the reading of broken chains, and another passes the
 * vCalendar text to a separate reader. Events wait in the ring until taken, so a test that expects
 * an exact sequence empties the ring first.
 */
#include "mmi/apps/clock/reminders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

#include "mmi/apps/clock/clock_due.h"
#include "mmi/apps/clock/clock_test_fakes.h"
#include "mmi/apps/clock/countdown.h"
#include "mmi/apps/clock/reminder_apps.h"
#include "mmi/apps/clock/vobject_read.h"
#include "mmi/framework/task/appl_manager.h"

namespace {

std::int32_t at(std::uint16_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h = 0, std::uint8_t mi = 0) {
  return static_cast<std::int32_t>(clock_from_datetime({y, mo, d, h, mi, 0}));
}

// The length counts the charset byte, so at most 35 characters fit. An empty string still gives
// length 1, unlike a default ReminderText, whose length 0 means no text.
ReminderText text_of(const std::string& s, std::uint8_t charset = 1) {
  ReminderText t;
  t.bytes[0] = charset;
  t.length = 1;
  for (char c : s) {
    if (t.length == REMINDER_TEXT_BYTES) break;
    t.bytes[t.length++] = static_cast<std::uint8_t>(c);
  }
  return t;
}

class Reminders : public ::testing::Test {
 protected:
  // The fake goes in first, so that the reset and the install already run against it.
  void SetUp() override {
    clock_fake_install(fake);
    reminders_reset();
    reminders_install();
  }
  void TearDown() override {
    reminders_reset();
    // The due check is a hook that outlives the fixture; left set, a later minute tick would still
    // call into the reminders.
    clock_due_check_set(nullptr);
  }
  // These return references into the fake's storage, so a test can change stored bytes behind the
  // module's back.
  std::vector<std::uint8_t>& map() { return fake.vars[VAR_REMINDER_MAP]; }
  std::vector<std::uint8_t>& slots() { return fake.vars[VAR_REMINDER_SLOTS]; }
  ClockFake fake;
};

TEST_F(Reminders, TextTakesWholeSlotsAndReadsBack) {
  // A text takes its length divided by 12, rounded up: 13 bytes need a second slot for a single
  // byte, and 36 fill three. Length 0 leaves the head slot alone.
  struct Case {
    std::size_t length;  // with the charset byte
    int text_slots;
  } cases[] = {{0, 0}, {12, 1}, {13, 2}, {24, 2}, {36, 3}};
  for (const auto& c : cases) {
    reminders_delete_all();
    ReminderText t;
    if (c.length > 0) t = text_of(std::string(c.length - 1, 'a'));
    ASSERT_TRUE(reminder_add(0, {at(2030, 1, 1), REMINDER_ALARM_NONE, 0}, t)) << c.length;
    int used = 0;
    // Head and text slots both have a nonzero map byte, so this counts the whole chain, hence the
    // 1 added for the head below.
    for (auto m : map()) used += m != REMINDER_MAP_FREE;
    EXPECT_EQ(used, 1 + c.text_slots) << c.length;
    ReminderText back;
    ReminderHead head;
    ASSERT_TRUE(reminder_get(0, &head, &back));
    EXPECT_EQ(back.length, t.length) << c.length;
    EXPECT_EQ(head.date, at(2030, 1, 1));
    EXPECT_EQ(head.alarm, REMINDER_ALARM_NONE);
  }
}

TEST_F(Reminders, EleventhRefusedAndFullSlotsRefuse) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(reminder_add(0, {at(2030, 1, 1 + i), REMINDER_ALARM_NONE, 0}, text_of("x")));
  // A copy of all stored variables: comparing it afterwards proves that the refused add wrote
  // nothing, not merely that it returned false.
  const auto before = fake.vars;
  EXPECT_FALSE(reminder_add(0, {at(2030, 2, 1), REMINDER_ALARM_NONE, 0}, text_of("x")));  // 20 slots still free
  EXPECT_EQ(fake.vars, before);
  reminders_delete_all();
  // Nine reminders of three text slots leave 4 free: a fourth text slot does not fit.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(reminder_add(0, {at(2030, 1, 1), REMINDER_ALARM_NONE, 0}, text_of(std::string(35, 'y'))));
  // The tenth reminder takes one head and three text slots, which brings the use from 36 to
  // exactly 40.
  EXPECT_TRUE(reminder_add(0, {at(2030, 1, 1), REMINDER_ALARM_NONE, 0}, text_of(std::string(35, 'z'))));
  // The higher number goes first: once reminder 0 is gone the index holds nine entries, 0 to 8,
  // and 9 would no longer name one. The two deletes free eight slots, so the short add fits again.
  reminder_delete(9);
  reminder_delete(0);
  EXPECT_EQ(reminder_index().count, 8);
  EXPECT_TRUE(reminder_add(0, {at(2030, 1, 1), REMINDER_ALARM_NONE, 0}, text_of("after")));
}

TEST_F(Reminders, RemoteAddsAreCheckedAgainstTheClockRange) {
  EXPECT_FALSE(reminder_add(0, {at(2001, 12, 31), REMINDER_ALARM_NONE, 0}, text_of("old"), true));
  EXPECT_FALSE(reminder_add(0, {at(2030, 1, 1), at(2093, 1, 1), 0}, text_of("late"), true));
  // Not even an empty map was stored, so the range check comes before the first write.
  EXPECT_TRUE(fake.vars.empty());
  ReminderText long_text = text_of("x");
  // The claimed length exceeds the byte array, so the add has to limit it before it copies.
  long_text.length = 200;  // cut to 36 bytes
  EXPECT_TRUE(reminder_add(0, {at(2030, 1, 1), at(2030, 1, 1, 9), 0}, long_text, true));
  ReminderReply reply;
  ASSERT_TRUE(reminder_read_request(0, &reply));
  EXPECT_EQ(reply.alarm, at(2030, 1, 1, 9));
  EXPECT_FALSE(reminder_read_request(1, &reply));
}

TEST_F(Reminders, IndexSortedByAlarmAndTheLaterOfEqualOnesShows) {
  const std::int32_t nine = at(2030, 3, 3, 9);
  reminder_add(0, {at(2030, 3, 3), at(2030, 3, 3, 10), 0}, text_of("ten"));
  reminder_add(0, {at(2030, 3, 3), nine, 0}, text_of("first nine"));
  reminder_add(0, {at(2030, 3, 3), nine, 0}, text_of("second nine"));
  reminder_add(0, {at(2030, 3, 3), REMINDER_ALARM_NONE, 0}, text_of("none"));
  const auto& idx = reminder_index();
  ASSERT_EQ(idx.count, 4);
  // The two nine o'clock alarms take entries 0 and 1, and ten o'clock entry 2. The reminder
  // without an alarm sorts last because REMINDER_ALARM_NONE is the largest 32-bit signed value.
  EXPECT_EQ(idx.entry[0].alarm, nine);
  EXPECT_EQ(idx.entry[2].alarm, at(2030, 3, 3, 10));
  // For 2030 the year field is 2076 % 128 = 28; month and day follow at bits 7 and 11.
  EXPECT_EQ(idx.entry[0].packed & 0x7F, (2030u + 46) % 128);
  EXPECT_EQ(idx.entry[0].packed >> 7 & 0xF, 3u);
  EXPECT_EQ(idx.entry[0].packed >> 11 & 0x1F, 3u);

  fake.now = nine;
  // The tick reaches the reminders through the hook that reminders_install set in SetUp.
  clock_minute_tick(nine);
  ASSERT_FALSE(fake.notes.empty());
  EXPECT_EQ(fake.notes.back(), std::make_pair(ClockNote::calendar_note, std::string("second nine")));
  EXPECT_EQ(ui_word(UI_WORD_REMINDER_ALERT), 1);
  EXPECT_EQ(fake.timers[TIMER_REMINDER_ALERT], REMINDER_ALERT_TICKS);
  EXPECT_TRUE(clock_event_seen(clock_events_taken(), EV_REMINDER_RING));
  // Only the number of posted events is kept, while the notes are cleared: the next tick shows the
  // note again but must post nothing.
  const std::size_t posted = fake.posted.size();
  fake.notes.clear();
  clock_minute_tick(nine + 60);  // still shown, the ringing over, no second alert
  ASSERT_FALSE(fake.notes.empty());
  EXPECT_EQ(ui_word(UI_WORD_REMINDER_ALERT), 0);
  EXPECT_EQ(fake.posted.size(), posted);

  // "first nine" is a minute overdue by now, so a due alarm need not match the current minute
  // exactly.
  fake.now = nine + 60;
  reminder_alert_dismiss();  // "second nine" loses its alarm; "first nine" is now due
  EXPECT_EQ(fake.notes.back().second, "first nine");
}

TEST_F(Reminders, NineSnoozesGiveNinetyMinutesTheTenthTen) {
  const std::int32_t t = at(2040, 7, 7, 7, 0);
  reminder_add(0, {at(2040, 7, 7), t, 0}, text_of("wake"));
  // Half a minute past the alarm, to show that snoozes count from the start of the minute: the
  // results below are t plus whole tens of minutes, without the 30 seconds.
  fake.now = t + 30;
  clock_minute_tick(fake.now);
  // The running reminder is known by its head slot, the field from bit 18 of the packed word, and
  // not by its place in the index, which changes when alarms move.
  ASSERT_EQ(reminder_running(), reminder_index().entry[0].packed >> 18);
  reminder_snooze_enter();
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(reminder_snooze(fake.now), i * 10);
  // The steps replace one another and do not add up: nine calls within one minute give 7:00 plus
  // 90 minutes, 8:30, and not the sum of 10 to 90.
  EXPECT_EQ(reminder_index().entry[0].alarm, t + 90 * 60);
  // 90 is above REMINDER_SNOOZE_LAST (89), so the next snooze starts over at 10.
  EXPECT_EQ(reminder_snooze(fake.now), 10);
  EXPECT_EQ(reminder_index().entry[0].alarm, t + 10 * 60);
  ReminderHead head;
  ASSERT_TRUE(reminder_get(0, &head, nullptr));
  EXPECT_EQ(head.alarm, t + 10 * 60);  // in the head slot too
  EXPECT_TRUE(reminder_snoozed());
  EXPECT_EQ(fake.timers.count(TIMER_REMINDER_ALERT), 0u);
}

TEST_F(Reminders, TheSnoozeScreenMovesTheAlertAndItComesBackWhenDue) {
  const std::int32_t t = at(2040, 7, 7, 7, 0);
  reminder_add(0, {at(2040, 7, 7), t, 0}, text_of("wake"));
  fake.now = t + 30;
  clock_minute_tick(fake.now);
  ASSERT_EQ(fake.notes.size(), 1u);
  // The alert's own events are dropped here, so the loop below sees just what the snooze screen
  // raises.
  clock_events_taken();
  // Entering snoozes once; each 1762 of its softkey snoozes ten minutes more.
  EXPECT_EQ(reminder_snooze_handler(APPL_ENTER), APPL_HANDLED);
  std::vector<std::uint16_t> codes;
  // The loop stands in for the dispatcher: a snooze event goes back to the handler, and whatever
  // that raises is read in the same loop. The arguments are checked before the next event is
  // taken, since UiEventArgs is shared by all events.
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
    codes.push_back(c);
    if (c == EV_REMINDER_SNOOZE) { EXPECT_EQ(reminder_snooze_handler(c), APPL_HANDLED); }
    if (c == EV_NOTE) { EXPECT_EQ(UiEventArgs.arg[0], 6u) << "the snooze note"; }
  }
  EXPECT_TRUE(clock_event_seen(codes, EV_NOTE));
  // Ten minutes and not twenty, so entering the screen snoozed exactly once.
  EXPECT_EQ(reminder_index().entry[0].alarm, t + 10 * 60);
  EXPECT_EQ(reminder_snooze_handler(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  codes = clock_events_taken();
  EXPECT_TRUE(clock_event_seen(codes, EV_REMINDERS_CHANGED));
  EXPECT_EQ(ui_word(UI_WORD_REMINDER_ALERT), 0);

  fake.notes.clear();
  fake.now = t + 9 * 60;
  clock_minute_tick(fake.now);
  EXPECT_TRUE(fake.notes.empty()) << "not yet";
  fake.now = t + 10 * 60;
  clock_minute_tick(fake.now);
  ASSERT_EQ(fake.notes.size(), 1u);
  EXPECT_EQ(fake.notes.back().second, "wake");
  EXPECT_EQ(ui_word(UI_WORD_REMINDER_ALERT), 1) << "it alerts again";
}

TEST_F(Reminders, TheAlertsTimeOutStopsItsToneAndKeepsTheNote) {
  const std::int32_t t = at(2040, 7, 7, 7, 0);
  reminder_add(0, {at(2040, 7, 7), t, 0}, text_of("wake"));
  struct Case {
    std::uint16_t in_call, alert, tone;
  } cases[] = {{0, 0, TONE_REMINDER}, {0, 2, 19}, {1, 0, 13}};
  // The tone to stop depends on the call state: TONE_REMINDER when both words are 0, 19 when the
  // call alert word is 2, 13 in a call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone);
    // The reset clears RAM only. The stored reminder survives and the load indexes it again, so
    // each case alerts afresh at the same time.
    reminders_reset();
    reminder_index_load();
    ui_word(UI_WORD_IN_CALL) = c.in_call;
    ui_word(UI_WORD_CALL_ALERT) = c.alert;
    fake.now = t;
    clock_minute_tick(fake.now);
    ASSERT_EQ(ui_word(UI_WORD_REMINDER_ALERT), 1);
    clock_events_taken();
    fake.current = ClockNote::calendar_note;
    reminder_alert_timeout();
    ASSERT_EQ(ui_event_ring_next(), EV_TONE_STOP);
    EXPECT_EQ(UiEventArgs.arg[0], c.tone);
    EXPECT_EQ(ui_event_ring_next(), EV_REMINDER_QUIET);
    EXPECT_EQ(ui_word(UI_WORD_REMINDER_ALERT), 0);
    EXPECT_EQ(fake.current, ClockNote::calendar_note) << "the note stays";
    // A second timeout finds no alert ringing and must raise nothing.
    reminder_alert_timeout();
    EXPECT_EQ(ui_event_ring_next(), UI_QUEUE_EMPTY) << "once";
  }
}

TEST_F(Reminders, DamagedMapsReadWithoutFault) {
  // 30 letters and the charset byte make 31 bytes, a chain of three text slots.
  reminder_add(0, {at(2030, 1, 1), at(2030, 1, 1, 8), 0}, text_of(std::string(30, 'q')));
  auto& m = map();
  auto& s = slots();
  ASSERT_EQ(m[0], REMINDER_MAP_HEAD);
  // A loop between the text slots.
  const std::uint8_t first = s[9];
  // Links count slots from 1, so map byte `first - 1` belongs to slot `first`, which now points to
  // itself. The read keeps that one slot's 12 bytes and stops.
  m[first - 1] = first;
  ReminderText t;
  ASSERT_TRUE(reminder_get(0, nullptr, &t));
  EXPECT_EQ(t.length, 12u);
  // A link past the slots, a head link into a free slot, a head link out of range.
  m[first - 1] = 200;
  ASSERT_TRUE(reminder_get(0, nullptr, &t));
  EXPECT_EQ(t.length, 12u);
  // Slot 39 is free, so the head's link leads to no text; the reminder itself still reads. Link 0
  // below lies outside the numbering and ends the same way.
  s[9] = 39;
  ASSERT_TRUE(reminder_get(0, nullptr, &t));
  EXPECT_EQ(t.length, 0u);
  s[9] = 0;
  ASSERT_TRUE(reminder_get(0, nullptr, &t));
  EXPECT_EQ(t.length, 0u);
  EXPECT_TRUE(reminder_delete(0));

  // Random maps and slots: every read, tick and delete stays in bounds (AddressSanitizer).
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    m.assign(REMINDER_SLOTS, 0);
    s.assign(REMINDER_SLOTS * REMINDER_SLOT_BYTES, 0);
    // A quarter of the bytes become heads and about an eighth end marks, the rest random links.
    // That is some ten heads in 40 slots, so rounds often hold more heads than the index has room
    // for.
    for (auto& b : m) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 255 : rng() % 6 == 0 ? 254 : rng());
    for (auto& b : s) b = static_cast<std::uint8_t>(rng());
    // The bytes changed without the module knowing, so the index has to be rebuilt before any
    // number is used.
    reminder_index_load();
    ASSERT_LE(reminder_index().count, REMINDERS_MAX);
    for (std::uint8_t n = 0; n < reminder_index().count; ++n) {
      ReminderHead h;
      ASSERT_TRUE(reminder_get(n, &h, &t));
      ASSERT_LE(t.length, REMINDER_TEXT_BYTES);
      char out[REMINDER_VCALENDAR_MAX];
      reminder_vcalendar(h, t, out, sizeof out);
    }
    // The cast also yields negative and far-off times.
    clock_minute_tick(static_cast<std::int32_t>(rng()));
    reminder_alert_dismiss();
    if (reminder_index().count > 0) reminder_delete(0);
  }
  clock_events_taken();
}

TEST_F(Reminders, VcalendarTextParsesInVobject) {
  // `expected` is the text, the date and, only with an alarm, the alarm time, joined by bars. The
  // dates include a leap day and both ends of the clock's range, 2002 and 2092.
  struct Case {
    ReminderHead head;
    ReminderText text;
    const char* expected;
  } cases[] = {
      {{at(2030, 2, 28, 14, 5), REMINDER_ALARM_NONE, 0}, text_of("Dentist at 3"), "Dentist at 3|2030-02-28 14:05:00"},
      {{at(2052, 2, 29, 0, 0), at(2052, 2, 29, 7, 30), 0}, text_of("Leap day"), "Leap day|2052-02-29 00:00:00|20520229T073000"},
      {{at(2044, 12, 31, 23, 59), REMINDER_ALARM_NONE, 0}, text_of("Caf\xC3\xA9 = 5\xE2\x82\xAC", 3),
       "Caf\xC3\xA9 = 5\xE2\x82\xAC|2044-12-31 23:59:00"},
      {{at(2002, 1, 1, 0, 0), REMINDER_ALARM_NONE, 0}, text_of("Plain 8-bit", 2), "Plain 8-bit|2002-01-01 00:00:00"},
      {{at(2092, 12, 31, 23, 59), REMINDER_ALARM_NONE, 0}, text_of("Gr\xFC\xDF" "e", 2),
       "Gr\xC3\xBC\xC3\x9F" "e|2092-12-31 23:59:00"},  // ISO-8859-1 read back as UTF-8 by Python
  };
  for (const auto& c : cases) {
    char out[REMINDER_VCALENDAR_MAX];
    // The string is built from the returned length and does not rely on a terminator.
    const std::size_t n = reminder_vcalendar(c.head, c.text, out, sizeof out);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(vobject_read(std::string(out, n)), c.expected) << std::string(out, n);
  }
  char small[40];
  EXPECT_EQ(reminder_vcalendar(cases[0].head, cases[0].text, small, sizeof small), 0u);  // does not fit
}

}  // namespace
