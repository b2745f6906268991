/*
 * Checks the link's reply frames, reset requests, EEPROM checksum and user-agent text. The fixture
 * rebuilds flash, EEPROM, link and router state for each of its tests, and a hook records the UI
 * events. Test bodies run the link calls on task 5 through run_in, then look at what was queued
 * for the router task, which events came and what the EEPROM holds. The user-agent test works on
 * text alone and needs no fixture.
 */
#include "platform/service/pc_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drivers/ddi.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/zimlink.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_test_dir.h"
#include "platform/router/router.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaulted comparison lets a whole event list be checked with one EXPECT_EQ. The hook drops
// its second and last arguments, so they are not checked.
struct UiEvent {
  std::uint16_t code;
  std::uintptr_t a, b;
  bool operator==(const UiEvent&) const = default;
};
// Guards g_events: the hook runs on whichever thread posts the event, while the test reads from
// its own.
std::mutex g_mutex;
std::vector<UiEvent> g_events;

// The checksum by its definition, over an image read back from the EEPROM.
std::uint16_t sum_oracle() {
  std::uint8_t image[EE_CHECKSUM_AT] = {};
  EXPECT_TRUE(ee_read(0, image, EE_CHECKSUM_AT));
  unsigned s = 0;
  // Literal bounds instead of the header's constants, so a changed constant shows up as a
  // mismatch.
  for (unsigned a = 288; a <= 593; ++a)
    if (a != 340 && a != 341) s += image[a];
  return static_cast<std::uint16_t>(s);
}
std::uint16_t stored_checksum() {
  std::uint8_t b[2] = {};
  EXPECT_TRUE(ee_read(EE_CHECKSUM_AT, b, 2));
  // Low byte first: bytes 0x34, 0x12 read as 0x1234.
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

class PcLink : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    pmm_report_set([](const char*) {}, [](const char*) {});
    // The order matters: the flash is emptied before the driver and the EEPROM layer start on it,
    // which gives the fresh page the first test asserts.
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pc_service_reset();
    router_task_reset();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_events.clear();
    }
    DdiHooks ddi;
    ddi.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_events.push_back({code, a, b});
    };
    ddi_hooks_set(ddi);
    start({5, ROUTER_TASK});
  }
  void TearDown() override {
    // Frames sent to the router are heap blocks. to_router only copies their bytes, so they are
    // released here, before the kernel goes down.
    for (OsMessage m : received(ROUTER_TASK)) os_mem_free(reinterpret_cast<void*>(m));
    KernelTest::TearDown();
    ddi_hooks_set({});
    pmm_report_set(nullptr, nullptr);
    router_task_reset();
  }
  std::vector<UiEvent> events() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_events;
  }
  std::vector<Bytes> to_router() {
    std::vector<Bytes> out;
    for (OsMessage m : received(ROUTER_TASK)) {
      const auto* h = reinterpret_cast<const std::uint8_t*>(m);
      out.emplace_back(h, h + zl_frame_size(h));
    }
    return out;
  }
  pmm_test::TempDir dir_;
};

TEST_F(PcLink, TheFirstStartRaisesTheResetEventsClearsTheCountersAndStoresTheChecksum) {
  ASSERT_EQ(EepromOriginFlag, 2) << "a fresh page";
  std::uint8_t junk[120];
  // A non-zero fill, so that the zeros read back later prove the clearing.
  std::memset(junk, 0x5A, sizeof junk);
  ASSERT_TRUE(ee_var_write(junk, sizeof junk, PC_PERSISTENT_COUNTERS));
  run_in(5, [] { pc_first_start(); });
  EXPECT_EQ(events(), (std::vector<UiEvent>{{2400, 1, 0xFFFF}, {2400, 1, 4}, {2400, 1, 2}}));
  std::uint8_t counters[120];
  ASSERT_TRUE(ee_var_read(counters, sizeof counters, PC_PERSISTENT_COUNTERS));
  EXPECT_EQ(Bytes(counters, counters + 120), Bytes(120, 0));
  EXPECT_EQ(stored_checksum(), sum_oracle());
  EXPECT_NE(os_timer_state(PC_T_RESET_NOTE), OS_TIMER_ARMED);
  EXPECT_TRUE(to_router().empty()) << "no reply where the page was new";
}

TEST_F(PcLink, WithExistingPagesTheFirstStartDoesNothing) {
  // SetUp has just made a fresh page, so the flag is overwritten by hand to look like an existing
  // one.
  EepromOriginFlag = 1;
  std::uint8_t junk[120];
  std::memset(junk, 0x5A, sizeof junk);
  ASSERT_TRUE(ee_var_write(junk, sizeof junk, PC_PERSISTENT_COUNTERS));
  run_in(5, [] { pc_first_start(); });
  EXPECT_TRUE(events().empty());
  std::uint8_t counters[120];
  ASSERT_TRUE(ee_var_read(counters, sizeof counters, PC_PERSISTENT_COUNTERS));
  EXPECT_EQ(counters[0], 0x5A);
}

TEST_F(PcLink, TheChecksumLeavesOutTheStartUpWord) {
  std::uint8_t b = 7;
  ASSERT_TRUE(ee_write(300, &b, 1));
  ASSERT_TRUE(ee_checksum_store());
  const std::uint16_t before = stored_checksum();
  EXPECT_EQ(before, sum_oracle());
  for (std::uint16_t at : {340, 341}) {
    b = 0xEE;
    ASSERT_TRUE(ee_write(at, &b, 1));
    ASSERT_TRUE(ee_checksum_store());
    EXPECT_EQ(stored_checksum(), before) << at;
  }
  std::uint8_t old = 0;
  ASSERT_TRUE(ee_read(593, &old, 1));
  ASSERT_TRUE(ee_write(593, &b, 1));
  ASSERT_TRUE(ee_checksum_store());
  // Only the difference of the two bytes may show: an old byte of 0xFF would lower the sum by 17.
  // The cast keeps the 16-bit wrap.
  EXPECT_EQ(stored_checksum(), static_cast<std::uint16_t>(before - old + 0xEE)) << "the last byte counts";
}

TEST_F(PcLink, RepliesGoToTheLastRequestsSender) {
  router_dev_reachable(3);
  // Sender is device 3, object 9, so the replies carry 3 at byte 1 and 9 at byte 6. The length
  // counts what follows it: here 1, 9 and 104, so 3.
  const std::uint8_t request[] = {ZL_MEDIA_BUS, 0, 3, PC_RESOURCE, 0, 3, 1, 9, 104};
  run_in(5, [&] {
    pc_return_address_set(request);
    pc_unsupported_reply(104);
    std::uint8_t* data = nullptr;
    std::uint8_t* r = pc_reply_new(&data, 175, 5);
    pc_reply_send(r);
    // The reset note replies only where the page already existed; with the fresh page of SetUp the
    // third frame would be missing.
    EepromOriginFlag = 1;
    pc_reset_request(PC_RESET_CALIBRATION, 0);
  });
  const auto sent = to_router();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Bytes{ZL_MEDIA_BUS, 3, ZL_DEVICE_UNSET, PC_RESOURCE, 0, 4, 9, 1, 255, 104}));
  // Five data bytes, unfilled: zeros, and 00 08 as the length.
  EXPECT_EQ(sent[1], (Bytes{ZL_MEDIA_BUS, 3, ZL_DEVICE_UNSET, PC_RESOURCE, 0, 8, 9, 1, 175, 0, 0, 0, 0, 0}));
  // The reset request answers at once with its result (0: every write went through).
  EXPECT_EQ(sent[2], (Bytes{ZL_MEDIA_BUS, 3, ZL_DEVICE_UNSET, PC_RESOURCE, 0, 4, 9, 1, 101, 0}));
  // These four bytes lie inside the summed range, so the checksum has to be stored after them to
  // match.
  std::uint8_t rec[4] = {};
  ASSERT_TRUE(ee_read(342, rec, 4));
  EXPECT_EQ(Bytes(rec, rec + 4), (Bytes{1, 5, 61, 98}));
  EXPECT_EQ(stored_checksum(), sum_oracle());
}

TEST(UserAgent, TheVersionComesFromTheVersionText) {
  struct Case {
    const char* text;
    const char* agent;
  } cases[] = {
      {"V 05.04\n27-11-02\n", "OrvelZ7K4/1.0 (05.04)"},
      {"V 5W.1", "OrvelZ7K4/1.0 (5W.1)"},
      {"V 1234.567", "OrvelZ7K4/1.0 ()"},  // a run of 8
      {"X 05.04", "OrvelZ7K4/1.0 ()"},
      {"V05.04", "OrvelZ7K4/1.0 ()"},
      {"", "OrvelZ7K4/1.0 ()"},
  };
  // The first text ends its run at the line break, and "V05.04" fails for want of the space. A
  // rejected version still leaves the empty brackets.
  for (const Case& c : cases) {
    char out[64];
    user_agent_format(c.text, out, sizeof out);
    EXPECT_EQ(std::string(out), c.agent) << c.text;
  }
  EXPECT_EQ(std::string(user_agent_get()), "OrvelZ7K4/1.0 (05.04)");
}

}  // namespace
