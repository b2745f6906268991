#include "platform/drivers/hw_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/drivers/asic.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/energy.h"
#include "platform/drivers/kelox.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"

namespace {

struct Shell {
  std::vector<int> vibra;
  std::vector<std::pair<std::string, std::string>> window;
  std::vector<std::pair<std::uint16_t, unsigned>> ui;
  std::array<std::uint8_t, 512> ee{};
};
Shell g;

class HwServices : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool heap = [] {
      os_heap_init();
      return true;
    }();
    (void)heap;
    g = Shell{};
    asic_reset();
    hw_services_reset();
    energy_reset();
    HwServiceHooks hooks;
    hooks.vibra = [](int ms) { g.vibra.push_back(ms); };
    hooks.window_write = [](const char* port, const char* text) { g.window.emplace_back(port, text); };
    hooks.ee_read = [](std::uint16_t a, void* out, std::uint16_t n) {
      if (a + n > g.ee.size()) return false;
      std::memcpy(out, g.ee.data() + a, n);
      return true;
    };
    hooks.ee_write = [](std::uint16_t a, const void* in, std::uint16_t n) {
      if (a + n > g.ee.size()) return false;
      std::memcpy(g.ee.data() + a, in, n);
      return true;
    };
    hw_services_hooks_set(hooks);
    EnergyHooks energy;
    energy.ui_event = [](std::uint16_t code, unsigned count, std::uintptr_t, std::uintptr_t) {
      g.ui.emplace_back(code, count);
    };
    energy_hooks_set(energy);
  }
  void TearDown() override {
    os_timer_stop(DEV_TIMER_VIBRA);
    os_timer_stop(DEV_TIMER_ACC_START);
    hw_services_reset();
    energy_reset();
    asic_reset();
  }
};

TEST_F(HwServices, VibraCodesAndTheEmulatorsShake) {
  struct Case {
    std::uint8_t code, level;
    bool ok;
    std::uint8_t reg;
    bool on;
    int ms;
  } cases[] = {
      {96, 17, true, 96 | 17, true, 170},
      {64, 0x3F, true, 64 | 0x1F, true, 310},  // the level keeps its five bits
      {32, 5, true, 32 | 5, false, 0},
      {0, 0, true, 0, false, 0},
  };
  for (const Case& c : cases) {
    g.vibra.clear();
    EXPECT_EQ(vibra_set(c.code, c.level), c.ok);
    EXPECT_EQ(asic_reg(ASIC_VIBRA), c.reg);
    EXPECT_EQ((asic_reg(ASIC_VIBRA_BUZZER) & ASIC_VIBRA_ON) != 0, c.on);
    EXPECT_EQ(g.vibra, std::vector<int>{c.ms});
  }
  g.vibra.clear();
  EXPECT_FALSE(vibra_set(1, 3));
  EXPECT_FALSE(vibra_set(128, 3));
  EXPECT_TRUE(g.vibra.empty());
}

TEST_F(HwServices, VibraLevelFromTheEmulatorsBatteryAndItsRecompensation) {
  EXPECT_EQ(vibra_millivolts(), 3100);
  vibra_on();
  EXPECT_EQ(asic_reg(ASIC_VIBRA), 96 | 17);
  EXPECT_EQ(os_timer_state(DEV_TIMER_VIBRA) != 0, true);
  vibra_recompensate();
  EXPECT_EQ(asic_reg(ASIC_VIBRA), 96 | 13);
  vibra_off();
  EXPECT_EQ(asic_reg(ASIC_VIBRA), 0);
  EXPECT_EQ(g.vibra, (std::vector<int>{170, 130, 0}));
}

TEST_F(HwServices, BuzzerDivider) {
  struct Case {
    std::uint16_t hz;
    std::uint16_t divider;
    bool on;
  } cases[] = {
      {2000, 13000, true},
      {4000, 6500, true},
      {397, 0xFFFF, true},   // (260000000 / 397 + 5) / 10 = 65491 still fits
      {396, 0xFFFF, true},   // would pass 16 bits: held at the largest
      {1, 0xFFFF, true},
      {0, 0, false},
  };
  for (const Case& c : cases) {
    const std::uint32_t exact = c.hz ? (260000000u / c.hz + 5) / 10 : 0;
    EXPECT_EQ(buzzer_set(c.hz, 7), 1);
    EXPECT_EQ(buzzer_divider(), exact <= 0xFFFF ? exact : c.divider) << c.hz;
    EXPECT_EQ(asic_reg(ASIC_BUZZER_DIV_LO) | asic_reg(ASIC_BUZZER_DIV_HI) << 8, buzzer_divider());
    EXPECT_EQ((asic_reg(ASIC_VIBRA_BUZZER) & ASIC_BUZZER_ON) != 0, c.on);
    EXPECT_EQ(asic_reg(ASIC_BUZZER_LEVEL), c.on ? 7 : 0);
  }
  ASSERT_FALSE(g.window.empty());
  EXPECT_EQ(g.window.front().first, "SIM_AUD_WINDOW");
}

TEST_F(HwServices, InfoTexts) {
  char buf[64];
  struct Case {
    std::uint8_t clock_mode;
    const char* want;
  } modes[] = {{0x00, "C-00"}, {0x25, "G-05"}, {0x3C, "D-12"}, {0xA1, "G-01"}, {0x40, " -00"}};
  for (const Case& c : modes) {
    asic_reg_set(ASIC_CLOCK_MODE, c.clock_mode);
    EXPECT_EQ(hw_info_text_get(12, buf, sizeof buf), HW_TEXT_OK);
    EXPECT_STREQ(buf, c.want);
  }
  EXPECT_EQ(hw_info_text_get(3, buf, sizeof buf), HW_TEXT_EMPTY);
  EXPECT_EQ(hw_info_text_get(4, buf, sizeof buf), HW_TEXT_UNKNOWN);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(hw_info_text_get(1, buf, 4), HW_TEXT_CUT);
  EXPECT_STREQ(buf, "V 0");
  EXPECT_EQ(hw_info_text_get(2, buf, sizeof buf), HW_TEXT_OK);
  EXPECT_STREQ(buf, "7A74");

  EXPECT_EQ(hw_code_set(5, "1234"), HW_TEXT_OK);
  EXPECT_EQ(hw_code_set(5, "12345"), HW_TEXT_CUT);
  EXPECT_EQ(hw_code_set(6, "1"), HW_TEXT_UNKNOWN);
  EXPECT_EQ(hw_info_text_get(5, buf, sizeof buf), HW_TEXT_OK);
  EXPECT_STREQ(buf, "1234");

  EXPECT_EQ(hw_info_text_set(9, "ABCDEFGHIJKLMN"), HW_TEXT_OK);
  EXPECT_EQ(hw_info_text_get(9, buf, sizeof buf), HW_TEXT_OK);
  EXPECT_STREQ(buf, "ABCDEFGHIJ");
  EXPECT_EQ(hw_info_text_set(7, std::string(51, 'x').c_str()), HW_TEXT_CUT);
  char imei[16];
  hw_imei_get(imei);
  EXPECT_EQ(std::strlen(imei), 15u);
}

TEST_F(HwServices, MosimPrintByTypeAndLength) {
  struct Case {
    std::uint8_t type;
    const char* format;
    std::size_t length;
    std::uint8_t result;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {1, "ui %u", 10, 1, {{"SIM_UI_WINDOW", "ui 5"}}},
      {3, "SET %u", 100, 1, {{"SIM_GRPH_WINDOW", "SET 5"}, {"fill_area", "SET 5"}}},
      {3, "GET %u", 10, 1, {{"SIM_GRPH_WINDOW", "GET 5"}}},
      {5, "t%u", 3, 1, {{"SIM_TRACE_WINDOW", "t5"}}},
      {9, "m%u", 3, 1, {{"SIM_MISC_WINDOW", "m5"}}},
      {1, "ui %u", 101, 0, {}},
  };
  for (const Case& c : cases) {
    g.window.clear();
    EXPECT_EQ(mosim_print(c.type, c.format, 5, c.length), c.result);
    EXPECT_EQ(g.window, c.want) << c.format;
  }
  // A value that formats past the buffer is cut, not written past it.
  g.window.clear();
  const std::string wide(150, 'w');
  mosim_print(1, wide.c_str(), 0, 10);
  ASSERT_EQ(g.window.size(), 1u);
  EXPECT_EQ(g.window[0].second.size(), MOSIM_PRINT_MAX - 1);
}

TEST_F(HwServices, FilterTableScalesToTheLargestMagnitudeAndLeavesZeroAtZero) {
  std::int8_t out[2 * AUDIO_FILTER_POINTS];
  audio_filter_table(0, 10, out);
  int largest = 0;
  for (std::size_t i = 0; i < AUDIO_FILTER_POINTS; ++i)
    largest = std::max(largest, out[2 * i] * out[2 * i] + out[2 * i + 1] * out[2 * i + 1]);
  EXPECT_NEAR(std::sqrt(largest), 102.0, 1.0);
  audio_filter_table(-100000, 0, out);  // a response that underflows to zero
  for (std::int8_t v : out) EXPECT_EQ(v, 0);
}

TEST_F(HwServices, SelfTestIdleUnlessPowerOn) {
  asic_reg_set(ASIC_RESET_CAUSE, 0);
  EXPECT_EQ(selftest_run(), 0);
  EXPECT_EQ(selftest_phase(), 255);
  EXPECT_EQ(selftest_result(0), 254);
  // A power-on with a clean EEPROM passes tables A and B; table C needs the PC's request.
  asic_reg_set(ASIC_RESET_CAUSE, 1);
  EXPECT_EQ(selftest_run(), 0);
  EXPECT_EQ(selftest_result(1), 0);
  EXPECT_EQ(selftest_result(20), 254);
  EXPECT_EQ(asic_reg(ASIC_RESET_CAUSE), 4);  // the end of the RAM test
  // A failing EEPROM word gives its code; the reset test of table C ends above 6, as 5.
  g.ee[2] = 0x01;  // a bit of the EEPROM's test word
  asic_reg_set(ASIC_RESET_CAUSE, 1);
  EXPECT_EQ(selftest_run(), 2);
  g.ee[2] = 0;
  pc_link_request_byte() = 1;
  asic_reg_set(ASIC_RESET_CAUSE, 1);
  EXPECT_EQ(selftest_run(), 5);
  EXPECT_EQ(selftest_result(20), 253);
}

TEST_F(HwServices, ChargerDetectDecidesOnFiveSamplesOnOneSide) {
  static std::vector<std::uint16_t> samples;
  static std::size_t taken;
  EnergyHooks hooks;
  hooks.adc = [](std::uint8_t channel) -> std::uint16_t {
    EXPECT_EQ(channel, ADC_CHARGER);
    const std::uint16_t v = samples[taken % samples.size()];
    ++taken;
    return v;
  };
  struct Case {
    std::vector<std::uint16_t> adc;
    bool charger;
    std::size_t taken;
  } cases[] = {
      {{0}, false, 5},
      {{600, 600, 600, 600, 600}, true, 5},
      {{600, 600, 0, 0, 0, 0, 0, 600}, false, 7},          // the other side starts again
      {{101, 101, 101, 101, 101}, true, 5},           // the average decides: 101 is above 100
      {{100, 100, 100, 100, 100}, false, 5},
      {{102, 0, 102, 0}, false, CHARGER_SAMPLES_MAX}, // never settles: given up
  };
  for (const Case& c : cases) {
    samples = c.adc;
    taken = 0;
    energy_hooks_set(hooks);
    EXPECT_EQ(charger_detect(), c.charger);
    EXPECT_EQ(taken, c.taken);
  }
  energy_hooks_set({});
  EXPECT_EQ(adc_read(5), 0);
  EXPECT_EQ(adc_read(2), 681);
  EXPECT_EQ(adc_read(99), 0);
  EXPECT_FALSE(charger_detect());
}

TEST_F(HwServices, AccessoryKinds) {
  struct Case {
    std::uint8_t kind;
    std::vector<std::pair<std::uint16_t, unsigned>> ui;
    std::uint8_t kind_get;
  } cases[] = {
      {ACC_NONE, {}, 1},                                             // the current kind: traced only
      {ACC_HEADSET, {{UI_HEADSET_CONNECTED, 0}}, 1},
      {ACC_CAR_KIT_64, {{UI_HEADSET_REMOVED, 0}, {UI_CAR_KIT_NOTICE, 2}}, 2},
      {ACC_CAR_KIT_65, {{UI_CAR_KIT_NOTICE, 2}}, 2},
      {ACC_NONE, {{UI_ACC_PORTABLE, 0}}, 1},
  };
  for (const Case& c : cases) {
    g.ui.clear();
    acc_set(c.kind);
    EXPECT_EQ(g.ui, c.ui) << int(c.kind);
    EXPECT_EQ(acc_kind_get(), c.kind_get);
  }
  acc_detection_enable(false);
  g.ui.clear();
  acc_set(ACC_HEADSET);
  EXPECT_TRUE(g.ui.empty());
  EXPECT_EQ(acc_current_kind(), ACC_NONE);
}

}  // namespace

namespace {

int g_notices = 0;

TEST_F(HwServices, StatusServiceServesEveryPendingBitWithoutPostingAgain) {
  kelox_reset();
  g_notices = 0;
  kelox_write_notify_set([] { ++g_notices; });
  // Charger (bit 3) and minute (bit 5) pending, the second tick (bit 4) masked, bit 1 not a source.
  kelox_reg_set(KELOX_STATUS, 0x3A);
  kelox_reg_set(KELOX_STATUS_MASK, 0x10);
  asic_mcu_irq_mask(ASIC_IRQ_POWER);
  dev_irq_status_check();
  EXPECT_EQ(hw_reg_read(KELOX_STATUS), 0x12);          // served bits acknowledged, the rest kept
  EXPECT_EQ(hw_reg_read(KELOX_CHARGER_IRQ_MASK), 1);   // the charger's interrupt masked
  EXPECT_NE(os_timer_state(DEV_TIMER_CHARGER_DEBOUNCE), 0);
  EXPECT_EQ(g_notices, 0) << "the service's own writes must not post message 81 again";
  EXPECT_EQ(asic_reg(ASIC_MCU_IRQ_REQ), 4);
  EXPECT_EQ(asic_reg(ASIC_MCU_IRQ_MASK) & (1u << ASIC_IRQ_POWER), 0);
  os_timer_stop(DEV_TIMER_CHARGER_DEBOUNCE);
  kelox_write_notify_set(nullptr);
  kelox_reset();
}

}  // namespace
