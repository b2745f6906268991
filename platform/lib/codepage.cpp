#include "platform/lib/codepage.h"

#include <atomic>

#include "port/byte_order.h"

namespace {
// Set when the package loads, read by any task afterwards.
std::atomic<const std::uint8_t*> g_table{nullptr};
std::atomic<std::uint8_t> g_mode{0};
constexpr std::uint16_t kNoLimit = 0xFFFF;

Ucs2Char entry(const std::uint8_t* table, std::uint8_t byte) { return load_le16(table + 2 * byte); }
}  // namespace

void codepage_table_set(const std::uint8_t* table) { g_table = table; }
const std::uint8_t* codepage_table() { return g_table; }
void local_charset_mode_set(std::uint8_t mode) { g_mode = mode; }

std::uint16_t local_to_ucs2_n(Ucs2Char* dst, const std::uint8_t* src, std::uint16_t n) {
  const std::uint8_t* table = g_table;
  if (!table) {
    dst[0] = 0;
    return 0;
  }
  std::uint16_t i = 0;
  for (; (n == kNoLimit || i < n) && src[i]; ++i) dst[i] = entry(table, src[i]);
  dst[i] = 0;
  return i;
}

Ucs2Char* ucs2_strcpy_local(Ucs2Char* dst, const std::uint8_t* src) {
  local_to_ucs2_n(dst, src, kNoLimit);
  return dst;
}

std::uint16_t ucs2_strncpy_local(Ucs2Char* dst, const std::uint8_t* src, std::uint16_t n) {
  return local_to_ucs2_n(dst, src, n);
}

Ucs2Char* ucs2_strcat_local(Ucs2Char* dst, const std::uint8_t* src) {
  local_to_ucs2_n(dst + ucs2_strlen(dst), src, kNoLimit);
  return dst;
}

std::uint8_t ucs2_to_local(std::uint8_t* dst, const Ucs2Char* src, std::uint16_t n) {
  const std::uint8_t* table = g_table;
  if (!table) {
    dst[0] = 0;
    return 2;
  }
  std::uint8_t flags = 0;
  std::uint16_t i = 0;
  for (; i < n && src[i]; ++i) {
    // The search starts at 64 so that letters win over look-alikes in the control area.
    int found = -1;
    for (int k = 0; k < 256; ++k) {
      std::uint8_t index = static_cast<std::uint8_t>(64 + k);
      if (entry(table, index) == src[i]) {
        found = index;
        break;
      }
    }
    if (found < 0) {
      dst[i] = '?';
      flags |= 1;
    } else {
      dst[i] = static_cast<std::uint8_t>(found);
    }
  }
  dst[i] = 0;
  return flags;
}

Ucs2Char local_char_to_ucs2(std::uint8_t b) {
  const std::uint8_t* table = g_table;
  auto from_table = [&] { return table ? entry(table, b) : Ucs2Char{b}; };
  switch (g_mode.load()) {
    case 1:
    case 2:
    case 3:
      return from_table();
    case 4:  // Hebrew
      if ((b >= 0xD0 && b <= 0xEA) || (b >= 0xF0 && b <= 0xF4) || b == 0xC0) return static_cast<Ucs2Char>(b + 0x500);
      return from_table();
    case 5:  // Arabic
      return b >= 0x40 ? static_cast<Ucs2Char>(b - 0x40 + 0x600) : from_table();
    case 6:  // Persian
      if (b < 0x40) return from_table();
      switch (b) {
        case 0x40: return 0x6FA;
        case 0x5B: return 0x61B;
        case 0x5C: return 0x60C;
        case 0x5D: return 0x6FB;
        case 0x5E: return 0x6FC;
        case 0x5F: return 0x61F;
        case 0x8E: return 0x6FD;
        case 0x8F: return 0x6FE;
        default: break;
      }
      if (b >= 0x76 && b <= 0x7F) return static_cast<Ucs2Char>(b + 0x67A);
      return static_cast<Ucs2Char>(b + 0x5E0);
    case 7:  // Cyrillic
      return b >= 0x80 ? static_cast<Ucs2Char>(b + 0x390) : Ucs2Char{b};
    default:
      return b;
  }
}
