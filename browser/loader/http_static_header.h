// The request headers the browser sends once, when it sets up a WSP session: what it accepts,
// its language, its character sets, its user agent and the time-of-day request. UI task only.
#pragma once

#include <cstdint>

#include "wap/wsp/wsp_hdr.h"

inline constexpr std::uint8_t HTTP_ACCEPT_ENCODING_NONE = 255;
inline constexpr std::uint16_t HTTP_LANGUAGE_NONE = 0;

// The loader's codes of content types that have no WSP well-known code.
struct LoaderContentType {
  std::uint16_t code;
  const char* name;
};
inline constexpr std::size_t LOADER_CONTENT_TYPES = 12;
const LoaderContentType* loader_content_types();  // LOADER_CONTENT_TYPES rows, in Accept order

// The Accept-Language code of a UI language: below 256 a WSP language code, 256 to 259 the
// texts "en-US", "es-US", "pt-BR", "fr-CA"; HTTP_LANGUAGE_NONE for a language without a row.
std::uint16_t http_accept_language(std::uint16_t ui_language);

// Builds the static header block into a new plain block (the caller's on success). False when an
// addition failed; the block is then freed.
bool http_static_header_build(WspHdrBlock* block, std::uint16_t ui_language, const char* user_agent,
                              std::uint8_t accept_encoding = HTTP_ACCEPT_ENCODING_NONE);
