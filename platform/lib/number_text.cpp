/*
 * Turns 16-bit numbers into decimal text, sums bytes and packs dial strings two characters to a
 * byte. The decimal writers build on one another, ending in a UCS-2 form, while packing and
 * unpacking share one sixteen-entry table whose index is the stored nibble. No state is kept
 * between calls.
 */
#include "platform/lib/number_text.h"

#include "platform/lib/codepage.h"

namespace {
// The index is the stored value, so '0' packs as 10 and '/' as 0; reordering would change what
// packed numbers mean.
constexpr char kNibbleChars[16] = {'/', '1', '2', '3', '4', '5', '6', '7',
                                   '8', '9', '0', '*', '#', 'p', 'w', '+'};
constexpr int kMaxPackedChars = 32;

std::uint8_t nibble_of(char c) {
  for (std::uint8_t k = 0; k < 16; ++k)
    if (kNibbleChars[k] == c) return k;
  // A character outside the table is stored as 0 and therefore unpacks as '/'.
  return 0;
}
}  // namespace

char* u16_to_dec(std::uint16_t value, char* buf) {
  char tmp[6];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  buf[n] = 0;
  return buf;
}

char* u16_to_dec2(std::uint16_t value, char* buf) {
  if (value < 10) {
    buf[0] = '0';
    u16_to_dec(value, buf + 1);
    return buf;
  }
  return u16_to_dec(value, buf);
}

Ucs2Char* ucs2_from_u16_dec2(std::uint16_t value, Ucs2Char* dst) {
  char digits[6];
  u16_to_dec2(value, digits);
  ucs2_strcpy_local(dst, reinterpret_cast<const std::uint8_t*>(digits));
  return dst;
}

std::uint32_t byte_sum(const std::uint8_t* data, std::uint32_t n) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < n; ++i) sum += data[i];
  return sum;
}

void number_pack(const char* text, std::uint8_t* out) {
  int count = 0;
  for (; text[count] && count < kMaxPackedChars; ++count) {
    std::uint8_t nib = nibble_of(text[count]);
    std::uint8_t& byte = out[1 + count / 2];
    // The first of a pair assigns the whole byte, so out needs no clearing: "120" becomes 03 12
    // A0.
    if (count % 2 == 0)
      byte = static_cast<std::uint8_t>(nib << 4);
    else
      byte = static_cast<std::uint8_t>(byte | nib);
  }
  out[0] = static_cast<std::uint8_t>(count);
}

const std::uint8_t* number_unpack(const std::uint8_t* packed, char* buf) {
  int count = packed[0] > kMaxPackedChars ? kMaxPackedChars : packed[0];
  const std::uint8_t* p = packed + 1;
  for (int i = 0; i < count; ++i) {
    std::uint8_t nib = i % 2 == 0 ? *p >> 4 : *p & 0x0F;
    buf[i] = kNibbleChars[nib];
    if (i % 2 == 1) ++p;
  }
  buf[count] = 0;
  return p;
}
