// The request and reply of one HTTP exchange inside the HTTP loader (the records a client
// hands the URL loader are `HttpRequest` and `HttpReply`). Header blocks are
// WSP-encoded; a reply's block begins with its content-type value. UI task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using ByteBuffer = std::vector<std::uint8_t>;

// Methods, as the WSP method primitives number them.
inline constexpr std::uint8_t HTTP_GET = 6;
inline constexpr std::uint8_t HTTP_POST = 8;
inline constexpr std::uint8_t HTTP_HEAD = 10;
inline constexpr std::uint8_t HTTP_PUT = 12;

// Loader statuses beside the WSP-coded HTTP ones.
inline constexpr std::uint8_t HTTP_STATUS_OK = 0x20;
inline constexpr std::uint8_t HTTP_STATUS_MOVED = 0x31;
inline constexpr std::uint8_t HTTP_STATUS_FOUND = 0x32;
inline constexpr std::uint8_t HTTP_STATUS_NOT_MODIFIED = 0x34;
inline constexpr std::uint8_t HTTP_STATUS_UNAUTHORIZED = 0x41;
inline constexpr std::uint8_t HTTP_STATUS_PROXY_AUTH = 0x47;
inline constexpr std::uint8_t HTTP_STATUS_SERVER_ERROR = 0x60;
inline constexpr std::uint8_t HTTP_STATUS_TOO_MANY_REDIRECTS = 0x70;
inline constexpr std::uint16_t HTTP_CT_ABSENT = 253;
inline constexpr std::uint16_t HTTP_CT_UNKNOWN = 254;

struct LoaderRequest {
  std::uint32_t no_cache = 0;
  ByteBuffer headers;  // plain header list
  ByteBuffer body;
  std::uint8_t method = HTTP_GET;
};

struct LoaderReply {
  ByteBuffer headers;
  ByteBuffer body;
  std::string final_url;  // set only when a redirect changed the URL
  std::uint16_t content_type = HTTP_CT_ABSENT;
  std::uint16_t charset = HTTP_CT_ABSENT;
  std::uint8_t status = 0;
};
