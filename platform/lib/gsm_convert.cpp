#include "platform/lib/gsm_convert.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/gsm_tables.h"
#include "platform/lib/sms_codec.h"

namespace {

constexpr std::uint8_t kEndMark = 0xFF;
constexpr std::uint8_t kBlank = 0x20;
// The code-page helpers count in 16 bits and keep 0xFFFF for "no limit".
constexpr std::size_t kMaxText = 0xFFFE;

// First entry with that GSM code; null when the table lacks it.
const GsmPair* by_code(std::uint8_t code) {
  for (const GsmPair& e : GsmAlphabetTable)
    if (e.code == code) return &e;
  return nullptr;
}

// First entry with that character, so look-alikes map to their code.
const GsmPair* by_char(Ucs2Char c, std::size_t* index = nullptr) {
  for (std::size_t i = 0; i < GSM_ALPHABET_ENTRIES; ++i)
    if (GsmAlphabetTable[i].ucs2 == c) {
      if (index != nullptr) *index = i;
      return &GsmAlphabetTable[i];
    }
  return nullptr;
}

// Bytes that go to GSM as they are when no pair names them.
bool kept_as_is(std::uint8_t b) {
  return b == '\r' || (b >= ' ' && b <= '#') || (b >= '%' && b <= '?') || (b >= 'A' && b <= 'Z') ||
         (b >= 'a' && b <= 'z');
}

void pairs_to_local(std::uint8_t* buffer, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (buffer[i] == kEndMark) {
      buffer[i] = 0;
      return;
    }
    const std::uint8_t code = buffer[i] & 0x7F;
    for (const GsmLatinPair& p : GsmLatinPairs)
      if (p.code == code) {
        buffer[i] = p.local;
        break;
      }
  }
}

void pairs_to_gsm(std::uint8_t* buffer, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = buffer[i];
    if (b == 0) {
      buffer[i] = kEndMark;
      continue;
    }
    int code = -1;
    // A pair with a blank only goes one way: a blank stays a blank.
    for (const GsmLatinPair& p : GsmLatinPairs)
      if (p.local == b && b != kBlank) {
        code = p.code;
        break;
      }
    buffer[i] = code >= 0 ? static_cast<std::uint8_t>(code) : kept_as_is(b) ? b : kBlank;
  }
}

}  // namespace

// The language package's table and the pairs are the same conversion; applying both would
// convert each byte twice ('@' came out as an inverted exclamation mark), so the table serves
// when it is loaded and the pairs before that.
void gsm_text_convert(std::uint8_t mode, std::uint8_t* buffer, std::size_t count) {
  if (buffer == nullptr) return;
  if (mode == GSM_CONVERT_TO_LOCAL) {
    if (sms_charset_ready())
      sms_charset_convert(SMS_CHARSET_TO_LOCAL, buffer, count);
    else
      pairs_to_local(buffer, count);
  } else if (mode == GSM_CONVERT_TO_GSM) {
    if (sms_charset_ready())
      sms_charset_convert(SMS_CHARSET_TO_GSM, buffer, count);
    else
      pairs_to_gsm(buffer, count);
  }
}

Ucs2Char* gsm_to_ucs2(const std::uint8_t* data, std::size_t length) {
  if (data == nullptr) length = 0;
  // Never longer than the input: an escape pair gives at most one character.
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((length + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = data[i];
    if (b & GSM_EXTENSION_BIT) break;
    if (b != GSM_ESCAPE) {
      if (const GsmPair* e = by_code(b)) out[n++] = e->ucs2;
      continue;
    }
    if (i + 1 >= length) break;  // an escape with nothing behind it
    const std::uint8_t next = data[++i];
    if (next == GSM_ESCAPE) {
      out[n++] = kBlank;
    } else if (const GsmPair* e = by_code(static_cast<std::uint8_t>(next | GSM_EXTENSION_BIT))) {
      out[n++] = e->ucs2;
    }
  }
  out[n] = 0;
  if (n == length) return out;
  // Exactly the text's length plus its terminator.
  auto* exact = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (exact != nullptr) std::memcpy(exact, out, (n + 1) * sizeof(Ucs2Char));
  os_mem_free(out);
  return exact;
}

std::size_t ucs2_to_gsm(const Ucs2Char* text, std::size_t length, std::uint8_t** out) {
  if (out != nullptr) *out = nullptr;
  if (text == nullptr) return 0;
  auto encode = [&](std::uint8_t* dst) {
    std::size_t n = 0;
    auto put = [&](std::uint8_t b) {
      if (dst != nullptr) dst[n] = b;
      ++n;
    };
    for (std::size_t i = 0; i < length; ++i) {
      const GsmPair* e = by_char(text[i]);
      if (e == nullptr) {
        put(kBlank);
      } else if (e->code & GSM_EXTENSION_BIT) {
        put(GSM_ESCAPE);
        put(e->code & 0x7F);
      } else {
        put(e->code);
      }
    }
    return n;
  };
  const std::size_t n = encode(nullptr);
  if (out == nullptr || n == 0) return n;
  *out = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (*out == nullptr) return 0;
  return encode(*out);
}

std::size_t gsm_8bit_convert(std::uint8_t direction, const std::uint8_t* data, std::size_t length,
                             std::uint8_t** out) {
  *out = nullptr;
  if (data == nullptr || length > kMaxText) return 0;
  if (direction == GSM_8BIT_TO_LOCAL) {
    Ucs2Char* wide = gsm_to_ucs2(data, length);
    if (wide == nullptr) return 0;
    const std::uint16_t n = ucs2_strlen(wide);
    auto* bytes = static_cast<std::uint8_t*>(os_mem_alloc(std::size_t{n} + 1));
    if (bytes != nullptr) ucs2_to_local(bytes, wide, n);
    os_mem_free(wide);
    *out = bytes;
    return bytes != nullptr ? n : 0;
  }
  if (direction != GSM_8BIT_FROM_LOCAL) return 0;
  auto* wide = static_cast<Ucs2Char*>(os_mem_alloc((length + 1) * sizeof(Ucs2Char)));
  if (wide == nullptr) return 0;
  const std::uint16_t n = local_to_ucs2_n(wide, data, static_cast<std::uint16_t>(length));
  const std::size_t written = ucs2_to_gsm(wide, n, out);
  os_mem_free(wide);
  return written;
}

std::uint8_t ucs2_gsm_fit(const Ucs2Char* text) {
  if (text == nullptr) return GSM_FIT_EXACT;
  std::uint8_t fit = GSM_FIT_EXACT;
  for (; *text != 0; ++text) {
    std::size_t index = 0;
    const GsmPair* e = by_char(*text, &index);
    if (e == nullptr) return GSM_FIT_NEEDS_UCS2;
    // The table is sorted by code: an entry that does not start its code is a look-alike.
    if (index > 0 && GsmAlphabetTable[index - 1].code == e->code) fit = GSM_FIT_SUBSTITUTED;
  }
  return fit;
}

std::size_t bcd_number_to_text(std::uint8_t length, const std::uint8_t* data, char* buffer,
                               std::size_t size) {
  static constexpr char kDigits[] = "0123456789*#p?";
  constexpr std::uint8_t kInternational = 1;
  if (buffer == nullptr || size == 0) return 0;
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 >= size) return false;
    buffer[n++] = c;
    return true;
  };
  if (data != nullptr && length > 0) {
    if (((data[1] >> 4) & 0x07) == kInternational) put('+');
    bool more = true;
    for (std::size_t i = 0; more && i + 1 < length; ++i) {
      const std::uint8_t byte = data[2 + i];
      for (const std::uint8_t nibble : {static_cast<std::uint8_t>(byte & 0x0F), static_cast<std::uint8_t>(byte >> 4)}) {
        if (nibble >= sizeof kDigits - 1 || !put(kDigits[nibble])) {
          more = false;
          break;
        }
      }
    }
  }
  buffer[n] = 0;
  return n;
}

std::uint8_t sms_dcs_class(std::uint8_t scheme) {
  if (scheme < 0x10) return SMS_DCS_DEFAULT;
  if (scheme == 0x10) return SMS_DCS_DEFAULT_LANGUAGE;
  if (scheme == 0x11) return SMS_DCS_UCS2_LANGUAGE;
  if (scheme < 0x40) return SMS_DCS_DEFAULT;
  if (scheme < 0x80) {
    static constexpr std::uint8_t kPlain[] = {SMS_DCS_DEFAULT, SMS_DCS_8BIT, SMS_DCS_UCS2, SMS_DCS_DEFAULT};
    static constexpr std::uint8_t kCompressed[] = {SMS_DCS_COMPRESSED_DEFAULT, SMS_DCS_COMPRESSED_8BIT,
                                                   SMS_DCS_COMPRESSED_UCS2, SMS_DCS_COMPRESSED_DEFAULT};
    const std::uint8_t alphabet = (scheme >> 2) & 0x03;
    return (scheme & 0x20) ? kCompressed[alphabet] : kPlain[alphabet];
  }
  if (scheme < 0xF0) return SMS_DCS_DEFAULT;
  return (scheme & 0x0C) == 0x04 ? SMS_DCS_8BIT : SMS_DCS_DEFAULT;
}

bool sms_dcs_info(std::uint8_t scheme, std::uint8_t* out) {
  switch (sms_dcs_class(scheme)) {
    case SMS_DCS_DEFAULT:
    case SMS_DCS_DEFAULT_LANGUAGE:
      *out = 0;
      return true;
    case SMS_DCS_UCS2:
    case SMS_DCS_UCS2_LANGUAGE:
      *out = 8;
      return true;
    case SMS_DCS_8BIT:
      *out = 4;
      return true;
    case SMS_DCS_COMPRESSED_DEFAULT:
    case SMS_DCS_COMPRESSED_8BIT:
    case SMS_DCS_COMPRESSED_UCS2:
      *out = scheme & 0x3F;
      return true;
    default:
      *out = 4;
      return false;
  }
}

std::size_t sixbit_pack(const std::uint8_t* data, std::size_t count, std::uint8_t* buffer) {
  std::size_t written = 0;
  std::uint32_t bits = 0;
  unsigned held = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bits |= static_cast<std::uint32_t>(data[i] & 0x3F) << held;
    held += 6;
    while (held >= 8) {
      buffer[written++] = static_cast<std::uint8_t>(bits);
      bits >>= 8;
      held -= 8;
    }
  }
  if (held > 0) buffer[written++] = static_cast<std::uint8_t>(bits);
  return written;
}
