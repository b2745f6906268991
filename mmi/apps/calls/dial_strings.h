// Dial strings: what the user typed in idle classified as a number, a phonebook location, a
// network string or a service code, the dialling buffers and the fixed-dialling check. These
// are rule guards of the framework's rule table. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mmi/apps/calls/call_requests.h"
#include "platform/lib/ucs2.h"

// Classes of dial_string_classify.
enum DialClass : std::uint8_t {
  DIAL_NOT_DIALLABLE = 0,
  DIAL_EMPTY = 1,
  DIAL_NUMBER = 20,
  DIAL_LOCATION = 23,
  DIAL_POST_DIAL = 24,
  DIAL_SS_STRING = 26,
  DIAL_IDENTITY_PREFIX = 31,
  DIAL_HASH_PREFIX_FIRST = 32,  // "###1" .. "###4": 32 .. 35
};
// Codes of dial_code_classify.
enum DialCode : std::uint8_t {
  DIAL_CODE_NONE = 0,
  DIAL_CODE_EMPTY = 1,
  DIAL_CODE_SHORT_DIGITS = 60,
  DIAL_CODE_DIGITS = 61,
  DIAL_CODE_CHANGE_PIN = 62,
  DIAL_CODE_UNBLOCK_PIN = 63,
  DIAL_CODE_CHANGE_PIN2 = 64,
  DIAL_CODE_UNBLOCK_PIN2 = 65,
  DIAL_CODE_IMEI = 67,
  DIAL_CODE_SOFTWARE = 68,
  DIAL_CODE_WARRANTY = 70,
  DIAL_CODE_STAR_PW = 71,
  DIAL_CODE_HASH_PW = 72,
  DIAL_CODE_EFR_ON = 80,
  DIAL_CODE_EFR_OFF = 81,
  DIAL_CODE_HR_ON = 82,
  DIAL_CODE_HR_OFF = 83,
  DIAL_CODE_CLOCK_STOP = 86,
  DIAL_CODE_OPERATOR = 88,
};
inline constexpr std::uint8_t PB_NO_LOCATION = 28;  // the location parser's "none"

// The dialling buffers. Texts hold at most CALL_NUMBER_DIGITS characters.
using DialText = std::array<char, CALL_NUMBER_DIGITS + 1>;
struct DialState {
  DialText buffer{};         // dial_buffer
  DialText last_number{};
  bool last_number_exists = false;
  DialText number{};         // dial_number
  std::array<Ucs2Char, 17> name{};  // dial_name
  bool name_known = false;
  DialText redial_number{};
  DialText dialled{};        // the number of the call being set up, as text
  std::uint8_t flags = 0;    // bit 0 redial (skips call control); bit 1 kept
  std::uint8_t remembered_line = 0;
};
extern DialState Dial;
// Copies text into a dialling buffer; false (buffer emptied) when it does not fit.
bool dial_text_set(DialText& to, const char* text);

// What the dialler reads of the phonebook, the SIM and the settings; unset entries answer
// "nothing there".
struct DialHooks {
  std::uint8_t (*location_parse)(const char* text) = nullptr;  // PB_NO_LOCATION when none
  // The number stored at the location the text names; false when none.
  bool (*location_number)(const char* text, char* number, std::size_t capacity) = nullptr;
  bool (*name_by_number)(const char* number, Ucs2Char* name) = nullptr;  // 16 characters
  bool (*emergency_number)(const char* number) = nullptr;
  // The SIM's administrative data's first byte (negative: unreadable) and its IMSI as digits.
  int (*sim_admin_first_byte)() = nullptr;
  bool (*sim_imsi_digits)(char* digits, std::size_t capacity) = nullptr;
  // The fixed-dialling entries: their count and the number of entry i.
  std::size_t (*fdn_count)() = nullptr;
  bool (*fdn_number)(std::size_t i, char* number, std::size_t capacity) = nullptr;
  // The closed user group index kept in setting 1857 (-1 none).
  std::int16_t (*group_index)() = nullptr;
  // Whether number is the current line's voice mailbox and its name may stand for it.
  bool (*voice_mailbox)(const char* number) = nullptr;
};
void dial_hooks_set(const DialHooks& hooks);
const DialHooks& dial_hooks();

// The hidden service codes (settings; the defaults are the handset's).
struct DialServiceCodes {
  std::string warranty = "*#31847150";
  std::string operator_screen = "*#24183095";
  std::string clock_stop = "*#381904173";
};
void dial_service_codes_set(const DialServiceCodes& codes);

std::uint8_t dial_string_classify(const char* text);
std::uint8_t dial_code_classify();
std::uint8_t dial_short_digits();
std::uint8_t dial_last_number_exists();
std::uint8_t dial_emergency_check();
bool dial_location_check(const char* text);
bool dial_suffix_char(const char* at);
char number_cut_at_suffix(char* text);
void number_keep_suffix(char* text);
std::uint8_t fdn_number_allowed(const char* text);
