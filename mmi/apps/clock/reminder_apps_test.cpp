/*
 * Exercises the reminder screens by calling their handlers directly with event codes, over a faked
 * clock and faked hooks for sending and for texts. The fixture's run gives one event to a screen,
 * drains the event ring into raised and hands back the events a screen raises for itself, so a
 * test sees the final answer. Reminders get into the store through reminder_add or the editor
 * wizard, and the viewer, the index or the sent object shows the result. Order matters: the viewer
 * is entered before the options or an edit, since both work on the reminder it shows.
 */
#include "mmi/apps/clock/reminder_apps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mmi/apps/clock/clock_apps.h"
#include "mmi/apps/clock/clock_screen_fixture.h"
#include "mmi/apps/clock/vobject_read.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"

namespace {

// Gives the clock's value in seconds for a date. The time defaults to midnight, the form in which
// a reminder's plain day is stored.
std::int32_t at(std::uint16_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h = 0, std::uint8_t mi = 0) {
  return static_cast<std::int32_t>(clock_from_datetime({y, mo, d, h, mi, 0}));
}

// Lays a text out as it is stored: the charset byte, then the encoded bytes, with length counting
// both. An empty s still gives length 1. The loop does not check for room, so s may hold 35 bytes
// at most.
ReminderText text_of(const std::string& s, std::uint8_t charset = 1) {
  ReminderText t;
  t.bytes[0] = charset;
  t.length = 1;
  for (char c : s) t.bytes[t.length++] = static_cast<std::uint8_t>(c);
  if (t.length < REMINDER_TEXT_BYTES) t.bytes[t.length] = 0;
  return t;
}

// Makes the screens' 16-bit text comparable with a plain string. Whatever lies outside ASCII
// becomes a question mark, so a shown Café reads Caf? in the expectations.
std::string narrow(const std::uint16_t* w) {
  std::string s;
  for (; *w != 0; ++w) s += *w < 0x80 ? static_cast<char>(*w) : '?';
  return s;
}

struct Sent {
  std::string data;
  std::uint16_t port = 0;
};
// The send hook is a lambda without captures, so it reaches the running fixture through this
// pointer. SetUp points it at that fixture's own out.
Sent* sent = nullptr;

class ReminderScreens : public ClockScreenFixture {
 protected:
  // The base fixture goes first, because the hooks are then copied, changed in two places and set
  // back; its other fakes stay in force.
  void SetUp() override {
    ClockScreenFixture::SetUp();
    reminders_reset();
    reminders_install();
    ClockHooks h = clock_hooks();
    sent = &out;
    h.content_send = [](const std::uint8_t* data, std::uint16_t length, std::uint16_t port) {
      sent->data.assign(reinterpret_cast<const char*>(data), length);
      sent->port = port;
      return true;
    };
    // Only text 303 has words here, so an expected "(no text)" can come from no other id.
    h.text = [](std::uint16_t id) { return id == 303 ? "(no text)" : ""; };
    clock_hooks_set(h);
    fake.now = at(2031, 5, 6, 9, 0);
    // With clock and date both set, the organiser's entry opens its day at once; the test for
    // unset states changes both itself.
    ui_word(UI_WORD_DATE_SET) = 1;
  }
  // An editor left open by a test is closed before the state under it is reset, and the base
  // fixture goes last, in reverse of SetUp.
  void TearDown() override {
    editor_close(0);
    reminders_reset();
    ClockScreenFixture::TearDown();
  }
  // Sends one event with up to two arguments and then empties the ring. The answer returned is
  // that of the last handler call, so when a query's completion leads to a save, the caller sees
  // what the save answered.
  std::uint16_t run(ApplHandler screen, std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
    UiEventArgs = {2, {a, b, 0}};
    std::uint16_t answer = screen(code);
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      // Taking an event from the ring fills UiEventArgs, so its argument is noted before a further
      // handler call can change it.
      raised.push_back({next, UiEventArgs.arg[0]});
      // These three are events a screen raises for itself. Others, such as notes and application
      // starts, are recorded but not delivered.
      if (next == EV_REMINDER_SHOW || next == EV_REMINDERS_CLEAR || next == EV_REMINDER_SAVE) answer = screen(next);
    }
    return answer;
  }
  // A note's kind is its event's first argument, the one raised keeps. Clear raised first if an
  // earlier note of the same kind could satisfy the check.
  bool noted(std::uint8_t kind) const {
    for (const auto& r : raised)
      if (r.first == EV_NOTE && r.second == kind) return true;
    return false;
  }
  std::vector<std::pair<std::uint16_t, std::uintptr_t>> raised;
  Sent out;
};

// The numbers follow the alarms, not the order of adding: 6 May 09:05 is 1, 7 May 14:30 is 2, and
// the one with no alarm is 3. Key 870 steps forward and 871 back, both wrapping, so 870 on 3 leads
// to 1 and 871 on 1 leads to 3.
TEST_F(ReminderScreens, TheViewerStepsRoundTheRemindersWithTheirAlarmDateAndNumber) {
  // In the index by alarm: the one without an alarm last.
  ASSERT_TRUE(reminder_add(0, {at(2031, 5, 7), at(2031, 5, 7, 14, 30), 0}, text_of("Dentist")));
  ASSERT_TRUE(reminder_add(0, {at(2031, 6, 1), REMINDER_ALARM_NONE, 0}, text_of("")));
  ASSERT_TRUE(reminder_add(0, {at(2031, 5, 6), at(2031, 5, 6, 9, 5), 0}, text_of("Caf\xe9", 2)));
  EXPECT_EQ(run(reminder_view_handler, APPL_ENTER), APPL_HANDLED);
  struct Step {
    std::uint16_t key;
    std::uint8_t number;
    const char *text, *time, *date;
  } steps[] = {
      {0, 1, "Caf?", "09:05", "06.05"},     {870, 2, "Dentist", "14:30", "07.05"}, {870, 3, "", "", "01.06"},
      {870, 1, "Caf?", "09:05", "06.05"},   {871, 3, "", "", "01.06"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.number);
    // Key 0 sends nothing: the first row checks what entering the viewer has already shown.
    if (s.key != 0) run(reminder_view_handler, s.key);
    EXPECT_EQ(reminder_view_current(), s.number);
    EXPECT_EQ(narrow(reminder_view_text()), s.text);
    EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_TIME), s.time);
    EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_DATE), s.date) << "the alarm's day, or the reminder's";
    EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_NUMBER), std::to_string(s.number).c_str());
    EXPECT_EQ(fake.status.count(STATUS_ITEM_REMINDER_NUMBER), 1u);
  }
  // The viewer stands on 3 here, so the next two steps wrap to 1 and go on to 2: one morning and
  // one afternoon time, 14:30 becoming 02:30 pm.
  ui_word(UI_WORD_CLOCK_12H) = 1;
  run(reminder_view_handler, 870);
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_TIME), "09:05 am");
  run(reminder_view_handler, 870);
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_TIME), "02:30 pm");

  EXPECT_EQ(run(reminder_view_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_REMINDER_DATE), 0u);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_REMINDER_NUMBER), 0u);
}

// A reminder that is not stored (a received note) shows with the viewer's items but no number,
// in the viewer's status mode, and its items go as the viewer's do; the stored ones stay as
// they were. The status mode is set directly: event 1306 is the volume note's.
TEST_F(ReminderScreens, ANoteNotStoredShowsWithTheViewersItemsAndNoNumber) {
  // Static, so that the lambda without captures can reach it; cleared because it outlives a single
  // run of the test.
  static std::vector<std::uint16_t> modes;
  modes.clear();
  UiServices services = ui_services();
  services.status_mode_set = [](std::uint16_t mode) { modes.push_back(mode); };
  ui_services() = services;
  ASSERT_TRUE(reminder_add(0, {at(2031, 5, 7), at(2031, 5, 7, 14, 30), 0}, text_of("Stored")));
  reminder_view_items_show({at(2031, 5, 9), at(2031, 5, 9, 8, 15), 0}, text_of("Dentist"));
  EXPECT_EQ(modes, std::vector<std::uint16_t>{5});
  EXPECT_EQ(narrow(reminder_view_text()), "Dentist");
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_TIME), "08:15");
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_DATE), "09.05");
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_NUMBER), "");
  // A second note replaces the first without a clear in between, and its missing alarm has to
  // empty the time item left from 08:15.
  reminder_view_items_show({at(2031, 5, 10), REMINDER_ALARM_NONE, 0}, text_of(""));
  EXPECT_EQ(narrow(reminder_view_text()), "") << "the viewer shows text 303 in its place";
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_TIME), "");
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_DATE), "10.05") << "the note's day without an alarm";
  reminder_view_items_clear();
  EXPECT_EQ(fake.status.count(STATUS_ITEM_REMINDER_DATE), 0u);
  EXPECT_EQ(fake.status.count(STATUS_ITEM_REMINDER_NUMBER), 0u);
  // Showing a note adds nothing to the index, and entering the viewer afterwards brings back the
  // stored reminder with its number.
  EXPECT_EQ(reminder_index().count, 1u);
  EXPECT_EQ(run(reminder_view_handler, APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(narrow(reminder_view_text()), "Stored");
  EXPECT_STREQ(reminder_view_item(STATUS_ITEM_REMINDER_NUMBER), "1");
  // The two shows were called without run, so what they left in the ring was collected by the
  // viewer's run above and is covered here too.
  for (const auto& r : raised) EXPECT_NE(r.first, 1306) << "the volume note";
}

// Both ways into an empty store give note 2: entering the viewer, which closes again, and the
// menu's choice 2, which deletes all. Clearing raised in between makes the second check stand on
// its own.
TEST_F(ReminderScreens, NoRemindersClosesTheViewerWithItsNote) {
  EXPECT_EQ(run(reminder_view_handler, APPL_ENTER), APPL_CLOSE_BACKSTEP);
  EXPECT_TRUE(noted(2));
  raised.clear();
  run(reminders_menu_handler, EV_REMINDER_MENU, 2);
  EXPECT_FALSE(query_is_open()) << "nothing to delete: no question";
  EXPECT_TRUE(noted(2));
}

// The clock is looked at before the date: with both unset, the time setting starts with text 1207.
// The date setting with text 1206 comes only when the clock is set, and the day's menu only when
// both are.
TEST_F(ReminderScreens, TheOrganisersEntrySendsAnUnsetClockOrDateToBeSetFirst) {
  struct Case {
    bool clock_set, date_set;
    std::uint16_t started, note_text;  // 0: the day's menu opens
  } cases[] = {{false, false, APPL_SET_TIME, 1207}, {false, true, APPL_SET_TIME, 1207},
               {true, false, APPL_SET_DATE, 1206}, {true, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clock_set) + std::to_string(c.date_set));
    menu_reset();
    // Drops events still waiting from the previous case, which would otherwise be taken for this
    // one's start or note.
    clock_events_taken();
    fake.now = c.clock_set ? at(2031, 5, 6, 9, 0) : CLOCK_UNSET;
    ui_word(UI_WORD_DATE_SET) = c.date_set ? 1 : 0;
    UiEventArgs = {};
    EXPECT_EQ(reminder_entry_handler(APPL_ENTER), APPL_HANDLED);
    std::uint16_t started = 0;
    std::uintptr_t note = 0;
    // The ring is read by hand instead of through run, because the note's text is its second
    // argument and run keeps just the first.
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      if (next == APPL_START) started = static_cast<std::uint16_t>(UiEventArgs.arg[0]);
      if (next == EV_NOTE) note = UiEventArgs.arg[1];
    }
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(note, c.note_text != 0 ? reinterpret_cast<std::uintptr_t>(text_ref(c.note_text)) : 0);
    EXPECT_EQ(menu_current_get() != nullptr, c.started == 0);
    // Back from the setting: the day when it got set, else the entry goes too.
    menu_reset();
    // Nothing was set in the meantime, so a resume with the clock or date still unset closes the
    // entry as well.
    EXPECT_EQ(reminder_entry_handler(APPL_RESUME), c.started == 0 ? APPL_HANDLED : APPL_CLOSE_BACKSTEP);
  }
}

TEST_F(ReminderScreens, TheOrganisersEntryShowsTheDayAndStartsTheViewerOrANewReminder) {
  // The last minute of the day, where a date taken a minute too late would already show the 7th.
  fake.now = at(2031, 5, 6, 23, 59);
  ASSERT_EQ(reminder_entry_handler(APPL_ENTER), APPL_HANDLED);
  std::vector<int> fields;
  int n = -1;
  // Collects the numbers without relying on the order or separators of the date format; n is -1
  // while no number is open. The ending zero is handled after the push, so a number at the very
  // end counts: 06.05.2031 gives 6, 5, 2031, sorted to 5, 6, 2031.
  for (const char* p = reminder_entry_date();; ++p) {
    if (*p >= '0' && *p <= '9') {
      n = (n < 0 ? 0 : n * 10) + (*p - '0');
    } else {
      if (n >= 0) fields.push_back(n);
      n = -1;
      if (*p == 0) break;
    }
  }
  std::sort(fields.begin(), fields.end());
  ASSERT_EQ(fields.size(), 3u) << reminder_entry_date();
  EXPECT_EQ(fields[0], 5);
  EXPECT_EQ(fields[1], 6);
  EXPECT_TRUE(fields[2] == 31 || fields[2] == 2031) << reminder_entry_date();

  struct Case {
    std::uint16_t event;
    std::uintptr_t value;
    std::uint16_t started;
    std::uintptr_t second;
  } cases[] = {{EV_REMINDER_SHOW, 0, APPL_REMINDER_VIEW, 0}, {EV_REMINDER_NEW, 0, APPL_REMINDER_EDIT, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    UiEventArgs = {1, {c.value, 0, 0}};
    EXPECT_EQ(reminder_entry_handler(c.event), APPL_HANDLED);
    bool started = false;
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next())
      if (next == APPL_START) {
        started = true;
        // The first argument names the application to start and the second is its parameter; for
        // the editor, 0 there means a new reminder and 1 an edit.
        EXPECT_EQ(UiEventArgs.arg[0], c.started);
        EXPECT_EQ(UiEventArgs.arg[1], c.second) << "the viewer's list softkeys and editing are off";
      }
    EXPECT_TRUE(started);
  }
  EXPECT_EQ(ApplTable[APPL_REMINDER_ENTRY].handler, &reminder_entry_handler);
}

// Option 3 sends the reminder the viewer shows. The reader's result joins text, day and alarm with
// bars. The Latin-1 byte E9 travels as =E9 and reads back as UTF-8 C3 A9, while the plain Dentist
// text goes unencoded.
TEST_F(ReminderScreens, SentByMessageItsVcalendarTextReadsBackInVobject) {
  ASSERT_TRUE(reminder_add(0, {at(2031, 5, 7), at(2031, 5, 7, 14, 30), 0}, text_of("Dentist at 3")));
  ASSERT_TRUE(reminder_add(0, {at(2031, 5, 6), at(2031, 5, 6, 9, 5), 0}, text_of("Caf\xe9 au lait", 2)));
  run(reminder_view_handler, APPL_ENTER);
  struct Case {
    std::uint16_t key;
    const char* expected;
  } cases[] = {{0, "Caf\xc3\xa9 au lait|2031-05-06 00:00:00|20310506T090500"},
               {870, "Dentist at 3|2031-05-07 00:00:00|20310507T143000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    if (c.key != 0) run(reminder_view_handler, c.key);
    // Emptied for each case, so a send that does not happen cannot pass on the previous object.
    out = {};
    EXPECT_EQ(run(reminder_options_handler, EV_REMINDER_OPTION, 3), APPL_CLOSE_DONE);
    EXPECT_EQ(out.port, VCALENDAR_PORT);
    EXPECT_EQ(vobject_read(out.data), c.expected) << out.data;
  }
}

// Option 4 asks first and deletes only when the query completes. With r2 gone from place 2, the
// viewer resumes at the same place, which now holds r3, and one step further wraps to r1.
TEST_F(ReminderScreens, DeletingOneOrAllLeavesTheRest) {
  for (int d = 1; d <= 3; ++d)
    ASSERT_TRUE(reminder_add(0, {at(2031, 5, d), at(2031, 5, d, 8, 0), 0}, text_of("r" + std::to_string(d))));
  run(reminder_view_handler, APPL_ENTER);
  run(reminder_view_handler, 870);  // r2
  run(reminder_options_handler, EV_REMINDER_OPTION, 4);
  EXPECT_TRUE(query_is_open()) << "asked first";
  EXPECT_EQ(run(reminder_options_handler, QUERY_EVENT_COMPLETE), APPL_CLOSE_DONE);
  EXPECT_TRUE(noted(70));
  ASSERT_EQ(reminder_index().count, 2);
  run(reminder_view_handler, APPL_RESUME);
  std::vector<std::string> left;
  for (int i = 0; i < 2; ++i) {
    left.push_back(narrow(reminder_view_text()));
    run(reminder_view_handler, 870);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"r3", "r1"})) << "the viewer stays at its place, now r3";

  // Note 2 must come from the clearing below, not from an earlier event.
  raised.clear();
  run(reminders_menu_handler, EV_REMINDER_MENU, 2);
  EXPECT_TRUE(query_is_open());
  EXPECT_EQ(run(reminders_menu_handler, EV_REMINDERS_CLEAR), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(reminder_index().count, 0);
  EXPECT_TRUE(noted(2));
}

// The limit is 35 encoded bytes, cut between characters. Twenty euro signs at 3 bytes each keep
// 11, since 33 fit and 36 do not: length 34 with the charset byte. After 34 letters a euro sign
// would need 37, so it is dropped, yet the charset stays 3 because it was chosen before that cut.
TEST_F(ReminderScreens, TypedTextsAreCutToWhatTheirStoredBytesHold) {
  struct Case {
    std::u16string typed;
    std::uint8_t charset;
    std::size_t length;  // with the charset byte
    std::string bytes;   // after the charset byte
  } cases[] = {
      {u"Dentist", 1, 8, "Dentist"},
      {u"Caf\u00e9", 2, 5, "Caf\xe9"},
      {u"\u20ac 5", 3, 6, "\xe2\x82\xac 5"},
      {std::u16string(40, u'a'), 1, 36, std::string(35, 'a')},
      {std::u16string(20, u'\u20ac'), 3, 34, [] {
         std::string s;
         for (int i = 0; i < 11; ++i) s += "\xe2\x82\xac";
         return s;
       }()},
      {std::u16string(34, u'b') + u"\u20ac", 3, 35, std::string(34, 'b')},
      {u"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::uint16_t> typed(c.typed.begin(), c.typed.end());
    typed.push_back(0);
    const ReminderText t = reminder_text_encode(typed.data());
    EXPECT_EQ(t.length, c.length);
    EXPECT_EQ(t.bytes[0], c.charset);
    // An empty text has length 0 and not even a charset byte; without the test, the unsigned
    // subtraction would wrap to a huge length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.bytes.data()) + 1, t.length > 0 ? t.length - 1 : 0), c.bytes);
  }
}

// Adds the wizard's steps to the screens' fixture, writing straight into the query buffers as if
// the user had typed.
class ReminderEditor : public ReminderScreens {
 protected:
  void type_text(const char* text) {
    std::uint16_t* t = reminder_editor_text();
    std::size_t i = 0;
    for (; text[i] != 0; ++i) t[i] = static_cast<unsigned char>(text[i]);
    t[i] = 0;
  }
  // The wizard to its end: the text, then an alarm on `date` at `time`, or none.
  std::uint16_t create(const char* text, const char* date, const char* time, std::uintptr_t editing = 0) {
    // The second argument is 1 to edit the reminder the viewer shows, 0 for a new one. Entering
    // may fill the buffer with the old text, so the typing comes after it.
    run(reminder_editor_handler, APPL_ENTER, 0, editing);
    type_text(text);
    run(reminder_editor_handler, QUERY_EVENT_COMPLETE);
    if (date == nullptr) return run(reminder_editor_handler, EV_REMINDER_ALARM_CHOICE, 0);
    run(reminder_editor_handler, EV_REMINDER_ALARM_CHOICE, 1);
    // The date query is an application of its own, so its handler is called directly and its
    // events are dropped. The editor learns of the date by being resumed with APPL_RESUME_DONE.
    date_query_handler(APPL_ENTER);
    std::memcpy(query_text_get(), date, std::strlen(date) + 1);
    date_query_handler(QUERY_EVENT_COMPLETE);
    clock_events_taken();
    run(reminder_editor_handler, APPL_RESUME, APPL_RESUME_DONE);
    // Copies five characters and the ending zero, so time must have the form 09:01.
    std::memcpy(reminder_editor_time(), time, 6);
    return run(reminder_editor_handler, QUERY_EVENT_COMPLETE);
  }
};

// Ticks at 09:00 and 09:01 bracket the alarm: a minute before, it is later than now and nothing
// shows; at 09:01 it is due. The note carries the text without its charset byte.
TEST_F(ReminderEditor, AReminderWithAnAlarmIsStoredAndShowsItsTextWhenDue) {
  EXPECT_EQ(create("Call Bob", "07.05.2031", "09:01"), APPL_CLOSE_DONE);
  ASSERT_EQ(reminder_index().count, 1);
  ReminderHead head{};
  ReminderText text{};
  ASSERT_TRUE(reminder_get(0, &head, &text));
  EXPECT_EQ(head.alarm, at(2031, 5, 7, 9, 1));
  EXPECT_EQ(head.date, at(2031, 5, 7)) << "the alarm's day";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.bytes.data()) + 1, text.length - 1), "Call Bob");

  fake.now = at(2031, 5, 7, 9, 0);
  clock_minute_tick(fake.now);
  EXPECT_TRUE(fake.notes.empty()) << "a minute early";
  fake.now = at(2031, 5, 7, 9, 1);
  clock_minute_tick(fake.now);
  ASSERT_FALSE(fake.notes.empty());
  EXPECT_EQ(fake.notes.back().first, ClockNote::calendar_note);
  EXPECT_EQ(fake.notes.back().second, "Call Bob");
}

TEST_F(ReminderEditor, NoAlarmTakesTodayAndEditingReplacesTheShownOne) {
  EXPECT_EQ(create("", nullptr, nullptr), APPL_CLOSE_DONE);
  ReminderHead head{};
  ReminderText text{};
  ASSERT_TRUE(reminder_get(0, &head, &text));
  EXPECT_EQ(head.alarm, REMINDER_ALARM_NONE);
  EXPECT_EQ(head.date, at(2031, 5, 6));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.bytes.data()) + 1, text.length - 1), "(no text)")
      << "an empty text is the language's text 303";

  // The viewer is entered first because the editor takes the reminder to replace from it.
  run(reminder_view_handler, APPL_ENTER);
  run(reminder_editor_handler, APPL_ENTER, 0, 1);
  EXPECT_EQ(narrow(reminder_editor_text()), "(no text)") << "the text to edit";
  create("Milk", "08.05.2031", "18:30", 1);
  ASSERT_EQ(reminder_index().count, 1) << "replaced, not added";
  ASSERT_TRUE(reminder_get(0, &head, &text));
  EXPECT_EQ(head.alarm, at(2031, 5, 8, 18, 30));
}

// With ten stored, the save is refused: the answer is APPL_HANDLED instead of APPL_CLOSE_DONE,
// note 2 is raised, and the wizard is back at its text step with an editor open.
TEST_F(ReminderEditor, AFullStoreRefusesAndTheWizardBeginsAgain) {
  for (int d = 1; d <= 10; ++d) ASSERT_TRUE(reminder_add(0, {at(2031, 5, d), REMINDER_ALARM_NONE, 0}, text_of("x")));
  raised.clear();
  EXPECT_EQ(create("eleventh", nullptr, nullptr), APPL_HANDLED);
  EXPECT_EQ(reminder_index().count, 10);
  EXPECT_TRUE(noted(2));
  EXPECT_EQ(ui_word(63), REMINDER_STEP_TEXT);
  EXPECT_NE(editor_descriptor_get(), nullptr);
}

}  // namespace
