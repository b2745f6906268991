#include "wap/wsp/wsp_hdr_reader.h"

#include <array>
#include <cstring>

namespace {
constexpr std::uint8_t kShiftDelimiter = 127;

// The well-known field names by their numbers: a gateway may send any header by its name, and
// it is then read as the well-known one.
constexpr std::size_t kWellKnownNames = 0x3B;
constexpr std::array<const char*, kWellKnownNames> kFieldNames = {
    "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Accept-Ranges", "Age", "Allow",
    "Authorization", "Cache-Control", "Connection", "Content-Base", "Content-Encoding", "Content-Language",
    "Content-Length", "Content-Location", "Content-MD5", "Content-Range", "Content-Type", "Date", "Etag", "Expires",
    "From", "Host", "If-Modified-Since", "If-Match", "If-None-Match", "If-Range", "If-Unmodified-Since", "Location",
    "Last-Modified", "Max-Forwards", "Pragma", "Proxy-Authenticate", "Proxy-Authorization", "Public", "Range",
    "Referer", "Retry-After", "Server", "Transfer-Encoding", "Upgrade", "User-Agent", "Vary", "Via", "Warning",
    "WWW-Authenticate", "Content-Disposition", "X-Wap-Application-Id", "X-Wap-Content-URI", "X-Wap-Initiator-URI",
    "Accept-Application", "Bearer-Indication", "Push-Flag", "Profile", "Profile-Diff", "Profile-Warning", "Expect",
    "TE", "Trailer"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// 0x80 | the number of a well-known name (any case), or 0.
std::uint8_t well_known_code(const std::uint8_t* name, std::size_t size) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    const char* n = kFieldNames[i];
    if (std::strlen(n) != size) continue;
    std::size_t k = 0;
    while (k < size && lower(static_cast<char>(name[k])) == lower(n[k])) ++k;
    if (k == size) return static_cast<std::uint8_t>(0x80 | i);
  }
  return 0;
}
constexpr std::uint8_t kCacheControl = 0x88;
constexpr std::uint8_t kMaxAge = 0x82;
constexpr std::size_t kLongIntegerMaxOctets = 4;
}  // namespace

bool uintvar_decode(const std::uint8_t* data, std::size_t length, std::size_t* pos, std::uint32_t* value) {
  std::uint64_t v = 0;
  std::size_t p = *pos;
  for (std::size_t i = 0; i < WSP_UINTVAR_MAX_OCTETS; ++i) {
    if (p >= length) return false;
    const std::uint8_t octet = data[p++];
    v = v << 7 | (octet & 0x7F);
    if (!(octet & 0x80)) {
      if (v > 0xFFFFFFFFu) return false;
      *value = static_cast<std::uint32_t>(v);
      *pos = p;
      return true;
    }
  }
  return false;
}

std::size_t wsp_uintvar_encode(std::uint32_t value, std::uint8_t* out) {
  std::uint8_t groups[WSP_UINTVAR_MAX_OCTETS];
  std::size_t n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value && n < WSP_UINTVAR_MAX_OCTETS);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
  return n;
}

bool wsp_value_read(const std::uint8_t* data, std::size_t length, std::size_t pos, WspValue* out) {
  if (pos >= length) return false;
  const std::uint8_t first = data[pos];
  out->start = pos;
  if (first >= 128) {
    out->kind = WspValueKind::kShortInteger;
    out->contents = pos;
    out->size = 1;
    out->end = pos + 1;
    return true;
  }
  if (first >= 32) {
    std::size_t p = pos;
    while (p < length && data[p] != 0) ++p;
    if (p >= length) return false;  // no terminator inside the block
    out->kind = WspValueKind::kText;
    out->contents = pos;
    out->size = p - pos;
    out->end = p + 1;
    return true;
  }
  std::size_t p = pos + 1;
  std::uint32_t size = first;
  if (first == WSP_LENGTH_QUOTE && !uintvar_decode(data, length, &p, &size)) return false;
  if (size > length - p) return false;
  out->kind = WspValueKind::kLength;
  out->contents = p;
  out->size = size;
  out->end = p + size;
  return true;
}

bool wsp_value_skip(const std::uint8_t* data, std::size_t length, std::size_t* pos) {
  WspValue v;
  if (!wsp_value_read(data, length, *pos, &v)) return false;
  *pos = v.end;
  return true;
}

bool wsp_integer_read(const std::uint8_t* data, std::size_t length, std::size_t pos, std::uint32_t* value) {
  if (pos >= length) return false;
  const std::uint8_t first = data[pos];
  if (first >= 128) {
    *value = first & 0x7F;
    return true;
  }
  if (first == 0 || first > kLongIntegerMaxOctets || first > length - pos - 1) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < first; ++i) v = v << 8 | data[pos + 1 + i];
  *value = v;
  return true;
}

void wsp_hdr_reader_init(WspHdrReader* reader, const std::uint8_t* data, std::size_t length, std::uint8_t plain) {
  reader->data = data;
  reader->length = data ? length : 0;
  reader->plain = plain;
  reader->pos = 0;
  reader->has_current = false;
  if (!plain && !wsp_value_skip(reader->data, reader->length, &reader->pos)) reader->pos = reader->length;
}

bool wsp_hdr_leading_value(const WspHdrReader* reader, WspValue* out) {
  return !reader->plain && wsp_value_read(reader->data, reader->length, 0, out);
}

bool wsp_hdr_next(const std::uint8_t* data, std::size_t length, std::size_t* pos, WspHeader* out) {
  std::size_t p = *pos;
  // Code-page shifts carry no header of their own.
  while (p < length && (data[p] == kShiftDelimiter || (data[p] >= 1 && data[p] < 32))) p += data[p] == kShiftDelimiter ? 2 : 1;
  if (p >= length) return false;
  out->start = p;
  if (data[p] >= 128) {
    out->code = data[p];
    out->name = out->name_size = 0;
    ++p;
  } else {
    if (data[p] == 0) return false;  // an empty name is not a header
    out->name = p;
    while (p < length && data[p] != 0) ++p;
    if (p >= length) return false;
    out->name_size = p - out->name;
    out->code = well_known_code(data + out->name, out->name_size);
    ++p;
  }
  if (!wsp_value_read(data, length, p, &out->value)) return false;
  out->end = out->value.end;
  *pos = out->end;
  return true;
}

bool wsp_hdr_find(WspHdrReader* reader, std::uint8_t code) {
  WspHeader h;
  std::size_t p = reader->pos;
  while (wsp_hdr_next(reader->data, reader->length, &p, &h)) {
    if (code == 0 || h.code == code) {
      reader->current = h;
      reader->has_current = true;
      reader->pos = p;
      return true;
    }
  }
  reader->has_current = false;
  reader->pos = reader->length;
  return false;
}

bool wsp_hdr_int_value(const WspHdrReader* reader, std::uint32_t* value) {
  if (!reader->has_current) return false;
  const WspValue& v = reader->current.value;
  if (v.kind == WspValueKind::kText) {
    // A header sent by its name carries its value as text: decimal digits.
    std::uint64_t n = 0;
    if (v.size == 0 || v.size > 10) return false;
    for (std::size_t i = 0; i < v.size; ++i) {
      const std::uint8_t c = reader->data[v.contents + i];
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n > 0xFFFFFFFFu) return false;
    *value = static_cast<std::uint32_t>(n);
    return true;
  }
  return wsp_integer_read(reader->data, reader->length, reader->current.value.start, value);
}

std::int64_t wsp_hdr_max_age(const WspHdrReader* reader) {
  if (!reader->has_current || reader->current.code != kCacheControl) return -1;
  const WspValue& v = reader->current.value;
  if (v.kind != WspValueKind::kLength || v.size < 2 || reader->data[v.contents] != kMaxAge) return -1;
  std::uint32_t seconds = 0;
  // The delta seconds must lie inside the general form's length.
  const std::size_t end = v.contents + v.size;
  if (!wsp_integer_read(reader->data, end, v.contents + 1, &seconds)) return -1;
  return seconds;
}
