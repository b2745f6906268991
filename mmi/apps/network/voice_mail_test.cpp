/*
 * Drives the voice-mail and line-selection code against a simulated SIM image and PMM-backed phone
 * variables. The fixture writes profile bytes into the image and runs als_init, then feeds
 * hand-built records to vm_waiting_from_sms. Effects are read back through the recorded softnote
 * hooks, the status slots, the SIM's flags and the phone's stored copy. The image has to be edited
 * before als_init, and the recorder vectors are shared by the tests, so SetUp empties them each
 * time.
 */
#include "mmi/apps/network/voice_mail.h"

#include <gtest/gtest.h>

#include "mmi/framework/win/win_manager.h"

#include <string>
#include <vector>

#include "mmi/apps/network/network_install.h"
#include "mmi/apps/network/network_test_env.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

// One recorded softnote call. The defaulted comparison lets a test compare the whole vector, so an
// extra, missing or reordered note fails it.
struct Note {
  std::uint8_t type;
  std::uint16_t text, count;
  bool operator==(const Note&) const = default;
};
std::vector<Note> g_notes;
std::vector<std::uint8_t> g_cleared;

// The image of the first slot of this kind, or -1 when no slot holds it.
int status_image(std::uint8_t kind) {
  for (const StatusItem& s : StatusArea.slots)
    if (s.kind == kind) return s.image;
  return -1;
}

class VoiceMailTest : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { network_test::heap_and_package(); }
  void SetUp() override {
    PmmFixture::SetUp();
    network_test::SimFixture::one_line();
    win_reset();  // windows of an earlier suite's heap are gone
    status_reset();
    vm_reset();
    UiWords = {};
    g_notes.clear();
    g_cleared.clear();
    VmHooks h;
    h.softnote = [](std::uint8_t type, std::uint16_t text, std::uint16_t count) { g_notes.push_back({type, text, count}); };
    h.softnote_clear = [](std::uint8_t type) { g_cleared.push_back(type); };
    vm_hooks_set(h);
  }
  void TearDown() override {
    // Empty hooks replace the recorders before the base fixture is torn down.
    vm_hooks_set({});
    PmmFixture::TearDown();
  }
  // The two-line SIM: line 1's profile offers the alternate line and allows voice mail, fax
  // and data indications; the waiting flags all clear.
  static void two_line_sim(std::uint8_t byte16 = 0x40 | 0x08 | 0x04) {
    for (std::size_t base : {sim_field::LINE1_PROFILE, sim_field::LINE2_PROFILE}) {
      sim_image[base + 10] = 0x01;
      sim_image[base + 16] = byte16;
    }
    store_le16(sim_image.data() + sim_field::LINE_SELECT, 0x0001);
    store_le16(sim_image.data() + sim_field::LINE_LOCK, 0x0000);
    // Runs last, because the line words are taken from the image as it stands at this call.
    als_init(false);
  }
  static void indication(std::uint8_t flags, std::uint8_t voice, std::uint8_t line1, std::uint8_t line2) {
    const std::uint8_t r[VM_SMS_RECORD_BYTES] = {flags, 0, voice, line1, line2, 0, 0};
    vm_waiting_from_sms(r);
  }
};

TEST_F(VoiceMailTest, LineOneIndicationOnATwoLineSim) {
  two_line_sim();
  EXPECT_EQ(ui_word(VM_WORD_TWO_LINES), 1);
  EXPECT_EQ(ui_word(VM_WORD_LINE), 0);
  indication(0x02, 0, 5, 0);
  EXPECT_EQ(g_notes, (std::vector<Note>{{12, 1656, 5}}));
  EXPECT_EQ(status_image(VM_STATUS_VOICE), VM_ICON_LINE1);
  indication(0x04, 0, 0, 1);
  EXPECT_EQ(status_image(VM_STATUS_VOICE), VM_ICON_BOTH);
  indication(0x02, 0, 0, 0);
  EXPECT_EQ(g_cleared, std::vector<std::uint8_t>{12});  // a count of 0 only clears the note
  EXPECT_EQ(status_image(VM_STATUS_VOICE), VM_ICON_LINE2);
  // The state reaches the SIM's flags (0xA set, 0x5 clear) and the phone's copy.
  std::uint16_t flags = 0;
  ASSERT_EQ(sim_info_read_vm_waiting_flags(&flags), SIM_INFO_OK);
  EXPECT_EQ(flags & 0xFF, 0xA5);
  std::uint8_t phone = 0;
  ASSERT_TRUE(ee_var_read(&phone, 1, VM_VAR_WAITING));
  EXPECT_EQ(phone, 0x10);
}

TEST_F(VoiceMailTest, OneLineSimNotes) {
  // No alternate line: the line kinds take the plain voice note and icon.
  sim_image[sim_field::LINE1_PROFILE + 16] = 0x40;
  als_init(false);
  indication(0x02, 0, 1, 0);
  indication(0x01, 3, 0, 0);
  // Both kinds share note type 11, but a count of 1 takes text 1662 and a count of 3 takes 1663.
  EXPECT_EQ(g_notes, (std::vector<Note>{{11, 1662, 1}, {11, 1663, 3}}));
  EXPECT_EQ(status_image(VM_STATUS_VOICE), VM_ICON_SINGLE);
}

TEST_F(VoiceMailTest, AProfileWithoutVoiceMailSkipsTheVoiceKinds) {
  // Without 0x40 in byte 16 the three flags are ignored, although each comes with a count of 1.
  two_line_sim(0x08);
  indication(0x07, 1, 1, 1);
  EXPECT_TRUE(g_notes.empty());
  EXPECT_EQ(Vm.waiting, 0);
  EXPECT_EQ(status_image(VM_STATUS_VOICE), -1);
}

TEST_F(VoiceMailTest, WaitingStateReadBack) {
  two_line_sim();
  indication(0x06, 0, 2, 2);
  const std::uint16_t before = Vm.waiting;
  // Drops the state in memory, so the value compared below can only come from what was stored.
  vm_reset();
  vm_waiting_read();
  EXPECT_EQ(Vm.waiting, before);
}

TEST_F(VoiceMailTest, MailboxNumbersMatchOnTheirLastSevenDigits) {
  const char line1[] = "+441234567890", line2[] = "121";
  std::array<char, VM_NUMBER_BYTES> field{};
  std::memcpy(field.data(), line1, sizeof line1);
  ASSERT_TRUE(ee_var_write(field.data(), VM_NUMBER_BYTES, VM_VAR_LINE1));
  // Zeroes the field so that the longer first number leaves no digits behind "121".
  field.fill(0);
  std::memcpy(field.data(), line2, sizeof line2);
  ASSERT_TRUE(ee_var_write(field.data(), VM_NUMBER_BYTES, VM_VAR_LINE2));
  mailbox_numbers_load_eeprom();
  struct Case {
    const char* dialled;
    std::uint8_t match;
  };
  // Seven equal final digits are enough whatever comes before them, while six are too few. A
  // stored number shorter than seven digits has to match whole, so "0121" fails against "121".
  const Case cases[] = {
      {"01234567890", 1}, {"4567890", 1}, {"99994567890", 1}, {"4567891", 0},
      {"567890", 0},      {"121", 2},     {"0121", 0},        {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mailbox_number_matches(c.dialled), c.match != 0) << c.dialled;
    EXPECT_EQ(Vm.match, c.match) << c.dialled;
  }
}

TEST_F(VoiceMailTest, MailboxNumberStoreRefusesWhatDoesNotFit) {
  ui_word(VM_WORD_LINE) = 1;
  EXPECT_TRUE(mailbox_number_store("123456789012345678901234567890"));  // 30 digits
  EXPECT_STREQ(mailbox_number_of_line(1), "123456789012345678901234567890");
  EXPECT_FALSE(mailbox_number_store("1234567890123456789012345678901"));
  // Reloads from the stored variable, which shows that the refused number did not reach it either.
  mailbox_numbers_load_eeprom();
  EXPECT_STREQ(mailbox_number_of_line(1), "123456789012345678901234567890");  // the old one stays
}

TEST_F(VoiceMailTest, LineLockAndChange) {
  two_line_sim();
  EXPECT_EQ(ui_word(VM_WORD_LINE_CHANGE), 1);
  // The argument is the permission to change, so 0 sets the lock bit.
  ASSERT_TRUE(als_line_lock_store(0));
  std::uint16_t lock = 0;
  sim_info_read_line_lock(&lock);
  EXPECT_EQ(lock & 1, 1);
  als_init(false);
  EXPECT_EQ(ui_word(VM_WORD_LINE_CHANGE), 0);
  als_line_change(1);
  std::uint16_t select = 0;
  sim_info_read_line_select(&select);
  EXPECT_EQ(select & 1, 0);  // bit 0 clear: line 2
  EXPECT_EQ(status_image(ALS_STATUS_LINE), 34);
  // Initialising again takes the line from the SIM, which shows that the change was stored there.
  als_init(false);
  EXPECT_EQ(ui_word(VM_WORD_LINE), 1);
}

// The conditions of the rule engine the start-up registers: 37 follows the current line's
// voice-mail bit, 27 is always 0, 39 answers for the home zone.
TEST_F(VoiceMailTest, StartUpRegistersTheRuleConditions) {
  network_install();
  // Turns a rule number into its guard id, then into an index of the table, which starts at
  // UI_RULE_VAR_GUARD_FIRST.
  auto guard = [](int n) { return ui_rule_guard_table()[ui_rule_app_guard(n) - UI_RULE_VAR_GUARD_FIRST]; };
  for (int n : {27, 37, 39}) ASSERT_NE(guard(n), nullptr) << n;
  const struct {
    std::uint8_t byte16;
    std::uint16_t voice_mail;
  } cases[] = {{0x40, 1}, {0x40 | 0x08, 1}, {0x08 | 0x04, 0}, {0x00, 0}};
  for (auto c : cases) {
    two_line_sim(c.byte16);
    EXPECT_EQ(guard(37)(), c.voice_mail) << int(c.byte16);
    EXPECT_EQ(guard(27)(), 0) << int(c.byte16);
  }
  // Takes the registered conditions out again so that they do not carry over into later tests.
  for (int n : {27, 37, 39}) ui_rule_guard_set(ui_rule_app_guard(n), nullptr);
}

}  // namespace
