#include "platform/drivers/hw_kbd.h"

#include <gtest/gtest.h>

#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"

namespace {

// The key ports by name, with the code the driver reports for each.
struct Port {
  const char* name;
  std::uint8_t code;
};
constexpr Port kPorts[] = {
    {"KEY_1", 1},       {"KEY_2", 2},          {"KEY_3", 3},      {"KEY_4", 4},          {"KEY_5", 5},
    {"KEY_6", 6},       {"KEY_7", 7},          {"KEY_8", 8},      {"KEY_9", 9},          {"KEY_0", 10},
    {"KEY_HASH", 11},   {"KEY_STAR", 12},      {"KEY_POWER", 13}, {"KEY_SEND", 14},      {"KEY_END", 15},
    {"KEY_PLUS", 16},   {"KEY_MINUS", 17},     {"KEY_CLR", 18},   {"KEY_ALPHA", 22},     {"KEY_PREV", 23},
    {"KEY_NEXT", 24},   {"KEY_SOFT_LEFT", 25}, {"KEY_SOFT_RIGHT", 26}, {"KEY_ROLLER", 33},
};

class KbdLatch : public ::testing::Test {
 protected:
  void SetUp() override {
    esim_reset_all();
    kbd_reset();
    esim_build(esim_handset_config());
  }
  void TearDown() override {
    esim_reset_all();
    kbd_reset();
  }
  static void write(const char* name, std::uint8_t byte) {
    const std::uint16_t one = 1;
    const std::size_t index = hw_port_index(name);
    ASSERT_LT(index, hw_port_count()) << name;
    ASSERT_EQ(HWOutput(static_cast<EsimHandle>(index + esim_hw_handle_base()), &one, &byte), 0);
  }
};

TEST_F(KbdLatch, EachSubPortGivesItsCodeWhateverTheByte) {
  for (const Port& p : kPorts) {
    for (std::uint8_t byte : {std::uint8_t{1}, std::uint8_t{0x55}, std::uint8_t{0xFF}}) {
      write(p.name, byte);
      EXPECT_EQ(keyboard_port_read(), 0) << p.name;
      EXPECT_EQ(kbd_latch(), p.code) << p.name << " " << int(byte);
      EXPECT_TRUE(kbd_latch_changed(1, 2));
      std::uint8_t count = 0;
      EXPECT_EQ(kbd_latch_read(1, 2, &count).code, p.code);
      EXPECT_EQ(count, 1);
      write(p.name, 0);
      EXPECT_EQ(keyboard_port_read(), 1);
      EXPECT_EQ(kbd_latch_read(1, 2, &count).code, KEY_RECORD_NONE);
      EXPECT_EQ(keyboard_port_read(), 2);  // all up, already latched
      EXPECT_TRUE(kbd_latch_changed(1, 2));
      EXPECT_FALSE(kbd_latch_changed(1, 2));
    }
  }
}

TEST_F(KbdLatch, TheFirstKeyInSubPortOrderWins) {
  write("KEY_3", 3);
  write("KEY_SEND", 14);  // before KEY_3 in the port's order
  keyboard_port_read();
  EXPECT_EQ(kbd_latch(), KEY_SEND);
  write("KEY_SEND", 0);
  keyboard_port_read();
  EXPECT_EQ(kbd_latch(), 3);
}

TEST_F(KbdLatch, OtherArgumentPairsLeaveTheRecordAlone) {
  write("KEY_9", 9);
  keyboard_port_read();
  std::uint8_t count = 7;
  EXPECT_EQ(kbd_latch_read(1, 3, &count).code, KEY_RECORD_NONE);
  EXPECT_EQ(count, 7);
  EXPECT_FALSE(kbd_latch_changed(2, 2));
  EXPECT_TRUE(kbd_latch_changed(1, 2));
}

TEST(KbdRegisters, InterruptsEnableRaisesAndUnmasksTheKeyboard) {
  kbd_reset();
  EXPECT_EQ(kbd_registers().irq_mask & 1, 1);
  EXPECT_EQ(hw_kbd_interrupts_enable(), 1);
  EXPECT_EQ(kbd_registers().irq_request & 1, 1);
  EXPECT_EQ(kbd_registers().irq_mask & 1, 0);
  EXPECT_EQ(kbd_registers().scan[6], 32);
  kbd_reset();
}

}  // namespace
