// The phonebook's own screens over the real store and the simulated SIM: adding an entry
// (the name, the number, the location), the memory choice, the list view, erasing and the
// memory status, through the keys and the chain as the UI task runs them.
#include <gtest/gtest.h>

#include "mmi/apps/phonebook/pb_app_fixture.h"

namespace pb_app_test {
namespace {

// Adding: name editor, number query, location prompt, then the entry where it went.
struct AddCase {
  const char* what;
  bool sim_default;
  std::u16string already;  // a SIM entry at location 3 before the add (empty: none)
  std::u16string typed_name;
  const char* typed_number;
  std::uint8_t memory;      // where the entry lands (0: nothing stored)
  std::uint16_t location;
  std::u16string stored_name;
  std::string note;  // "kind:text" of the last note
};

class PbAdd : public PbApps, public ::testing::WithParamInterface<AddCase> {};

TEST_P(PbAdd, NameThenNumberThenLocation) {
  const AddCase& c = GetParam();
  ui_word(PB_WORD_SIM_DEFAULT) = c.sim_default ? 1 : 0;
  if (!c.already.empty()) put(PB_MEM_SIM, 3, "111", c.already);
  put(PB_MEM_PHONE, 1, "999", u"Zed");
  run(1504, APPL_PB_ADD);
  ASSERT_EQ(current(), APPL_PB_ADD);
  ASSERT_TRUE(editor_is_open());
  type_and_select(c.typed_name);
  ASSERT_TRUE(query_is_open()) << "the number query follows the name";
  type_and_select(std::u16string(c.typed_number, c.typed_number + std::strlen(c.typed_number)));
  if (c.memory == 0) {
    EXPECT_EQ(current(), APPL_PB_ADD);
    EXPECT_TRUE(editor_is_open()) << "back to the name";
    EXPECT_TRUE(note_shown(c.note)) << testing::PrintToString(notes());
    EXPECT_EQ(pb_count_used(PB_MEM_PHONE), 1);
    return;
  }
  ASSERT_EQ(current(), APPL_PB_SAVE);
  EXPECT_EQ(pb_save_location(), c.location);
  select();  // the location offered
  EXPECT_EQ(current(), APPL_IDLE);
  EXPECT_FALSE(query_is_open() || editor_is_open()) << "the location prompt left open over idle";
  const Entry e = read(c.memory, c.location);
  EXPECT_EQ(e.status, PB_OK);
  EXPECT_EQ(e.name, c.stored_name);
  EXPECT_EQ(e.number, c.typed_number);
  EXPECT_TRUE(note_shown(c.note)) << testing::PrintToString(notes());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PbAdd,
    ::testing::Values(AddCase{"phone", false, u"", u"Anna", "12345", PB_MEM_PHONE, 2, u"Anna", "37:Saved"},
                      AddCase{"sim", true, u"", u"Anna", "12345", PB_MEM_SIM, 1, u"Anna", "37:Saved"},
                      AddCase{"existing on the SIM", false, u"Anna", u"Anna", "555", PB_MEM_SIM, 3, u"Anna",
                              "37:Replaced"},
                      AddCase{"blanks trimmed", false, u"", u"  Anna   Lee ", "1", PB_MEM_PHONE, 2, u"Anna Lee",
                              "37:Saved"},
                      AddCase{"blank name, number only", false, u"", u"   ", "777", PB_MEM_PHONE, 2, u"", "37:Saved"},
                      AddCase{"neither", false, u"", u"  ", "", 0, 0, u"", "2:Name or number needed"},
                      AddCase{"too long for the field", false, u"", u"\u4E2D\u0416\u0416\u0416\u0416\u0416\u0416\u0416",
                              "1", 0, 0, u"", "30:Only 7 characters fit"}),
    [](const ::testing::TestParamInfo<AddCase>& i) {
      std::string n = i.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(PbLocationLabel, MarksTheMemoryInTheFirstCharacter) {
  struct Case {
    std::uint8_t memory;
    std::uint16_t location;
    const char* label;
  };
  const Case cases[] = {{PB_MEM_PHONE, 3, " 3"},   {PB_MEM_PHONE, 10, "10"},   {PB_MEM_SIM, 250, "250"},
                        {PB_MEM_SIM, 9, " 9"},     {PB_MEM_DIALLED, 4, "L4"},  {PB_MEM_RECEIVED, 12, "A2"},
                        {PB_MEM_MISSED, 1, "U1"},  {PB_MEM_OWN, 1, "   "},    {PB_MEM_FDN, 7, "07"}};
  for (const Case& c : cases) {
    char out[4];
    pb_location_label(c.memory, c.location, out);
    EXPECT_STREQ(out, c.label) << int(c.memory) << "/" << c.location;
  }
}

// The location prompt steps over free locations only, wraps at the memory's end, and a typed
// occupied location asks before replacing.
TEST_F(PbApps, SaveLocationStepsOverFreeLocationsAndAsksBeforeReplacing) {
  for (std::uint16_t l : {1, 2, 4}) put(PB_MEM_PHONE, l, "1", u"X");
  put(PB_MEM_PHONE, PB_PHONE_LOCATIONS, "1", u"Last");
  std::strcpy(pb_current().number, "5550");
  ucs2_strcpy(pb_current().name, u(u"New"));
  run(1504, APPL_PB_SAVE, PB_SAVE_NEW);
  EXPECT_EQ(pb_save_location(), 3);
  std::vector<std::uint16_t> seen;
  for (int i = 0; i < 3; ++i) {
    run(871);
    seen.push_back(pb_save_location());
  }
  // Backward from 3: 199 (200 is taken), 198, 197.
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{199, 198, 197}));
  for (int i = 0; i < 3; ++i) run(870);
  EXPECT_EQ(pb_save_location(), 3);
  run(870);
  EXPECT_EQ(pb_save_location(), 5);
  // Typed: an occupied location is asked about, the entry there kept until confirmed.
  type(u"2");
  select();
  EXPECT_EQ(current(), APPL_PB_SAVE);
  EXPECT_EQ(read(PB_MEM_PHONE, 2).name, u"X");
  select();
  EXPECT_EQ(current(), APPL_IDLE);
  EXPECT_EQ(read(PB_MEM_PHONE, 2).name, u"New");
  EXPECT_TRUE(note_shown("37:Replaced"));
}

TEST_F(PbApps, SaveRefusesAnInvalidTypedLocation) {
  std::strcpy(pb_current().number, "5550");
  run(1504, APPL_PB_SAVE, PB_SAVE_NEW);
  type(u"201");
  select();
  EXPECT_EQ(current(), APPL_PB_SAVE);
  EXPECT_TRUE(note_shown("30:Invalid location"));
  EXPECT_EQ(pb_count_used(PB_MEM_PHONE), 0);
}

// A full memory: the note of that memory, nothing written.
TEST_F(PbApps, SaveIntoAFullMemoryShowsThatMemorysNote) {
  struct Case {
    bool sim_default;
    std::string note;
  };
  for (const Case& c : {Case{false, "2:Phone memory full"}, Case{true, "2:SIM memory full"}}) {
    SCOPED_TRACE(c.note);
    ui_word(PB_WORD_SIM_DEFAULT) = c.sim_default ? 1 : 0;
    const std::uint8_t memory = c.sim_default ? PB_MEM_SIM : PB_MEM_PHONE;
    for (std::uint16_t l = pb_first_location(memory); l <= pb_last_location(memory); ++l)
      if (pb_location_state(memory, l) == PB_ENTRY_EMPTY) put(memory, l, "1", u"F");
    note_reset();
    std::strcpy(pb_current().number, "5550");
    run(1504, APPL_PB_SAVE, PB_SAVE_NEW);
    EXPECT_EQ(current(), APPL_IDLE);
    EXPECT_TRUE(note_shown(c.note)) << testing::PrintToString(notes());
  }
}

// Erasing: the entry gone, and the note says whether anything is left.
TEST_F(PbApps, EraseShowsTheEmptyTextOfTheLastEntry) {
  struct Case {
    const char* what;
    std::uint8_t memory;
    bool another;  // another entry in the phone memory
    std::string note;
  };
  const Case cases[] = {
      {"one of two", PB_MEM_PHONE, true, "70:Erased"},
      {"the last phone entry", PB_MEM_PHONE, false, "70:Phonebook empty"},
      {"a SIM entry beside a phone one", PB_MEM_SIM, true, "70:Erased"},
      {"the last SIM entry", PB_MEM_SIM, false, "70:Phonebook empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wipe();
    put(c.memory, 4, "444", u"Gone");
    if (c.another) put(PB_MEM_PHONE, 9, "9", u"Kept");
    pb_current().memory = c.memory;
    pb_current().location = 4;
    std::strcpy(pb_current().number, "444");
    ucs2_strcpy(pb_current().name, u(u"Gone"));
    run(1504, APPL_PB_ERASE);
    ASSERT_EQ(current(), APPL_PB_ERASE);
    select();
    EXPECT_EQ(current(), APPL_IDLE);
    EXPECT_EQ(read(c.memory, 4).status, PB_ENTRY_EMPTY);
    EXPECT_TRUE(note_shown(c.note)) << testing::PrintToString(notes());
    EXPECT_EQ(text(pb_current().name).empty(), !c.another) << "the buffers go with the last entry";
  }
}

TEST_F(PbApps, ErasingTheLastMissedCallShowsItsEmptyText) {
  pb_missed_add("0123", nullptr);
  ASSERT_EQ(pb_list_count(PB_MEM_MISSED), 1);
  pb_current().memory = PB_MEM_MISSED;
  pb_current().location = pb_list_slot_at(PB_MEM_MISSED, 0);
  std::strcpy(pb_current().number, "0123");
  run(1504, APPL_PB_ERASE);
  select();
  EXPECT_EQ(pb_list_count(PB_MEM_MISSED), 0);
  EXPECT_TRUE(note_shown("70:No missed calls")) << testing::PrintToString(notes());
  EXPECT_STREQ(pb_current().number, "");
}

TEST_F(PbApps, EraseOutsideThePhoneIsRefusedWhileFixedDiallingIsOn) {
  put(PB_MEM_SIM, 2, "2", u"Sim");
  ui_word(PB_WORD_FDN_SECOND) = 1;
  pb_current().memory = PB_MEM_SIM;
  pb_current().location = 2;
  run(1504, APPL_PB_ERASE);
  EXPECT_EQ(current(), APPL_IDLE);
  EXPECT_TRUE(note_shown("30:Fixed dialling on"));
  EXPECT_EQ(read(PB_MEM_SIM, 2).name, u"Sim");
}

// The memory choice: the default memory, or the user's pick when both have room.
TEST_F(PbApps, MemoryChoiceSavesWhereChosen) {
  struct Case {
    const char* what;
    bool sim_default, ask;
    std::uintptr_t pick;  // menu item: 19 SIM, 16 phone, 0 none
    std::uint8_t memory;
  };
  const Case cases[] = {
      {"phone default", false, false, 0, PB_MEM_PHONE},
      {"sim default", true, false, 0, PB_MEM_SIM},
      {"asked, sim picked", false, true, 19, PB_MEM_SIM},
      {"asked, phone picked", true, true, 16, PB_MEM_PHONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wipe();
    ui_word(PB_WORD_SIM_DEFAULT) = c.sim_default ? 1 : 0;
    std::strcpy(pb_current().number, "4242");
    pb_current().name[0] = 0;
    run(1504, APPL_PB_MEMORY_CHOICE, c.ask ? 1 : 0);
    if (c.pick != 0) {
      ASSERT_EQ(current(), APPL_PB_MEMORY_CHOICE) << "the menu waits";
      choose(905, c.pick);
    }
    ASSERT_EQ(current(), APPL_PB_SAVE);
    select();
    EXPECT_EQ(read(c.memory, 1).number, "4242");
    EXPECT_EQ(current(), APPL_IDLE);
  }
}

// The memory status counts the memory the user highlights.
TEST_F(PbApps, MemoryStatusCountsFreeAndUsed) {
  put(PB_MEM_PHONE, 1, "1", u"A");
  put(PB_MEM_PHONE, 7, "7", u"B");
  put(PB_MEM_SIM, 1, "1", u"C");
  run(1504, APPL_PB_MEMORY_STATUS);
  ASSERT_EQ(current(), APPL_PB_MEMORY_STATUS);
  choose(908, 104);
  EXPECT_EQ(notes().back(), "3:2 used");
  const std::string free_phone = "3:" + std::to_string(PB_PHONE_LOCATIONS - 2) + " free";
  EXPECT_TRUE(note_shown(free_phone)) << testing::PrintToString(notes());
  note_reset();
  choose(908, 105);
  EXPECT_TRUE(note_shown("3:1 used")) << testing::PrintToString(notes());
  note_reset();
  ui_word(PB_WORD_SIM_STATE) = 0;
  choose(908, 105);
  EXPECT_TRUE(note_shown("30:SIM not ready"));
}

// The list view's options offer what the entry has, and save goes on to the add screen
// with the list's number.
TEST_F(PbApps, ListViewOptionsFollowTheEntry) {
  pb_dialled_add("0800", nullptr);
  run(1504, APPL_PB_LIST_VIEW, PB_MEM_DIALLED, 0);
  ASSERT_EQ(current(), APPL_PB_LIST_VIEW);
  EXPECT_STREQ(pb_current().number, "0800");
  run(2450);
  std::vector<std::uintptr_t> offered;
  for (std::uint8_t n = 1; n < 10; ++n)
    if (const DynMenuItem* i = menu_dyn_item_get(25, n)) offered.push_back(i->value);
  EXPECT_EQ(offered, (std::vector<std::uintptr_t>{9, 1, 5, 2, 3})) << "no view-number without a name";
  choose(905, 2);
  ASSERT_EQ(current(), APPL_PB_ADD);
  type_and_select(u"Office");
  EXPECT_STREQ(reinterpret_cast<const char*>(query_text_get()), "0800");
  select();
  ASSERT_EQ(current(), APPL_PB_SAVE);
  select();
  EXPECT_EQ(read(PB_MEM_PHONE, 1).name, u"Office");
  EXPECT_EQ(read(PB_MEM_PHONE, 1).number, "0800");
}

// Own numbers: with none stored the add flow starts at once, and the written record shows.
TEST_F(PbApps, OwnNumberAddedWhenNoneIsStored) {
  sim_image[sim_field::SIZES + 2] = 10;  // the own numbers' name length
  const std::uint8_t first = pb_own_number_next(PB_OWN_NONE);
  for (std::uint8_t i = first; i != PB_OWN_NONE; i = pb_own_number_next(PB_OWN_NONE)) pb_own_number_write(i, "", nullptr);
  run(1504, APPL_PB_OWN_NUMBERS);
  ASSERT_EQ(current(), APPL_PB_OWN_NUMBERS);
  ASSERT_TRUE(editor_is_open());
  type_and_select(u"Me");
  type_and_select(u"+4912w3");
  EXPECT_TRUE(note_shown("30:Invalid number")) << "a pause is no own number";
  type_and_select(u"+49123");
  char number[PB_NUMBER_CHARS];
  Ucs2Char name[PB_NAME_CHARS];
  const std::uint8_t i = pb_own_number_next(PB_OWN_NONE);
  ASSERT_NE(i, PB_OWN_NONE);
  pb_own_number_read(i, number, name);
  EXPECT_STREQ(number, "+49123");
  EXPECT_EQ(text(name), u"Me");
  EXPECT_TRUE(note_shown("37:Saved"));
}

// The operator whose SIMs take no own numbers: with none stored the screen only says so.
TEST_F(PbApps, OwnNumbersCannotBeAddedOnTheOperatorsSims) {
  struct Case {
    const char* imsi;
    bool blocked;
  };
  const Case cases[] = {{"23433123", true}, {"23588000", true}, {"23410123", false},
                        {"26233123", false}, {"23533999", true}, {"23438123", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imsi);
    sim_image[sim_field::IMSI] = 8;
    std::memcpy(&sim_image[sim_field::IMSI + 1], c.imsi, 8);
    EXPECT_EQ(pb_imsi_operator_a(), c.blocked);
    for (std::uint8_t i = pb_own_number_next(PB_OWN_NONE); i != PB_OWN_NONE; i = pb_own_number_next(PB_OWN_NONE))
      pb_own_number_write(i, "", nullptr);
    note_reset();
    run(1504, APPL_PB_OWN_NUMBERS);
    EXPECT_EQ(current(), c.blocked ? APPL_IDLE : APPL_PB_OWN_NUMBERS);
    EXPECT_EQ(note_shown("30:No own numbers"), c.blocked);
    run(1502);
  }
}

}  // namespace
}  // namespace pb_app_test
