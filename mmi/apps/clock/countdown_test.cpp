/*
 * Checks the countdown itself without screens: its timers, alerts and tones, the sets it stores
 * and the texts it reads and writes. Timers, status items and notes go to a fake, and the fixture
 * plays the kernel by counting the fake's timer down. A minute is 2490 ticks, so the expected
 * times are multiples of that. State is reset before and after each test because it lives outside
 * the fixture.
 */
#include "mmi/apps/clock/countdown.h"

#include <gtest/gtest.h>

#include <functional>

#include "mmi/apps/clock/clock_test_fakes.h"

namespace {

class Countdown : public ::testing::Test {
 protected:
  // The fake is installed first, so the reset already works against this test's fake.
  void SetUp() override {
    clock_fake_install(fake);
    countdown_reset();
  }
  void TearDown() override { countdown_reset(); }

  // Steps the kernel ticks one by one; timer 51 expiring runs event 1220. The ticks stepped
  // until the first alert note, or 0 when none came within `limit`.
  long ticks_to_alert(long limit) {
    // An alert is recognised by the list of notes growing, so notes from earlier in the test do
    // not count.
    const std::size_t notes = fake.notes.size();
    for (long t = 1; t <= limit; ++t) {
      // Looked up again on each tick, because countdown_expired() can load or remove the timer and
      // leave an old iterator invalid.
      auto it = fake.timers.find(TIMER_COUNTDOWN);
      if (it == fake.timers.end()) return 0;
      if (--it->second == 0) {
        // Erased before the expiry runs, which may load the timer for the next minute; erased
        // afterwards, that new minute would be lost. Two minutes thus take two expiries, and the
        // alert comes at tick 4980.
        fake.timers.erase(it);
        countdown_expired();
        if (fake.notes.size() > notes) return t;
      }
    }
    return 0;
  }
  static CountdownText text(const char16_t* s) {
    // Starts all zero and takes at most COUNTDOWN_NAME_CHARS characters, so the text always ends
    // in a zero and whole texts can be compared.
    CountdownText t{};
    for (std::size_t i = 0; s[i] != 0 && i < COUNTDOWN_NAME_CHARS; ++i) t[i] = s[i];
    return t;
  }
  ClockFake fake;
};

TEST_F(Countdown, SingleCountdownAlertsAfterItsMinutes) {
  const CountdownText tea = text(u"Tea");
  countdown_start(COUNTDOWN_SINGLE, 1, &tea);
  EXPECT_EQ(fake.status[STATUS_ITEM_COUNTDOWN], ICON_COUNTDOWN);
  EXPECT_EQ(ticks_to_alert(100000), 2490);
  ASSERT_EQ(fake.notes.size(), 1u);
  EXPECT_EQ(fake.notes[0].first, ClockNote::countdown_elapsed);
  EXPECT_EQ(fake.notes[0].second, "Tea");
  EXPECT_EQ(ui_word(UI_WORD_ALERT_RINGING), 4);
  // Still at its full value, since the stepping counts down only the countdown's own timer.
  EXPECT_EQ(fake.timers[TIMER_COUNTDOWN_ALERT], COUNTDOWN_ALERT_TICKS);
  EXPECT_EQ(countdown_state().alert_tone, 17);
  EXPECT_EQ(countdown_state().set, COUNTDOWN_NONE);

  countdown_start(COUNTDOWN_SINGLE, countdown_time_parse("01:30"));
  EXPECT_EQ(ticks_to_alert(1000000), 90L * 2490);
}

TEST_F(Countdown, AlertToneFollowsCallAndAlertSetting) {
  // A call in progress gives tone 13 and no alert timer. Otherwise alert settings 2 and 4 give
  // tone 19, and setting 1 gives 17.
  struct Case {
    std::uint16_t in_call, alert;
    std::uint8_t tone;
    bool alert_timer;
  } cases[] = {{1, 0, 13, false}, {0, 2, 19, true}, {0, 4, 19, true}, {0, 1, 17, true}};
  for (const auto& c : cases) {
    // An alert timer left from the row before would be counted in this one.
    fake.timers.clear();
    ui_word(UI_WORD_IN_CALL) = c.in_call;
    ui_word(UI_WORD_CALL_ALERT) = c.alert;
    countdown_start(COUNTDOWN_SINGLE, 1);
    ASSERT_NE(ticks_to_alert(3000), 0);
    EXPECT_EQ(countdown_state().alert_tone, c.tone);
    EXPECT_EQ(fake.timers.count(TIMER_COUNTDOWN_ALERT) == 1, c.alert_timer);
    // Timer 52's end stops the tone that was started.
    clock_events_taken();
    countdown_alert_end();
    ASSERT_EQ(ui_event_ring_next(), EV_TONE_STOP);
    EXPECT_EQ(UiEventArgs.arg[0], c.tone);
  }
}

TEST_F(Countdown, SetRunsItsIntervalsAndTheLastOneElapses) {
  CountdownSet set;
  set.name = text(u"Eggs");
  set.count = 3;
  set.interval[0] = {1, text(u"one")};
  set.interval[1] = {2, {}};
  set.interval[2] = {1, text(u"three")};
  ASSERT_TRUE(countdown_set_write(set, 2));
  // Starts the first interval only. After each alert countdown_next_interval() has to be called to
  // start the next, and it answers false once the last has run.
  countdown_start(2);
  ASSERT_EQ(ticks_to_alert(10000), 2490);
  EXPECT_TRUE(countdown_next_interval());
  ASSERT_EQ(ticks_to_alert(10000), 2 * 2490);
  EXPECT_TRUE(countdown_next_interval());
  ASSERT_EQ(ticks_to_alert(10000), 2490);
  EXPECT_FALSE(countdown_next_interval());
  ASSERT_EQ(fake.notes.size(), 3u);
  EXPECT_EQ(fake.notes[0], std::make_pair(ClockNote::countdown_continue, std::string("one")));
  EXPECT_EQ(fake.notes[1].first, ClockNote::countdown_continue);
  EXPECT_EQ(fake.notes[2], std::make_pair(ClockNote::countdown_elapsed, std::string("three")));
}

TEST_F(Countdown, StopStopsBothTimers) {
  countdown_start(COUNTDOWN_SINGLE, 5);
  fake.timers[TIMER_COUNTDOWN_ALERT] = 10;
  countdown_stop();
  EXPECT_TRUE(fake.timers.empty());
  EXPECT_EQ(fake.status.count(STATUS_ITEM_COUNTDOWN), 0u);
  // With nothing counting, an expiry that was already on its way must not alert.
  countdown_expired();  // a late expiry event
  EXPECT_TRUE(fake.notes.empty());
}

TEST_F(Countdown, TimeTexts) {
  // A good text gives its minutes: 99:59 is 99 * 60 + 59 = 5999. A bad one gives the index of its
  // first bad character less 5: index 1 in "0a:00" gives -4, and the missing fifth character of
  // "00:0" gives -1. The separator is not checked, so "12.34" is 754.
  struct Case {
    const char* text;
    int result;
  } cases[] = {{"00:01", 1}, {"01:30", 90}, {"99:59", 5999}, {"0a:00", -4}, {"00:0", -1}, {"", -5}, {"12.34", 754}};
  for (const auto& c : cases) EXPECT_EQ(countdown_time_parse(c.text), c.result) << c.text;
  char out[8];
  countdown_time_format(90, out, sizeof out);
  EXPECT_STREQ(out, "01:30");
}

TEST_F(Countdown, SetRecordLayoutAndValidity) {
  CountdownSet set;
  set.name = text(u"Workout");
  set.count = 2;
  // Four different bytes, so that a wrong byte order would show.
  set.interval[1] = {0x01020304, text(u"Rest")};
  std::array<std::uint8_t, COUNTDOWN_RECORD_BYTES> r{};
  countdown_set_encode(set, r.data());
  EXPECT_EQ(r[0], 'W');
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[26], 2);
  EXPECT_EQ(r[60], 0x04);  // interval 1's minutes, little-endian
  EXPECT_EQ(r[63], 0x01);
  EXPECT_EQ(r[64], 'R');
  for (std::size_t i = COUNTDOWN_RECORD_USED; i < r.size(); ++i) ASSERT_EQ(r[i], 0) << i;
  CountdownSet back;
  ASSERT_TRUE(countdown_set_decode(r.data(), &back));
  EXPECT_EQ(back.interval[1].minutes, 0x01020304u);
  EXPECT_EQ(back.interval[1].note, text(u"Rest"));

  r[64] = 0xFF;  // a note of 0xFFFF reads as empty
  r[65] = 0xFF;
  ASSERT_TRUE(countdown_set_decode(r.data(), &back));
  EXPECT_EQ(back.interval[1].note[0], 0);
  // Fills all 26 bytes of the name, 13 units, so the decoder itself has to end the name.
  for (std::size_t i = 0; i < 26; i += 2) r[i] = 'x', r[i + 1] = 0;  // a name with no terminator
  ASSERT_TRUE(countdown_set_decode(r.data(), &back));
  EXPECT_EQ(back.name[COUNTDOWN_NAME_CHARS], 0);
  // Ten intervals are one more than a set can hold, and the record is refused.
  r[26] = 10;
  EXPECT_FALSE(countdown_set_decode(r.data(), &back));
  // The count is made valid again, so that the name of 0xFFFF alone causes the refusal.
  r[26] = 2;
  r[0] = r[1] = 0xFF;
  EXPECT_FALSE(countdown_set_decode(r.data(), &back));
}

TEST_F(Countdown, SetsAndIntervalsHaveTheirLimits) {
  CountdownSet set;
  set.name = text(u"S");
  set.count = 1;
  for (std::uint8_t n = 0; n < COUNTDOWN_SETS; ++n) {
    EXPECT_EQ(countdown_first_free_set(), n);
    countdown_set_write(set, n);
  }
  EXPECT_EQ(countdown_first_free_set(), COUNTDOWN_SETS);  // no sixth set
  EXPECT_EQ(countdown_sets_used(), COUNTDOWN_SETS);
  EXPECT_FALSE(countdown_set_write(set, COUNTDOWN_SETS));

  // Each insertion goes in behind index i, so eight of them take the set from 1 to 9 intervals.
  // Indexes 0 to 7 hold 1 to 8 minutes and index 8 holds none.
  for (std::uint8_t i = 0; i < 8; ++i) {
    set.interval[i].minutes = i + 1u;
    ASSERT_TRUE(countdown_interval_insert(&set, i));
  }
  EXPECT_EQ(set.count, 9);
  EXPECT_FALSE(countdown_interval_insert(&set, 0));  // no tenth interval
  EXPECT_EQ(set.count, 9);

  // The rest move down one, so 2 minutes come to index 0 and the freed place at index 8 is
  // cleared.
  EXPECT_EQ(countdown_interval_delete(&set, 0, 0), 0);
  EXPECT_EQ(set.count, 8);
  EXPECT_EQ(set.interval[0].minutes, 2u);
  EXPECT_EQ(set.interval[8].minutes, 0u);
  EXPECT_EQ(countdown_interval_delete(&set, 0, 7), 6);  // the last: show the one before
  EXPECT_EQ(countdown_set_read(0)->count, 7);
  set.count = 1;
  // A set keeps at least one interval, so this deletion changes nothing.
  EXPECT_EQ(countdown_interval_delete(&set, 0, 0), 0);
  EXPECT_EQ(set.count, 1);

  countdown_sets_reset();
  EXPECT_EQ(countdown_sets_used(), 0);
}

}  // namespace
