/*
 * Decodes quoted-printable text in place and encodes text into a newly allocated block. Both
 * directions share the control test and the hexadecimal helpers. Encoding first escapes the whole
 * text into a vector, then inserts soft line breaks, and allocates last, when the final size is
 * known.
 */
#include "platform/lib/quoted_printable.h"

#include <cstring>
#include <vector>

#include "platform/kernel/os_mem.h"

bool qp_is_control(std::uint8_t ch) { return (ch < 0x20 && ch != 9) || ch == 0x7F; }

std::uint8_t qp_hex_value(std::uint8_t ch, std::uint8_t* out) {
  if (ch >= '0' && ch <= '9') {
    *out = ch - '0';
  } else if (ch >= 'A' && ch <= 'F') {
    *out = ch - 'A' + 10;
  } else if (ch >= 'a' && ch <= 'f') {
    *out = ch - 'a' + 10;
  } else {
    return 1;
  }
  return 0;
}

std::uint8_t qp_hex_digit(std::uint8_t v, std::uint8_t* out) {
  if (v > 15) return 1;
  *out = static_cast<std::uint8_t>(v < 10 ? '0' + v : 'A' + v - 10);
  return 0;
}

std::uint8_t qp_hex_pair(const std::uint8_t* p) {
  std::uint8_t hi, lo;
  if (qp_hex_value(p[0], &hi) || qp_hex_value(p[1], &lo)) return '*';
  return static_cast<std::uint8_t>(hi << 4 | lo);
}

std::uint8_t qp_decode(std::uint8_t* buffer, std::uint16_t length) {
  if (!buffer) return 10;
  // i never passes j, because an escape shrinks three bytes to one, so decoding in place does not
  // overwrite unread input.
  std::uint32_t i = 0, j = 0;
  while (j < length) {
    std::uint8_t c = buffer[j];
    if (c >= 0x7F || qp_is_control(c)) {
      ++j;
    } else if (c == '=') {
      if (j + 3 > length) break;
      if (buffer[j + 1] == '\r' || buffer[j + 1] == '\n') {
        // Skips one line-end byte; the '\n' of a "\r\n" pair is a control and is dropped on the
        // next pass.
        j += 2;
      } else {
        buffer[i++] = qp_hex_pair(buffer + j + 1);
        j += 3;
      }
    } else {
      buffer[i++] = c;
      ++j;
    }
  }
  // i can equal length, so the buffer must have length + 1 bytes.
  buffer[i] = 0;
  return 0;
}

std::uint8_t* qp_encode(const std::uint8_t* text, std::uint16_t length, std::uint8_t line_length) {
  if (!text) return nullptr;
  std::vector<std::uint8_t> out;
  out.reserve(3u * length + 1);
  for (std::uint32_t j = 0; j < length; ++j) {
    std::uint8_t b = text[j];
    // Blanks are escaped just at the two ends of the text; inside it they stay as they are.
    bool edge = (j == 0 || j + 1 == length) && (b == ' ' || b == '\t');
    if (edge || qp_is_control(b) || b == '=' || b > '~') {
      out.push_back('=');
      std::uint8_t hex;
      qp_hex_digit(b >> 4, &hex);
      out.push_back(hex);
      qp_hex_digit(b & 15, &hex);
      out.push_back(hex);
    } else {
      out.push_back(b);
    }
  }
  // Soft line breaks, never inside an escape. A line shorter than an escape and its break
  // could not make progress, so such lengths get none.
  const std::uint32_t L = line_length;
  if (L >= 4) {
    std::size_t e = 0;
    while (e + L < out.size()) {
      std::size_t at = e + L;
      // A break that would fall inside an escape moves in front of its '='. With L = 10,
      // "abcdefgh=E9z" has '=' at index 8, so the break goes to 8.
      if (out[at - 1] == '=')
        at -= 1;
      else if (out[at - 2] == '=')
        at -= 2;
      const std::uint8_t brk[] = {'=', '\r', '\n'};
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), brk, brk + 3);
      e = at + 3;
    }
  }
  // The block is exactly as long as the text it holds.
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc_nowait(static_cast<std::uint32_t>(out.size() + 1)));
  if (!block) return nullptr;
  std::memcpy(block, out.data(), out.size());
  block[out.size()] = 0;
  return block;
}
