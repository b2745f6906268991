// The handset's own lock code (5 digits): the stored record, the check of entered codes with
// the wrong-attempt counter and its 5-minute lock-out, the factory code, and the security
// level's check word and SIM-start check. UI task only.
//
// The code is never kept in a form that gives its digits back: the record holds a random salt
// and a PBKDF2-HMAC-SHA256 key of the code, and variable 1801 only marks that form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SECURITY_CODE_LENGTH = 5;
inline constexpr std::uint8_t SECURITY_ATTEMPTS_MAX = 5;
inline constexpr std::uint16_t SECURITY_TIMER = 58;          // expires as SECURITY_TIMER_EVENT
inline constexpr std::uint16_t SECURITY_TIMER_TICKS = 12500;  // 5 minutes at 24 ms a tick
inline constexpr std::uint16_t SECURITY_TIMER_EVENT = 1436;

// Settings and EEPROM places.
inline constexpr std::int32_t SECURITY_VAR_RECORD = 1793;   // the whole 8-byte record
inline constexpr std::int32_t SECURITY_VAR_FORM = 1801;     // 4 bytes: the form marker
inline constexpr std::int32_t SECURITY_VAR_ATTEMPTS = 1802;  // 1 byte: wrong attempts, 0 to 5
inline constexpr std::int32_t SECURITY_VAR_CHECK_WORD = 1803;  // 2 bytes, little-endian
inline constexpr std::uint16_t SECURITY_FACTORY_CODE_ADDRESS = 272;  // 3 bytes, 6 packed digits
// The key record lives in EEPROM space no setting uses (the settings end at 3969).
inline constexpr std::uint16_t SECURITY_KEY_RECORD_ADDRESS = 4000;

// UI words.
inline constexpr int UI_WORD_SIM_MEMORY_LOCK = 14;
inline constexpr int UI_WORD_SECURITY_LEVEL = 44;
inline constexpr std::uint16_t SECURITY_LEVEL_LAST_SIM = 17;   // the last SIM only
inline constexpr std::uint16_t SECURITY_LEVEL_MEMORY = 36;     // SIM memory locked for new SIMs
inline constexpr std::uint16_t SECURITY_LEVEL_NEW_SIM = 57;    // a new SIM asks for the code
inline constexpr std::uint16_t SECURITY_MEMORY_LOCK_EVENT = 2264;

// The key record: marker, iteration count (little-endian), salt, derived key.
inline constexpr std::size_t SECURITY_SALT_BYTES = 16;
inline constexpr std::size_t SECURITY_KEY_BYTES = 32;
inline constexpr std::size_t SECURITY_KEY_RECORD_BYTES = 4 + 4 + SECURITY_SALT_BYTES + SECURITY_KEY_BYTES;
// Slow enough to make guessing all 100,000 codes from a copied record costly, quick enough
// for one check at a key press.
inline constexpr std::uint32_t SECURITY_KDF_ITERATIONS = 100000;
inline constexpr std::array<std::uint8_t, 4> SECURITY_FORM_MARKER = {0xC5, 'K', 'D', 0x01};

// The code used when the factory lock code holds no five decimal digits (a setting).
inline constexpr char SECURITY_DEFAULT_CODE[] = "60718";

struct SecurityHooks {
  bool (*var_read)(std::int32_t id, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*var_write)(std::int32_t id, const std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*ee_read)(std::uint16_t address, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*ee_write)(std::uint16_t address, const std::uint8_t* bytes, std::size_t n) = nullptr;
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
  void (*imei_get)(char out16[16]) = nullptr;
  // Cryptographic random bytes; false when none could be had (nothing is stored then).
  bool (*random_bytes)(std::uint8_t* out, std::size_t n) = nullptr;
  // Event raise (2264 with the lock state) and the call lists 4 to 6 cleared with the idle digits.
  void (*event_raise)(std::uint16_t code, std::uintptr_t argument) = nullptr;
  void (*call_lists_clear)() = nullptr;
};
// Unset entries fall back to failing reads and writes, no timer and the system's RNG.
void security_hooks_set(const SecurityHooks& hooks);
// The shell's setting for the default code; a value that is not 5 decimal digits is refused
// (false) and the built-in value stays.
bool security_default_code_set(const char* code);

// A code typed by the user: true when accepted after the attempt rule.
bool security_code_verify(const char* code);
// Stores a new code: exactly 5 decimal digits, else false and nothing stored.
bool security_code_set(const char* code);
// True when the stored record is in the salted form and whole.
bool security_code_form_check();
// Start-up validation: an unusable record is made again from the factory code, with the
// security level's check word.
void security_code_validate();
// The record made again from the factory code, with the security level's check word.
void security_code_factory_reset();
// Fills out (6 bytes) with the factory code; false, with the default code, when the factory
// lock code's first five digits are not all decimal.
bool factory_lock_code_read(char out[SECURITY_CODE_LENGTH + 1]);
void security_attempts_clear();
std::uint8_t security_attempts_get();
// Once in the UI's start sequence: continues a lock-out the counter shows.
void security_lockout_resume();
std::uint16_t security_check_word_make();
void security_check_word_store();
// At SIM start: true when the security code must be asked.
bool security_sim_check();

// True when text is non-empty and all decimal digits.
bool text_all_digits(const char* text);
// Overwrites a code buffer so no digit stays in memory.
void code_wipe(void* buffer, std::size_t n);

// Tests: hooks, default code back to their start.
void security_reset();
