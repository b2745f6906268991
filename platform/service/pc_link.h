// What the running phone uses of the PC test link whatever the service task does: the
// reply frames of resource 64 and their sender, the user-agent text, the first-start reset
// requests and the EEPROM checksum. Phone fiber thread unless said.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t PC_RESOURCE = 64;        // instructions and their replies
inline constexpr std::uint8_t PC_RESOURCE_COPY = 66;   // replies while the link is in copy mode
inline constexpr std::uint8_t PC_LINK_MODE_COPY = 6;
inline constexpr std::uint8_t PC_REPLY_UNSUPPORTED = 255;
inline constexpr std::uint8_t PC_REPLY_RESET = 101;
inline constexpr std::size_t PC_REPLY_SPARE = 24 - 9;  // a reply block has n + 24 bytes
inline constexpr std::uint16_t PC_T_RESET_NOTE = 34;
inline constexpr std::uint16_t PC_RESET_NOTE_TICKS = 833;

// The EEPROM checksum: the 16-bit sum of bytes 288 to 593 without 340 and 341, at 594 (low
// byte first).
inline constexpr std::uint16_t EE_CHECKSUM_FIRST = 288;
inline constexpr std::uint16_t EE_CHECKSUM_LAST = 593;
inline constexpr std::uint16_t EE_CHECKSUM_SKIP = 340;  // and 341: the start-up word
inline constexpr std::uint16_t EE_CHECKSUM_AT = 594;

// Reset request masks.
inline constexpr std::uint8_t PC_RESET_CALIBRATION = 0x01;
inline constexpr std::uint8_t PC_RESET_UI_ALL = 0x08;
inline constexpr std::uint8_t PC_RESET_UI_4 = 0x10;
inline constexpr std::uint8_t PC_RESET_UI_2 = 0x20;
inline constexpr std::uint8_t PC_RESET_COUNTERS = 0x40;
inline constexpr std::size_t PC_STAT_COUNTERS = 50;
inline constexpr std::int32_t PC_PERSISTENT_COUNTERS = 257;  // setting of 120 bytes
inline constexpr std::size_t PC_PERSISTENT_COUNTER_BYTES = 120;

// The return address of the last request (media, device, object), taken from its header.
void pc_return_address_set(const std::uint8_t* request);
std::uint8_t pc_link_mode();
void pc_link_mode_set(std::uint8_t mode);

// A reply to the last request: a phone-heap block of n + 24 bytes with the header filled in,
// code at byte 8 and n zero bytes from byte 9 (*data points there); null without memory.
std::uint8_t* pc_reply_new(std::uint8_t** data, std::uint8_t code, std::size_t n);
// Hands the reply to the router (resource 66 in copy mode); released when refused.
void pc_reply_send(std::uint8_t* reply);
void pc_unsupported_reply(std::uint8_t code);

// The sum ee_checksum_store writes; false when the EEPROM cannot be read.
bool ee_checksum_sum(std::uint16_t* sum);
bool ee_checksum_store();

// "Orvel" "Z7K4" "/" "1.0" " (" version ")"; the version from a text "V " then up to 7 digits,
// '.' or 'W' (a longer run or another start gives none). Built once.
const char* user_agent_get();
// The same from any version text, into out (size bytes); the length written.
std::size_t user_agent_format(const char* version_text, char* out, std::size_t size);

// The reset requests (instruction 101 and the first start).
void pc_reset_request(std::uint8_t mask, std::uint8_t value);
std::uint8_t pc_reset_result();
// The reset note: reply 101 with the result byte (only where the EEPROM page was there).
void pc_link_state_note(std::uint8_t done);
// The power-up's part: the first start's reset requests when the EEPROM page was new.
void pc_first_start();

// The RAM set of statistics counters (1-50).
std::uint16_t pc_stat_counter(std::size_t index);
void pc_service_reset();  // tests
