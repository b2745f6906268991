// A UCS-2 text put together from language texts, numbers and 8-bit names, handed over as a
// phone-heap copy. Shared by the certificate screens and the security details.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"

class CertTextBuilder {
 public:
  CertTextBuilder& id(std::uint16_t text_id) {
    const auto* t = static_cast<const Ucs2Char*>(text_resolve(text_ref(text_id), text_language(), true));
    return wide(t);
  }
  CertTextBuilder& wide(const Ucs2Char* t) {
    for (; t && *t; ++t) chars_.push_back(*t);
    return *this;
  }
  CertTextBuilder& ch(Ucs2Char c) {
    chars_.push_back(c);
    return *this;
  }
  // ISO-8859-1 bytes, each one character.
  CertTextBuilder& latin1(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) chars_.push_back(bytes[i]);
    return *this;
  }
  CertTextBuilder& number(std::uint32_t v) {
    char digits[11];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) chars_.push_back(static_cast<Ucs2Char>(digits[--n]));
    return *this;
  }
  std::size_t size() const { return chars_.size(); }
  const std::vector<Ucs2Char>& chars() const { return chars_; }
  // A phone-heap copy with its terminator, or null.
  Ucs2Char* take() const {
    auto* t = static_cast<Ucs2Char*>(os_mem_alloc((chars_.size() + 1) * sizeof(Ucs2Char)));
    if (!t) return nullptr;
    if (!chars_.empty()) std::memcpy(t, chars_.data(), chars_.size() * sizeof(Ucs2Char));
    t[chars_.size()] = 0;
    return t;
  }

 private:
  std::vector<Ucs2Char> chars_;
};
