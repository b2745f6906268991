/*
 * Walks a block of encoded headers and decodes its values in place, without allocating. A find
 * parses forward from the start or from the current header and stores the match only as an offset;
 * the value readers parse the header at that offset again through current(), so they need a
 * successful find first. A parameter find likewise leaves an offset for wsp_hdr_param_int. The
 * low-level skip and read functions check the bounds, and a null from them passes up as a failed
 * parse.
 */
#include "browser/loader/wsp_header_block.h"

#include <array>
#include <cstring>

namespace {

constexpr std::uint8_t CONTENT_TYPE = 0x91;
constexpr std::uint8_t CACHE_CONTROL = 0x88;

// Fields whose long-integer value keeps its length byte.
constexpr std::array<std::uint8_t, 17> kIntegerFields = {0x82, 0x85, 0x8D, 0x92, 0x93, 0x94, 0x96, 0x97, 0x9B,
                                                         0x9C, 0x9D, 0xA4, 0xA5, 0xA6, 0xA7, 0xA9, 0xAA};
constexpr std::array<const char*, 3> kIntegerNames = {"X-WAP.TOD", "Cookie", "Set-Cookie"};
constexpr std::array<std::uint8_t, 5> kTextAfterLength = {0x80, 0x81, 0x83, 0x88, 0x91};
constexpr std::array<std::uint8_t, 9> kPlainText = {0x82, 0x8E, 0x93, 0x96, 0x9C, 0xA4, 0xA6, 0xA7, 0xA9};
constexpr std::array<std::uint8_t, 4> kAuthFields = {0x87, 0xA0, 0xA1, 0xAD};

template <std::size_t N>
bool in(const std::array<std::uint8_t, N>& set, std::uint8_t code) {
  for (std::uint8_t c : set)
    if (c == code) return true;
  return false;
}

// Equal without regard to the 0x20 bit of each character; b is terminated, a runs to end.
bool name_equal(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  // The loop stops when either string ends, so only strings of the same length compare equal;
  // X-Tes does not match X-Test.
  return *a == *b;
}

// The current header's pieces.
struct Header {
  const std::uint8_t* field;  // null for the leading value
  std::uint8_t code;          // 0 for a text name
  const char* name;
  const std::uint8_t* value;
  const std::uint8_t* value_end;
};

const std::uint8_t* block_end(const WspHeaderBlock* b) { return b->data + b->length; }

bool header_at(const WspHeaderBlock* b, std::uint32_t pos, Header* h) {
  const std::uint8_t* end = block_end(b);
  const std::uint8_t* p = b->data + pos;
  if (pos >= b->length) return false;
  h->field = p;
  h->code = *p >= WSP_SHORT_INT_FLAG ? *p : 0;
  h->name = h->code ? nullptr : reinterpret_cast<const char*>(p);
  if (!h->code && *p < WSP_TEXT_FIRST) return false;  // neither a code nor a name
  // For a text name this also proves that its terminator lies inside the block, which name_equal
  // relies on.
  h->value = wsp_field_skip(p, end);
  if (!h->value) return false;
  h->value_end = wsp_value_skip(h->value, end);
  return h->value_end != nullptr;
}

bool leading_at(const WspHeaderBlock* b, Header* h) {
  h->field = nullptr;
  h->code = CONTENT_TYPE;
  h->name = nullptr;
  h->value = b->data;
  h->value_end = wsp_value_skip(b->data, block_end(b));
  return h->value_end != nullptr;
}

// Nothing but the offset is kept between calls, so the header is parsed anew here and its pointers
// are valid for the data as it is now.
bool current(const WspHeaderBlock* b, Header* h) {
  if (!b->data || b->current == WSP_HDR_NO_HEADER) return false;
  return b->at_leading ? leading_at(b, h) : header_at(b, b->current, h);
}

bool integer_field(const Header& h) {
  if (h.code) return in(kIntegerFields, h.code);
  for (const char* n : kIntegerNames)
    if (name_equal(h.name, n)) return true;
  return false;
}

// Where a value's contents begin: after its length for fields that do not keep it.
const std::uint8_t* contents(const Header& h) {
  const std::uint8_t* p = h.value;
  // A long integer's length byte is part of its encoding, so 04 and four bytes stay whole for
  // wsp_integer_read, while 03 94 81 EA in a field outside that group starts at 94. A first byte
  // above 31 is itself the contents.
  if (integer_field(h) || *p > WSP_LENGTH_QUOTE_BYTE) return p;
  if (*p <= WSP_SHORT_LENGTH_MAX) return p + 1;
  std::uint32_t n;
  return wsp_uintvar_read(p + 1, h.value_end, &n);
}

int kind_of(const Header& h) {
  if (h.code && (in(kAuthFields, h.code) || h.code == 0x82)) return WSP_FIND_TEXT;
  if (h.code == 0xA5) return WSP_FIND_INTEGER;
  const std::uint8_t* p = contents(h);
  // A value whose length is 0 has no contents to judge by and counts as an integer.
  if (!p || p >= h.value_end) return WSP_FIND_INTEGER;
  return *p < WSP_TEXT_FIRST || *p >= WSP_SHORT_INT_FLAG ? WSP_FIND_INTEGER : WSP_FIND_TEXT;
}

// A text at p that ends before end.
const char* text_at(const std::uint8_t* p, const std::uint8_t* end) {
  if (!p || p >= end || *p < WSP_TEXT_FIRST || *p >= WSP_SHORT_INT_FLAG) return nullptr;
  return wsp_text_skip(p, end) ? reinterpret_cast<const char*>(p) : nullptr;
}

// Works out the offset where the scan starts, then steps from header to header until one matches.
// A leading value has no field byte, so header_at cannot parse it and it is handled apart; the
// scan then goes on at its value_end. When nothing matches, current is reset, so a following find
// with next 1 starts over from the front.
int find(WspHeaderBlock* b, std::uint8_t code, const char* name, int next) {
  if (!b->data) return WSP_FIND_NONE;
  const std::uint8_t* end = block_end(b);
  std::uint32_t pos;
  const bool from_start = next == 0 || b->current == WSP_HDR_NO_HEADER;
  Header h;
  if (b->leading == 0 && (from_start || b->at_leading)) {
    if (!leading_at(b, &h)) {
      b->current = WSP_HDR_NO_HEADER;
      return WSP_FIND_NONE;
    }
    if (from_start && !name && (code == 0 || code == CONTENT_TYPE)) {
      b->current = 0;
      b->at_leading = 1;
      return kind_of(h);
    }
    pos = static_cast<std::uint32_t>(h.value_end - b->data);
  } else if (from_start) {
    pos = 0;
  } else {
    if (!header_at(b, b->current, &h)) {
      b->current = WSP_HDR_NO_HEADER;
      return WSP_FIND_NONE;
    }
    pos = static_cast<std::uint32_t>(h.value_end - b->data);
  }
  // current() chooses its parser by this flag, so it must be off before the offset of an ordinary
  // header is stored.
  b->at_leading = 0;
  while (b->data + pos < end) {
    // A header that cannot be parsed has no known end, so nothing after it can be located.
    if (!header_at(b, pos, &h)) break;
    const bool match = name ? (h.name && name_equal(h.name, name)) : (code == 0 || h.code == code);
    if (match) {
      b->current = pos;
      return kind_of(h);
    }
    // Each header takes at least a field byte and a value byte, so pos grows and the loop ends.
    pos = static_cast<std::uint32_t>(h.value_end - b->data);
  }
  b->current = WSP_HDR_NO_HEADER;
  return WSP_FIND_NONE;
}

}  // namespace

void wsp_hdr_reader_init(WspHeaderBlock* block, const std::uint8_t* data, std::uint32_t length, std::uint8_t leading) {
  *block = WspHeaderBlock{};
  // The bytes are borrowed, not copied, so they must outlive the block and the texts read from it.
  block->data = data;
  block->length = data ? length : 0;
  block->capacity = block->length;
  block->current = WSP_HDR_NO_HEADER;
  block->leading = leading;
}

int wsp_hdr_find(WspHeaderBlock* block, std::uint8_t code, int next) { return find(block, code, nullptr, next); }

int wsp_hdr_find_name(WspHeaderBlock* block, const char* name, int next) {
  return name ? find(block, 0, name, next) : WSP_FIND_NONE;
}

int wsp_hdr_value_kind(const WspHeaderBlock* block) {
  Header h;
  return current(block, &h) ? kind_of(h) : WSP_FIND_NONE;
}

std::uint32_t wsp_hdr_int_value(const WspHeaderBlock* block) {
  Header h;
  std::uint32_t v = 0;
  if (!current(block, &h)) return 0;
  const std::uint8_t* p = contents(h);
  if (!p || !wsp_integer_read(p, h.value_end, &v)) return 0;
  return v;
}

const char* wsp_hdr_text_value(const WspHeaderBlock* block) {
  Header h;
  if (!current(block, &h)) return nullptr;
  // These values may have a length before the text, so the text is looked for at contents(); the
  // plain text fields begin with the text itself.
  if (!h.code || in(kTextAfterLength, h.code)) return text_at(contents(h), h.value_end);
  if (in(kPlainText, h.code)) return text_at(h.value, h.value_end);
  if (in(kAuthFields, h.code)) {
    const std::uint8_t* p = h.value;
    if (*p > WSP_LENGTH_QUOTE_BYTE) return nullptr;
    std::uint32_t n;
    p = *p <= WSP_SHORT_LENGTH_MAX ? p + 1 : wsp_uintvar_read(p + 1, h.value_end, &n);
    return p && p < h.value_end ? text_at(p + 1, h.value_end) : nullptr;  // past the scheme byte
  }
  return nullptr;
}

// Expects a length, a directive byte with its top bit set, then an integer: 02 82 8A has length 2,
// directive 82 and 0x8A & 0x7F = 10. The 64-bit result keeps -1 apart from a stored 0xFFFFFFFF.
std::int64_t wsp_hdr_max_age(const WspHeaderBlock* block) {
  Header h;
  if (!current(block, &h) || h.code != CACHE_CONTROL || *h.value > WSP_LENGTH_QUOTE_BYTE) return -1;
  const std::uint8_t* p = contents(h);
  if (!p || p >= h.value_end || *p < WSP_SHORT_INT_FLAG) return -1;
  std::uint32_t v;
  return wsp_integer_read(p + 1, h.value_end, &v) ? static_cast<std::int64_t>(v) : -1;
}

// Clears param_kind first, so that after a failed search wsp_hdr_param_int answers 0 and not the
// previous parameter. Only a value with a length can hold parameters; they are read as field and
// value pairs up to the end of that value.
int wsp_hdr_param_find(WspHeaderBlock* block, std::uint8_t code) {
  Header h;
  block->param_kind = 0;
  if (!current(block, &h) || *h.value > WSP_LENGTH_QUOTE_BYTE) return 0;
  const std::uint8_t* p = contents(h);
  const std::uint8_t* end = h.value_end;
  if (!p || p >= end || !(p = wsp_value_skip(p, end))) return 0;  // the media value
  // A bare byte from 1 to 100 right after the media value is the Q value: for a leading value 03
  // 94 32 81, offset 2 is stored and wsp_hdr_param_int gives 0x32.
  if (p < end && *p >= 1 && *p <= 100 && code == 0x80) {
    block->param = static_cast<std::uint32_t>(p - block->data);
    block->param_kind = WSP_PARAM_Q_VALUE;
    return WSP_PARAM_Q_VALUE;
  }
  while (p && p < end) {
    const std::uint8_t param_code = *p >= WSP_SHORT_INT_FLAG ? *p : 0;
    const std::uint8_t* value = wsp_field_skip(p, end);
    if (!value || value >= end) return 0;
    if (param_code && param_code == code) {
      block->param = static_cast<std::uint32_t>(value - block->data);
      block->param_kind = WSP_PARAM_FOUND;
      return WSP_PARAM_FOUND;
    }
    p = wsp_value_skip(value, end);
  }
  return 0;
}

std::uint32_t wsp_hdr_param_int(const WspHeaderBlock* block) {
  if (!block->param_kind || block->param >= block->length) return 0;
  const std::uint8_t* p = block->data + block->param;
  // The byte is the value itself; wsp_integer_read would take 0x32 for a length and refuse it as
  // above 30.
  if (block->param_kind == WSP_PARAM_Q_VALUE) return *p;
  std::uint32_t v = 0;
  return wsp_integer_read(p, block_end(block), &v) ? v : 0;
}

std::uint8_t wsp_hdr_current_code(const WspHeaderBlock* block) {
  Header h;
  return current(block, &h) ? h.code : 0;
}

const char* wsp_hdr_current_name(const WspHeaderBlock* block) {
  Header h;
  return current(block, &h) ? h.name : nullptr;
}

const std::uint8_t* wsp_text_skip(const std::uint8_t* p, const std::uint8_t* end) {
  if (!p || p >= end) return nullptr;
  const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
  return nul ? static_cast<const std::uint8_t*>(nul) + 1 : nullptr;
}

const std::uint8_t* wsp_field_skip(const std::uint8_t* p, const std::uint8_t* end) {
  if (!p || p >= end) return nullptr;
  if (*p >= WSP_SHORT_INT_FLAG) return p + 1;
  return *p >= WSP_TEXT_FIRST ? wsp_text_skip(p, end) : nullptr;
}

// Each byte gives seven bits, high group first, and its top bit says that another follows: 81 00
// is 1 << 7 | 0 = 128. The output is written only on success.
const std::uint8_t* wsp_uintvar_read(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* out) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < WSP_UINTVAR_BYTES_MAX; ++i) {
    if (!p || p + i >= end) return nullptr;
    v = v << 7 | (p[i] & 0x7F);
    if (!(p[i] & 0x80)) {
      *out = v;
      return p + i + 1;
    }
  }
  return nullptr;
}

const std::uint8_t* wsp_integer_read(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* out) {
  if (!p || p >= end) return nullptr;
  if (*p >= WSP_SHORT_INT_FLAG) {
    *out = *p & 0x7F;
    return p + 1;
  }
  const std::uint32_t n = *p;
  if (n == 0 || n > WSP_LONG_INT_BYTES_MAX || static_cast<std::size_t>(end - p - 1) < n) return nullptr;
  std::uint32_t v = 0;
  // Shifting within 32 bits drops the high bytes of an integer longer than four; 02 01 02 gives
  // 0x0102.
  for (std::uint32_t i = 1; i <= n; ++i) v = v << 8 | p[i];
  *out = v;
  return p + 1 + n;
}

const std::uint8_t* wsp_value_skip(const std::uint8_t* p, const std::uint8_t* end) {
  if (!p || p >= end) return nullptr;
  const std::uint8_t b = *p;
  if (b >= WSP_SHORT_INT_FLAG) return p + 1;
  if (b >= WSP_TEXT_FIRST) return wsp_text_skip(p, end);
  std::uint32_t n = b;
  const std::uint8_t* q = p + 1;
  if (b == WSP_LENGTH_QUOTE_BYTE && !(q = wsp_uintvar_read(q, end, &n))) return nullptr;
  // Compares with the bytes left instead of forming q + n, which a large n would carry past end. q
  // is at most end here, so the difference is not negative.
  if (static_cast<std::size_t>(end - q) < n) return nullptr;
  return q + n;
}

std::uint32_t wsp_value_size(const std::uint8_t* p, const std::uint8_t* end) {
  const std::uint8_t* after = wsp_value_skip(p, end);
  return after ? static_cast<std::uint32_t>(after - p) : 0;
}

std::uint32_t wsp_pair_length(const std::uint8_t* p, std::uint32_t bound) {
  if (!p) return 0;
  const std::uint8_t* end = p + bound;
  const std::uint8_t* second = wsp_text_skip(p, end);
  // A null from the first text is refused here too, so one check at the end covers both.
  const std::uint8_t* after = wsp_text_skip(second, end);
  return after ? static_cast<std::uint32_t>(after - p) : 0;
}
