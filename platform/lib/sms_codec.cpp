/*
 * Converts SMS addresses, packs and unpacks 7-bit text, maps alphabets, and reads or edits the
 * user data and its header inside message records. The record functions take a side and a record,
 * and fields_of turns these into byte offsets, so an unknown layout yields null pointers or zero
 * lengths. Header reading rests on the clipped lengths, while the writers move data within the
 * record's fixed room. The one shared state is the character table: sms_charset_source_set must
 * come before sms_charset_init, which must come before conversions that need the table.
 */
#include "platform/lib/sms_codec.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/kernel/os_mem.h"
#include "platform/lib/gsm_tables.h"
#include "port/byte_order.h"

namespace {

// ---- digits ----

constexpr char kExtendedDigits[] = "0123456789*#abc";

// A character's semi-octet, or -1.
int digit_value(char c, bool extended) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!extended) return -1;
  // Values 10 to 14 are '*', '#', 'a', 'b' and 'c', lower case only. 15 is left out because
  // bcd_write uses it as the filler.
  for (int v = 10; v < 15; ++v)
    if (kExtendedDigits[v] == c) return v;
  return -1;
}

// The digits of a text, at most SMS_ADDRESS_DIGITS; other characters are skipped.
struct Digits {
  bool international = false;
  std::size_t count = 0;
  std::array<std::uint8_t, SMS_ADDRESS_DIGITS> value{};
};
// A '+' counts just as the first character; a later one is skipped like a space. "+49 (0)1" gives
// international with the digits 4, 9, 0, 1.
Digits digits_of(const char* text, bool extended) {
  Digits d;
  if (text == nullptr) return d;
  if (*text == '+') {
    d.international = true;
    ++text;
  }
  for (; *text != 0 && d.count < SMS_ADDRESS_DIGITS; ++text) {
    const int v = digit_value(*text, extended);
    if (v >= 0) d.value[d.count++] = static_cast<std::uint8_t>(v);
  }
  return d;
}

// The first digit of a pair goes into the low nibble and an odd last digit gets the filler 0xF, so
// 1, 2, 3 become 21 F3.
void bcd_write(const Digits& d, std::uint8_t* bcd) {
  for (std::size_t i = 0; i < d.count; i += 2) {
    const std::uint8_t high = i + 1 < d.count ? d.value[i + 1] : 0xF;
    bcd[i / 2] = static_cast<std::uint8_t>(d.value[i] | (high << 4));
  }
}

std::uint8_t type_of(const Digits& d) { return d.international ? SMS_TYPE_INTERNATIONAL : SMS_TYPE_UNKNOWN; }
// The top bit is ignored, so 0x91 and 0x11 both count as international.
bool is_international(std::uint8_t type) { return (type & 0x7F) == 0x11; }

// digits semi-octets from bcd into text, ending at the first one the table lacks.
std::size_t bcd_to_text(const std::uint8_t* bcd, std::size_t digits, bool international, bool extended,
                        char* text) {
  // text must have room for the '+', the digits and the terminator; the returned length leaves out
  // the terminator.
  std::size_t n = 0;
  if (international) text[n++] = '+';
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint8_t v = (bcd[i / 2] >> (4 * (i & 1))) & 0xF;
    // The filler 0xF lies above both limits, so an odd number ends here even when digits was
    // rounded up to whole octets.
    if (v > (extended ? 14 : 9)) break;
    text[n++] = kExtendedDigits[v];
  }
  text[n] = 0;
  return n;
}

// ---- record fields ----

constexpr std::uint8_t kNone = 0xFF;
// Byte offsets into a record, where 0xFF marks a field that the layout lacks.
struct Fields {
  std::uint8_t first_octet, dcs, length, data;
};
constexpr Fields kNoFields{kNone, kNone, kNone, kNone};

// The message kind sits in byte 2 of a received record and in byte 0 of an outgoing one. The
// accessors below take their offsets from here, so a changed record layout must be changed here
// too.
Fields fields_of(std::uint8_t side, const std::uint8_t* record) {
  if (record == nullptr) return kNoFields;
  if (side == SMS_SIDE_RECEIVED) {
    switch (record[2]) {
      case 0: return {15, 17, 18, 38};
      case 1: return {15, 19, 20, 31};
      case 4: return {15, kNone, 16, 17};
      default: return kNoFields;
    }
  }
  if (side == SMS_SIDE_OUTGOING) {
    switch (record[0]) {
      case 2: return {13, 16, 17, 37};
      case 3: return {13, kNone, 18, 31};
      case 5: return {13, kNone, 15, 16};
      default: return kNoFields;
    }
  }
  return kNoFields;
}

std::size_t record_size(std::uint8_t side) {
  return side == SMS_SIDE_OUTGOING ? SMS_SUBMIT_RECORD_SIZE : SMS_RECORD_SIZE;
}
// The user data's room in the record: 140 octets (every layout has at least that).
std::size_t user_data_room(std::uint8_t side, const Fields& f) {
  return f.data == kNone ? 0 : std::min(SMS_MAX_OCTETS, record_size(side) - f.data);
}

bool has_udhi(std::uint8_t side, std::uint8_t* record) {
  // An unknown layout has no first octet and so counts as having no header.
  const std::uint8_t* fo = sms_first_octet_ptr(side, record);
  return fo != nullptr && (*fo & SMS_TP_UDHI) != 0;
}

// Rounds up to whole septets so that text starts on a septet boundary: 6 octets are 48 bits and
// take 7 septets, leaving one fill bit.
std::size_t septets_for_octets(std::size_t octets) { return (8 * octets + 6) / 7; }

// ---- header element layouts ----

// Field widths of an element kind (1 or 2 bytes each), and whether free data follows.
struct Layout {
  std::array<std::uint8_t, SMS_UDH_VALUES> width{};
  std::uint8_t fields = 0;
  bool rest = false;
};
// type_20 matters just for identifier 20, where it selects the trailing fields; length matters
// just for identifier 10.
Layout layout_of(std::uint8_t id, std::uint8_t length, std::uint8_t type_20) {
  Layout l;
  auto add = [&l](std::initializer_list<std::uint8_t> widths) {
    for (std::uint8_t w : widths) l.width[l.fields++] = w;
  };
  switch (id) {
    case 0: add({1, 1, 1}); break;
    case 5: add({2, 2}); break;
    case 8: add({2, 1, 1}); break;
    case 1: case 4: case 11: case 13: case 23: add({1, 1}); break;
    case 6: case 7: case 19: case 32: add({1}); break;
    case 10:
      add({1, 1, 1});
      if (length == 4) add({1});
      break;
    case 12: case 14: case 15: case 16: case 17: add({1}); l.rest = true; break;
    case 18: add({1, 1, 1}); l.rest = true; break;
    case 9: l.rest = true; break;
    case 20:
      // Types 6 to 8 bring this to nine fields, the longest layout here, so SMS_UDH_VALUES must be
      // at least 9.
      add({1, 2, 1, 1, 2});
      if (type_20 == 0 || type_20 == 5)
        add({1});
      else if (type_20 >= 2 && type_20 <= 4)
        add({1, 1});
      else if (type_20 >= 6 && type_20 <= 8)
        add({1, 1, 1, 1});
      l.rest = true;
      break;
    case 21: add({1, 2}); break;
    case 22: add({1, 2}); l.rest = true; break;
    // With no fields, sms_udh_element_get hands out the whole data as rest, so unknown elements
    // can still be read.
    default: break;  // identifier only
  }
  return l;
}

// The header's elements: offset (into the user data) of element n's identifier.
bool element_offset(std::uint8_t side, std::uint8_t* record, std::uint8_t n, std::size_t* at) {
  std::uint8_t* ud = sms_user_data_ptr(side, record);
  // sms_udh_length is clipped to the user data present, so the walk below cannot follow a header
  // length that claims more.
  const std::size_t header_end = std::size_t{sms_udh_length(side, record)} + 1;  // past the header
  if (ud == nullptr || !has_udhi(side, record)) return false;
  std::size_t pos = 1;
  for (std::uint8_t i = 0;; ++i) {
    // An element needs at least its identifier and length octets. In a header of length 5 holding
    // one element of length 3, the end is 6: the element runs from 1 to 6, and a search for the
    // next one stops here.
    if (pos + 2 > header_end) return false;
    const std::size_t next = pos + 2 + ud[pos + 1];
    if (next > header_end) return false;  // an element running past the header
    if (i == n) {
      *at = pos;
      return true;
    }
    pos = next;
  }
}

// ---- 7-bit text behind a header ----

// Packs header room plus septets into the user data from octet h on; returns septets used.
std::size_t pack_behind_header(std::uint8_t* ud, std::size_t h, const std::uint8_t* gsm, std::size_t count) {
  // The header's room is represented by zero septets in front of the text, so packing shifts the
  // text to the right bit. With h = 6 that is 7 septets, and the text starts at bit 49, which is
  // bit 1 of octet 6.
  const std::size_t header_septets = septets_for_octets(h);
  // No text fits behind such a header, and the user data is left untouched.
  if (header_septets >= SMS_MAX_SEPTETS) return header_septets;
  count = std::min(count, SMS_MAX_SEPTETS - header_septets);
  std::array<std::uint8_t, SMS_MAX_SEPTETS> septets{};
  std::memcpy(septets.data() + header_septets, gsm, count);
  std::array<std::uint8_t, SMS_MAX_OCTETS> packed{};
  const std::size_t octets = gsm7_pack(packed.data(), septets.data(), header_septets + count);
  // Copies from octet h on, since the packed image has zeros where ud holds the header.
  if (octets > h) std::memcpy(ud + h, packed.data() + h, octets - h);
  return header_septets + count;
}

const std::uint8_t* (*g_charset_source)() = nullptr;
// Points into the record itself, not into a copy, so the record must stay in place while the table
// is used. Null means no table.
const std::uint8_t* g_charset = nullptr;

struct Substitution {
  std::uint8_t from, to;
};
constexpr std::size_t SMS_SUBSTITUTIONS = 41;
// 32 controls, 7 symbols and 2 brackets make the 41 entries. The table is built at compile time,
// so adding an entry without raising SMS_SUBSTITUTIONS fails to compile.
constexpr std::array<Substitution, SMS_SUBSTITUTIONS> kSubstitutions = [] {
  std::array<Substitution, SMS_SUBSTITUTIONS> s{};
  std::size_t n = 0;
  for (std::uint8_t c = 0; c < 0x20; ++c) s[n++] = {c, 0x20};
  for (std::uint8_t c : {0x27, 0x5C, 0x5E, 0x7B, 0x7C, 0x7D, 0x7E}) s[n++] = {c, 0x20};
  s[n++] = {0x5B, 0x06};
  s[n++] = {0x5D, 0x07};
  return s;
}();

}  // namespace

// ---- numbers and addresses ----

std::size_t sms_tp_address_to_text(const std::uint8_t* field, char* text) {
  // The first octet counts digits here, not octets as in sms_sc_address_to_text. The clamp bounds
  // what is written to text whatever the field claims.
  const std::size_t digits = std::min<std::size_t>(field[0], SMS_ADDRESS_DIGITS);
  return bcd_to_text(field + 2, digits, is_international(field[1]), false, text);
}

std::size_t gsm_address_decode(const std::uint8_t* field, char* text) {
  const std::size_t digits = std::min<std::size_t>(field[0], SMS_ADDRESS_DIGITS);
  // Same field form as sms_tp_address_to_text, but the extended digits are accepted instead of
  // ending the number.
  return bcd_to_text(field + 2, digits, is_international(field[1]), true, text);
}

std::size_t sms_sc_address_to_text(const std::uint8_t* field, char* text) {
  if (field[0] == 0) {
    text[0] = 0;
    return 0;
  }
  // The length octet counts octets including the type, so 7 means 12 semi-octets; for an odd
  // number the last of them is the filler, which ends the text.
  const std::size_t digits = std::min<std::size_t>(2 * (field[0] - 1u), SMS_ADDRESS_DIGITS);
  return bcd_to_text(field + 2, digits, is_international(field[1]), false, text);
}

namespace {
// Returns the octets written. "123" gives length 3, the type and two digit octets, 4 in total; a
// number without digits is a single zero octet with no type.
std::size_t sc_form(const Digits& d, std::uint8_t* field) {
  if (d.count == 0) {
    field[0] = 0;
    return 1;
  }
  field[0] = static_cast<std::uint8_t>((d.count + 1) / 2 + 1);
  field[1] = type_of(d);
  bcd_write(d, field + 2);
  return 2 + (d.count + 1) / 2;
}
}  // namespace

std::size_t sms_text_to_sc_address(const char* text, std::uint8_t* field) {
  return sc_form(digits_of(text, false), field);
}

std::size_t gsm_address_encode_ext(const char* text, std::uint8_t* field) {
  return sc_form(digits_of(text, true), field);
}

// Stores the digit count rather than an octet count, and writes the type even when there are no
// digits, so the result is at least 2 octets.
std::size_t gsm_address_encode(const char* text, std::uint8_t* field) {
  const Digits d = digits_of(text, false);
  field[0] = static_cast<std::uint8_t>(d.count);
  // A lone '+' leaves no digits and is written with the unknown type.
  field[1] = d.count == 0 ? SMS_TYPE_UNKNOWN : type_of(d);
  bcd_write(d, field + 2);
  return 2 + (d.count + 1) / 2;
}

// Unlike the encoders above, this one refuses a character it does not know instead of skipping it.
// On an error out may already hold the type and some digits, but out[0] has not been written.
std::uint8_t bcd_number_encode(const char* text, std::uint8_t ton_npi, std::uint8_t capacity, std::uint8_t mode,
                               std::uint8_t* out) {
  const bool plus = text != nullptr && *text == '+';
  out[1] = static_cast<std::uint8_t>((plus ? 0x90 : 0x80) | ton_npi);
  std::size_t digits = 0;
  std::uint8_t room = capacity;
  for (const char* p = text == nullptr ? "" : text + (plus ? 1 : 0); *p != 0; ++p) {
    const int v = digit_value(*p, true);
    if (v < 0) return BCD_BAD_CHARACTER;
    std::uint8_t& byte = out[2 + digits / 2];
    if (digits % 2 == 0) {
      // capacity includes the two leading bytes, and room drops once per digit pair. With capacity
      // 4, four digits fit and the fifth is refused.
      if (room < 3) return BCD_NO_ROOM;
      --room;
      // The high nibble starts as the filler, so an odd number is complete without a closing step;
      // a second digit replaces it.
      byte = static_cast<std::uint8_t>(0xF0 | v);
    } else {
      byte = static_cast<std::uint8_t>((byte & 0x0F) | (v << 4));
    }
    ++digits;
  }
  // Mode 0 stores the digit count. The others store the octets after this one, type included: 5
  // digits give (5 + 3) / 2 = 4. Without digits mode 2 stores 0, where mode 1 stores 1 for the
  // type.
  if (mode == 0)
    out[0] = static_cast<std::uint8_t>(digits);
  else
    out[0] = mode == 2 && digits == 0 ? 0 : static_cast<std::uint8_t>((digits + 3) / 2);
  return static_cast<std::uint8_t>(2 + (digits + 1) / 2);
}

// ---- packing ----

std::size_t gsm7_pack(std::uint8_t* out, const std::uint8_t* septets, std::size_t count) {
  const std::size_t octets = (7 * count + 7) / 8;
  // Septets are ORed in below, so the output must start clear; for the same reason out must not
  // overlap septets.
  std::memset(out, 0, octets);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned v = septets[i] & 0x7F;
    const std::size_t bit = 7 * i;
    // Septet i starts at bit 7 * i, low bits first. 0x68 and 0x65 become E8 32: the low bit of
    // 0x65 fills the top of the first octet and the rest goes into the second.
    out[bit / 8] |= static_cast<std::uint8_t>(v << (bit % 8));
    // A septet starting at bit 0 or 1 fits in one octet. Skipping the second write there keeps the
    // last septet from touching an octet past the end.
    if (bit % 8 > 1) out[bit / 8 + 1] |= static_cast<std::uint8_t>(v >> (8 - bit % 8));
  }
  return octets;
}

void sms_unpack_7bit(std::uint8_t* out, const std::uint8_t* packed, std::size_t count) {
  static constexpr std::array<std::uint8_t, 8> kMasks = {0x7F, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bit = 7 * i, byte = bit / 8, shift = bit % 8;
    unsigned v = packed[byte] >> shift;
    // shift - 1 bits are still missing and come from the next octet. At shift 7 this octet gives
    // one bit and the next gives six, masked by 0x3F.
    if (shift > 1) v |= (packed[byte + 1] & kMasks[shift - 1]) << (8 - shift);
    out[i] = static_cast<std::uint8_t>(v & 0x7F);
  }
}

void gsm7_unpack(std::uint8_t* out, const std::uint8_t* packed, std::size_t count) {
  sms_unpack_7bit(out, packed, count);
}

// ---- alphabets ----

std::size_t sms_gsm_to_ucs2(Ucs2Char* out, const std::uint8_t* gsm, std::size_t* length) {
  std::size_t n = 0;
  const std::size_t in = *length;
  for (std::size_t i = 0; i < in; ++i) {
    const std::uint8_t c = gsm[i] & 0x7F;
    if (c != GSM_ESCAPE) {
      out[n++] = GsmDefaultToUcs2[c];
      continue;
    }
    // An escape with nothing behind it is dropped.
    if (i + 1 >= in) break;
    const std::uint8_t code = gsm[++i] & 0x7F;
    // An escape pair gives one character, or none when the code is not in GsmExtension, so the
    // output never has more characters than the input has septets.
    for (const GsmPair& p : GsmExtension)
      if (p.code == code) {
        out[n++] = p.ucs2;
        break;
      }
  }
  *length = n;
  return n;
}

// On success *length changes from septets to bytes of text, without the terminator. When null is
// returned it keeps its old value.
Ucs2Char* sms_gsm_text_to_ucs2(const std::uint8_t* gsm, std::size_t* length) {
  if (gsm == nullptr || *length == 0) return nullptr;
  // One character per septet plus the terminator is enough, because escape pairs only shrink the
  // text.
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((*length + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  const std::size_t n = sms_gsm_to_ucs2(out, gsm, length);
  out[n] = 0;
  *length = 2 * n;
  return out;
}

std::size_t sms_ucs2_to_gsm(std::uint8_t* out, const Ucs2Char* text, std::size_t length) {
  std::size_t n = 0;
  // With a null out the bytes are just counted, so a sizing call and a writing call follow the
  // same path and agree on the length.
  auto put = [&](std::uint8_t b) {
    if (out != nullptr) out[n] = b;
    ++n;
  };
  for (std::size_t i = 0; i < length; ++i) {
    const Ucs2Char u = text[i];
    int code = -1;
    for (std::size_t c = 0; c < GSM_DEFAULT_CODES && code < 0; ++c)
      if (c != GSM_ESCAPE && GsmDefaultToUcs2[c] == u) code = static_cast<int>(c);
    // Fallbacks are tried before the extension table, so a character found in both becomes a
    // single septet rather than an escape pair.
    for (std::size_t f = 0; f < GSM_FALLBACK_PAIRS && code < 0; ++f)
      if (GsmFallback[f].ucs2 == u) code = GsmFallback[f].code;
    if (code >= 0) {
      put(static_cast<std::uint8_t>(code));
      continue;
    }
    for (const GsmPair& p : GsmExtension)
      if (p.ucs2 == u && p.code != GSM_ESCAPE) {
        put(GSM_ESCAPE);
        code = p.code;
        break;
      }
    // Writes the second half of an escape pair, or a space for a character that no table has;
    // nothing is dropped, so each input character gives one or two bytes.
    put(code >= 0 ? static_cast<std::uint8_t>(code) : 0x20);
  }
  return n;
}

std::size_t sms_ucs2_text_to_gsm(const Ucs2Char* text, std::size_t length, std::uint8_t** out) {
  *out = nullptr;
  if (text == nullptr || length == 0) return 0;
  // The first pass measures and the second fills a block of exactly that size. No terminator is
  // added, so the caller must keep the returned count.
  const std::size_t n = sms_ucs2_to_gsm(nullptr, text, length);
  *out = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (*out == nullptr) return 0;
  return sms_ucs2_to_gsm(*out, text, length);
}

// Mode 2 maps through the second 256 entries of the table and treats 0xFF as the end, which it
// turns into 0, leaving later bytes alone. The other modes map through the first 256 and go over
// the full count, turning 0 into 0xFF. Without a table mode 2 keeps the characters, while the
// others fill the text with 0xFF.
void sms_charset_convert(std::uint8_t mode, std::uint8_t* text, std::size_t count) {
  if (mode == 2) {
    for (std::size_t i = 0; i < count; ++i) {
      if (text[i] == 0xFF) {
        text[i] = 0;
        return;
      }
      if (g_charset != nullptr) text[i] = g_charset[256 + text[i]];
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    text[i] = g_charset == nullptr || text[i] == 0 ? 0xFF : g_charset[text[i]];
}

bool sms_charset_ready() { return g_charset != nullptr; }

// Apply this once per text: '[' becomes 0x06, which a second run would turn into a space. A zero
// byte also becomes a space, so count must leave out a terminator.
void sms_char_substitute(std::uint8_t* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    for (const Substitution& s : kSubstitutions)
      if (text[i] == s.from) {
        text[i] = s.to;
        break;
      }
}

// Takes effect at the next sms_charset_init; a table already in use stays.
void sms_charset_source_set(const std::uint8_t* (*gsm_table_record)()) { g_charset_source = gsm_table_record; }

void sms_charset_init() {
  // Without a source or a record g_charset becomes null, even if an earlier call had found a
  // table.
  const std::uint8_t* record = g_charset_source != nullptr ? g_charset_source() : nullptr;
  // A record too short for the pair is no table.
  g_charset = record != nullptr && load_le32(record + 4) >= SMS_CHARSET_DATA_OFFSET + SMS_CHARSET_TABLE
                  ? record + SMS_CHARSET_DATA_OFFSET
                  : nullptr;
}

// ---- TP fields ----

std::uint8_t* sms_first_octet_ptr(std::uint8_t side, std::uint8_t* record) {
  const Fields f = fields_of(side, record);
  return f.first_octet == kNone ? nullptr : record + f.first_octet;
}
std::uint8_t* sms_dcs_ptr(std::uint8_t side, std::uint8_t* record) {
  const Fields f = fields_of(side, record);
  return f.dcs == kNone ? nullptr : record + f.dcs;
}
std::uint8_t* sms_user_data_ptr(std::uint8_t side, std::uint8_t* record) {
  const Fields f = fields_of(side, record);
  return f.data == kNone ? nullptr : record + f.data;
}

std::uint8_t sms_alphabet_of_dcs(std::uint8_t dcs) {
  // The mask drops the two lowest bits and 0x10, so 0x11 is read like 0x00 and 0x18 like 0x08. Bit
  // 0x20 is kept, so values with it match none of these cases.
  switch (dcs & 0xEC) {
    case 0x00: return SMS_ALPHABET_GSM;
    case 0x04: return SMS_ALPHABET_8BIT;
    case 0x08: return SMS_ALPHABET_UCS2;
    default: break;
  }
  if ((dcs & 0xFC) == 0xF0) return SMS_ALPHABET_GSM;
  if ((dcs & 0xFC) == 0xF4) return SMS_ALPHABET_8BIT;
  if ((dcs & 0xF0) == 0xE0) return SMS_ALPHABET_UCS2;
  // Codings not recognised above, such as 0x0C, are read as 7-bit text.
  return SMS_ALPHABET_GSM;
}

std::uint8_t sms_dcs_alphabet(std::uint8_t side, std::uint8_t* record) {
  const std::uint8_t* dcs = sms_dcs_ptr(side, record);
  // Layouts without a coding byte count as 7-bit, which also decides how their length is read.
  return dcs == nullptr ? std::uint8_t{SMS_ALPHABET_GSM} : sms_alphabet_of_dcs(*dcs);
}

std::uint8_t sms_user_data_length(std::uint8_t side, std::uint8_t* record) {
  const Fields f = fields_of(side, record);
  if (f.length == kNone) return 0;
  // The length counts septets for 7-bit text and octets otherwise, so the stored value is clipped
  // by the matching limit.
  const std::size_t limit = sms_dcs_alphabet(side, record) == SMS_ALPHABET_GSM ? SMS_MAX_SEPTETS : SMS_MAX_OCTETS;
  return static_cast<std::uint8_t>(std::min<std::size_t>(record[f.length], limit));
}

void sms_user_data_length_set(std::uint8_t side, std::uint8_t* record, std::uint8_t value) {
  const Fields f = fields_of(side, record);
  // The value is stored as given; clipping happens when sms_user_data_length reads it.
  if (f.length != kNone) record[f.length] = value;
}

std::size_t sms_user_data_octets(std::uint8_t side, std::uint8_t* record) {
  const std::size_t udl = sms_user_data_length(side, record);
  // Septets round up to whole octets: 10 septets are 70 bits and take 9 octets.
  const std::size_t octets = sms_dcs_alphabet(side, record) == SMS_ALPHABET_GSM ? (7 * udl + 7) / 8 : udl;
  return std::min(octets, user_data_room(side, fields_of(side, record)));
}

// ---- user-data header ----

std::uint8_t sms_udh_length(std::uint8_t side, std::uint8_t* record) {
  if (!has_udhi(side, record)) return 0;
  const std::size_t octets = sms_user_data_octets(side, record);
  // Without this check octets - 1 would wrap around for empty user data.
  if (octets == 0) return 0;
  // Leaves out the length octet itself, so the header with that octet never exceeds the user data.
  return static_cast<std::uint8_t>(std::min<std::size_t>(sms_user_data_ptr(side, record)[0], octets - 1));
}

void sms_udhi_set(std::uint8_t side, std::uint8_t* record) {
  std::uint8_t* fo = sms_first_octet_ptr(side, record);
  std::uint8_t* ud = sms_user_data_ptr(side, record);
  // A set flag means the header is already there, so repeated calls change nothing.
  if (fo == nullptr || ud == nullptr || (*fo & SMS_TP_UDHI) != 0) return;
  *fo |= SMS_TP_UDHI;
  const std::size_t room = user_data_room(side, fields_of(side, record));
  // The data moves up one octet to make way for the header's length octet, and the last octet of
  // the room falls off.
  std::memmove(ud + 1, ud, room - 1);
  ud[0] = 0;
  sms_user_data_length_set(side, record,
                           static_cast<std::uint8_t>(std::min<std::size_t>(
                               record[fields_of(side, record).length] + 1u, 255)));
}

void sms_udh_length_set(std::uint8_t side, std::uint8_t* record, std::uint8_t value) {
  sms_udhi_set(side, record);
  std::uint8_t* ud = sms_user_data_ptr(side, record);
  // The value is stored unclipped, and the data behind the header is not moved to match it.
  if (ud != nullptr && has_udhi(side, record)) ud[0] = value;
}

std::uint8_t sms_text_length(std::uint8_t side, std::uint8_t* record) {
  const std::size_t udl = sms_user_data_length(side, record);
  const std::size_t h = has_udhi(side, record) ? sms_udh_length(side, record) + 1u : 0;
  // The header is measured in the units of the user-data length. With a length of 20 and a 6-octet
  // header, 7-bit text has 20 - 7 = 13 septets, and 8-bit data has 14 octets.
  const std::size_t header = sms_dcs_alphabet(side, record) == SMS_ALPHABET_GSM ? septets_for_octets(h) : h;
  return static_cast<std::uint8_t>(udl > header ? udl - header : 0);
}

// Counts up to the first element that does not fit in the header, so elements behind a broken one
// are not counted.
std::uint8_t sms_udh_element_count(std::uint8_t side, std::uint8_t* record) {
  std::uint8_t n = 0;
  std::size_t at = 0;
  while (element_offset(side, record, n, &at)) ++n;
  return n;
}

bool sms_udh_element_get(std::uint8_t side, std::uint8_t* record, std::uint8_t n, SmsUdhElement* out) {
  *out = SmsUdhElement{};
  std::size_t at = 0;
  if (!element_offset(side, record, n, &at)) return false;
  const std::uint8_t* e = sms_user_data_ptr(side, record) + at;
  const std::uint8_t length = e[1];
  const std::uint8_t* data = e + 2;
  out->id = e[0];
  out->length = length;
  // Identifier 20 has its type at data offset 4, after fields of 1, 2 and 1 bytes; this is the
  // same field that sms_udh_element_add takes from value[3].
  const Layout l = layout_of(out->id, length, length > 4 ? data[4] : 0xFF);
  std::size_t pos = 0;
  for (std::uint8_t f = 0; f < l.fields; ++f) {
    std::uint16_t v = 0;
    // Fields are high byte first, so 15 8A in a two-byte field gives 0x158A. Bytes past a short
    // element read as 0.
    for (std::uint8_t b = 0; b < l.width[f]; ++b, ++pos) v = static_cast<std::uint16_t>((v << 8) | (pos < length ? data[pos] : 0));
    out->value[f] = v;
  }
  if (l.rest || l.fields == 0) {
    const std::size_t fixed = std::min<std::size_t>(pos, length);
    // rest points into the record, not to a copy, so it goes stale when the record is edited. pos
    // can exceed length in a short element, hence the clamp.
    out->rest = data + fixed;
    out->rest_length = static_cast<std::uint8_t>(length - fixed);
  }
  return true;
}

bool sms_udh_element_add(std::uint8_t side, std::uint8_t* record, const SmsUdhElement& element) {
  std::uint8_t* ud = sms_user_data_ptr(side, record);
  if (ud == nullptr) return false;
  const std::size_t room = user_data_room(side, fields_of(side, record));
  // The header as written (a header longer than its user data is still moved whole).
  const std::size_t header = has_udhi(side, record) ? ud[0] + 1u : 1;
  const std::size_t size = element.length + 2u;
  // Checked before sms_udhi_set, so a refused element leaves the record unchanged.
  if (header + size > room) return false;
  sms_udhi_set(side, record);
  // Elements already there; the new one goes behind the last.
  std::size_t end = 1, at = 0;
  for (std::uint8_t i = 0; element_offset(side, record, i, &at); ++i) end = at + 2 + ud[at + 1];
  const std::size_t header_end = std::size_t{ud[0]} + 1;
  // The data behind the header must move first; moving the header's tail first would overwrite its
  // start. Whatever no longer fits in the room is cut off.
  std::memmove(ud + header_end + size, ud + header_end, room - header_end - size);
  std::memmove(ud + end + size, ud + end, header_end - end);
  std::uint8_t* e = ud + end;
  e[0] = element.id;
  e[1] = element.length;
  // Bytes that neither the fields nor rest cover stay zero in the stored element.
  std::memset(e + 2, 0, element.length);
  const Layout l = layout_of(element.id, element.length, static_cast<std::uint8_t>(element.value[3]));
  std::size_t pos = 0;
  for (std::uint8_t f = 0; f < l.fields; ++f)
    for (std::uint8_t b = l.width[f]; b-- > 0; ++pos)
      if (pos < element.length) e[2 + pos] = static_cast<std::uint8_t>(element.value[f] >> (8 * b));
  // rest follows the fixed fields and is cut to the element's declared length, so length must
  // count both.
  if (element.rest != nullptr && pos < element.length)
    std::memcpy(e + 2 + pos, element.rest, std::min<std::size_t>(element.rest_length, element.length - pos));
  ud[0] = static_cast<std::uint8_t>(ud[0] + size);
  const Fields f = fields_of(side, record);
  record[f.length] = static_cast<std::uint8_t>(std::min<std::size_t>(record[f.length] + size, 255));
  return true;
}

void sms_user_data_set(std::uint8_t side, std::uint8_t* record, const void* text, std::size_t count,
                       std::uint8_t mode) {
  std::uint8_t* ud = sms_user_data_ptr(side, record);
  if (ud == nullptr) return;
  const std::size_t room = user_data_room(side, fields_of(side, record));
  // Uses the stored header length, not sms_udh_length, whose clipping depends on the old user-data
  // length that is about to be replaced.
  const std::size_t h = has_udhi(side, record) ? std::size_t{ud[0]} + 1 : 0;
  // A header length beyond the room leaves the record as it was.
  if (h > room) return;
  std::uint8_t* dcs = sms_dcs_ptr(side, record);
  // Mode 0 converts UCS-2 to 7-bit, 1 copies octets, 2 takes ready septets and 3 stores UCS-2.
  // Modes 0 and 2 leave the coding byte alone, so it must already say 7-bit for the new length to
  // be read as septets.
  switch (mode) {
    case 0: {
      std::array<std::uint8_t, 2 * SMS_MAX_SEPTETS> gsm{};
      const auto* ucs2 = static_cast<const Ucs2Char*>(text);
      std::size_t n = 0;
      // Converts one character at a time, since a single one may need two septets and the limit
      // has to be checked before they are added.
      for (std::size_t i = 0; i < count && n < SMS_MAX_SEPTETS; ++i) {
        std::array<std::uint8_t, 2> one{};
        const std::size_t k = sms_ucs2_to_gsm(one.data(), ucs2 + i, 1);
        if (n + k > SMS_MAX_SEPTETS) break;  // an escape pair stays whole
        std::memcpy(gsm.data() + n, one.data(), k);
        n += k;
      }
      sms_user_data_length_set(side, record, static_cast<std::uint8_t>(pack_behind_header(ud, h, gsm.data(), n)));
      break;
    }
    case 2:
      sms_user_data_length_set(side, record,
                               static_cast<std::uint8_t>(pack_behind_header(
                                   ud, h, static_cast<const std::uint8_t*>(text), std::min(count, SMS_MAX_SEPTETS))));
      break;
    case 1: {
      const std::size_t n = std::min(count, room - h);
      std::memcpy(ud + h, text, n);
      sms_user_data_length_set(side, record, static_cast<std::uint8_t>(h + n));
      // On a coding byte of 0 this gives 0xF5, which sms_alphabet_of_dcs reads as 8-bit.
      if (dcs != nullptr) *dcs |= 0xF5;
      break;
    }
    case 3: {
      // count is in characters here, and halving the room keeps a character from being cut in two.
      const std::size_t n = std::min(count, (room - h) / 2);
      const auto* ucs2 = static_cast<const Ucs2Char*>(text);
      for (std::size_t i = 0; i < n; ++i) store_le16(ud + h + 2 * i, ucs2[i]);  // host order inside the phone
      // The length counts octets for UCS-2, so a 6-octet header and 10 characters give 26.
      sms_user_data_length_set(side, record, static_cast<std::uint8_t>(h + 2 * n));
      if (dcs != nullptr) *dcs |= 0x08;
      break;
    }
    default: break;
  }
}
