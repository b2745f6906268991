// Supplementary services typed in idle through the real emulator: a forwarding registration, a
// forwarding and a call-waiting interrogation reach the network simulation, whose sample
// answers show as notes and lists; an unknown string goes out as USSD, which nothing answers,
// so its waiting screen ends at the answer time-out. Every frame is matched against goldens
// that tools/images/ss_frames.py composes.
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sim_file.h"

#include "platform/servers/sim/sim_image.h"
#include "port/byte_order.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_0 = 10, KEY_HASH = 11, KEY_STAR = 12, KEY_SEND = 14, KEY_DOWN = 23, KEY_SOFT_LEFT = 25;
using remote_screen::read_file;

class SsRun : public remote_screen::RemoteScreen {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  // The string typed in idle, key by key, then SEND.
  void send_string(const std::string& text) {
    ASSERT_TRUE(frame_becomes("first_screen"));
    ASSERT_TRUE(phone_up());
    ASSERT_TRUE(trace_grows("UI_SIM_INIT_OK", 0)) << "no SIM start-up";
    std::this_thread::sleep_for(1s);
    char last = 0;
    for (char c : text) {
      const std::uint8_t k = c == '*' ? KEY_STAR : c == '#' ? KEY_HASH : c == '0' ? KEY_0 : static_cast<std::uint8_t>(c - '0');
      // A "*" right after another would turn it into "+": the second waits out the multi-tap
      // time-out, as the user does.
      if (c == '*' && last == '*') std::this_thread::sleep_for(2s);
      last = c;
      ASSERT_TRUE(tap(k));
      std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(tap(KEY_SEND));
  }
};

// The SIM's forwarding flags before the run: neither line forwarded (0x5 per line).
class SsRegisterRun : public SsRun {
 protected:
  void SetUp() override {
    SimImage image = sim_default_image();
    store_le16(image.data() + sim_field::CF_FLAGS, 0x0055);
    sim_file::write(emu_.dir(), image);
    SsRun::SetUp();
  }
  // The SIM's forwarding flags as the handset left them in its SIM file at a clean exit.
  std::uint16_t cf_flags_after_exit() {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    const std::string sim = read_file(emu_.dir() / "sim_init.sd");
    if (sim.size() < sim_field::CF_FLAGS + 2) return 0;
    return load_le16(reinterpret_cast<const std::uint8_t*>(sim.data()) + sim_field::CF_FLAGS);
  }
};

TEST_F(SsRegisterRun, ARegistrationOfForwardingIsConfirmedAndForwardsLine1) {
  send_string("**21*0123456789#");
  EXPECT_TRUE(frame_becomes("ss_note_forwarding_set"));
  // Once the note has gone, idle shows no digits: the answer cleared the typed string.
  EXPECT_TRUE(frame_becomes("first_screen"));
  EXPECT_EQ(trace_count("ussd_request:"), 0u) << "a service string went out as USSD";
  // The answer made line 1's flag active (0xA); the single line leaves line 2's alone.
  EXPECT_EQ(cf_flags_after_exit(), 0x005A);
}

// The simulation's list: one page per basic service; an entry with a number and a no-reply
// time offers both, and the number is the sample's.
TEST_F(SsRun, AForwardingInterrogationListsEachServiceAndShowsItsNumber) {
  send_string("*#21#");
  ASSERT_TRUE(frame_becomes("ss_forward_list_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "ss_forward_entry_menu")) << "Details";
  EXPECT_TRUE(key(KEY_SOFT_LEFT, "ss_note_forward_number")) << "Select on the number";
  EXPECT_EQ(trace_count("ussd_request:"), 0u) << "a service string went out as USSD";
}

TEST_F(SsRun, AWaitingInterrogationListsTheServicesItIsActiveFor) {
  send_string("*#43#");
  ASSERT_TRUE(frame_becomes("ss_waiting_list_1"));
  EXPECT_TRUE(key(KEY_DOWN, "ss_waiting_list_2"));
}

// The SIM's SEND SS "*#21#" (GSM 11.14, fed after SIM ready): the SIM gets the network's
// answer, and the result screen shows it to the user as for a typed string.
class SsSimtkRun : public SsRun {
 protected:
  void SetUp() override {
    const auto file = emu_.dir() / "simtk.txt";
    // SET UP MENU "Menu" with one item "On", then SEND SS of the interrogation.
    std::ofstream(file) << "D0 14 81 03 01 25 00 82 02 81 82 85 04 4D 65 6E 75 8F 03 01 4F 6E\n"
                           "D0 0F 81 03 01 11 00 82 02 81 83 89 04 81 BA 12 FB\n";
    emu_.set_env("Z7K4_SIMTK", file.string());
    SsRun::SetUp();
  }
};

TEST_F(SsSimtkRun, TheSimsInterrogationIsShownToTheUser) {
  ASSERT_TRUE(phone_up());
  EXPECT_TRUE(frame_becomes("ss_forward_list_1"));
  EXPECT_TRUE(trace_reaches("simtk_terminal_response: 8103011100820282818302000E\n", 1));
}

// GSM 7-bit packing of a text of the default alphabet's ASCII part, low bits first.
std::string packed_hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  unsigned bits = 0, acc = 0;
  for (unsigned char c : text) {
    acc |= (c & 0x7Fu) << bits;
    bits += 7;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) out.push_back(static_cast<std::uint8_t>(acc));
  std::string hex;
  for (std::uint8_t b : out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

// No USSD network stands behind the simulation: the request is traced as it goes out, the
// waiting screen stays, and the answer time-out of 30 seconds ends it with the failure note.
TEST_F(SsRun, AnUnknownStringGoesOutAsUssdAndEndsAtTheAnswerTimeOut) {
  send_string("*100#");
  EXPECT_TRUE(frame_becomes("ss_note_requesting"));
  const std::string traced = "ussd_request: coding 0F kind 2 length 5 data " + packed_hex("*100#") + "\n";
  EXPECT_TRUE(trace_reaches(traced, 1)) << traced;
  EXPECT_TRUE(frame_becomes("ss_waiting_exit")) << "the waiting screen under its Exit key";
  EXPECT_TRUE(frame_becomes("ss_note_request_failed"));
}

}  // namespace
