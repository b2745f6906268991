// GSM 02.30 key strings of the supplementary services: parsing a typed or built string into a
// request, the field checks, BCD numbers, the string of a request and the strings the
// forwarding, barring and waiting menus build. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t SS_NUMBER_DIGITS_MAX = 38;
inline constexpr std::size_t SS_NUMBER_FIELD = 20;      // type byte and 19 digit pairs
inline constexpr std::size_t SS_SUBADDRESS_FIELD = 21;
inline constexpr std::size_t SS_PASSWORD_LENGTH = 4;
inline constexpr std::size_t SS_FIELDS_MAX = 4;          // SIA, SIB, SIC, SID
inline constexpr std::size_t SS_REQUEST_STRING_MAX = 36; // the 37-byte buffer less its terminator
inline constexpr std::size_t SS_CODE_TABLE_ROWS = 20;

enum SsOperationKind : std::uint8_t {
  SS_ACTIVATE = 1,
  SS_DEACTIVATE = 2,
  SS_REGISTER = 3,
  SS_ERASE = 4,
  SS_INTERROGATE = 5,
  SS_REGISTER_PASSWORD = 6,
};
enum SsParameterKind : std::uint8_t { SS_PARAM_NONE = 0, SS_PARAM_NUMBER = 1, SS_PARAM_PASSWORD = 2, SS_PARAM_PASSWORDS = 3 };
enum SsGroup : std::uint8_t { SS_GROUP_FORWARDING = 1, SS_GROUP_BARRING = 2, SS_GROUP_WAITING = 3, SS_GROUP_PASSWORD = 4, SS_GROUP_IDENTITY = 5 };

// A parsed request. In-process only: the SS server gets its fields, never this layout.
struct SsRequest {
  std::uint8_t operation = 0;
  std::uint16_t code = 0;           // decimal value; 330 or 0 for a password change
  std::uint8_t basic_service = 0;   // 0 when none
  std::uint8_t parameter_kind = SS_PARAM_NONE;
  std::array<std::uint8_t, SS_NUMBER_FIELD> number{};   // kind 1: type of number, BCD digits
  std::uint8_t number_length = 0;                        // bytes of `number` in use
  std::array<std::array<char, SS_PASSWORD_LENGTH>, 3> passwords{};  // kinds 2 and 3
  std::array<std::uint8_t, SS_SUBADDRESS_FIELD> subaddress{};
  std::uint8_t subaddress_length = 0;
  std::uint8_t no_reply_time = 0;   // seconds, 0 when none

  // Passwords leave no copy behind once a request has been handed on.
  void wipe();
};

struct SsCodeRow {
  const char* code;
  std::array<std::uint8_t, 5> rules;  // activate, deactivate, interrogate, register, erase; 0 not allowed
  std::uint8_t group;
};
extern const std::array<SsCodeRow, SS_CODE_TABLE_ROWS> ss_code_table;

bool ss_number_valid(const char* text, std::size_t length);
bool ss_password_valid(const char* text, std::size_t length);
bool ss_basic_service_valid(const char* text, std::size_t length);
bool ss_no_reply_time_valid(const char* text, std::size_t length);
bool ss_barring_code_valid(const char* text, std::size_t length);
// True when the text holds only digits, '*', '#' and '+'.
bool ss_string_chars_valid(const char* text);

// The BCD form (type 145 with a leading '+', else 129) into a buffer of SS_NUMBER_FIELD bytes;
// the bytes written, 0 for a number that is not valid.
std::size_t ss_number_to_bcd(const char* text, std::uint8_t* buffer);
// The text of a BCD number into `size` bytes with the terminator; stops at the 0xF filler and
// at the buffer's end. Returns the characters written.
std::size_t ss_bcd_to_number(const std::uint8_t* bcd, std::size_t length, char* text, std::size_t size);

// The request a string stands for; false when it is not a service string (it goes out as USSD).
bool ss_string_decode(const std::string& text, SsRequest* request);
// The string of a request (at most SS_REQUEST_STRING_MAX characters).
std::string ss_request_to_string(const SsRequest& request);

// The text of a SIM toolkit SS string (BCD digits, '*' as 0xA and '#' as 0xB, `length` bytes):
// for an international type (bits 4-6 equal to 1) and a forwarding registration, a '+' goes
// before the number.
std::string simtk_ss_string_text(const std::uint8_t* bcd, std::size_t length, std::uint8_t type);
