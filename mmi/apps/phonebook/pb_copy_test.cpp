// Copying between the phone and the SIM: names cut to the SIM's length, numbered duplicates,
// moves; the SIM's speed dials after another SIM; the options mask.
#include "mmi/apps/phonebook/pb_copy.h"

#include <gtest/gtest.h>

#include "mmi/apps/phonebook/pb_fixture.h"
#include "platform/pmm/ee_var.h"

namespace {

class PbCopy : public PbFixture {
 protected:
  void SetUp() override {
    PbFixture::SetUp();
    pb_entry_hooks_set({});
  }
  std::uint8_t copy(std::uint16_t location, bool move = false) {
    state_ = PbCopyState{};
    pb_copy_direction(&state_, PB_MEM_PHONE);
    state_.move = move;
    EXPECT_EQ(pb_copy_load(&state_, location), PB_OK);
    return pb_copy_entry_whole(&state_);
  }
  PbCopyState state_;
};

TEST_F(PbCopy, DuplicatesGetNumbersAndTheTenthIsSkipped) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 1, "0123", u(u"Anna")), PB_OK);
  const std::u16string expected[] = {u"Anna",   u"Anna 1", u"Anna 2", u"Anna 3", u"Anna 4",
                                     u"Anna 5", u"Anna 6", u"Anna 7", u"Anna 8"};
  for (const auto& name : expected) {
    SCOPED_TRACE(testing::PrintToString(name));
    ASSERT_EQ(copy(1), PB_OK);
    EXPECT_EQ(read(PB_MEM_SIM, state_.written_to).name, name);
    EXPECT_EQ(read(PB_MEM_SIM, state_.written_to).number, "0123");
  }
  EXPECT_EQ(copy(1), PB_COPY_SKIPPED);
  EXPECT_EQ(pb_count_used(PB_MEM_SIM), 9);
  EXPECT_EQ(read(PB_MEM_PHONE, 1).name, u"Anna");  // a copy leaves the source
}

TEST_F(PbCopy, LongNamesAreCutToTheSimsLength) {
  sim_image[sim_field::ADN_INFO + 1] = 14;
  pb_sim_sizes_read();
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 2, "0456", u(u"ABCDEFGHIJKLMNOP")), PB_OK);
  ASSERT_EQ(copy(2), PB_OK);
  EXPECT_TRUE(state_.shortened);
  EXPECT_EQ(read(PB_MEM_SIM, state_.written_to).name, u"ABCDEFGHIJKLMN");
  // A duplicate of a name at the limit: its last character becomes the digit.
  ASSERT_EQ(copy(2), PB_OK);
  EXPECT_EQ(read(PB_MEM_SIM, state_.written_to).name, u"ABCDEFGHIJKLM1");
  // Names in the 0x81 form are cut by their coded size.
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 3, "1",
                           u(u"\u0418\u0432\u0430\u043D\u0418\u0432\u0430\u043D\u0418\u0432\u0430\u043D\u0418")),
            PB_OK);
  ASSERT_EQ(copy(3), PB_OK);
  EXPECT_EQ(read(PB_MEM_SIM, state_.written_to).name.size(), 11u);  // 11 + 3 bytes
}

TEST_F(PbCopy, MoveEmptiesTheSourceAndTakesItsReference) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 5, "0789", u(u"Bert")), PB_OK);
  std::uint8_t refs[24] = {};
  refs[10] = PB_MEM_PHONE;
  refs[11] = 5;
  ASSERT_TRUE(ee_var_write(refs, sizeof refs, PB_SETTING_REFS));
  ASSERT_EQ(copy(5, true), PB_OK);
  EXPECT_EQ(read(PB_MEM_PHONE, 5).status, PB_ENTRY_EMPTY);
  EXPECT_EQ(read(PB_MEM_SIM, state_.written_to).name, u"Bert");
  ASSERT_TRUE(ee_var_read(refs, sizeof refs, PB_SETTING_REFS));
  EXPECT_EQ(refs[10], PB_MEM_SIM);
  EXPECT_EQ(refs[11], state_.written_to);
  // A full SIM refuses every further copy with 60 and leaves the source.
  for (std::uint16_t l = 1; l <= 50; ++l)
    if (read(PB_MEM_SIM, l).status == PB_ENTRY_EMPTY) ASSERT_EQ(pb_entry_write(PB_MEM_SIM, l, "1", u(u"x")), PB_OK);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 6, "0111", u(u"Cara")), PB_OK);
  EXPECT_EQ(copy(6, true), PB_NO_FREE);
  EXPECT_EQ(read(PB_MEM_PHONE, 6).name, u"Cara");
}

TEST_F(PbCopy, AnotherSimClearsOnlyTheSimsSpeedDials) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 1, "1", u(u"P")), PB_OK);
  ASSERT_EQ(pb_entry_write(PB_MEM_SIM, 1, "2", u(u"S")), PB_OK);
  ASSERT_TRUE(pb_speed_dial_set(3, PB_MEM_PHONE, 1));
  ASSERT_TRUE(pb_speed_dial_set(4, PB_MEM_SIM, 1));
  pb_sim_speed_dials_reset();  // the stand-in says: the last known SIM
  std::uint8_t m = 0, l = 0;
  ASSERT_TRUE(pb_speed_dial_get(4, &m, &l));
  EXPECT_EQ(m, PB_MEM_SIM);
  PbEntryHooks h;
  h.known_sim_status = [] { return std::uint8_t{0}; };
  pb_entry_hooks_set(h);
  pb_sim_speed_dials_reset();
  ASSERT_TRUE(pb_speed_dial_get(4, &m, &l));
  EXPECT_EQ(m, 0);
  ASSERT_TRUE(pb_speed_dial_get(3, &m, &l));
  EXPECT_EQ(m, PB_MEM_PHONE);
  EXPECT_EQ(l, 1);
}

TEST_F(PbCopy, OptionsMaskFollowsTheEntrysReference) {
  std::uint8_t refs[24] = {};
  refs[8 + 2 * 7] = PB_MEM_SIM;
  refs[8 + 2 * 7 + 1] = 9;
  ASSERT_TRUE(ee_var_write(refs, sizeof refs, PB_SETTING_REFS));
  EXPECT_EQ(pb_entry_menu_mask(PB_MEM_SIM, 9), 1);  // UI word 77 is 0: the first item only
  ui_word(77) = 1;
  EXPECT_EQ(pb_entry_menu_mask(PB_MEM_SIM, 9), 1);
  EXPECT_EQ(pb_entry_menu_mask(PB_MEM_SIM, 8), 2);
  ui_word(66) = 1;
  EXPECT_EQ(pb_entry_menu_mask(PB_MEM_SIM, 8), 1);
}

}  // namespace
