#include "platform/drivers/asic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drivers/dsp_if.h"
#include "platform/kernel/os_mem.h"

namespace {

class Asic : public ::testing::Test {
 protected:
  void SetUp() override { asic_reset(); }
  void TearDown() override { asic_reset(); }
};

TEST_F(Asic, FieldWriteByMask) {
  struct Case {
    std::uint8_t offset, before;
    std::uint8_t mask, value;
    bool ok;
    std::uint8_t after, read_back;
  } cases[] = {
      {ASIC_TEST, 0x81, 0x0C, 3, true, 0x8D, 3},         // bits 2 and 3, the others kept
      {ASIC_TEST, 0xFF, 0x0C, 0, true, 0xF3, 0},
      {ASIC_TEST, 0x81, 0x0C, 0xFF, true, 0x8D, 3},      // bits past the mask are dropped
      {ASIC_TEST, 0x81, 0xFF, 0x42, true, 0x42, 0x42},   // whole byte
      {ASIC_TEST, 0x81, 0x00, 0x42, false, 0x81, 0},     // mask 0 does nothing
      {0xF5, 0x00, 0xF0, 0xA, true, 0xA0, 0xA},          // second bank
      {0xFF, 0x01, 0x80, 1, true, 0x81, 1},              // the second bank's last byte
  };
  for (const Case& c : cases) {
    asic_reg_set(c.offset, c.before);
    const auto id = static_cast<std::uint16_t>(c.offset << 8 | c.mask);
    EXPECT_EQ(asic_field_write(id, c.value), c.ok) << std::hex << id;
    EXPECT_EQ(asic_reg(c.offset), c.after) << std::hex << id;
    EXPECT_EQ(asic_field_read(id), c.read_back) << std::hex << id;
  }
  // The banks are apart: the second bank's first byte is not the first bank's.
  asic_reg_set(0xF4, 0x11);
  EXPECT_EQ(asic_reg(0xF3), 0);
}

std::vector<std::string> g_served;

TEST_F(Asic, McuDispatcherServesUnmaskedBitsLowestFirst) {
  g_served.clear();
  AsicHooks hooks;
  hooks.keyboard = [] { g_served.push_back("keyboard"); };
  hooks.power = [] { g_served.push_back("power"); };
  hooks.dsp = [] {
    g_served.push_back("dsp");
    asic_mcu_irq_raise(ASIC_IRQ_KEYBOARD);  // raised while served: served in the same call
  };
  asic_hooks_set(hooks);
  asic_reg_set(ASIC_MCU_IRQ_REQ, 0xFF);
  asic_reg_set(ASIC_MCU_IRQ_MASK, 1u << ASIC_IRQ_POWER);
  asic_reg_set(ASIC_CLOCK_CTRL, 0x08);
  asic_reg_set(ASIC_SYS_CTRL, 0x20);
  EXPECT_EQ(asic_irq_dispatch_mcu(), 1);
  EXPECT_EQ(g_served, (std::vector<std::string>{"keyboard", "dsp", "keyboard"}));
  // The masked power bit stays pending; the accessory bits mask themselves.
  EXPECT_EQ(asic_reg(ASIC_MCU_IRQ_REQ), 1u << ASIC_IRQ_POWER);
  EXPECT_EQ(asic_reg(ASIC_MCU_IRQ_MASK), (1u << ASIC_IRQ_POWER) | (1u << 5) | (1u << 6));
  EXPECT_EQ(asic_reg(ASIC_SYS_CTRL), 64);
  EXPECT_EQ(asic_reg(ASIC_CLOCK_CTRL), 0);  // audio clock bit cleared without its hold bit

  asic_reg_set(ASIC_CLOCK_CTRL, 0x18);
  asic_irq_dispatch_mcu();
  EXPECT_EQ(asic_reg(ASIC_CLOCK_CTRL), 0x18);
}

TEST_F(Asic, DspDispatcherAcknowledgesMailboxRunsTimersThenTheHardwareTimer) {
  static int timer_runs = 0;
  timer_runs = 0;
  AsicHooks hooks;
  hooks.kernel_timer = [] { ++timer_runs; };
  asic_hooks_set(hooks);
  asic_reg_set(ASIC_DSP_IRQ_REQ, 0x3E);
  asic_irq_dispatch_dsp();
  EXPECT_EQ(timer_runs, 2);                        // bits 4 and 5
  EXPECT_EQ(asic_reg(ASIC_DSP_IRQ_REQ), 0);
  EXPECT_EQ(asic_reg(ASIC_DSP_IRQ_MASK), 0x02);    // the mailbox masked

  // Nothing pending: the hardware timer counts while it runs.
  hw_counter2_set(10);
  hw_counter_start(2);
  EXPECT_EQ(asic_reg(ASIC_TIMER_CTRL), ASIC_TIMER_RUNNING | ASIC_TIMER_ENABLE);
  asic_irq_dispatch_dsp();
  EXPECT_EQ(hw_counter2_value(), 11u);
  hw_counter_stop(2);
  EXPECT_EQ(asic_reg(ASIC_TIMER_CTRL), ASIC_TIMER_STOPPED);
  asic_irq_dispatch_dsp();
  EXPECT_EQ(hw_counter2_value(), 11u);
}

TEST_F(Asic, CountersStopAtTheirEnds) {
  hw_counter2_set(HW_COUNTER2_LIMIT - 1);
  hw_counter1_load(2);
  hw_counter_start(1);
  hw_counter_start(2);
  hw_timer_interrupt();
  EXPECT_EQ(hw_counter2_value(), HW_COUNTER2_LIMIT);
  EXPECT_EQ(hw_counters_running(), 1);  // the stopwatch stopped at its limit
  EXPECT_EQ(asic_reg(ASIC_TIMER_CTRL) & ASIC_TIMER_STOPPED, 0);
  hw_timer_interrupt();
  EXPECT_EQ(hw_counter1_value(), 0);
  EXPECT_EQ(hw_counters_running(), 0);
  EXPECT_EQ(asic_reg(ASIC_TIMER_CTRL), ASIC_TIMER_STOPPED);
}

class Dsp : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool heap = [] {
      os_heap_init();
      return true;
    }();
    (void)heap;
    asic_reset();
    dsp_reset();
    dsp_if_start();
  }
  void TearDown() override {
    dsp_reset();
    asic_reset();
  }
};

TEST_F(Dsp, MessageWriteFillsTheInputRingAndWraps) {
  struct Case {
    std::uint16_t write_index;
    std::size_t length;
    bool ok;
    std::vector<std::pair<std::size_t, std::uint16_t>> words;
    std::uint16_t next;
  } cases[] = {
      {0, 3, true, {{0, 0x0301}, {1, 0x0102}, {2, 0x0300}}, 3},
      {80, 3, true, {{80, 0x0301}, {81, 0x0102}, {0, 0x0300}}, 1},  // wraps at word 82
      {81, 1, true, {{81, 0x0101}, {0, 0x0100}}, 1},
      {0, 160, true, {{0, 0xA001}}, 81},                             // 81 words: the most
      {0, 161, false, {}, 0},
      {0, 200, false, {}, 0},
  };
  std::uint8_t bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  for (const Case& c : cases) {
    dsp_if_start();
    dsp_word_set(DSP_IN_WRITE, c.write_index);
    asic_reg_set(ASIC_DSP_IRQ_MASK, 0xFF);
    asic_reg_set(ASIC_DSP_IRQ_REQ, 0);
    EXPECT_EQ(dsp_msg_write(c.length, bytes), c.ok) << c.length;
    for (auto [at, w] : c.words) EXPECT_EQ(dsp_word(at), w) << c.length << " word " << at;
    EXPECT_EQ(dsp_word(DSP_IN_WRITE), c.ok ? c.next : c.write_index) << c.length;
    EXPECT_EQ(asic_reg(ASIC_DSP_IRQ_REQ) & 2, c.ok ? 2 : 0);
    EXPECT_EQ(asic_reg(ASIC_DSP_IRQ_MASK) & 2, c.ok ? 0 : 2);
  }
}

TEST_F(Dsp, MessageReadWrapsAndNeverReadsPastTheRing) {
  EXPECT_EQ(dsp_msg_read(), nullptr);
  struct Case {
    std::uint16_t read, write, stored;
    std::vector<std::uint8_t> want;
    std::uint16_t next;
  } cases[] = {
      {130, 133, 2, {24, 2, 0, 2, 0xA0, 0x83, 0xA0, 0x84}, 133},
      {226, 130, 3, {24, 2, 0, 3, 0xA0, 0xE3, 0xA0, 0x80, 0xA0, 0x81}, 130},  // wraps after 227
      {140, 142, 50, {24, 2, 0, 1, 0xA0, 0x8D}, 142},                         // a count past the ring
  };
  for (const Case& c : cases) {
    for (std::size_t i = DSP_OUT_RING; i < DSP_OUT_RING + DSP_OUT_RING_WORDS; ++i)
      dsp_word_set(i, static_cast<std::uint16_t>(0xA000 + i));
    dsp_word_set(c.read, c.stored);
    dsp_word_set(DSP_OUT_READ, c.read);
    dsp_word_set(DSP_OUT_WRITE, c.write);
    std::uint8_t* m = dsp_msg_read();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(m, m + c.want.size()), c.want) << c.read;
    os_mem_free(m);
    EXPECT_EQ(dsp_word(DSP_OUT_READ), c.next);
  }
  EXPECT_EQ(dsp_msg_count(), 0u);
}

TEST_F(Dsp, RequestSlotsAndRegisterWritesRefusedWhileSlotTwoIsTaken) {
  EXPECT_TRUE(dsp_link_up());
  EXPECT_EQ(dsp_audio_reg_set(33, 0x1234, false), 1);
  EXPECT_EQ(dsp_word(DSP_REG_IMAGE + 33), 0x1234);
  EXPECT_EQ(dsp_audio_reg_set(8, 0x0567, false), 1);
  EXPECT_EQ(dsp_word(DSP_AUDIO_WORDS), 0x8567);
  EXPECT_EQ(dsp_audio_reg_set(50, 1, false), 0);
  EXPECT_TRUE(dsp_request_slot_set(2, 7));
  EXPECT_FALSE(dsp_request_slot_set(2, 8));
  EXPECT_EQ(dsp_word(DSP_SLOT2), 7);
  EXPECT_EQ(dsp_audio_reg_set(33, 0x4321, false), 0);
  EXPECT_EQ(dsp_word(DSP_REG_IMAGE + 33), 0x1234);
  EXPECT_TRUE(dsp_request_slot_set(1, 9));
  EXPECT_TRUE(dsp_request_slot_set(3, 9));
  EXPECT_EQ(dsp_word(DSP_SLOT3), 9);
}

TEST_F(Dsp, InterruptServiceHandsOutTheToneSequenceInChunks) {
  std::vector<std::uint16_t> seq(45);
  for (std::size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<std::uint16_t>(i + 1);
  dsp_tone_sequence_set(seq.data(), seq.size());
  EXPECT_EQ(dsp_tone_sequence_state(), 2);
  dsp_irq_service();  // the DSP has not asked
  EXPECT_EQ(dsp_word(DSP_TONE_CHUNK), 0);
  for (std::uint16_t first : {1, 21, 41}) {
    dsp_word_set(DSP_TONE_ASK, 1);
    dsp_irq_service();
    EXPECT_EQ(dsp_word(DSP_TONE_CHUNK), first);
  }
  EXPECT_EQ(dsp_tone_sequence_state(), 4);
  // A status word goes to task 4, which never runs: the post does not wait, the block is
  // released when it cannot be posted, and the word is taken.
  dsp_word_set(DSP_STATUS, 0x1234);
  dsp_irq_service();
  EXPECT_EQ(dsp_word(DSP_STATUS), 0);
  EXPECT_EQ(asic_reg(ASIC_MCU_IRQ_MASK) & (1u << ASIC_IRQ_DSP), 0);
  EXPECT_EQ(asic_reg(ASIC_DSP_IRQ_REQ) & 16, 16);
}

}  // namespace
