// Tests: Latin-1 texts to and from UCS-2, one character per byte.
#pragma once

#include <string>

#include "platform/kernel/os_mem.h"
#include "platform/lib/ucs2.h"

namespace ucs2_test {

// A new phone-heap block with the text and its terminator.
inline Ucs2Char* wide(const std::string& s) {
  auto* w = static_cast<Ucs2Char*>(os_mem_alloc((s.size() + 1) * sizeof(Ucs2Char)));
  for (std::size_t i = 0; i < s.size(); ++i) w[i] = static_cast<unsigned char>(s[i]);
  w[s.size()] = 0;
  return w;
}
inline std::string narrow(const Ucs2Char* t) {
  std::string s;
  for (; t && *t; ++t) s.push_back(static_cast<char>(*t));
  return s;
}

}  // namespace ucs2_test
