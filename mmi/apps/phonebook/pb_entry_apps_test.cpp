// The screens on one entry over the real store and the simulated SIM: editing with the
// save-changes choice, the speed dials, the entry's options, and "Names" in idle opening
// the phonebook menu whose letter search opens the list at that letter.
#include <gtest/gtest.h>

#include "mmi/apps/phonebook/pb_app_fixture.h"
#include "mmi/apps/phonebook/pb_copy.h"

namespace pb_app_test {
namespace {

void current_set(std::uint8_t memory, std::uint16_t location) {
  PbCurrentEntry& c = pb_current();
  c.memory = memory;
  c.location = static_cast<std::uint8_t>(location);
  pb_entry_read(memory, location, c.number, c.name);
}

// Editing: what was typed, the save-changes choice, and where the entry ends up.
TEST_F(PbApps, EditSavesInPlaceAsNewOrRestores) {
  struct Case {
    const char* what;
    std::u16string name;
    const char* number;
    std::uintptr_t choice;  // save-changes item: 2 replace, 3 save as new, 0 no menu expected
    // Afterwards: location 5 and the new location 6.
    std::u16string at5, at6;
    std::string number5;
    std::string note;
  };
  const Case cases[] = {
      {"number only", u"Anna", "999", 0, u"Anna", u"", "999", "37:Replaced"},
      {"renamed, replaced", u"Anne", "123", 2, u"Anne", u"", "123", "37:Replaced"},
      {"renamed, saved as new", u"Anne", "123", 3, u"Anna", u"Anne", "123", "37:Saved"},
      {"both emptied", u"  ", "", 0, u"Anna", u"", "123", "2:Name or number needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wipe();
    ui_word(PB_WORD_SIM_DEFAULT) = 0;
    // The SIM holds the phone's locations 1-5 too: "save as new" looks there for the name.
    for (std::uint16_t l = 1; l <= 4; ++l) put(PB_MEM_PHONE, l, "1", u"P" + std::u16string(1, u'0' + l));
    put(PB_MEM_PHONE, 5, "123", u"Anna");
    current_set(PB_MEM_PHONE, 5);
    run(1504, APPL_PB_EDIT, 0);
    ASSERT_EQ(current(), APPL_PB_EDIT);
    EXPECT_EQ(editing(), u"Anna");
    type_and_select(c.name);
    type_and_select(std::u16string(c.number, c.number + std::strlen(c.number)));
    if (c.choice != 0) {
      ASSERT_EQ(current(), APPL_PB_EDIT) << "the save-changes menu";
      choose(905, c.choice);
    }
    if (current() == APPL_PB_SAVE) select();
    if (std::string(c.what) == "both emptied") {
      EXPECT_EQ(current(), APPL_PB_EDIT);
      EXPECT_EQ(editing(), u"Anna") << "the old entry back in the editor";
    } else {
      EXPECT_EQ(current(), APPL_IDLE);
    }
    EXPECT_EQ(read(PB_MEM_PHONE, 5).name, c.at5);
    EXPECT_EQ(read(PB_MEM_PHONE, 5).number, c.number5);
    EXPECT_EQ(read(PB_MEM_PHONE, 6).name, c.at6);
    EXPECT_TRUE(note_shown(c.note)) << testing::PrintToString(notes());
    run(1502);
  }
}

// The name editor's limit follows the memory: the SIM's reported name length, else 16.
TEST_F(PbApps, EditorLengthFollowsTheSimNameLength) {
  sim_image[sim_field::ADN_INFO + 1] = 14;
  pb_sim_sizes_read();
  ASSERT_EQ(pb_sim_name_length(), 14);
  put(PB_MEM_SIM, 1, "1", u"Short");
  put(PB_MEM_PHONE, 1, "1", u"Phone");
  for (const auto& [memory, limit] : {std::pair{PB_MEM_SIM, 14}, std::pair{PB_MEM_PHONE, 16}}) {
    current_set(memory, 1);
    run(1504, APPL_PB_EDIT, 0);
    ASSERT_TRUE(editor_is_open());
    EXPECT_EQ(editor_descriptor_get()->max_length, limit);
    run(1502);
  }
}

// A fixed-dialling entry is not edited while fixed dialling is on.
TEST_F(PbApps, EditOfAFixedDiallingEntryIsRefusedWhileItIsOn) {
  ui_word(PB_WORD_FDN_SECOND) = 1;
  pb_current().memory = PB_MEM_FDN;
  pb_current().location = 1;
  run(1504, APPL_PB_EDIT, 0);
  EXPECT_EQ(current(), APPL_IDLE);
  EXPECT_TRUE(note_shown("30:Fixed dialling on"));
}

// The speed dials: a key shown with its entry, assigned from the name list, replaced and
// cleared, the other keys left alone.
TEST_F(PbApps, SpeedDialsAssignReplaceAndClear) {
  put(PB_MEM_PHONE, 3, "333", u"Bob");
  put(PB_MEM_SIM, 2, "222", u"Anna");
  ASSERT_TRUE(pb_speed_dial_set(7, PB_MEM_PHONE, 3));
  run(1504, APPL_PB_SPEED_DIALS);
  ASSERT_EQ(current(), APPL_PB_SPEED_DIALS);
  EXPECT_EQ(pb_speed_dials_key(), 2);
  for (int i = 0; i < 3; ++i) run(870);
  ASSERT_EQ(pb_speed_dials_key(), 5);
  // Assign: options, the list opens at the first name (Anna), then Bob.
  auto assign = [&](int steps) {
    run(2450);
    run(715);
    ASSERT_TRUE(pb_namelist_is_open());
    for (int i = 0; i < steps; ++i) run(600);
    select();
  };
  assign(0);
  std::uint8_t m = 0, l = 0;
  ASSERT_TRUE(pb_speed_dial_get(5, &m, &l));
  EXPECT_EQ(m, PB_MEM_SIM);
  EXPECT_EQ(l, 2);
  EXPECT_TRUE(note_shown("3:Speed dial 5 set")) << testing::PrintToString(notes());
  assign(1);
  ASSERT_TRUE(pb_speed_dial_get(5, &m, &l));
  EXPECT_EQ(m, PB_MEM_PHONE) << "a new entry replaces the old";
  EXPECT_EQ(l, 3);
  // Clear asks first.
  run(2450);
  choose(905, 3);
  ASSERT_TRUE(pb_speed_dial_get(5, &m, &l));
  EXPECT_EQ(m, PB_MEM_PHONE);
  select();
  ASSERT_TRUE(pb_speed_dial_get(5, &m, &l));
  EXPECT_EQ(m, 0);
  EXPECT_TRUE(note_shown("70:Speed dial 5 cleared"));
  ASSERT_TRUE(pb_speed_dial_get(7, &m, &l));
  EXPECT_EQ(m, PB_MEM_PHONE) << "key 7 untouched";
  back();
  EXPECT_EQ(current(), APPL_IDLE);
}

// Erasing the entry behind a speed dial clears the key.
TEST_F(PbApps, ErasingAnEntryClearsItsSpeedDial) {
  put(PB_MEM_PHONE, 3, "333", u"Bob");
  ASSERT_TRUE(pb_speed_dial_set(5, PB_MEM_PHONE, 3));
  current_set(PB_MEM_PHONE, 3);
  run(1504, APPL_PB_OPTIONS);
  ASSERT_EQ(current(), APPL_PB_OPTIONS);
  choose(905, 2);
  ASSERT_EQ(current(), APPL_PB_ERASE);
  select();
  std::uint8_t m = 9, l = 9;
  ASSERT_TRUE(pb_speed_dial_get(5, &m, &l));
  EXPECT_EQ(m, 0);
  EXPECT_NE(current(), APPL_PB_ERASE);
}

// Another SIM: the speed dials on SIM locations go, the phone's stay.
TEST_F(PbApps, AnotherSimClearsOnlyTheSimSpeedDials) {
  struct Case {
    std::uint8_t known;
    bool sim_kept;
  };
  for (const Case& c : {Case{0x10, true}, Case{0x00, false}}) {
    static std::uint8_t known;
    known = c.known;
    pb_entry_hooks_set({[] { return known; }});
    pb_speed_dial_set(2, PB_MEM_SIM, 4);
    pb_speed_dial_set(3, PB_MEM_PHONE, 4);
    phonebook_router_call("pb_sim_speed_dials_reset", 0, 0, 0);
    std::uint8_t m = 0, l = 0;
    pb_speed_dial_get(2, &m, &l);
    EXPECT_EQ(m == PB_MEM_SIM, c.sim_kept);
    pb_speed_dial_get(3, &m, &l);
    EXPECT_EQ(m, PB_MEM_PHONE);
  }
  pb_entry_hooks_set({});
}

// "Names" in idle opens the phonebook menu; a letter typed on its search item opens the list
// at the first name with that letter.
TEST_F(PbApps, NamesInIdleOpensTheMenuAndALetterSearches) {
  put(PB_MEM_PHONE, 1, "1", u"Anna");
  put(PB_MEM_SIM, 4, "4", u"Bob");
  put(PB_MEM_PHONE, 2, "2", u"Carl");
  ui_services().softkey_set_show(69);
  key(KEY_RIGHT);
  ASSERT_EQ(current(), APPL_PB_MENU);
  run(203, 'B');
  ASSERT_EQ(current(), APPL_PB_FIND);
  ASSERT_TRUE(pb_namelist_is_open());
  EXPECT_EQ(text(pb_current().name), u"Bob");
  EXPECT_EQ(pb_current().memory, PB_MEM_SIM);
  EXPECT_EQ(pb_current().location, 4);
  run(600);
  EXPECT_EQ(text(pb_current().name), u"Carl");
  // Options on the found entry, then back out to the list.
  run(2450);
  EXPECT_EQ(current(), APPL_PB_OPTIONS);
}

TEST_F(PbApps, ANumberKeyOnTheSearchItemSearchesByItsFirstLetter) {
  put(PB_MEM_PHONE, 1, "1", u"Anna");
  put(PB_MEM_PHONE, 2, "2", u"Dora");
  put(PB_MEM_PHONE, 3, "3", u"Gil");
  run(1504, APPL_PB_MENU);
  key(3);  // D E F
  ASSERT_EQ(current(), APPL_PB_FIND);
  EXPECT_EQ(text(pb_current().name), u"Dora");
  EXPECT_STREQ(pb_location_label_shown(), " 2");
}

TEST_F(PbApps, LetterSearchNeedsAPhonebook) {
  struct Case {
    bool sim_ready, entries;
    std::string note;
  };
  for (const Case& c : {Case{false, true, "2:No messages"}, Case{true, false, "2:No names"}}) {
    wipe();
    if (c.entries) put(PB_MEM_PHONE, 1, "1", u"Anna");
    ui_word(PB_WORD_SIM_STATE) = c.sim_ready ? 2 : 0;
    run(1504, APPL_PB_MENU);
    ASSERT_EQ(current(), APPL_PB_MENU);
    run(203, 'A');
    EXPECT_EQ(current(), APPL_PB_MENU);
    EXPECT_TRUE(note_shown(c.note)) << testing::PrintToString(notes());
    run(1502);
  }
}

// The SIM server's phonebook start-up result, through the handset's rules: only "ready" (119)
// opens the SIM memory, and a later failure closes it again.
TEST_F(PbApps, TheSimPhonebookOpensWhenTheSimSaysItIsReady) {
  ui_word(PB_WORD_SIM_STATE) = 0;
  struct Step {
    std::uintptr_t result;
    std::uint16_t state;
    bool open;
  };
  for (const Step& s : {Step{121, 1, false}, Step{119, 2, true}, Step{121, 1, false}}) {
    run(5111, s.result);
    EXPECT_EQ(ui_word(PB_WORD_SIM_STATE), s.state) << s.result;
    char number[PB_NUMBER_CHARS] = {};
    Ucs2Char name[PB_NAME_CHARS] = {};
    EXPECT_EQ(pb_entry_read(PB_MEM_SIM, 1, number, name) != PB_SIM_NOT_READY, s.open) << s.result;
  }
}

// The personal tone: the chosen tone is the entry's.
TEST_F(PbApps, PersonalToneIsStoredForTheEntry) {
  put(PB_MEM_PHONE, 8, "8", u"Tina");
  current_set(PB_MEM_PHONE, 8);
  run(1504, APPL_PB_TONE);
  ASSERT_EQ(current(), APPL_PB_TONE);
  run(450, 5);
  EXPECT_EQ(current(), APPL_IDLE);
  pb_tone_read(PB_MEM_PHONE, 8);
  EXPECT_EQ(ui_word(PB_WORD_TONE), 5);
  pb_tone_read(PB_MEM_PHONE, 9);
  EXPECT_EQ(ui_word(PB_WORD_TONE), PB_TONE_NONE);
}

// Erasing the found entry from its options brings the list back at the next name.
TEST_F(PbApps, AfterAnEraseTheListShowsTheNextName) {
  put(PB_MEM_SIM, 1, "5550100", u"Bob");
  put(PB_MEM_SIM, 2, "5551234", u"Anna");
  run(1504, APPL_PB_MENU);
  run(203, 'A');
  ASSERT_EQ(current(), APPL_PB_FIND);
  ASSERT_EQ(text(pb_current().name), u"Anna");
  run(2450);
  ASSERT_EQ(current(), APPL_PB_OPTIONS);
  run(905, 2);
  ASSERT_EQ(current(), APPL_PB_ERASE);
  select();
  EXPECT_EQ(read(PB_MEM_SIM, 2).status, PB_ENTRY_EMPTY);
  EXPECT_EQ(current(), APPL_PB_FIND);
  ASSERT_TRUE(pb_namelist_is_open());
  ASSERT_GE(pb_namelist_rows_filled(), 1);
  EXPECT_EQ(text(pb_namelist_row(pb_namelist_current_row()).name), u"Bob");
  EXPECT_EQ(text(pb_current().name), u"Bob");
}

}  // namespace
}  // namespace pb_app_test
