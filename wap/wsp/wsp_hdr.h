// The WSP header encoder: building and editing header blocks, merging a session's static
// headers with a request's, the content type and charset of a response, and how long a
// response may be cached. Reading goes through wsp_hdr_reader.h. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of every operation.
inline constexpr int WSP_HDR_OK = 0;
inline constexpr int WSP_HDR_NO_MEMORY = 1;    // the buffer could not grow; the block is as it was
inline constexpr int WSP_HDR_UNSUPPORTED = 2;  // a field or value this encoder cannot write

// A new block's buffer, and the step it grows by whenever an addition does not fit with
// WSP_HDR_BLOCK_SPARE bytes to spare.
inline constexpr std::uint32_t WSP_HDR_BLOCK_STEP = 20;
inline constexpr std::uint32_t WSP_HDR_BLOCK_SPARE = 6;
inline constexpr std::uint32_t WSP_HDR_NONE = 0xFFFFFFFFu;  // no last-added header

// Field codes (0x80 | the WSP field number).
inline constexpr std::uint8_t WSP_HDR_ACCEPT = 0x80;
inline constexpr std::uint8_t WSP_HDR_ACCEPT_CHARSET = 0x81;
inline constexpr std::uint8_t WSP_HDR_ACCEPT_ENCODING = 0x82;
inline constexpr std::uint8_t WSP_HDR_ACCEPT_LANGUAGE = 0x83;
inline constexpr std::uint8_t WSP_HDR_AGE = 0x85;
inline constexpr std::uint8_t WSP_HDR_AUTHORIZATION = 0x87;
inline constexpr std::uint8_t WSP_HDR_CACHE_CONTROL = 0x88;
inline constexpr std::uint8_t WSP_HDR_CONTENT_LENGTH = 0x8D;
inline constexpr std::uint8_t WSP_HDR_CONTENT_TYPE = 0x91;
inline constexpr std::uint8_t WSP_HDR_DATE = 0x92;
inline constexpr std::uint8_t WSP_HDR_ETAG = 0x93;
inline constexpr std::uint8_t WSP_HDR_EXPIRES = 0x94;
inline constexpr std::uint8_t WSP_HDR_HOST = 0x96;
inline constexpr std::uint8_t WSP_HDR_IF_MODIFIED_SINCE = 0x97;
inline constexpr std::uint8_t WSP_HDR_IF_UNMODIFIED_SINCE = 0x9B;
inline constexpr std::uint8_t WSP_HDR_LOCATION = 0x9C;
inline constexpr std::uint8_t WSP_HDR_LAST_MODIFIED = 0x9D;
inline constexpr std::uint8_t WSP_HDR_PROXY_AUTHORIZATION = 0xA1;
inline constexpr std::uint8_t WSP_HDR_REFERER = 0xA4;
inline constexpr std::uint8_t WSP_HDR_USER_AGENT = 0xA9;
inline constexpr std::uint8_t WSP_HDR_VARY = 0xAA;
// Forms without a field code of their own.
inline constexpr std::uint16_t WSP_HDR_APPLICATION = 0xFF01;   // name and value texts
inline constexpr std::uint16_t WSP_HDR_FIELD_TEXT = 0xFF02;    // a field code and a text
inline constexpr std::uint16_t WSP_HDR_LEADING_TEXT = 0xFF03;  // leading content type as text

// Parameters.
inline constexpr std::uint8_t WSP_PARAM_Q = 0x80;
inline constexpr std::uint8_t WSP_PARAM_CHARSET = 0x81;
inline constexpr std::uint8_t WSP_PARAM_84 = 0x84;

// Content type and charset answers.
inline constexpr std::uint16_t WSP_CT_ABSENT = 253;
inline constexpr std::uint16_t WSP_CT_UNKNOWN = 254;

inline constexpr std::uint32_t WSP_DEFAULT_LIFETIME = 86400;  // seconds, without any hint

struct WspHdrBlock {
  std::uint8_t* buffer;  // owned
  std::uint32_t used;
  std::uint32_t capacity;
  std::uint32_t cursor;
  std::uint32_t last_added;  // offset of the last header added, WSP_HDR_NONE when none
  std::uint8_t plain;        // 1: a plain header list; 0: begins with a content-type value
};

// What a header is given: a number, one or two zero-ended texts, or a field code and a text
// (WSP_HDR_FIELD_TEXT). For the 0x84 parameter an encoded value is text with number octets.
struct WspHdrValue {
  std::uint32_t number = 0;
  const char* text = nullptr;
  const char* text2 = nullptr;
  std::uint8_t code = 0;
};

int wsp_hdr_block_new(WspHdrBlock* block, std::uint8_t plain);
// Releases the buffer (and, with free_record, the record itself, a phone-heap block).
void wsp_hdr_block_free(WspHdrBlock* block, bool free_buffer, bool free_record);

int wsp_hdr_add(WspHdrBlock* block, std::uint16_t field, const WspHdrValue& value);
int wsp_hdr_add_named(WspHdrBlock* block, std::uint16_t field, const char* text);
int wsp_hdr_add_pair(WspHdrBlock* block, const char* name, const char* value);
int wsp_hdr_param_add(WspHdrBlock* block, std::uint8_t param, const WspHdrValue& value);
// Removes every header of the same kind as the encoded header (same code, or same text name).
// A Content-Type against a block with a leading content type removes that leading value.
int wsp_hdr_remove_same(WspHdrBlock* block, const std::uint8_t* header, std::size_t header_length);
// A new block (phone heap, record and buffer): the base headers less those the extra block
// replaces (a Date also replaces Age), then the extra block's headers; the extra block's
// leading content type goes in front of all. Null when memory ran out.
WspHdrBlock* wsp_hdr_merge(const std::uint8_t* base, std::size_t base_length, const std::uint8_t* extra,
                           std::size_t extra_length, bool extra_has_content_type);
int wsp_hdr_copy(const WspHdrBlock* from, WspHdrBlock* to);

// The Content-Type (leading value or header) and its charset parameter.
void wsp_hdr_content_type_get(const std::uint8_t* data, std::size_t length, std::uint8_t plain,
                              std::uint16_t* type, std::uint16_t* charset);
// The text of a well-known content type, or null.
const char* wsp_content_type_name(std::uint32_t code);
// The well-known code of a content-type text (any letter case), or -1.
int wsp_content_type_code(const char* text);

// Seconds at which a response expires (times in seconds of the browser's clock).
std::int64_t wsp_hdr_cache_expiry(const std::uint8_t* data, std::size_t length, std::uint8_t plain,
                                  std::int64_t request_time, std::int64_t response_time);
bool wsp_hdr_cacheable(const std::uint8_t* data, std::size_t length, std::uint8_t plain);

// True for the browser's first two schemes (http, https).
bool url_is_http(const char* url);
