#include "mmi/framework/status/tone_latch.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {

struct Played {
  std::uint8_t volume;
  std::uint16_t tone;
  bool operator==(const Played&) const = default;
};
void PrintTo(const Played& p, std::ostream* os) { *os << "{vol " << int(p.volume) << " tone " << p.tone << "}"; }
std::vector<Played> g_played;

class ToneLatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiWords = {};
    tone_latch_reset();
    g_played.clear();
    tone_latch_play_set([](const void* record, std::uint8_t volume, std::uint16_t tone) {
      EXPECT_EQ(record, nullptr);
      g_played.push_back({volume, tone});
    });
  }
  void TearDown() override { tone_latch_play_set(nullptr); }
  static void pass_end() { tone_request_latch(TONE_LATCH_PASS_END, 0, 0); }
  static void store(std::uintptr_t tone) {
    UiEventArgs = {1, {tone, 0, 0}};
    tone_event(TONE_EVENT_STORE);
  }
};

TEST_F(ToneLatchTest, OneRequestedTonePerPassAndTheLastWins) {
  tone_request_latch(7001, 5, 100);
  tone_request_latch(7001, 6, 120);
  pass_end();
  EXPECT_EQ(g_played, (std::vector<Played>{{120, 6}}));
  pass_end();  // nothing pending any more
  tone_request_latch(7002, 9, 50);
  pass_end();
  EXPECT_EQ(g_played.size(), 1u);
}

TEST_F(ToneLatchTest, ABlockingRequestSilencesTheRestOfThePass) {
  tone_request_latch(7001, 5, 100);
  tone_request_latch(7001, 0, 254);
  tone_request_latch(7001, 6, 120);
  pass_end();
  EXPECT_TRUE(g_played.empty());
  tone_request_latch(7001, 6, 120);  // the next pass is free again
  pass_end();
  EXPECT_EQ(g_played, (std::vector<Played>{{120, 6}}));
}

TEST_F(ToneLatchTest, AClearingRequestCancelsThePendingTone) {
  tone_request_latch(7001, 5, 100);
  tone_request_latch(7001, 0, 255);
  pass_end();
  EXPECT_TRUE(g_played.empty());
}

TEST_F(ToneLatchTest, TheStoredToneIsPlayedOnceAtVolume241) {
  store(0x10007);  // the low 16 bits
  tone_event(TONE_EVENT_PLAY);
  tone_event(TONE_EVENT_PLAY);  // nothing stored: the default tone, and the mute word cleared
  EXPECT_EQ(g_played, (std::vector<Played>{{241, 7}, {241, 11}}));

  g_played.clear();
  store(8);
  ui_word(UI_WORD_TONE_MUTE) = 1;
  tone_event(TONE_EVENT_PLAY);
  EXPECT_TRUE(g_played.empty());
  EXPECT_EQ(ToneLatch.stored, 0);
  // With nothing stored the mute word is cleared first, so the default tone plays.
  tone_event(TONE_EVENT_PLAY);
  EXPECT_EQ(g_played, (std::vector<Played>{{241, 11}}));
  EXPECT_EQ(ui_word(UI_WORD_TONE_MUTE), 0);

  g_played.clear();
  store(8);
  tone_event(TONE_EVENT_FORGET);
  EXPECT_EQ(ToneLatch.stored, 0);
}

TEST_F(ToneLatchTest, AStoredBlockHoldsUntilPlayedOrForgotten) {
  store(253);
  store(9);
  EXPECT_EQ(ToneLatch.stored, 253);
  tone_event(TONE_EVENT_PLAY);
  EXPECT_TRUE(g_played.empty());
  store(9);
  EXPECT_EQ(ToneLatch.stored, 9);
}

TEST_F(ToneLatchTest, TheUiTasksEndOfPassPlaysTheLatchedTone) {
  UiServices s = ui_services_default();
  tone_latch_services_install(s);
  tone_request_latch(7001, 5, 100);
  s.tone_request_latch(TONE_LATCH_PASS_END);
  EXPECT_EQ(g_played, (std::vector<Played>{{100, 5}}));
}

}  // namespace
