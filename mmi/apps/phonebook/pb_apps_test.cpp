// The phonebook's own screens over the real store and the simulated SIM: adding an entry
// (the name, the number, the location), the memory choice, the list view, erasing and the
// memory status, through the keys and the chain as the UI task runs them.
#include <gtest/gtest.h>

#include "mmi/apps/phonebook/pb_app_fixture.h"
#include "mmi/framework/task/ui_event_hooks.h"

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
  EXPECT_EQ(prompt(), "3?") << "the location offered, asked";
  std::vector<std::uint16_t> seen;
  for (int i = 0; i < 3; ++i) {
    run(871);
    seen.push_back(pb_save_location());
  }
  // Backward from 3: 199 (200 is taken), 198, 197.
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{199, 198, 197}));
  EXPECT_EQ(prompt(), "197?");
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

// The prompt's first digit takes the offered location's place; the prompt's own "?" is no
// part of a location, wherever else it stands.
TEST_F(PbApps, TheLocationPromptIsReplacedByWhatIsTyped) {
  put(PB_MEM_PHONE, 1, "1", u"X");
  struct Case {
    std::vector<std::uint16_t> keys;  // key codes: 1-9 the digits, 18 the clear key
    const char* shown;
    std::uint16_t saved_at;  // 0: refused with "Invalid location"
  };
  const Case cases[] = {
      {{}, "2?", 2},           {{7}, "7", 7},          {{1, 2}, "12", 12},
      {{18}, "2", 2},          {{18, 18}, "", 0},      {{18, 18, 9}, "9", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    wipe();
    put(PB_MEM_PHONE, 1, "1", u"X");
    std::strcpy(pb_current().number, "5550");
    pb_current().name[0] = 0;
    run(1504, APPL_PB_SAVE, PB_SAVE_NEW);
    ASSERT_EQ(current(), APPL_PB_SAVE);
    for (std::uint16_t k : c.keys) key(static_cast<std::uint8_t>(k));
    EXPECT_EQ(prompt(), c.shown);
    select();
    if (c.saved_at == 0) {
      EXPECT_EQ(current(), APPL_PB_SAVE);
      EXPECT_TRUE(note_shown("30:Invalid location")) << testing::PrintToString(notes());
    } else {
      EXPECT_EQ(current(), APPL_IDLE);
      EXPECT_EQ(read(PB_MEM_PHONE, c.saved_at).number, "5550");
    }
    run(1502);
  }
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

// The list view's header is the list's title with the entry's place in it, the most recent
// first, and follows the steps.
TEST_F(PbApps, ListViewHeaderNamesTheListAndThePlace) {
  for (const char* n : {"0100", "0200", "0300"}) pb_dialled_add(n, nullptr);
  pb_received_add("0400", nullptr);
  struct Case {
    std::uint8_t list;
    const char* title;
    const char* newest;
  };
  for (const Case& c : {Case{PB_MEM_DIALLED, "Dialled %N", "0300"}, Case{PB_MEM_RECEIVED, "Received %N", "0400"}}) {
    SCOPED_TRACE(c.title);
    run(1504, APPL_PB_LIST_VIEW, c.list, 0);
    ASSERT_EQ(current(), APPL_PB_LIST_VIEW);
    EXPECT_STREQ(pb_current().number, c.newest) << "a list opens at its most recent call";
    const std::uint8_t count = pb_list_count(c.list);
    for (std::uint8_t step = 0; step <= count; ++step) {
      const std::uint8_t place = pb_list_position(c.list);
      std::string expected = c.title;
      expected.replace(expected.find("%N"), 2, std::to_string(place + 1));
      EXPECT_EQ(header(), expected) << "step " << int(step);
      // The entry shown is the one at that place of the list's order.
      EXPECT_EQ(pb_current().location, pb_list_slot_at(c.list, place) & 0x7F);
      run(870);
    }
    run(1502);
  }
}

// The name lists' own header: the finding list's general title, or the one its opener gives.
TEST_F(PbApps, NameListsShowTheirTitle) {
  put(PB_MEM_PHONE, 1, "5550100", u"Bob");
  run(1504, APPL_PB_FIND, 2);
  ASSERT_TRUE(pb_namelist_is_open());
  EXPECT_EQ(header(), english(894));
  run(1502);
  run(1504, APPL_PB_PICK_ACTION);
  ASSERT_TRUE(pb_namelist_is_open());
  EXPECT_EQ(header(), english(867));
}

// Picking an entry for the caller's editor: the caller's number query or name editor comes
// back holding it, and once it is done the caller takes its completion with the current entry
// as it was.
TEST_F(PbApps, APickGoesBackIntoTheCallersEditor) {
  put(PB_MEM_PHONE, 1, "5550100", u"Bob");
  for (bool query : {true, false}) {
    SCOPED_TRACE(query ? "number query" : "name editor");
    std::strcpy(pb_current().number, "777");
    ucs2_strcpy(pb_current().name, u(u"Kept"));
    char number[PB_NUMBER_CHARS] = "12";
    Ucs2Char name[PB_NAME_CHARS] = {'Z', 0};
    if (query)
      pb_number_query_open(number, 20);
    else
      pb_name_editor_open(name, PB_NAME_FIELD);
    run(1504, APPL_PB_PICK);
    ASSERT_EQ(current(), APPL_PB_PICK);
    ASSERT_TRUE(pb_namelist_is_open());
    EXPECT_FALSE(query_is_open() || editor_is_open()) << "the list takes the screen";
    EXPECT_EQ(text(pb_current().name), u"Bob") << "the list starts at the first name";
    run(716);
    EXPECT_FALSE(pb_namelist_is_open());
    if (query) {
      ASSERT_TRUE(query_is_open());
      EXPECT_STREQ(number, "5550100");
    } else {
      ASSERT_TRUE(editor_is_open());
      EXPECT_EQ(text(name), u"Bob");
    }
    EXPECT_EQ(current(), APPL_PB_PICK);
    run(1400, 1);
    EXPECT_NE(current(), APPL_PB_PICK) << "left once the caller's editor is done";
    EXPECT_STREQ(pb_current().number, "777");
    EXPECT_EQ(text(pb_current().name), u"Kept");
    query_close();
    if (editor_is_open()) editor_close(0);
  }
}

// Another application's number query with the list attached: the scroll keys on its empty
// text open the list, Select takes the entry's number back into the query and Back an empty
// one; with a text the keys move the cursor.
TEST_F(PbApps, AnAttachedListFillsTheNumberQuery) {
  put(PB_MEM_PHONE, 1, "5550100", u"Bob");
  put(PB_MEM_SIM, 2, "5551234", u"Anna");
  ui_services().pb_namelist_scroll = pb_namelist_scroll;
  std::array<std::uint8_t, PB_NUMBER_CHARS> number{};
  QueryDescriptor q{};
  q.max_length = 30;
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = 840;
  q.softkeys_empty = 74;
  pb_namelist_number_query_open(number.data(), &q);
  ASSERT_TRUE(query_is_open());
  EXPECT_TRUE(pb_namelist_attached());
  run(870);
  ASSERT_TRUE(pb_namelist_is_open());
  EXPECT_FALSE(query_is_open()) << "the list takes the screen";
  EXPECT_EQ(softkey_current_get(), 101);
  EXPECT_STREQ(reinterpret_cast<char*>(number.data()), "5551234") << "Anna, the first name";
  run(870);
  EXPECT_STREQ(reinterpret_cast<char*>(number.data()), "5550100");
  run(614);
  EXPECT_FALSE(pb_namelist_is_open());
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(query_text_get(), number.data());
  EXPECT_STREQ(reinterpret_cast<char*>(number.data()), "5550100") << "Select keeps Bob's number";
  run(871);
  EXPECT_FALSE(pb_namelist_is_open()) << "a text of its own: the cursor moves";
  run(861);
  run(871);
  ASSERT_TRUE(pb_namelist_is_open());
  run(615);
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(number[0], 0) << "Back leaves the query empty";
  // Another query is not the one the list belongs to.
  std::array<std::uint8_t, PB_NUMBER_CHARS> other{};
  QueryDescriptor q2 = q;
  query_open_ex(other.data(), &q2, 1400);
  run(870);
  EXPECT_FALSE(pb_namelist_is_open());
  query_close();
  pb_namelist_close();
  EXPECT_FALSE(pb_namelist_attached());
}

// Send-to-many's recipients: the first list starts at the first name, Select closes it with
// the completion and that entry's number in the sender's buffer; the next list starts there.
TEST_F(PbApps, APickForManyRecipientsGivesTheChosenNumber) {
  char picked[PB_NUMBER_CHARS] = "old";
  EXPECT_FALSE(pb_namelist_pick_open(picked, 2, 3197)) << "nothing to list";
  put(PB_MEM_PHONE, 4, "5550100", u"Bob");
  put(PB_MEM_SIM, 2, "5551234", u"Anna");
  put(PB_MEM_PHONE, 7, "5559999", u"Carl");
  ASSERT_TRUE(pb_namelist_pick_open(picked, 2, 3197));
  run(UI_EVENT_NONE);
  ASSERT_TRUE(pb_namelist_is_open());
  EXPECT_STREQ(picked, "5551234") << "Anna";
  EXPECT_EQ(softkey_current_get(), 74);
  run(600);
  EXPECT_STREQ(picked, "5550100") << "Bob";
  static int completions;
  completions = 0;
  static const UiEventHookEntry kSeen[] = {{3197, UI_HOOK_BEFORE_APPL, [](std::uint16_t code) {
                                              ++completions;
                                              return code;
                                            }}};
  ui_event_hooks_add(kSeen, 1);
  run(840);
  ui_event_hooks_remove(kSeen, 1);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(pb_namelist_is_open());
  EXPECT_STREQ(picked, "5550100") << "Select keeps Bob's number";
  ASSERT_TRUE(pb_namelist_pick_open(picked, 4, 3197));
  run(UI_EVENT_NONE);
  EXPECT_STREQ(picked, "5550100") << "the next recipient's list starts at the last one";
  run(600);
  EXPECT_STREQ(picked, "5559999") << "Carl";
  pb_namelist_close();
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
