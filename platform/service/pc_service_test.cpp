// The service task with the real router on a stepped tick; a scripted PC on the serial bus
// sends instruction frames and reads the replies the bus hardware transmits.
#include "platform/service/pc_service.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/drivers/ddi.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/hw_services.h"
#include "platform/drivers/power_up.h"
#include "platform/link/link_test_fixture.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_test_dir.h"
#include "platform/service/pc_link.h"
#include "platform/router/router.h"

namespace {

using namespace link_test;

// The PC's device number on the bus. bus_record sorts by it: frames addressed to it go into the
// record, the others to the second handset. The 5 given to run_in is a kernel task and has nothing
// to do with it.
constexpr std::uint8_t kPc = 5;

// Appended as the last byte, this makes the XOR over the whole frame 0. For an empty input it is
// 0.
std::uint8_t xor_of(const Bytes& b) {
  std::uint8_t x = 0;
  for (std::uint8_t v : b) x ^= v;
  return x;
}

// A request from the PC: {media, own device 0, PC, 64, length (big-endian), object 1, PC
// object 9, code, arguments}, then the bus's sequence byte and checksum.
Bytes request(const Bytes& code_and_args, std::uint8_t to = 0) {
  // The destination is 0 in normal use. While a copy sequence runs the handset answers to
  // ROUTER_DEVICE_TEST instead, so a test that talks to it then must pass that device.
  return msg(ZL_MEDIA_BUS, to, kPc, PC_RESOURCE, 1, 9, code_and_args);
}
// The order matters: the sequence byte goes in first so that the checksum covers it too. Tests
// that falsify a frame do so before this step, which leaves the checksum right and only the
// falsified field wrong.
Bytes on_bus(Bytes m, std::uint8_t seq) {
  m.push_back(seq);
  m.push_back(xor_of(m));
  return m;
}
// The reply as the PC reads it: {media, PC, 0, 64, n + 3 big-endian, 9, 1, code, data}.
Bytes reply(std::uint8_t code, const Bytes& data) {
  // The length counts the two object bytes and the code besides the data, hence the 3: three data
  // bytes give a length of 6.
  Bytes b = {ZL_MEDIA_BUS, kPc, 0, PC_RESOURCE, static_cast<std::uint8_t>((data.size() + 3) >> 8),
             static_cast<std::uint8_t>(data.size() + 3), 9, 1, code};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Filled by tasks of the kernel under test and read by the test body, so the mutex guards it. A
// test must let go of the mutex before it calls tick or ask: the hooks and the bus tap take the
// same one, and holding it would stall them.
struct Record {
  std::mutex mutex;
  std::vector<Bytes> bus;          // data frames on the bus, without sequence and checksum
  std::vector<Bytes> dsp;          // what task 3 received
  // UI events as a code and one of their arguments; the hook in SetUp chooses which argument is
  // kept.
  std::vector<std::pair<std::uint16_t, std::uintptr_t>> events;
  std::vector<std::uint8_t> resets, restarts;
  std::vector<std::string> drawn;
};
// A function-local static, because the hooks are plain function pointers and can capture nothing.
// It outlives each test, so SetUp has to empty it.
Record& rec() {
  static Record r;
  return r;
}
// The second handset of the copy sequence, on the bus as device 0 (and its test device 127).
struct SecondHandset {
  std::mutex mutex;
  // Makes it answer instruction 100 with 255, the reply for an unsupported code.
  bool refuse_link = false;
  // Makes its text of type 18 differ from this handset's by one extra character.
  bool other_package = false;
  // Sent back as the third data byte of the answer to instruction 204; 1 plays a handset in
  // service mode.
  std::uint8_t mark = 0;
  std::uint8_t silent_at = 0;  // an instruction code or server resource it does not answer
  // Frames in the order they arrived, including the one it then leaves unanswered.
  std::vector<Bytes> heard;
  // SetUp leaves this counter alone, so the numbers run on from one test to the next.
  std::uint8_t seq = 0;
};
SecondHandset& peer() {
  static SecondHandset p;
  return p;
}

// Router task (the bus hardware's tap): answers what this handset asks of it.
void second_handset_hears(const Bytes& m) {
  std::uint8_t seq = 0;
  Bytes answer;
  {
    // The lock covers only the switches, the log and the sequence number. It ends before the
    // allocation and the send, so no kernel call is made with the mutex held.
    std::lock_guard<std::mutex> lock(peer().mutex);
    SecondHandset& p = peer();
    p.heard.push_back(m);
    // Byte 8 is the instruction code for resource 64. For a server resource it is simply the first
    // data byte, and there the resource itself selects silence.
    const std::uint8_t code = m[8];
    if (m[ZL_RESOURCE] == PC_RESOURCE) {
      // Zero means no silence, which works because no instruction the sequence sends here has code
      // 0.
      if (p.silent_at == code) return;
      Bytes data;
      switch (code) {
        case 100:
          if (p.refuse_link) {
            // Sender and receiver are swapped, and the requester's object becomes the target.
            // Filling the answer here also skips the common path below, which would put code 100
            // in front.
            answer = msg(ZL_MEDIA_BUS, m[2], m[1], PC_RESOURCE_COPY, m[7], 1, {255, 100});
            break;
          }
          // Link mode 0 and a check result of 1, followed by the same seven bytes this handset
          // gives in its own link control reply.
          data = {0, 1, 79, 13, 1, 1, 1, 93, 192};
          break;
        case 204: data = {6, 0, p.mark}; break;
        case 200: {
          // The text is taken from this handset itself, so both packages agree unless the test
          // asks otherwise. The zeroed buffer keeps strlen inside its bounds even if nothing was
          // written.
          char own[52] = {};
          const std::uint8_t r = hw_info_text_get(18, own, sizeof own);
          data = {18, r};
          data.insert(data.end(), own, own + std::strlen(own) + 1);
          // The ending 0 is overwritten with a letter and a new 0 follows, which makes the text
          // one character longer while it stays properly ended.
          if (p.other_package) data.back() = 'X', data.push_back(0);
          break;
        }
        // Recognisable bytes: the full copy test looks for the first three of them in this
        // handset's EEPROM at 336.
        case 106: data = {0xA1, 0xA2, 0xA3, 0xA4}; break;
        // Two big-endian sizes after the kind: 1 x 256 + 194 = 450 bytes in all, and 250 for a
        // chunk.
        case 175: data = {2, 1, 194, 0, 250}; break;
        default: data = Bytes(11, 0); break;
      }
      // Still empty unless the link was refused, so the refusal keeps its own code.
      if (answer.empty()) {
        data.insert(data.begin(), code);
        answer = msg(ZL_MEDIA_BUS, m[2], m[1], PC_RESOURCE_COPY, m[7], 1, data);
      }
    } else {
      if (p.silent_at == m[ZL_RESOURCE]) return;
      // A server request is answered on its own resource with its first two data bytes echoed.
      answer = msg(ZL_MEDIA_BUS, m[2], m[1], m[ZL_RESOURCE], m[7], 1, {m[8], m[9]});
    }
    seq = ++p.seq;
  }
  answer = on_bus(answer, seq);
  // The block comes from the kernel heap because its ownership passes to the router with the
  // message. A send that returns 0 did not hand it over, so it is freed here.
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(answer.size()));
  std::memcpy(block, answer.data(), answer.size());
  if (os_msg_send(ROUTER_TASK, reinterpret_cast<OsMessage>(block)) == 0) os_mem_free(block);
}

void bus_record(const std::uint8_t* f, std::size_t n) {
  // Acknowledgements are left out, since a test would otherwise find them among the replies. Both
  // the size and the resource byte must match, so a data frame of the same size is kept.
  if (n == BUS_ACK_BYTES && f[3] == BUS_FRAME_ACK) return;
  // Drops the sequence byte and the checksum, so that recorded frames compare directly with what
  // reply() builds.
  const Bytes m(f, f + n - 2);
  // Leaves before the record's mutex is taken; the second handset works under its own.
  if (m[ZL_RX_DEVICE] != kPc) return second_handset_hears(m);
  std::lock_guard<std::mutex> lock(rec().mutex);
  rec().bus.push_back(m);
}
// Task 3: the DSP test interface's receiver, keeping what it gets.
void dsp_sink() {
  for (;;) {
    auto* p = reinterpret_cast<std::uint8_t*>(os_msg_receive());
    // The size is that of the heap block, as the message is not asked for its length. The ramp
    // test therefore demands at least the bytes it reads, not an exact size.
    const std::size_t n = PhoneHeapSize(p);
    std::lock_guard<std::mutex> lock(rec().mutex);
    rec().dsp.emplace_back(p, p + n);
    // The receiving task owns the block; the record holds a copy.
    os_mem_free(p);
  }
}

// Runs the real router and service tasks on the test kernel, with the bus, the display and the
// resets replaced by recorders. Requests enter through the router just as frames from the bus do,
// and what comes back is read from the bus tap.
class Service : public LinkKernel {
 protected:
  void SetUp() override {
    LinkKernel::SetUp();
    {
      std::lock_guard<std::mutex> lock(peer().mutex);
      SecondHandset& p = peer();
      p.refuse_link = p.other_package = false;
      p.mark = p.silent_at = 0;
      p.heard.clear();
    }
    {
      std::lock_guard<std::mutex> lock(rec().mutex);
      Record& r = rec();
      r.bus.clear();
      r.dsp.clear();
      r.events.clear();
      r.resets.clear();
      r.restarts.clear();
      r.drawn.clear();
    }
    // Empty reporters keep the storage layer's messages out of the test; TearDown puts null back.
    pmm_report_set([](const char*) {}, [](const char*) {});
    // Each test starts on an erased EEPROM. Several rely on it: byte 346 reads 0xFF, the product
    // records are unset, and startup check 12 fails until a calibration word is written.
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pc_service_reset();
    pc_service_state_reset();
    power_reset();
    hw_services_reset();
    HwServiceHooks hw;
    hw.ee_read = ee_read;
    hw.ee_write = ee_write;
    hw_services_hooks_set(hw);
    DdiHooks ddi;
    ddi.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
      std::lock_guard<std::mutex> lock(rec().mutex);
      // Code 1706 carries its value in the first argument and is kept by that; other codes are
      // kept by their second. So 1706 with 5 is stored as {1706, 5}, and code 2400 shows up as
      // {2400, 0xFFFF}.
      rec().events.push_back({code, code == 1706 ? a : b});
    };
    ddi_hooks_set(ddi);
    PcServiceHooks hooks;
    // Notes the reason and returns, so the service goes on running after a reset and the test can
    // look at the state it left.
    hooks.phone_reset = [](std::uint8_t reason) {
      std::lock_guard<std::mutex> lock(rec().mutex);
      rec().resets.push_back(reason);
    };
    hooks.phone_restart = [] {
      std::lock_guard<std::mutex> lock(rec().mutex);
      // This hook is given no reason, so the one set at the moment of the call is read back and
      // kept.
      rec().restarts.push_back(reset_reason_get());
    };
    // Only the text is kept; the position is not checked.
    hooks.string_draw = [](const char* text, std::uint8_t, std::uint8_t) {
      std::lock_guard<std::mutex> lock(rec().mutex);
      rec().drawn.emplace_back(text);
    };
    // The fill tells the pages apart: page 3 comes out as 96 bytes of 0x13.
    hooks.page_read = [](std::uint8_t* out, int page) { std::memset(out, 0x10 + page, 96); };
    hooks.chunk_first = [](std::uint32_t tag, PcChunk* out) {
      // Static because the chunk hands out a pointer to the records, which must stay valid after
      // the hook returns. Three records of 16 bytes hold 0 to 47, so record 1 starts with 16.
      static const Bytes records = [] {
        Bytes r;
        for (int i = 0; i < 3 * 16; ++i) r.push_back(static_cast<std::uint8_t>(i));
        return r;
      }();
      // The tag is compared as a big-endian number, so its letters stand in the request in reading
      // order. Other tags leave the output untouched.
      if (tag != load_be32(reinterpret_cast<const std::uint8_t*>("TEXT"))) return false;
      out->kind = 1;
      out->after = {1, 2, 3, 4, 5, 6, 7, 8};
      out->records = records.data();
      out->record_count = 3;
      return true;
    };
    pc_service_hooks_set(hooks);

    link_reset();
    bus_reset();
    router_task_reset();
    RouterHooks router;
    link_router_hooks_fill(router);
    router_hooks_set(router);
    // The real tasks take their places in the kernel's table, while the DSP's place gets a script.
    // Both must happen before start(), as must the hooks above.
    table_[ROUTER_TASK] = {router_task, 18800, 12, 40, 20, 0};
    table_[PC_SERVICE_TASK] = {service_task, 56600, 15, 12, 2, 0};
    os_test::harness().scripts[PC_DSP_TASK] = dsp_sink;
    start({PC_DSP_TASK, 5, ROUTER_TASK, PC_SERVICE_TASK});
    // Frames sent before this point are not recorded.
    bus_tap_set(bus_record);
  }
  void TearDown() override {
    // The tap goes first and the hooks last: until the kernel is down, a task may still transmit
    // or call a hook.
    bus_tap_set(nullptr);
    LinkKernel::TearDown();
    pc_service_hooks_set({});
    hw_services_hooks_set({});
    ddi_hooks_set({});
    pmm_report_set(nullptr, nullptr);
  }

  // The PC sends one request; the replies that came back over the bus.
  std::vector<Bytes> ask(const Bytes& code_and_args, std::uint8_t to = 0) { return ask_frame(request(code_and_args, to)); }
  // Empties the bus record, posts one frame to the router from task 5 and returns a copy of what
  // the PC was sent by the time run_in came back. Replies left over from earlier are lost here.
  // Frames to the second handset are not in the result; they are in its own log.
  std::vector<Bytes> ask_frame(const Bytes& m) {
    {
      std::lock_guard<std::mutex> lock(rec().mutex);
      rec().bus.clear();
    }
    // Each frame gets the next sequence number, so two equal requests in a row still differ on the
    // bus.
    const Bytes f = on_bus(m, ++seq_);
    // The frame is captured by value because the lambda runs in another task.
    run_in(5, [f] { post_copy(ROUTER_TASK, f); });
    std::lock_guard<std::mutex> lock(rec().mutex);
    return rec().bus;
  }
  std::vector<std::pair<std::uint16_t, std::uintptr_t>> events() {
    std::lock_guard<std::mutex> lock(rec().mutex);
    return rec().events;
  }
  std::uint8_t seq_ = 0;
  pmm_test::TempDir dir_;
};

TEST_F(Service, InstructionsAnswerThePc) {
  run_in(5, [] {
    // Counters are numbered from 1, so index 48 is counter 49 and index 49 is counter 50, the last
    // of the RAM set. Asking for ten from 49 therefore returns two, each low byte first.
    for (int i = 0; i < 7; ++i) pc_stat_counters()[48] = static_cast<std::uint16_t>(0x1234);
    pc_stat_counters()[49] = 0xABCD;
  });
  std::uint8_t persistent[120];
  // The 120 bytes are 60 counters of 16 bits. A request for all 60 is cut to 56, which is 112
  // bytes, and the bytes 0 to 111 show that it starts at the first.
  for (int i = 0; i < 120; ++i) persistent[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(ee_var_write(persistent, sizeof persistent, PC_PERSISTENT_COUNTERS));
  Bytes sixty_counters = {1, 1, 56};
  for (int i = 0; i < 112; ++i) sixty_counters.push_back(static_cast<std::uint8_t>(i));
  Bytes page3 = {3, 1, 96};
  page3.insert(page3.end(), 96, 0x13);
  // Found flag, tag, kind, the 8 bytes after it, first record 1 and a count of 2: 19 bytes before
  // the records. Four records were asked for from record 1 of three, so only records 1 and 2
  // exist.
  Bytes chunk = {1, 'T', 'E', 'X', 'T', 0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2};
  for (int r = 1; r < 3; ++r)
    for (int i = 0; i < 16; ++i) chunk.push_back(static_cast<std::uint8_t>(r * 16 + i));
  // The reply keeps the size of the four records asked for, with zeros in place of the missing
  // two: 4 x 16 + 19 = 83 bytes.
  chunk.resize(4 * 16 + 19);
  Bytes no_chunk = {0, 'F', 'O', 'N', 'T'};
  // A chunk that is not found still gets a reply of full size, 2 x 16 + 19 = 51 bytes, with the
  // found flag 0 and the tag echoed.
  no_chunk.resize(2 * 16 + 19);
  no_chunk[17] = 0;
  const std::string version = "V 05.04\n27-11-02\nKXR-2\n(c) Orvel\n";
  Bytes version_reply = {1, 0};
  version_reply.insert(version_reply.end(), version.begin(), version.end());
  version_reply.push_back(0);
  struct Case {
    const char* what;
    Bytes request;
    // A list, so that a case can also demand that nothing is sent back, as 114 does while its flag
    // is off.
    std::vector<Bytes> replies;
  } cases[] = {
      {"115 RAM set from 49", {115, 2, 49, 10}, {reply(115, {2, 49, 2, 0x34, 0x12, 0xCD, 0xAB})}},
      {"115 persistent set", {115, 1, 1, 60}, {reply(115, sixty_counters)}},
      {"115 first 0", {115, 2, 0, 5}, {reply(115, {2, 0, 0})}},
      {"115 unknown set", {115, 4, 1, 5}, {reply(115, {4, 1, 0})}},
      {"175 kind 2", {175, 2, 0, 0}, {reply(175, {2, 1, 194, 0, 250})}},
      {"175 kind 3", {175, 3, 0, 0}, {reply(175, {3, 0x0D, 0x0A})}},
      {"175 chunk 2", {175, 0, 0, 2}, {reply(175, {254})}},
      {"172 page 3", {172, 3}, {reply(172, page3)}},
      {"172 page 8", {172, 8}, {reply(255, {172})}},
      {"141", {141}, {reply(141, {128})}},
      {"117", {117}, {reply(255, {117})}},
      {"126 unfilled", {126}, {reply(126, Bytes(53, 0))}},
      {"167 capability", {167}, {reply(167, {0, 0x48, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
      {"153 text chunk", {153, 'T', 'E', 'X', 'T', 1, 4}, {reply(153, chunk)}},
      {"153 no chunk", {153, 'F', 'O', 'N', 'T', 0, 2}, {reply(153, no_chunk)}},
      {"200 version", {200, 1}, {reply(200, version_reply)}},
      {"200 unknown", {200, 99}, {reply(200, {99, 3, 0})}},
      {"204 other type", {204, 5}, {reply(204, {5, 3})}},
      {"204 mark", {204, 6}, {reply(204, {6, 0, 0})}},
      {"114 no reply", {114}, {}},
      {"128 loop above 9", {128, 12}, {reply(128, {0})}},
      {"158 record 7", {158, 7}, {reply(158, {7, 10})}},
      {"110 unsupported", {110, 1}, {reply(255, {110})}},
      {"99 unknown", {99}, {reply(255, {99})}},
  };
  // No link control is sent first: these codes are served as the service starts, until a closing
  // type shuts the link.
  for (const Case& c : cases) EXPECT_EQ(ask(c.request), c.replies) << c.what;
}

TEST_F(Service, AClosedLinkServesOnlyItsFewCodes) {
  // A link control of a closing type; its reply carries the link mode (3 after the cleared
  // block) and the checks' result.
  const auto closed = ask({100, 7});
  // Stops the test here if there is no reply, as the next line reads the first element.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], reply(100, {3, 0, 79, 13, 1, 1, 1, 93, 192}));
  // A refused code comes back as 255 with the code itself as data, the same reply an unknown
  // instruction gets.
  EXPECT_EQ(ask({104}), std::vector<Bytes>{reply(255, {104})});
  EXPECT_EQ(ask({175, 2, 0, 0}), std::vector<Bytes>{reply(175, {2, 1, 194, 0, 250})});
  EXPECT_EQ(ask({141}), std::vector<Bytes>{reply(255, {141})});
  // Type 1 opens it and starts the time base.
  EXPECT_EQ(ask({100, 1}).size(), 1u);
  EXPECT_EQ(os_timer_state(PC_T_TIME_BASE), OS_TIMER_ARMED);
  EXPECT_TRUE(pc_service_flags() & PC_FLAG_LINK_OPEN);
  const auto adc = ask({104});
  ASSERT_EQ(adc.size(), 1u);
  // Nine bytes up to and including the code, then 17 of data.
  EXPECT_EQ(adc[0].size(), 9u + 17u);
  EXPECT_EQ(adc[0][9], 8);
}

TEST_F(Service, LinkControlRestartsWithItsReason) {
  // The reason is read from the restart hook. Since that hook only takes a note, the same service
  // can be sent the next type right away.
  struct Case {
    std::uint8_t type, reason;
  } cases[] = {{3, 102}, {4, 15}, {10, 15}};
  for (const Case& c : cases) {
    const auto r = ask({100, c.type});
    ASSERT_EQ(r.size(), 1u) << int(c.type);
    EXPECT_EQ(r[0][9], 3) << "link mode";
    std::lock_guard<std::mutex> lock(rec().mutex);
    ASSERT_FALSE(rec().restarts.empty());
    EXPECT_EQ(rec().restarts.back(), c.reason);
  }
  EXPECT_EQ(rec().restarts.size(), 3u);
  EXPECT_TRUE(pc_service_flags() & PC_FLAG_LINK_OPEN) << "every type opens it; 4 closed it before 10";
}

TEST_F(Service, HostileLengthsAreRefusedWithoutChange) {
  // With the checksum already matching, a handler that merely stores it again changes nothing. A
  // difference found at the end is therefore a real write.
  ASSERT_TRUE(ee_checksum_store());
  std::uint8_t before[EE_IMAGE_SIZE];
  ASSERT_TRUE(ee_read(0, before, EE_IMAGE_SIZE));
  struct Case {
    const char* what;
    Bytes request;
    Bytes reply;
  } cases[] = {
      // 118: the inner length b10 reaches past the request.
      {"118 kind 2", {118, 2, 40, 112, 5}, reply(255, {118})},
      // 179: a record longer than what follows.
      {"179 write", {179, 1, 0, 0, 50, 1, 2, 3}, reply(179, {1, 1, 10})},
      // 213: data shorter than the length asked.
      {"213 EEPROM", {213, 1, 0, 0, 1, 4, 4, 9, 9}, reply(213, {1, 0, 0, 1, 4, 0})},
      {"213 area 3", {213, 3, 0, 0, 1, 0, 1, 7}, reply(213, {3, 0, 0, 1, 0, 0})},
      {"213 setting past its end", {213, 5, 0x01, 0x01, 0, 120, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, reply(213, {5, 1, 1, 0, 120, 0})},
      {"137 short", {137, 15, 1}, reply(255, {137})},
      {"107 short", {107, 1, 2}, reply(255, {107})},
      {"175 write short", {175, 1, 0, 0, 1, 2, 3}, reply(175, {254})},
      {"115 no arguments", {115}, reply(255, {115})},
      {"101 short", {101, 1}, reply(255, {101})},
      {"127 without its ramp", {127, 1, 2, 3}, reply(255, {127})},
      {"120 message past the table", {120, 0, 1, 2, 200, 0}, reply(255, {120})},
      // 160: the tone's data reaches past the request; b10 not 0; a record past the last.
      {"160 data past the request", {160, 0, 0, 0, 0x01, 0x2E, 0, 1, 5, 6, 7}, reply(160, {0, 10})},
      {"160 b10 not 0", {160, 0, 3, 0, 0, 4, 0, 1, 5, 6}, reply(160, {0, 3})},
      {"160 record 7", {160, 7, 0, 0, 0, 3, 0, 1, 5}, reply(160, {7, 10})},
      // 159: a logo of 72 by 14 needs 126 bitmap bytes; three came.
      {"159 bitmap past the request", {159, 0, 2, 4, 4, 72, 14, 1, 2, 3}, reply(159, {10})},
      {"159 b9 not 0", {159, 4, 2, 4, 4, 1, 1, 0}, reply(159, {4})},
  };
  // Every case must give exactly one reply. For 213 the last byte is the count stored: setting 257
  // is 120 bytes long, so offset 120 leaves no room and the count is 0.
  for (const Case& c : cases) EXPECT_EQ(ask(c.request), std::vector<Bytes>{c.reply}) << c.what;
  std::uint8_t after[EE_IMAGE_SIZE];
  ASSERT_TRUE(ee_read(0, after, EE_IMAGE_SIZE));
  EXPECT_EQ(Bytes(before, before + EE_IMAGE_SIZE), Bytes(after, after + EE_IMAGE_SIZE));
  // A frame whose length claims more than arrived never reaches the service.
  Bytes lying = request({115, 2, 1, 5});
  // Only the low length byte is falsified, from 6 to 200. The bus checksum is computed afterwards
  // and is right, so it is the length alone that gets the frame dropped.
  lying[ZL_LENGTH + 1] = 200;
  EXPECT_TRUE(ask_frame(lying).empty());
}

TEST_F(Service, MemoryAccessStaysInsideEachIdentifier) {
  // Reads the EEPROM directly, so a write made by an instruction is not checked through another
  // instruction.
  auto field = [](std::uint16_t at, std::size_t n) {
    Bytes b(n);
    EXPECT_TRUE(ee_read(at, b.data(), static_cast<std::uint16_t>(n)));
    return b;
  };
  // The record at 342 is 4 bytes: a write of 6 is cut to 4; the checksum follows.
  EXPECT_EQ(ask({213, 1, 0, 0, 0x01, 0x06, 6, 1, 2, 3, 4, 5, 6}), std::vector<Bytes>{reply(213, {1, 0, 0, 1, 6, 4})});
  EXPECT_EQ(field(342, 5), (Bytes{1, 2, 3, 4, 0xFF})) << "346 untouched (erased)";
  std::uint16_t sum = 0;
  ASSERT_TRUE(ee_checksum_sum(&sum));
  // The stored checksum, low byte first, equals one computed afresh, which shows that the write
  // instruction updated it.
  EXPECT_EQ(load_le16(field(EE_CHECKSUM_AT, 2).data()), sum);
  // Area, the four address bytes, the count actually read, then the data. 112 bytes were asked for
  // and the record's 4 came.
  Bytes read = {1, 0, 0, 1, 6, 4, 1, 2, 3, 4};
  EXPECT_EQ(ask({212, 1, 0, 0, 0x01, 0x06, 112}), std::vector<Bytes>{reply(212, read)});
  // The bounds: the first and last identifiers, one outside each end.
  EXPECT_EQ(ask({212, 1, 0, 0, 0x00, 0xFF, 2}), std::vector<Bytes>{reply(212, {1, 0, 0, 0, 0xFF, 0})});
  // Identifiers 255 and 290 lie just outside the valid range of 256 to 289. Both answer with a
  // count of 0, not with 255.
  EXPECT_EQ(ask({212, 1, 0, 0, 0x01, 0x22, 2}), std::vector<Bytes>{reply(212, {1, 0, 0, 1, 0x22, 0})});
  EXPECT_EQ(ask({212, 1, 0, 0, 0x01, 0x00, 200}).at(0).size(), 9u + 6u + 28u) << "256: 28 bytes, cut";
  // Area 3: the ramp table of band 1, 64 bytes, read-only.
  const auto ramp = ask({212, 3, 0, 0, 0x01, 0x14, 112});
  ASSERT_EQ(ramp.size(), 1u);
  // The sixth data byte, at 9 + 5 = 14, is the count.
  EXPECT_EQ(ramp[0][14], 64);
  // Area 5: setting 257 (120 bytes) from offset 118: two bytes are left.
  EXPECT_EQ(ask({213, 5, 0x01, 0x01, 0, 118, 10, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9}),
            std::vector<Bytes>{reply(213, {5, 1, 1, 0, 118, 2})});
  std::uint8_t counters[120];
  ASSERT_TRUE(ee_var_read(counters, sizeof counters, PC_PERSISTENT_COUNTERS));
  // Ten bytes were sent and 120 - 118 = 2 fitted. Setting 257 is the persistent counter set, so
  // they land in its last counter.
  EXPECT_EQ(counters[118], 7);
  EXPECT_EQ(counters[119], 8);
  // An unknown area, an unknown setting.
  EXPECT_EQ(ask({212, 9, 0, 0, 1, 0, 4}), std::vector<Bytes>{reply(212, {9, 0, 0, 1, 0, 0})});
  EXPECT_EQ(ask({212, 5, 0xFF, 0xFF, 0, 0, 4}), std::vector<Bytes>{reply(212, {5, 0xFF, 0xFF, 0, 0, 0})});
}

TEST_F(Service, CountersByMessageAndTheirClear) {
  auto counter_msg = [](std::uint8_t set, std::uint8_t n) {
    // Counter messages use resource 116 and name the set and the counter in their last two bytes.
    // They get no reply, hence the empty results below.
    Bytes m = msg(ZL_MEDIA_BUS, 0, kPc, 116, 1, 9, {0, 50, set, n});
    return m;
  };
  // The persistent set is zeroed first, so that the single count below reads back as 1.
  const std::array<std::uint8_t, 120> zeros{};
  ASSERT_TRUE(ee_var_write(zeros.data(), zeros.size(), PC_PERSISTENT_COUNTERS));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ask_frame(counter_msg(2, 50)).empty());
  EXPECT_TRUE(ask_frame(counter_msg(1, 60)).empty());
  EXPECT_TRUE(ask_frame(counter_msg(2, 51)).empty()) << "past the set: nothing";
  EXPECT_EQ(ask({115, 2, 50, 1}), std::vector<Bytes>{reply(115, {2, 50, 1, 3, 0})});
  EXPECT_EQ(ask({115, 1, 60, 1}), std::vector<Bytes>{reply(115, {1, 60, 1, 1, 0})});
  // The clears number the sets differently from 115: kind 3 goes with counter 60 of the persistent
  // set, which 115 reads as set 1. Both counters are read back only after both clears.
  EXPECT_EQ(ask({116, 2, 0, 0}), std::vector<Bytes>{reply(116, {})});
  EXPECT_EQ(ask({116, 3, 60, 0}), std::vector<Bytes>{reply(116, {})});
  EXPECT_EQ(ask({115, 2, 50, 1}), std::vector<Bytes>{reply(115, {2, 50, 1, 0, 0})});
  EXPECT_EQ(ask({115, 1, 60, 1}), std::vector<Bytes>{reply(115, {1, 60, 1, 0, 0})});
}

TEST_F(Service, TheWatchShowsContactServiceAndResetsAfterFifteenFailures) {
  // A fresh EEPROM has no calibration: check 12 fails.
  EXPECT_EQ(pc_startup_slot(12), 12);
  EXPECT_FALSE(pc_service_flags() & PC_FLAG_CHECKS_PASSED);
  // The last watch failure sends a link control reply nobody asked for. This exchange makes it go
  // to the PC, where bus_record keeps it.
  ASSERT_EQ(ask({141}).size(), 1u);  // the PC is the return address
  // An expiry before the period is up (the coarse timer list serves early) does not count.
  run_in(5, [] { os_timer_start(PC_T_WATCH, 1); });
  tick(1);
  // The timer fired after one tick, which is less than the period, so the service only arms it
  // again.
  EXPECT_EQ(pc_watch_failures(), 0);
  EXPECT_EQ(os_timer_state(PC_T_WATCH), OS_TIMER_ARMED) << "waiting for the rest of the period";
  // 41 ticks are PC_WATCH_FIRST_TICKS, the length of the first period, so this expiry does count.
  run_in(5, [] { os_timer_start(PC_T_WATCH, 41); });
  tick(41);
  {
    std::lock_guard<std::mutex> lock(rec().mutex);
    EXPECT_EQ(rec().drawn, (std::vector<std::string>{"CONTACT", "SERVICE"}));
    EXPECT_TRUE(rec().resets.empty());
  }
  EXPECT_EQ(pc_watch_failures(), 1);
  // Thirteen more periods bring the count to 1 + 13 = 14, one short of the limit of 15.
  tick(13 * PC_WATCH_TICKS);
  EXPECT_EQ(pc_watch_failures(), 14);
  {
    std::lock_guard<std::mutex> lock(rec().mutex);
    EXPECT_TRUE(rec().resets.empty());
    // Emptied so that what is found after the last period was sent by that period alone.
    rec().bus.clear();
  }
  tick(PC_WATCH_TICKS);
  std::lock_guard<std::mutex> lock(rec().mutex);
  EXPECT_EQ(rec().resets, (std::vector<std::uint8_t>{PC_REASON_WATCH}));
  // Two texts for each of the 15 failures.
  EXPECT_EQ(rec().drawn.size(), 30u);
  EXPECT_TRUE(pc_surviving_block_valid()) << "checksummed before the reset";
  ASSERT_EQ(rec().bus.size(), 1u) << "the link control of type 2 answers";
  EXPECT_EQ(rec().bus[0][8], 100);
}

TEST_F(Service, TheChecksumCheckFollowsTheEeprom) {
  // A matching checksum over an erased calibration word: still uncalibrated.
  ASSERT_TRUE(ee_checksum_store());
  run_in(5, [] { pc_service_start(); });
  EXPECT_EQ(pc_startup_slot(12), 12);
  // Anything but the erased value will do; the checks then take the word as calibrated.
  const std::uint8_t word[2] = {0x20, 0x03};
  ASSERT_TRUE(ee_write(EE_CALIBRATION_WORD, word, 2));
  ASSERT_TRUE(ee_checksum_store());
  run_in(5, [] { pc_service_start(); });
  EXPECT_EQ(pc_startup_slot(12), 0);
  EXPECT_EQ(pc_startup_slot(14), 14) << "no power-on: the DSP checks count as failed";
  // A changed byte outside the left-out word fails the checksum check again.
  const std::uint8_t b = 1;
  ASSERT_TRUE(ee_write(300, &b, 1));
  run_in(5, [] { pc_service_start(); });
  EXPECT_EQ(pc_startup_slot(12), 12);
}

// The warranty screen's records over the production fields: an erased handset has none set,
// a date is written once as its four digits and read back, and what is not a date is refused
// without touching the field the production tools read.
TEST_F(Service, ProductRecordsKeepTheirDatesInTheProductionFields) {
  char out[24];
  // 8 means that the field was not written yet, while 3 in the next line is for a record that does
  // not exist.
  for (std::uint8_t record : {1, 2, 3, 4}) EXPECT_EQ(product_record_read(record, out, sizeof out), 8) << int(record);
  EXPECT_EQ(product_record_read(5, out, sizeof out), 3);
  // Record 3 is the purchase date and lives in production field 2, which is why the read below
  // uses another number.
  ASSERT_EQ(product_record_write(3, "0305"), 0);
  ASSERT_EQ(product_record_read(3, out, sizeof out), 0);
  EXPECT_STREQ(out, "0305");
  EXPECT_EQ(product_record_read(2, out, sizeof out), 8) << "the other dates stay unset";
  char field[16];
  ASSERT_EQ(prod_data_read(2, field, sizeof field), 0);
  // The four digits are filled up with zeros to the field's eight. Reading the record gives back
  // the first four.
  EXPECT_STREQ(field, "03050000") << "the production tools see the date's digits";
  // A letter, one digit too few, one too many and no text at all. The check after the loop shows
  // that none of them reached the field.
  for (const char* bad : {"3a05", "030", "03051", ""}) EXPECT_EQ(product_record_write(4, bad), 3) << bad;
  EXPECT_EQ(product_record_read(4, out, sizeof out), 8);
  EXPECT_EQ(product_record_write(1, "0305"), 3) << "the serial number is the factory's";
  // The serial number can only be set through the production fields; the record reads it from
  // field 11 unchanged.
  ASSERT_EQ(prod_data_write(11, "SN-0042"), 0);
  ASSERT_EQ(product_record_read(1, out, sizeof out), 0);
  EXPECT_STREQ(out, "SN-0042");
}

// 121 gives the power and base words itself: the ramp message carries power x entry / 16384
// + base - 512 for each 16-bit entry of the band's ramp table (read back through area 3).
TEST_F(Service, TheRampMessageFollowsTheRampTable) {
  const auto table = ask({212, 3, 0, 0, 0x01, 0x0F, 64});
  ASSERT_EQ(table.size(), 1u);
  // The table follows nine bytes of header and six of area, address and count, so it starts at 15.
  const Bytes ramp(table[0].begin() + 15, table[0].end());
  ASSERT_EQ(ramp.size(), 64u);
  {
    std::lock_guard<std::mutex> lock(rec().mutex);
    rec().dsp.clear();
  }
  // The power of 24576 is 1.5 times 16384, so an entry of 16384 must come out as 24576 + 700 - 512
  // = 24764, and an entry of 0 as 188.
  const std::uint16_t power = 0x6000, base = 700;
  EXPECT_EQ(ask({121, power >> 8, power & 0xFF, base >> 8, base & 0xFF}), std::vector<Bytes>{reply(121, {})});
  std::lock_guard<std::mutex> lock(rec().mutex);
  ASSERT_EQ(rec().dsp.size(), 3u) << "start, ramp, end";
  const Bytes& m = rec().dsp[1];
  // Ten bytes of head and 32 entries of two bytes make 74.
  ASSERT_GE(m.size(), 74u);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 10), (Bytes{0, 2, 71, 112, 2, 2, 0, 35, 32, 0}));
  for (int i = 0; i < 32; ++i) {
    const long entry = ramp[2 * i] << 8 | ramp[2 * i + 1];
    // Multiplying before dividing keeps the fraction until the end, and the division then
    // truncates; the other order would give different values. The largest product, 24576 x 65535,
    // still fits a 32-bit long.
    const auto want = static_cast<std::uint16_t>(power * entry / 16384 + base - 512);
    EXPECT_EQ(m[10 + 2 * i] << 8 | m[11 + 2 * i], want) << i;
  }
}

TEST_F(Service, TheJavaAgentTakesItsArchiveOnlyFromThePeerThatOpenedTheLink) {
  // Other codes are served at this point, so the refusal comes from the missing peer and not from
  // a closed link.
  EXPECT_EQ(ask({190, 1, 1, 2, 3}), std::vector<Bytes>{reply(255, {190})}) << "no peer opened the link";
  ASSERT_EQ(ask({100, 1}).size(), 1u);
  EXPECT_EQ(ask({190, 1, 1, 2, 3}), std::vector<Bytes>{reply(190, {1})});
  EXPECT_EQ(ask({190, 9}), std::vector<Bytes>{reply(190, Bytes(97, 102))});
  // No file store runs here: nothing is written, and the reply says so.
  EXPECT_EQ(ask({190, 5, 4, 5}), std::vector<Bytes>{reply(190, {5, 0, 0, 0, 0})});
}

// Suite images built by hand from the record layout; every malformed one installs nothing.
TEST(SuiteImage, RecordsAreReadOnlyInsideTheImage) {
  // Builds one record with its path directly after the ten-byte head, hence the offset 10. The
  // sizes are written to the low bytes only, so they must stay below 256. A next offset of 0 ends
  // the list.
  auto record = [](const std::string& path, const Bytes& jad, const Bytes& jar, std::uint16_t next) {
    Bytes r = {0x55, 0xAA, 0, 10, 0, static_cast<std::uint8_t>(jad.size()), 0, static_cast<std::uint8_t>(jar.size()),
               static_cast<std::uint8_t>(next >> 8), static_cast<std::uint8_t>(next)};
    r.insert(r.end(), path.begin(), path.end());
    r.push_back(0);
    r.insert(r.end(), jad.begin(), jad.end());
    r.insert(r.end(), jar.begin(), jar.end());
    return r;
  };
  const Bytes first = record("/PMM/Java/MyApps/A", {'d'}, {'j', 'j'}, 0);
  Bytes two = record("/PMM/Java/MyApps/A", {'d'}, {'j', 'j'}, 0);
  // The next offset is set to the first record's own size, 10 + 18 + 1 + 1 + 2 = 32, which is
  // where the second record is appended.
  two[9] = static_cast<std::uint8_t>(two.size());
  const Bytes second = record("/PMM/Java/MyApps/B", {}, {'k'}, 0);
  two.insert(two.end(), second.begin(), second.end());
  std::array<PcSuiteRecord, PC_SUITES_MAX> out{};
  ASSERT_EQ(pc_suite_image_walk(two.data(), two.size(), out.data(), out.size()), 2u);
  EXPECT_STREQ(out[1].path, "/PMM/Java/MyApps/B");
  EXPECT_EQ(out[0].archive_bytes, 2u);
  // The results point into the image itself, so the image must live as long as they are used.
  EXPECT_EQ(out[0].archive[1], 'j');
  EXPECT_EQ(out[1].descriptor_bytes, 0u);
  // Most cases spoil one byte of a good record of 32 bytes: an archive length of 3 where 2 bytes
  // are left, a path offset of 200 or of 2, a next offset of 250. Cutting the image to 20 bytes
  // removes the 0 that ends the path.
  struct Case {
    const char* what;
    Bytes image;
  } bad[] = {
      {"empty", {}},
      {"no mark", [&] { Bytes b = first; b[0] = 0; return b; }()},
      {"archive past the end", [&] { Bytes b = first; b[7] = 3; return b; }()},
      {"path past the end", [&] { Bytes b = first; b[3] = 200; return b; }()},
      {"path inside the head", [&] { Bytes b = first; b[3] = 2; return b; }()},
      {"path without its end", Bytes(first.begin(), first.begin() + 20)},
      {"next past the end", [&] { Bytes b = first; b[9] = 250; return b; }()},
  };
  for (const Case& c : bad) EXPECT_EQ(pc_suite_image_walk(c.image.data(), c.image.size(), out.data(), out.size()), 0u) << c.what;
  // More records than the table holds: nothing.
  EXPECT_EQ(pc_suite_image_walk(two.data(), two.size(), out.data(), 1), 0u);
}

TEST_F(Service, TheDisplayTestRoutesKeysToThePcAndBack) {
  EXPECT_EQ(ask({211, 1, 0}), std::vector<Bytes>{reply(211, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
  // Route 2 holds while the display test runs; ending it must bring back route 1, or keys would
  // stay with the test.
  EXPECT_EQ(key_route_get(), 2);
  EXPECT_EQ(dev_power_state_get(), 2);
  EXPECT_EQ(ask({211, 2, 0}).size(), 1u);
  EXPECT_EQ(key_route_get(), 1);
}

TEST_F(Service, ATimedTestStopsEveryTimerAndEndsWithAReset) {
  // 500 ticks is longer than this whole test, so if the timer is no longer armed it was stopped
  // and did not simply run out.
  run_in(5, [] { os_timer_start(PC_T_TIME_BASE, 500); });
  EXPECT_EQ(ask({146, 0, 0, 0x09, 0x60, 0}), std::vector<Bytes>{reply(146, {0})});  // 2400 ms
  tick(2);
  EXPECT_NE(os_timer_state(PC_T_TIME_BASE), OS_TIMER_ARMED);
  EXPECT_EQ(os_timer_state(PC_T_TEST_END), OS_TIMER_ARMED);
  // The reset must come on the 102nd tick after the request and not before: 2 + 99 leave it
  // pending, and one more brings it.
  tick(99);
  {
    std::lock_guard<std::mutex> lock(rec().mutex);
    EXPECT_TRUE(rec().resets.empty());
  }
  tick(1);
  std::lock_guard<std::mutex> lock(rec().mutex);
  EXPECT_EQ(rec().resets, (std::vector<std::uint8_t>{PC_REASON_RESTART}));
}

using Events = std::vector<std::pair<std::uint16_t, std::uintptr_t>>;

TEST_F(Service, TheCopySequenceRunsThroughEveryStep) {
  // One request runs the whole sequence, because the second handset answers each step from within
  // the bus tap and so starts the next one.
  auto r = ask({100, 6});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][ZL_RESOURCE], PC_RESOURCE_COPY);
  EXPECT_EQ(r[0][9], 6) << "copy mode";
  // 1706 with 5 marks the start of the copy and with 0 its good end.
  EXPECT_EQ(events(), (Events{{1706, 5}, {1706, 0}}));
  EXPECT_EQ(pc_copy_step(), 0);
  EXPECT_EQ(pc_link_mode(), 2);
  EXPECT_EQ(router_own_device(), 0);
  std::vector<Bytes> heard;
  {
    // Copied out, so the checks below need no lock.
    std::lock_guard<std::mutex> lock(peer().mutex);
    heard = peer().heard;
  }
  // The fixed order: link control, mark, package, features, the servers, the test device.
  ASSERT_GE(heard.size(), 6u);
  // Sent to device 0 by 0x7F: during the copy this handset goes by the test device's number, and
  // the check above shows it is 0 again afterwards.
  EXPECT_EQ(Bytes(heard[0].begin(), heard[0].begin() + 10), (Bytes{ZL_MEDIA_BUS, 0, 0x7F, 64, 0, 4, 1, 1, 100, 2}));
  EXPECT_EQ(heard[1][8], 204);
  EXPECT_EQ(heard[2][8], 200);
  EXPECT_EQ(heard[3][8], 106);
  EXPECT_EQ(Bytes(heard[4].begin(), heard[4].end()), (Bytes{ZL_MEDIA_BUS, 0, 0x7F, 17, 4, 0, 0, 1, 0, 98}));
  EXPECT_EQ(heard.back()[ZL_RESOURCE], 112);
  EXPECT_EQ(heard.size(), 38u) << "every step but the own server's";
  std::uint8_t features[4] = {};
  ASSERT_TRUE(ee_read(336, features, 4));
  EXPECT_EQ(Bytes(features, features + 3), (Bytes{0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(pc_service_mark(), 0);
  // Copy mode again after the end: the mark is set.
  r = ask({100, 6});
  ASSERT_FALSE(r.empty());
}

TEST_F(Service, TheCopyEndsWithItsCode) {
  struct Case {
    const char* what;
    bool refuse, other;
    std::uint8_t mark, silent_at;
    // The second 1706 carries the end code: 3 for a refused link, 4 for another package, 1 for a
    // peer in service mode or one that stays silent.
    Events events;
  } cases[] = {
      {"the peer refuses the link control", true, false, 0, 0, {{1706, 5}, {1706, 3}}},
      {"another language package", false, true, 0, 0, {{1706, 5}, {1706, 4}}},
      {"the peer is in service mode", false, false, 1, 0, {{1706, 5}, {1706, 1}}},
      {"the peer is silent at resource 71", false, false, 0, 71, {{1706, 5}, {1706, 1}}},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(peer().mutex);
      peer().refuse_link = c.refuse;
      peer().other_package = c.other;
      peer().mark = c.mark;
      peer().silent_at = c.silent_at;
    }
    {
      std::lock_guard<std::mutex> lock(rec().mutex);
      rec().events.clear();
    }
    // The cases share one running service. Going back to mode 0 makes the next request a fresh
    // start and not a repeated copy mode, which would set the mark.
    run_in(5, [] { pc_link_mode_set(0); });
    ask({100, 6});
    if (c.silent_at) {
      EXPECT_NE(pc_copy_step(), 0) << c.what;
      // Only the step timer can end this wait. When it runs out, the failure is reported but the
      // step stays, unlike in the other cases; this case is the last, so none starts from what it
      // leaves.
      tick(PC_STEP_TICKS);
      EXPECT_NE(pc_copy_step(), 0) << c.what << ": the state is left as it is";
    } else {
      EXPECT_EQ(pc_copy_step(), 0) << c.what;
    }
    EXPECT_EQ(events(), c.events) << c.what;
  }
}

TEST_F(Service, CopyModeAgainSetsTheMark) {
  {
    std::lock_guard<std::mutex> lock(peer().mutex);
    peer().silent_at = 100;  // the copy waits at its first step
  }
  ask({100, 6});
  EXPECT_EQ(router_own_device(), ROUTER_DEVICE_TEST);
  // Addressed to the test device, because the waiting copy has changed this handset's own number.
  const auto r = ask({100, 6}, ROUTER_DEVICE_TEST);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(pc_service_mark(), 1);
  // No success or failure code follows the start. The repeated copy mode posts 2400 and then ends
  // the copy with 6.
  EXPECT_EQ(events(), (Events{{1706, 5}, {2400, 0xFFFF}, {1706, 6}}));
  // Marked: a new copy mode is refused with 255 as the third byte.
  run_in(5, [] { pc_link_mode_set(0); });
  // With the mode back at 0 this would count as a new copy, so it is the mark alone that causes
  // the refusal.
  const auto refused = ask({100, 6}, ROUTER_DEVICE_TEST);
  ASSERT_EQ(refused.size(), 1u);
  // Data begins at byte 9, so the third data byte is at 11.
  EXPECT_EQ(refused[0][11], 255);
  EXPECT_EQ(refused[0][ZL_RESOURCE], PC_RESOURCE_COPY);
}

}  // namespace
