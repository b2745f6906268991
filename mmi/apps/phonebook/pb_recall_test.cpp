// The location recall ("N#" in idle) over the phonebook's store, speed dials and notes: the
// number shown for a location or speed-dial key, and the note for each way a read fails.
#include "mmi/apps/phonebook/pb_recall.h"

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/location_recall.h"
#include "mmi/apps/phonebook/pb_app_fixture.h"
#include "mmi/framework/notes/notes_install.h"
#include "mmi/framework/notes/softnote.h"

namespace {

using pb_app_test::PbApps;

class PbRecall : public PbApps {
 protected:
  void SetUp() override {
    PbApps::SetUp();
    idle_hooks_set({});
    idle_install();
    location_recall_install();
    os_timer_stop(127);
    os_timer_stop(118);
    // The recall's own notes go through the router to the note stack.
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      if (!notes_router_call(name, a, b, c)) phonebook_router_call(name, a, b, c);
    });
    run(UI_RESET_IDLE);
    // SIM 12 a number, SIM 13 a name alone, phone 3 a number; keys 5 and 9 point at phone 3
    // and SIM 12, key 6 at an empty location.
    put(PB_MEM_SIM, 12, "0401234567", u"Anna");
    put(PB_MEM_SIM, 13, "", u"Bo");
    put(PB_MEM_PHONE, 3, "0209876543", u"Carl");
    ASSERT_TRUE(pb_speed_dial_set(5, PB_MEM_PHONE, 3));
    ASSERT_TRUE(pb_speed_dial_set(9, PB_MEM_SIM, 12));
    ASSERT_TRUE(pb_speed_dial_set(6, PB_MEM_SIM, 40));
    ASSERT_TRUE(pb_speed_dial_set(7, 0, 0));
  }
  void TearDown() override {
    ui_rule_guard_set(215, nullptr);
    ui_rule_guard_set(246, nullptr);
    softnote_hooks_set({});
    location_recall_hooks_set({});
    PbApps::TearDown();
  }
  // The digits typed in idle, then "#" (event 1000).
  static void recall(const std::string& typed) {
    idle_digits_clear();
    note_reset();
    for (char c : typed) key(c == '0' ? 10 : static_cast<std::uint8_t>(c - '0'));
    run(1000);
  }
  static std::string digits() { return reinterpret_cast<const char*>(idle_digits.data()); }
};

TEST_F(PbRecall, TheDigitsShowTheNumberStoredThereOrTheReadsNote) {
  struct Case {
    const char* typed;
    const char* shown;   // the idle digits afterwards: a failed read leaves them typed
    std::string note;    // "kind:text", empty for none
    std::uint16_t current;
  };
  const Case cases[] = {
      {"12", "0401234567", "", APPL_LOCATION_RECALL},
      {"5", "0209876543", "", APPL_LOCATION_RECALL},   // a speed-dial key to a phone location
      {"9", "0401234567", "", APPL_LOCATION_RECALL},   // and to a SIM one
      {"13", "13", "0:13", APPL_IDLE},                   // a name without a number: its label
      {"14", "14", "30:" + english(1248), APPL_IDLE},   // an empty SIM location
      {"6", "6", "30:" + english(1248), APPL_IDLE},    // a key pointing at one
      {"7", "7", "30:" + english(1113), APPL_IDLE},    // a key without an entry
      {"251", "251", "30:" + english(1253), APPL_IDLE},  // beyond the SIM's locations
      {"1234", "1234", "30:" + english(1253), APPL_IDLE}, // more digits than a location has
  };
  for (const Case& c : cases) {
    recall(c.typed);
    EXPECT_EQ(digits(), c.shown) << c.typed;
    const std::vector<std::string> shown = notes();
    EXPECT_EQ(shown, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note}) << c.typed;
    EXPECT_EQ(current(), c.current) << c.typed;
    if (current() == APPL_LOCATION_RECALL) run(1435);  // its timer ends it
    ASSERT_EQ(current(), APPL_IDLE) << c.typed;
  }
}

// Fixed-dialling mode reads the fixed-dialling list's locations.
TEST_F(PbRecall, FixedDiallingModeReadsItsOwnList) {
  ASSERT_EQ(pb_entry_write(PB_MEM_FDN, 12, "0311112222", u(u"Dora")), PB_OK);
  ui_word(PB_WORD_FDN_ONLY) = 1;
  recall("12");
  EXPECT_EQ(digits(), "0311112222");
}

// A location typed in idle and dialled reads what the recall would show for it: a digit 2-9 is
// its speed-dial key, more digits a SIM location; with or without the "#".
TEST_F(PbRecall, ALocationToDialIsReadAsTheRecallReadsIt) {
  struct Case {
    const char* typed;
    bool location;       // classifies as a location
    const char* number;  // what is dialled, empty for nothing
  } cases[] = {
      {"12", true, "0401234567"},  {"12#", true, "0401234567"}, {"5", true, "0209876543"},
      {"5#", true, "0209876543"},  {"9", true, "0401234567"},   {"13", true, ""},  // a name alone
      {"14", true, ""},            {"6", true, ""},             {"7", true, ""},   // empty, unset key
      {"1#", true, ""},            {"1234", false, ""},
      {"0", false, ""},            {"#", false, ""},            {"*5#", false, ""}, {"12##", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pb_dial_location_parse(c.typed) == PB_OK, c.location) << c.typed;
    char number[32] = "x";
    EXPECT_EQ(pb_dial_location_number(c.typed, number, sizeof number), c.number[0] != 0) << c.typed;
    EXPECT_STREQ(number, c.number) << c.typed;
  }
  const std::string last = std::to_string(pb_last_location(PB_MEM_SIM)),
                    beyond = std::to_string(pb_last_location(PB_MEM_SIM) + 1);
  EXPECT_EQ(pb_dial_location_parse(last.c_str()), PB_OK) << last;
  EXPECT_EQ(pb_dial_location_parse(beyond.c_str()), PB_LOCATION_TEXT_BAD) << beyond;
  char small[10];
  EXPECT_FALSE(pb_dial_location_number("12", small, sizeof small)) << "a number that does not fit";
}

TEST(PbTypedLocation, DigitsThatNameNoLocation) {
  char number[PB_NUMBER_CHARS];
  Ucs2Char name[PB_NAME_CHARS];
  std::uint8_t memory = 0;
  std::uint16_t location = 7;
  for (const char* digits : {"", "0", "1a", "300", "1234"}) {
    EXPECT_EQ(pb_typed_location_read(digits, &memory, &location, number, name), PB_OUT_OF_RANGE) << digits;
    EXPECT_EQ(location, 0) << digits;
  }
}

}  // namespace
