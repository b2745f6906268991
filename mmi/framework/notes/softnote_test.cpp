#include "mmi/framework/notes/softnote.h"

#include <cstring>

#include "mmi/framework/notes/notes_test_bench.h"
#include "platform/kernel/os_mem.h"

namespace {

using notes_test::Raised;

class SoftnoteTest : public notes_test::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    ui_word(UI_WORD_APPLICATION) = 1;  // idle
    ui_word(145) = 1;                  // soft notes enabled
  }
  void TearDown() override {
    softnote_hooks_set({});
    Bench::TearDown();
  }
  // A heap block the slot takes over; the leak checker sees one that is never freed.
  static void* block(const char* s) {
    void* p = os_mem_alloc_nowait(std::strlen(s) + 1);
    std::memcpy(p, s, std::strlen(s) + 1);
    return p;
  }
};

TEST_F(SoftnoteTest, TheLowerTypeIsShownFirst) {
  softnote_set(17, block("message"));
  softnote_set(9, block("missed"));
  EXPECT_EQ(softnote_current(), 9);
  softnote_show();
  EXPECT_EQ(std::strcmp(static_cast<const char*>(reinterpret_cast<const void*>(content(WIN_SOFTNOTE))), "missed"), 0);
  EXPECT_EQ(softkey_current_get(), 35);
  softnote_clear(9, 0);
  EXPECT_EQ(softnote_current(), 17);
  softnote_clear(17, 0);
  EXPECT_EQ(softnote_current(), SOFTNOTE_NONE);
  EXPECT_EQ(softnote_current_or_none(), 0);
}

TEST_F(SoftnoteTest, KeypadLockDecidesWhenATypeShows) {
  ui_word(66) = 1;
  softnote_set(9, block("while locked"));
  ui_word(66) = 0;
  softnote_set(17, block("while open"));
  struct Case {
    std::uint16_t lock;
    std::uint8_t want;
  };
  for (const Case& c : {Case{0, 9}, Case{1, 9}, Case{4, 9}}) {
    ui_word(66) = c.lock;
    EXPECT_EQ(softnote_pending(), c.want) << c.lock;
  }
  softnote_clear(9, 0);
  ui_word(66) = 1;
  EXPECT_EQ(softnote_pending(), SOFTNOTE_NONE) << "a type set while open waits while locked";
  ui_word(66) = 0;
  EXPECT_EQ(softnote_pending(), 17);
}

TEST_F(SoftnoteTest, UnlockTurnsLockedSlotsIntoOrdinaryOnesOnceShown) {
  ui_word(66) = 1;
  softnote_set(9, block("a"));
  softnote_unlock();
  EXPECT_EQ(Softnotes.slot[9].state, SOFTNOTE_PENDING_LOCKED) << "still locked";
  ui_word(66) = 0;
  softnote_unlock();
  EXPECT_EQ(Softnotes.slot[9].state, SOFTNOTE_PENDING_LOCKED) << "nothing shown yet";
  softnote_show();
  softnote_unlock();
  EXPECT_EQ(Softnotes.slot[9].state, SOFTNOTE_PENDING);
}

TEST_F(SoftnoteTest, NothingPendsOutsideIdleOrWhileDisabledOrTyping) {
  softnote_set(9, block("a"));
  static std::uint8_t digits[4] = {};
  softnote_hooks_set({[] { return static_cast<const std::uint8_t*>(digits); }});
  EXPECT_EQ(softnote_pending(), 9);
  struct Case {
    int word;
    std::uint16_t value;
  };
  for (const Case& c : {Case{UI_WORD_APPLICATION, 2}, Case{145, 0}, Case{39, 1}}) {
    const std::uint16_t keep = ui_word(c.word);
    ui_word(c.word) = c.value;
    EXPECT_EQ(softnote_pending(), SOFTNOTE_NONE) << "word " << c.word;
    ui_word(c.word) = keep;
  }
  digits[0] = '5';
  EXPECT_EQ(softnote_pending(), SOFTNOTE_NONE);
  digits[0] = 0;
}

TEST_F(SoftnoteTest, ClearingEverySlotRaisesForEachAndPausesTheNotes) {
  for (std::uint8_t t : {3, 9, 30}) softnote_set(t, block("x"));
  drain();
  softnote_clear(SOFTNOTE_NONE, 1);
  EXPECT_EQ(drain(), (std::vector<Raised>{{1522, 3, 1}, {1522, 9, 1}, {1522, 30, 1}, {1523, 0, 0}}));
  for (const SoftnoteSlot& s : Softnotes.slot) EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(ui_word(145), 0);
  EXPECT_EQ(os_timer_remaining(SOFTNOTE_TIMER), SOFTNOTE_TIMER_TICKS);
}

TEST_F(SoftnoteTest, ClearReasonsAndTheNoteShownNow) {
  softnote_set(9, block("a"));
  softnote_clear(0, 2);
  EXPECT_EQ(Softnotes.slot[9].state, SOFTNOTE_PENDING) << "none shown yet";
  softnote_show();
  ui_word(151) = 3;
  drain();
  softnote_clear(0, 2);
  EXPECT_EQ(drain(), (std::vector<Raised>{{1522, 9, 2}, {1523, 0, 0}}));
  EXPECT_EQ(ui_word(145), 1) << "no pause while word 151 is 3";
  EXPECT_NE(os_timer_state(SOFTNOTE_TIMER), OS_TIMER_ARMED);
}

TEST_F(SoftnoteTest, RefusedTypesFreeTheirBlock) {
  softnote_set(42, block("refused"));
  softnote_set(200, block("refused"));
  EXPECT_TRUE(drain().empty());
  softnote_clear(43, 1);
  EXPECT_NE(os_timer_state(SOFTNOTE_TIMER), OS_TIMER_ARMED);
}

TEST_F(SoftnoteTest, ShowingPicturesLayoutsAndAnimations) {
  softnote_set(3, block("meeting"));
  softnote_show();
  EXPECT_EQ(content(WIN_SOFTNOTE_ICON), 102u);
  EXPECT_EQ(win_lookup(WIN_SOFTNOTE, 0)->tag, 0x50);
  EXPECT_TRUE(win_related(WIN_SOFTNOTE, 0, WIN_SOFTNOTE_ICON, 0, WIN_RELATE_LEFT));
  EXPECT_EQ(softkey_current_get(), 122);
  softnote_set(1, block("alarm"));
  drain();
  softnote_show();
  EXPECT_EQ(win_lookup(WIN_SOFTNOTE, 0)->tag, 0x51);
  EXPECT_FALSE(open(WIN_SOFTNOTE_ICON));
  ASSERT_LT(Softnotes.anim_slot, ANIM_SLOTS);
  EXPECT_EQ(Anim.slot[Softnotes.anim_slot].type, 16);
  EXPECT_EQ(Anim.slot[Softnotes.anim_slot].window, WIN_SOFTNOTE_ANIM);
  const std::uint8_t slot = Softnotes.anim_slot;
  softnote_show();
  EXPECT_EQ(Softnotes.anim_slot, slot) << "a running animation is not started again";
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{1461, 1461}));
  softnote_clear(1, 0);
  softnote_clear(3, 0);
  drain();
  softnote_show();
  EXPECT_FALSE(open(WIN_SOFTNOTE));
  EXPECT_EQ(Anim.slot[slot].type, ANIM_NONE);
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{1404, 1461}));
  EXPECT_EQ(ui_word(59), 0);
}

TEST_F(SoftnoteTest, IdleGuards) {
  for (std::uint8_t k = 0; k < 40; ++k) {
    UiEventArgs.arg[0] = k;
    const bool dial = (k >= 1 && k <= 10) || k == 13 || k == 15 || k == 18 || k == 25 || k == 26;
    EXPECT_EQ(key_is_dial_key(), dial ? 1 : 0) << int(k);
  }
  static std::uint8_t digits[4] = {'#', 0};
  softnote_hooks_set({[] { return static_cast<const std::uint8_t*>(digits); }});
  EXPECT_EQ(idle_hash_only(), 0) << "word 121 is not 1";
  ui_word(121) = 1;
  EXPECT_EQ(idle_hash_only(), 1);
  digits[1] = '#';
  EXPECT_EQ(idle_hash_only(), 0);
  EXPECT_EQ(query_text_is_0_or_1(), 0) << "no query open";
}

}  // namespace
