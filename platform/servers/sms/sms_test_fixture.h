// Test fixture: the SMS server in a stand-in UI task. The real SIM simulation keeps its image
// in a temporary "sim_init.sd"; every posted MMI event is queued and handed to the server by
// name, as the routers do, and every event the server raises is recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"

namespace sms_test {

struct Event {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};

inline std::deque<Event> posted;
inline std::vector<Event> raised;
inline std::vector<std::vector<std::uint8_t>> acks, errors, shell_sent;

// The routers' names for the server's events.
inline const char* name_of(std::uint16_t code) {
  switch (code) {
    case 5202: return "sms_index_reset";
    case 5203: return "sms_storage_ind";
    case 5204: return "sms_delete_result";
    case 5209: return "sms_memory_status_set";
    case 5210: return "sms_memory_status_reset";
    case 5211: return "sms_store_request";
    case 5212: return "sms_read_req";
    case 5213: return "sms_delete_req";
    case 5218: return "sms_submit";
    case 5219: return "sms_mt_receive";
    case 5221: return "sms_memory_available_check";
    case 5222: return "sms_memory_full_set";
    case 5223: return "sms_params_read_req";
    case 5224: return "sms_params_write_req";
    case 5225: return "sms_read_result";
    case 5226: return "sms_store_result";
    case 5227: return "sms_status_set_result";
    case 5228: return "sms_params_read_result";
    case 5229: return "sms_params_write_result";
    case 5230: return "sms_scan_start";
    case 5231: return "sms_mt_ack";
    case 5232: return "sms_mt_reject";
    case 5233: return "sms_submit_done";
    case 5234: return "sms_submit_result";
    case 5235: return "sms_index_reply";
    default: return nullptr;
  }
}

// Raised events whose first argument is a record the receiver releases.
inline bool carries_record(std::uint16_t code) {
  return code == 3130 || code == 3158 || code == 3103 || code == 3113 || code == 3114 || code == 3110 ||
         code == 3231 || code == 3115 || code == 3116 || code == 3101;
}

class SmsServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sms_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    sim_image_reset();
    sim_file_dir_set(dir_.string());
    sim_sim_reset();
    sim_info_reset();
    sim_read();  // makes "sim_init.sd" from the built-in image
    posted.clear();
    raised.clear();
    acks.clear();
    errors.clear();
    shell_sent.clear();
    SimHooks sim;
    sim.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      posted.push_back({code, a, b, c});
    };
    sim_hooks_set(sim);
    DdiHooks ddi;
    ddi.ui_event_post = sim.ui_event_post;
    ddi_hooks_set(ddi);
    SmsServerHooks h;
    h.ui_event_raise = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      raised.push_back({code, a, b, c});
    };
    h.cs_sms_indicate_mt_ack = [](std::uint8_t* r) {
      acks.emplace_back(r, r + SMS_RECEIVE_ACK);
      os_mem_free(r);
    };
    h.cs_sms_indicate_mt_error = [](std::uint8_t* r) {
      errors.emplace_back(r, r + SMS_RECEIVE_ERROR);
      os_mem_free(r);
    };
    h.sms_application_state = [] { return std::uint16_t{6}; };
    sms_server_hooks_set(h);
    sms_send_reset();
    sms_send_hooks_set([](const std::uint8_t* r) { shell_sent.emplace_back(r, r + SMS_SUBMIT_RECORD_SIZE); });
    sms_client_init();
    sim_sms_init();
    pump();
    ASSERT_TRUE(sms_client_ready());
    ASSERT_EQ(sms_capacity(), 30);
    clear_raised();
  }
  void TearDown() override {
    pump();
    clear_raised();
    sms_server_reset();
    ddi_reset();
    sim_sim_reset();
    sim_image_reset();
    std::filesystem::remove_all(dir_);
  }
  // Runs every queued event through the server, in order; bounded.
  static void pump() {
    for (int n = 0; !posted.empty() && n < 10000; ++n) {
      const Event e = posted.front();
      posted.pop_front();
      if (const char* name = name_of(e.code)) sms_server_call(name, e.a, e.b, e.c);
    }
    ASSERT_TRUE(posted.empty()) << "events kept coming";
  }
  static void clear_raised() {
    for (const Event& e : raised) {
      if (carries_record(e.code)) os_mem_free(reinterpret_cast<void*>(e.a));
      if (e.code == 3101) os_mem_free(reinterpret_cast<void*>(e.b));
    }
    raised.clear();
  }
  static int count(std::uint16_t code) {
    int n = 0;
    for (const Event& e : raised) n += e.code == code;
    return n;
  }
  static const Event* find(std::uint16_t code) {
    for (const Event& e : raised)
      if (e.code == code) return &e;
    return nullptr;
  }
  // A received deliver record in a phone-heap block.
  static std::uint8_t* deliver(std::uint8_t dcs, const std::vector<std::uint8_t>& ud, std::uint8_t udl,
                               std::uint8_t first_octet = 0x04, const char* sender = "+4912345",
                               std::uint8_t pid = 0) {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
    std::memset(r, 0, SMS_RECORD_SIZE);
    sms_text_to_sc_address("+7090512", r + 3);
    r[15] = first_octet;
    r[16] = pid;
    r[17] = dcs;
    r[18] = udl;
    gsm_address_encode(sender, r + 19);
    const std::uint8_t stamp[7] = {0x62, 0x70, 0x62, 0x90, 0x33, 0x03, 0x00};
    std::memcpy(r + 31, stamp, 7);
    std::memcpy(r + 38, ud.data(), std::min<std::size_t>(ud.size(), SMS_RECORD_SIZE - 38));
    return r;
  }
  static std::uint8_t used_slots() {
    std::uint8_t n = 0;
    for (std::size_t l = 0; l < sim_field::SMS_SLOTS; ++l) n += sim_image[sim_field::SMS + l * sim_field::SMS_SLOT] & 1;
    return n;
  }
  static const std::uint8_t* slot(std::uint8_t location) {
    return sim_image.data() + sim_field::SMS + (location - 1) * sim_field::SMS_SLOT;
  }
  std::filesystem::path dir_;
};

}  // namespace sms_test
