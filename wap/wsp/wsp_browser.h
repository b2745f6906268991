// What the WAP stack reads of the WML browser: the active connection set, the browser's
// clock and the gateway's clock offset, and its scheme table. The browser fills these in at
// start-up; until then (and for any call left empty) a set cannot be read, the time is 0 and
// no clock offset is known. UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t WSP_BEARER_TEXT_MAX = 64;  // characters of a bearer text

// The bearer of the active connection set, as the browser's store holds it. Texts are 8-bit
// and end in a zero.
struct WspBearerSettings {
  std::uint8_t type;  // 0 SMS, 1 circuit data, 2 TDMA GUTS, 3 USSD, 4 a second IP bearer
  char address[WSP_BEARER_TEXT_MAX];  // dotted IPv4 text when address_format is 1
  char service_number[WSP_BEARER_TEXT_MAX];
  char user_name[WSP_BEARER_TEXT_MAX];
  char password[WSP_BEARER_TEXT_MAX];
  std::uint8_t call_type;
  std::uint8_t line_kind;
  std::uint8_t speed;
  std::uint8_t address_format;  // 0 phone number, 1 IPv4 text
};

struct WspBrowserServices {
  // 1 when the active set uses connection-oriented sessions, else 0.
  int (*session_mode_get)() = nullptr;
  // 1 when the active set asks for WTLS, else 0 (also when the set cannot be read).
  int (*security_get)() = nullptr;
  // 0 on success: opened_for_real set to 1, changed to 1 when the bearer record was not yet
  // seen (the browser marks it seen); non-zero when the record cannot be read.
  int (*bearer_changed)(std::uint8_t mode, std::uint8_t* opened_for_real, std::uint8_t* changed) = nullptr;
  // 0 and the active set's current bearer; non-zero when the set cannot be read.
  int (*bearer_load)(WspBearerSettings* out) = nullptr;
  // The text ids of the active set's field record for its current bearer (three slots).
  int (*field_text_ids)(std::uint16_t ids[3]) = nullptr;
  // 0 when the text was written under the id, at most max_chars characters.
  int (*text_write)(const char* text, std::uint16_t text_id, std::uint16_t max_chars) = nullptr;
  // Seconds.
  std::int32_t (*time_now)() = nullptr;
  std::int32_t (*gateway_clock_offset)() = nullptr;
  // The URL's scheme in the browser's scheme table (0 http, 1 https); negative when unknown.
  int (*url_scheme_index)(const char* url) = nullptr;
};

WspBrowserServices& wsp_browser();

// The calls the stack makes, with the defaults for empty entries.
int browser_set_session_mode_get();
int browser_set_security_get();
int browser_set_bearer_changed(std::uint8_t mode, std::uint8_t* opened_for_real, std::uint8_t* changed);
int browser_set_bearer_load(WspBearerSettings* out);
std::int32_t browser_time_now();
std::int32_t browser_gateway_clock_offset();
int url_scheme_index(const char* url);
