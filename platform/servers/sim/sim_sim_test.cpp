#include "platform/servers/sim/sim_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_info.h"

namespace {

using namespace sim_field;

struct Posted {
  std::uint16_t event;
  std::uintptr_t a, b;
};
std::vector<Posted> g_posted;

class SimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sim_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    sim_image_reset();
    sim_file_dir_set(dir_.string());
    sim_sim_reset();
    sim_info_reset();
    sim_image = sim_default_image();
    g_posted.clear();
    SimHooks hooks;
    hooks.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
      g_posted.push_back({code, a, b});
    };
    sim_hooks_set(hooks);
  }
  void TearDown() override {
    for (const Posted& p : g_posted)
      if (p.event == 5225 || p.event == 5350) os_mem_free(reinterpret_cast<void*>(p.event == 5225 ? p.b : p.a));
    sim_sim_reset();
    sim_image_reset();
    std::filesystem::remove_all(dir_);
  }
  // The result of the last answer, which must be `event`.
  std::uintptr_t last(std::uint16_t event) {
    EXPECT_FALSE(g_posted.empty());
    if (g_posted.empty()) return 0xFFFF;
    EXPECT_EQ(g_posted.back().event, event);
    return g_posted.back().a;
  }
  std::filesystem::path dir_;
};

// Each step: an operation, the event it answers with and the result; then the start-up result.
TEST_F(SimTest, SecurityCodesCountBlockAndUnblock) {
  enum Op { VERIFY, CHANGE, DISABLE, ENABLE, UNBLOCK, PIN2_VERIFY, PIN2_CHANGE, PIN2_UNBLOCK, STATUS };
  struct Step {
    Op op;
    const char* a;
    const char* b;
    std::uint8_t want;
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  };
  const std::string long_code = "123456789";
  const std::vector<Sequence> sequences = {
      {"default start-up, then the PIN request on",
       {{STATUS, "", "", 1}, {ENABLE, "0958", "", 111}, {STATUS, "", "", 114}, {DISABLE, "0958", "", 109},
        {STATUS, "", "", 1}}},
      {"three wrong PINs block; the right one is refused then; the PUK unblocks",
       {{VERIFY, "1111", "", 101}, {VERIFY, "2222", "", 101}, {VERIFY, "3333", "", 103}, {VERIFY, "0958", "", 103},
        {CHANGE, "0958", "1234", 103}, {STATUS, "", "", 103}, {UNBLOCK, "90817263", "4321", 112},
        {STATUS, "", "", 1}, {VERIFY, "4321", "", 100}}},
      {"a wrong try between right ones starts the count again",
       {{VERIFY, "1", "", 101}, {VERIFY, "0958", "", 100}, {VERIFY, "1", "", 101}, {VERIFY, "2", "", 101},
        {VERIFY, "0958", "", 100}}},
      {"ten wrong PUKs block for good",
       {{UNBLOCK, "0", "1111", 113}, {UNBLOCK, "0", "1111", 113}, {UNBLOCK, "0", "1111", 113},
        {UNBLOCK, "0", "1111", 113}, {UNBLOCK, "0", "1111", 113}, {UNBLOCK, "0", "1111", 113},
        {UNBLOCK, "0", "1111", 113}, {UNBLOCK, "0", "1111", 113}, {UNBLOCK, "0", "1111", 113},
        {UNBLOCK, "0", "1111", 104}, {UNBLOCK, "90817263", "1111", 104}, {STATUS, "", "", 117}}},
      {"a change takes the new PIN; an over-long new code changes nothing",
       {{CHANGE, "0958", "1234", 108}, {VERIFY, "0958", "", 101}, {VERIFY, "1234", "", 100},
        {CHANGE, "1234", long_code.c_str(), 106}, {VERIFY, "1234", "", 100},
        {UNBLOCK, "90817263", long_code.c_str(), 106}}},
      {"PIN2 and PUK2",
       {{PIN2_VERIFY, "0", "", 101}, {PIN2_VERIFY, "0", "", 101}, {PIN2_VERIFY, "0", "", 103},
        {PIN2_VERIFY, "0958", "", 103}, {PIN2_CHANGE, "0958", "1", 103}, {PIN2_UNBLOCK, "90817263", "2468", 112},
        {PIN2_VERIFY, "2468", "", 100}, {PIN2_CHANGE, "2468", "1357", 108}, {PIN2_VERIFY, "1357", "", 100}}},
  };
  for (const Sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    sim_image = sim_default_image();
    sim_pin2_state = SIM_INFO_NO_PIN2;
    for (std::size_t i = 0; i < seq.steps.size(); ++i) {
      const Step& s = seq.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      g_posted.clear();
      std::uint16_t event = 0;
      switch (s.op) {
        case VERIFY: sim_pin_verify_start(s.a), event = 5040; break;
        case CHANGE: sim_pin_change_start(s.a, s.b), event = 5041; break;
        case DISABLE: sim_pin_disable_start(s.a), event = 5042; break;
        case ENABLE: sim_pin_enable_start(s.a), event = 5043; break;
        case UNBLOCK: sim_unblock_start(s.a, s.b), event = 5044; break;
        case PIN2_VERIFY: sim_pin2_verify_start(s.a), event = 5112; break;
        case PIN2_CHANGE: sim_pin2_change_start(s.a, s.b), event = 5113; break;
        case PIN2_UNBLOCK: sim_pin2_unblock_start(s.a, s.b), event = 5114; break;
        case STATUS: EXPECT_EQ(sim_init_status_read(), s.want); continue;
      }
      ASSERT_EQ(g_posted.size(), 1u);
      EXPECT_EQ(g_posted[0].event, event);
      EXPECT_EQ(g_posted[0].a, s.want);
    }
  }
  // The PIN2 state follows its blocking and unblocking; no code field was overrun.
  EXPECT_EQ(sim_pin2_state, SIM_INFO_PIN2_VERIFY_OK);
  EXPECT_EQ(sim_image[PIN + CODE_FIELD - 1], 0);
  sim_image = sim_default_image();
  for (int i = 0; i < 3; ++i) sim_pin2_verify_start("x");
  EXPECT_EQ(sim_pin2_state, SIM_INFO_PIN2_BLOCKED);
  // No PIN functions: disabled whatever the PIN fields say.
  sim_image[PIN_REQUEST] = 1;
  sim_image[PIN_COUNT] = 3;
  sim_image[PIN_FUNCTIONS] = 0;
  EXPECT_EQ(sim_init_status_read(), UI_SIM_PIN_DISABLED);
}

TEST_F(SimTest, WrongCodesReachTheFileAtOnceAndChangesWaitForTheNextSave) {
  sim_read();  // makes the file
  sim_pin_verify_start("1");
  sim_pin_change_start("0958", "7777");
  SimImage on_disk = sim_default_image();
  FILE* f = std::fopen(sim_file_path().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(on_disk.data(), 1, on_disk.size(), f), on_disk.size());
  std::fclose(f);
  EXPECT_EQ(on_disk[PIN_COUNT], 1) << "the wrong try was saved";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(on_disk.data() + PIN)), "0958") << "the change is not saved yet";
}

TEST_F(SimTest, PhonebookAndFixedDiallingRecords) {
  struct Case {
    const char* number;
    std::uint8_t want;
  } cases[] = {
      {"012345678901234567890", 173},  // 21 digits without '+'
      {"+01234567890123456789", 122},  // '+' and 20 digits
      {"0123456789012345678901", 173},
      {"12345", 122},
  };
  for (const Case& c : cases) {
    SimAdnRecord r{};
    r.index = 3;
    std::memcpy(r.name, "Ann", 3);
    std::strncpy(r.number, c.number, sizeof r.number);
    EXPECT_EQ(sim_adn_write(r), c.want) << c.number;
  }
  SimAdnRecord back{};
  back.index = 3;
  EXPECT_EQ(sim_adn_read(back), 127);
  EXPECT_STREQ(back.number, "12345");
  EXPECT_EQ(std::memcmp(back.name, "Ann", 3), 0);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(back.name[i], 0xFF) << "zero bytes read back as 0xFF";
  SimAdnRecord outside{};
  outside.index = 50;
  EXPECT_NE(sim_adn_write(outside), 122);
  const SimImage before = sim_image;
  EXPECT_NE(sim_adn_read(outside), 127);
  EXPECT_EQ(sim_image, before);

  SimFdnRecord f{};
  f.index = 19;
  std::memcpy(f.name, "Boss", 4);
  std::strcpy(f.number, "5551234");
  EXPECT_EQ(sim_fdn_write(f), 137);
  EXPECT_EQ(sim_image[FDN + 19 * FDN_RECORD + 16], 0);
  SimFdnRecord g{};
  g.index = 19;
  EXPECT_EQ(sim_fdn_read(g), 178);
  EXPECT_STREQ(g.number, "5551234");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g.name)), "Boss");
}

TEST_F(SimTest, IndexesNeverWalkPastTheImageWhateverTheSizeRecordsSay) {
  sim_image[ADN_INFO] = 250;
  sim_image[FDN_INFO] = 199;
  static std::vector<std::size_t> records;
  records.clear();
  SimHooks hooks;
  hooks.pb_sim_key_set = [](std::size_t r, const std::uint16_t*, const char*) { records.push_back(r); };
  hooks.pb_fdn_key_set = [](std::size_t r, const std::uint16_t*, const char*) { records.push_back(1000 + r); };
  sim_hooks_set(hooks);
  const SimImage before = sim_image;
  sim_scm_init();
  sim_fdn_init();
  EXPECT_EQ(records.size(), ADN_RECORDS + FDN_RECORDS);
  // Only the phonebook's name fields changed (zero bytes became 0xFF).
  for (std::size_t i = 0; i < SIM_IMAGE_SIZE; ++i) {
    const bool name_byte = i < ADN_RECORDS * ADN_RECORD && (i % ADN_RECORD) < ADN_NAME;
    if (!name_byte) {
      ASSERT_EQ(sim_image[i], before[i]) << "byte " << i;
    }
  }
}

TEST_F(SimTest, SmsSlots) {
  std::uint8_t record[SIM_SMS_RECORD] = {};
  record[0] = 3;
  // Location 0 takes the first free slot, until all 30 are used.
  for (int i = 1; i <= 30; ++i) {
    sim_sms_write(record);
    ASSERT_EQ(g_posted.back().event, 5226);
    ASSERT_EQ(g_posted.back().a, 122u);
    ASSERT_EQ(g_posted.back().b, static_cast<std::uintptr_t>(i));
  }
  sim_sms_write(record);
  EXPECT_EQ(g_posted.back().a, 150u);
  EXPECT_EQ(g_posted.back().b, 31u);
  // Each slot the SIM chose reads back naming its own location.
  for (std::uint8_t location : {1, 17, 30}) {
    sim_sms_read(location);
    ASSERT_EQ(last(5225), 149u);
    auto* read = reinterpret_cast<std::uint8_t*>(g_posted.back().b);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[3], location);  // the fixture frees it
  }
  // Locations outside 1-30 answer 147 and touch nothing (31 would land on the PIN fields).
  const SimImage before = sim_image;
  for (std::uint8_t location : {31, 255}) {
    record[3] = location;
    sim_sms_write(record);
    EXPECT_EQ(last(5226), 147u);
    sim_sms_delete(location);
    EXPECT_EQ(last(5204), 147u);
    sim_sms_read(location);
    EXPECT_EQ(last(5225), 147u);
    sim_sms_status_set(location, 1);
  }
  sim_sms_read(0);
  EXPECT_EQ(last(5225), 147u);
  sim_sms_delete(0);
  EXPECT_EQ(last(5204), 147u);
  EXPECT_EQ(sim_image, before);
  // A deleted slot reads with status 0; a used one as stored.
  sim_sms_delete(2);
  EXPECT_EQ(last(5204), 123u);
  g_posted.clear();
  sim_sms_read(2);
  ASSERT_EQ(last(5225), 149u);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(g_posted.back().b)[0], 0);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(g_posted.back().b)[1], 0x01);
  sim_sms_init();
  EXPECT_EQ(g_posted[g_posted.size() - 2].event, 5202);
  EXPECT_EQ(g_posted[g_posted.size() - 2].a, 30u);
  EXPECT_EQ(last(5230), 125u);
}

TEST_F(SimTest, StatusFiveRebuildsReceivedMessagesAsSent) {
  std::uint8_t old[SIM_SMS_RECORD];
  for (std::size_t i = 0; i < SIM_SMS_RECORD; ++i) old[i] = static_cast<std::uint8_t>(i + 1);
  // Type 0 (delivered) becomes type 2.
  old[1] = 0;
  std::memcpy(sim_image.data() + SMS, old, SIM_SMS_RECORD);
  sim_sms_status_set(1, 5);
  EXPECT_EQ(last(5227), 151u);
  std::uint8_t want[SIM_SMS_RECORD] = {};
  want[0] = 5;
  want[1] = 2;
  want[16] = old[16];
  want[19] = old[18];
  want[20] = old[19];
  std::memcpy(want + 40, old + 39, 140);
  EXPECT_EQ(std::memcmp(sim_image.data() + SMS, want, SIM_SMS_RECORD), 0);
  // Type 4 becomes type 5.
  old[1] = 4;
  std::memcpy(sim_image.data() + SMS + SMS_SLOT, old, SIM_SMS_RECORD);
  sim_sms_status_set(2, 5);
  EXPECT_EQ(last(5227), 151u);
  std::uint8_t want5[SIM_SMS_RECORD] = {};
  want5[0] = 5;
  want5[1] = 5;
  want5[16] = old[16];
  want5[18] = old[17];
  std::memcpy(want5 + 19, old + 18, 236);
  EXPECT_EQ(std::memcmp(sim_image.data() + SMS + SMS_SLOT, want5, SIM_SMS_RECORD), 0);
  // Statuses that do not fit the type are refused.
  struct Case {
    std::uint8_t type, status, result;
  } cases[] = {{1, 5, 106}, {6, 5, 106}, {2, 1, 106}, {3, 5, 151}, {1, 3, 151}, {4, 1, 151}, {0, 7, 106}};
  for (const Case& c : cases) {
    sim_image[SMS + 2 * SMS_SLOT + 1] = c.type;
    sim_sms_status_set(3, c.status);
    EXPECT_EQ(last(5227), c.result) << int(c.type) << "/" << int(c.status);
  }
}

TEST_F(SimTest, CallMetersStopAtTheThreeByteLimit) {
  // Each increment, refused or not, writes the calls' elapsed times.
  static int printed;
  printed = 0;
  SimHooks hooks;
  hooks.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
    g_posted.push_back({code, a, b});
  };
  hooks.call_timers_print = [] { ++printed; };
  sim_hooks_set(hooks);
  sim_u32_set(ACM1, SIM_ACM_LIMIT);
  sim_acm_increment(0, 1);
  EXPECT_EQ(last(5128), 159u);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(sim_u32(ACM1), SIM_ACM_LIMIT);
  sim_acm_increment(0, 0);
  EXPECT_EQ(last(5128), 129u);
  sim_u32_set(ACM2, 10);
  sim_acm_increment(7, 0xFFFFFFFFu);  // no wrap of the sum either
  EXPECT_EQ(last(5128), 159u);
  EXPECT_EQ(sim_u32(ACM2), 10u);
  const std::uint32_t v = 42;
  sim_acm_write(2, &v);
  EXPECT_EQ(last(5117), 130u);
  EXPECT_EQ(sim_u32(ACM1), 42u);
  EXPECT_EQ(sim_u32(ACM2), 42u);
}

TEST_F(SimTest, InformationNumbersAndTexts) {
  SimHooks hooks;
  hooks.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
    g_posted.push_back({code, a, b});
  };
  hooks.pb_info_level = [] { return std::uint8_t{1}; };
  sim_hooks_set(hooks);
  char name[40], number[40];
  SimInfoNumber r{2, 4, 0, name, 30, 0, number};
  sim_info_number_read(r);
  EXPECT_EQ(last(5141), 171u) << "the phonebook's level is above the count until it is set";
  sim_info_numbers_init();
  EXPECT_EQ(last(5140), 168u);
  r.name_length = 99;
  sim_info_number_read(r);
  EXPECT_EQ(last(5141), 170u);
  EXPECT_EQ(r.name_length, 4) << "the length says what was copied";
  EXPECT_EQ(std::string(name, 4), "Weat");
  EXPECT_EQ(std::string(number, r.number_length), "08001111");
  SimInfoNumber heading{1, 30, 0, name, 30, 0, number};
  sim_info_number_read(heading);
  EXPECT_EQ(heading.number_length, 1);
  EXPECT_EQ(static_cast<unsigned char>(number[0]), 0xFF);
  SimInfoNumber tight{2, 30, 0, name, 3, 7, number};
  sim_info_number_read(tight);
  EXPECT_EQ(tight.number_length, 0) << "a number longer than its buffer is emptied";
  for (std::uint16_t e : {0, 21}) {
    SimInfoNumber bad{e, 30, 0, name, 30, 0, number};
    sim_info_number_read(bad);
    EXPECT_EQ(last(5141), 171u);
  }
  // Texts filled to their width end inside the caller's buffer.
  sim_text_set(MSISDN, 30, std::string(30, 'n').c_str());
  SimTextPair own{};
  sim_msisdn_read(own);
  EXPECT_EQ(std::string(own.name), std::string(30, 'n'));
  SimTextPair box{};
  box.index = 4;
  sim_mailbox_number_write(box);  // outside: ignored
  box.index = 2;
  sim_mailbox_number_read(box);
  EXPECT_STREQ(box.name, "Fax");
  SimCbEntry cb{31, {}};
  sim_cb_entry_read(cb);
  EXPECT_EQ(last(5135), 175u);
  cb.entry = 0;
  sim_cb_entry_read(cb);
  EXPECT_EQ(last(5135), 176u);
  EXPECT_EQ(cb.params[0], 0x16);
  sim_number_list_read(2);
  EXPECT_EQ(last(5351), 179u);
}

TEST_F(SimTest, ReadersGiveTheImageAndTheSimulatedSimsFixedValues) {
  std::uint8_t table[8] = {};
  sim_info_read_serv_table(table);
  EXPECT_EQ(table[0] | (table[1] << 8), 0x71DF);
  EXPECT_EQ(table[2] | (table[3] << 8), 0x0C03);
  EXPECT_EQ(table[6], 0x03);
  std::uint8_t cache[4];
  sim_info_read_homezone_cache(2, 1, cache);
  EXPECT_EQ(std::vector<int>(cache, cache + 4), (std::vector<int>{2, 3, 4, 5}));
  sim_info_read_homezone_cache(2, 0, cache);
  EXPECT_EQ(std::vector<int>(cache, cache + 4), (std::vector<int>{6, 7, 8, 9}));
  // The PLMN list is the one of the first call, whatever the image does later.
  std::uint8_t first[24], later[24];
  sim_info_read_plmn_list(first);
  sim_image[PLMN_LIST] = 0x77;
  sim_info_read_plmn_list(later);
  EXPECT_EQ(std::memcmp(first, later, 24), 0);
  EXPECT_EQ(first[12], 0xFF) << "the fifth entry is empty";
  SimFixedInfo fixed{};
  sim_info_read_fixed_info(&fixed);
  EXPECT_EQ(fixed.a, 2);
  std::int16_t cbmi[5];
  sim_info_read_cbmi(cbmi);
  EXPECT_EQ(cbmi[2], 999);
  EXPECT_TRUE(sim_ecc_match("911"));
  EXPECT_FALSE(sim_ecc_match(""));
  sim_text_set(ECC, ECC_CODE, "1234567");  // a code filled to its width
  EXPECT_TRUE(sim_ecc_match("1234567"));
  EXPECT_FALSE(sim_ecc_match("12345678"));
}

}  // namespace
