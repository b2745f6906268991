// Reading WSP header blocks: the binary header form of WSP (a well-known field code 0x80 |
// number or a text name, then an encoded value). Every read is bounded by the block: a value
// or a header that would run past its end is malformed, and the walk stops there.
// Used by the header encoder, the PDU codec and the browser's loaders. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

// WSP's encodings of lengths and integers.
inline constexpr std::size_t WSP_UINTVAR_MAX_OCTETS = 5;  // enough for 32 bits
inline constexpr std::uint8_t WSP_LENGTH_QUOTE = 31;

// Reads a uintvar at *pos (at most 5 octets, inside [0, length)); advances *pos. False for a
// uintvar that runs past the end, is longer than 5 octets or does not fit 32 bits.
bool uintvar_decode(const std::uint8_t* data, std::size_t length, std::size_t* pos, std::uint32_t* value);
// Writes value as a uintvar into out (room for 5 octets); returns its length.
std::size_t wsp_uintvar_encode(std::uint32_t value, std::uint8_t* out);

// One value at *pos: its kind and where its contents lie. A value-length form gives the bytes
// after the length; a text gives its characters without the terminator; a short integer its
// one octet.
enum class WspValueKind : std::uint8_t { kShortInteger, kText, kLength };
struct WspValue {
  WspValueKind kind;
  std::size_t start;     // the value's first octet
  std::size_t contents;  // first octet after the length (kLength), the text, or the octet
  std::size_t size;      // of the contents
  std::size_t end;       // first octet after the value
};
bool wsp_value_read(const std::uint8_t* data, std::size_t length, std::size_t pos, WspValue* out);
// Advances *pos past one value; false (and *pos unchanged) when it is malformed.
bool wsp_value_skip(const std::uint8_t* data, std::size_t length, std::size_t* pos);

// An Integer-value: a short integer, or a long integer (length octet 1 to 4 and the octets).
bool wsp_integer_read(const std::uint8_t* data, std::size_t length, std::size_t pos, std::uint32_t* value);

struct WspHeader {
  std::size_t start;  // the field code or name
  std::uint8_t code;  // 0x80 | number; 0 for a text-named header
  std::size_t name;   // text name (code 0)
  std::size_t name_size;
  WspValue value;
  std::size_t end;
};

// A walk over a block. plain = 0: the block begins with a content-type value without field
// code (the Post, Reply and Push PDUs); the walk starts after it.
struct WspHdrReader {
  const std::uint8_t* data;
  std::size_t length;
  std::uint8_t plain;
  std::size_t pos;      // where the next find starts
  WspHeader current;    // the header under the cursor
  bool has_current;
};

void wsp_hdr_reader_init(WspHdrReader* reader, const std::uint8_t* data, std::size_t length, std::uint8_t plain);
// The leading content-type value of a block that has one; false otherwise or when malformed.
bool wsp_hdr_leading_value(const WspHdrReader* reader, WspValue* out);
// Reads the header at *pos (shift sequences before it are skipped); advances *pos past it.
bool wsp_hdr_next(const std::uint8_t* data, std::size_t length, std::size_t* pos, WspHeader* out);
// The first, then next, header with this field code (0 = any); false at the end of the
// block or at a malformed header.
bool wsp_hdr_find(WspHdrReader* reader, std::uint8_t code);
// The Integer-value of the header under the cursor.
bool wsp_hdr_int_value(const WspHdrReader* reader, std::uint32_t* value);
// The max-age seconds of the Cache-Control header under the cursor, or -1.
std::int64_t wsp_hdr_max_age(const WspHdrReader* reader);
