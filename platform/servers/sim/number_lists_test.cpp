#include "platform/servers/sim/number_lists.h"

#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/servers/sim/sim_image.h"

namespace {

using pmm_test::Bytes;

std::uint8_t g_plmn[2];
std::uint16_t g_default_memory;

TEST(EmergencyNumber, DialledTexts) {
  ASSERT_EQ(PhoneHeapCreate(), 1);
  sim_image = sim_default_image();
  NumberListHooks hooks;
  hooks.network_plmn = [](std::uint8_t out[2]) {
    out[0] = g_plmn[0];
    out[1] = g_plmn[1];
    return true;
  };
  number_list_hooks_set(hooks);
  struct Case {
    const char* text;
    std::uint8_t plmn0, plmn1;  // country 234 is 32 F4, 244 is 42 F4
    bool sim_lists_999;
    bool want;
  } cases[] = {
      {"112", 0x42, 0xF4, true, true},       {"999", 0x32, 0xF4, false, true},
      {"999", 0x42, 0xF4, false, false},     {"999", 0x42, 0xF4, true, true},
      {"911", 0x42, 0xF4, true, true},       {"1120", 0x32, 0xF4, true, false},
      {"+112", 0x32, 0xF4, true, false},     {"", 0x32, 0xF4, true, false},
      {"1234567", 0x32, 0xF4, true, false},  // seven characters: never a SIM code
  };
  for (const Case& c : cases) {
    sim_image = sim_default_image();
    if (!c.sim_lists_999) sim_text_set(sim_field::ECC + 2 * sim_field::ECC_CODE, sim_field::ECC_CODE, "");
    if (std::string(c.text) == "1234567") sim_text_set(sim_field::ECC, sim_field::ECC_CODE, "1234567");
    g_plmn[0] = c.plmn0;
    g_plmn[1] = c.plmn1;
    EXPECT_EQ(emergency_number_check(c.text), c.want) << c.text << " " << std::hex << int(c.plmn0);
  }
  number_lists_reset();
  sim_image_reset();
}

class NumberLists : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    NumberListHooks hooks;
    hooks.default_memory_set = [](std::uint16_t m) { g_default_memory = m; };
    number_list_hooks_set(hooks);
    g_default_memory = 0;
  }
  void TearDown() override {
    number_lists_reset();
    PmmFixture::TearDown();
  }
};

TEST_F(NumberLists, AFirstStartMakesTheListsEmptyAndStoresThem) {
  pb_lists_load();
  drain();
  for (std::uint16_t n = 0; n < PB_NUMBER_LISTS; ++n) {
    const Bytes r = read(PB_LIST_GROUP, n);
    ASSERT_EQ(r.size(), PB_LIST_RECORD) << n;
    EXPECT_EQ(r[0], 0);
    for (std::size_t i = 1; i < PB_LIST_RECORD; ++i) EXPECT_EQ(r[i], (i - 1) | PB_LIST_UNUSED);
    EXPECT_FALSE(pb_number_lists[n].valid);
  }
}

TEST_F(NumberLists, StoredListsAreTakenAndCheckedAndTheOptionsRead) {
  Bytes ok(PB_LIST_RECORD), unused(PB_LIST_RECORD);
  ok[0] = 39;
  unused[0] = 2;
  for (std::size_t i = 1; i < PB_LIST_RECORD; ++i) {
    ok[i] = static_cast<std::uint8_t>(i - 1);
    unused[i] = static_cast<std::uint8_t>(i == 5 ? 0x85 : i);
  }
  std::uint8_t ticket = 0;
  ASSERT_EQ(pmm_record_write(PB_LIST_GROUP, 0, pmm_test::block(ok), PB_LIST_RECORD, &ticket), PMM_OK);
  ASSERT_EQ(pmm_record_write(PB_LIST_GROUP, 1, pmm_test::block(unused), PB_LIST_RECORD, &ticket), PMM_OK);
  drain();
  const std::uint8_t phone_default = 0, sim_default = 1;
  ASSERT_TRUE(ee_var_write(&phone_default, 1, 1839));
  pb_lists_load();
  EXPECT_EQ(g_default_memory, 0) << "options byte 0 keeps the phone memory";
  ASSERT_TRUE(ee_var_write(&sim_default, 1, 1839));
  static std::size_t sizes[3] = {50, 10, 39};  // a SIM list of 50 keeps the record's 39
  NumberListHooks hooks;
  hooks.default_memory_set = [](std::uint16_t m) { g_default_memory = m; };
  hooks.list_size = [](std::size_t n) { return sizes[n]; };
  number_list_hooks_set(hooks);
  pb_lists_load();
  EXPECT_EQ(g_default_memory, 2) << "the SIM becomes the default memory";
  EXPECT_TRUE(pb_number_lists[0].valid);
  EXPECT_EQ(pb_number_lists[0].size, 50u);
  EXPECT_EQ(std::memcmp(pb_number_lists[0].data, ok.data(), PB_LIST_RECORD), 0);
  EXPECT_EQ(pb_number_lists[0].data[51], PB_LIST_UNUSED);
  EXPECT_FALSE(pb_number_lists[1].valid) << "an index with bit 7 set";
  EXPECT_EQ(pb_number_lists[1].data[11], unused[11]) << "10 entries: the record's first 12 bytes";
  // A second load releases the first lists (ASan would see a leak otherwise).
  pb_lists_load();
  EXPECT_TRUE(pb_number_lists[0].valid);
}

}  // namespace
