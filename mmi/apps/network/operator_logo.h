// The operator logo (record 0 of persistent group 137) and the idle screen's operator
// indicators: soft indicator 1 the logo, 2 the operator name, 18 the service provider name.
// UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pmm/app_services.h"

inline constexpr std::uint8_t OPERATOR_LOGO_GROUP = 137;
inline constexpr std::size_t OPERATOR_LOGO_WIDTH = 72, OPERATOR_LOGO_HEIGHT = 14;
inline constexpr std::size_t OPERATOR_LOGO_PICTURE_BYTES = 126;  // 14 rows of 9 bytes
inline constexpr std::size_t OPERATOR_LOGO_HEADER_BYTES = 4;     // {0, 72, 14, 1}
inline constexpr std::size_t OPERATOR_LOGO_LCD_BYTES = 144;      // 72 columns x 2 pages
inline constexpr std::size_t OPERATOR_LOGO_VALUE_AT = 0, OPERATOR_LOGO_PLMN_AT = 2, OPERATOR_LOGO_PICTURE_AT = 9;
static_assert(OPERATOR_LOGO_PICTURE_AT + OPERATOR_LOGO_PICTURE_BYTES + 1 == APP_OP_LOGO_BYTES);

inline constexpr std::uint8_t SOFTI_OPERATOR_LOGO = 1, SOFTI_OPERATOR_NAME = 2, SOFTI_PROVIDER_NAME = 18;
inline constexpr std::uint8_t PC_LINK_OK = 1, PC_LINK_REFUSED = 125;

using OperatorLogoRecord = std::array<std::uint8_t, APP_OP_LOGO_BYTES>;

// The record for an OTA bitmap of `length` bytes (header and picture); false, and out left
// as it was, unless the header is {0, 72, 14, 1} and exactly 126 picture bytes follow.
bool operator_logo_record_build(const std::uint8_t plmn[3], std::uint16_t value, const std::uint8_t* ota,
                                std::size_t length, OperatorLogoRecord* out);
// The record's picture in the LCD's layout: one byte per column and page, top row in bit 0.
void logo_to_lcd_layout(const std::uint8_t* record, std::uint8_t out[OPERATOR_LOGO_LCD_BYTES]);

// Stores a copy of the record and shows the operator again for the serving network.
void operator_logo_store(const std::uint8_t* record);
// The stored record; false when there is none.
bool operator_logo_read(OperatorLogoRecord* out);

// The PC link's logo request (event 6520): {byte 0, PLMN in bytes 1-3, bytes 4-5, value
// (little-endian) in bytes 6-7, then the bitmap's pointer and its length as pointer-sized
// words}. The request and its bitmap are released; the reply goes to the link.
inline constexpr std::size_t OPERATOR_LOGO_REQUEST_DATA_AT = 8;
void operator_logo_received(std::uint8_t* request);
// Event 6521: the stored logo to the link as {OTA bitmap pointer, PLMN, value}.
void operator_logo_send();

// Shows the logo when the stored one is for plmn, else its name (soft indicators 1, 2, 18).
void operator_name_show(const std::uint8_t plmn[3]);

// What the idle screen shows now (tests and the status view).
struct OperatorShown {
  bool logo = false;
  std::array<std::uint8_t, OPERATOR_LOGO_LCD_BYTES> logo_pages{};
  std::uint8_t name_kind = 0;
};
const OperatorShown& operator_shown();
// The name texts as inline references (kTextRefMark, kTextRefInline, UCS-2 characters).
const std::uint8_t* operator_name_ref();
const std::uint8_t* provider_name_ref();
void operator_show_reset();
