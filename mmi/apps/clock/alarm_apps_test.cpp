/*
 * Drives the alarm and clock display handlers, and the clock functions beneath them, with
 * hand-made events while a ClockFake records alarms, notes, timers, variables and status items. A
 * test sets the fake's time and the UI words, passes an event through run(), then checks the
 * events collected in `raised`, the UI words and the fake. This state is shared by the handlers,
 * so the fixture resets it around each test. The ringing tests call alarm_rang() and
 * alarm_ring_event() directly and use a handler only to collect what was raised.
 */
#include "mmi/apps/clock/alarm_apps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/clock/clock_apps.h"
#include "mmi/apps/clock/clock_test_fakes.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/date_time.h"

namespace {

std::int32_t at(std::uint16_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h, std::uint8_t mi) {
  return static_cast<std::int32_t>(clock_from_datetime({y, mo, d, h, mi, 0}));
}

// One event from the ring with its first two arguments, kept as raw words because `b` is a number
// for some codes and the address of a text reference for EV_NOTE.
struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b;
};

class AlarmScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    win_reset();
    ui_services() = ui_services_default();
    clock_fake_install(fake);
    clock_apps_install();
    UiEventArgs = {};
  }
  // The heap goes last, as menu, query and windows may hold memory from it. Events still queued
  // are taken out, or the next test's first run() would collect them.
  void TearDown() override {
    menu_reset();
    query_close();
    win_reset();
    ui_services() = ui_services_default();
    clock_events_taken();
    PhoneHeapDestroy();
  }
  // Runs an event through a screen, and the events it raised that the screen itself takes
  // (those in `own`); every raised one is kept in `raised`. The last answer.
  std::uint16_t run(ApplHandler screen, std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0,
                    std::set<std::uint16_t> own = {}) {
    UiEventArgs = {2, {a, b, 0}};
    std::uint16_t answer = screen(code);
    // Taking an event overwrites UiEventArgs, so its arguments are recorded before the screen gets
    // it. What the screen raises in turn is drained by this same loop, and the answer to the last
    // event it took is returned.
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      raised.push_back({next, UiEventArgs.arg[0], UiEventArgs.arg[1]});
      if (own.count(next)) answer = screen(next);
    }
    return answer;
  }
  // The first such event since `raised` was cleared, or null. The pointer goes into the vector, so
  // read it before the next run() or clear() can leave it dangling.
  const Raised* seen(std::uint16_t code) const {
    for (const Raised& r : raised)
      if (r.code == code) return &r;
    return nullptr;
  }
  // The text id of the last framework note raised.
  std::uint16_t last_note_text() const {
    // Newest first, unlike seen(). With no note it gives 0, which the case tables use for no note
    // expected.
    for (auto it = raised.rbegin(); it != raised.rend(); ++it)
      if (it->code == EV_NOTE) {
        const auto* ref = reinterpret_cast<const std::uint8_t*>(it->b);
        // The id is in the second and third bytes, high byte first: 541 is 0x021D, so 2 * 256 +
        // 29.
        return static_cast<std::uint16_t>(ref[1] << 8 | ref[2]);
      }
    return 0;
  }
  // Both are needed: with the clock or the date unset, the alarm clock screen opens their screens
  // instead of its time step.
  void clock_ready(std::int32_t now) {
    fake.now = now;
    ui_word(UI_WORD_DATE_SET) = 1;
  }
  ClockFake fake;
  std::vector<Raised> raised;
};

TEST_F(AlarmScreens, AlarmClockSendsAnUnsetClockOrDateToTheirScreensFirst) {
  struct Case {
    std::int32_t now;
    std::uint16_t date_set;
    std::uint16_t note, started;
  } cases[] = {
      {CLOCK_UNSET, 0, 1207, APPL_SET_TIME},
      {at(2030, 5, 6, 9, 0), 0, 1206, APPL_SET_DATE},
      {at(2030, 5, 6, 9, 0), 1, 0, APPL_ALARM_TIME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    raised.clear();
    fake.now = c.now;
    ui_word(UI_WORD_DATE_SET) = c.date_set;
    EXPECT_EQ(run(alarm_clock_handler, APPL_ENTER, APPL_ALARM_CLOCK, 0, {EV_TIME_QUERY}), APPL_HANDLED);
    const Raised* start = seen(APPL_START);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->a, c.started);
    EXPECT_EQ(last_note_text(), c.note);
  }
}

// The 24-hour path through both steps: bad minutes bring a note and no new screen, good ones
// travel to the repeat step as an argument of APPL_START, and the choice there stores and arms the
// time.
TEST_F(AlarmScreens, ATimeTypedAndOnceChosenArmsTheAlarmOnTheNextSuchTime) {
  clock_ready(at(2030, 5, 6, 9, 0));
  run(alarm_time_handler, APPL_ENTER);
  EXPECT_STREQ(alarm_time_text(), "--:--") << "no alarm time stored yet";
  ASSERT_TRUE(query_is_open());
  std::memcpy(query_text_get(), "07:61", 6);
  run(alarm_time_handler, QUERY_EVENT_COMPLETE, 0, 0, {EV_TIME_AMPM});
  EXPECT_EQ(last_note_text(), 541);
  // Counted from 0, position 3 of "07:61" is the 6, where the minutes start.
  EXPECT_EQ(query_cursor_get(), 3) << "on the bad minutes";
  EXPECT_EQ(seen(APPL_START), nullptr);
  std::memcpy(query_text_get(), "07:30", 6);
  run(alarm_time_handler, QUERY_EVENT_COMPLETE, 0, 0, {EV_TIME_AMPM});
  const Raised* start = seen(APPL_START);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->a, APPL_ALARM_REPEAT);
  EXPECT_EQ(start->b, 7u * 3600 + 30 * 60) << "seconds of the day on the base date";

  EXPECT_EQ(run(alarm_repeat_handler, APPL_ENTER, APPL_ALARM_REPEAT, start->b), APPL_HANDLED);
  EXPECT_EQ(run(alarm_repeat_handler, EV_ALARM_ONCE), APPL_CLOSE_DONE);
  EXPECT_EQ(fake.alarm, at(2030, 5, 7, 7, 30)) << "07:30 has passed at 09:00: tomorrow";
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_ONCE);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_ALARM), 1u);
  EXPECT_EQ(last_note_text(), 453);
  EXPECT_EQ((fake.vars[VAR_ALARM_TIME]), (std::vector<std::uint8_t>{7, 30, 0}));

  raised.clear();
  run(alarm_time_handler, APPL_ENTER);
  EXPECT_STREQ(alarm_time_text(), "07:30") << "the stored time is offered again";
}

// The repeat step waits for the menu's answer, 1 for am and 2 for pm. 07:30 pm is 19:30, 70200
// seconds; twelve is the exception, as 12:05 am is 00:05, 300 seconds, and 12:05 pm stays 12:05,
// 43500 seconds.
TEST_F(AlarmScreens, TwelveHourAlarmTimesGoThroughTheAmPmMenu) {
  clock_ready(at(2030, 5, 6, 9, 0));
  ui_word(UI_WORD_CLOCK_12H) = 1;
  struct Case {
    const char* typed;
    std::uintptr_t choice;
    std::uintptr_t seconds;
  } cases[] = {{"07:30", 2, 19 * 3600 + 30 * 60}, {"12:05", 1, 5 * 60}, {"12:05", 2, 12 * 3600 + 5 * 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    raised.clear();
    run(alarm_time_handler, APPL_ENTER);
    std::memcpy(query_text_get(), c.typed, 6);
    run(alarm_time_handler, QUERY_EVENT_COMPLETE);
    EXPECT_NE(menu_current_get(), nullptr) << "the am/pm menu";
    EXPECT_EQ(seen(APPL_START), nullptr);
    run(alarm_time_handler, EV_TIME_AMPM, c.choice);
    ASSERT_NE(seen(APPL_START), nullptr);
    EXPECT_EQ(seen(APPL_START)->b, c.seconds);
    menu_reset();
  }
}

// Marks 2 and 4 become bits 2 and 4, 0b10100. At 09:00 on Monday 07:00 has passed, so the search
// starts on Tuesday and stops at Wednesday.
TEST_F(AlarmScreens, WeekdaysChosenArmTheNextChosenDayAndNoneTurnsTheAlarmOff) {
  // 2030-05-06 is a Monday.
  clock_ready(at(2030, 5, 6, 9, 0));
  run(alarm_repeat_handler, APPL_ENTER, APPL_ALARM_REPEAT, 7 * 3600);
  run(alarm_repeat_handler, EV_ALARM_WEEKDAYS);
  std::uint8_t* marks = alarm_weekday_marks();
  marks[2] = 1;  // Wednesday
  marks[4] = 1;  // Friday
  EXPECT_EQ(run(alarm_repeat_handler, MENU_EVENT_MULTI_DONE, 1), APPL_CLOSE_DONE);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_WEEKDAYS);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_WEEKDAYS), 0b10100);
  EXPECT_EQ(fake.alarm, at(2030, 5, 8, 7, 0)) << "Wednesday";
  EXPECT_EQ(last_note_text(), 453);

  // Rung on Wednesday: Friday is next.
  fake.now = at(2030, 5, 8, 7, 0);
  // Arms again at the very second of the alarm: a time equal to now counts as passed, so Thursday
  // is tried, is not chosen, and Friday is armed.
  alarm_rang(fake.now);
  EXPECT_EQ(fake.alarm, at(2030, 5, 10, 7, 0));

  raised.clear();
  run(alarm_repeat_handler, EV_ALARM_WEEKDAYS);
  EXPECT_EQ(marks[2] & 1, 1) << "the chosen days come marked";
  marks[2] = marks[4] = 0;
  EXPECT_EQ(run(alarm_repeat_handler, MENU_EVENT_MULTI_DONE, 1), APPL_CLOSE_DONE);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_OFF);
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_ALARM), 0u);
  EXPECT_EQ(last_note_text(), 452);
}

// Sets the alarm up through the variable, the state word and alarm_arm(), without the steps, so
// that only the menu and its off entry are under test.
TEST_F(AlarmScreens, AlarmMenuTurnsAnAlarmOff) {
  clock_ready(at(2030, 5, 6, 9, 0));
  fake.vars[VAR_ALARM_TIME] = {7, 0, 0};
  ui_word(UI_WORD_ALARM_STATE) = ALARM_ONCE;
  alarm_arm(fake.now);
  run(alarm_clock_handler, APPL_ENTER, APPL_ALARM_CLOCK);
  EXPECT_NE(menu_current_get(), nullptr);
  EXPECT_EQ(seen(APPL_START), nullptr) << "with an alarm on, the menu comes first";
  EXPECT_EQ(run(alarm_clock_handler, EV_ALARM_OFF), APPL_CLOSE_DONE);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_OFF);
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(last_note_text(), 452);
}

class AlarmRinging : public AlarmScreens {};

// UI word 151 goes from 1, ringing, to 2, snoozed, back to 1 and to 0 at the stop; the alarm state
// is cleared only then.
TEST_F(AlarmRinging, ItRingsSnoozesRingsAgainAndStops) {
  clock_ready(at(2030, 5, 6, 6, 59));
  alarm_time_set(7 * 3600);
  ASSERT_EQ(fake.alarm, at(2030, 5, 6, 7, 0));
  clock_events_taken();

  fake.now = fake.alarm;
  alarm_rang(fake.now);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), ALARM_RINGING);
  ASSERT_FALSE(fake.notes.empty());
  EXPECT_EQ(fake.notes.back().first, ClockNote::alarm_expired);
  EXPECT_EQ(fake.notes.back().second, "07:00") << "the time as the note text";
  EXPECT_EQ(fake.timers[TIMER_ALARM_RING], ALARM_RING_TICKS);
  run(alarm_clock_handler, 0);  // collects what was raised
  ASSERT_NE(seen(EV_TONE_PLAY), nullptr);
  EXPECT_EQ(seen(EV_TONE_PLAY)->a, TONE_ALARM);

  // The snooze counts from the key press, not from the alarm time: 07:00:20 plus 600 seconds is
  // 07:10:20.
  fake.now += 20;
  alarm_ring_event(EV_ALARM_SNOOZE);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), ALARM_SNOOZED);
  EXPECT_EQ(fake.alarm, fake.now + ALARM_SNOOZE_SECONDS);
  EXPECT_EQ(fake.current, ClockNote::alarm_snooze);
  EXPECT_EQ(fake.timers.count(TIMER_ALARM_RING), 0u);
  raised.clear();
  run(alarm_clock_handler, 0);
  ASSERT_NE(seen(EV_TONE_STOP), nullptr);

  fake.now = fake.alarm;
  alarm_rang(fake.now);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), ALARM_RINGING) << "rings again after the snooze";
  EXPECT_EQ(fake.current, ClockNote::alarm_expired);

  alarm_ring_event(EV_ALARM_STOP);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), 0);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_OFF) << "a single alarm has rung";
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(fake.current, ClockNote::none);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_ALARM), 0u);
}

// After the time-out word 151 is 0, so it is the missed alarm's note that lets the later snooze
// through.
TEST_F(AlarmRinging, AnUnansweredAlarmStaysAsAMissedNoteThatCanStillSnooze) {
  clock_ready(at(2030, 5, 6, 6, 59));
  alarm_time_set(7 * 3600);
  fake.now = fake.alarm;
  alarm_rang(fake.now);
  clock_events_taken();
  alarm_ring_event(EV_ALARM_RING_OUT);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), 0);
  EXPECT_EQ(fake.current, ClockNote::alarm_expired_pending);
  run(alarm_clock_handler, 0);
  EXPECT_NE(seen(EV_TONE_STOP), nullptr);
  alarm_ring_event(EV_ALARM_RING_OUT);  // a second time-out changes nothing
  EXPECT_EQ(fake.current, ClockNote::alarm_expired_pending);
  alarm_ring_event(EV_ALARM_SNOOZE);
  EXPECT_EQ(fake.alarm, fake.now + ALARM_SNOOZE_SECONDS);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), ALARM_SNOOZED);
}

TEST_F(AlarmRinging, SnoozeAndStopOutsideARingDoNothingAndAnOffAlarmDoesNotRing) {
  clock_ready(at(2030, 5, 6, 6, 59));
  alarm_ring_event(EV_ALARM_SNOOZE);
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), 0);
  alarm_rang(fake.now);
  EXPECT_TRUE(fake.notes.empty()) << "no alarm is on";
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), 0);
}

// The clock holds one alarm, so the snooze replaces the Tuesday moment armed at the first ring.
// The second ring and the stop, both at 07:10, have to bring Tuesday 07:00 back.
TEST_F(AlarmRinging, AWeekdayAlarmStoppedStaysArmedForTheNextDay) {
  clock_ready(at(2030, 5, 6, 6, 0));  // Monday
  ui_word(UI_WORD_ALARM_WEEKDAYS) = 0b11111;  // Monday to Friday
  alarm_settings_set(7 * 3600, 1, ALARM_WEEKDAYS, 0b11111);
  ASSERT_EQ(fake.alarm, at(2030, 5, 6, 7, 0));
  fake.now = fake.alarm;
  alarm_rang(fake.now);
  alarm_ring_event(EV_ALARM_SNOOZE);
  fake.now = fake.alarm;
  alarm_rang(fake.now);
  alarm_ring_event(EV_ALARM_STOP);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_WEEKDAYS);
  EXPECT_EQ(fake.alarm, at(2030, 5, 7, 7, 0)) << "Tuesday";
}

TEST_F(AlarmRinging, WithTheHandsetUpOnlyForTheAlarmThePromptAsksToPowerUp) {
  // Static because the hooks are plain function pointers: a lambda given to them cannot capture,
  // but it can reach a static.
  static std::vector<std::uint8_t> requests;
  requests.clear();
  ClockHooks h = clock_hooks();
  h.power_alarm = [] { return true; };
  h.device_request = [](std::uint8_t r) { requests.push_back(r); };
  clock_hooks_set(h);
  clock_ready(at(2030, 5, 6, 6, 59));
  alarm_time_set(7 * 3600);
  clock_events_taken();
  fake.now = fake.alarm;
  alarm_rang(fake.now);
  EXPECT_TRUE(fake.notes.empty()) << "no soft note while the handset is off";
  run(alarm_clock_handler, 0);
  ASSERT_NE(seen(APPL_START), nullptr);
  EXPECT_EQ(seen(APPL_START)->a, APPL_POWER_OFF_ALARM);

  struct Case {
    std::uint16_t key;
    std::uint8_t request;
  } cases[] = {{840, DEV_POWER_UP}, {1515, DEV_STAY_OFF}, {EV_ALARM_RING_OUT, DEV_STAY_OFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    requests.clear();
    // Each case enters again, since the event before it stopped the ring timer.
    EXPECT_EQ(run(power_off_alarm_handler, APPL_ENTER), APPL_HANDLED);
    EXPECT_EQ(fake.timers[TIMER_ALARM_RING], ALARM_RING_TICKS);
    EXPECT_EQ(run(power_off_alarm_handler, c.key), APPL_HANDLED);
    EXPECT_EQ(requests, std::vector<std::uint8_t>{c.request});
    EXPECT_EQ(fake.timers.count(TIMER_ALARM_RING), 0u);
  }
}

// The entry carries the next value of the hidden word, 1 while the clock shows and 0 while it is
// hidden. With the clock unset it carries CLOCK_UNSET; choosing it then clears the hidden word and
// starts the time screen.
TEST_F(AlarmScreens, ClockDisplayShowsHidesOrAsksForTheTime) {
  struct Case {
    std::int32_t now;
    std::uint16_t hidden;
    std::uintptr_t value;       // what the first entry carries
    std::uint16_t hidden_after;
    std::uint16_t note;
  } cases[] = {
      {CLOCK_UNSET, 1, static_cast<std::uintptr_t>(CLOCK_UNSET), 0, 0},
      {at(2030, 5, 6, 9, 0), 0, 1, 1, 1199},
      {at(2030, 5, 6, 9, 0), 1, 0, 0, 1209},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    raised.clear();
    fake.now = c.now;
    ui_word(UI_WORD_CLOCK_HIDDEN) = c.hidden;
    run(clock_display_handler, APPL_ENTER);
    const auto* menu = static_cast<const MenuDescriptor*>(menu_current_get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->items[1].value, c.value);
    run(clock_display_handler, menu->items[1].event, menu->items[1].value);
    EXPECT_EQ(ui_word(UI_WORD_CLOCK_HIDDEN), c.hidden_after);
    EXPECT_NE(seen(EV_SETTINGS_CHANGED), nullptr);
    EXPECT_EQ(last_note_text(), c.note);
    if (c.now == CLOCK_UNSET) {
      ASSERT_NE(seen(APPL_START), nullptr);
      EXPECT_EQ(seen(APPL_START)->a, APPL_SET_TIME);
    }
    menu_reset();
  }
}

// No fixture is needed, as clock_text_fill() uses no hooks or UI words. Covered are an empty
// format, a second placeholder, which stays as text, and a percent sign at the end, which is
// copied.
TEST(ClockTextFill, PutsTheValueAtTheFirstPlaceholder) {
  struct Case {
    const char* format;
    const char* out;
  } cases[] = {{"Alarm %0S", "Alarm 07:00"}, {"%S!", "07:00!"}, {"", "07:00"}, {"At %U and %U", "At 07:00 and %U"},
               {"100%", "100%"}, {"No place", "No place"}};
  for (const Case& c : cases) {
    char out[32];
    clock_text_fill(c.format, "07:00", out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.format;
  }
  char small[4];
  EXPECT_EQ(clock_text_fill("Alarm %0S", "07:00", small, sizeof small), 3u);
  EXPECT_STREQ(small, "Ala");
}

// The started word has to be set and the hidden word clear; hiding also removes the item already
// shown. The item's value is the text's address, so pointers are compared, not characters.
TEST_F(AlarmScreens, StatusClockGoesToTheIdleStatusLineUnlessHidden) {
  static const char text[] = "10:08";
  clock_status_show(text);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_CLOCK), 0u) << "a clock nobody started here";
  ui_word(UI_WORD_CLOCK_STARTED) = 1;
  clock_status_show(text);
  ASSERT_EQ(fake.status.count(STATUS_ITEM_CLOCK), 1u);
  EXPECT_EQ(reinterpret_cast<const char*>(fake.status[STATUS_ITEM_CLOCK]), text);
  ui_word(UI_WORD_CLOCK_HIDDEN) = 1;
  clock_status_show(text);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_CLOCK), 0u);
}

}  // namespace
