/*
 * Turns a failure code into a text reference by scanning the constant table for that kind of
 * failure. A hit packs the row's text id into g_id; a miss formats the code itself into g_inline.
 * Both buffers are static and shared by the lookups, so a caller that needs two texts must copy
 * the first before asking for the second.
 */
#include "browser/app/error_texts.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/lib/ucs2.h"

namespace {

struct Row {
  std::uint8_t key;
  std::uint16_t text;
};
struct IndRow {
  std::uint8_t cls;
  std::uint8_t code;
  std::uint16_t text;
};

constexpr std::uint8_t kAnyClass = 0xFF;

constexpr std::array<Row, 4> kWae = {{{0, 1791}, {1, 1797}, {2, 1805}, {3, 1790}}};

constexpr std::array<Row, 31> kHttp = {{
    {0x10, 1806}, {0x11, 1806}, {0x21, 1806}, {0x22, 1806}, {0x23, 1806}, {0x25, 1806}, {0x26, 1806},
    {0x35, 1806}, {0x42, 1806}, {0x46, 1806}, {0x49, 1806}, {0x4B, 1806}, {0x4C, 1806}, {0x61, 1806},
    {0x65, 1806}, {0x70, 1806}, {0x30, 1804}, {0x33, 1804}, {0x40, 1787}, {0x43, 1797}, {0x45, 1797},
    {0x44, 1788}, {0x48, 1801}, {0x4A, 1789}, {0x4D, 1803}, {0x4E, 1782}, {0x4F, 1805}, {0x60, 1798},
    {0x62, 1794}, {0x63, 1802}, {0x64, 1785},
}};

constexpr std::array<Row, 11> kAbort = {{{0xE0, 1804}, {0xE1, 1785}, {0xE2, 1784}, {0xE3, 1783}, {0xE4, 1802},
                                         {0xE5, 1811}, {0xE6, 1790}, {0xE7, 1802}, {0xE8, 1806}, {0xE9, 1758},
                                         {0x00, 1785}}};

// Scanned in order and the first match wins, so a row for one class with code 0x07 would have to
// stand above the last row, which gives 1907 for that code in whatever class.
constexpr std::array<IndRow, 26> kInd = {{
    {0xC1, 0x02, 1795}, {0xC1, 0x04, 1792}, {0x80, 0x02, 1781}, {0x80, 0x03, 1790}, {0x83, 0x01, 1907},
    {0x83, 0x02, 1781}, {0x83, 0x03, 1113}, {0x40, 0x40, 1799}, {0x40, 0x41, 1760}, {0x40, 0x42, 1800},
    {0x40, 0x43, 1759}, {0x40, 0x44, 1800}, {0x40, 0x45, 1760}, {0x40, 0x46, 1760}, {0x40, 0x47, 1760},
    {0x40, 0x48, 1793}, {0x40, 0x49, 1760}, {0x40, 0x4A, 1796}, {0x40, 0x4B, 1760}, {0x41, 0x06, 1907},
    {0x41, 0x08, 1786}, {0x02, 0x03, 1758}, {0x02, 0x08, 1786}, {0x02, 0x09, 1811}, {0x02, 0x0C, 1794},
    {kAnyClass, 0x07, 1907},
}};

// The formatted text: 52 bytes of 8-bit text, widened behind the reference's two bytes.
constexpr std::size_t kFormatBytes = 52;
std::array<std::uint8_t, 2 + 2 * kFormatBytes + 2> g_inline{};
std::array<std::uint8_t, 3> g_id{};

// The id is stored high byte first: 1791 (0x06FF) becomes 0x06, 0xFF. Ids must stay below 0xFF00,
// as a high byte of 255 marks an inline text.
const std::uint8_t* id_ref(std::uint16_t id) {
  g_id = {kTextRefMark, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
  return g_id.data();
}

const std::uint8_t* formatted(const char* text) {
  // The zero fill supplies the high bytes and the terminator and wipes a longer earlier text. The
  // loop takes at most 51 characters, so the last pair stays zero.
  g_inline.fill(0);
  std::size_t i = 0;
  for (; text[i] && i + 1 < kFormatBytes; ++i) g_inline[2 * i] = static_cast<std::uint8_t>(text[i]);
  return text_make_inline(g_inline.data());
}

template <std::size_t N>
const std::uint8_t* lookup(const std::array<Row, N>& rows, std::uint8_t key, const char* unknown) {
  for (const Row& r : rows)
    if (r.key == key) return id_ref(r.text);
  char buf[kFormatBytes];
  std::snprintf(buf, sizeof buf, unknown, key);
  return formatted(buf);
}

}  // namespace

const std::uint8_t* wae_error_text(std::uint32_t code) {
  // Clamped, not cut to a byte: 0x101 would turn into 1 and show text 1797, while 0xFF has no row
  // and is reported as unknown.
  if (code > 0xFF) code = 0xFF;
  return lookup(kWae, static_cast<std::uint8_t>(code), "Unknown WAE error (x%02X)");
}
const std::uint8_t* http_status_text(std::uint8_t status) { return lookup(kHttp, status, "Unknown HTTP error (x%02X)"); }
const std::uint8_t* abort_reason_text(std::uint8_t reason) { return lookup(kAbort, reason, "Unknown abort (x%02X)"); }

const std::uint8_t* error_ind_text(std::uint8_t cls, std::uint8_t code) {
  for (const IndRow& r : kInd)
    if ((r.cls == cls || r.cls == kAnyClass) && r.code == code) return id_ref(r.text);
  char buf[kFormatBytes];
  std::snprintf(buf, sizeof buf, "Unknown Error Ind (x%02X, x%02X)", cls, code);
  return formatted(buf);
}

std::uint16_t text_ref_id(const std::uint8_t* ref) {
  if (!ref || ref[0] != kTextRefMark || ref[1] == kTextRefInline) return 0;
  return static_cast<std::uint16_t>(ref[1] << 8 | ref[2]);
}
