// A reply's header block as a gateway sends it, shared by the reader's tests and the check
// that Wireshark's dissector reads the same bytes the same way.
#pragma once

#include <cstdint>
#include <vector>

namespace wsp_fixture {

inline constexpr std::uint32_t kDate = 0x2EBC1AA1;  // 5 Nov 1994 23:52:01 UTC

inline std::vector<std::uint8_t> reply_headers() {
  std::vector<std::uint8_t> b = {
      0x03, 0x94, 0x81, 0xEA,              // leading Content-Type: wmlc; charset=utf-8
      0x92, 0x04, 0x2E, 0xBC, 0x1A, 0xA1,  // Date
      0x88, 0x02, 0x82, 0x8A,              // Cache-Control: max-age=10
      0x8D, 0x85,                          // Content-Length: 5
      0x9C,                                // Location
  };
  const auto text = [&b](const char* s) {
    for (; *s; ++s) b.push_back(static_cast<std::uint8_t>(*s));
    b.push_back(0);
  };
  text("http://x/y");
  text("x-wap.tod");
  for (std::uint8_t v : {0x04, 0x2E, 0xBC, 0x1A, 0xA1}) b.push_back(v);
  for (std::uint8_t v : {0xAD, 0x07, 0x80}) b.push_back(v);  // WWW-Authenticate: Basic
  text("realm");
  text("X-Test");
  text("abc");
  b.push_back(0x85);  // Age: 30
  b.push_back(0x9E);
  return b;
}

}  // namespace wsp_fixture
