/*
 * Drives the three stopwatch handlers with events and checks texts, softkeys, counter commands,
 * notes and stored records. The counter's value and state are set by hand through the fixture's
 * fake, so each time shown can be worked out from the numbers in the test. An event goes through
 * run, which also delivers the events a screen raises for itself and records everything raised.
 * Starting another application is only recorded, so a test enters that screen itself.
 */
#include "mmi/apps/clock/stopwatch_apps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mmi/apps/clock/clock_screen_fixture.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"

namespace {

// The last value has no case of its own in the handler; it takes the default branch together with
// kStopped.
constexpr std::uint8_t kReset = 0, kStopped = 1, kRunning = 2, kAtMaximum = 3;

// Adds event delivery and shorthand for common steps to the clock fixture. The screens keep their
// state in a static block that outlives a test, so set-up and tear-down matter here.
class StopwatchScreens : public ClockScreenFixture {
 protected:
  void SetUp() override {
    ClockScreenFixture::SetUp();
    ui_word(UI_WORD_APPLICATION) = APPL_STOPWATCH;  // its screens are current while they run
    stopwatch_reset();
    // Emptied after stopwatch_reset, so that traces of the reset itself are not taken for the
    // screens' doing.
    fake.counter_commands.clear();
    fake.posted.clear();
    fake.records.clear();
  }
  void TearDown() override {
    editor_close(0);
    // The leave request puts back a measurement set aside and ends delete mode, which the next
    // test would otherwise inherit.
    stopwatch_saved_handler(APPL_LEAVE_REQ);
    ClockScreenFixture::TearDown();
  }
  // An event through a screen, then the events it raised for itself; the codes raised kept.
  std::uint16_t run(ApplHandler screen, std::uint16_t code, std::uintptr_t a = 0,
                    std::set<std::uint16_t> own = {EV_SW_RUN, EV_SW_SHOW_MODE, 6320}) {
    UiEventArgs = {1, {a, 0, 0}};
    std::uint16_t answer = screen(code);
    // Drains the queue, including events raised while an earlier one is handled. An event in own
    // goes back to the same screen and its answer replaces the earlier one; others are only noted
    // in raised.
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      raised.push_back({next, UiEventArgs.arg[0]});
      if (own.count(next)) answer = screen(next);
    }
    return answer;
  }
  std::uint16_t sw(std::uint16_t code, std::uintptr_t a = 0) { return run(stopwatch_handler, code, a); }
  // The set the open query shows at each redraw (the stopwatch's screen is that query).
  static std::uint32_t shown_keys() {
    const QueryDescriptor* q = query_descriptor_get();
    return q != nullptr ? q->softkeys_empty : 0;
  }
  bool commanded(std::uint8_t c) const {
    return std::find(fake.counter_commands.begin(), fake.counter_commands.end(), c) != fake.counter_commands.end();
  }
  // Every kind is followed by a space, so a search for "7 " does not match the "70 " of another
  // note.
  std::string note_kinds() const {
    std::string ids;
    for (const auto& r : raised)
      if (r.first == EV_NOTE) ids += std::to_string(r.second) + " ";
    return ids;
  }
  // The header item's text, an inline reference's characters.
  std::string header_text() {
    if (fake.status.count(STATUS_ITEM_SW_HEADER) == 0) return "(none)";
    const auto* ref = reinterpret_cast<const std::uint8_t*>(fake.status[STATUS_ITEM_SW_HEADER]);
    if (ref[0] != kTextRefMark || ref[1] != kTextRefInline) return "(not inline)";
    std::string text;
    // Starts one unit in, past the two mark bytes.
    for (const auto* w = reinterpret_cast<const std::uint16_t*>(ref) + 1; *w != 0; ++w) text += static_cast<char>(*w);
    return text;
  }
  // The codes raised and their first arguments (a note's kind).
  std::vector<std::pair<std::uint16_t, std::uintptr_t>> raised;
  // Opens the name editor and writes into its buffer as typing would. The caller still has to send
  // QUERY_EVENT_COMPLETE to save, and the name must fit in 16 characters.
  void save_named(const char* name) {
    run(stopwatch_options_handler, EV_SW_NAME);
    std::uint16_t* t = stopwatch_name_text();
    std::size_t i = 0;
    for (; name[i] != 0; ++i) t[i] = static_cast<std::uint8_t>(name[i]);
    t[i] = 0;
  }
  // A split timing stopped at the given count without any split. The recorded count stays 0, so
  // calling it again starts a new timing without the confirmation.
  void measured(std::uint32_t total) {
    sw(EV_SW_SPLIT_TIMING);
    fake.counter_state = kRunning;
    sw(EV_SW_RUN);
    fake.counter = total;
    sw(EV_SW_STOP);
    fake.counter_state = kStopped;
  }
};

TEST_F(StopwatchScreens, ASplitTakenStaysListedAndTheWatchRunsOnWhenLeftAndReopened) {
  sw(APPL_ENTER);
  EXPECT_NE(menu_current_get(), nullptr) << "nothing measured: the choice of timing";
  sw(EV_SW_SPLIT_TIMING);
  EXPECT_EQ(stopwatch_mode(), STOPWATCH_MODE_SPLIT);
  EXPECT_TRUE(commanded(STOPWATCH_CLEAR));
  EXPECT_TRUE(commanded(STOPWATCH_KEY_ARM));
  EXPECT_EQ(stopwatch_softkeys(), SW_KEYS_READY);
  EXPECT_STREQ(stopwatch_screen_text(), "0:00:00.00\n");
  EXPECT_EQ(fake.status[STATUS_ITEM_SW_HEADER], reinterpret_cast<std::uintptr_t>(text_ref(1571)))
      << "the running watch's header";

  fake.counter_state = kRunning;
  sw(EV_SW_RUN);
  EXPECT_TRUE(commanded(STOPWATCH_RUN));
  EXPECT_EQ(fake.timers[TIMER_STOPWATCH], STOPWATCH_REFRESH_TICKS);
  EXPECT_EQ(stopwatch_softkeys(), SW_KEYS_SPLIT);
  EXPECT_EQ(shown_keys(), SW_KEYS_SPLIT) << "running: Stop and Split, not Start";
  // 1234 hundredths are 12.34 seconds, the split expected in the list below.
  fake.counter = 1234;
  sw(EV_SW_SPLIT);
  fake.counter = 1299;
  stopwatch_refresh();  // timer 53
  const std::string shown = stopwatch_screen_text();
  // Nine characters are compared because the tenth is the alternating '2' or '8', not the real
  // last digit of 1299.
  EXPECT_EQ(shown.substr(0, 9), "0:00:12.9") << "the running time, its last digit alternating";
  EXPECT_EQ(shown.substr(10), "\n 1. 0:00:12.34\n");

  // Cleared so that the checks below see only the commands given on leaving.
  fake.counter_commands.clear();
  EXPECT_EQ(sw(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_TRUE(commanded(STOPWATCH_KEY_DISARM));
  EXPECT_FALSE(commanded(STOPWATCH_HALT)) << "the counter keeps counting";
  EXPECT_EQ(fake.timers.count(TIMER_STOPWATCH), 0u);
  EXPECT_TRUE(fake.posted.empty()) << "the counter's output stays on while it runs";
  EXPECT_EQ(fake.status.count(STATUS_ITEM_SW_HEADER), 0u) << "the header goes with the screen";
  // Leaving does not close the query itself, so the test does it before entering again.
  query_close();

  fake.counter = 4321;
  sw(APPL_ENTER);
  EXPECT_TRUE(stopwatch_running());
  EXPECT_EQ(fake.timers[TIMER_STOPWATCH], STOPWATCH_REFRESH_TICKS) << "refreshing again";
  const std::string again = stopwatch_screen_text();
  EXPECT_EQ(again.substr(0, 9), "0:00:43.2");
  EXPECT_EQ(again.substr(10), "\n 1. 0:00:12.34\n") << "the split is still listed";
  EXPECT_EQ(fake.status[STATUS_ITEM_SW_HEADER], reinterpret_cast<std::uintptr_t>(text_ref(1571)));
}

// An incoming call is an overlay: the stopwatch's query is suspended, not closed, and the
// stopwatch is not asked to leave. The refresh that goes on meanwhile must not open the query
// again over the call (its Stop and Split keys would replace the call's); once the call has
// closed the query comes back and the time has run on.
TEST_F(StopwatchScreens, TheRefreshLeavesAnOverlayAloneAndTheTimeRunsOnUnderIt) {
  constexpr std::uint16_t kIncomingCall = 1;  // any other application
  sw(APPL_ENTER);
  sw(EV_SW_SPLIT_TIMING);
  fake.counter_state = kRunning;
  sw(EV_SW_RUN);
  fake.counter = 500;
  sw(EV_SW_SPLIT);
  ASSERT_TRUE(query_is_open());

  // Suspending makes query_is_open false while the screen still believes its query is up. A
  // refresh reaching screen_show would therefore open a second one; the application word is what
  // holds it back.
  query_suspend();
  ui_word(UI_WORD_APPLICATION) = kIncomingCall;
  fake.counter = 2500;
  stopwatch_refresh();
  EXPECT_FALSE(query_is_open()) << "the stopwatch's query opened over the call";
  EXPECT_EQ(fake.timers[TIMER_STOPWATCH], STOPWATCH_REFRESH_TICKS) << "the refresh goes on under the call";

  ui_word(UI_WORD_APPLICATION) = APPL_STOPWATCH;
  query_resume();
  ASSERT_TRUE(query_is_open());
  // 2612 is 26.12 seconds, so the nine stable characters are "0:00:26.1".
  fake.counter = 2612;
  stopwatch_refresh();
  const std::string shown = stopwatch_screen_text();
  EXPECT_EQ(shown.substr(0, 9), "0:00:26.1") << "the time has run on under the call";
  EXPECT_EQ(shown.substr(10), "\n 1. 0:00:05.00\n") << "the split is still listed";
  EXPECT_EQ(shown_keys(), SW_KEYS_SPLIT) << "still running: Stop and Split";
}

// Takes 21 times in each mode, more than either can hold: 20 splits, or 19 laps because the stop
// adds one.
TEST_F(StopwatchScreens, TheListFillsUpAndTheSoftkeysSaySo) {
  struct Case {
    std::uint16_t mode_event, take;
    int takes;
    std::uint8_t recorded;
  } cases[] = {{EV_SW_SPLIT_TIMING, EV_SW_SPLIT, 21, 20}, {EV_SW_LAP_TIMING, EV_SW_LAP, 21, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode_event);
    // The second case starts over the times recorded by the first. Without this state the mode
    // event would only ask for confirmation.
    ui_word(UI_WORD_SW_STATE) = SW_RESTART;
    sw(c.mode_event);
    fake.counter_state = kRunning;
    sw(EV_SW_RUN);
    for (int i = 1; i <= c.takes; ++i) {
      fake.counter = static_cast<std::uint32_t>(i * 100);
      sw(c.take);
      // One short of the limit, 19 splits or 18 laps, the keys must not have changed yet.
      if (i == c.recorded - 1) {
        EXPECT_NE(stopwatch_softkeys(), SW_KEYS_FULL);
      }
    }
    EXPECT_EQ(stopwatch_current().count, c.recorded);
    EXPECT_EQ(stopwatch_softkeys(), SW_KEYS_FULL);
    EXPECT_EQ(shown_keys(), SW_KEYS_FULL);
    // The 19 laps end at 1900, so for the total of 2500 the lap taken at the stop has to cover the
    // remaining 600.
    fake.counter = 2500;
    sw(EV_SW_STOP);
    EXPECT_EQ(stopwatch_softkeys(), SW_KEYS_STOPPED);
    EXPECT_EQ(shown_keys(), SW_KEYS_STOPPED);
    EXPECT_EQ(stopwatch_current().total, 2500u) << "split: the counter; laps: their sum";
  }
}

// The counter reports each state while the watch is running. A reset empties a split timing and
// drops its mode but leaves a lap timing shown as stopped, and a running counter leads through
// EV_SW_RUN back to the Split keys.
TEST_F(StopwatchScreens, TheCounterStateDecidesWhatTheScreenShows) {
  struct Case {
    std::uint16_t mode_event;
    std::uint8_t state;
    std::uint8_t keys;
    bool running_after;
  } cases[] = {
      {EV_SW_SPLIT_TIMING, kReset, SW_KEYS_READY, false},     {EV_SW_LAP_TIMING, kReset, SW_KEYS_STOPPED, false},
      {EV_SW_SPLIT_TIMING, kRunning, SW_KEYS_SPLIT, true},    {EV_SW_SPLIT_TIMING, kStopped, SW_KEYS_STOPPED, false},
      {EV_SW_LAP_TIMING, kAtMaximum, SW_KEYS_STOPPED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state));
    ui_word(UI_WORD_SW_STATE) = SW_RESTART;
    sw(c.mode_event);
    fake.counter_state = kRunning;
    sw(EV_SW_RUN);
    fake.counter_state = c.state;
    sw(EV_STOPWATCH_STATE);
    EXPECT_EQ(stopwatch_softkeys(), c.keys);
    EXPECT_EQ(stopwatch_running(), c.running_after);
    if (c.state == kReset && c.mode_event == EV_SW_SPLIT_TIMING) {
      EXPECT_EQ(stopwatch_mode(), STOPWATCH_MODE_NONE);
    }
    // Only the kRunning case is still running here; it is stopped so the next case begins from a
    // halted watch.
    if (stopwatch_running()) sw(EV_SW_STOP);
  }
}

// One recorded split is enough to bring up the question; until it is settled, both the mode and
// the count stay as they were.
TEST_F(StopwatchScreens, ANewTimingOverRecordedTimesIsConfirmedFirst) {
  ui_word(UI_WORD_SW_STATE) = 0;
  sw(EV_SW_SPLIT_TIMING);
  fake.counter_state = kRunning;
  sw(EV_SW_RUN);
  fake.counter = 500;
  sw(EV_SW_SPLIT);
  sw(EV_SW_STOP);
  sw(EV_SW_LAP_TIMING);
  EXPECT_EQ(ui_word(UI_WORD_SW_STATE), SW_CONFIRM_MODE);
  EXPECT_EQ(stopwatch_mode(), STOPWATCH_MODE_SPLIT) << "nothing cleared before the answer";
  EXPECT_EQ(stopwatch_current().count, 1);
  ui_word(UI_WORD_SW_STATE) = SW_RESTART;  // confirmed
  sw(EV_SW_LAP_TIMING);
  EXPECT_EQ(stopwatch_mode(), STOPWATCH_MODE_LAP);
  EXPECT_EQ(stopwatch_current().count, 0);
}

TEST_F(StopwatchScreens, SavingNamesTheRecordAndAnEleventhAsksToOverwrite) {
  // 6150 hundredths are 1 minute 1.50 seconds, which is the name the unnamed record gets below.
  measured(6150);
  save_named("Sprint");
  EXPECT_EQ(run(stopwatch_options_handler, QUERY_EVENT_COMPLETE), APPL_CLOSE_DONE);
  auto first = stopwatch_record_read(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first->name.data()), u"Sprint");
  EXPECT_EQ(first->total, 6150u);
  save_named("");
  run(stopwatch_options_handler, QUERY_EVENT_COMPLETE);
  EXPECT_EQ(std::u16string(stopwatch_record_read(1)->name.data()), u"0:01:01.50") << "an empty name: the total";
  // Records 0 and 1 are taken, so these eight saves fill 2 to 9 and the next one finds no place.
  for (std::uint8_t n = 2; n < STOPWATCH_RECORDS; ++n) {
    save_named("x");
    run(stopwatch_options_handler, QUERY_EVENT_COMPLETE);
  }
  save_named("eleventh");
  EXPECT_EQ(run(stopwatch_options_handler, QUERY_EVENT_COMPLETE), APPL_HANDLED);
  EXPECT_EQ(ui_word(UI_WORD_SW_STATE), SW_OVERWRITE);
  EXPECT_TRUE(query_is_open()) << "the overwrite question";
  raised.clear();
  run(stopwatch_options_handler, EV_SW_LIST);
  ASSERT_FALSE(raised.empty());
  EXPECT_EQ(raised.back().first, APPL_START);
  EXPECT_EQ(raised.back().second, APPL_STOPWATCH_SAVED);
  // The start request was only recorded, so the saved times are entered by hand. EV_SW_LIST has
  // already put them in delete mode.
  run(stopwatch_saved_handler, APPL_ENTER);
  EXPECT_EQ(stopwatch_saved_count(), STOPWATCH_RECORDS);
  // The argument is the record number that the menu entry carries. The list is rebuilt within the
  // same run, which is why the count is 9 straight away.
  run(stopwatch_saved_handler, MENU_EVENT_SELECTED, 4);
  EXPECT_EQ(stopwatch_record_read(4)->name[0], 0) << "reached for deleting: the chosen one goes";
  EXPECT_EQ(stopwatch_saved_count(), STOPWATCH_RECORDS - 1);
  EXPECT_EQ(stopwatch_first_free_record(), 4);
}

TEST_F(StopwatchScreens, SavedTimesAreViewedAsideAndDeletedWithTheRightNote) {
  measured(300);
  save_named("A");
  run(stopwatch_options_handler, QUERY_EVENT_COMPLETE);
  measured(700);
  save_named("B");
  run(stopwatch_options_handler, QUERY_EVENT_COMPLETE);
  // Never saved: this is the measurement that must survive all the viewing and deleting below.
  measured(999);
  run(stopwatch_saved_handler, APPL_ENTER);
  ASSERT_EQ(stopwatch_saved_count(), 2);
  EXPECT_EQ(stopwatch_saved_record(2), 1);
  run(stopwatch_saved_handler, MENU_EVENT_SELECTED, 0);
  EXPECT_EQ(stopwatch_current().total, 300u) << "the saved one shown";
  EXPECT_EQ(std::string(stopwatch_screen_text()), "0:00:03.00\n");
  EXPECT_EQ(header_text(), "A") << "the viewed measurement's name heads it";
  // Closes the view without leaving the screen. The second view thus starts with 999 already aside
  // and must not replace it with the 300 now current.
  query_close();
  run(stopwatch_saved_handler, MENU_EVENT_SELECTED, 1);
  EXPECT_EQ(header_text(), "B");
  query_close();

  // Deleting from the view: note 70 while one remains, note 7 for the last.
  struct Step {
    std::uint8_t record;
    std::uint8_t note_kind;
  } steps[] = {{0, 70}, {1, 7}};
  for (const Step& st : steps) {
    SCOPED_TRACE(int(st.record));
    raised.clear();
    run(stopwatch_saved_handler, MENU_EVENT_SELECTED, st.record);
    // 840 is the select event, sent by number because its constant is private to the screens'
    // source. It turns the view into the delete question.
    run(stopwatch_saved_handler, 840);
    EXPECT_EQ(ui_word(UI_WORD_SW_STATE), SW_CLEAR_ONE);
    run(stopwatch_saved_handler, QUERY_EVENT_COMPLETE);
    EXPECT_EQ(stopwatch_record_read(st.record)->name[0], 0);
    // The last step raises kind 7 twice, once for the deletion and once for the empty list built
    // after it, so the kinds are searched and not compared as a whole.
    EXPECT_NE(note_kinds().find(std::to_string(st.note_kind) + " "), std::string::npos) << note_kinds();
  }
  run(stopwatch_saved_handler, APPL_LEAVE_REQ);
  EXPECT_EQ(stopwatch_current().total, 999u) << "the measurement put aside comes back";
}

}  // namespace
