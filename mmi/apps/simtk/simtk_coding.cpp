/*
 * Turns SIM toolkit texts, numbers and codes into forms the handset can use, and turns typed text
 * back into response bytes. simtk_text_decode unpacks by coding scheme and passes 7-bit codes to
 * default_alphabet; simtk_response_text does the reverse with the same bit layout, so a change to
 * one side needs the other changed too. The number functions render BCD into a local buffer and
 * fill the caller's only once the result is known to fit. The remaining functions are fixed
 * lookups and small sums.
 */
#include "mmi/apps/simtk/simtk_coding.h"

#include <array>
#include <cstring>
#include <string_view>

#include "mmi/apps/common/app_helpers.h"
#include "mmi/apps/phonebook/sim_alpha.h"

namespace {

constexpr std::uint8_t GSM_ESCAPE = 0x1B;

// Maps codes held one per byte to UCS2. max_chars limits the characters written, not the codes
// read, and out needs one place more for the terminator.
std::size_t default_alphabet(const std::uint8_t* codes, std::size_t count, Ucs2Char* out, std::size_t max_chars) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count && n < max_chars; ++i) {
    std::uint16_t code = codes[i] & 0x7F;
    // An escape joins the code after it into one lookup value from 0x80 up: 0x1B 0x65 becomes 0xE5
    // and gives a single character. An escape in last place is looked up by itself, which keeps
    // the read inside count.
    if (code == GSM_ESCAPE && i + 1 < count) code = static_cast<std::uint16_t>(0x80 | (codes[++i] & 0x7F));
    out[n++] = gsm_char_to_ucs2(code);
  }
  out[n] = 0;
  return n;
}

}  // namespace

std::size_t simtk_alpha_decode(const std::uint8_t* data, std::size_t length, Ucs2Char* out, std::size_t max_chars) {
  out[0] = 0;
  if (data == nullptr || length == 0) return 0;
  // The capacity handed on counts the terminator, hence the one added.
  return sim_alpha_decode(data, length, out, max_chars + 1);
}

bool simtk_dcs_compressed(std::uint8_t dcs) { return dcs >= 0x20 && dcs <= 0x3F; }

std::size_t simtk_text_decode(std::uint8_t dcs, std::size_t length, const std::uint8_t* data, Ucs2Char* out,
                              std::size_t max_chars) {
  out[0] = 0;
  if (data == nullptr || length == 0) return 0;
  // Just bits 2-3 choose the coding: 0xF4 gives 1 and takes the 8-bit path under default, as 3
  // does.
  switch ((dcs >> 2) & 0x03) {
    case 0: {
      std::array<std::uint8_t, SIMTK_FIELD_BYTES * 8 / 7 + 1> septets{};
      // Whole septets only: 5 octets are 40 bits, so 5 septets, and the 5 bits left over are
      // ignored.
      std::size_t count = length * 8 / 7;
      if (count > septets.size()) count = septets.size();
      for (std::size_t i = 0; i < count; ++i) {
        // Septet i starts at bit 7i, least significant bit first. For i = 1 that is byte 0 with
        // shift 7: one bit comes from the first byte and six from the second. With shift 0 or 1
        // the septet ends inside its own byte.
        const std::size_t bit = i * 7, byte = bit / 8, shift = bit % 8;
        unsigned v = data[byte] >> shift;
        if (shift > 1 && byte + 1 < length) v |= static_cast<unsigned>(data[byte + 1]) << (8 - shift);
        septets[i] = static_cast<std::uint8_t>(v & 0x7F);
      }
      // Seven octets hold eight septets; the eighth is the padding CR when the text is one shorter.
      if (count > 0 && count % 8 == 0 && septets[count - 1] == SIMTK_PAD_CR) --count;
      return default_alphabet(septets.data(), count, out, max_chars);
    }
    case 2: {
      std::size_t n = 0;
      // High byte first; an odd last byte has no partner and is dropped.
      for (std::size_t i = 0; i + 1 < length && n < max_chars; i += 2)
        out[n++] = static_cast<Ucs2Char>(data[i] << 8 | data[i + 1]);
      out[n] = 0;
      return n;
    }
    default: return default_alphabet(data, length, out, max_chars);
  }
}

bool simtk_response_text(std::size_t length, const Ucs2Char* text, SimtkResponse* r, std::uint8_t kind) {
  // Set before any check, so after a false return the response still reads as having an empty
  // text. The caller has to heed the result.
  r->text_present = true;
  r->text_length = 0;
  if (kind == SIMTK_TEXT_UCS2) {
    r->text_dcs = 0x08;
    if (length * 2 > r->text.size()) return false;
    for (std::size_t i = 0; i < length; ++i) {
      r->text[2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
      r->text[2 * i + 1] = static_cast<std::uint8_t>(text[i]);
    }
    r->text_length = static_cast<std::uint8_t>(length * 2);
    return true;
  }
  // Twice the field size, because an escaped character takes two codes.
  std::array<std::uint8_t, SIMTK_FIELD_BYTES * 2> codes{};
  std::size_t n = 0;
  // A character the alphabet cannot express goes out as '?'; the call fails only when that cannot
  // be added either.
  for (std::size_t i = 0; i < length; ++i)
    if (!gsm_char_put(text[i], codes.data(), &n, codes.size()) && !gsm_char_put('?', codes.data(), &n, codes.size()))
      return false;
  if (kind == SIMTK_TEXT_PACKED) {
    r->text_dcs = 0x00;
    const std::size_t octets = (n * 7 + 7) / 8;
    if (octets > r->text.size()) return false;
    // The loop below ORs into these bytes, so an earlier text has to be cleared first.
    r->text.fill(0);
    for (std::size_t i = 0; i < n; ++i) {
      // The low bits join the current byte and, for a shift above 1, the rest start the next one.
      // Plain assignment is enough there because no earlier septet reaches that byte.
      const std::size_t bit = i * 7, byte = bit / 8, shift = bit % 8;
      r->text[byte] = static_cast<std::uint8_t>(r->text[byte] | (codes[i] & 0x7F) << shift);
      if (shift > 1) r->text[byte + 1] = static_cast<std::uint8_t>((codes[i] & 0x7F) >> (8 - shift));
    }
    // Seven spare bits at the end would read as an '@': the padding CR fills them.
    if (n % 8 == 7) r->text[octets - 1] = static_cast<std::uint8_t>(r->text[octets - 1] | SIMTK_PAD_CR << 1);
    r->text_length = static_cast<std::uint8_t>(octets);
    return true;
  }
  r->text_dcs = 0x04;
  if (n > r->text.size()) return false;
  std::memcpy(r->text.data(), codes.data(), n);
  r->text_length = static_cast<std::uint8_t>(n);
  return true;
}

std::uint8_t simtk_dial_string_valid(const char* text) {
  if (text == nullptr || *text == 0) return 1;
  const char* p = text;
  if (*p == '+') ++p;
  std::size_t n = 0;
  for (; *p != 0; ++p, ++n)
    if (!((*p >= '0' && *p <= '9') || *p == '*' || *p == '#')) return 2;
  // The sign is not counted: '+' with 30 digits passes, while a lone '+' ends with n = 0 and gives
  // 2, not 1.
  return n >= 1 && n <= SIMTK_IDLE_DIGITS ? 0 : 2;
}

bool simtk_call_number(const SimtkNumber& number, char* out, std::size_t capacity) {
  // Two characters for each BCD byte, one for '+' and one for the terminator.
  std::array<char, SIMTK_BCD_BYTES * 2 + 2> text{};
  bcd_dial_number_text(number.length, number.ton, number.bcd.data(), text.data());
  const std::size_t n = std::strlen(text.data());
  const std::size_t digits = text[0] == '+' ? n - 1 : n;
  if (digits > SIMTK_IDLE_DIGITS || n + 1 > capacity) return false;
  std::memcpy(out, text.data(), n + 1);
  return true;
}

bool simtk_ss_string(const SimtkNumber& ss, char* out, std::size_t capacity) {
  std::array<char, SIMTK_BCD_BYTES * 2 + 2> text{};
  // The digits without the '+' the dialling-number form would put first.
  bcd_dial_number_text(ss.length, 0, ss.bcd.data(), text.data());
  std::string_view s(text.data());
  std::size_t plus_at = std::string_view::npos;
  // The type of number sits in bits 4-6: 0x91 gives 0x10, international, and 0x81 gives 0.
  if ((ss.ton & 0x70) == 0x10) {
    for (std::string_view prefix : {"**002*", "**61*", "**62*", "**67*", "**21*"})
      if (s.substr(0, prefix.size()) == prefix) {
        plus_at = prefix.size();
        break;
      }
  }
  // Counting the sign before writing means a false return leaves out untouched.
  const std::size_t n = s.size() + (plus_at != std::string_view::npos ? 1 : 0);
  if (n + 1 > capacity) return false;
  std::size_t k = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == plus_at) out[k++] = '+';
    out[k++] = s[i];
  }
  out[k] = 0;
  return true;
}

std::uint32_t simtk_duration_ms(std::uint8_t unit, std::uint8_t value, std::uint32_t fallback) {
  switch (unit) {
    case 0: return value * 60000u;
    case 1: return value * 1000u;
    case 2: return value * 100u;
    default: return fallback;
  }
}

std::uint8_t simtk_tone_of(std::uint8_t code) {
  switch (code) {
    case 1: return 57;
    case 2: return 47;
    case 3: return 49;
    case 4: return 55;
    case 5: return 51;
    case 6: return 53;
    case 7: return 45;
    case 8: return 58;
    case 16: case 17: return 12;
    case 18: return 5;
    default: return 7;
  }
}

std::uint8_t simtk_redial_attempts(std::uint32_t duration_ms) {
  // The first quotient picks the divisor. 5000 ms gives 30, below 42, so the answer is 5000 / 2324
  // = 2; 60000 ms gives 361, so 60000 / 4980 = 12, capped at 10.
  std::uint32_t count = duration_ms / 166;
  if (count > 1) {
    if (count < 42) {
      count = duration_ms / 2324;
      if (count > 4) count = 4;
    } else {
      count = duration_ms / 4980;
      if (count > 10) count = 10;
    }
  }
  return static_cast<std::uint8_t>(count);
}

SimtkAnswer simtk_ss_error_map(std::uint8_t error, const std::uint8_t* network, std::size_t network_length) {
  switch (error) {
    case 7: case 250: return {SIMTK_CONTROL_INTERACTION, false, 0};
    case 22: return {SIMTK_CONTROL_REFUSED, false, 0};
    case 32: return {error, true, 3};
    case 57: return {error, true, 1};
    case 52:
      if (network != nullptr && (network_length == 2 || network_length == 4)) return {SIMTK_SS_ERROR, true, network[1]};
      return {SIMTK_NETWORK_BUSY, false, 0};
    default: return {error, false, 0};
  }
}
