// The record a load hands its client: the body with its charset, content type and WSP-coded
// HTTP status. The client owns the record and the body (phone heap).
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t LOAD_CHARSET_ABSENT = 253;
inline constexpr std::uint16_t LOAD_CHARSET_UNKNOWN = 254;

struct LoadResult {
  std::uint16_t length;
  std::uint8_t* body;
  Ucs2Char* url;
  std::uint16_t charset;       // MIBenum, 253 absent, 254 unrecognised
  std::uint16_t content_type;  // 253 absent, 254 unrecognised
  std::uint8_t status;
};
