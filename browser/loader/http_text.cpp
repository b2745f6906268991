/*
 * Translates between WSP codes and HTTP text through two constant tables that end in a sentinel
 * row. On the reading side, wsp_hdr_find puts a block on a header and header_text renders that
 * header into the caller's name and value buffers. On the writing side, the name is looked up, and
 * its code and encode flag choose how the value goes into the block. Lookups scan the tables from
 * the start, and this code holds no position of its own between a first and a next call.
 */
#include "browser/loader/http_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wap/wsp/wsp_hdr.h"

// The array is one row longer than HTTP_HEADER_NAME_ROWS to hold the sentinel, so a new row needs
// that constant raised with it. The lookups walk the whole array and skip the sentinel by its code
// or its null name.
const std::array<HttpHeaderName, HTTP_HEADER_NAME_ROWS + 1> HttpHeaderNames = {{
    {0x80, 1, "Accept"},
    {0x81, 1, "Accept-Charset"},
    {0x82, 1, "Accept-Encoding"},
    {0x83, 0, "Accept-Language"},
    {0x84, 0, "Accept-Ranges"},
    {0x85, 0, "Age"},
    {0x86, 0, "Allow"},
    {0x87, 1, "Authorization"},
    {0x88, 0, "Cache-Control"},
    {0x89, 0, "Connection"},
    {0x8A, 0, "Content-Base"},
    {0x8B, 0, "Content-Encoding"},
    {0x8C, 0, "Content-Language"},
    {0x8D, 1, "Content-Length"},
    {0x8E, 0, "Content-Location"},
    {0x8F, 0, "Content-MD5"},
    {0x90, 0, "Content-Range"},
    {0x91, 1, "Content-Type"},
    {0x92, 1, "Date"},
    {0x93, 1, "Etag"},
    {0x94, 1, "Expires"},
    {0x95, 0, "From"},
    {0x96, 1, "Host"},
    {0x97, 1, "If-Modified-Since"},
    {0x98, 0, "If-Match"},
    {0x99, 0, "If-None-Match"},
    {0x9A, 0, "If-Range"},
    {0x9B, 1, "If-Unmodified-Since"},
    {0x9C, 1, "Location"},
    {0x9D, 0, "Last-Modified"},
    {0x9E, 0, "Max-Forwards"},
    {0x9F, 0, "Pragma"},
    {0xA0, 0, "Proxy-Authenticate"},
    {0xA1, 1, "Proxy-Authorization"},
    {0xA2, 0, "Public"},
    {0xA3, 0, "Range"},
    {0xA4, 1, "Referer"},
    {0xA5, 0, "Retry-After"},
    {0xA6, 0, "Server"},
    {0xA7, 0, "Transfer-Encoding"},
    {0xA8, 0, "Upgrade"},
    {0xA9, 1, "User-Agent"},
    {0xAA, 0, "Vary"},
    {0xAB, 0, "Via"},
    {0xAC, 0, "Warning"},
    {0xAD, 0, "WWW-Authenticate"},
    {0xAE, 0, "Content-Disposition"},
    {HTTP_HEADER_END, 0, nullptr},
}};

// A wsp of -1 marks a status that WSP cannot carry, such as 307. The byte looked up is 0 to 255
// once widened, so it can't match such a row.
const std::array<HttpStatus, HTTP_STATUS_ROWS + 1> HttpStatusTable = {{
    {100, 0x10, "Continue"},
    {101, 0x11, "Switching Protocols"},
    {200, 0x20, "OK"},
    {201, 0x21, "Created"},
    {202, 0x22, "Accepted"},
    {203, 0x23, "Non-Authoritative Information"},
    {204, 0x24, "No Content"},
    {205, 0x25, "Reset Content"},
    {206, 0x26, "Partial Content"},
    {300, 0x30, "Multiple Choices"},
    {301, 0x31, "Moved Permanently"},
    {302, 0x32, "Found"},
    {303, 0x33, "See Other"},
    {304, 0x34, "Not Modified"},
    {305, 0x35, "Use Proxy"},
    {306, -1, "(Unused)"},
    {307, -1, "Temporary Redirect"},
    {400, 0x40, "Bad Request"},
    {401, 0x41, "Unauthorized"},
    {402, 0x42, "Payment Required"},
    {403, 0x43, "Forbidden"},
    {404, 0x44, "Not Found"},
    {405, 0x45, "Method Not Allowed"},
    {406, 0x46, "Not Acceptable"},
    {407, 0x47, "Proxy Authentication Required"},
    {408, 0x48, "Request Timeout"},
    {409, 0x49, "Conflict"},
    {410, 0x4A, "Gone"},
    {411, 0x4B, "Length Required"},
    {412, 0x4C, "Precondition Failed"},
    {413, 0x4D, "Request Entity Too Large"},
    {414, 0x4E, "Request-URI Too Long"},
    {415, 0x4F, "Unsupported Media Type"},
    {416, -1, "Requested Range Not Satisfiable"},
    {417, -1, "Expectation Failed"},
    {500, 0x60, "Internal Server Error"},
    {501, 0x61, "Not Implemented"},
    {502, 0x62, "Bad Gateway"},
    {503, 0x63, "Service Unavailable"},
    {504, 0x64, "Gateway Timeout"},
    {505, 0x65, "HTTP Version Not Supported"},
    {-1, -1, nullptr},
}};

const char* http_header_name(std::uint16_t code) {
  for (const auto& row : HttpHeaderNames)
    if (row.code == code && row.code != HTTP_HEADER_END) return row.name;
  return nullptr;
}

// The comparison is case-sensitive: "Host" gives 0x96, while "host" gives HTTP_HEADER_END and is
// then written by wsp_hdr_add_text as a plain name and value pair.
std::uint16_t http_header_code(const char* name) {
  if (!name) return HTTP_HEADER_END;
  for (const auto& row : HttpHeaderNames)
    if (row.name && std::strcmp(row.name, name) == 0) return row.code;
  return HTTP_HEADER_END;
}

// An unknown code gives 0, the same as a known header whose flag is 0; wsp_hdr_add_text treats
// both alike.
std::uint16_t http_header_encoded(std::uint16_t code) {
  for (const auto& row : HttpHeaderNames)
    if (row.code == code && row.code != HTTP_HEADER_END) return row.encode;
  return 0;
}

namespace {

// The test on http keeps the sentinel out. For 0x44 this finds the row of 404, and for 0x60 that
// of 500.
const HttpStatus* status_row(std::uint8_t wsp_status) {
  for (const auto& row : HttpStatusTable)
    if (row.http >= 0 && row.wsp == wsp_status) return &row;
  return nullptr;
}

// size must be at least 1, because size - 1 would wrap at 0; header_text checks that first. With
// size 8, "Content-Type" is cut to the 7 characters "Content" and a terminator.
void copy_cut(char* dst, std::size_t size, const char* src, std::size_t n) {
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

void copy_cut(char* dst, std::size_t size, const char* src) { copy_cut(dst, size, src, std::strlen(src)); }

// kind is the result of wsp_hdr_find, so the block already stands on the header to render. Both
// buffers stay untouched when this returns false, because the field and its text are fetched
// before anything is copied.
bool header_text(WspHeaderBlock* block, int kind, char* name, char* value, std::size_t name_size,
                 std::size_t value_size) {
  if (kind == WSP_FIND_NONE || !name || !value || name_size == 0 || value_size == 0) return false;
  const std::uint8_t code = wsp_hdr_current_code(block);
  // The leading value has no field name in front of it, so its name is supplied here.
  if (block->at_leading) {
    copy_cut(name, name_size, "Content-Type");
    if (const char* text = wsp_hdr_text_value(block)) {
      copy_cut(value, value_size, text);
    } else {
      // A content type is either text or a number; a number without a known name gives an empty
      // value and still counts as a header.
      const char* known = wsp_content_type_name(wsp_hdr_int_value(block));
      copy_cut(value, value_size, known ? known : "");
    }
    return true;
  }
  // Code 0 means the header is not a well-known one, and its name is then taken from the block.
  const char* field = code ? http_header_name(code) : wsp_hdr_current_name(block);
  if (!field) return false;
  if (kind == WSP_FIND_INTEGER) {
    // A 32-bit number needs at most 10 digits and a terminator, so 16 bytes hold it uncut.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(wsp_hdr_int_value(block)));
    copy_cut(name, name_size, field);
    copy_cut(value, value_size, digits);
    return true;
  }
  const char* text = wsp_hdr_text_value(block);
  if (!text) return false;
  copy_cut(name, name_size, field);
  copy_cut(value, value_size, text);
  return true;
}

}  // namespace

int http_status_code(std::uint8_t wsp_status) {
  const HttpStatus* row = status_row(wsp_status);
  return row ? row->http : -1;
}

const char* http_reason_phrase(std::uint8_t wsp_status) {
  const HttpStatus* row = status_row(wsp_status);
  return row ? row->reason : "Unknown Response";
}

bool wsp_hdr_first_text(WspHeaderBlock* block, char* name, char* value, std::size_t name_size, std::size_t value_size) {
  return header_text(block, wsp_hdr_find(block, 0, 0), name, value, name_size, value_size);
}

bool wsp_hdr_next_text(WspHeaderBlock* block, char* name, char* value, std::size_t name_size, std::size_t value_size) {
  return header_text(block, wsp_hdr_find(block, 0, 1), name, value, name_size, value_size);
}

bool wsp_hdr_add_text(WspHdrBlock* block, const char* name, const char* value) {
  if (!block || !name || !value) return false;
  const std::uint16_t code = http_header_code(name);
  // Without a code, or with an encode flag of 0 as for "Server", the header goes out with its name
  // spelled out.
  if (code == HTTP_HEADER_END || http_header_encoded(code) != 1) return wsp_hdr_add_pair(block, name, value) == WSP_HDR_OK;
  if (code == WSP_HDR_CONTENT_TYPE || code == WSP_HDR_ACCEPT) return wsp_hdr_add_named(block, code, value) == WSP_HDR_OK;
  WspHdrValue v;
  switch (code) {
    case WSP_HDR_CONTENT_LENGTH:
    case WSP_HDR_DATE:
    case WSP_HDR_EXPIRES:
    case WSP_HDR_IF_MODIFIED_SINCE:
    case WSP_HDR_IF_UNMODIFIED_SINCE: {
      // These carry numbers (the form the text functions write them in).
      char* end = nullptr;
      const unsigned long n = std::strtoul(value, &end, 10);
      // The whole value has to be a number that fits 32 bits: an empty string stops at end ==
      // value, and "12x" stops at the leftover x.
      if (end == value || *end != 0 || n > 0xFFFFFFFFul) return false;
      v.number = static_cast<std::uint32_t>(n);
      return wsp_hdr_add(block, code, v) == WSP_HDR_OK;
    }
    case WSP_HDR_ETAG:
    case WSP_HDR_HOST:
    case WSP_HDR_LOCATION:
    case WSP_HDR_REFERER:
    case WSP_HDR_USER_AGENT:
      v.text = value;
      return wsp_hdr_add(block, code, v) == WSP_HDR_OK;
    default:
      // Accept-Charset, Accept-Encoding and the credentials as the field code and a text.
      v.code = static_cast<std::uint8_t>(code);
      v.text = value;
      return wsp_hdr_add(block, WSP_HDR_FIELD_TEXT, v) == WSP_HDR_OK;
  }
}
