// The request and raw reply records that pass between a loader's client, the URL loader and
// the loader server. Both live on the phone heap; whoever holds one frees it.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t HTTP_METHOD_GET = 6;
inline constexpr std::uint8_t HTTP_METHOD_POST = 8;
inline constexpr std::uint8_t HTTP_METHOD_HEAD = 10;

struct HttpRequest {
  std::uint32_t no_cache;  // non-zero: never answered from the cache
  std::uint8_t* headers;   // encoded WSP headers, may be null
  std::uint8_t* body;      // may be null
  std::uint16_t header_length;
  std::uint16_t body_length;
  std::uint8_t method;
};

struct HttpReply {
  std::uint8_t* headers;
  std::uint8_t* body;
  Ucs2Char* final_url;  // set only when a redirect changed the URL
  std::uint16_t header_length;
  std::uint16_t body_length;
  std::uint16_t content_type;  // WSP code; 253 absent, 254 without a code
  std::uint16_t charset;       // MIBenum; 253 absent, 254 unrecognised
  std::uint8_t status;         // WSP-coded HTTP status, or the loader's own 64 and 78
};

// Null when memory ran out.
HttpRequest* http_request_new(std::uint32_t no_cache, std::uint8_t method);
// Header block and body copied; null when memory ran out.
HttpRequest* http_request_copy(const HttpRequest* request);
// Frees the record with its header block and body; null is ignored.
void post_data_free(HttpRequest* request);
// Frees the record with its headers, body and final URL; null is ignored.
void http_reply_free(HttpReply* reply);
