// Small text helpers of the user agent: UCS-2 texts built as std::u16string, then copied out
// to the phone heap or a pool.
#pragma once

#include <cstdint>
#include <string>

#include "platform/lib/ucs2.h"

namespace ua_text {

using Text = std::u16string;

inline Text of(const Ucs2Char* s) {
  return s ? Text(reinterpret_cast<const char16_t*>(s), ucs2_strlen(s)) : Text();
}
inline Text of_ascii(const char* s) {
  Text t;
  while (s && *s) t.push_back(static_cast<unsigned char>(*s++));
  return t;
}
// A new string in the pool (POOL_NONE: the phone heap); null when memory ran out.
Ucs2Char* out(const Text& t, std::int32_t pool);
inline bool equals_ascii(const Ucs2Char* s, const char* a) { return s && of(s) == of_ascii(a); }
inline bool starts_with(const Text& t, const char* a) { return t.rfind(of_ascii(a), 0) == 0; }
// The text up to its last "#".
inline Text without_fragment(const Text& t) {
  const auto hash = t.rfind(u'#');
  return hash == Text::npos ? t : t.substr(0, hash);
}
inline Text decimal(std::uint32_t v) { return of_ascii(std::to_string(v).c_str()); }

}  // namespace ua_text
