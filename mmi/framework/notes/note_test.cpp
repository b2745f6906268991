/*
 * Exercises the note stack through its public calls and checks what can be seen from outside:
 * window contents, raised events, timer 49, animation slots and the Notes state itself. A typical
 * test shows one or two notes, drains the event ring to drop what showing raised, then closes or
 * removes a note and compares what is left. Expected numbers such as picture 165 or time-out 125
 * come from the kind table, so a changed row there has to be changed here too. The last tests
 * cover window relations, the alert kinds and the calls by name.
 */
#include "mmi/framework/notes/note.h"

#include "mmi/framework/notes/notes_test_bench.h"

namespace {

using notes_test::Raised;

class NoteTest : public notes_test::Bench {};

TEST_F(NoteTest, InformationNoteShowsTextPictureToneAndTimeOutAndCloses) {
  // Kind 0 keeps the default row: picture 165, tone 6, 125 ticks, softkeys 1. The expectations
  // below are those four values.
  note_show(0, text(1305));
  EXPECT_EQ(content(WIN_NOTE), addr(text(1305)));
  EXPECT_EQ(content(WIN_NOTE_ICON), 165u);
  // The whole list is compared, so an extra event or another order fails. 400 carries the row's
  // tone 6, and closing answers with 401 and the same tone.
  EXPECT_EQ(drain(), (std::vector<Raised>{{554, 0, 0}, {7001, 0, 255}, {400, 6, 241}, {501, 0, 0}}));
  EXPECT_EQ(os_timer_remaining(NOTE_TIMER), 125);
  EXPECT_EQ(note_state(), 1);
  EXPECT_EQ(note_softkeys(), 1);
  note_close();
  EXPECT_FALSE(open(WIN_NOTE));
  EXPECT_FALSE(open(WIN_NOTE_ICON));
  EXPECT_NE(os_timer_state(NOTE_TIMER), OS_TIMER_ARMED);
  EXPECT_EQ(drain(), (std::vector<Raised>{{401, 6, 0}}));
  EXPECT_EQ(note_state(), 0);
  EXPECT_EQ(note_softkeys(), NOTE_NO_SOFTKEYS);
  // With the stack empty a second close must raise nothing, in particular no second 401.
  note_close();  // nothing left to close
  EXPECT_TRUE(drain().empty());
}

TEST_F(NoteTest, AFourthPartIsIgnoredAndPartsStartNoTimer) {
  const LevelBar bar = {0, 6}, rest = {1, 10}, extra = {0, 3};
  note_show(8, text(1682));
  // Kind 8 has armed the timer with its own 83 ticks. It is stopped by hand so that a part arming
  // it again would show, as rows 9 and 10 also hold 83.
  os_timer_stop(NOTE_TIMER);
  note_show(9, &bar);
  note_show(10, &rest);
  EXPECT_NE(os_timer_state(NOTE_TIMER), OS_TIMER_ARMED) << "parts ride on the first part's time-out";
  EXPECT_EQ(Notes.level[0].parts, 3);
  // The level already holds NOTE_PARTS (3) parts. Kind 9 is used again with other data, so the bar
  // window still pointing at &bar proves that the fourth part drew nothing.
  note_show(9, &extra);
  EXPECT_EQ(Notes.level[0].parts, 3);
  EXPECT_EQ(Notes.levels, 1);
  EXPECT_EQ(content(WIN_NOTE_VOLUME_BAR), addr(&bar));
  EXPECT_EQ(content(WIN_NOTE_VOLUME_BAR_OFF), addr(&rest));
  note_close();
  for (std::uint8_t w : {WIN_NOTE_VOLUME_TEXT, WIN_NOTE_VOLUME_BAR, WIN_NOTE_VOLUME_BAR_OFF}) EXPECT_FALSE(open(w));
}

TEST_F(NoteTest, FindAndRemoveUnderneathLeaveTheTopNote) {
  note_show(0, text(1305));
  // Kind 39 lacks NOTE_PART, so it opens a second level instead of joining kind 0.
  note_show(39, text(740));
  EXPECT_EQ(Notes.levels, 2);
  EXPECT_EQ(note_find(0), 2);
  EXPECT_EQ(note_find(39), 1);
  EXPECT_EQ(note_find(3), 0);
  // Drops what the two shows raised, so that the later check sees the events of note_remove alone.
  drain();
  note_remove(0);
  EXPECT_EQ(Notes.levels, 1);
  // Kind 39 has moved down to level 0 but is still the top note, hence 1 and not 2.
  EXPECT_EQ(note_find(39), 1);
  EXPECT_EQ(note_find(0), 0);
  // Both kinds draw in WIN_NOTE. Removing the lower one must therefore leave the window alone, or
  // the top note's text would go with it.
  EXPECT_EQ(content(WIN_NOTE), addr(text(740)));
  EXPECT_TRUE(drain().empty()) << "the top note is not touched";
  note_remove(39);
  EXPECT_EQ(note_state(), 0);
  EXPECT_FALSE(open(WIN_NOTE));
}

TEST_F(NoteTest, ClosingTheTopRedrawsTheNoteUnderneath) {
  note_show(0, text(1305));
  note_show(39, text(740));
  EXPECT_EQ(content(WIN_NOTE), addr(text(740)));
  EXPECT_EQ(os_timer_remaining(NOTE_TIMER), 1250);
  note_close();
  EXPECT_EQ(Notes.levels, 1);
  EXPECT_EQ(content(WIN_NOTE), addr(text(1305)));
  EXPECT_EQ(content(WIN_NOTE_ICON), 165u);
  // The uncovered note gets its full 125 ticks again, not the rest of its first run or of kind
  // 39's 1250.
  EXPECT_EQ(os_timer_remaining(NOTE_TIMER), 125);
}

TEST_F(NoteTest, NoThirdLevel) {
  struct Case {
    std::uint8_t top;    // the second note
    std::uint8_t kind;   // the third
    std::uint8_t stays;  // the top note's kind afterwards
  };
  // An ordinary top note gives way; the wait note keeps its place.
  for (const Case& c : {Case{3, 2, 2}, Case{4, 2, 4}}) {
    // Both cases share one fixture, so the stack is emptied before each.
    note_reset();
    note_show(0, text(1305));
    note_show(c.top, text(740));
    note_show(c.kind, text(1586));
    EXPECT_EQ(Notes.levels, 2) << int(c.top);
    EXPECT_EQ(Notes.level[1].part[0].kind, c.stays) << int(c.top);
    EXPECT_EQ(Notes.level[0].part[0].kind, 0) << int(c.top);
    // In the first case every slot must be free. In the second the wait note is still up and its
    // own animation may run, so the check lets it pass.
    for (const AnimSlot& a : Anim.slot) EXPECT_TRUE(a.type == ANIM_NONE || c.stays == 4) << "no animation is left behind";
  }
}

TEST_F(NoteTest, WaitNoteIsModalWithItsAnimationBesideThePicture) {
  note_show(4, text(1435));
  EXPECT_EQ(note_state(), 2);
  // Row 4 has time-out 0, which arms no timer: the wait note stays until it is closed.
  EXPECT_NE(os_timer_state(NOTE_TIMER), OS_TIMER_ARMED);
  EXPECT_EQ(content(WIN_NOTE_WAIT), addr(text(1435)));
  EXPECT_EQ(content(WIN_NOTE_WAIT_ICON), 118u);
  const std::uint8_t slot = Notes.level[0].part[0].anim_slot;
  // A part without an animation holds 0xFF. This has to stop the test, since the slot is used as
  // an index below.
  ASSERT_LT(slot, ANIM_SLOTS);
  EXPECT_EQ(Anim.slot[slot].type, 15);
  EXPECT_EQ(content(WIN_NOTE_ANIM), AnimPictureSets[13].pictures[0]);
  EXPECT_TRUE(win_related(WIN_NOTE_WAIT_ICON, 0, WIN_NOTE_ANIM, 0, WIN_RELATE_RIGHT));
  note_close();
  EXPECT_EQ(Anim.slot[slot].type, ANIM_NONE);
  EXPECT_FALSE(open(WIN_NOTE_ANIM));
}

TEST_F(NoteTest, LeftToRightDisplayModesPutTheAnimationOnTheLeft) {
  // Set before the note is shown, because the side is expected from the first drawing. SetUp
  // zeroes the words, so the value does not reach the next test.
  ui_word(UI_WORD_DISPLAY_MODE) = 0x08;
  note_show(4, text(1435));
  EXPECT_TRUE(win_related(WIN_NOTE_WAIT_ICON, 0, WIN_NOTE_ANIM, 0, WIN_RELATE_LEFT));
}

TEST_F(NoteTest, OutOfRangeKindsDoNothing) {
  // 86 is the first number past the table (0 to 85) and 255 the largest a byte can hold.
  note_show(86, text(1305));
  note_show(255, text(1305));
  EXPECT_EQ(note_state(), 0);
  EXPECT_TRUE(drain().empty());
  note_remove(200);
  EXPECT_EQ(note_find(200), 0);
}

TEST_F(NoteTest, EveryKindShowsSomething) {
  for (std::size_t k = 0; k < NOTE_KINDS; ++k) {
    const NoteKindRow& r = NoteKindTable[k];
    // A row needs at least one window, or its note would take up a level without being seen.
    EXPECT_TRUE(r.text_window != NOTE_NO_WINDOW || r.picture_window != NOTE_NO_WINDOW) << k;
    EXPECT_LT(r.softkeys, SOFTKEY_SETS) << k;
  }
}

TEST_F(NoteTest, SoftkeysFollowTheShownNote) {
  // Hooks note_state and note_softkeys into the softkeys; the override below reads the shown note
  // through them.
  notes_install();
  softkey_set_show(4);
  note_show(4, text(1435));
  softkey_note_override();
  // Set 4 was chosen before the note; the wait note's row puts set 3 over it, and closing brings 4
  // back.
  EXPECT_EQ(softkey_current_get(), NoteKindTable[4].softkeys);
  note_close();
  softkey_note_override();
  EXPECT_EQ(softkey_current_get(), 4);
  // The hooks are global, so they are emptied here rather than left for later tests.
  softkey_note_hooks_set({});
}

}  // namespace

namespace {

using notes_test::Raised;

class NoteDrawing : public notes_test::Bench {};

TEST_F(NoteDrawing, AlertPictureStandsLeftOfTheCallersName) {
  note_show(42, text(1340));
  EXPECT_EQ(content(WIN_INCOMING_CALL_ICON), 76u);
  EXPECT_TRUE(win_related(WIN_NOTE_ALERT_NAME, 0, WIN_INCOMING_CALL_ICON, 0, WIN_RELATE_LEFT));
  // Kind 42 is a part kind too, but with no note up it became the first part of a new level. Kind
  // 44 then finds that level and joins it.
  note_show(44, text(1341));
  EXPECT_EQ(Notes.level[0].parts, 2) << "the number joins the name as a part";
  EXPECT_EQ(content(WIN_NOTE_ALERT_NUMBER), addr(text(1341)));
}

// The information note's lines end at its picture (top right, top left in the right-to-left
// modes), so a text as wide as the screen does not run under it.
TEST_F(NoteDrawing, InformationNoteTextEndsAtItsPicture) {
  note_show(0, text(1340));
  EXPECT_EQ(content(WIN_NOTE_ICON), 165u);
  EXPECT_TRUE(win_related(WIN_NOTE, 0, WIN_NOTE_ICON, 0, WIN_RELATE_RIGHT));
  note_close();
  ui_word(UI_WORD_DISPLAY_MODE) = 0x08;
  note_show(0, text(1340));
  EXPECT_TRUE(win_related(WIN_NOTE, 0, WIN_NOTE_ICON, 0, WIN_RELATE_LEFT));
  note_close();
  ui_word(UI_WORD_DISPLAY_MODE) = 0;
}

// The call code shows a waiting caller's name as kind 42 or 43 and the number as 44 or 45
// (the odd one while guarded drawing is on).
TEST(NoteKinds, IncomingCallAlertsNameAndNumberWindows) {
  const struct {
    std::uint8_t kind;
    std::uint8_t window;
  } cases[] = {{42, WIN_NOTE_ALERT_NAME}, {43, WIN_NOTE_ALERT_NAME}, {44, WIN_NOTE_ALERT_NUMBER},
               {45, WIN_NOTE_ALERT_NUMBER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(NoteKindTable[c.kind].text_window, c.window);
    EXPECT_EQ(NoteKindTable[c.kind].picture, 76);
    EXPECT_EQ(NoteKindTable[c.kind].picture_window, WIN_INCOMING_CALL_ICON);
    EXPECT_NE(NoteKindTable[c.kind].flags & NOTE_PART, 0);
  }
}

TEST_F(NoteDrawing, ClosingTheLightsNoteTurnsTheLightsOff) {
  note_show(17, text(1340));
  drain();
  note_close();
  // Row 17 equals row 0, whose close raises just 401, so 7005 depends on the kind and not on the
  // table. Only the last event is compared.
  const std::vector<Raised> r = drain();
  EXPECT_EQ(r.back(), (Raised{7005, 0, 0}));
}

TEST_F(NoteDrawing, TheRoutersCallsReachTheirFunctions) {
  EXPECT_TRUE(notes_router_call("note_show", 0, addr(text(1305)), 0));
  EXPECT_EQ(note_find(0), 1);
  EXPECT_TRUE(notes_router_call("note_remove", 0, 0, 0));
  EXPECT_EQ(note_state(), 0);
  // Mode 1 on screen kind 0 gives row 2, which meets indicator 17's limit of 2. Its icons are
  // instances 17 * 4 = 68 and 69.
  EXPECT_TRUE(notes_router_call("softi_mode_set", 0, 1, 0));  // two rows: indicator 17's second row shows
  EXPECT_TRUE(notes_router_call("softi_set", 17, addr(text(1340)), addr(text(1341))));
  EXPECT_EQ(content(WIN_SOFTI, 68), addr(text(1340)));
  EXPECT_EQ(content(WIN_SOFTI, 69), addr(text(1341)));
  // Closes the windows but keeps the contents; the set flag falls with softi_clear below.
  EXPECT_TRUE(notes_router_call("softi_mode_set", 0, SOFTI_MODE_NONE, 0));
  EXPECT_FALSE(open(WIN_SOFTI, 68));
  EXPECT_TRUE(notes_router_call("softi_clear", 17, 0, 0));
  EXPECT_FALSE(Softi.set[17]);
  ui_word(UI_WORD_APPLICATION) = 1;
  ui_word(145) = 1;
  EXPECT_TRUE(notes_router_call("softnote_set", 9, 0, 0));
  EXPECT_EQ(softnote_current(), 9);
  EXPECT_TRUE(notes_router_call("softnote_show", 0, 0, 0));
  EXPECT_TRUE(notes_router_call("softnote_current_clear", 0, 0, 0));
  EXPECT_EQ(softnote_current(), SOFTNOTE_NONE);
  ASSERT_EQ(anim_start(15, nullptr, WIN_NOTE_ANIM), 0);
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(notes_router_call("anim_step", 0, 0, 0));
  EXPECT_EQ(Anim.slot[0].frame, 2) << "event 1447 steps the animations";
  // A name that belongs to another module must come back false, so that the caller can tell it was
  // not handled.
  EXPECT_FALSE(notes_router_call("tone_play", 0, 0, 0));
}

}  // namespace
