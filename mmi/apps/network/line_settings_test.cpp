/*
 * The tests cover the text checks by themselves, then the screens driven by events, then the
 * mailbox call with numbers kept in the EEPROM or on the SIM. The fixtures build on one another:
 * GroupIndexTest prepares flash and EEPROM, MailboxCallTest adds the mailbox applications and a
 * router, and SimMailboxTest adds a SIM image that answers reads. A test starts an application
 * with run, writes into the open query's text and sends the completion event. Results are read
 * from record(), which collects notes and raised events, and from the idle digits, the EEPROM or
 * the SIM image.
 */
#include "mmi/apps/network/line_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/network/mailbox_call.h"
#include "mmi/apps/network/network_install.h"
#include "mmi/apps/network/voice_mail.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_test_dir.h"
#include "port/byte_order.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

using menu_test::record;

TEST(LineSettingsChecks, GroupIndex) {
  struct Case {
    const char* text;
    bool taken;
    std::uint16_t value;
  };
  // The limit and the length are tested apart: "99999" has a legal length but is too large, while
  // "123456" fails by its sixth digit.
  const Case cases[] = {
      {"32767", true, 32767}, {"32768", false, 0}, {"0", true, 0},      {"00042", true, 42},
      {"99999", false, 0},    {"", false, 0},      {"123456", false, 0}, {"12a", false, 0},
  };
  for (const Case& c : cases) {
    // Preset to a value no index can have, so an accepted "0" proves that the result was written.
    std::uint16_t v = 0xFFFF;
    EXPECT_EQ(cug_index_accept(c.text, &v), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(LineSettingsChecks, MailboxNumbers) {
  LineSettingsHooks h;
  h.emergency_number = [](const char* t) { return std::strcmp(t, "112") == 0 || std::strcmp(t, "999") == 0; };
  line_settings_hooks_set(h);
  struct Case {
    const char* text;
    bool taken;
  };
  // The last two entries are 30 and 31 characters long, either side of the limit. "112" and "999"
  // are well formed and fail by the hook alone.
  const Case cases[] = {
      {"", true},          {"+441234567", true}, {"*121#", true},     {"0123p45", true},
      {"112", false},      {"999", false},       {"1+2", false},      {"p12", false},
      {"12a", false},      {"#", false},
      {"123456789012345678901234567890", true},
      {"1234567890123456789012345678901", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mailbox_entry_accept(c.text), c.taken) << c.text;
  // The hook is global, so it is taken out again before other tests run.
  line_settings_hooks_set({});
}

class GroupIndexTest : public menu_test::Bench {
 protected:
  static void TearDownTestSuite() {
    menu_test::Bench::TearDownTestSuite();
    // The window manager is a global that outlives this suite; clearing it keeps the next suite
    // from finding windows of a bench that is gone.
    WinMan = {};
  }
  void SetUp() override {
    menu_test::Bench::SetUp();
    // The storage is set up from the bottom: a directory for this test, then the flash, then the
    // EEPROM on it. The handlers are installed last.
    dir_ = std::make_unique<pmm_test::TempDir>();
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    line_settings_install();
  }
  void TearDown() override {
    // The bench is taken down before the directory is removed.
    menu_test::Bench::TearDown();
    dir_.reset();
  }
  static std::string stored() {
    char field[6] = {};
    EXPECT_TRUE(ee_var_read(field, sizeof field, CUG_VAR_INDEX));
    // The length is bounded because the six-byte field need not contain a zero.
    return std::string(field, strnlen(field, sizeof field));
  }
  // Stands in for typing and the accept key: the digits go straight into the query's text and the
  // completion event follows. Six bytes are cleared first, or a shorter number would keep the tail
  // of the one before. A failed ASSERT leaves just this helper, and the calling test goes on.
  static void enter(const char* digits) {
    ASSERT_TRUE(query_is_open());
    std::uint8_t* text = query_text_get();
    std::memset(text, 0, CUG_INDEX_DIGITS + 1);
    std::memcpy(text, digits, std::strlen(digits));
    run(CUG_EV_DONE);
  }
  std::unique_ptr<pmm_test::TempDir> dir_;
};

TEST_F(GroupIndexTest, StoresIndexesBelow32768) {
  run(APPL_START, APPL_CUG_INDEX);
  enter("32767");
  EXPECT_EQ(stored(), "32767");
  EXPECT_TRUE(record().notes.empty());
  // The second start must show the index from storage. The refused 32768 then has to leave that
  // stored value alone, give exactly one note and open the query again.
  run(APPL_START, APPL_CUG_INDEX);
  ASSERT_TRUE(query_is_open());
  EXPECT_STREQ(reinterpret_cast<const char*>(query_text_get()), "32767");  // the stored index to edit
  enter("32768");
  ASSERT_EQ(record().notes.size(), 1u);
  EXPECT_EQ(record().notes[0], "0:Invalid group");
  EXPECT_EQ(stored(), "32767");
  EXPECT_TRUE(query_is_open());  // asked again
}

TEST_F(GroupIndexTest, TheLineConfirmationRaisesItsEventOnlyWhenAccepted) {
  run(APPL_START, APPL_LINE_CONFIRM);
  ASSERT_TRUE(query_is_open());
  run(QUERY_EVENT_COMPLETE);
  const auto& raised = record().raised;
  // Other events pass through the same record, so this one is counted instead of comparing the
  // whole list.
  EXPECT_EQ(std::count(raised.begin(), raised.end(), LINE_EV_CONFIRMED), 1);
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_LINE_CONFIRM) << "closed";
  // Without clearing, the event of the accepted round would be counted in the round that is left.
  record().raised.clear();
  run(APPL_START, APPL_LINE_CONFIRM);
  ASSERT_TRUE(query_is_open());
  run(APPL_LEAVE_REQ);
  EXPECT_EQ(std::count(record().raised.begin(), record().raised.end(), LINE_EV_CONFIRMED), 0);
}

// The mailbox screens with the network applications answering the routers' mailbox calls.
class MailboxCallTest : public GroupIndexTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because the mailbox numbers are loaded below from the EEPROM it
    // prepares.
    GroupIndexTest::SetUp();
    vm_reset();
    mailbox_numbers_load_eeprom();
    mailbox_call_install();
    LineSettingsHooks h;
    h.emergency_number = [](const char* t) { return std::strcmp(t, "112") == 0; };
    line_settings_hooks_set(h);
    // Notes are kept as "kind:text" for the checks. The other calls go on to the network
    // applications, so a read requested by the mailbox call is really answered.
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      if (std::string(name) == "note_show")
        record().notes.push_back(std::to_string(a) + ":" + menu_test::text_of(reinterpret_cast<const void*>(b)));
      else
        network_router_call(name, a, b, c);
    });
  }
  void TearDown() override {
    line_settings_hooks_set({});
    GroupIndexTest::TearDown();
  }
  static std::string typed() { return reinterpret_cast<const char*>(idle_digits.data()); }
  // Counts since the record was last cleared, which is why tests reset record() before the step
  // they measure.
  static std::size_t dials() { return std::count(record().raised.begin(), record().raised.end(), VM_EV_DIAL); }
  // The mailbox counterpart of enter: it clears the full 31 bytes of the entry and completes with
  // the general query event.
  static void number(const char* digits) {
    ASSERT_TRUE(query_is_open());
    std::uint8_t* text = query_text_get();
    std::memset(text, 0, MAILBOX_ENTRY_CHARS + 1);
    std::memcpy(text, digits, std::strlen(digits));
    run(QUERY_EVENT_COMPLETE);
  }
};

TEST_F(MailboxCallTest, WithoutANumberItIsAskedForAnEmergencyNumberRefusedAndAStoredOneDialled) {
  // With no number the call raises its no-number event, which shows the note and starts the number
  // entry on top of the call; the call itself stays open beneath.
  run(APPL_START, APPL_MAILBOX_CALL);
  EXPECT_EQ(dials(), 0u) << "an erased EEPROM holds no number";
  ASSERT_FALSE(record().notes.empty());
  EXPECT_EQ(record().notes[0].substr(0, 2), "2:") << "the no-number note";
  EXPECT_EQ(ui_word(UI_WORD_APPLICATION), APPL_MAILBOX_ENTRY) << "the number is asked for";
  record() = {};
  number("112");
  ASSERT_EQ(record().notes.size(), 1u);
  EXPECT_EQ(record().notes[0], "0:Invalid number");
  EXPECT_EQ(dials(), 0u);
  record() = {};
  // The entry stores the number and closes. The waiting call then gets APPL_RESUME, reads the
  // line's number again and dials it, so one dial follows without another key press.
  number("0123456789");
  EXPECT_EQ(std::string(mailbox_number_of_line(0)), "0123456789");
  EXPECT_EQ(dials(), 1u) << "the stored number is dialled once the entry is back";
  EXPECT_EQ(typed(), "0123456789");

  // The next press dials at once.
  idle_digits.fill(0);
  record() = {};
  run(APPL_START, APPL_MAILBOX_CALL);
  EXPECT_EQ(dials(), 1u);
  EXPECT_EQ(typed(), "0123456789");
  EXPECT_TRUE(record().notes.empty());
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_MAILBOX_ENTRY);
}

TEST_F(MailboxCallTest, EachLineHasItsOwnNumber) {
  ui_word(VM_WORD_LINE) = 1;
  ASSERT_TRUE(mailbox_number_store("0222"));
  ui_word(VM_WORD_LINE) = 0;
  ASSERT_TRUE(mailbox_number_store("0111"));
  for (std::uint16_t line : {0, 1}) {
    ui_word(VM_WORD_LINE) = line;
    idle_digits.fill(0);
    record() = {};
    run(APPL_START, APPL_MAILBOX_CALL);
    EXPECT_EQ(typed(), line == 0 ? "0111" : "0222");
    EXPECT_EQ(dials(), 1u);
  }
}

}  // namespace

namespace {

// A SIM that holds the mailbox numbers (line services 0x30000); its answers (5116) come back
// through the UI chain as the SIM server's do.
class SimMailboxTest : public MailboxCallTest {
 protected:
  void SetUp() override {
    MailboxCallTest::SetUp();
    sim_image_reset();
    // This value makes the mailbox code ask the SIM for numbers instead of using the EEPROM copy.
    store_le32(sim_image.data() + sim_field::LINE_SERVICES, VM_SIM_HOLDS_NUMBERS);
    SimHooks h;
    h.ui_event_post = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      ui_event_raise(ui_event_word(code, count), a, b, c);
    };
    sim_hooks_set(h);
    aborts() = 0;
    // Replaces the sink that the base fixture has just set, so it must come after the base SetUp.
    // It adds a counter for the abort call that accompanies a SIM answer.
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      if (std::string(name) == "pb_request_abort")
        ++aborts();
      else if (std::string(name) == "note_show")
        record().notes.push_back(std::to_string(a) + ":" + menu_test::text_of(reinterpret_cast<const void*>(b)));
      else
        network_router_call(name, a, b, c);
    });
  }
  // The counter is static and keeps its value between tests, hence the zero in SetUp. Resetting
  // record() does not touch it.
  static int& aborts() {
    static int n = 0;
    return n;
  }
  void TearDown() override {
    sim_hooks_set({});
    sim_image_reset();
    MailboxCallTest::TearDown();
  }
  // In a record the number takes 26 bytes from offset 2 and the name 10 bytes from offset 28. Both
  // fields are zeroed first, so a shorter text leaves no tail; the two leading bytes are not
  // changed.
  static void sim_record(std::size_t index, const char* number, const char* name = "") {
    const std::size_t at = sim_field::MAILBOX + index * sim_field::MAILBOX_RECORD;
    std::memset(sim_image.data() + at + 2, 0, 26);
    std::memcpy(sim_image.data() + at + 2, number, std::strlen(number));
    std::memset(sim_image.data() + at + 28, 0, 10);
    std::memcpy(sim_image.data() + at + 28, name, std::strlen(name));
  }
  static std::string sim_number(std::size_t index) {
    const auto* at = reinterpret_cast<const char*>(sim_image.data() + sim_field::MAILBOX +
                                                   index * sim_field::MAILBOX_RECORD + 2);
    // A number that fills all 26 bytes has no terminator, so the length is bounded by the field.
    return std::string(at, strnlen(at, 26));
  }
  // The read is answered by events: the reading word stays 1 until they are handled, and the empty
  // event gives the UI loop its turn to do so.
  static void load() {
    mailbox_numbers_load();
    EXPECT_EQ(ui_word(VM_WORD_SIM_READING), 1) << "the SIM is being read";
    run(UI_EVENT_NONE);
  }
};

TEST_F(SimMailboxTest, TheNumbersAreReadFromTheSimAndAnEmptyLineTwoTakesLineOnes) {
  struct Case {
    const char *line1, *line2, *want1, *want2;
  };
  // The substitution works one way: line two borrows from line one, but an empty line one stays
  // empty even when line two has a number.
  const Case cases[] = {
      {"0171", "0172", "0171", "0172"},
      {"0171", "", "0171", "0171"},
      {"", "0172", "", "0172"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // Forgets the numbers of the previous case, which could otherwise hide a read that brought
    // nothing.
    vm_reset();
    sim_record(0, c.line1);
    sim_record(1, c.line2);
    load();
    EXPECT_EQ(ui_word(VM_WORD_SIM_READING), 0) << c.line1 << "/" << c.line2;
    EXPECT_EQ(std::string(mailbox_number_of_line(0)), c.want1) << c.line1 << "/" << c.line2;
    EXPECT_EQ(std::string(mailbox_number_of_line(1)), c.want2) << c.line1 << "/" << c.line2;
  }
}

// 61 calls the line it is given, 62 the current one; each reads its line's number from the SIM.
TEST_F(SimMailboxTest, TheCallReadsTheLinesNumberFromTheSim) {
  sim_record(0, "0171", "Box 1");
  sim_record(1, "0172", "Box 2");
  ui_word(VM_WORD_LINE) = 0;
  run(APPL_START, APPL_MAILBOX_CALL);
  EXPECT_EQ(typed(), "0171");
  idle_digits.fill(0);
  record() = {};
  run(APPL_START, APPL_MAILBOX_CALL_LINE, 1);
  EXPECT_EQ(typed(), "0172");
  EXPECT_EQ(dials(), 1u);
  EXPECT_EQ(Vm.remembered_line, 1) << "the line called is remembered";
  // Two calls have been answered by the SIM, and one abort goes with each.
  EXPECT_EQ(aborts(), 2) << "each answer outside the loading ends a waiting phonebook request";
  // A line without a number asks for it.
  sim_record(0, "");
  idle_digits.fill(0);
  record() = {};
  run(APPL_START, APPL_MAILBOX_CALL_LINE, 0);
  EXPECT_EQ(dials(), 0u);
  EXPECT_EQ(ui_word(UI_WORD_APPLICATION), APPL_MAILBOX_ENTRY);
}

// A number stored while the SIM holds the numbers goes to the SIM's record of the line and
// keeps the name the SIM gave it; one longer than the SIM's field is refused whole.
TEST_F(SimMailboxTest, AStoredNumberGoesToTheSimWithItsLinesName) {
  sim_record(1, "0172", "Box 2");
  // The load has to come before the store: it brings in the name "Box 2" that is written back
  // beside the new number.
  load();
  ui_word(VM_WORD_LINE) = 1;
  ASSERT_TRUE(mailbox_number_store("0999"));
  EXPECT_EQ(sim_number(1), "0999");
  const auto* name = reinterpret_cast<const char*>(sim_image.data() + sim_field::MAILBOX + sim_field::MAILBOX_RECORD + 28);
  EXPECT_EQ(std::string(name, strnlen(name, 10)), "Box 2");
  EXPECT_EQ(std::string(mailbox_number_of_line(1)), "0999");
  // 27 digits, one more than the SIM's field. The record must still hold "0999" afterwards, not
  // the first 26 digits.
  EXPECT_FALSE(mailbox_number_store("123456789012345678901234567"));
  EXPECT_EQ(sim_number(1), "0999");
  // Index 1 is line two, so its EEPROM variable is the one a misdirected store would have changed.
  char eeprom[VM_NUMBER_BYTES] = {};
  ee_var_read(eeprom, sizeof eeprom, VM_VAR_LINE2);
  EXPECT_NE(std::string(eeprom, strnlen(eeprom, sizeof eeprom)), "0999") << "the EEPROM is not written";
}

}  // namespace
