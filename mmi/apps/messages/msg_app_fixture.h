// Test fixture: the messages application on the real SMS server and SIM simulation (the SIM
// image in a temporary folder), the application manager and the UI task's ring of raised
// events. pump() runs what the UI task would: the driver's posts, the server's events by the
// routers' names, every other event through the application manager and then, unconsumed,
// through the messages' router entries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "mmi/apps/content/sms_arrival.h"
#include "mmi/apps/messages/messages_install.h"
#include "mmi/apps/messages/msg_chat.h"
#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_record.h"
#include "mmi/apps/messages/msg_test_package.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/sms_codec.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"
#include "platform/servers/sms/sms_test_fixture.h"

namespace msg_test {

struct Posted {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};
inline std::deque<Posted> posted;
inline std::vector<std::vector<std::uint8_t>> submitted;  // every submit record sent, in order
inline std::vector<std::uint16_t> seen;                   // every ring event run

// The routers' names for the SMS server's events, as the server's own tests have them.
inline const char* server_name(std::uint16_t code) { return sms_test::name_of(code); }
inline bool router_msg_event(std::uint16_t code) {
  return code == 3113 || code == 3114 || code == 3130 || code == 3152 || code == 3156 || code == 3158;
}
// Events whose first argument is a record that nobody took when they end unconsumed.
inline bool carries_record(std::uint16_t code) {
  return code == 3103 || code == 3110 || code == 3115 || code == 3116 || code == 3101;
}

class MsgApp : public ::testing::Test {
 public:
  static void SetUpTestSuite() { package_load(); }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("msg_app_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    posted.clear();
    submitted.clear();
    seen.clear();
    while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
    }
    UiWords = {};
    win_reset();
    ui_services() = ui_services_default();
    appl_table_reset();
    appl_history = ApplHistory{};
    appl_current_set(APPL_IDLE);
    menu_reset();
    note_reset();
    softnote_reset();
    status_reset();
    messages_reset();
    messages_install();
    msg_hooks_set({});
    msg_name_hooks_set({});
    sim_image_reset();
    sim_file_dir_set(dir_.string());
    sim_sim_reset();
    sim_info_reset();
    sim_read();
    SimHooks sim;
    sim.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      posted.push_back({code, a, b, c});
    };
    sim_hooks_set(sim);
    DdiHooks ddi;
    ddi.ui_event_post = sim.ui_event_post;
    ddi_hooks_set(ddi);
    SmsServerHooks h;
    h.ui_event_raise = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      ui_event_raise(ui_event_word(code, count), a, b, c);
    };
    h.ui_word_get = [](int n) { return ui_word(n); };
    h.sms_application_state = [] { return std::uint16_t{6}; };
    // The real chat reply check: it takes only the open chat's partner's texts.
    h.decoders = {nullptr, nullptr, [](std::uint8_t* copy) { return chat_reply_check(copy) == 1; }};
    sms_server_hooks_set(h);
    SmsArrivalHooks arrival;
    arrival.chat_partner_number = chat_partner_number;
    sms_arrival_hooks_set(arrival);
    sms_send_reset();
    sms_send_hooks_set([](const std::uint8_t* r) { submitted.emplace_back(r, r + SMS_SUBMIT_RECORD_SIZE); });
    sms_client_init();
    sim_sms_init();
    pump();
    ASSERT_TRUE(sms_client_ready());
  }
  void TearDown() override {
    pump();
    query_close();
    if (editor_is_open()) editor_close(0);
    messages_reset();
    menu_reset();
    note_reset();
    softnote_reset();
    sms_server_reset();
    sms_arrival_hooks_set({});
    ddi_reset();
    sim_sim_reset();
    sim_image_reset();
    os_timer_stop(MSG_RETRY_TIMER);
    win_reset();
    std::filesystem::remove_all(dir_);
  }

  // Runs every queued event, bounded.
  static void pump() {
    for (int n = 0; n < 20000; ++n) {
      if (!posted.empty()) {
        const Posted e = posted.front();
        posted.pop_front();
        if (const char* name = server_name(e.code)) sms_server_call(name, e.a, e.b, e.c);
        continue;
      }
      const std::uint16_t code = ui_event_ring_next();
      if (code == UI_QUEUE_EMPTY) return;
      run(code);
    }
    FAIL() << "events kept coming";
  }
  static void run(std::uint16_t code) {
    seen.push_back(code);
    const auto& arg = UiEventArgs.arg;
    if (const char* name = server_name(code)) {
      sms_server_call(name, arg[0], arg[1], arg[2]);
      return;
    }
    const std::uintptr_t a = arg[0], b = arg[1];
    // The query stage comes before the applications, as in the UI task's chain.
    if (query_is_open() && query_event(code) == UI_EVENT_NONE) return;
    const std::uint16_t r = appl_manager(code);
    if (r != code) return;
    if (router_msg_event(code) && messages_router_call("msg_event", code, a, b)) return;
    if (code == 3050 && messages_router_call("msg_sms_text_received", a, b, 0)) return;
    if (messages_router_call("appl_service_event", code, a, b)) return;
    if (carries_record(code)) os_mem_free(reinterpret_cast<void*>(a));
    if (code == 3101) os_mem_free(reinterpret_cast<void*>(b));
  }
  // An event raised as the UI task would take it, then everything it leads to.
  static void event(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    ui_event_raise(ui_event_word(code, 3), a, b, c);
    pump();
  }
  // What the user typed into the open query, then OK.
  static void type(const char* text) {
    std::uint8_t* buffer = query_text_get();
    ASSERT_NE(buffer, nullptr) << "no query open";
    std::strcpy(reinterpret_cast<char*>(buffer), text);
    event(MSG_QUERY_ACCEPT);  // the OK softkey, which the query turns into its completion
  }
  // The network's answer to the last submit: accepted, or refused with a cause record.
  static void network_accepts() {
    auto* ack = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ACK));
    std::memset(ack, 0, SMS_SEND_ACK);
    sms_indicate_mo_ack_ddi(ack);
    pump();
  }
  static void network_refuses(std::initializer_list<std::uint8_t> result) {
    auto* e = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ERROR));
    std::memset(e, 0, SMS_SEND_ERROR);
    std::copy(result.begin(), result.end(), e);
    sms_indicate_mo_error_ddi(e);
    pump();
  }
  // A received record delivered from the network.
  static void deliver(const std::vector<std::uint8_t>& record) {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
    std::memset(r, 0, SMS_RECORD_SIZE);
    std::memcpy(r, record.data(), std::min(record.size(), SMS_RECORD_SIZE));
    sms_indicate_mt_ddi(r);
    pump();
  }
  static bool note_up(std::uint8_t kind, std::uint16_t text) {
    for (std::size_t l = 0; l < Notes.levels; ++l)
      for (std::size_t p = 0; p < Notes.level[l].parts; ++p) {
        const NotePart& part = Notes.level[l].part[p];
        const auto* ref = static_cast<const std::uint8_t*>(part.data);
        if (part.kind == kind && ref != nullptr && ref[0] == 4 && ref[1] != 255 && (ref[1] << 8 | ref[2]) == text)
          return true;
      }
    return false;
  }
  static bool seen_event(std::uint16_t code) {
    return std::find(seen.begin(), seen.end(), code) != seen.end();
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

}  // namespace msg_test
