// The hardware services: the vibra and buzzer registers, identification texts and codes, the
// IMEI, the feature record and start-up word, test counters, the trace-window print, the
// audio filter table, the idle poll and the power-on self-test. Phone fiber thread.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef Z7K4_IMEI
#define Z7K4_IMEI "350000123456789"
#endif
inline constexpr char HW_IMEI[] = Z7K4_IMEI;
static_assert(sizeof(HW_IMEI) == 16, "Z7K4_IMEI must be 15 decimal digits");

// Results of the text calls.
inline constexpr std::uint8_t HW_TEXT_OK = 0;
inline constexpr std::uint8_t HW_TEXT_EMPTY = 1;
inline constexpr std::uint8_t HW_TEXT_CUT = 2;
inline constexpr std::uint8_t HW_TEXT_UNKNOWN = 3;

inline constexpr std::size_t HW_STRING7_MAX = 50;
inline constexpr std::size_t HW_STRING9_MAX = 10;
inline constexpr std::size_t MOSIM_PRINT_MAX = 100;
inline constexpr std::size_t HW_MEM_COUNTERS = 50;
inline constexpr std::size_t HW_EE_COUNTERS = 60;
inline constexpr std::size_t AUDIO_FILTER_POINTS = 128;

// The identification word of the hardware, ours (the real handset's address does not exist
// here), and the version byte the self-test checks.
inline constexpr std::uint16_t HW_IDENT_WORD = 0x7A74;
inline constexpr std::uint8_t HW_VERSION_BYTE = 0xB1;

// EEPROM addresses.
inline constexpr std::uint16_t EE_CODE_5 = 312;
inline constexpr std::uint16_t EE_CODE_11 = 314;
inline constexpr std::uint16_t EE_SELFTEST_MASK = 331;
inline constexpr std::uint16_t EE_FEATURES = 336;
inline constexpr std::uint16_t EE_STARTUP_WORD = 340;

// What the services reach outside. Unset: EEPROM reads fail, nothing is printed.
struct HwServiceHooks {
  bool (*ee_read)(std::uint16_t address, void* out, std::uint16_t n) = nullptr;
  bool (*ee_write)(std::uint16_t address, const void* in, std::uint16_t n) = nullptr;
  void (*vibra)(int milliseconds) = nullptr;                 // ShellVibra
  void (*window_write)(const char* port, const char* text) = nullptr;  // a trace-window port
  std::uint8_t (*language_check)() = nullptr;                // 0 passed, 253 fault, 254 no package
  void (*idle_hook)() = nullptr;
  std::uint16_t (*ee_counter_base)() = nullptr;              // setting 257
};
void hw_services_hooks_set(const HwServiceHooks& hooks);

// Codes 0, 32, 64 and 96; false for others.
bool vibra_set(std::uint8_t code, std::uint8_t level);
std::uint8_t buzzer_set(std::uint16_t frequency, std::uint8_t level);
std::uint16_t buzzer_divider();

std::uint8_t hw_info_text_get(std::uint8_t type, char* buffer, std::size_t size);
std::uint8_t hw_code_set(std::uint8_t type, const char* digits);
std::uint8_t hw_info_text_set(std::uint8_t type, const char* text);
void hw_imei_get(char* out16);

bool feature_record_read(std::uint8_t out[4]);
bool feature_record_write(const std::uint8_t in[4]);
bool ee_startup_word_set(std::uint16_t value);
std::uint16_t ee_startup_word_get();

// Type 2 in memory (index 1-50), type 1 in EEPROM (index 1-60); both saturate.
bool hw_test_counter_increment(std::uint8_t type, std::uint8_t index);
std::uint16_t hw_test_counter_get(std::uint8_t type, std::uint8_t index);

// 0 when the length exceeds MOSIM_PRINT_MAX, else 1.
std::uint8_t mosim_print(std::uint8_t type, const char* format, std::uintptr_t value, std::size_t length);
void trace_port_write(const void* data, std::size_t n);

void audio_filter_table(int gain, int angle, std::int8_t out[2 * AUDIO_FILTER_POINTS]);

// The PC link's status byte (bit 7 re-run the checks, bit 6 checks passed) and request byte.
std::uint8_t& pc_link_status_byte();
std::uint8_t& pc_link_request_byte();
void hw_idle_poll();

// The power-on self-test: 0 when the reset cause is not a power-on.
std::uint8_t selftest_run();
std::uint8_t selftest_phase();
std::uint8_t selftest_result(std::size_t test);

void hw_services_reset();  // tests
