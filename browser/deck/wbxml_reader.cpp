/*
 * Reads bytes, integers, raw runs and text from a byte buffer through the cursor held in
 * WbxmlReader. Integers are built on wbxml_read_byte, and text goes through charset_decode_char,
 * one character per call. Terminated strings are first measured by measure_inline without moving
 * and only then decoded or skipped, so a broken string leaves the position where it was.
 * wbxml_set_pos and wbxml_skip store a position unchecked; the read functions compare it with
 * length before they use data.
 */
#include "browser/deck/wbxml_reader.h"

#include <cstring>

#include "browser/deck/wbxml_charset.h"

void wbxml_reader_init(WbxmlReader* r, const std::uint8_t* data, std::uint32_t length, std::uint16_t charset) {
  r->data = data;
  // A null buffer gets length 0, so the bounds tests below fail before data is used. The bytes are
  // not copied, so the buffer must outlive the reader.
  r->length = data ? length : 0;
  r->position = 0;
  r->charset = charset == MIB_ABSENT ? MIB_ISO_8859_1 : charset;
}

bool wbxml_read_byte(WbxmlReader* r, std::uint8_t* out) {
  if (!r || !r->data || r->position >= r->length) return false;
  *out = r->data[r->position++];
  return true;
}

int wbxml_peek_byte(const WbxmlReader* r) {
  if (!r || !r->data || r->position >= r->length) return WBXML_NO_BYTE;
  return r->data[r->position];
}

bool wbxml_has_more(const WbxmlReader* r) { return r->position < r->length; }
std::uint32_t wbxml_get_pos(const WbxmlReader* r) { return r->position; }
void wbxml_set_pos(WbxmlReader* r, std::uint32_t pos) { r->position = pos; }
void wbxml_skip(WbxmlReader* r, std::uint32_t n) { r->position += n; }

std::uint32_t wbxml_remaining(const WbxmlReader* r) {
  // The comparison comes first because wbxml_set_pos may leave the position past length, where the
  // unsigned subtraction would wrap to a huge count.
  return r->position < r->length ? r->length - r->position : 0;
}

int wbxml_step_back(WbxmlReader* r) {
  if (r->position > 0) --r->position;
  return wbxml_peek_byte(r);
}

bool wbxml_read_mb_u_int32(WbxmlReader* r, std::uint32_t* out) {
  const std::uint32_t start = r->position;
  std::uint32_t value = 0;
  for (std::uint32_t used = 1; used <= MB_U_INT32_MAX_BYTES; ++used) {
    std::uint8_t b;
    if (!wbxml_read_byte(r, &b)) break;
    if (b & 0x80) {
      // Each continuation byte adds seven bits and makes room for the next seven: 0x81 0x20 gives
      // 1 << 7 = 128, then 128 | 0x20 = 160.
      value = (value | (b & 0x7Fu)) << 7;
      continue;
    }
    *out = value | b;
    return true;
  }
  *out = value;
  // Reached when the input ends or the fifth byte still has its top bit set; the bytes taken so
  // far are given back.
  r->position = start;
  return false;
}

std::uint32_t wbxml_skip_mb_u_int32(WbxmlReader* r) {
  std::uint32_t used = 0;
  std::uint8_t b;
  while (used < MB_U_INT32_MAX_BYTES && wbxml_read_byte(r, &b)) {
    ++used;
    if (!(b & 0x80)) break;
  }
  return used;
}

std::uint32_t mb_u_int32_encode(std::uint32_t value, std::uint8_t* out) {
  if (value == 0) {
    // The loop below yields no group for 0. All five bytes are cleared here, so out needs its full
    // room even for a one-byte result.
    std::memset(out, 0, MB_U_INT32_MAX_BYTES);
    return 1;
  }
  std::uint8_t groups[MB_U_INT32_MAX_BYTES];
  std::uint32_t n = 0;
  while (value != 0) {
    groups[n] = static_cast<std::uint8_t>(value & 0x7F);
    // Groups come lowest first, and all but the lowest carry the continuation bit: 160 gives 0x20,
    // 0x81, which the copy below reverses to 0x81 0x20.
    if (n > 0) groups[n] |= 0x80;
    ++n;
    value >>= 7;
  }
  for (std::uint32_t i = 0; i < n; ++i) out[i] = groups[n - 1 - i];
  return n;
}

bool wbxml_read_u16(WbxmlReader* r, std::uint16_t* out) {
  // Tested up front so that a cut value takes no byte; the two reads after it cannot run out.
  if (wbxml_remaining(r) < 2) return false;
  std::uint8_t hi, lo;
  wbxml_read_byte(r, &hi);
  wbxml_read_byte(r, &lo);
  *out = static_cast<std::uint16_t>(hi << 8 | lo);
  return true;
}

bool wbxml_read_u32(WbxmlReader* r, std::uint32_t* out) {
  if (wbxml_remaining(r) < 4) return false;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b;
    wbxml_read_byte(r, &b);
    v = v << 8 | b;
  }
  *out = v;
  return true;
}

bool wbxml_read_float(WbxmlReader* r, float* out) {
  std::uint32_t bits;
  if (!wbxml_read_u32(r, &bits)) return false;
  static_assert(sizeof(float) == sizeof(bits));
  std::memcpy(out, &bits, sizeof bits);
  return true;
}

bool wbxml_read_opaque(WbxmlReader* r, std::uint8_t* dst, std::uint32_t n) {
  if (!r->data || wbxml_remaining(r) < n) return false;
  if (n) std::memcpy(dst, r->data + r->position, n);
  r->position += n;
  return true;
}

bool wbxml_read_char(WbxmlReader* r, Ucs2Char* out, std::uint16_t charset) {
  if (!r->data) return false;
  const std::uint32_t used = charset_decode_char(r->data + r->position, wbxml_remaining(r), out, charset);
  r->position += used;
  return used != 0;
}

namespace {

// Walks the terminated string at the position: its characters (without the terminator) and
// bytes (with it). False when a character fails or the end comes first.
bool measure_inline(const WbxmlReader* r, std::uint32_t* chars, std::uint32_t* bytes) {
  if (!r->data) return false;
  std::uint32_t pos = r->position, count = 0;
  for (;;) {
    if (pos >= r->length) return false;
    Ucs2Char ch;
    const std::uint32_t used = charset_decode_char(r->data + pos, r->length - pos, &ch, r->charset);
    if (used == 0) return false;
    pos += used;
    if (ch == 0) break;
    ++count;
  }
  *chars = count;
  *bytes = pos - r->position;
  return true;
}

}  // namespace

std::uint32_t wbxml_inline_length(const WbxmlReader* r) {
  std::uint32_t chars, bytes;
  // A result of 0 stands for an empty string as well as a broken one; wbxml_skip_inline tells them
  // apart.
  return measure_inline(r, &chars, &bytes) ? chars : 0;
}

bool wbxml_read_inline(WbxmlReader* r, Ucs2Char* buffer) {
  std::uint32_t chars, bytes;
  if (!measure_inline(r, &chars, &bytes)) return false;
  for (std::uint32_t i = 0; i <= chars; ++i) wbxml_read_char(r, &buffer[i], r->charset);
  return true;
}

bool wbxml_skip_inline(WbxmlReader* r) {
  std::uint32_t chars, bytes;
  if (!measure_inline(r, &chars, &bytes)) return false;
  r->position += bytes;
  return true;
}

std::uint32_t wbxml_skip_inline_count(WbxmlReader* r) {
  std::uint32_t chars, bytes;
  if (!measure_inline(r, &chars, &bytes)) return 0;
  r->position += bytes;
  return chars;
}

std::uint32_t wbxml_skip_inline_bytes(WbxmlReader* r) {
  std::uint32_t chars, bytes;
  if (!measure_inline(r, &chars, &bytes)) return 0;
  r->position += bytes;
  return bytes;
}

namespace {

// A decoded character takes at least one byte, so n bytes fill at most n units plus the
// terminator. A zero character does not stop the loop. After a failed character the position stays
// behind the last good one: 'h' 0xC3 0xA9 in UTF-8 with n = 2 stores "h", moves one byte and
// returns false.
bool read_chars_in(WbxmlReader* r, Ucs2Char* buffer, std::uint32_t n, std::uint16_t charset) {
  if (!r->data || wbxml_remaining(r) < n) {
    buffer[0] = 0;
    return false;
  }
  const std::uint32_t end = r->position + n;
  std::uint32_t count = 0;
  while (r->position < end) {
    const std::uint32_t used = charset_decode_char(r->data + r->position, end - r->position, &buffer[count], charset);
    if (used == 0) break;
    r->position += used;
    ++count;
  }
  buffer[count] = 0;
  return r->position == end;
}

}  // namespace

bool wbxml_read_chars(WbxmlReader* r, Ucs2Char* buffer, std::uint32_t n) {
  return read_chars_in(r, buffer, n, r->charset);
}

bool wbxml_read_chars_utf8(WbxmlReader* r, Ucs2Char* buffer, std::uint32_t n) {
  return read_chars_in(r, buffer, n, MIB_UTF_8);
}
