// A bounded reader over a compiled document (WMLC decks, WBXML parts of other content,
// compiled WMLScript) in the buffer the loader delivered: bytes, multi-byte integers, raw
// runs and inline strings in the document's character set. Every read stays inside
// [0, length): a read at or past the end reports nothing and leaves the position alone.
// Plain functions; UI task (and the WMLScript task for compiled scripts).
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

// Character sets by their MIBenum.
inline constexpr std::uint16_t MIB_ISO_8859_1 = 4;
inline constexpr std::uint16_t MIB_UTF_8 = 106;
inline constexpr std::uint16_t MIB_UCS_2 = 1000;
inline constexpr std::uint16_t MIB_ABSENT = 253;  // the loader's "no charset given"

// An mb_u_int32 never takes more than this many bytes.
inline constexpr std::uint32_t MB_U_INT32_MAX_BYTES = 5;

// What wbxml_peek_byte and wbxml_step_back answer when there is no byte to give.
inline constexpr int WBXML_NO_BYTE = -1;

struct WbxmlReader {
  const std::uint8_t* data;  // owned by whoever owns the reader (a deck frees it with the reader)
  std::uint32_t length;
  std::uint32_t position;
  std::uint16_t charset;
};

void wbxml_reader_init(WbxmlReader* r, const std::uint8_t* data, std::uint32_t length, std::uint16_t charset);
bool wbxml_read_byte(WbxmlReader* r, std::uint8_t* out);
// The byte at the position without moving, WBXML_NO_BYTE at the end.
int wbxml_peek_byte(const WbxmlReader* r);
bool wbxml_has_more(const WbxmlReader* r);
std::uint32_t wbxml_get_pos(const WbxmlReader* r);
void wbxml_set_pos(WbxmlReader* r, std::uint32_t pos);
void wbxml_skip(WbxmlReader* r, std::uint32_t n);
// Remaining bytes from the position on.
std::uint32_t wbxml_remaining(const WbxmlReader* r);
// One step back (not below 0); the byte at the new position, WBXML_NO_BYTE when there is none.
int wbxml_step_back(WbxmlReader* r);

// True when 1 to 5 bytes formed the integer (position advanced); otherwise false with the
// position unchanged and *out holding what was decoded.
bool wbxml_read_mb_u_int32(WbxmlReader* r, std::uint32_t* out);
// Advances past an mb_u_int32 (at most 5 bytes, never past the end); the bytes used.
std::uint32_t wbxml_skip_mb_u_int32(WbxmlReader* r);
// Writes value as an mb_u_int32 into out (room for 5 bytes); the byte count.
std::uint32_t mb_u_int32_encode(std::uint32_t value, std::uint8_t* out);

bool wbxml_read_u16(WbxmlReader* r, std::uint16_t* out);
bool wbxml_read_u32(WbxmlReader* r, std::uint32_t* out);
bool wbxml_read_float(WbxmlReader* r, float* out);
// Copies n raw bytes; false (nothing copied, position unchanged) when fewer remain.
bool wbxml_read_opaque(WbxmlReader* r, std::uint8_t* dst, std::uint32_t n);

// One character at the position in the given charset; advances by its byte length.
bool wbxml_read_char(WbxmlReader* r, Ucs2Char* out, std::uint16_t charset);
// Characters of the terminated string at the position, terminator not counted; 0 when a
// character fails or no terminator comes before the end. The position is unchanged.
std::uint32_t wbxml_inline_length(const WbxmlReader* r);
// Decodes into buffer (room for wbxml_inline_length + 1) up to and including the terminator;
// false (position unchanged) for a string that wbxml_inline_length refuses.
bool wbxml_read_inline(WbxmlReader* r, Ucs2Char* buffer);
// Past the terminator; true when one was found before the end (else the position is unchanged).
bool wbxml_skip_inline(WbxmlReader* r);
// Past the string; its character count; 0 with the position unchanged when a character fails.
std::uint32_t wbxml_skip_inline_count(WbxmlReader* r);
// Past the string by its byte length with the terminator; 0 when it is not terminated.
std::uint32_t wbxml_skip_inline_bytes(WbxmlReader* r);
// Decodes the characters of the next n bytes (buffer: room for n + 1 characters, terminated);
// true when exactly n bytes were used.
bool wbxml_read_chars(WbxmlReader* r, Ucs2Char* buffer, std::uint32_t n);
bool wbxml_read_chars_utf8(WbxmlReader* r, Ucs2Char* buffer, std::uint32_t n);
