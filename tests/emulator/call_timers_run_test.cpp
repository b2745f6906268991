// The call timers menu in the whole emulator. No menu entry reaches it, so Z7K4_APPL_START=20
// opens it at the first idle entry of each power-up. On a fresh handset the last call and all
// calls read 00:00:00. After a call the handset makes to partner 2 (555222, answered through
// Z7K4_PARTNER_BUTTONS as in calls_incoming_test.cpp), or one from partner 1 that SEND
// answers, the durations the call's end saved (last call, all calls, and dialled or received)
// are in the EEPROM the next power-up loads, the dialled call's number is in the dialled
// numbers' list, which SEND in idle opens, and the menu shows the last call's. Frames composed by
// tools/images/call_timers_frames.py.
#include "tests/emulator/partner_buttons.h"
#include "tests/emulator/remote_screen.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_record.h"
#include "tests/emulator/stored_pages.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t KEY_SEND = 14, KEY_END = 15, KEY_NEXT = 23, KEY_BACK = 26;
constexpr char kPartner1 = '1', kPartner2 = '2';  // their number ports hold "12345" and "555222"
// The per-line durations {hours, minutes, seconds} in EEPROM setting variables.
constexpr std::int32_t kLastCall = 1820, kReceived = 1821, kDialled = 1822, kAllCalls = 1823;
constexpr int kLongestComposedCall = 20;  // seconds: call_timers_frames.py's last frame
// The dialled numbers' list: a 39-byte record a slot in its store group.
constexpr std::uint8_t kDialledList = 21;
constexpr std::uint16_t kListSlots = 20;

// The numbers a recent-call list's records hold: a count byte, then two characters a byte,
// the first in the high nibble (0 '/', 1-9 the digits, 10 '0', 11 '*', 12 '#', 13 'p', 14 'w',
// 15 '+').
std::vector<std::string> stored_numbers(std::uint8_t group) {
  static const char kNibbles[] = "/1234567890*#pw+";
  std::vector<std::string> numbers;
  for (std::uint16_t slot = 0; slot < kListSlots; ++slot) {
    std::array<std::uint8_t, 39> r{};
    if (pmm_record_read(group, slot, 0, static_cast<std::int32_t>(r.size()), r.data()) != PMM_OK || r[0] == 0) continue;
    std::string number;
    for (std::size_t i = 0; i < r[0] && i < 30; ++i) {
      const std::uint8_t b = r[1 + i / 2];
      number += kNibbles[i % 2 == 0 ? b >> 4 : b & 0x0F];
    }
    numbers.push_back(number);
  }
  return numbers;
}

std::string frame_name(int entry, int seconds) {
  char name[40];
  std::snprintf(name, sizeof name, "call_timers_%d_%02d_%02d_%02d", entry, seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return name;
}

class CallTimersRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    partners_.use(emu_);
    emu_.set_env("Z7K4_APPL_START", "20");
    RemoteScreen::SetUp();
  }
  void press(char partner) const { partners_.press(partner); }
  // The first press registers the partner with the simulated network, which answers 2 s later:
  // the partner task's first two messages.
  ::testing::AssertionResult partner_registers(char partner) {
    if (!trace_reaches("Function=ServStateInterrupt", 1)) return ::testing::AssertionFailure() << "no registration";
    if (!trace_reaches("UI_SIM_INIT_OK", 1)) return ::testing::AssertionFailure() << "no SIM start-up";
    press(partner);
    if (!trace_reaches(kPartnerMessage, 2)) return ::testing::AssertionFailure() << "the partner did not register";
    return ::testing::AssertionSuccess();
  }
  // A clean exit, the line's durations read from the page files the next power-up loads, and
  // that power-up.
  ::testing::AssertionResult power_cycle(std::array<std::array<std::uint8_t, 3>, 4>& durations) {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    while (peer_.receive(0ms)) {
    }
    PhoneHeapCreate();
    stored_pages::load_pages(emu_.dir());
    const std::array<std::int32_t, 4> ids = {kLastCall, kReceived, kDialled, kAllCalls};
    bool read = true;
    for (std::size_t i = 0; i < ids.size() && read; ++i)
      read = ee_var_read(durations[i].data(), durations[i].size(), ids[i], {EE_PATH_INDEX, 0, 0});
    dialled_ = stored_numbers(kDialledList);
    pmm_task_link_set(nullptr);
    PhoneHeapDestroy();
    if (!read) return ::testing::AssertionFailure() << "the call timers cannot be read back";
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // The call, its connected screen shown, is held for 3 s and ended with END. Its duration
  // must lie between the connected screen and END (least) and the answer and the idle screen
  // after END (most), a second either way for the timers' one-second steps.
  ::testing::AssertionResult hold_and_end(Clock::time_point answered, Clock::time_point connected) {
    std::this_thread::sleep_for(3s);
    const Clock::time_point end_pressed = Clock::now();
    if (auto ended = key(KEY_END, "first_screen"); !ended) return ended;
    const Clock::time_point ended = Clock::now();
    using std::chrono::duration;
    least_ = static_cast<int>(std::floor(duration<double>(end_pressed - connected).count())) - 1;
    most_ = static_cast<int>(std::ceil(duration<double>(ended - answered).count())) + 1;
    std::this_thread::sleep_for(1s);
    return ::testing::AssertionSuccess();
  }
  // The power cycle reads the durations: the last call's (the result) as the call lasted, and
  // all calls the same after the first call.
  ::testing::AssertionResult durations_after_power_cycle(int* last) {
    if (auto cycled = power_cycle(durations_); !cycled) return cycled;
    *last = seconds(kLastCall);
    if (*last < least_ || *last > most_)
      return ::testing::AssertionFailure() << "the last call lasted " << *last << " s, not " << least_ << "-" << most_;
    if (seconds(kAllCalls) != *last) return ::testing::AssertionFailure() << "all calls: " << seconds(kAllCalls);
    if (*last > kLongestComposedCall) return ::testing::AssertionFailure() << "no frame composed for " << *last << " s";
    return ::testing::AssertionSuccess();
  }
  int seconds(std::int32_t variable) const {
    const auto& d = durations_[static_cast<std::size_t>(variable - kLastCall)];
    return d[0] * 3600 + d[1] * 60 + d[2];
  }
  std::array<std::array<std::uint8_t, 3>, 4> durations_{};  // 1820-1823 of line 1
  std::vector<std::string> dialled_;  // the dialled numbers' list as the next power-up has it
  int least_ = 0, most_ = 0;          // what the call's duration may be, in seconds
  static constexpr const char* kPartnerMessage = PartnerButtons::kMessage;
  PartnerButtons partners_;
};

TEST_F(CallTimersRun, ReadZeroOnAFreshHandsetAndTheDialledCallsDurationAfterACall) {
  ASSERT_TRUE(frame_becomes(frame_name(1, 0))) << "the last call on a fresh handset";
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(key(KEY_NEXT, frame_name(2, 0))) << "all calls on a fresh handset";
  ASSERT_TRUE(key(KEY_BACK, "first_screen"));
  // 555222 typed in idle and SEND; the network offers the call to partner 2 1.3 s after the
  // set-up (the partner task's third message) and the partner answers.
  ASSERT_TRUE(partner_registers(kPartner2));
  ASSERT_TRUE(key(5, "first_screen_digit"));
  for (std::uint8_t k : {5, 5, 2, 2, 2}) {
    ASSERT_TRUE(tap(k));
    std::this_thread::sleep_for(200ms);
  }
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(key(KEY_SEND, "calling_555222"));
  ASSERT_TRUE(trace_reaches(kPartnerMessage, 3)) << "the partner was never offered the call";
  const Clock::time_point answered = Clock::now();
  press(kPartner2);
  ASSERT_TRUE(frame_becomes("connected"));
  ASSERT_TRUE(hold_and_end(answered, Clock::now()));
  // SEND with nothing typed shows the dialled numbers, the most recent first.
  ASSERT_TRUE(key(KEY_SEND, "dialled_list_555222"));
  ASSERT_TRUE(key(KEY_BACK, "first_screen"));
  int last = 0;
  ASSERT_TRUE(durations_after_power_cycle(&last));
  EXPECT_EQ(seconds(kDialled), last) << "the dialled calls' duration";
  EXPECT_EQ(seconds(kReceived), 0) << "a dialled call counts nothing as received";
  EXPECT_EQ(dialled_, std::vector<std::string>{"555222"}) << "the dialled numbers' list";
  EXPECT_TRUE(frame_becomes(frame_name(1, last))) << "the next power-up shows the last call's duration";
}

// Partner 1 calls in and SEND answers: the call is timed as received.
TEST_F(CallTimersRun, TimeAnAnsweredCallAsReceived) {
  ASSERT_TRUE(frame_becomes(frame_name(1, 0)));
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(key(KEY_BACK, "first_screen"));
  ASSERT_TRUE(partner_registers(kPartner1));
  press(kPartner1);
  ASSERT_TRUE(frame_becomes("incoming_12345"));
  const Clock::time_point answered = Clock::now();
  ASSERT_TRUE(key(KEY_SEND, "connected"));
  ASSERT_TRUE(hold_and_end(answered, Clock::now()));
  int last = 0;
  ASSERT_TRUE(durations_after_power_cycle(&last));
  EXPECT_EQ(seconds(kReceived), last) << "the received calls' duration";
  EXPECT_EQ(seconds(kDialled), 0) << "an answered call counts nothing as dialled";
  EXPECT_TRUE(dialled_.empty()) << "an answered call is no dialled number";
  EXPECT_TRUE(frame_becomes(frame_name(1, last)));
}

}  // namespace
