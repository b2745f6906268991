// An inline text reference the MMI's menus and notes take: the marker bytes 4, 255 and the
// UCS-2 text, kept while the holder lives.
#pragma once

#include <string>
#include <vector>

#include "platform/lib/ucs2.h"

class InlineText {
 public:
  void set(const std::u16string& s) {
    v_.assign(1, static_cast<Ucs2Char>(4 | 255 << 8));
    v_.insert(v_.end(), s.begin(), s.end());
    v_.push_back(0);
  }
  void set(const Ucs2Char* s) {
    std::u16string t;
    for (; s != nullptr && *s != 0; ++s) t.push_back(static_cast<char16_t>(*s));
    set(t);
  }
  const std::uint8_t* ref() const { return v_.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(v_.data()); }

 private:
  std::vector<Ucs2Char> v_;
};
