// The EEPROM emulation: a 5,008-byte byte-addressed image kept in RAM and logged, write by
// write, into the active one of the two 8 KB EEPROM flash pages. When the active page is full
// the whole image moves to the other page as one record and the old page is queued for
// erasing.
//
// Phone fiber thread; ee_init and ee_format run at power-on before any task.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t EE_IMAGE_SIZE = 5008;
inline constexpr std::uint16_t EE_LOG_START = 32;
// Where the log goes on after a full-image record (32 + 6 + 5,008).
inline constexpr std::uint16_t EE_LOG_AFTER_IMAGE = 5046;
inline constexpr std::uint16_t EE_LOG_END = 8190;  // a tag word of 0xFFFF always follows the last record
// The most data one record takes; longer writes become several records, so a write always
// fits a page freshly filled with the image.
inline constexpr std::uint16_t EE_RECORD_MAX_DATA = 2048;

// Start-up outcomes (diagnostic).
inline constexpr std::uint16_t EE_OUTCOME_OK = 0xE111;
inline constexpr std::uint16_t EE_OUTCOME_RECOUNTED = 0xE112;
inline constexpr std::uint16_t EE_OUTCOME_OTHER_ERASED = 0xE121;
inline constexpr std::uint16_t EE_OUTCOME_TWO_ACTIVE = 0xE131;
inline constexpr std::uint16_t EE_OUTCOME_NONE = 0xE999;

bool ee_read(std::uint16_t address, void* destination, std::uint16_t length);
bool ee_write(std::uint16_t address, const void* source, std::uint16_t length);
void ee_init();
void ee_format();
std::uint8_t ee_checksum(std::uint16_t address, const std::uint8_t* data, std::uint16_t length);

// Diagnostics and tests.
std::uint8_t ee_active_page();
std::uint16_t ee_write_offset();
std::uint16_t ee_outcome();
bool ee_fatal();
const std::uint8_t* ee_image();
