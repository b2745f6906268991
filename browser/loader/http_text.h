// WSP header codes and status codes as HTTP names, numbers and reason phrases, and WSP header
// blocks presented as HTTP text (the Java download loader reads replies that way).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "browser/loader/wsp_header_block.h"

struct WspHdrBlock;

struct HttpHeaderName {
  std::uint16_t code;  // WSP field code; 0xFFFF ends the table
  std::uint16_t encode;  // 1: written as the well-known header
  const char* name;
};
inline constexpr std::size_t HTTP_HEADER_NAME_ROWS = 47;
inline constexpr std::uint16_t HTTP_HEADER_END = 0xFFFF;
extern const std::array<HttpHeaderName, HTTP_HEADER_NAME_ROWS + 1> HttpHeaderNames;

struct HttpStatus {
  std::int16_t http;  // -1 ends the table
  std::int16_t wsp;   // -1: WSP has no code for it
  const char* reason;
};
inline constexpr std::size_t HTTP_STATUS_ROWS = 41;
extern const std::array<HttpStatus, HTTP_STATUS_ROWS + 1> HttpStatusTable;

const char* http_header_name(std::uint16_t code);
// Exact comparison; 0xFFFF when the name has no code.
std::uint16_t http_header_code(const char* name);
std::uint16_t http_header_encoded(std::uint16_t code);

// The HTTP status of a reply's WSP status byte, -1 when there is none.
int http_status_code(std::uint8_t wsp_status);
// "Unknown Response" when the status has no phrase.
const char* http_reason_phrase(std::uint8_t wsp_status);

// The first or next header as HTTP text, cut to the buffer sizes and terminated; false at the
// end or for a header that has no HTTP text.
bool wsp_hdr_first_text(WspHeaderBlock* block, char* name, char* value, std::size_t name_size, std::size_t value_size);
bool wsp_hdr_next_text(WspHeaderBlock* block, char* name, char* value, std::size_t name_size, std::size_t value_size);

// Appends an HTTP header given as text to a block of the WAP stack's writer: a known name
// whose encode flag is 1 as that well-known header, any other as an application header.
bool wsp_hdr_add_text(WspHdrBlock* block, const char* name, const char* value);
