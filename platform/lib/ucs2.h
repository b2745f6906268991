// The phone side's text: UCS-2 strings ended by a zero character, lengths in characters,
// sizes in bytes with the terminator. The helpers trust the caller's buffers, as the handset's
// code was written against them; counts are 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>

using Ucs2Char = std::uint16_t;
using Ucs2String = Ucs2Char*;

// First byte of a text reference: an id (big-endian) or 255 and an inline string follow.
constexpr std::uint8_t kTextRefMark = 4;
constexpr std::uint8_t kTextRefInline = 255;

// Character-set kinds of byte strings.
enum : std::uint8_t {
  kCharsetAscii = 1,
  kCharsetEightBit = 2,
  kCharsetUtf8 = 3,
  kCharsetNone = 255,
};

std::uint16_t ucs2_strlen(const Ucs2Char* s);
std::uint16_t ucs2_size(const Ucs2Char* s);
Ucs2Char* ucs2_strcpy(Ucs2Char* dst, const Ucs2Char* src);
Ucs2Char* ucs2_strcat(Ucs2Char* dst, const Ucs2Char* src);
Ucs2Char* ucs2_strncpy(Ucs2Char* dst, const Ucs2Char* src, std::uint16_t n);
Ucs2Char* ucs2_strncat(Ucs2Char* dst, const Ucs2Char* src, std::uint16_t n);
const Ucs2Char* ucs2_strchr(const Ucs2Char* s, Ucs2Char ch);
const Ucs2Char* ucs2_strrchr(const Ucs2Char* s, Ucs2Char ch);
const Ucs2Char* ucs2_strpbrk(const Ucs2Char* s, const Ucs2Char* set);
const Ucs2Char* ucs2_strstr(const Ucs2Char* s, const Ucs2Char* sub);
int ucs2_strcmp(const Ucs2Char* a, const Ucs2Char* b);
int ucs2_strncmp(const Ucs2Char* a, const Ucs2Char* b, std::uint16_t n);
int ucs2_atoi(const Ucs2Char* s);
bool uc_is_space(Ucs2Char ch);
Ucs2Char* ucs2_fill(Ucs2Char* p, Ucs2Char value, std::uint16_t n);
// Turns the string at p into an inline text reference in place; needs two spare bytes.
std::uint8_t* text_make_inline(std::uint8_t* p);
// Writes the inline text reference of text, cut to the characters that fit in bytes with its
// terminator, into out; returns out.
std::uint8_t* text_inline_write(std::uint8_t* out, std::size_t bytes, const Ucs2Char* text);
// The same from 8-bit text whose bytes are the characters themselves (digits, Latin-1).
std::uint8_t* text_inline_write_latin1(std::uint8_t* out, std::size_t bytes, const char* text);

// UTF-8 both ways.
std::uint16_t utf8_to_ucs2(Ucs2Char* dst, const std::uint8_t* src, std::uint16_t len);
std::uint16_t utf8_length(const std::uint8_t* s);
// dst_limit is one past the last unit the output may use, its terminator included.
// 0 on success, 255 when the output would not fit; both pointers advance.
std::uint8_t ucs2_to_utf8(const Ucs2Char** src, const Ucs2Char* src_end, std::uint8_t** dst,
                          const std::uint8_t* dst_limit);
std::uint8_t utf8_decode_n(const std::uint8_t** src, const std::uint8_t* src_end, Ucs2Char** dst,
                           const Ucs2Char* dst_limit, std::uint16_t n);

// Counts septets of the GSM default alphabet: the ten characters of the extension table
// (form feed, ^ { } \ [ ~ ] | and the euro sign) take two, the escape and their code.
std::uint16_t ucs2_gsm_length(const Ucs2Char* text, std::uint16_t count);
bool ucs2_gsm_extension(Ucs2Char c);

struct Ucs2InsertRecord {
  Ucs2Char* dst;
  const Ucs2Char* src;
  std::uint16_t position;
  std::uint16_t maximum;
  std::uint8_t mode;  // 1: lengths in GSM septets
};
std::uint16_t ucs2_insert_limited(const Ucs2InsertRecord* r);

// Byte strings by character-set kind.
std::uint8_t text_charset_detect(const Ucs2Char* s);
// New phone-heap blocks, released by the caller; null on failure.
std::uint8_t* text_encode_charset(std::uint8_t kind, const Ucs2Char* s);
Ucs2Char* text_decode_charset(std::uint8_t kind, const std::uint8_t* bytes, std::uint16_t len);
std::uint8_t text_charset_room(std::uint16_t max, const Ucs2Char* s, std::uint16_t* out);
