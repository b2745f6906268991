#include "platform/drivers/ddi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

struct Posted {
  std::uint16_t code;
  unsigned count;
  std::uintptr_t a, b, c;
  bool operator==(const Posted&) const = default;
};
std::vector<Posted> g_posted;
bool g_prompt = false;

class DdiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    g_posted.clear();
    g_prompt = false;
    ddi_reset();
    DdiHooks h;
    h.ui_event_post = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_posted.push_back({code, count, a, b, c});
    };
    h.sim_state_prompt_code = [] { return g_prompt; };
    ddi_hooks_set(h);
  }
  void TearDown() override { ddi_reset(); }
};

std::uintptr_t p(const void* x) { return reinterpret_cast<std::uintptr_t>(x); }

TEST_F(DdiTest, IndicationsPostTheirEvents) {
  static int record;
  struct Case {
    std::function<void()> call;
    Posted want;
  };
  const Case cases[] = {
      {ui_nw_service_on_indication, {5005, 0, 0, 0, 0}},
      {ui_nw_roaming_off_indication, {5008, 0, 0, 0, 0}},
      {[] { ui_nw_plmn_info_indication(&record); }, {5017, 1, p(&record), 0, 0}},
      {[] { ui_nw_cell_changed_indication(&record); }, {5090, 1, p(&record), 0, 0}},
      {ui_data_connection_off_indication, {5301, 0, 0, 0, 0}},
      {ui_power_down_indication, {1842, 0, 0, 0, 0}},
      {ui_idle_reset_indication, {302, 0, 0, 0, 0}},
      {[] { ui_key_up_indication(12); }, {201, 1, 12, 0, 0}},
      {[] { ui_rtc_alarm_indication(77); }, {1730, 1, 77, 0, 0}},
      {[] { ui_acc_charger_connected_indication(2); }, {1828, 1, 2, 0, 0}},
      {[] { ui_acc_car_kit2_indication(1, 0); }, {1820, 2, 1, 0, 0}},
      {[] { ui_tone_event_indication(9, 3); }, {1350, 2, 9, 3, 0}},
      {ui_tones_blocked_indication, {1351, 0, 0, 0, 0}},
      {[] { ui_pc_link_event_2400(4, 0x1234); }, {2400, 2, 4, 0x1234, 0}},
      {[] { sms_indicate_mt_ddi(reinterpret_cast<std::uint8_t*>(&record)); }, {5219, 1, p(&record), 0, 0}},
      {[] { sms_indicate_mo_error_ddi(reinterpret_cast<std::uint8_t*>(&record)); }, {5234, 1, p(&record), 0, 0}},
      {[] { sms_send_ddi(102, 0, reinterpret_cast<std::uint8_t*>(&record)); }, {5218, 3, 102, p(&record), 0}},
      {[] { sms_pp_reserve_ddi(101, 1, 2); }, {5209, 3, 101, 1, 2}},
      {sms_memory_available_ddi, {5222, 1, 1, 0, 0}},
      {[] { sms_request_5235_ddi(101); }, {5235, 1, 101, 0, 0}},
  };
  for (const Case& c : cases) {
    g_posted.clear();
    c.call();
    ASSERT_EQ(g_posted.size(), 1u) << c.want.code;
    EXPECT_EQ(g_posted[0], c.want) << c.want.code;
  }
}

TEST_F(DdiTest, SmsRequestsAreRefusedWhileTheSimAsksForACode) {
  g_prompt = true;
  // The record is released (ASan's leak check sees it), the busy answer goes to the requester.
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc(252));
  sms_send_ddi(102, 0, record);
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].code, 3114);
  auto* error = reinterpret_cast<std::uint8_t*>(g_posted[0].a);
  EXPECT_EQ(error[0], 0);
  EXPECT_EQ(error[1], 3);
  os_mem_free(error);
  g_posted.clear();
  sms_request_5211_ddi(101, static_cast<std::uint8_t*>(os_mem_alloc(255)));
  sms_request_5213_ddi(101, 3, 0);
  EXPECT_TRUE(g_posted.empty());  // requester 101 hears nothing
  sms_request_5212_ddi(5, static_cast<std::uint8_t*>(os_mem_alloc(8)));
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0], (Posted{3105, 1, 0, 0, 0}));
  // Indications still pass.
  g_posted.clear();
  ui_nw_service_off_indication();
  EXPECT_EQ(g_posted.size(), 1u);
}

TEST_F(DdiTest, OperatorNameLivesInSetting1867ForIndexZeroOnly) {
  pmm_test::TempDir dir;
  pmm_report_set([](const char*) {}, [](const char*) {});
  flash_reset_for_test();
  dev_flash_init();
  ee_init();
  std::array<std::uint8_t, NW_OPERATOR_NAME_RECORD> out;
  out.fill(0xAA);
  EXPECT_EQ(nw_operator_name_read(1, out.data()), 0);
  EXPECT_EQ(out[0], 0xAA);  // untouched
  std::array<std::uint8_t, NW_OPERATOR_NAME_RECORD> record{0x42, 0xF0, 0x10};
  std::memcpy(record.data() + 3, "ABCDEFGHIJKLM", 13);  // 13 characters
  EXPECT_EQ(nw_operator_name_write(1, record.data()), 0);
  EXPECT_EQ(nw_operator_name_write(0, record.data()), 1);
  EXPECT_EQ(nw_operator_name_read(0, out.data()), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 3)), "ABCDEFGHIJKL");
  EXPECT_EQ(out[0], 0x42);
  pmm_report_set(nullptr, nullptr);
}

TEST_F(DdiTest, JavaDataFramesAreCheckedAgainstTheirBlock) {
  // {.., length 3 at bytes 4-5, .., kind at 9} then data.
  std::array<std::uint8_t, 13> frame = {0, 0, 0, 0, 0x00, 0x03, 0, 0, 0, 1, 'a', 'b', 'c'};
  EXPECT_FALSE(pc_java_data_ind(frame.data(), 8));   // shorter than the header
  frame[5] = 200;
  EXPECT_FALSE(pc_java_data_ind(frame.data(), frame.size()));  // a length past its block
  frame[5] = 7;
  ASSERT_TRUE(pc_java_data_ind(frame.data(), frame.size()));
  EXPECT_EQ(pc_java_data_wait(), 9);
  std::array<std::uint8_t, 4> small{};
  EXPECT_EQ(pc_java_data_read(small.data(), small.size()), 4u);  // cut to the array
  frame[9] = 10;
  ASSERT_TRUE(pc_java_data_ind(frame.data(), frame.size()));
  EXPECT_EQ(pc_java_data_wait(), 0);
}

TEST_F(DdiTest, ClockDateTimeAddsTheSecondsThroughTheCalendar) {
  std::uint8_t out[8];
  EXPECT_FALSE(clock_datetime_get(out));
  DdiHooks h;
  h.clock_is_set = [] { return true; };
  h.clock_base_get = [](std::uint8_t b[8]) {
    const std::uint8_t base[8] = {0xD0, 0x07, 2, 28, 23, 59, 30, 0};  // 2000-02-28 23:59:30
    std::memcpy(b, base, 8);
  };
  h.clock_seconds = [] { return std::uint32_t{86400 + 45}; };
  ddi_hooks_set(h);
  ASSERT_TRUE(clock_datetime_get(out));
  const std::uint8_t want[7] = {0xD0, 0x07, 3, 1, 0, 0, 15};  // a leap year: 29 February passes
  EXPECT_EQ(std::memcmp(out, want, 7), 0);
}

}  // namespace
