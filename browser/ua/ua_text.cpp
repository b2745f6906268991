/*
 * Copies a text with its closing zero into new memory: pool 1 takes it from the phone heap,
 * another number from that pool.
 */
#include "browser/ua/ua_text.h"

#include <cstring>

#include "browser/deck/string_pool.h"
#include "platform/kernel/os_mem.h"

namespace ua_text {

Ucs2Char* out(const Text& t, std::int32_t pool) {
  const std::size_t bytes = (t.size() + 1) * sizeof(Ucs2Char);
  auto* s = static_cast<Ucs2Char*>(pool == 1 ? os_mem_alloc(bytes) : pool_alloc(static_cast<std::int32_t>(bytes), pool));
  if (!s) return nullptr;
  std::memcpy(s, t.data(), t.size() * sizeof(Ucs2Char));
  s[t.size()] = 0;
  return s;
}

}  // namespace ua_text
