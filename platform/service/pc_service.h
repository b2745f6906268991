// The PC test link's service task (kernel task 2): instruction frames of resource 64 from a
// production or repair tool, link control, the link watch and its timers, the block that
// survives a handset reset, and the instruction set. Dormant unless the "PcTestLink" setting
// resumes the task. Phone fiber thread, task 2 unless said.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t PC_SERVICE_TASK = 2;
inline constexpr std::uint8_t PC_DSP_TASK = 3;  // the DSP test interface; posts never wait

// Service flags (pc_link_status_byte).
inline constexpr std::uint8_t PC_FLAG_LINK_OPEN = 0x01;
inline constexpr std::uint8_t PC_FLAG_STARTUP_WAIT = 0x04;
inline constexpr std::uint8_t PC_FLAG_CALIBRATION = 0x08;
inline constexpr std::uint8_t PC_FLAG_SAVED_REQUEST = 0x10;
inline constexpr std::uint8_t PC_FLAG_STATUS_NOTES = 0x20;
inline constexpr std::uint8_t PC_FLAG_CHECKS_PASSED = 0x40;
inline constexpr std::uint8_t PC_FLAG_CHECKS_RERUN = 0x80;

// Kernel timers of task 2 and their expiry codes (192 + id).
inline constexpr std::uint16_t PC_T_WATCH = 26;
inline constexpr std::uint16_t PC_T_STEP = 27;
inline constexpr std::uint16_t PC_T_RESET = 28;
inline constexpr std::uint16_t PC_T_TIME_BASE = 29;
inline constexpr std::uint16_t PC_T_TEST_START = 30;
inline constexpr std::uint16_t PC_T_TEST_END = 31;
inline constexpr std::uint16_t PC_T_KEY_UP = 35;
inline constexpr std::uint16_t PC_TIMER_CODE_BASE = 192;
inline constexpr std::uint16_t PC_WATCH_TICKS = 166;
inline constexpr std::uint16_t PC_WATCH_FIRST_TICKS = 41;  // the power-up starts the watch
inline constexpr std::uint16_t PC_STEP_TICKS = 166;
inline constexpr std::uint16_t PC_TIME_BASE_TICKS = 65535;
inline constexpr std::uint8_t PC_WATCH_FAILURES_MAX = 15;

inline constexpr std::size_t PC_STARTUP_SLOTS = 24;
inline constexpr std::size_t PC_SURVIVING_BYTES = 112;
inline constexpr std::size_t PC_SAVED_REQUEST_BYTES = 10;

// Reset reasons the service sets.
inline constexpr std::uint8_t PC_REASON_RESTART = 102;
inline constexpr std::uint8_t PC_REASON_RESTART_TRACE_OFF = 15;
inline constexpr std::uint8_t PC_REASON_WATCH = 108;
inline constexpr std::uint8_t PC_REASON_CHECK_WATCHDOG = 104;

// EEPROM places of the service (the mark is ours: two bits of one byte inside the checksum).
inline constexpr std::uint16_t EE_SERVICE_MARK = 590;
inline constexpr std::uint16_t EE_BYTE_177 = 592;
inline constexpr std::uint16_t EE_CALIBRATION_WORD = 368;
inline constexpr std::uint16_t EE_RECORD_342 = 342;
inline constexpr std::int32_t PC_SETTING_BLOCK = 1883;  // 450 bytes in chunks of 250
inline constexpr std::int32_t PC_SETTING_PRODUCTION = 2817;

// A language-package chunk as instruction 153 reports it: its kind word, the 8 bytes after it,
// and its 16-byte records.
struct PcChunk {
  std::uint32_t kind = 0;
  std::array<std::uint8_t, 8> after{};
  const std::uint8_t* records = nullptr;
  std::size_t record_count = 0;
};

// What the service reaches above the platform; unset entries do nothing (or find nothing).
struct PcServiceHooks {
  void (*lcd_clear)() = nullptr;
  void (*string_draw)(const char* text, std::uint8_t x, std::uint8_t y) = nullptr;
  void (*display_update)() = nullptr;
  // Page 0-7 of the screen, 96 bytes.
  void (*page_read)(std::uint8_t* out, int page) = nullptr;
  // The first language-package chunk with the tag; false when there is none.
  bool (*chunk_first)(std::uint32_t tag, PcChunk* out) = nullptr;
  void (*key_tone)(std::uint8_t key) = nullptr;  // the keypad tone of a key
  void (*phone_restart)() = nullptr;
  void (*phone_reset)(std::uint8_t reason) = nullptr;
  void (*disp_test_pattern)(std::uint8_t pattern) = nullptr;
  void (*disp_test_end)() = nullptr;
  // The suite image in the handset's flash (null: none).
  const std::uint8_t* (*suite_image)(std::size_t* bytes) = nullptr;
};
void pc_service_hooks_set(const PcServiceHooks& hooks);
const PcServiceHooks& pc_service_hooks();

// Entry of kernel task 2.
void service_task();
// The start checks and one received message (exposed for the tests' scripts).
void pc_service_start();
void pc_service_handle(std::uintptr_t message);

// Any task.
std::uint8_t pc_service_flags();
std::uint8_t pc_startup_slot(std::size_t slot);
std::uint8_t pc_watch_failures();
std::uint8_t pc_service_mark();  // 0 on an erased EEPROM
bool pc_service_mark_set(std::uint8_t mark);
// The reset-surviving block as bytes, and whether its stored checksum matches them.
std::array<std::uint8_t, PC_SURVIVING_BYTES> pc_surviving_block();
bool pc_surviving_block_valid();
void pc_surviving_checksum_store();

// One instruction (code at byte 8) of a request of size bytes: 0 done, 255 unsupported.
std::uint8_t pc_instruction_run(const std::uint8_t* request, std::size_t size);
// Production data fields: 0 done, 2 cut to the buffer, 3 unknown type, 9 not stored.
std::uint8_t prod_data_read(std::uint8_t type, char* buffer, std::size_t length);
std::uint8_t prod_data_write(std::uint8_t type, const char* data);
// The MMI's product data records over those fields: 1 the serial number (field 11), 2-4 the
// manufacturing, purchase and repair dates (fields 1, 2 and 4) as "MMYY", the first four of
// the field's eight digits. 0 done, 8 not set (a field never written), 3 unknown record, 9 not
// stored; a date to write is four digits.
std::uint8_t product_record_read(std::uint8_t record, char* out, std::size_t capacity);
std::uint8_t product_record_write(std::uint8_t record, const char* text);
// The display test: 1 starts, 2 ends, 3 shows a pattern; out gets the pressed-key and the
// released-key masks (low byte first).
void pc_display_test(std::uint8_t action, std::uint8_t pattern, std::uint8_t out[8]);
// The SIM answers' notes: replies 114 while flag bit 5 is set.
void pc_status_note(std::uint8_t kind, std::uint8_t value);
std::uint8_t pc_status_last();

// The suite image: records {0x55AA, path offset, descriptor length, archive length, next
// offset} (16-bit big-endian), the path ended by 0, the descriptor, the archive. The records in
// order; 0 when any record, offset or length does not lie inside the image.
inline constexpr std::uint16_t PC_SUITE_MARK = 0x55AA;
inline constexpr std::size_t PC_SUITES_MAX = 16;
struct PcSuiteRecord {
  const char* path = nullptr;
  const std::uint8_t* descriptor = nullptr;
  std::size_t descriptor_bytes = 0;
  const std::uint8_t* archive = nullptr;
  std::size_t archive_bytes = 0;
};
std::size_t pc_suite_image_walk(const std::uint8_t* image, std::size_t n, PcSuiteRecord* out, std::size_t max);

// Between the task and the instructions.
void pc_instructions_reset();
void pc_key_release();  // timer 35
void pc_trace_configured_set(bool on);
void pc_test_set(std::uint16_t length_ticks, std::uint8_t restore_flag);
bool pc_dsp_post(const std::uint8_t* bytes, std::size_t n);
void pc_service_state_reset();  // tests
// The device that opened the link (archives are taken only from it), and the dropped agent copy.
bool pc_link_peer_is(std::uint8_t device);
void pc_agent_drop();

// The copy sequence (pc_copy.cpp): its step (0 none), its start, a peer's or server's reply
// (false when no step waits for one), and its end state.
std::uint8_t pc_copy_step();
void pc_copy_begin();
bool pc_copy_reply(const std::uint8_t* frame, std::size_t size);
void pc_copy_reset();
