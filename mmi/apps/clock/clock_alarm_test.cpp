/*
 * Exercises alarm arming, the minute tick's texts and the handling of network time against a fake
 * phone. Each test seeds the fake's stored variables, current time and the UI words, calls one
 * entry point, then reads back what was armed, shown, saved or raised. Times are seconds, so a
 * time of day is hours times 3600 and whole dates can be compared directly. Raised events are
 * emptied out when they are taken, so each check sees only what came since the previous one.
 */
#include "mmi/apps/clock/clock_alarm.h"

#include <gtest/gtest.h>

#include "mmi/apps/clock/clock_test_fakes.h"

namespace {

// Builds the expected moments from calendar fields, so the tests never spell out raw second
// counts. The cast narrows to the 32-bit type that the clock calls use.
std::int32_t at(std::uint16_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h, std::uint8_t mi, std::uint8_t s = 0) {
  return static_cast<std::int32_t>(clock_from_datetime({y, mo, d, h, mi, s}));
}

class ClockAlarm : public ::testing::Test {
 protected:
  void SetUp() override { clock_fake_install(fake); }
  ClockFake fake;
};

// The stored alarm is hour, minute, second. Arming must give the first 07:00 strictly after the
// given moment, across a year's end and on a leap day.
TEST_F(ClockAlarm, ArmsTodayOrTomorrowAndNeverOnAnUnsetClock) {
  fake.vars[VAR_ALARM_TIME] = {7, 0, 0};
  // An unset clock has no day to place the alarm on, so the unset value comes back and nothing is
  // armed.
  EXPECT_EQ(alarm_arm(CLOCK_UNSET), CLOCK_UNSET);
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(alarm_arm(at(2026, 12, 31, 8, 0)), at(2027, 1, 1, 7, 0));  // passed: the next day
  EXPECT_EQ(fake.alarm, at(2027, 1, 1, 7, 0));
  EXPECT_EQ(fake.status[STATUS_ITEM_ALARM], ICON_ALARM);
  EXPECT_EQ(alarm_arm(at(2052, 2, 28, 6, 59)), at(2052, 2, 28, 7, 0));
  EXPECT_EQ(alarm_arm(at(2052, 2, 28, 7, 0)), at(2052, 2, 29, 7, 0));  // the minute itself has passed
}

// Bit 0 of the weekday word is Monday and bit 2 is Wednesday. Arming steps forward to the first
// day whose bit is set.
TEST_F(ClockAlarm, WeekdayAlarmSkipsToAChosenDay) {
  fake.vars[VAR_ALARM_TIME] = {7, 30, 0};
  ui_word(UI_WORD_ALARM_STATE) = ALARM_WEEKDAYS;
  ui_word(UI_WORD_ALARM_WEEKDAYS) = 1u << 0;  // Mondays
  // Saturday 2 January 2027, 08:00: the next Monday is the 4th.
  EXPECT_EQ(alarm_arm(at(2027, 1, 2, 8, 0)), at(2027, 1, 4, 7, 30));
  ui_word(UI_WORD_ALARM_WEEKDAYS) = 1u << 0 | 1u << 2;  // Mondays and Wednesdays
  // Cleared first, so that the value checked next can only come from alarm_rang.
  fake.alarm = CLOCK_UNSET;
  // The moment passed is the alarm's own minute, which counts as gone, so the search moves past
  // Monday the 4th to Wednesday the 6th.
  alarm_rang(at(2027, 1, 4, 7, 30));  // Monday's has rung
  EXPECT_EQ(fake.alarm, at(2027, 1, 6, 7, 30));
  ui_word(UI_WORD_ALARM_STATE) = ALARM_ONCE;
  fake.alarm = CLOCK_UNSET;
  alarm_rang(at(2027, 1, 6, 7, 30));  // a single alarm stays off
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
}

// alarm_time_set takes seconds since midnight: 7 * 3600 is stored as {7, 0, 0}. At 08:00 that time
// has gone by, so the alarm lands on the next day.
TEST_F(ClockAlarm, TimeSetStoresTimeOfDayAndOffClearsEverything) {
  fake.now = at(2030, 5, 5, 8, 0);
  alarm_time_set(7 * 3600);
  EXPECT_EQ(fake.vars[VAR_ALARM_TIME], (std::vector<std::uint8_t>{7, 0, 0}));
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_ONCE);
  EXPECT_EQ(fake.alarm, at(2030, 5, 6, 7, 0));
  EXPECT_TRUE(clock_event_seen(clock_events_taken(), EV_SETTINGS_CHANGED));
  EXPECT_EQ(fake.saved_alarm_state, ALARM_ONCE) << "saved at once: the emulator's exit does not save it";

  // A ringing alarm is staged by hand, with its word and its timer, so that switching off has
  // something to clear besides the armed time.
  ui_word(UI_WORD_ALERT_RINGING) = 1;
  fake.timers[TIMER_ALARM_RING] = 2500;
  alarm_time_set(CLOCK_UNSET);
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_OFF);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), 0);
  EXPECT_EQ(fake.timers.count(TIMER_ALARM_RING), 0u);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_ALARM), 0u);
  EXPECT_TRUE(clock_event_seen(clock_events_taken(), EV_TONE_STOP));
  EXPECT_EQ(fake.saved_alarm_state, ALARM_OFF);
}

// The chosen time survives for later, but the state stays off because there is no current time to
// arm against.
TEST_F(ClockAlarm, AlarmOnAnUnsetClockIsStoredButNotArmed) {
  alarm_time_set(6 * 3600);
  EXPECT_EQ(fake.vars[VAR_ALARM_TIME], (std::vector<std::uint8_t>{6, 0, 0}));
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_OFF);
}

// The alarm was already on before the clock had a time. Setting the clock to 10:08 must arm it,
// and as 09:00 is past, it falls on 2 January.
TEST_F(ClockAlarm, FirstTimeSetStartsTheClockAndReArms) {
  fake.vars[VAR_ALARM_TIME] = {9, 0, 0};
  ui_word(UI_WORD_ALARM_STATE) = ALARM_ONCE;
  clock_time_set(at(2040, 1, 1, 10, 8));
  EXPECT_EQ(ui_word(UI_WORD_CLOCK_STARTED), 1);
  // Masked, so other bits in the format byte do not affect the check.
  EXPECT_EQ(fake.format & RTC_FORMAT_STARTED, RTC_FORMAT_STARTED);
  EXPECT_EQ(fake.alarm, at(2040, 1, 2, 9, 0));
  const auto events = clock_events_taken();
  EXPECT_TRUE(clock_event_seen(events, EV_CLOCK_TICK));
  EXPECT_TRUE(clock_event_seen(events, EV_SETTINGS_CHANGED));
}

// Covers the dashes of an unset clock, the 24-hour text and the 12-hour text, where 13:05 becomes
// 01:05 pm.
TEST_F(ClockAlarm, MinuteTickTextsInBothModesAndUnset) {
  clock_minute_tick(CLOCK_UNSET);
  EXPECT_STREQ(clock_texts().clock.data(), "--:--");
  EXPECT_STREQ(clock_texts().date.data(), "--.--.----");
  clock_minute_tick(at(2052, 2, 29, 0, 15));
  EXPECT_STREQ(clock_texts().clock.data(), "00:15");
  EXPECT_STREQ(clock_texts().status_clock.data(), "00:15");
  EXPECT_STREQ(clock_texts().date.data(), "29.02.2052");
  EXPECT_TRUE(clock_event_seen(clock_events_taken(), EV_STATUS_CLOCK));
  ui_word(UI_WORD_CLOCK_12H) = 1;
  // Hiding the clock freezes only the status text; the main clock text still follows the tick.
  ui_word(UI_WORD_CLOCK_HIDDEN) = 1;
  clock_minute_tick(at(2052, 2, 29, 13, 5));
  EXPECT_STREQ(clock_texts().clock.data(), "01:05 pm");
  EXPECT_STREQ(clock_texts().status_clock.data(), "00:15");  // hidden: left alone
  EXPECT_FALSE(clock_event_seen(clock_events_taken(), EV_STATUS_CLOCK));
}

// While the expired note is the current one, each minute must show it again with the new time, or
// it would keep the minute at which the alarm went off.
TEST_F(ClockAlarm, MinuteTickRefreshesARingingAlarmNote) {
  fake.now = at(2031, 3, 3, 7, 1);
  fake.current = ClockNote::alarm_expired;
  clock_minute_tick(fake.now);
  ASSERT_FALSE(fake.notes.empty());
  EXPECT_EQ(fake.notes.back().first, ClockNote::alarm_expired);
  EXPECT_EQ(fake.notes.back().second, "07:01");
}

// Both calls pass the same time and differ only in the state, so it is ALARM_OFF alone that clears
// the armed alarm.
TEST_F(ClockAlarm, RemoteSettingsOffClearsTheAlarm) {
  fake.now = at(2030, 5, 5, 8, 0);
  alarm_settings_set(9 * 3600, 1, ALARM_ONCE, 0);
  EXPECT_EQ(fake.alarm, at(2030, 5, 5, 9, 0));
  EXPECT_EQ(ui_word(UI_WORD_DATE_SET), 1);
  alarm_settings_set(9 * 3600, 1, ALARM_OFF, 0);
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_OFF);
}

// BCD semi-octets, low digit first.
std::uint8_t b(int v) { return static_cast<std::uint8_t>((v % 10) << 4 | v / 10); }

// Adds nothing to the fixture; it only groups the network time tests under their own name.
class NetTime : public ClockAlarm {};

TEST_F(NetTime, AppliesByTheUpdateSetting) {
  // The order is year, month, day, hour, minute, second, with the digits of each byte swapped:
  // b(15) is 0x51 and b(30) is 0x03.
  const std::uint8_t time[6] = {b(30), b(6), b(15), b(12), b(0), b(0)};
  fake.now = at(2030, 6, 15, 11, 0);
  net_time_received(time, 0);  // setting 0: ignored
  EXPECT_EQ(fake.now, at(2030, 6, 15, 11, 0));

  // Setting 2 applies the time without asking, even though it is hours away from the clock.
  ui_word(UI_WORD_AUTO_TIME) = 2;
  net_time_received(time, 8);  // +2 hours in quarter hours
  EXPECT_EQ(fake.now, at(2030, 6, 15, 14, 0));
  EXPECT_EQ(fake.vars[VAR_NET_ZONE], std::vector<std::uint8_t>{8});
  EXPECT_TRUE(clock_event_seen(clock_events_taken(), EV_NET_TIME_APPLIED));

  // The top bit is the sign and the rest counts quarter hours, so 4 with the sign takes one hour
  // off the received 12:00.
  net_time_received(time, 0x80 | 4);  // -1 hour
  EXPECT_EQ(fake.now, at(2030, 6, 15, 11, 0));
}

// Setting 1 takes a difference of two minutes silently and asks at three, leaving the clock alone
// until the user agrees.
TEST_F(NetTime, ConfirmsALargeChangeOnly) {
  ui_word(UI_WORD_AUTO_TIME) = 1;
  fake.now = at(2030, 6, 15, 11, 58);
  const std::uint8_t time[6] = {b(30), b(6), b(15), b(12), b(0), b(0)};
  net_time_received(time, 0);  // two minutes away: taken
  EXPECT_EQ(fake.now, at(2030, 6, 15, 12, 0));
  fake.now = at(2030, 6, 15, 11, 57);
  net_time_received(time, 0);  // three minutes: asked
  EXPECT_EQ(fake.now, at(2030, 6, 15, 11, 57));
  ASSERT_FALSE(fake.notes.empty());
  EXPECT_EQ(fake.notes.back().first, ClockNote::network_time);
  // The time spent on the question must not be lost: the result is 12:00:10, not 12:00:00.
  // Applying also empties the pending time.
  fake.now += 10;  // the user confirms ten seconds later
  net_time_apply();
  EXPECT_EQ(fake.now, at(2030, 6, 15, 12, 0, 10));
  EXPECT_EQ(net_time_pending(), CLOCK_UNSET);
}

// With setting 2 a good time would be applied at once, so an unchanged clock shows that each input
// was dropped. The zone must not be stored either, even when it was valid and only the time was
// bad.
TEST_F(NetTime, DropsBadTimesZonesAndYearsOutsideTheRange) {
  ui_word(UI_WORD_AUTO_TIME) = 2;
  fake.now = at(2030, 6, 15, 11, 0);
  const std::uint8_t y1995[6] = {b(95), b(6), b(15), b(12), b(0), b(0)};
  const std::uint8_t feb30[6] = {b(30), b(2), b(30), b(12), b(0), b(0)};
  const std::uint8_t y2093[6] = {b(93), b(6), b(15), b(12), b(0), b(0)};
  const std::uint8_t hour25[6] = {b(30), b(6), b(15), b(25), b(0), b(0)};
  // Both halves of 0xAA are ten, which is not a decimal digit.
  const std::uint8_t not_bcd[6] = {0xAA, b(6), b(15), b(12), b(0), b(0)};
  const std::uint8_t good[6] = {b(30), b(6), b(15), b(12), b(0), b(0)};
  for (const auto* t : {y1995, feb30, y2093, hour25, not_bcd}) net_time_received(t, 0);
  // 49 quarter hours are 12 hours 15 minutes, one step over the limit, so even a good time is
  // refused.
  net_time_received(good, 49);  // zone beyond 12 hours
  EXPECT_EQ(fake.now, at(2030, 6, 15, 11, 0));
  EXPECT_EQ(fake.vars.count(VAR_NET_ZONE), 0u);
}

// A null time means that only the zone arrived. The clock moves by the difference from the stored
// zone, here 8 - 4 = 4 quarter hours, or one hour forward.
TEST_F(NetTime, ZoneOnlyMovesTheClockByTheChange) {
  ui_word(UI_WORD_AUTO_TIME) = 2;
  fake.now = at(2030, 6, 15, 11, 0);
  net_time_received(nullptr, 4);  // nothing stored: only remembered
  EXPECT_EQ(fake.now, at(2030, 6, 15, 11, 0));
  EXPECT_EQ(fake.vars[VAR_NET_ZONE], std::vector<std::uint8_t>{4});
  net_time_received(nullptr, 8);
  EXPECT_EQ(fake.now, at(2030, 6, 15, 12, 0));
  EXPECT_EQ(fake.vars[VAR_NET_ZONE], std::vector<std::uint8_t>{8});
}

}  // namespace
