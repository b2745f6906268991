/*
 * Tests the time, date and organiser screens by calling their handlers directly, with a fake clock
 * behind them. The fixture stands in for the application loop: it sends an event, feeds the time
 * screen's own follow-up events back to it and records every code raised. Typing is simulated by
 * writing into the open query's buffer. Requests to start another application are only recorded,
 * so the tests of the date screens call those handlers themselves.
 */
#include "mmi/apps/clock/clock_apps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/services/phone_heap.h"
#include "mmi/apps/clock/clock_screen_fixture.h"
#include "mmi/apps/clock/clock_test_fakes.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_manager.h"

namespace {

// Seconds are fixed at zero because the screens set whole minutes.
std::int32_t at(std::uint16_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h, std::uint8_t mi) {
  return static_cast<std::int32_t>(clock_from_datetime({y, mo, d, h, mi, 0}));
}

// A fresh fixture is built for each test, so the recorded codes begin empty, and they build up
// over all the runs within one test.
class SetTime : public ClockScreenFixture {
 protected:
  // Runs an event and the handler's own events it raised; the last answer, and every code
  // raised on the way in `raised`.
  std::uint16_t run(std::uint16_t code, std::uintptr_t arg = 0) {
    // Handlers read their argument from this global, so it has to be set before the call.
    UiEventArgs = {1, {arg, 0, 0}};
    std::uint16_t answer = set_time_handler(code);
    // Drains until the queue is empty, which includes events raised while draining. A typed
    // 24-hour time thus goes from the finished query through EV_TIME_AMPM to the clock in one run.
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      raised.push_back(next);
      if (next == EV_TIME_QUERY || next == EV_TIME_AMPM) answer = set_time_handler(next);
    }
    return answer;
  }
  // What the user typed into the open query, then OK.
  std::uint16_t type(const char* text) {
    std::uint8_t* buffer = query_text_get();
    EXPECT_NE(buffer, nullptr);
    // The length includes the terminator. The test for null keeps a failed expectation from
    // becoming a crash.
    if (buffer != nullptr) std::memcpy(buffer, text, std::strlen(text) + 1);
    return run(QUERY_EVENT_COMPLETE);
  }
  bool note_seen(std::uint16_t code) const {
    for (auto c : raised)
      if (c == code) return true;
    return false;
  }
  std::vector<std::uint16_t> raised;
};

// The clock has no day yet, so 10:08 lands on the built-in first day, and the start request shows
// that another screen follows.
TEST_F(SetTime, UnsetClockStartsOnTheFirstDayAndTakesTheTime) {
  run(APPL_ENTER);
  EXPECT_STREQ(set_time_text(), "--:--");
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(query_cursor_get(), 0);
  EXPECT_EQ(type("10:08"), APPL_CLOSE_DONE);
  EXPECT_EQ(fake.now, at(2002, 1, 1, 10, 8));
  EXPECT_EQ(ui_word(UI_WORD_CLOCK_STARTED), 1);
  EXPECT_TRUE(note_seen(APPL_START)) << "the date is asked next";
}

// Sends the softkey's event to the query itself instead of using type(), so the accept event in
// the descriptor is tested too.
TEST_F(SetTime, TheSelectSoftkeyEndsTheTimeQueryTypedOverFromItsStart) {
  fake.now = at(2030, 5, 6, 9, 0);
  run(APPL_ENTER);
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(query_cursor_get(), 0) << "typing replaces the shown time";
  // Five characters and the terminator.
  std::memcpy(query_text_get(), "10:08", 6);
  UiEventArgs = {};
  EXPECT_EQ(query_event(QUERY_ACCEPT_SELECT), UI_EVENT_NONE);
  EXPECT_FALSE(query_is_open());
  std::uint16_t answer = 0;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
    if (c == QUERY_EVENT_COMPLETE || c == EV_TIME_AMPM) answer = set_time_handler(c);
  EXPECT_EQ(answer, APPL_CLOSE_DONE);
  EXPECT_EQ(fake.now, at(2030, 5, 6, 10, 8));
}

// Walks the two date handlers in the order the application manager would: query opened, date
// rejected, date taken, then the date screen resumed with the result.
TEST_F(SetTime, DateQueryTakesAValidDateAndSetDateKeepsTheTimeOfDay) {
  fake.now = at(2030, 5, 6, 9, 41);
  fake.vars[VAR_ALARM_TIME] = {7, 0, 0};
  ui_word(UI_WORD_ALARM_STATE) = ALARM_ONCE;
  UiEventArgs = {};
  EXPECT_EQ(date_query_handler(APPL_ENTER), APPL_HANDLED);
  EXPECT_STREQ(date_query_text(), "06.05.2030");
  ASSERT_TRUE(query_is_open());
  // 2052 is a leap year, so the 29th is valid and the 30th is not. The rejected text has to leave
  // the query open for the second attempt.
  std::memcpy(query_text_get(), "30.02.2052", 11);
  EXPECT_EQ(date_query_handler(QUERY_EVENT_COMPLETE), APPL_HANDLED);  // no 30 February
  EXPECT_EQ(query_cursor_get(), 0);
  std::memcpy(query_text_get(), "29.02.2052", 11);
  EXPECT_EQ(date_query_handler(QUERY_EVENT_COMPLETE), APPL_CLOSE_DONE);
  EXPECT_EQ(date_query_result().year, 2052);

  // Imitates the return from a query that ended with a date.
  UiEventArgs = {1, {APPL_RESUME_DONE, 0, 0}};
  EXPECT_EQ(set_date_handler(APPL_RESUME), APPL_CLOSE_DONE);
  EXPECT_EQ(fake.now, at(2052, 2, 29, 0, 0));  // the fake's date setter keeps only the day
  // 07:00 has already passed at 09:41 on 29 February, so the alarm moves to 1 March.
  EXPECT_EQ(fake.alarm, at(2052, 3, 1, 7, 0)) << "re-armed after 09:41 on the new day";
  EXPECT_EQ(ui_word(UI_WORD_DATE_SET), 1);
  // A cancelled query must close the date screen as well, without setting anything.
  UiEventArgs = {1, {APPL_RESUME_BACKSTEP, 0, 0}};
  EXPECT_EQ(set_date_handler(APPL_RESUME), APPL_CLOSE_BACKSTEP);
}

// The date screen closes itself, while the organiser stays and waits for the clock to be set.
TEST_F(SetTime, SetDateOnAnUnsetClockAsksForTheTimeFirst) {
  EXPECT_EQ(set_date_handler(APPL_ENTER), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(organiser_handler(APPL_ENTER), APPL_HANDLED);
  auto codes = clock_events_taken();
  EXPECT_TRUE(clock_event_seen(codes, APPL_START));
}

TEST_F(SetTime, OrganiserWithTheClockAndDateSetOffersTheClockScreens) {
  fake.now = at(2030, 5, 6, 9, 0);
  // Both the time and this word are needed, or clock_ready would start a setting screen instead of
  // opening the menu.
  ui_word(UI_WORD_DATE_SET) = 1;
  EXPECT_EQ(organiser_handler(APPL_ENTER), APPL_HANDLED);
  const auto* menu = static_cast<const MenuDescriptor*>(menu_current_get());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->count, 6);
  // Application numbers in menu order. Entry 0 of the menu is its title, so entry i is compared
  // with element i - 1.
  const std::uintptr_t started[] = {126, 130, APPL_SET_TIME, 99, 102, 122};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(menu->items[i].event, MENU_EVENT_START);
    EXPECT_EQ(menu->items[i].value, started[i - 1]) << "the alarm clock first, the reminders last";
  }
}

// The query shows 09:00 in 24-hour form although the clock is in 12-hour mode. 25:00 leaves the
// clock alone and reopens the query.
TEST_F(SetTime, BadTimeAsksAgainAndTwentyFourHourTimeSwitchesTheClock) {
  fake.now = at(2030, 5, 6, 9, 0);
  ui_word(UI_WORD_CLOCK_12H) = 1;
  run(APPL_ENTER);
  EXPECT_STREQ(set_time_text(), "09:00");
  EXPECT_EQ(type("25:00"), APPL_HANDLED);
  EXPECT_TRUE(note_seen(EV_NOTE));
  EXPECT_TRUE(query_is_open());
  EXPECT_EQ(fake.now, at(2030, 5, 6, 9, 0));
  // 13 is outside 1 to 12, so no am/pm menu appears: 12-hour mode is switched off and the time is
  // set in the same run.
  EXPECT_EQ(type("13:30"), APPL_CLOSE_DONE);
  EXPECT_EQ(ui_word(UI_WORD_CLOCK_12H), 0);
  EXPECT_EQ(fake.now, at(2030, 5, 6, 13, 30));
  EXPECT_EQ(ui_word(UI_WORD_CLOCK_STARTED), 1) << "a running clock set by the user counts as started";
}

// Covers both ends of the conversion: 12:15 am is 00:15 and 01:30 pm is 13:30. The clock must not
// move before the choice is made, and 12-hour mode stays on.
TEST_F(SetTime, TwelveHourTimeTakesTheAmPmChoice) {
  fake.now = at(2030, 5, 6, 9, 0);
  ui_word(UI_WORD_CLOCK_12H) = 1;
  run(APPL_ENTER);
  EXPECT_EQ(type("12:15"), APPL_HANDLED);
  EXPECT_NE(menu_current_get(), nullptr) << "the am/pm menu";
  EXPECT_EQ(fake.now, at(2030, 5, 6, 9, 0));
  EXPECT_EQ(run(EV_TIME_AMPM, 1), APPL_CLOSE_DONE);  // "am"
  EXPECT_EQ(fake.now, at(2030, 5, 6, 0, 15));
  run(APPL_ENTER);
  EXPECT_EQ(type("01:30"), APPL_HANDLED);
  EXPECT_EQ(run(EV_TIME_AMPM, 2), APPL_CLOSE_DONE);  // "pm"
  EXPECT_EQ(fake.now, at(2030, 5, 6, 13, 30));
  EXPECT_EQ(ui_word(UI_WORD_CLOCK_12H), 1);
}

// Stages a clock marked as started but without a time, which is the case where leaving has to stop
// it and switch the alarm off.
TEST_F(SetTime, LeavingUnsetStopsAStartedClockAndItsAlarm) {
  ui_word(UI_WORD_CLOCK_STARTED) = 1;
  ui_word(UI_WORD_ALARM_STATE) = ALARM_ONCE;
  // Any value other than unset will do; it only makes the clearing visible.
  fake.alarm = 1234;
  EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(ui_word(UI_WORD_CLOCK_STARTED), 0);
  EXPECT_EQ(ui_word(UI_WORD_ALARM_STATE), ALARM_OFF);
  EXPECT_EQ(fake.alarm, CLOCK_UNSET);
  EXPECT_TRUE(fake.stopped);
  // The time set later runs the stopped clock again.
  fake.now = at(2030, 5, 6, 9, 0);
  run(APPL_ENTER);
  EXPECT_STREQ(set_time_text(), "--:--");
  EXPECT_EQ(type("10:08"), APPL_CLOSE_DONE);
  EXPECT_FALSE(fake.stopped);
  EXPECT_EQ(clock_time_now(), at(2002, 1, 1, 10, 8)) << "an unset clock starts on the first day";
}

}  // namespace
