#include "mmi/apps/clock/stopwatch.h"

#include <gtest/gtest.h>

#include "mmi/apps/clock/clock_test_fakes.h"

namespace {

class Stopwatch : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_fake_install(fake);
    stopwatch_reset();
    fake.counter_commands.clear();
  }
  ClockFake fake;
};

TEST_F(Stopwatch, TimeTexts) {
  struct Case {
    std::uint32_t hundredths;
    const char* text;
  } cases[] = {{0, "0:00:00.00"},       {5, "0:00:00.05"},       {6001, "0:01:00.01"},
               {360000, "1:00:00.00"},  {3599999, "9:59:59.99"}, {4000000, "9:59:59.99"}};
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(stopwatch_format(c.hundredths, true, out, sizeof out), 10u);
    EXPECT_STREQ(out, c.text) << c.hundredths;
  }
  char a[16], b[16];
  stopwatch_format(360000, false, a, sizeof a);
  stopwatch_format(360000, false, b, sizeof b);
  EXPECT_NE(a[9], b[9]);  // a running watch's last digit alternates 2 and 8
  EXPECT_TRUE((a[9] == '2' && b[9] == '8') || (a[9] == '8' && b[9] == '2'));
}

TEST_F(Stopwatch, SplitsStopAtTwentyAndTheListShowsNewestFirst) {
  stopwatch_mode_start(STOPWATCH_MODE_SPLIT);
  stopwatch_run();
  EXPECT_TRUE(stopwatch_running());
  EXPECT_EQ(fake.timers[TIMER_STOPWATCH], STOPWATCH_REFRESH_TICKS);
  fake.counter = 150;
  ASSERT_TRUE(stopwatch_split());
  EXPECT_EQ(stopwatch_list_text(), " 1. 0:00:01.50\n");
  fake.counter = 6000;
  ASSERT_TRUE(stopwatch_split());
  EXPECT_EQ(stopwatch_list_text(), " 2. 0:01:00.00\n 1. 0:00:01.50\n");
  for (int i = 3; i <= 20; ++i) {
    fake.counter = 6000u + i;
    ASSERT_TRUE(stopwatch_split()) << i;
  }
  fake.counter = 9999;
  EXPECT_FALSE(stopwatch_split());  // the 21st is not recorded
  EXPECT_EQ(stopwatch_current().count, 20);
  EXPECT_EQ(stopwatch_current().time[19], 6020u);
  stopwatch_scroll(-1);  // wraps to the last
  EXPECT_EQ(stopwatch_list_text(), "20. 0:01:00.20\n 1. 0:00:01.50\n 2. 0:01:00.00");
  fake.counter = 12345;
  stopwatch_stop();
  EXPECT_EQ(stopwatch_current().total, 12345u);
  EXPECT_FALSE(stopwatch_running());
  EXPECT_EQ(fake.timers.count(TIMER_STOPWATCH), 0u);
}

TEST_F(Stopwatch, LapsAddUpToTheTotal) {
  stopwatch_mode_start(STOPWATCH_MODE_LAP);
  stopwatch_run();
  fake.counter = 100;
  stopwatch_lap();
  fake.counter = 350;
  stopwatch_lap();
  fake.counter = 400;
  stopwatch_stop();
  const auto& m = stopwatch_current();
  ASSERT_EQ(m.count, 3);
  EXPECT_EQ(m.time[0], 100u);
  EXPECT_EQ(m.time[1], 250u);
  EXPECT_EQ(m.time[2], 50u);
  EXPECT_EQ(m.total, 400u);
  stopwatch_mode_start(STOPWATCH_MODE_LAP);
  for (int i = 0; i < 19; ++i) ASSERT_TRUE(stopwatch_lap());
  EXPECT_FALSE(stopwatch_lap());  // the twentieth time is the stop's
  stopwatch_stop();
  EXPECT_EQ(stopwatch_current().count, 20);
}

TEST_F(Stopwatch, RecordLayoutAndSavingTen) {
  stopwatch_mode_start(STOPWATCH_MODE_SPLIT);
  fake.counter = 0x00123456;
  stopwatch_split();
  stopwatch_stop();
  ASSERT_EQ(stopwatch_save(u"Run"), STOPWATCH_SAVE_OK);
  const auto& r = fake.records[STOPWATCH_GROUP * 100 + 0];
  ASSERT_EQ(r.size(), STOPWATCH_RECORD_BYTES);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[2], 'R');
  EXPECT_EQ(r[44], 0x56);  // the total, little-endian
  EXPECT_EQ(r[46], 0x12);
  EXPECT_EQ(r[48], 0x56);  // time 1
  for (std::size_t i = 8; i < 44; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(stopwatch_save(nullptr), STOPWATCH_SAVE_OK);  // an empty name: the total names it
  auto named = stopwatch_record_read(1);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name[0], u'3');  // 3:18:50.46
  for (int i = 2; i < STOPWATCH_RECORDS; ++i) ASSERT_EQ(stopwatch_save(u"x"), STOPWATCH_SAVE_OK);
  EXPECT_EQ(stopwatch_save(u"eleventh"), STOPWATCH_SAVE_FULL);
  ASSERT_TRUE(stopwatch_record_clear(4));
  EXPECT_EQ(fake.records[STOPWATCH_GROUP * 100 + 4], std::vector<std::uint8_t>(132, 0));
  EXPECT_EQ(stopwatch_first_free_record(), 4);
}

TEST_F(Stopwatch, DamagedRecordReadsWithinItsLimits) {
  std::vector<std::uint8_t> junk(STOPWATCH_RECORD_BYTES, 0xEE);
  fake.records[STOPWATCH_GROUP * 100 + 3] = junk;
  auto m = stopwatch_record_read(3);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->count, STOPWATCH_TIMES_MAX);
  EXPECT_EQ(m->name[STOPWATCH_NAME_CHARS], 0);
  EXPECT_FALSE(stopwatch_record_read(STOPWATCH_RECORDS));
}

TEST_F(Stopwatch, RefreshFollowsTheCounterState) {
  fake.counter_state = 2;
  stopwatch_refresh();
  EXPECT_EQ(fake.timers[TIMER_STOPWATCH], STOPWATCH_REFRESH_TICKS);
  fake.timers.clear();
  fake.counter_state = 3;
  stopwatch_refresh();
  EXPECT_TRUE(fake.timers.empty());
  EXPECT_TRUE(clock_event_seen(clock_events_taken(), EV_STOPWATCH_STATE));
  EXPECT_EQ(fake.posted.back(), EV_STOPWATCH_OUTPUT);
}

}  // namespace
