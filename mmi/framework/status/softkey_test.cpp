#include "mmi/framework/status/softkey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"

namespace {

struct Raised {
  std::uint16_t code;
  unsigned count;
  std::uintptr_t arg;
  bool operator==(const Raised&) const = default;
};
void PrintTo(const Raised& r, std::ostream* os) { *os << "{" << r.code << " n" << r.count << " " << r.arg << "}"; }

std::vector<Raised> drain() {
  std::vector<Raised> out;
  for (std::uint16_t code = ui_event_ring_next(); code != UI_QUEUE_EMPTY; code = ui_event_ring_next())
    out.push_back({code, UiEventArgs.count, UiEventArgs.count ? UiEventArgs.arg[0] : 0});
  return out;
}

struct Notes {
  std::uint16_t state = 0;
  std::uint8_t set = 209;
};
Notes g_notes;

class SoftkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    gfx_screen_create();
    UiWords = {};
    ui_state_reset();
    win_reset();
    softkey_reset();
    g_notes = {};
    softkey_note_hooks_set({[] { return g_notes.state; }, [] { return g_notes.set; }});
  }
  void TearDown() override {
    softkey_note_hooks_set({});
    win_reset();
    PhoneHeapDestroy();
  }
  static const void* shown(std::uint8_t id) {
    const WinInstance* w = win_lookup(id, 0);
    return w ? w->content : nullptr;
  }
  static void expect_labels_of(std::uint8_t set) {
    EXPECT_EQ(shown(WIN_SOFTKEY_A), SoftkeySetTable[set].half[0].label) << "set " << int(set);
    EXPECT_EQ(shown(WIN_SOFTKEY_B), SoftkeySetTable[set].half[1].label) << "set " << int(set);
  }
};

std::vector<std::uint8_t> label_bytes(const std::uint8_t* label, std::size_t n) {
  return label ? std::vector<std::uint8_t>(label, label + n) : std::vector<std::uint8_t>{};
}

TEST(SoftkeyTable, SpotChecksAcrossEveryKindOfHalf) {
  struct Case {
    int set, half;
    std::vector<std::uint8_t> label;  // the reference's first bytes; empty for a null label
    std::uint16_t event;
    std::uint32_t argument;
    std::uint8_t flag;
  };
  const std::vector<Case> cases = {
      {0, 0, {}, 220, 0, 0},
      {0, 1, {}, 220, 0, 0},
      {1, 0, {0}, 220, 0, 0},
      {2, 1, {0}, 220, 0, 1},
      {4, 0, {4, 0x05, 0xDB}, 900, 0, 0},  // 1499
      {4, 1, {4, 0x05, 0xDA}, 626, 0, 0},
      {7, 0, {4, 0x05, 0xCD}, 2762, 39, 0},
      {31, 0, {0}, 3159, 0, 1},
      {41, 0, {4, 0, 79}, 1236, 0, 0},
      {53, 1, {4, 0, 12}, 200, 18, 0},
      {83, 0, {'*', 'O', 'p', 't', 'i', 'o', 'n', 's', 0}, 740, 0, 0},
      {83, 1, {'*', 'B', 'a', 'c', 'k', 0}, 1515, 0, 1},
      {84, 1, {'*', 'C', 'l', 'e', 'a', 'r', 0}, 742, 0, 0},
      {144, 1, {4, 0x05, 0xD1}, 1504, 218, 1},
      {174, 0, {'C', 'h', 'a', 'n', 'g', 'e', 0}, 6554, 0, 0},
      {182, 1, {4, 0x05, 0xE6}, 553, 83, 1},
      {203, 1, {4, 0x05, 0xC8}, 200, 18, 0},
      {205, 0, {4, 0x05, 0xE2}, 1429, 0, 0},
      {208, 1, {4, 0x05, 0xD1}, 1893, 0, 1},
  };
  for (const Case& c : cases) {
    const SoftkeyHalf& h = SoftkeySetTable[c.set].half[c.half];
    EXPECT_EQ(label_bytes(h.label, c.label.size()), c.label) << "set " << c.set << " half " << c.half;
    EXPECT_EQ(h.event, c.event) << "set " << c.set << " half " << c.half;
    EXPECT_EQ(h.argument, c.argument) << "set " << c.set << " half " << c.half;
    EXPECT_EQ(h.flag, c.flag) << "set " << c.set << " half " << c.half;
    EXPECT_EQ(h.cell, nullptr) << "set " << c.set << " half " << c.half;
  }
}

TEST(SoftkeyTable, OnlyTheRunTimeHalvesPointToRam) {
  int runtime = 0;
  for (std::size_t s = 0; s < SOFTKEY_SETS; ++s)
    for (const SoftkeyHalf& h : SoftkeySetTable[s].half) {
      if (h.cell == nullptr) continue;
      ++runtime;
      EXPECT_TRUE(s >= 203 && s <= 205) << s;
      EXPECT_EQ(h.event, SOFTKEY_EVENT_COMMAND) << s;
    }
  EXPECT_EQ(runtime, 4);
  EXPECT_EQ(SoftkeySetTable[203].half[1].cell, nullptr);
  EXPECT_EQ(SoftkeySetTable[205].half[0].cell, nullptr);
}

TEST_F(SoftkeyTest, ShowingASetPutsItsLabelsInBothWindowsAndZeroLeavesThem) {
  EXPECT_EQ(softkey_set_show(4), 4);
  EXPECT_EQ(softkey_current_get(), 4);
  expect_labels_of(4);
  EXPECT_EQ(softkey_set_show(0), 0);
  EXPECT_EQ(softkey_current_get(), 4);
  expect_labels_of(4);
}

TEST_F(SoftkeyTest, APressRaisesTheHalfsEventAndItsFollowers) {
  struct Case {
    std::uint8_t set, half;
    std::vector<Raised> raised;
  };
  const std::vector<Case> cases = {
      {4, 0, {{900, 1, 0}, {830, 0, 0}}},
      {4, 1, {{626, 1, 0}}},
      {53, 1, {{200, 1, 18}}},
      {144, 1, {{1504, 1, 218}, {893, 0, 0}}},
      {2, 1, {{893, 0, 0}}},  // 220 itself is dropped
      {1, 0, {}},
      {204, 1, {{1992, 1, reinterpret_cast<std::uintptr_t>(&SoftkeyRunTime.cell[2])}}},
  };
  for (const Case& c : cases) {
    softkey_set_show(c.set);
    softkey_press(c.half);
    EXPECT_EQ(drain(), c.raised) << "set " << int(c.set) << " half " << int(c.half);
  }
}

TEST_F(SoftkeyTest, ANoteShowsItsSetWhileShownAndTheApplicationsComesBack) {
  softkey_set_show(10);
  g_notes = {1, 20};
  softkey_note_override();
  expect_labels_of(20);
  EXPECT_EQ(softkey_current_get(), 20);

  // The application changes its set under the note: only remembered.
  EXPECT_EQ(softkey_set_show(12), 12);
  expect_labels_of(20);
  softkey_note_override();
  expect_labels_of(20);

  // Another note on top brings its own set; the application's stays remembered.
  g_notes = {2, 21};
  softkey_note_override();
  expect_labels_of(21);

  g_notes = {0, 209};
  softkey_note_override();
  expect_labels_of(12);
  EXPECT_EQ(softkey_current_get(), 12);
  softkey_set_show(13);
  expect_labels_of(13);
}

TEST_F(SoftkeyTest, NotesKeepTheApplicationsSetWhenUiWord61Is3) {
  softkey_set_show(10);
  ui_word(61) = 3;
  g_notes = {1, 20};
  softkey_note_override();
  expect_labels_of(10);
  ui_word(61) = 0;
  softkey_note_override();
  expect_labels_of(20);
  ui_word(61) = 3;  // counts as the note gone: the remembered set returns
  softkey_note_override();
  expect_labels_of(10);
}

TEST_F(SoftkeyTest, RunTimeLabelsAreInlineTextsCutAt14Characters) {
  const Ucs2Char longer[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 0};
  const Ucs2Char shorter[] = {'O', 'k', 0};
  ASSERT_TRUE(softkey_labels_set(204, longer, 7, shorter, 9));
  const auto& left = SoftkeyRunTime.label[1];
  EXPECT_EQ(left[0], 4);
  EXPECT_EQ(left[1], 0xFF);
  Ucs2Char text[15];
  std::memcpy(text, left.data() + 2, sizeof text);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"ABCDEFGHIJKLMN");
  EXPECT_EQ(SoftkeyRunTime.cell[1], 7u);
  EXPECT_EQ(SoftkeyRunTime.cell[2], 9u);

  // A shorter text later leaves nothing of the longer one behind.
  ASSERT_TRUE(softkey_labels_set(204, shorter, 1, nullptr, 0));
  std::array<std::uint8_t, SOFTKEY_LABEL_BYTES> want{};
  want[0] = 4;
  want[1] = 0xFF;
  std::memcpy(want.data() + 2, shorter, sizeof shorter);
  EXPECT_EQ(left, want);
  EXPECT_EQ(SoftkeyRunTime.cell[2], 9u);  // the right half was not given
}

TEST_F(SoftkeyTest, OnlyTheRunTimeHalvesAreWritten) {
  const Ucs2Char text[] = {'X', 0};
  const std::uint8_t* fixed_right = SoftkeySetTable[203].half[1].label;
  EXPECT_TRUE(softkey_labels_set(203, text, 1, text, 2));
  EXPECT_EQ(SoftkeyRunTime.cell[0], 1u);
  EXPECT_EQ(SoftkeySetTable[203].half[1].label, fixed_right);
  EXPECT_EQ(label_bytes(fixed_right, 3), (std::vector<std::uint8_t>{4, 0x05, 0xC8}));
  EXPECT_EQ(SoftkeyRunTime.cell[1] | SoftkeyRunTime.cell[2] | SoftkeyRunTime.cell[3], 0u);

  EXPECT_FALSE(softkey_labels_set(4, text, 1, text, 2));
  EXPECT_FALSE(softkey_labels_set(206, text, 1, text, 2));
  EXPECT_EQ(label_bytes(SoftkeySetTable[4].half[0].label, 3), (std::vector<std::uint8_t>{4, 0x05, 0xDB}));
}

TEST_F(SoftkeyTest, TheUiTasksEntriesReachTheSoftkeys) {
  UiServices s = ui_services_default();
  softkey_services_install(s);
  s.softkey_set_show(10);
  EXPECT_EQ(s.softkey_current_get(), 10);
  expect_labels_of(10);
  g_notes = {1, 20};
  s.softkey_note_override();
  expect_labels_of(20);
}

}  // namespace
