#include "mmi/framework/anim/anim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"

namespace {

class AnimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PhoneHeapCreate(); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    win_reset();
    anim_reset();
  }
  void TearDown() override {
    anim_reset();
    win_reset();
  }
  // One tick of the stepped clock: timer 46's expiry is the step event.
  static void tick() {
    if (os_timer_state(ANIM_TIMER) == OS_TIMER_ARMED && os_timer_remaining(ANIM_TIMER) <= 1) {
      os_timer_stop(ANIM_TIMER);
      anim_tick();
    }
  }
  static std::uintptr_t content(std::uint8_t window) {
    const WinInstance* w = win_lookup(window, 0);
    return w == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(w->content);
  }
  static std::string text(std::uint8_t window) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(content(window));
    std::string out;
    if (p == nullptr || p[0] != 4 || p[1] != 0xFF) return "?";
    for (std::size_t i = 2;; i += 2) {
      std::uint16_t c;
      std::memcpy(&c, p + i, 2);
      if (c == 0) break;
      out += static_cast<char>(c);
    }
    return out;
  }
};

// An inline text reference of an ASCII text.
std::vector<std::uint8_t> inline_text(const char* s) {
  std::vector<std::uint8_t> b = {4, 0xFF};
  for (; *s; ++s) {
    const std::uint16_t c = static_cast<unsigned char>(*s);
    b.resize(b.size() + 2);
    std::memcpy(b.data() + b.size() - 2, &c, 2);
  }
  b.resize(b.size() + 2, 0);
  return b;
}

TEST_F(AnimTest, MenuTypeShowsFirstFrameAfterItsDelayThenEveryPeriodAndEndsOnTheIcon) {
  const AnimPictureSet& set = AnimPictureSets[17];
  ASSERT_EQ(set.bytes, 10);
  ASSERT_EQ(anim_start(19, nullptr, WIN_MENU_MAIN_ANIM), 0);
  std::vector<std::pair<int, std::uintptr_t>> frames;
  std::uintptr_t last = 0;
  for (int t = 1; t <= 60; ++t) {
    tick();
    if (content(WIN_MENU_MAIN_ANIM) != last) frames.push_back({t, last = content(WIN_MENU_MAIN_ANIM)});
  }
  const std::vector<std::pair<int, std::uintptr_t>> want = {
      {24, set.pictures[0]}, {27, set.pictures[1]}, {30, set.pictures[2]}, {33, set.pictures[3]}, {36, 600}};
  EXPECT_EQ(frames, want);
  EXPECT_NE(os_timer_state(ANIM_TIMER), OS_TIMER_ARMED) << "an ended animation keeps no timer running";
  EXPECT_EQ(Anim.slot[0].type, 19) << "it stays on its last picture until its owner stops it";
  anim_stop(0);
  EXPECT_EQ(content(WIN_MENU_MAIN_ANIM), 0u);
}

TEST_F(AnimTest, ThreeSlotsAtMostAndOutOfRangeSlotsDoNothing) {
  EXPECT_EQ(anim_start(15, nullptr, WIN_NOTE_ANIM), 0);
  EXPECT_EQ(anim_start(19, nullptr, WIN_MENU_MAIN_ANIM), 1);
  EXPECT_EQ(anim_start(16, nullptr, WIN_SOFTNOTE_ANIM), 2);
  EXPECT_EQ(anim_start(20, nullptr, WIN_MENU_MAIN_ANIM), ANIM_NO_SLOT);
  EXPECT_EQ(anim_start(ANIM_TYPES, nullptr, WIN_MENU_MAIN_ANIM), ANIM_NO_SLOT);
  anim_stop(3);
  anim_stop(ANIM_NO_SLOT);
  anim_window_set(3, WIN_NOTE);
  for (const AnimSlot& a : Anim.slot) EXPECT_NE(a.type, ANIM_NONE);
  anim_stop(1);
  EXPECT_EQ(Anim.slot[1].type, ANIM_NONE);
  EXPECT_EQ(os_timer_state(ANIM_TIMER), OS_TIMER_ARMED) << "the others still run";
  EXPECT_EQ(anim_start(19, nullptr, WIN_MENU_MAIN_ANIM), 1) << "the freed slot is taken again";
  anim_stop(0);
  anim_stop(1);
  anim_stop(2);
  EXPECT_NE(os_timer_state(ANIM_TIMER), OS_TIMER_ARMED);
}

TEST_F(AnimTest, WaitDotsRunUpToThreeAndBackToNone) {
  const std::vector<std::uint8_t> wait = inline_text("Wait");
  ASSERT_EQ(anim_start(0, wait.data(), WIN_NOTE_WAIT), 0);
  std::vector<std::string> seen = {text(WIN_NOTE_WAIT)};
  for (int t = 1; t <= 12 * 5; ++t) {
    tick();
    if (t % 12 == 0) seen.push_back(text(WIN_NOTE_WAIT));
    if (t % 12 == 11) {
      EXPECT_EQ(text(WIN_NOTE_WAIT), seen.back()) << "tick " << t;
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Wait", "Wait.", "Wait..", "Wait...", "Wait", "Wait."}));
  EXPECT_EQ(anim_draws_text(0), 1);
}

TEST_F(AnimTest, LoopingPicturesStartAtOnceAndWrap) {
  const AnimPictureSet& set = AnimPictureSets[13];  // type 15, every 4 ticks
  ASSERT_EQ(anim_start(15, nullptr, WIN_NOTE_ANIM), 0);
  std::vector<std::uintptr_t> seen = {content(WIN_NOTE_ANIM)};
  for (int t = 1; t <= 4 * 5; ++t) {
    tick();
    if (t % 4 == 0) seen.push_back(content(WIN_NOTE_ANIM));
  }
  const auto p = [&](int i) { return static_cast<std::uintptr_t>(set.pictures[i]); };
  EXPECT_EQ(seen, (std::vector<std::uintptr_t>{p(0), p(1), p(2), p(3), p(0), p(1)}));
}

TEST_F(AnimTest, CounterRecordCarriesValueSlotAndFrame) {
  ASSERT_EQ(anim_start(19, nullptr, WIN_MENU_MAIN_ANIM), 0);
  ASSERT_EQ(anim_start(1, nullptr, WIN_NOTE), 1);
  EXPECT_EQ(Anim.counter_record, (std::array<std::uint8_t, 4>{108, 0, 2, 1}));
  for (int t = 0; t < 24; ++t) tick();
  EXPECT_EQ(content(WIN_NOTE), reinterpret_cast<std::uintptr_t>(Anim.counter_record.data()));
  EXPECT_EQ(Anim.counter_record[3], 1) << "second step, frame 1";
  anim_stop(1);
  EXPECT_EQ(content(WIN_NOTE), 0u);
}

TEST_F(AnimTest, WindowChangeMovesTheFrames) {
  ASSERT_EQ(anim_start(15, nullptr, WIN_NOTE_ANIM), 0);
  anim_window_set(0, WIN_NOTE_WAIT_ICON);
  for (int t = 0; t < 4; ++t) tick();
  EXPECT_EQ(content(WIN_NOTE_WAIT_ICON), AnimPictureSets[13].pictures[1]);
}

TEST(AnimTables, DrawsTextIsTheModeByte) {
  EXPECT_EQ(anim_draws_text(0), ANIM_MODE_DRAWS_TEXT);
  EXPECT_EQ(anim_draws_text(1), 0);
  EXPECT_EQ(anim_draws_text(15), ANIM_MODE_LOOP);
  EXPECT_EQ(anim_draws_text(32), ANIM_MODE_ONCE);
  EXPECT_EQ(anim_draws_text(33), 0);
  EXPECT_EQ(anim_draws_text(255), 0);
}

TEST(AnimTables, EveryPictureIsDrawnAndMenuSetsEndOnTheirIconAtItsSize) {
  for (std::size_t s = 0; s < ANIM_PICTURE_SETS; ++s) {
    const AnimPictureSet& set = AnimPictureSets[s];
    ASSERT_GE(set.bytes, 4) << "set " << s;
    for (std::size_t i = 0; i < set.bytes / 2u; ++i)
      EXPECT_NE(ui_image_find(UiImageTable, UiImageRecordCount, set.pictures[i], UI_IMAGE_ANY_MODE), nullptr)
          << "set " << s << " picture " << set.pictures[i];
  }
  for (std::size_t e = 0; e < 10; ++e) {
    const AnimPictureSet& set = AnimPictureSets[17 + e];
    const std::uint16_t icon = static_cast<std::uint16_t>(600 + e);
    EXPECT_EQ(set.pictures[set.bytes / 2 - 1], icon);
    const GfxImage* last = ui_image_get(icon);
    for (std::size_t i = 0; i < set.bytes / 2u; ++i) {
      const GfxImage* f = ui_image_get(set.pictures[i]);
      EXPECT_EQ(f->width, last->width);
      EXPECT_EQ(f->height, last->height);
    }
  }
}

TEST(AnimTables, TwoDigitText) {
  struct Case {
    unsigned n;
    const char* want;
  };
  for (const Case& c : {Case{0, "00"}, Case{7, "07"}, Case{42, "42"}, Case{99, "99"}, Case{100, "--"}, Case{4000, "--"}}) {
    char out[3] = {'-', '-', 0};
    EXPECT_EQ(two_digit_text(c.n, out), 2u);
    EXPECT_STREQ(out, c.want) << c.n;
  }
}

}  // namespace
