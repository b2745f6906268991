/*
 * Basic work on zero-terminated UCS-2 strings: measuring, copying, searching, comparing, parsing
 * numbers, building inline text references and inserting under a length limit. The string helpers
 * are not told how large the destination is, so the caller must provide the room. The inline
 * writers do get a size and store characters with memcpy, because the text behind the two mark
 * bytes may start at an odd address. ucs2_insert_limited builds on ucs2_strlen, ucs2_strncpy and,
 * for limits counted in GSM septets, gsm_septets. No state is kept between calls.
 */
#include "platform/lib/ucs2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

std::uint16_t ucs2_strlen(const Ucs2Char* s) {
  std::uint16_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Six characters give (6 + 1) * 2 = 14 bytes. The 16-bit result holds for strings of up to 32766
// characters.
std::uint16_t ucs2_size(const Ucs2Char* s) {
  return static_cast<std::uint16_t>(2 * (ucs2_strlen(s) + 1));
}

Ucs2Char* ucs2_strcpy(Ucs2Char* dst, const Ucs2Char* src) {
  Ucs2Char* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

Ucs2Char* ucs2_strcat(Ucs2Char* dst, const Ucs2Char* src) {
  ucs2_strcpy(dst + ucs2_strlen(dst), src);
  return dst;
}

// Pads with zeros up to n, but leaves dst without a terminator when src has n or more characters.
Ucs2Char* ucs2_strncpy(Ucs2Char* dst, const Ucs2Char* src, std::uint16_t n) {
  std::uint16_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

Ucs2Char* ucs2_strncat(Ucs2Char* dst, const Ucs2Char* src, std::uint16_t n) {
  Ucs2Char* d = dst + ucs2_strlen(dst);
  std::uint16_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  // The terminator comes on top of the n characters, so dst needs room for its old text, n more
  // and this one.
  d[i] = 0;
  return dst;
}

const Ucs2Char* ucs2_strchr(const Ucs2Char* s, Ucs2Char ch) {
  for (;; ++s) {
    // Compared before the end test, so a search for 0 finds the terminator itself.
    if (*s == ch) return s;
    if (!*s) return nullptr;
  }
}

const Ucs2Char* ucs2_strrchr(const Ucs2Char* s, Ucs2Char ch) {
  const Ucs2Char* found = nullptr;
  for (;; ++s) {
    if (*s == ch) found = s;
    if (!*s) return found;
  }
}

const Ucs2Char* ucs2_strpbrk(const Ucs2Char* s, const Ucs2Char* set) {
  for (; *s; ++s)
    for (const Ucs2Char* c = set; *c; ++c)
      if (*c == *s) return s;
  return nullptr;
}

const Ucs2Char* ucs2_strstr(const Ucs2Char* s, const Ucs2Char* sub) {
  // An empty pattern gives the end of s, unlike the C library's strstr, which gives its start.
  if (!*sub) return s + ucs2_strlen(s);
  for (; *s; ++s) {
    // If s ends first, its zero differs from sub[i] and stops the match, so nothing behind the
    // terminator is read.
    std::uint16_t i = 0;
    while (sub[i] && s[i] == sub[i]) ++i;
    if (!sub[i]) return s;
  }
  return nullptr;
}

int ucs2_strcmp(const Ucs2Char* a, const Ucs2Char* b) {
  while (*a && *a == *b) ++a, ++b;
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int ucs2_strncmp(const Ucs2Char* a, const Ucs2Char* b, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (!a[i]) return 0;
  }
  return 0;
}

bool uc_is_space(Ucs2Char ch) { return ch == ' ' || (ch >= 9 && ch <= 13); }

int ucs2_atoi(const Ucs2Char* s) {
  while (uc_is_space(*s)) ++s;
  bool negative = false;
  // At most one sign is taken; a text with no digits after it gives 0.
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // Wraps like the handset's code: no overflow check, but no undefined behaviour either.
  unsigned value = 0;
  while (*s >= '0' && *s <= '9') value = value * 10 + (*s++ - '0');
  return static_cast<int>(negative ? 0u - value : value);
}

Ucs2Char* ucs2_fill(Ucs2Char* p, Ucs2Char value, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) p[i] = value;
  return p;
}

std::uint8_t* text_inline_write(std::uint8_t* out, std::size_t bytes, const Ucs2Char* text) {
  out[0] = kTextRefMark;
  out[1] = kTextRefInline;
  // bytes must be at least 4, for the two marks and a terminator. With 8 bytes, (8 - 2) / 2 - 1
  // leaves room for 2 characters.
  const std::size_t room = (bytes - 2) / sizeof(Ucs2Char) - 1;
  std::size_t n = text ? ucs2_strlen(text) : 0;
  if (n > room) n = room;
  if (n) std::memcpy(out + 2, text, n * sizeof(Ucs2Char));
  const Ucs2Char zero = 0;
  std::memcpy(out + 2 + n * sizeof(Ucs2Char), &zero, sizeof zero);
  return out;
}

std::uint8_t* text_inline_write_latin1(std::uint8_t* out, std::size_t bytes, const char* text) {
  out[0] = kTextRefMark;
  out[1] = kTextRefInline;
  const std::size_t room = (bytes - 2) / sizeof(Ucs2Char) - 1;
  std::size_t n = 0;
  for (; text != nullptr && text[n] != '\0' && n < room; ++n) {
    // Goes through unsigned char, or a byte such as 0xE9 would become 0xFFE9 where char is signed.
    const Ucs2Char c = static_cast<unsigned char>(text[n]);
    std::memcpy(out + 2 + n * sizeof(Ucs2Char), &c, sizeof c);
  }
  const Ucs2Char zero = 0;
  std::memcpy(out + 2 + n * sizeof(Ucs2Char), &zero, sizeof zero);
  return out;
}

std::uint8_t* text_make_inline(std::uint8_t* p) {
  if (p[0] == kTextRefMark && p[1] == kTextRefInline) return p;
  // The string may sit at an odd address inside a byte buffer: measure it bytewise.
  std::size_t size = 0;
  while (p[size] | p[size + 1]) size += 2;
  size += 2;
  // Source and target overlap by all but two bytes, hence memmove. The marks go in afterwards,
  // since they overwrite the first character's old place.
  std::memmove(p + 2, p, size);
  p[0] = kTextRefMark;
  p[1] = kTextRefInline;
  return p;
}

namespace {
// The characters of the GSM 03.38 extension table: each goes out as the escape and its code.
constexpr std::size_t kGsmExtensionChars = 10;
constexpr std::array<Ucs2Char, kGsmExtensionChars> kGsmExtension = {
    0x000C /* form feed */, '^', '{', '}', '\\', '[', '~', ']', '|', 0x20AC /* euro sign */};

// Septets in full width: a long text of escaped characters does not wrap.
std::int64_t gsm_septets(const Ucs2Char* text, std::uint16_t count) {
  std::int64_t septets = 0;
  for (std::uint16_t i = 0; i < count; ++i) septets += ucs2_gsm_extension(text[i]) ? 2 : 1;
  return septets;
}
}  // namespace

bool ucs2_gsm_extension(Ucs2Char c) {
  return std::find(kGsmExtension.begin(), kGsmExtension.end(), c) != kGsmExtension.end();
}

std::uint16_t ucs2_gsm_length(const Ucs2Char* text, std::uint16_t count) {
  return static_cast<std::uint16_t>(gsm_septets(text, count));
}

// Returns the position just behind the inserted text, not the number of characters inserted. With
// nothing inserted for lack of room, that is r->position itself.
std::uint16_t ucs2_insert_limited(const Ucs2InsertRecord* r) {
  if (!r->dst || !r->src) return 0;
  Ucs2Char* dst = r->dst;
  const std::uint16_t dst_len = ucs2_strlen(dst);
  const std::uint16_t src_len = ucs2_strlen(r->src);
  // Characters minus septets is never positive: with escaped characters in the destination
  // the limit shrinks, down to nothing, and must not wrap round to a huge one.
  std::int64_t maximum = r->maximum;
  // Turns the septet limit into a character limit. For the euro sign and 'a' with a maximum of 5:
  // 5 + 2 - 3 = 4 characters.
  if (r->mode == 1) maximum += std::int64_t{dst_len} - gsm_septets(dst, dst_len);
  maximum = std::clamp<std::int64_t>(maximum, 0, UINT16_MAX);

  if (dst_len == 0) {
    if (r->position != 0) return 0;
    // With an empty destination the maximum counts the terminator: "12345" with a maximum of 5
    // gives "1234".
    const std::uint16_t take = src_len < maximum ? src_len : static_cast<std::uint16_t>(maximum ? maximum - 1 : 0);
    ucs2_strncpy(dst, r->src, take);
    dst[take] = 0;
    return take;
  }
  if (r->position > dst_len) return 0;
  std::int64_t take = src_len;
  if (std::int64_t{dst_len} + src_len >= maximum) {
    take = maximum > dst_len ? maximum - dst_len : 0;
    if (r->mode == 1) {
      // Septets, not characters, must fit: drop one character at a time until they do.
      const std::int64_t dst_septets = gsm_septets(dst, dst_len);
      while (take && dst_septets + gsm_septets(r->src, static_cast<std::uint16_t>(take)) > r->maximum) --take;
    }
  }
  // The tail must move before the new text overwrites it. "123" put into "ab" at 1 first moves 'b'
  // to index 4, then fills 1 to 3; the terminator is not moved but written anew at 5.
  std::memmove(dst + r->position + take, dst + r->position, (dst_len - r->position) * sizeof(Ucs2Char));
  std::memcpy(dst + r->position, r->src, take * sizeof(Ucs2Char));
  dst[dst_len + take] = 0;
  return static_cast<std::uint16_t>(r->position + take);
}
