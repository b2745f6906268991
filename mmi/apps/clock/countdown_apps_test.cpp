/*
 * Sends event codes to the countdown's screen handlers and checks the menus, queries, editors,
 * notes, stored sets and running countdown that come of them. A helper passes one event to a
 * screen, then empties the event ring, keeps what was raised and feeds back the events the screen
 * meant for itself. The screens, the countdown and the menus keep their state between events, so
 * the calls in a test build on one another and their order matters. Text is typed by writing
 * straight into the buffer of the open query or editor and then sending the event that completes
 * it.
 */
#include "mmi/apps/clock/countdown_apps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mmi/apps/clock/clock_screen_fixture.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"

namespace {

// An event as it left the ring, with its first two arguments copied, because UiEventArgs is reused
// for the next one.
struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b;
};

// The values are passed to countdown_menu() as numbers, so their order has to agree with the order
// there.
enum Menus { kStopped, kRunning, kSingle, kList, kSet, kInterval };

class CountdownScreens : public ClockScreenFixture {
 protected:
  // Countdown state is reached through free functions and outlives a test object, so it is reset
  // for each test.
  void SetUp() override {
    ClockScreenFixture::SetUp();
    countdown_reset();
  }
  void TearDown() override {
    editor_close(0);
    ClockScreenFixture::TearDown();
  }
  // Runs an event through a screen and then the events it raised for itself (those in `own`,
  // and so on); every raised one is kept. The last answer of the screen.
  std::uint16_t run(ApplHandler screen, std::uint16_t code, std::uintptr_t a = 0, std::set<std::uint16_t> own = {}) {
    // The handler reads its arguments from this global, so they are set before the call: one
    // argument counted, the other two zero.
    UiEventArgs = {1, {a, 0, 0}};
    std::uint16_t answer = screen(code);
    // Events raised by a handler called inside the loop land in the same ring and are drained here
    // too. A screen that went on raising events in `own` would therefore never let the loop end.
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      // Saved before the handler runs, since the handler may change UiEventArgs.
      raised.push_back({next, UiEventArgs.arg[0], UiEventArgs.arg[1]});
      // An event outside `own` is only recorded and leaves the answer alone, so a start request
      // for another screen does not disturb the result.
      if (own.count(next)) answer = screen(next);
    }
    return answer;
  }
  std::uint16_t sets(std::uint16_t code, std::uintptr_t a = 0) { return run(countdown_sets_handler, code, a, kSetsOwn); }
  std::uint16_t single(std::uint16_t code, std::uintptr_t a = 0) {
    return run(countdown_single_handler, code, a, {EV_CD_TIME});
  }
  // Looks at everything kept since the last raised.clear(), so a test clears first when it asks
  // about one step only.
  bool seen(std::uint16_t code) const {
    for (const Raised& r : raised)
      if (r.code == code) return true;
    return false;
  }
  // The last framework note's text: its id, or its inline text.
  std::string last_note() const {
    // Searched from the newest event backwards, so an earlier note is passed over. The reference
    // is read now and not when it was raised, so its buffer must still hold the text.
    for (auto it = raised.rbegin(); it != raised.rend(); ++it)
      if (it->code == EV_NOTE) {
        const auto* ref = reinterpret_cast<const std::uint8_t*>(it->b);
        // Without the inline mark, bytes 1 and 2 are the text's id, high byte first: 2 and 29 give
        // 2 * 256 + 29 = 541.
        if (ref[1] != kTextRefInline) return std::to_string(ref[1] << 8 | ref[2]);
        std::string text;
        // The inline text starts after the two header bytes, which is the second 16-bit unit, and
        // ends at a zero unit. Narrowing to char suits the plain ASCII texts used here.
        for (const auto* w = reinterpret_cast<const std::uint16_t*>(ref) + 1; *w != 0; ++w)
          text += static_cast<char>(*w);
        return text;
      }
    // An empty string is also the answer when no note was raised at all.
    return "";
  }
  // Copies five characters and the terminator, so the text has to be five characters long, as in
  // "01:30".
  void type_time(const char* text) { std::memcpy(query_text_get(), text, 6); }
  // Nothing limits the length here, so the text must fit the screen's own buffer. An empty text
  // writes just the terminator.
  void type_text(const char* text) {
    std::uint16_t* t = countdown_editor_text();
    std::size_t i = 0;
    for (; text[i] != 0; ++i) t[i] = static_cast<std::uint8_t>(text[i]);
    t[i] = 0;
  }
  // The entries (1-based bits) the current menu shows.
  std::uint16_t shown() const {
    // Slots are searched from the last one. The null test keeps an unused slot from matching when
    // there is no current menu.
    for (auto it = Menu.slots.rbegin(); it != Menu.slots.rend(); ++it)
      if (it->menu != nullptr && it->menu == menu_current_get()) return it->availability;
    return 0;
  }
  bool showing(int which) const { return menu_current_get() == &countdown_menu(which); }
  // A stored set of `n` intervals of 1, 2, 3... minutes, named "S<record>".
  void store_set(std::uint8_t record, std::uint8_t n) {
    // Interval i lasts i + 1 minutes and has one letter as its note, so three intervals are 1/a,
    // 2/b and 3/c. Minutes and note then tell which interval is left after a deletion. The name
    // has a single digit, so the record must be below 10.
    CountdownSet set{};
    set.name = {u'S', static_cast<char16_t>(u'0' + record)};
    set.count = n;
    for (std::uint8_t i = 0; i < n; ++i) set.interval[i] = {i + 1u, {static_cast<char16_t>(u'a' + i)}};
    ASSERT_TRUE(countdown_set_write(set, record));
  }
  // The events the sets screen raises to itself. One left out would be recorded but not run, and
  // the screen would stop half way.
  const std::set<std::uint16_t> kSetsOwn = {EV_CD_SET_LIST,      EV_CD_INTERVAL_SHOW, EV_CD_SET_SAVE, EV_CD_VIEW,
                                            EV_CD_SET_NEW};
  std::vector<Raised> raised;
};

TEST_F(CountdownScreens, ASingleCountdownTypedWithANoteAlertsWithItsNoteAtItsEnd) {
  EXPECT_EQ(single(APPL_ENTER), APPL_HANDLED);
  ASSERT_TRUE(query_is_open());
  EXPECT_STREQ(countdown_time_text(), "--:--") << "the empty template";
  // The cursor is the index of the first character that is not a digit where one belongs: 0 in
  // "--:--", 1 in "0x:30", 4 in "01:3-".
  struct Bad {
    const char* typed;
    std::uint16_t cursor;
  } bad[] = {{"--:--", 0}, {"0x:30", 1}, {"01:3-", 4}};
  // A refused time opens the query again, so the next round types into it without a new
  // APPL_ENTER.
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.typed);
    raised.clear();
    type_time(c.typed);
    EXPECT_EQ(single(EV_CD_TIME_DONE), APPL_HANDLED);
    EXPECT_EQ(last_note(), "541");
    ASSERT_TRUE(query_is_open()) << "asked again";
    EXPECT_EQ(query_cursor_get(), c.cursor) << "on the bad character";
    EXPECT_EQ(editor_descriptor_get(), nullptr);
  }
  // 01:30 is 60 + 30 = 90 minutes. Accepting it opens the note editor, and the countdown starts
  // when that completes.
  type_time("01:30");
  single(EV_CD_TIME_DONE);
  ASSERT_NE(editor_descriptor_get(), nullptr) << "the note editor";
  EXPECT_EQ(editor_descriptor_get()->max_length, COUNTDOWN_NAME_CHARS);
  type_text("Tea");
  EXPECT_EQ(single(QUERY_EVENT_COMPLETE), APPL_CLOSE_DONE);
  EXPECT_EQ(countdown_state().remaining, 90u);
  EXPECT_EQ(countdown_state().set, COUNTDOWN_SINGLE);
  // The timer holds one minute and not ninety; the minutes are counted in `remaining`, one for
  // each expiry.
  EXPECT_EQ(fake.timers[TIMER_COUNTDOWN], COUNTDOWN_MINUTE_TICKS);
  EXPECT_EQ(fake.status[STATUS_ITEM_COUNTDOWN], ICON_COUNTDOWN);

  // Runs from 1 to 89, so it makes 89 calls, and the ninetieth call below brings the note.
  for (int minute = 1; minute < 90; ++minute) countdown_expired();
  EXPECT_TRUE(fake.notes.empty()) << "89 minutes counted, one to go";
  countdown_expired();
  ASSERT_EQ(fake.notes.size(), 1u);
  EXPECT_EQ(fake.notes[0].first, ClockNote::countdown_elapsed);
  EXPECT_EQ(fake.notes[0].second, "Tea");
}

TEST_F(CountdownScreens, AZeroTimeStopsAndARunningCountdownIsStoppedOrChangedFromItsMenu) {
  single(APPL_ENTER);
  // For a single countdown 00:00 is a valid entry that means stop, while an interval of a set
  // refuses it.
  type_time("00:00");
  EXPECT_EQ(single(EV_CD_TIME_DONE), APPL_CLOSE_DONE);
  EXPECT_EQ(last_note(), "685");

  // Started directly and not through the screen. 75 minutes less one expiry leaves 74, which the
  // query later offers as 01:14.
  countdown_start(COUNTDOWN_SINGLE, 75);
  countdown_expired();  // 74 left
  // Closed by hand, so that the query found open further down must have been opened by the change.
  query_close();
  raised.clear();
  EXPECT_EQ(single(APPL_ENTER), APPL_HANDLED);
  EXPECT_TRUE(showing(kSingle)) << "a running countdown opens its menu";
  single(EV_CD_RUNNING_CHANGE);
  ASSERT_TRUE(query_is_open());
  EXPECT_STREQ(countdown_time_text(), "01:14") << "the running time offered";
  type_time("00:10");
  single(EV_CD_TIME_DONE);
  type_text("");
  single(QUERY_EVENT_COMPLETE);
  EXPECT_EQ(countdown_state().remaining, 10u) << "the new time replaces the running one";

  // Put in by hand, so that the stop has a second timer to remove.
  fake.timers[TIMER_COUNTDOWN_ALERT] = 1;
  EXPECT_EQ(single(EV_CD_RUNNING_STOP), APPL_CLOSE_DONE);
  EXPECT_EQ(countdown_state().remaining, 0u);
  EXPECT_TRUE(fake.timers.empty()) << "both timers stop together";
  // Asked with count(), because [] would add the item to the map.
  EXPECT_EQ(fake.status.count(STATUS_ITEM_COUNTDOWN), 0u);
  EXPECT_EQ(last_note(), "685");
}

TEST_F(CountdownScreens, TheMenuFollowsTheCountdownAndLeavingItKeepsItCounting) {
  run(countdown_menu_handler, APPL_ENTER);
  EXPECT_TRUE(showing(kStopped));
  // With nothing counting this event starts the single countdown's screen; below, while one
  // counts, the same event stops it and starts the sets. No own events are given to run(), so the
  // start is only recorded.
  run(countdown_menu_handler, EV_CD_TIME);
  ASSERT_TRUE(seen(APPL_START));
  EXPECT_EQ(raised.back().a, APPL_COUNTDOWN_SINGLE);

  countdown_start(COUNTDOWN_SINGLE, 3);
  raised.clear();
  run(countdown_menu_handler, APPL_ENTER);
  EXPECT_TRUE(showing(kRunning));
  EXPECT_EQ(run(countdown_menu_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(countdown_state().remaining, 3u) << "the countdown runs on without its menu";
  countdown_expired();
  countdown_expired();
  countdown_expired();
  ASSERT_EQ(fake.notes.size(), 1u) << "and still alerts";

  // The three expiries ended the countdown before this, so it is started again.
  countdown_start(COUNTDOWN_SINGLE, 3);
  raised.clear();
  run(countdown_menu_handler, EV_CD_TIME);
  EXPECT_EQ(countdown_state().remaining, 0u) << "the sets replace a running countdown";
  ASSERT_TRUE(seen(APPL_START));
  EXPECT_EQ(raised.back().a, APPL_COUNTDOWN_SETS);
  countdown_start(COUNTDOWN_SINGLE, 3);
  EXPECT_EQ(run(countdown_menu_handler, EV_CD_STOP), APPL_CLOSE_DONE);
  EXPECT_EQ(countdown_state().remaining, 0u);
  EXPECT_EQ(last_note(), "685");
}

TEST_F(CountdownScreens, ANewSetIsNamedTimedAndNotedThenStoredAndShown) {
  sets(APPL_ENTER);
  EXPECT_TRUE(showing(kSet));
  EXPECT_EQ(shown(), 1u << 3) << "with no set, only the new set";
  sets(EV_CD_SET_NEW);
  ASSERT_NE(editor_descriptor_get(), nullptr);
  // An empty name keeps the screen on the name editor instead of moving to the first interval's
  // time.
  type_text("");
  sets(EV_CD_INTERVAL_SHOW);
  EXPECT_FALSE(query_is_open()) << "an empty name is asked again";
  ASSERT_NE(editor_descriptor_get(), nullptr);
  type_text("Run");
  sets(EV_CD_INTERVAL_SHOW);
  ASSERT_TRUE(query_is_open());
  EXPECT_STREQ(countdown_time_text(), "--:--");
  // "00:00" is well formed but an interval needs at least a minute; "--:05" has a bad character.
  // Both get the same note.
  for (const char* bad : {"00:00", "--:05"}) {
    SCOPED_TRACE(bad);
    raised.clear();
    type_time(bad);
    sets(EV_CD_INTERVAL_TIME);
    EXPECT_EQ(last_note(), "541");
    EXPECT_TRUE(query_is_open());
  }
  type_time("00:05");
  sets(EV_CD_INTERVAL_TIME);
  ASSERT_NE(editor_descriptor_get(), nullptr) << "the note";
  type_text("warm up");
  sets(EV_CD_INTERVAL_NOTE);
  auto stored = countdown_set_read(0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->name[0], u'R');
  EXPECT_EQ(stored->count, 1);
  EXPECT_EQ(stored->interval[0].minutes, 5u);
  // Index 5 of "warm up" is the u after the space, which shows that the space is kept.
  EXPECT_EQ(stored->interval[0].note[5], u'u');
  EXPECT_EQ(ui_word(UI_WORD_LIST_MODE), 2) << "the interval is shown";
  EXPECT_STREQ(countdown_time_text(), "00:05");

  // A second interval inserted after the first, then the set run.
  sets(EV_CD_VIEW_DONE);
  EXPECT_TRUE(showing(kInterval));
  EXPECT_EQ(shown(), 0b1011u) << "one interval: nothing to delete";
  // The new interval goes in behind the shown one, so the current index moves from 0 to 1 before
  // its time is typed.
  sets(EV_CD_INTERVAL_INSERT);
  EXPECT_EQ(countdown_edit().current, 1);
  type_time("00:02");
  sets(EV_CD_INTERVAL_TIME);
  type_text("");
  raised.clear();
  sets(EV_CD_INTERVAL_NOTE);
  EXPECT_TRUE(seen(EV_NOTE)) << "saved";
  ASSERT_NE(countdown_set_read(0), nullptr);
  EXPECT_EQ(countdown_set_read(0)->count, 2);
  EXPECT_EQ(countdown_set_read(0)->interval[1].minutes, 2u);
  // The shown interval is the second, with 2 minutes, but a started set begins at index 0 with 5.
  EXPECT_EQ(sets(EV_CD_SET_START), APPL_CLOSE_DONE);
  EXPECT_EQ(countdown_state().set, 0);
  EXPECT_EQ(countdown_state().remaining, 5u) << "from its first interval";
}

TEST_F(CountdownScreens, TheViewStepsRoundTheIntervals) {
  store_set(2, 3);
  sets(EV_CD_SET_CHOSEN, 2);
  EXPECT_TRUE(showing(kSet));
  EXPECT_EQ(countdown_edit().highest, 2);
  sets(EV_CD_SET_VIEW);
  // From index 0, key 871 steps back round to 2, then 870 goes 0, 1, 2 and round to 0. The time is
  // the index plus one minute, as store_set writes it.
  struct Step {
    std::uint16_t key;
    std::uint8_t current;
    const char* time;
  } steps[] = {{871, 2, "00:03"}, {870, 0, "00:01"}, {870, 1, "00:02"}, {870, 2, "00:03"}, {870, 0, "00:01"}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.current);
    sets(st.key);
    EXPECT_EQ(countdown_edit().current, st.current);
    EXPECT_STREQ(countdown_time_text(), st.time);
  }
  ui_word(UI_WORD_LIST_MODE) = 3;
  EXPECT_EQ(sets(870), 870) << "keys pass on outside the view";
}

TEST_F(CountdownScreens, TheMenusOfferOnlyWhatTheLimitsAllow) {
  // Bit 3 of the set menu is the new set, gone at five sets. In the interval menu bit 1 is the
  // insertion, gone at nine intervals, and bit 2 the deletion, gone when one is left.
  struct Case {
    std::uint8_t sets_stored, intervals;
    std::uint16_t set_menu, interval_menu;
  } cases[] = {
      {1, 1, 0b11111, 0b1011},
      {4, 2, 0b11111, 0b1111},
      {5, 8, 0b10111, 0b1111},
      {5, 9, 0b10111, 0b1101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.sets_stored) * 10 + c.intervals);
    // Writes every record, the unused ones with an empty set, so a case does not depend on the one
    // before. The cast gives both branches the type void.
    for (std::uint8_t n = 0; n < COUNTDOWN_SETS; ++n)
      n < c.sets_stored ? store_set(n, c.intervals) : (void)countdown_set_write(CountdownSet{}, n);
    menu_reset();
    sets(EV_CD_SET_CHOSEN, 0);
    EXPECT_EQ(shown(), c.set_menu);
    sets(EV_CD_VIEW_DONE);
    EXPECT_EQ(shown(), c.interval_menu);
    // Read before the insertion, which changes the set being edited: 8 becomes 9, and 9 stays 9.
    const auto before = countdown_edit().set.count;
    sets(EV_CD_INTERVAL_INSERT);
    EXPECT_EQ(countdown_edit().set.count, before < 9 ? before + 1 : 9) << "a tenth interval is never inserted";
    query_close();
    editor_close(0);
    const auto stored = countdown_sets_used();
    sets(EV_CD_SET_NEW);
    EXPECT_EQ(countdown_edit().fresh, stored < 5) << "a sixth set is never begun";
    editor_close(0);
  }
}

TEST_F(CountdownScreens, DeletingWhatRunsMovesOnOrStops) {
  store_set(1, 3);
  // The running interval deleted: the one after it runs.
  countdown_start(1);
  // Choosing a set puts the edit on its first interval, which is the running one here. Deleting it
  // moves 2/b to index 0, and the countdown goes on with that.
  sets(EV_CD_SET_CHOSEN, 1);
  sets(EV_CD_INTERVAL_DELETED);
  EXPECT_EQ(countdown_set_read(1)->count, 2);
  EXPECT_EQ(countdown_state().set, 1);
  EXPECT_EQ(countdown_state().interval, 0);
  EXPECT_EQ(countdown_state().remaining, 2u) << "the old second interval";
  EXPECT_EQ(countdown_state().note[0], u'b');
  EXPECT_EQ(countdown_edit().current, 0);

  // The last one deleted while it runs: the countdown stops.
  countdown_stop();
  // 2/b and 3/c are left, so index 1 is the last interval and nothing follows it.
  countdown_start_interval(1, 1);
  sets(EV_CD_SET_CHOSEN, 1);
  query_close();
  sets(871);  // no view open: nothing moves
  // The view is set by hand; only then does 871 step from index 0 back round to 1.
  ui_word(UI_WORD_LIST_MODE) = 2;
  sets(871);
  ASSERT_EQ(countdown_edit().current, 1);
  sets(EV_CD_INTERVAL_DELETED);
  EXPECT_EQ(countdown_state().remaining, 0u);
  EXPECT_EQ(countdown_set_read(1)->count, 1);

  // The set deleted while it runs.
  ClockHooks h = clock_hooks();
  h.text = [](std::uint16_t id) { return id == 59 ? "%0U deleted" : ""; };
  clock_hooks_set(h);
  countdown_start(1);
  raised.clear();
  sets(EV_CD_SET_CHOSEN, 1);
  sets(EV_CD_SET_DELETED);
  EXPECT_EQ(countdown_set_read(1), nullptr);
  EXPECT_EQ(countdown_state().remaining, 0u);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_COUNTDOWN), 0u);
  EXPECT_EQ(last_note(), "S1 deleted");
}

TEST_F(CountdownScreens, BackGoesOneEditStepBack) {
  store_set(0, 2);
  // `step` is the edit step to reach before going back, `fresh` takes the way through a new set,
  // and `what` names the place expected afterwards.
  struct Case {
    std::uint8_t step;
    bool fresh;
    const char* what;
  } cases[] = {{1, false, "list"}, {2, true, "name"}, {2, false, "view"}, {3, false, "time"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu_reset();
    query_close();
    editor_close(0);
    if (c.fresh) {
      sets(EV_CD_SET_NEW);
      type_text("X");
      sets(EV_CD_INTERVAL_SHOW);
    } else {
      sets(EV_CD_SET_CHOSEN, 0);
      if (c.step == 1) sets(EV_CD_SET_NAME);
      if (c.step >= 2) sets(EV_CD_INTERVAL_EDIT);
      if (c.step == 3) {
        type_time("00:04");
        sets(EV_CD_INTERVAL_TIME);
      }
    }
    ASSERT_EQ(countdown_edit().step, c.step);
    // Both are closed before the event, so whatever is open afterwards was opened by the screen
    // going back.
    query_close();
    editor_close(0);
    sets(QUERY_EVENT_CLOSED);
    const std::string what = c.what;
    if (what == "list") {
      EXPECT_TRUE(showing(kList));
    }
    if (what == "name") {
      EXPECT_NE(editor_descriptor_get(), nullptr);
    }
    if (what == "view") {
      EXPECT_EQ(ui_word(UI_WORD_LIST_MODE), 2);
    }
    if (what == "time") {
      EXPECT_EQ(countdown_edit().step, 2);
    }
    if (what == "time") {
      EXPECT_TRUE(query_is_open());
    }
  }
}

}  // namespace
