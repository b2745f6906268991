#include "mmi/framework/status/status_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"

namespace {

// What a shown entry says, for comparison.
struct Shown {
  std::u16string text;
  int length;
  int image;
  int x;
  int flag;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{\"" << std::string(s.text.begin(), s.text.end()) << "\" len " << s.length << " img " << s.image << " x "
      << s.x << " flag " << s.flag << "}";
}
Shown image_at(int image, int x, int flag = 0) { return {u"", 0, image, x, flag}; }
Shown text_at(const std::u16string& t, int x) { return {t, static_cast<int>(t.size()), STATUS_NO_IMAGE, x, 0}; }
Shown line_at(int x, int length) { return {u"", length, STATUS_NO_IMAGE, x, 0}; }

// Image id n is n pixels wide, so every image's width is visible in the test.
int width_of_image(std::uint16_t image) { return image; }

constexpr int kWidth = 96;  // both status windows span the display

class StatusAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    gfx_screen_create();
    UiWords = {};
    win_reset();
    status_reset();
    status_hooks_set({width_of_image, nullptr});
  }
  void TearDown() override {
    status_hooks_set({});
    win_reset();
    PhoneHeapDestroy();
  }
  // An inline text reference that lives as long as the test.
  std::uintptr_t text(const std::u16string& t) {
    std::vector<std::uint8_t>& ref = refs_.emplace_back(2 + 2 * (t.size() + 1), 0);
    ref[0] = 4;
    ref[1] = 0xFF;
    std::memcpy(ref.data() + 2, t.data(), 2 * t.size());
    return reinterpret_cast<std::uintptr_t>(ref.data());
  }
  // The list in a window, up to its end entry.
  static std::vector<Shown> shown(std::uint8_t window) {
    std::vector<Shown> out;
    const WinInstance* w = win_lookup(window, 0);
    if (w == nullptr || w->content == nullptr) return out;
    for (const auto* e = static_cast<const StatusEntry*>(w->content); e->image != STATUS_NO_IMAGE || e->length != 0;
         ++e)
      out.push_back({std::u16string(reinterpret_cast<const char16_t*>(e->text.data())), e->length, e->image, e->x,
                     e->flag});
    return out;
  }
  static int width(std::uint8_t font, const std::u16string& t) {
    return layout_text_width(font, reinterpret_cast<const std::uint16_t*>(t.data()), t.size());
  }
  static void expect_geometry(std::uint8_t window) {
    WinGeometry g{};
    ASSERT_TRUE(win_geometry_get(window, 0, &g));
    ASSERT_EQ(g.x, 0);
    ASSERT_EQ(g.width, kWidth);
  }

 private:
  std::list<std::vector<std::uint8_t>> refs_;
};

constexpr std::uint8_t kNarrow = WIN_STATUS_INDICATORS_NARROW;
constexpr std::uint8_t kWide = WIN_STATUS_INDICATORS_WIDE;

TEST(StatusKinds, RowsFollowTheModes) {
  struct Case {
    int kind, mode;
    bool shown;
    int priority, position;
  };
  const std::vector<Case> cases = {
      {0, 0, true, 7, 9},   {0, 6, true, 7, 9},    {0, 1, false, 0, 0}, {12, 0, true, 9, 1},  {12, 6, true, 12, 1},
      {19, 3, true, 10, 6}, {19, 6, true, 11, 10}, {19, 5, false, 0, 0}, {31, 7, true, 1, 1}, {31, 5, false, 0, 0},
      {32, 0, true, 3, 13}, {32, 6, true, 3, 2},   {35, 7, true, 1, 1},  {35, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const StatusKindRow* row = status_kind_row(static_cast<std::uint8_t>(c.kind), static_cast<std::uint16_t>(c.mode));
    ASSERT_EQ(row != nullptr, c.shown) << "kind " << c.kind << " mode " << c.mode;
    if (row == nullptr) continue;
    EXPECT_EQ(row->priority, c.priority) << "kind " << c.kind << " mode " << c.mode;
    EXPECT_EQ(row->position, c.position) << "kind " << c.kind << " mode " << c.mode;
  }
  EXPECT_EQ(StatusKindFirst[STATUS_KINDS], STATUS_KIND_ROWS);
  const std::vector<std::pair<int, int>> windows = {{0, kNarrow}, {1, kWide},    {5, kWide},     {6, kNarrow},
                                                    {7, kWide},   {8, kNarrow},  {9, WIN_NONE}, {15, WIN_NONE}};
  for (auto [mode, window] : windows) EXPECT_EQ(status_mode_window(static_cast<std::uint16_t>(mode)), window) << mode;
}

TEST_F(StatusAreaTest, SlotsKeepTheirOrderAndAClearMovesTheLastIntoTheHole) {
  expect_geometry(kWide);
  status_mode_set(7);
  status_item_set(33, 10);
  status_item_set(34, 20);
  status_item_set(35, 30);
  // All of priority 1; placed right to left by position.
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(10, 96 - 30 - 20 - 10), image_at(20, 96 - 30 - 20),
                                              image_at(30, 96 - 30)}));
  status_item_set(34, 0x104);  // the low byte; the same slot
  EXPECT_EQ(StatusArea.slots[1].kind, 34);
  EXPECT_EQ(StatusArea.slots[1].image, 4);

  status_item_clear(33);
  EXPECT_EQ(StatusArea.slots[0].kind, 35);
  EXPECT_EQ(StatusArea.slots[2].kind, STATUS_KIND_EMPTY);
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(30, 96 - 30), image_at(4, 96 - 30 - 4)}));

  status_item_flag_set(35, 1);
  EXPECT_EQ(shown(kWide)[0], image_at(30, 96 - 30, 1));
}

TEST_F(StatusAreaTest, OnlyTheFirstSixInPriorityOrderAreShown) {
  expect_geometry(kNarrow);
  status_mode_set(0);
  // Set in reverse priority order; the images are 5 or 6 pixels wide.
  for (int kind : {0, 17, 16, 5, 3, 15, 21, 18, 20}) status_item_set(static_cast<std::uint8_t>(kind), 5);
  status_item_set(18, 6);
  // 20 (priority 1), 21 and 18 (2), 15 (3), 3 and 5 (4); placed left to right by position.
  // Ties go by slot order: 21 was set before 18.
  EXPECT_EQ(shown(kNarrow), (std::vector<Shown>{image_at(5, 0), image_at(5, 5), image_at(6, 10), image_at(5, 16),
                                                image_at(5, 21), image_at(5, 26)}));
}

TEST_F(StatusAreaTest, AHeaderIsCentredWithLinesOnEitherSide) {
  expect_geometry(kWide);
  status_mode_set(1);
  ASSERT_EQ(StatusArea.font, 13);
  status_item_set(9, 0);
  status_item_set(10, 0);
  EXPECT_TRUE(shown(kWide).empty()) << "no lines without a header";

  status_item_set(8, text(u"Menu"));
  const int w = width(13, u"Menu") + 3;
  const int start = (kWidth - w) / 2, end = start + w;
  EXPECT_EQ(shown(kWide),
            (std::vector<Shown>{line_at(0, start - 3), line_at(end - 3, kWidth - end + 3), text_at(u"Menu", start)}));

  // A path on the right, of priority 2, comes first; it does not move the centre.
  status_item_set(7, text(u"1-2"));
  const int p = width(13, u"1-2") + 3;
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{text_at(u"1-2", kWidth - p + 3), line_at(0, start - 3),
                                              line_at(end - 3, kWidth - p - end + 3), text_at(u"Menu", start)}));
}

TEST_F(StatusAreaTest, AHeaderWithoutRoomIsDroppedAndTakesItsLinesAlong) {
  status_mode_set(1);
  status_item_set(31, 90);
  status_item_set(9, 0);
  status_item_set(10, 0);
  status_item_set(8, text(u"Menu"));
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(90, 0)}));
  // Room again: the header and its lines come back.
  status_item_set(31, 10);
  const int w = width(13, u"Menu") + 3;
  const int start = (kWidth - w) / 2, end = start + w;
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(10, 0), line_at(10, start - 13),
                                              line_at(end - 3, kWidth - end + 3), text_at(u"Menu", start)}));
}

TEST_F(StatusAreaTest, AHeaderTooWideIsCutBeforeAnEllipsis) {
  status_mode_set(1);
  const std::u16string long_text = u"WWWWWWWWWWWWWWWWWW";
  ASSERT_GT(width(13, long_text), kWidth) << "the test needs a text wider than the line";
  status_item_set(8, text(long_text));
  // Characters are kept while they stay below the limit, at most 14.
  const int limit = kWidth - width(13, u"...") - 1;
  std::u16string kept;
  int so_far = 0;
  for (char16_t c : long_text) {
    const int cw = width(13, std::u16string(1, c));
    if (kept.size() == 14 || so_far + cw >= limit) break;
    so_far += cw;
    kept += c;
  }
  const std::u16string cut = kept + u"...";
  const int w = width(13, cut);
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{text_at(cut, (kWidth - w) / 2)}));
}

TEST_F(StatusAreaTest, ACentredItemWithoutRoomIsNotDrawn) {
  status_mode_set(3);
  status_item_set(4, 45);  // left of the centre, leaving 3 pixels to its middle
  status_item_set(8, text(u"M"));
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(45, 0)}));
  status_item_set(4, 30);
  const int w = width(13, u"M") + 3;
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(30, 0), text_at(u"M", (kWidth - w) / 2)}));
}

TEST_F(StatusAreaTest, ATextThatFitsIsStillCutToTheField) {
  status_mode_set(1);
  const std::u16string long_text = u"ABCDEFGHIJKLMNOPQRSTUV";  // 22 characters
  // On the heap and exactly the field's size, so that a write past it is caught.
  std::vector<std::uint8_t> result(STATUS_TEXT_CHARS * 2);
  EXPECT_EQ(status_text_fit(reinterpret_cast<const std::uint8_t*>(text(long_text)), 1000, result.data()), 18);
  EXPECT_EQ(result[0], 4);
  EXPECT_EQ(result[1], 0xFF);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(result.data() + 2)), long_text.substr(0, 18));

  // A narrow width cuts before the ellipsis; the window's width bounds a wider one.
  const int limit = 20 - width(13, u"...") - 1;
  std::u16string kept;
  while (width(13, kept + long_text[kept.size()]) < limit) kept += long_text[kept.size()];
  EXPECT_EQ(status_text_fit(reinterpret_cast<const std::uint8_t*>(text(long_text)), 20, result.data()),
            kept.size() + 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(result.data() + 2)), kept + u"...");
}

TEST_F(StatusAreaTest, AnEmptyTextRemovesItsItem) {
  status_mode_set(1);
  status_item_set(7, text(u"1"));
  ASSERT_EQ(shown(kWide).size(), 1u);
  status_item_set(7, text(u""));
  EXPECT_EQ(StatusArea.slots[0].kind, STATUS_KIND_EMPTY);
  EXPECT_TRUE(shown(kWide).empty());
}

TEST_F(StatusAreaTest, ModesChooseTheWindowAndTheFont) {
  status_item_set(31, 7);  // shown in every mode with a line
  EXPECT_EQ(win_lookup(kWide, 0), nullptr) << "mode 9 draws nothing";
  status_mode_set(1);
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(7, 0)}));
  status_mode_set(2);
  EXPECT_EQ(StatusArea.font, 14);
  EXPECT_EQ(shown(kWide), (std::vector<Shown>{image_at(7, 0)}));
  status_mode_set(0);
  EXPECT_EQ(StatusArea.font, 15);
  EXPECT_TRUE(shown(kWide).empty());
  EXPECT_EQ(shown(kNarrow), (std::vector<Shown>{image_at(7, 0)}));
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), 0);

  status_hooks_set({width_of_image, [] { return false; }});
  status_mode_set(3);
  EXPECT_EQ(StatusArea.font, 15);

  UiServices s = ui_services_default();
  status_services_install(s);
  s.status_mode_set(1);
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), 1);

  status_reset();
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), STATUS_MODE_NONE);
  EXPECT_EQ(StatusArea.slots[0].kind, STATUS_KIND_EMPTY);
}

}  // namespace
