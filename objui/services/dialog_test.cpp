// The dialog service in the real UI task: requests from a client object, keys pressed through
// the MMI's key events, the DLG_RESULT records the client receives, and the frames shown against
// those tools/images/objui_frames.py composes.
#include "objui/services/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "mmi/framework/task/ui_event.h"
#include "objui/layouts/zone_tables.h"
#include "objui/services/dialog_screens.h"
#include "objui/services/indicator.h"
#include "objui/services/note_app.h"
#include "objui/services/services_ui_test.h"
#include "objui/widgets/edit_box.h"
#include "objui/widgets/entry_widgets.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/timer_widget.h"

namespace {

struct Result {
  ObjWord a, b, c;
  bool operator==(const Result& o) const { return a == o.a && b == o.b && c == o.c; }
};
std::ostream& operator<<(std::ostream& os, const Result& r) { return os << "(" << r.a << "," << r.b << "," << r.c << ")"; }

std::vector<Result> g_results;

ObjWord client_result(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
  g_results.push_back({a, b, c});
  return 0;
}
constexpr MessageMapEntry kClientMap[] = {{DLG_RESULT, client_result}, {0, nullptr}};
const ClassDescriptor Client = {&Client, &Object_Class, kClientMap, 1, sizeof(Object), "Client"};
Object g_client{&Client};

using Inline = objui_test::InlineText;

class DialogTest : public objui_test::ServicesUiTest {
 protected:
  void SetUp() override {
    ServicesUiTest::SetUp();
    results();
    in_ui([&] {
      ASSERT_EQ(note_create(0, NOTE_OBJECT_ID, 0), 0);
      ASSERT_EQ(dialog_create(0, DIALOG_OBJECT_ID, 0), 0);
    });
  }
  void TearDown() override {
    in_ui([&] {
      ComMgr_UnregisterObject(dialog());
      ComMgr_UnregisterObject(&note_instance()->app.cl.head);
      Object_Send0(&note_instance()->app.cl.head, OBJ_DISPOSE);
    });
    ServicesUiTest::TearDown();
  }
  static Object* dialog() { return &dialog_instance()->app.cl.head; }
  void ask(std::uint32_t message, const void* record) {
    in_ui([=] { Object_Send(dialog(), message, obj_word(&g_client), obj_word(record), 0); });
  }
  std::vector<Result> results() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<Result> out = g_results;
    g_results.clear();
    return out;
  }
  // The running dialog's window panel.
  Object* window() {
    return word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, dialog_instance()->app.handle));
  }
};

ObjWord rec(const void* p) { return obj_word(p); }

TEST_F(DialogTest, AQuestionAnswersItsKeyAndASecondRequestIsAnsweredAtOnce) {
  const Inline yes(u"Yes"), no(u"No"), text(u"Delete?");
  const DialogQuestionRequest q{yes.word(), no.word(), text.word()};
  const DialogQuestionRequest q2{yes.word(), no.word(), text.word()};
  ask(DIALOG_QUESTION, &q);
  EXPECT_TRUE(results().empty()) << "a question answers when it closes";
  expect_frame("objui_dialog_question.pbm");
  ask(DIALOG_QUESTION, &q2);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_QUESTION, DLG_RESULT_BUSY, rec(&q2)}}));

  struct Case {
    std::uint16_t key;
    ObjWord result;
  } cases[] = {{DLG_KEY_LEFT_SOFT, DLG_RESULT_LEFT}, {DLG_KEY_RIGHT_SOFT, DLG_RESULT_RIGHT}, {DLG_KEY_CLEAR, DLG_RESULT_BACK}};
  bool first = true;
  for (const Case& c : cases) {
    if (!first) ask(DIALOG_QUESTION, &q);
    first = false;
    press(c.key);
    EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_QUESTION, c.result, rec(&q)}})) << "key " << c.key;
    EXPECT_EQ(dialog_instance()->kind, DIALOG_KIND_IDLE);
  }
}

TEST_F(DialogTest, AQuestionWithoutARightLabelIgnoresTheRightSoftKey) {
  const Inline yes(u"Yes"), text(u"Go on?");
  const DialogQuestionRequest q{yes.word(), 0, text.word()};
  ask(DIALOG_QUESTION, &q);
  press(DLG_KEY_RIGHT_SOFT);
  EXPECT_TRUE(results().empty());
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_QUESTION, DLG_RESULT_LEFT, rec(&q)}}));
}

TEST_F(DialogTest, AListMarksItemZeroWhenNoValueMatchesAndTheFocusPicksTheValue) {
  const Inline title(u"Pick"), ok(u"OK"), back(u"Back");
  // More items than the list keeps loaded around its four rows.
  const Inline t[11] = {Inline(u"One"), Inline(u"Two"), Inline(u"Three"), Inline(u"Four"), Inline(u"Five"), Inline(u"Six"),
                        Inline(u"Seven"), Inline(u"Eight"), Inline(u"Nine"), Inline(u"Ten"), Inline(u"Eleven")};
  DialogListItem items[12] = {};
  for (std::uint16_t i = 0; i < 11; ++i) items[i] = {t[i].word(), static_cast<std::uint16_t>(10 * (i + 1)), 0};
  DialogListRequest r{ok.word(), back.word(), title.word(), items, 99, 0};
  ask(DIALOG_LIST, &r);
  EXPECT_EQ(r.selected, 10) << "no item holds 99: item 0 is marked and its value written back";
  EXPECT_EQ(dialog_instance()->marked, 0);
  expect_frame("objui_dialog_list0.pbm");

  press(DLG_KEY_DOWN);
  press(DLG_KEY_DOWN);
  EXPECT_EQ(r.selected, 30);
  EXPECT_EQ(dialog_instance()->marked, 2);
  expect_frame("objui_dialog_list2.pbm");
  press(DLG_KEY_DOWN);
  press(DLG_KEY_DOWN);
  EXPECT_EQ(r.selected, 50);
  expect_frame("objui_dialog_list4.pbm");  // the fifth item scrolled in, drawn and focused
  press(DLG_KEY_UP);
  press(DLG_KEY_UP);
  press(DLG_KEY_SELECT);  // flag bit 0 clear: the select key accepts like the left soft key
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_LIST, DLG_RESULT_LEFT, rec(&r)}}));
  EXPECT_EQ(r.selected, 30);
  EXPECT_EQ(dialog_instance()->item_records, nullptr) << "the item arrays are freed at the close";

  // The selected value found; flags: select answers 4, the option key answers 5.
  struct Case {
    std::uint16_t flags, key;
    ObjWord result;
  } cases[] = {{DLG_LIST_SELECT_ANSWERS, DLG_KEY_SELECT, DLG_RESULT_SELECT},
               {DLG_LIST_OPTION, DLG_KEY_OPTION, DLG_RESULT_OPTION},
               {0, DLG_KEY_CLEAR, DLG_RESULT_BACK}};
  for (const Case& c : cases) {
    DialogListRequest r2{ok.word(), back.word(), title.word(), items, 40, c.flags};
    ask(DIALOG_LIST, &r2);
    EXPECT_EQ(dialog_instance()->marked, 3);
    press(DLG_KEY_UP);
    press(c.key);
    EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_LIST, c.result, rec(&r2)}})) << "flags " << c.flags;
    EXPECT_EQ(r2.selected, 30);
  }
}

// A two-column list opens on the row of the selected value; the left soft key answers the value
// of the row the cursor was moved to, with wrap-around at either end.
TEST_F(DialogTest, ATwoColumnListAnswersTheValueOfTheRowTheCursorIsOn) {
  const Inline title(u"Set"), ok(u"OK"), back(u"Back"), a(u"Activate"), e(u"Edit"), n(u"Rename");
  const DialogTwoColumnItem items[4] = {{a.word(), 0, 0, 7, 0}, {e.word(), 0, 0, 8, 0}, {n.word(), 0, 0, 9, 0}, {}};
  struct Case {
    std::uint16_t selected;
    std::vector<std::uint16_t> moves;
    std::uint16_t answered;
  } cases[] = {{8, {}, 8}, {7, {DLG_KEY_DOWN, DLG_KEY_DOWN}, 9}, {9, {DLG_KEY_DOWN}, 7}, {7, {DLG_KEY_UP}, 9},
               {9, {DLG_KEY_UP, DLG_KEY_UP, DLG_KEY_DOWN}, 8}};
  for (const Case& c : cases) {
    DialogTwoColumnRequest r{ok.word(), back.word(), title.word(), items, c.selected};
    ask(DIALOG_TWO_COLUMN_LIST, &r);
    for (std::uint16_t k : c.moves) press(k);
    press(DLG_KEY_LEFT_SOFT);
    EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_LIST, DLG_RESULT_LEFT, rec(&r)}})) << "from " << c.selected;
    EXPECT_EQ(r.selected, c.answered) << "from " << c.selected << " after " << c.moves.size() << " moves";
  }
}

// The text entry is the input framework's editor screen: the keys reach its input method
// (here the form-constrained one, for a format mask of digit places), and the dialog follows
// the text the editor reports.
TEST_F(DialogTest, ATextEntryThatMustNotBeEmptyRefusesTheLeftKeyUntilTextIsTyped) {
  const std::u16string digits8(8, char16_t{0xFF82});
  std::uint16_t buffer[12] = {0};
  const Inline title(u"Number");
  DialogTextRequest r{0, 0, title.word(), buffer, obj_word(digits8.c_str()), 8, DLG_TEXT_NOT_EMPTY | DLG_TEXT_MODE_18, 0};
  ask(DIALOG_TEXT_INPUT, &r);
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_TRUE(results().empty()) << "empty text with bit 4 is refused";
  for (std::uint16_t k : {1, 2, 3}) press(k);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dialog_instance()->counter.data())), u"   5");
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_ENTRY, DLG_RESULT_LEFT, rec(&r)}}));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"123");

  // With the option key offered, accepting after it answers 5. The right soft key deletes
  // while there is text and answers 3 on an empty one.
  std::uint16_t b2[12] = {'4', '2', 0};
  DialogTextRequest r2{0, 0, title.word(), b2, obj_word(digits8.c_str()), 8, DLG_TEXT_OPTION | DLG_TEXT_MODE_18, 0};
  ask(DIALOG_TEXT_INPUT, &r2);
  press(DLG_KEY_OPTION);
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_ENTRY, DLG_RESULT_OPTION, rec(&r2)}}));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b2)), u"42") << "the initial text reached the editor";
  ask(DIALOG_TEXT_INPUT, &r2);
  press(DLG_KEY_RIGHT_SOFT);
  press(DLG_KEY_RIGHT_SOFT);
  EXPECT_TRUE(results().empty()) << "two characters deleted";
  EXPECT_EQ(dialog_instance()->entry_length, 0);
  press(DLG_KEY_RIGHT_SOFT);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_ENTRY, DLG_RESULT_RIGHT, rec(&r2)}}));
}

// The entry window shows what is typed: the counter of characters left in the title line,
// the title as the editor's own label above the text, and the number the numeric method draws.
TEST_F(DialogTest, ATextEntryShowsItsTitleCounterAndTheNumberTyped) {
  std::uint16_t buffer[12] = {0};
  const Inline title(u"Number");
  DialogTextRequest r{0, 0, title.word(), buffer, 0, 8, 0, 0};
  ask(DIALOG_TEXT_INPUT, &r);
  expect_frame("objui_dialog_entry_empty.pbm");
  for (std::uint16_t k : {1, 2, 3}) press(k);
  expect_frame("objui_dialog_entry_123.pbm");
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_ENTRY, DLG_RESULT_LEFT, rec(&r)}}));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"123");
}

// The mask's places bound what is typed: keys past the last place add nothing, letters'
// keys give digits in digit places, and the counter reaches 0.
TEST_F(DialogTest, TypingFollowsTheFormatMaskThroughTheInputMethod) {
  struct Case {
    std::u16string mask;
    std::vector<std::uint16_t> keys;
    std::u16string typed, counter;
  } cases[] = {
      {std::u16string(3, char16_t{0xFF82}), {1, 2, 3, 4}, u"123", u"   0"},
      {std::u16string(3, char16_t{0xFF82}), {9, 10, 11, 7}, u"907", u"   0"},  // 0 is key 10; '#' adds nothing
      {std::u16string(5, char16_t{0xFF82}), {5, 5}, u"55", u"   3"},
  };
  for (const Case& c : cases) {
    std::uint16_t buffer[8] = {0};
    DialogTextRequest r{0, 0, 0, buffer, obj_word(c.mask.c_str()), static_cast<std::uint16_t>(c.mask.size()),
                        DLG_TEXT_MODE_18, 0};
    ask(DIALOG_TEXT_INPUT, &r);
    for (std::uint16_t k : c.keys) press(k);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dialog_instance()->counter.data())), c.counter);
    press(DLG_KEY_LEFT_SOFT);
    EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_ENTRY, DLG_RESULT_LEFT, rec(&r)}}));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), c.typed);
  }
}

// The form method draws what is typed in the mask's places from the lower text zone's left.
TEST_F(DialogTest, AFormEntryShowsTheDigitsTypedInTheMasksPlaces) {
  // Five places, and a repeated code, which takes any number of digits.
  for (const std::u16string& mask : {std::u16string(5, char16_t{0xFF82}), std::u16string{0xFF87, 0xFF82}}) {
    SCOPED_TRACE(mask.size());
    std::uint16_t buffer[8] = {0};
    DialogTextRequest r{0, 0, 0, buffer, obj_word(mask.c_str()), 5, DLG_TEXT_MODE_18, 0};
    ask(DIALOG_TEXT_INPUT, &r);
    // The rightmost inked column of the lower text zone's band of one line (the caret included).
    const auto right_edge = [&] {
      const gfx_test::Image f = shown_frame();
      int edge = -1;
      for (int y = 21; y < 36; ++y)
        for (int x = 0; x < 96; ++x)
          if (f.get(x, y)) edge = std::max(edge, x);
      return edge;
    };
    // Nothing above the lower text zone (44, from row 21): the caret stays inside it.
    const auto above_zone = [&] {
      const gfx_test::Image f = shown_frame();
      int inked = 0;
      for (int y = 10; y < 21; ++y)
        for (int x = 0; x < 96; ++x) inked += f.get(x, y) ? 1 : 0;
      return inked;
    };
    int edge = right_edge();
    EXPECT_EQ(above_zone(), 0) << "empty";
    for (std::uint16_t k : {1, 2, 3}) {
      press(k);
      const int now = right_edge();
      EXPECT_GT(now, edge) << "digit " << k << " is drawn after those before it";
      EXPECT_EQ(above_zone(), 0) << "digit " << k;
      edge = now;
    }
    press(DLG_KEY_LEFT_SOFT);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"123");
  }
}

// The password entry: the keys reach the numeric or the letter input widget the request's
// flags choose, whose characters the hidden field takes up to the request's length; the right
// soft key deletes and, on an empty field, answers 3.
TEST_F(DialogTest, APasswordIsTypedThroughItsInputWidgetAndReachesTheClientsBuffer) {
  constexpr std::uint16_t kAlpha = DLG_TEXT_PASSWORD | DLG_TEXT_PHONE_EDITOR;
  constexpr std::uint16_t R = DLG_KEY_RIGHT_SOFT, L = DLG_KEY_LEFT_SOFT;
  struct Case {
    const char* what;
    std::uint16_t flags, max_length;
    std::u16string initial;
    std::vector<std::uint16_t> keys;  // the last one closes
    ObjWord result;
    std::u16string after;  // the client's buffer
  } cases[] = {
      {"letters, one tap each", kAlpha, 8, u"", {7, 9, 2, L}, DLG_RESULT_LEFT, u"pwa"},
      {"multi-tap on one key", kAlpha, 8, u"", {7, 7, 7, 3, 3, L}, DLG_RESULT_LEFT, u"re"},
      {"the hash key changes case", kAlpha | DLG_TEXT_MODE_18, 8, u"", {11, 5, 11, 6, L}, DLG_RESULT_LEFT, u"Jm"},
      {"digits", DLG_TEXT_PASSWORD, 8, u"", {1, 2, 10, L}, DLG_RESULT_LEFT, u"120"},
      {"the star key's cycle", DLG_TEXT_PASSWORD, 8, u"", {4, 12, 12, L}, DLG_RESULT_LEFT, u"4+"},
      {"no more than the length", DLG_TEXT_PASSWORD, 3, u"", {1, 2, 3, 4, 5, L}, DLG_RESULT_LEFT, u"123"},
      {"the initial text, typed after", kAlpha, 8, u"ab", {2, L}, DLG_RESULT_LEFT, u"aba"},
      {"the right key deletes", kAlpha, 8, u"ab", {R, 4, L}, DLG_RESULT_LEFT, u"ag"},
      {"right on an empty field", DLG_TEXT_PASSWORD, 8, u"", {5, R, R}, DLG_RESULT_RIGHT, u""},
      {"the clear key goes back", kAlpha, 8, u"old", {2, DLG_KEY_CLEAR}, DLG_RESULT_BACK, u"old"},
  };
  const Inline title(u"Password");
  for (const Case& c : cases) {
    std::uint16_t buffer[12] = {0};
    std::copy(c.initial.begin(), c.initial.end(), buffer);
    DialogTextRequest r{0, 0, title.word(), buffer, 0, c.max_length, c.flags, 0};
    ask(DIALOG_TEXT_INPUT, &r);
    ASSERT_EQ(dialog_instance()->kind, DIALOG_KIND_PASSWORD) << c.what;
    for (std::uint16_t k : c.keys) press(k);
    EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_ENTRY, c.result, rec(&r)}})) << c.what;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), c.after) << c.what;
  }
}

// The field shows a star for each character but the one just typed, until its multi-tap ends;
// with the text required, the left key does nothing until there is one.
TEST_F(DialogTest, APasswordShowsStarsAndTheLastCharacterOnlyUntilItsMultiTapEnds) {
  std::uint16_t buffer[12] = {0};
  const Inline title(u"Password");
  DialogTextRequest r{0, 0, title.word(), buffer, 0, 8, DLG_TEXT_PASSWORD | DLG_TEXT_PHONE_EDITOR | DLG_TEXT_NOT_EMPTY, 0};
  ask(DIALOG_TEXT_INPUT, &r);
  expect_frame("objui_dialog_password_empty.pbm");
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_TRUE(results().empty()) << "an empty password is refused with bit 4";
  press(7);
  press(9);
  expect_frame("objui_dialog_password_typed.pbm");  // "*w"
  tick(ALPHAINPUT_TICKS + 5);
  expect_frame("objui_dialog_password_hidden.pbm");  // "**"
  press(DLG_KEY_LEFT_SOFT);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_ENTRY, DLG_RESULT_LEFT, rec(&r)}}));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"pw");
  const auto& kept = dialog_instance()->entry;
  EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](std::uint16_t c) { return c == 0; }))
      << "the dialog keeps no copy of the password";
}

TEST_F(DialogTest, AWaitNoteAnswersAtOnceAndAgainWhenClosedByRequest) {
  const Inline text(u"Please wait");
  const DialogWaitRequest w{text.word(), 0};
  in_ui([&] { Object_Send(dialog(), DIALOG_WAIT_NOTE_CLOSE, obj_word(&g_client), 77, 0); });
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_WAIT_CLOSED, DLG_RESULT_BUSY, 77}}));

  ask(DIALOG_WAIT_NOTE, &w);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_WAIT_OPENED, DLG_RESULT_ENDED, rec(&w)}}));
  expect_frame("objui_dialog_wait.pbm");
  in_ui([&] { Object_Send(dialog(), DIALOG_WAIT_NOTE_CLOSE, obj_word(&g_client), 77, 0); });
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_WAIT_CLOSED, DLG_RESULT_ENDED, rec(&w)}}));

  ask(DIALOG_WAIT_NOTE, &w);
  results();
  press(DLG_KEY_CLEAR);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_WAIT_CLOSED, DLG_RESULT_BACK, rec(&w)}}));
}

TEST_F(DialogTest, NotesEndAfterTheirStylesTimeOrAKey) {
  const Inline text(u"Saved");
  const DialogNoteRequest shorter{text.word(), 1}, longer{text.word(), 0};
  ask(DIALOG_NOTE, &shorter);
  tick(1500 / TIMER_MS_PER_TICK + 5);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_NOTE, DLG_RESULT_ENDED, rec(&shorter)}}));

  ask(DIALOG_NOTE, &longer);
  tick(1500 / TIMER_MS_PER_TICK + 5);
  EXPECT_TRUE(results().empty()) << "style 0 shows for 3000 ms";
  tick(1500 / TIMER_MS_PER_TICK + 5);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_NOTE, DLG_RESULT_ENDED, rec(&longer)}}));

  ask(DIALOG_NOTE, &longer);
  press(DLG_KEY_CLEAR);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_NOTE, DLG_RESULT_BACK, rec(&longer)}}));
}

// Another object's note, through the note service as every panel application asks for one.
std::vector<ObjWord> g_other_ended;
ObjWord other_event(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a == NOTE_EVENT_ENDED) {
    std::lock_guard<std::mutex> lock(objui_test::ServicesUiTest::mutex());
    g_other_ended.push_back(b);
  }
  return 0;
}
constexpr MessageMapEntry kOtherMap[] = {{PANELAPP_EVENT, other_event}, {0, nullptr}};
const ClassDescriptor OtherOwner = {&OtherOwner, &PanelApp_Class, kOtherMap, 1, sizeof(PanelApp), "OtherNoteOwner"};

class DialogNoteQueueTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_other_ended.clear();
    in_ui([&] {
      other_ = Object_New(&OtherOwner);
      ComMgr_RegisterObject(other_, 175, 0);
    });
  }
  void TearDown() override {
    in_ui([&] {
      ComMgr_UnregisterObject(other_);
      Object_Delete(other_);
    });
    DialogTest::TearDown();
  }
  std::vector<ObjWord> other_ended() {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<ObjWord> out = g_other_ended;
    g_other_ended.clear();
    return out;
  }
  // The text of the note window the service shows, or "(none)".
  std::u16string note_text() {
    std::u16string out = u"(none)";
    in_ui([&] {
      Object* w = word_ptr<Object>(Object_Send1(&g_message_parser->cl.head, MP_FIND_TARGET, note_instance()->app.handle));
      if (Object* c = w ? panel_child(w, DLG_W_TEXT) : nullptr) {
        const auto* t = word_ptr<const char16_t>(widget_property(c, PROP_TEXT));
        out = t ? std::u16string(t) : u"";
      }
    });
    return out;
  }
  bool note_ended_raised() {
    bool seen = false;
    in_ui([&] {
      for (std::uint16_t code = ui_event_ring_next(); code != UI_QUEUE_EMPTY; code = ui_event_ring_next())
        seen = seen || code == DLG_MMI_NOTE_ENDED;
    });
    return seen;
  }
  Object* other_ = nullptr;
};

// The dialog's note waits its turn in the note service behind another object's note being
// opened: that one is closed as soon as it opens (the newest note stays), then the dialog's
// shows its own text and answers only when its own time has run out.
TEST_F(DialogNoteQueueTest, TheNoteQueuedBehindAnotherShowsWhenThatOneClosesAndAnswersAtItsOwnEnd) {
  const std::u16string other = u"Sent";
  const Inline text(u"Saved");
  const PropWord other_props[] = {3, prop_wide(PROP_TEXT), obj_word(other.c_str())};
  const DialogNoteRequest note{text.word(), 1};
  in_ui([&] {
    Object_Send(other_, PANELAPP_NOTE_ADD, obj_word(dialog_note_screen(0)), obj_word(other_props), 0);
    Object_Send(dialog(), DIALOG_NOTE, obj_word(&g_client), obj_word(&note), 0);
  });
  EXPECT_EQ(other_ended(), (std::vector<ObjWord>{0})) << "the older note closes as it opens";
  EXPECT_EQ(note_text(), u"Saved");
  EXPECT_TRUE(results().empty()) << "the dialog's note is still showing";
  EXPECT_EQ(dialog_instance()->kind, DIALOG_KIND_NOTE);
  note_ended_raised();

  tick(1500 / TIMER_MS_PER_TICK + 5);
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_NOTE, DLG_RESULT_ENDED, rec(&note)}}));
  EXPECT_TRUE(note_ended_raised()) << "a note ended by its time raises its MMI event";
  EXPECT_EQ(note_instance()->queue, nullptr);
  EXPECT_TRUE(other_ended().empty());
}

// A newer note closes the dialog's shown note: the client hears it was cancelled, and the
// dialog takes the next request instead of refusing everything after.
TEST_F(DialogNoteQueueTest, ANewerNoteCancelsTheDialogsShownNoteAndTheDialogIsFreeAgain) {
  const std::u16string other = u"Sent";
  const Inline text(u"Saved"), yes(u"Yes"), no(u"No");
  const PropWord other_props[] = {3, prop_wide(PROP_TEXT), obj_word(other.c_str())};
  const DialogNoteRequest note{text.word(), 0};
  ask(DIALOG_NOTE, &note);
  EXPECT_EQ(note_text(), u"Saved");
  in_ui([&] { Object_Send(other_, PANELAPP_NOTE_ADD, obj_word(dialog_note_screen(1)), obj_word(other_props), 0); });
  EXPECT_EQ(results(), (std::vector<Result>{{DLG_ANSWER_NOTE, DLG_RESULT_BACK, rec(&note)}}));
  EXPECT_FALSE(note_ended_raised());
  EXPECT_EQ(note_text(), u"Sent");
  EXPECT_EQ(dialog_instance()->kind, DIALOG_KIND_IDLE);

  const DialogQuestionRequest q{yes.word(), no.word(), text.word()};
  ask(DIALOG_QUESTION, &q);
  EXPECT_TRUE(results().empty()) << "the question is taken, not refused as busy";
}

// Each style sounds its tone as its note shows (style 1's is silence): the tone event (400)
// with the tone, raised by the note's sound widget.
TEST_F(DialogTest, EachNoteStyleSoundsItsTone) {
  const Inline text(u"Saved");
  const struct {
    std::uint8_t style;
    std::vector<std::uintptr_t> tones;
  } cases[] = {{0, {13}}, {1, {}}, {3, {8}}, {2, {6}}, {7, {6}}};
  for (const auto& c : cases) {
    const DialogNoteRequest note{text.word(), c.style};
    std::vector<std::uintptr_t> tones;
    in_ui([&] {
      Object_Send(dialog(), DIALOG_NOTE, obj_word(&g_client), obj_word(&note), 0);
    });
    in_ui([&] {
      for (std::uint16_t code = ui_event_ring_next(); code != UI_QUEUE_EMPTY; code = ui_event_ring_next())
        if (code == UI_TONE_EVENT) tones.push_back(UiEventArgs.arg[0]);
    });
    EXPECT_EQ(tones, c.tones) << "style " << int(c.style);
    press(DLG_KEY_CLEAR);
    results();
  }
}

// With the indicator line running: the title of a list or a message shows in the title zone
// while its window is open, over a screen that claims no title of its own, and goes when the
// window closes; another owner's title under it comes back.
class DialogLineTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    in_ui([&] {
      ASSERT_EQ(indicator_create(0, INDICATOR_OBJECT_ID, 0), 0);
      Object_Send0(line(), CL_STARTUP_DONE);
      other_ = Object_New(&PanelApp_Class);
      ComMgr_RegisterObject(other_, 176, 0);
    });
  }
  void TearDown() override {
    in_ui([&] {
      ComMgr_UnregisterObject(other_);
      Object_Delete(other_);
      ComMgr_UnregisterObject(line());
      Object_Send0(line(), OBJ_DISPOSE);
    });
    DialogTest::TearDown();
  }
  static Object* line() { return &indicator_instance()->app.cl.head; }
  Object* other_ = nullptr;
};

TEST_F(DialogLineTest, AListsAndAMessagesTitleShowInTheLineUntilTheirWindowCloses) {
  const Inline title(u"Pick"), ok(u"OK"), back(u"Back"), info(u"Info"), saved(u"Saved");
  const Inline t[11] = {Inline(u"One"), Inline(u"Two"), Inline(u"Three"), Inline(u"Four"), Inline(u"Five"), Inline(u"Six"),
                        Inline(u"Seven"), Inline(u"Eight"), Inline(u"Nine"), Inline(u"Ten"), Inline(u"Eleven")};
  DialogListItem items[12] = {};
  for (std::uint16_t i = 0; i < 11; ++i) items[i] = {t[i].word(), static_cast<std::uint16_t>(10 * (i + 1)), 0};
  DialogListRequest list{ok.word(), back.word(), title.word(), items, 10, 0};
  const DialogMessageRequest message{ok.word(), back.word(), saved.word(), info.word()};
  const Inline yes(u"Yes"), no(u"No"), question(u"Delete?");
  const DialogQuestionRequest q{yes.word(), no.word(), question.word()};
  struct Case {
    std::uint32_t request;
    const void* record;
    const char* frame;
  } cases[] = {{DIALOG_LIST, &list, "objui_dialog_list_title.pbm"},
               {DIALOG_MESSAGE, &message, "objui_dialog_message_title.pbm"}};
  for (const Case& c : cases) {
    ask(c.request, c.record);
    expect_frame(c.frame);
    press(DLG_KEY_CLEAR);
    ASSERT_EQ(dialog_instance()->kind, DIALOG_KIND_IDLE) << c.frame;
    EXPECT_EQ(indicator_instance()->count, 0) << c.frame << ": the title is removed with its window";
    ask(DIALOG_QUESTION, &q);
    expect_frame("objui_dialog_question.pbm");  // a question has no title, and none is left over
    press(DLG_KEY_CLEAR);
  }
}

// The line lies under the application windows: a window with a title zone of its own (the
// password entry's bold title) hides it; the dialog's title covers an older owner's, which
// returns when the dialog's window closes.
TEST_F(DialogLineTest, AWindowsOwnTitleHidesTheLineAndAnOlderTitleReturns) {
  static const ScreenRecord kLineTitle = {1, &LabelWidget_Class.base, ZONE_TITLE, nullptr, nullptr, 0};
  static const std::u16string inbox = u"Inbox";
  static const PropWord props[] = {3, prop_wide(PROP_TEXT), obj_word(inbox.c_str())};
  in_ui([&] { Object_Send(other_, PANELAPP_INDICATOR_ADD, obj_word(&kLineTitle), obj_word(props), 0); });

  const Inline yes(u"Yes"), no(u"No"), question(u"Delete?");
  const DialogQuestionRequest q{yes.word(), no.word(), question.word()};
  ask(DIALOG_QUESTION, &q);
  expect_frame("objui_dialog_question_inbox.pbm");
  press(DLG_KEY_CLEAR);

  std::uint16_t buffer[12] = {0};
  const Inline password(u"Password");
  DialogTextRequest r{0, 0, password.word(), buffer, 0, 8, DLG_TEXT_PASSWORD | DLG_TEXT_PHONE_EDITOR | DLG_TEXT_NOT_EMPTY, 0};
  ask(DIALOG_TEXT_INPUT, &r);
  expect_frame("objui_dialog_password_empty.pbm");
  press(DLG_KEY_CLEAR);

  const Inline title(u"Pick"), ok(u"OK"), back(u"Back");
  const Inline t[11] = {Inline(u"One"), Inline(u"Two"), Inline(u"Three"), Inline(u"Four"), Inline(u"Five"), Inline(u"Six"),
                        Inline(u"Seven"), Inline(u"Eight"), Inline(u"Nine"), Inline(u"Ten"), Inline(u"Eleven")};
  DialogListItem items[12] = {};
  for (std::uint16_t i = 0; i < 11; ++i) items[i] = {t[i].word(), static_cast<std::uint16_t>(10 * (i + 1)), 0};
  DialogListRequest list{ok.word(), back.word(), title.word(), items, 10, 0};
  ask(DIALOG_LIST, &list);
  expect_frame("objui_dialog_list_title.pbm");
  press(DLG_KEY_CLEAR);
  ask(DIALOG_QUESTION, &q);
  expect_frame("objui_dialog_question_inbox.pbm");
  press(DLG_KEY_CLEAR);
  in_ui([&] { Object_Send(other_, PANELAPP_INDICATOR_REMOVE, obj_word(&kLineTitle), 0, 0); });
}

}  // namespace
