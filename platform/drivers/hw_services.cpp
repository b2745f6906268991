#include "platform/drivers/hw_services.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/drivers/asic.h"
#include "platform/drivers/energy.h"
#include "platform/drivers/kelox.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_trace.h"

namespace {

HwServiceHooks g_hooks;
std::uint16_t g_buzzer_div = 0;
std::array<char, HW_STRING7_MAX + 1> g_string7{};
std::array<char, HW_STRING9_MAX + 1> g_string9{};
std::array<std::uint16_t, HW_MEM_COUNTERS> g_counters{};
std::uint8_t g_link_status = 0;
std::uint8_t g_link_request = 0;

bool ee_get(std::uint16_t address, void* out, std::uint16_t n) { return g_hooks.ee_read && g_hooks.ee_read(address, out, n); }
bool ee_put(std::uint16_t address, const void* in, std::uint16_t n) { return g_hooks.ee_write && g_hooks.ee_write(address, in, n); }
bool ee_word(std::uint16_t address, std::uint16_t* w) {
  std::uint8_t b[2];
  if (!ee_get(address, b, 2)) return false;
  *w = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return true;
}

// Copies a text into the caller's buffer: HW_TEXT_CUT when it did not fit.
std::uint8_t text_out(const char* text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return HW_TEXT_CUT;
  const std::size_t n = std::strlen(text);
  const std::size_t k = n < size ? n : size - 1;
  std::memcpy(buffer, text, k);
  buffer[k] = 0;
  if (k < n) return HW_TEXT_CUT;
  return n == 0 ? HW_TEXT_EMPTY : HW_TEXT_OK;
}

constexpr const char kHex[] = "0123456789ABCDEF";

// --- self-test ---
constexpr std::size_t kTests = 29;
constexpr std::uint8_t kNotRun = 254, kFailed = 253, kPassed = 0, kIdle = 255;
constexpr std::uint8_t kLanguageSlot = 13;
constexpr std::uint16_t EE_TEST_WORD = 2;
std::array<std::uint8_t, kTests> g_results{};
std::uint8_t g_phase = kIdle, g_step = 0, g_overall = 0;

using SelfTest = std::uint8_t (*)();
struct SelfTestEntry {
  std::uint8_t slot;
  SelfTest test;
  std::uint8_t code;
};

std::uint8_t test_clear() {
  g_overall = 0;
  return kPassed;
}
std::uint8_t test_ram_end() {
  EsimTrace("\nZUVO_PUTS(%s)\n", "END_OF_RAM_COMP_TEST_OK");
  reset_reason_set(13);
  asic_reg_set(ASIC_RESET_CAUSE, 4);
  return kPassed;
}
std::uint8_t test_eeprom() {
  std::uint16_t word = 0;
  std::uint8_t first = 0;
  if (!ee_get(0, &first, 1) || !ee_word(EE_TEST_WORD, &word) || (word & 0x3BF) != 0) return kFailed;
  return kPassed;
}
// The clock controller runs in the emulator whenever the phone runs.
std::uint8_t test_clock() { return kPassed; }
std::uint8_t test_hw_version() { return (HW_VERSION_BYTE & 0xFC) == 0xB0 ? kPassed : kFailed; }
std::uint8_t test_adc() {
  constexpr std::array<std::uint16_t, 8> kMin = {0, 0, 500, 100, 0, 0, 0, 0};
  constexpr std::array<std::uint16_t, 8> kMax = {1023, 1023, 900, 400, 100, 1023, 1023, 1023};
  for (std::uint8_t c = 0; c < 8; ++c) {
    const std::uint16_t v = adc_read(c);
    if (v < kMin[c] || v > kMax[c]) return kFailed;
  }
  return kPassed;
}
std::uint8_t test_reset() {
  reset_reason_set(4);
  asic_reg_set(ASIC_RESET_CAUSE, 4);
  return kFailed;
}
std::uint8_t test_power_field() {
  kelox_reg_set(0x1101, 0);
  return kFailed;
}
std::uint8_t test_language() { return g_hooks.language_check ? g_hooks.language_check() : kNotRun; }

constexpr std::array<SelfTestEntry, 5> kTableA = {{
    {0, test_clear, 0}, {1, test_eeprom, 2}, {2, test_clock, 3}, {3, test_hw_version, 4}, {4, test_ram_end, 0}}};
constexpr std::array<SelfTestEntry, 2> kTableB = {{{5, test_adc, 6}, {kLanguageSlot, test_language, 7}}};
constexpr std::array<SelfTestEntry, 2> kTableC = {{{20, test_reset, 8}, {21, test_power_field, 9}}};

template <std::size_t N>
void run_table(const std::array<SelfTestEntry, N>& table, std::uint32_t skip_mask) {
  for (g_step = 0; g_step < N; ++g_step) {
    const SelfTestEntry& e = table[g_step];
    if (e.slot < 32 && (skip_mask >> e.slot) & 1) continue;
    if (g_results[e.slot] != kNotRun) continue;
    const std::uint8_t r = e.test();
    g_results[e.slot] = r;
    if (r != kPassed && r != kNotRun) g_overall = e.code;
  }
}

}  // namespace

void hw_services_hooks_set(const HwServiceHooks& hooks) { g_hooks = hooks; }

bool vibra_set(std::uint8_t code, std::uint8_t level) {
  if (code != 0 && code != 32 && code != 64 && code != 96) return false;
  asic_reg_set(ASIC_VIBRA, static_cast<std::uint8_t>(code | (level & 0x1F)));
  const bool on = code >= 64;
  const std::uint8_t vb = asic_reg(ASIC_VIBRA_BUZZER);
  asic_reg_set(ASIC_VIBRA_BUZZER, static_cast<std::uint8_t>(on ? vb | ASIC_VIBRA_ON : vb & ~ASIC_VIBRA_ON));
  if (g_hooks.vibra) g_hooks.vibra(on ? (level & 0x1F) * 10 : 0);
  return true;
}

std::uint8_t buzzer_set(std::uint16_t frequency, std::uint8_t level) {
  const std::uint8_t vb = asic_reg(ASIC_VIBRA_BUZZER);
  if (frequency != 0) {
    // Below about 397 Hz the divider would not fit its 16 bits: it stays at its largest.
    const std::uint32_t div = (260000000u / frequency + 5) / 10;
    g_buzzer_div = static_cast<std::uint16_t>(div > 0xFFFF ? 0xFFFF : div);
    asic_reg_set(ASIC_VIBRA_BUZZER, static_cast<std::uint8_t>(vb | ASIC_BUZZER_ON));
    asic_reg_set(ASIC_BUZZER_LEVEL, level);
  } else {
    g_buzzer_div = 0;
    asic_reg_set(ASIC_VIBRA_BUZZER, static_cast<std::uint8_t>(vb & ~ASIC_BUZZER_ON));
    asic_reg_set(ASIC_BUZZER_LEVEL, 0);
  }
  asic_reg_set(ASIC_BUZZER_DIV_LO, static_cast<std::uint8_t>(g_buzzer_div));
  asic_reg_set(ASIC_BUZZER_DIV_HI, static_cast<std::uint8_t>(g_buzzer_div >> 8));
  mosim_print(2, "Buzzer divider %u", g_buzzer_div, 20);
  mosim_print(2, "Buzzer level %u", asic_reg(ASIC_BUZZER_LEVEL), 20);
  return 1;
}

std::uint16_t buzzer_divider() { return g_buzzer_div; }

std::uint8_t hw_info_text_get(std::uint8_t type, char* buffer, std::size_t size) {
  char text[64] = {};
  switch (type) {
    case 1: return text_out(sw_version_text_get(), buffer, size);
    case 2:
      for (int i = 0; i < 4; ++i) text[i] = kHex[(HW_IDENT_WORD >> (12 - 4 * i)) & 0xF];
      break;
    case 3: break;
    case 5:
    case 11: {
      std::uint16_t w = 0;
      ee_word(type == 5 ? EE_CODE_5 : EE_CODE_11, &w);
      for (int i = 0; i < 4; ++i) text[i] = static_cast<char>('0' + ((w >> (12 - 4 * i)) & 0xF) % 10);
      break;
    }
    case 7: return text_out(g_string7.data(), buffer, size);
    case 9: return text_out(g_string9.data(), buffer, size);
    case 12: {
      static constexpr const char* kSystems[16] = {"CDMA", "PDC", "GSM", "DAMPS", " ", "PDC", "GSM", " ",
                                                   " ",    " ",   "GSM", " ",     " ",     " ",   " ",   " "};
      const std::uint8_t mode = asic_reg(ASIC_CLOCK_MODE);
      std::snprintf(text, sizeof text, "%c-%02u", kSystems[mode >> 4][0], static_cast<unsigned>(mode & 0xF));
      break;
    }
    case 13: {
      const std::uint8_t a = asic_reg(ASIC_BANK2_BASE + 4), b = asic_reg(ASIC_BANK2_BASE + 5);
      std::snprintf(text, sizeof text, "%c%02u", 'A' + (a % 26), static_cast<unsigned>(b % 100));
      break;
    }
    default:
      text_out("", buffer, size);
      return HW_TEXT_UNKNOWN;
  }
  return text_out(text, buffer, size);
}

std::uint8_t hw_code_set(std::uint8_t type, const char* digits) {
  if (type != 5 && type != 11) return HW_TEXT_UNKNOWN;
  const std::size_t n = std::strlen(digits);
  if (n > 4) return HW_TEXT_CUT;
  std::uint16_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w = static_cast<std::uint16_t>(w << 4 | (digits[i] & 0xF));
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
  return ee_put(type == 5 ? EE_CODE_5 : EE_CODE_11, b, 2) ? HW_TEXT_OK : 9;
}

std::uint8_t hw_info_text_set(std::uint8_t type, const char* text) {
  if (type != 7 && type != 9) return HW_TEXT_UNKNOWN;
  const std::size_t n = std::strlen(text);
  if (n > HW_STRING7_MAX) return HW_TEXT_CUT;
  char* to = type == 7 ? g_string7.data() : g_string9.data();
  const std::size_t k = type == 7 ? n : (n < HW_STRING9_MAX ? n : HW_STRING9_MAX);
  std::memcpy(to, text, k);
  to[k] = 0;
  return HW_TEXT_OK;
}

void hw_imei_get(char* out16) { std::memcpy(out16, HW_IMEI, sizeof HW_IMEI); }

bool feature_record_read(std::uint8_t out[4]) { return ee_get(EE_FEATURES, out, 4); }
bool feature_record_write(const std::uint8_t in[4]) { return ee_put(EE_FEATURES, in, 4); }
bool ee_startup_word_set(std::uint16_t value) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  return ee_put(EE_STARTUP_WORD, b, 2);
}
std::uint16_t ee_startup_word_get() {
  std::uint16_t w = 0;
  ee_word(EE_STARTUP_WORD, &w);
  return w;
}

bool hw_test_counter_increment(std::uint8_t type, std::uint8_t index) {
  if (type == 2) {
    if (index < 1 || index > HW_MEM_COUNTERS) return false;
    if (g_counters[index - 1] != 0xFFFF) ++g_counters[index - 1];
    return true;
  }
  if (type != 1 || index < 1 || index > HW_EE_COUNTERS || !g_hooks.ee_counter_base) return false;
  const auto at = static_cast<std::uint16_t>(g_hooks.ee_counter_base() + 2 * (index - 1));
  std::uint16_t w = 0;
  if (!ee_word(at, &w)) return false;
  if (w == 0xFFFF) return true;
  ++w;
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
  return ee_put(at, b, 2);
}

std::uint16_t hw_test_counter_get(std::uint8_t type, std::uint8_t index) {
  if (type == 2) return index >= 1 && index <= HW_MEM_COUNTERS ? g_counters[index - 1] : 0;
  if (type != 1 || index < 1 || index > HW_EE_COUNTERS || !g_hooks.ee_counter_base) return 0;
  std::uint16_t w = 0;
  ee_word(static_cast<std::uint16_t>(g_hooks.ee_counter_base() + 2 * (index - 1)), &w);
  return w;
}

std::uint8_t mosim_print(std::uint8_t type, const char* format, std::uintptr_t value, std::size_t length) {
  if (length > MOSIM_PRINT_MAX || format == nullptr) return 0;
  char text[MOSIM_PRINT_MAX];
  std::snprintf(text, sizeof text, format, value);
  if (!g_hooks.window_write) return 1;
  static constexpr const char* kPorts[] = {"SIM_MISC_WINDOW", "SIM_UI_WINDOW", "SIM_AUD_WINDOW", "SIM_GRPH_WINDOW",
                                           "SIM_TEXT_NAME_WINDOW", "SIM_TRACE_WINDOW"};
  g_hooks.window_write(type >= 1 && type <= 5 ? kPorts[type] : kPorts[0], text);
  if (type == 3 && std::strncmp(text, "SET", 3) == 0) g_hooks.window_write("fill_area", text);
  return 1;
}

void trace_port_write(const void*, std::size_t) {}

void audio_filter_table(int gain, int angle, std::int8_t out[2 * AUDIO_FILTER_POINTS]) {
  // A low-pass coefficient set: a raised cosine over the 128 points.
  static const auto coeffs = [] {
    std::array<double, AUDIO_FILTER_POINTS> c{};
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = 0.5 + 0.5 * std::cos(M_PI * static_cast<double>(i) / c.size());
    return c;
  }();
  const double g = std::pow(10.0, gain * 0.005);
  const double step = angle * 0.0087266;
  std::array<double, 2 * AUDIO_FILTER_POINTS> v{};
  double largest = 0;
  for (std::size_t i = 0; i < AUDIO_FILTER_POINTS; ++i) {
    const double a = step * static_cast<double>(i);
    v[2 * i] = g * coeffs[i] * std::cos(a);
    v[2 * i + 1] = g * coeffs[i] * std::sin(a);
    largest = std::fmax(largest, std::hypot(v[2 * i], v[2 * i + 1]));
  }
  // An all-zero response stays zero rather than dividing by its largest magnitude.
  const double scale = largest > 0 ? 102.0 / largest : 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<std::int8_t>(std::lround(v[i] * scale));
}

std::uint8_t& pc_link_status_byte() { return g_link_status; }
std::uint8_t& pc_link_request_byte() { return g_link_request; }

void hw_idle_poll() {
  if (g_hooks.idle_hook) g_hooks.idle_hook();
  g_link_request = 0;
  if ((g_link_status & 0x80) == 0) return;
  g_link_status &= 0x7F;
  if ((g_link_status & 0x40) == 0) return;
  const std::uint8_t r = test_language();
  g_results[kLanguageSlot] = r;
  if (r != kPassed && r != kNotRun) {
    g_link_status &= static_cast<std::uint8_t>(~0x40);
    reset_reason_set(4);
    phone_restart();
  }
}

std::uint8_t selftest_run() {
  if ((asic_reg(ASIC_RESET_CAUSE) & 1) == 0) return 0;
  g_phase = 8;
  g_step = 0;
  g_results.fill(kNotRun);
  g_overall = 0;
  run_table(kTableA, 0);
  g_phase = 9;
  std::uint8_t mask[4] = {};
  ee_get(EE_SELFTEST_MASK, mask, 4);
  const std::uint32_t skip = static_cast<std::uint32_t>(mask[0] | mask[1] << 8 | mask[2] << 16 | static_cast<std::uint32_t>(mask[3]) << 24);
  run_table(kTableB, 0);
  if (g_link_request & 0x01) {
    g_phase = 10;
    run_table(kTableC, skip);
  }
  g_phase = kIdle;
  if (g_overall == 6 || g_overall == 7)
    g_overall = 1;
  else if (g_overall > 6)
    g_overall = 5;
  return g_overall;
}

std::uint8_t selftest_phase() { return g_phase; }
std::uint8_t selftest_result(std::size_t test) { return test < kTests ? g_results[test] : kNotRun; }

void hw_services_reset() {
  g_hooks = {};
  g_buzzer_div = 0;
  g_string7 = {};
  g_string9 = {};
  g_counters = {};
  g_link_status = 0;
  g_link_request = 0;
  g_results.fill(kNotRun);
  g_phase = kIdle;
  g_step = 0;
  g_overall = 0;
}
