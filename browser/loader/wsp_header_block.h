// Reading WSP-encoded header blocks as the loaders do: a header is found by its well-known
// field code or by its text name, and its value is read as an integer, a text, a max-age or a
// parameter. Every read stays inside the block; a value that would run past it ends the
// search. The writer is the WAP stack's (wap/wsp/wsp_hdr.h). UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t WSP_HDR_NO_HEADER = 0xFFFFFFFFu;

// Value forms.
inline constexpr std::uint8_t WSP_SHORT_LENGTH_MAX = 30;  // 0-30: a length byte
inline constexpr std::uint8_t WSP_LENGTH_QUOTE_BYTE = 31;  // then a uintvar length
inline constexpr std::uint8_t WSP_TEXT_FIRST = 32;         // 32-127 start a text
inline constexpr std::uint8_t WSP_SHORT_INT_FLAG = 0x80;
inline constexpr std::uint32_t WSP_UINTVAR_BYTES_MAX = 5;
inline constexpr std::uint32_t WSP_LONG_INT_BYTES_MAX = 30;

// What a find answers.
inline constexpr int WSP_FIND_NONE = 0;
inline constexpr int WSP_FIND_INTEGER = 1;
inline constexpr int WSP_FIND_TEXT = 2;
inline constexpr int WSP_PARAM_FOUND = 1;
inline constexpr int WSP_PARAM_Q_VALUE = 3;

struct WspHeaderBlock {
  const std::uint8_t* data;
  std::uint32_t length;
  std::uint32_t capacity;  // the writer's
  std::uint32_t current;   // field of the current header, WSP_HDR_NO_HEADER when none
  std::uint32_t param;     // value of the found parameter
  std::uint32_t writer;    // the writer's position
  std::uint8_t leading;    // 0: the block begins with a Content-Type value without field code
  std::uint8_t at_leading;
  std::uint8_t param_kind;
};

void wsp_hdr_reader_init(WspHeaderBlock* block, const std::uint8_t* data, std::uint32_t length, std::uint8_t leading);
// code 0: any header. next 0 starts at the first header (where code 0x91 or 0 answers a leading
// Content-Type value), next 1 after the current one. WSP_FIND_NONE, _INTEGER or _TEXT.
int wsp_hdr_find(WspHeaderBlock* block, std::uint8_t code, int next);
// A text-named header; names compare without regard to the 0x20 bit.
int wsp_hdr_find_name(WspHeaderBlock* block, const char* name, int next);
int wsp_hdr_value_kind(const WspHeaderBlock* block);
// The current header's integer (0 when it has none).
std::uint32_t wsp_hdr_int_value(const WspHeaderBlock* block);
// The current header's text, inside the block, or null.
const char* wsp_hdr_text_value(const WspHeaderBlock* block);
// The Cache-Control directive's integer, -1 when the current header has none.
std::int64_t wsp_hdr_max_age(const WspHeaderBlock* block);
int wsp_hdr_param_find(WspHeaderBlock* block, std::uint8_t code);
std::uint32_t wsp_hdr_param_int(const WspHeaderBlock* block);
// Field code of the current header (0 for a text name or none; 0x91 for the leading value).
std::uint8_t wsp_hdr_current_code(const WspHeaderBlock* block);
// Text name of the current header, inside the block, or null.
const char* wsp_hdr_current_name(const WspHeaderBlock* block);

// Low level, on [p, end): each answers the position after what it read, or null when it is
// malformed or runs past end.
const std::uint8_t* wsp_value_skip(const std::uint8_t* p, const std::uint8_t* end);
const std::uint8_t* wsp_field_skip(const std::uint8_t* p, const std::uint8_t* end);
const std::uint8_t* wsp_text_skip(const std::uint8_t* p, const std::uint8_t* end);
const std::uint8_t* wsp_uintvar_read(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* out);
// A short integer or a long integer (length 1 to 30, the low 32 bits kept).
const std::uint8_t* wsp_integer_read(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* out);
// Bytes the value at p takes, 0 when malformed.
std::uint32_t wsp_value_size(const std::uint8_t* p, const std::uint8_t* end);
// Bytes of two terminated texts within bound, 0 when incomplete.
std::uint32_t wsp_pair_length(const std::uint8_t* p, std::uint32_t bound);
