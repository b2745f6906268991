// The name list as the UI task's stage: pages in name order, steps with wrap-around, the
// letter search and the detail key, with the events it raises.
#include "mmi/apps/phonebook/pb_namelist.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/apps/phonebook/pb_fixture.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"

namespace {

class PbNameList : public PbFixture {
 protected:
  void SetUp() override {
    PbFixture::SetUp();
    win_reset();
    pb_namelist_state_reset();
    pb_collation_load();
  }
  void TearDown() override {
    pb_namelist_state_reset();
    win_reset();
    PbFixture::TearDown();
  }
  void put(std::uint8_t memory, std::uint16_t location, const char* number, const std::u16string& name) {
    ASSERT_EQ(pb_entry_write(memory, location, number, u(name)), PB_OK);
  }
  // The events the list raised since the last call.
  std::vector<std::uint16_t> raised() {
    std::vector<std::uint16_t> out;
    for (std::uint16_t c; (c = ui_event_ring_next()) != UI_QUEUE_EMPTY;) out.push_back(c);
    return out;
  }
  std::vector<std::u16string> page() {
    std::vector<std::u16string> out;
    for (std::uint8_t i = 0; i < pb_namelist_rows_filled(); ++i) out.push_back(text(pb_namelist_row(i).name));
    return out;
  }
  void open_paging() {
    d_.view = 2;
    d_.order = 2;
    d_.name = name_;
    d_.number = number_;
    d_.memory = &memory_;
    d_.location = &location_;
    d_.flags = 2;
    d_.close_event = 616;
    pb_namelist_open(&d_, 4, 0, 0);
    raised();
  }
  std::uint16_t event(std::uint16_t code, std::uintptr_t a = 0) {
    UiEventArgs = {1, {a, 0, 0}};
    return pb_namelist_event(code);
  }
  NameListDescriptor d_;
  Ucs2Char name_[PB_NAME_CHARS] = {};
  char number_[PB_NUMBER_CHARS] = {};
  std::uint8_t memory_ = 0, location_ = 0;
};

TEST_F(PbNameList, ShortPhonebookGivesAShortPageThatWraps) {
  put(PB_MEM_PHONE, 4, "1", u"Bob");
  put(PB_MEM_SIM, 2, "2", u"Anna");
  open_paging();
  EXPECT_EQ(page(), (std::vector<std::u16string>{u"Anna", u"Bob"}));
  EXPECT_EQ(pb_namelist_current_row(), 0);
  EXPECT_EQ(text(name_), u"Anna");
  EXPECT_EQ(event(600), UI_EVENT_NONE);
  EXPECT_EQ(pb_namelist_current_row(), 1);
  EXPECT_EQ(text(name_), u"Bob");
  EXPECT_EQ(memory_, PB_MEM_PHONE);
  EXPECT_EQ(location_, 4);
  EXPECT_EQ(raised(), std::vector<std::uint16_t>{617});
  event(600);
  EXPECT_EQ(pb_namelist_current_row(), 0);  // back to the first
  EXPECT_EQ(text(name_), u"Anna");
}

TEST_F(PbNameList, FullPageScrollsInNameOrderBothWays) {
  const std::u16string names[] = {u"Ada", u"Ben", u"Cy", u"Dee", u"Eli"};
  for (std::uint16_t i = 0; i < 5; ++i) put(PB_MEM_PHONE, static_cast<std::uint16_t>(10 - i), "5", names[i]);
  open_paging();
  EXPECT_EQ(page(), (std::vector<std::u16string>{u"Ada", u"Ben", u"Cy"}));
  event(601);  // backward from row 1: the list wraps to the last name, which comes in on top
  EXPECT_EQ(page(), (std::vector<std::u16string>{u"Eli", u"Ada", u"Ben"}));
  EXPECT_EQ(pb_namelist_current_row(), 0);
  EXPECT_EQ(text(name_), u"Eli");
  event(600);
  event(600);
  event(600);  // past the last row: the rows move up
  EXPECT_EQ(page(), (std::vector<std::u16string>{u"Ada", u"Ben", u"Cy"}));
  EXPECT_EQ(pb_namelist_current_row(), 2);
  event(600);
  EXPECT_EQ(page(), (std::vector<std::u16string>{u"Ben", u"Cy", u"Dee"}));
  EXPECT_EQ(text(name_), u"Dee");
}

TEST_F(PbNameList, TypedLetterJumpsToTheFirstNameBeginningWithIt) {
  for (const auto& [loc, n] : std::vector<std::pair<std::uint16_t, std::u16string>>{
           {1, u"Ada"}, {2, u"Ben"}, {3, u"Mia"}, {4, u"Max"}, {5, u"Zed"}})
    put(PB_MEM_PHONE, loc, "7", n);
  open_paging();
  ui_word(PB_WORD_SEARCH) = 1;
  EXPECT_EQ(event(203, 'm'), UI_EVENT_NONE);
  EXPECT_EQ(text(name_), u"Max");
  EXPECT_EQ(pb_namelist_row(pb_namelist_current_row()).location, 4);
  EXPECT_EQ(raised(), std::vector<std::uint16_t>{617});
  EXPECT_EQ(event(203, 'q'), UI_EVENT_NONE);  // nothing begins with it: the store's status
  EXPECT_EQ(raised(), std::vector<std::uint16_t>{612});
  EXPECT_EQ(text(name_), u"Max");
  // Without the letter search a typed key passes on.
  ui_word(PB_WORD_SEARCH) = 0;
  EXPECT_EQ(event(203, 'a'), 203);
}

TEST_F(PbNameList, DetailKeyShowsTheNumberUntilReleased) {
  put(PB_MEM_PHONE, 1, "0123", u"Ada");
  open_paging();
  EXPECT_EQ(event(UI_KEY_DOWN, 11), UI_EVENT_NONE);
  EXPECT_NE(win_lookup(WIN_DETAIL_NUMBER, 0), nullptr);
  EXPECT_EQ(event(UI_KEY_UP, 11), UI_EVENT_NONE);
  EXPECT_EQ(win_lookup(WIN_DETAIL_NUMBER, 0), nullptr);
  EXPECT_EQ(event(UI_KEY_DOWN, 5), UI_KEY_DOWN);  // other keys pass
  // The closing event closes the list; after it every event passes.
  EXPECT_EQ(event(616), UI_EVENT_NONE);
  EXPECT_FALSE(pb_namelist_is_open());
  EXPECT_EQ(event(600), 600);
}

TEST_F(PbNameList, EmptyPhonebookStepsReportTheStatus) {
  open_paging();
  EXPECT_EQ(pb_namelist_rows_filled(), 0);
  event(600);
  EXPECT_EQ(raised(), (std::vector<std::uint16_t>{612, 611}));
  // One entry at a time, by location: the descriptor's failure event follows.
  pb_namelist_state_reset();
  NameListDescriptor d;
  d.name = name_;
  d.number = number_;
  d.memory = &memory_;
  d.location = &location_;
  d.fail_event = 650;
  memory_ = PB_MEM_PHONE;
  pb_namelist_open(&d, 0, 0, 0);
  event(600);
  EXPECT_EQ(raised(), (std::vector<std::uint16_t>{612, 650}));
  put(PB_MEM_PHONE, 9, "99", u"Nine");
  event(600);
  EXPECT_EQ(raised(), std::vector<std::uint16_t>{617});
  EXPECT_EQ(text(name_), u"Nine");
  EXPECT_EQ(location_, 9);
}

}  // namespace
