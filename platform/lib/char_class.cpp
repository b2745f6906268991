#include "platform/lib/char_class.h"

#include <array>
#include <cstddef>

namespace {

using W = std::uint16_t;
constexpr W kOdd = 0, kEven = 1, kAll = 2;
constexpr W kLatinUpper = 0x100A, kLatinLower = 0x1009, kGreekUpper = 0x200A, kGreekLower = 0x2009,
            kCyrUpper = 0x300A, kCyrLower = 0x3009, kDigit = 0x1024, kSingle = 0x0002;
constexpr W neg(int v) { return static_cast<W>(v); }

constexpr std::array kDigits{W{0x30}, W{0x39}, kAll, kDigit, W{0}, W{0}};
constexpr std::array kLatinA{W{0x41}, W{0x5A}, kAll, kLatinUpper, W{0x20}, W{0}};
constexpr std::array kLatinSmallA{W{0x61}, W{0x7A}, kAll, kLatinLower, neg(-0x20), W{0}};
constexpr std::array kLatin1Upper{W{0xC0}, W{0xD6}, kAll, kLatinUpper, W{0x20}, W{0}};
constexpr std::array kLatin1Mixed{
    W{0xD8}, W{0xDE}, kAll, kLatinUpper, W{0x20},      W{0},
    W{0xDF}, W{0xF6}, kAll, kLatinLower, neg(-0x20),   W{2}, W{0xDF}, W{0xDF}};
constexpr std::array kLatinExtended{
    W{0xF8},  W{0xFF},  kAll,  kLatinLower, neg(-0x20),  W{2}, W{0xFF},  W{0x178},
    W{0x100}, W{0x137}, kEven, kLatinUpper, W{1},        W{2}, W{0x130}, W{0x69},
    W{0x100}, W{0x137}, kOdd,  kLatinLower, neg(-1),     W{2}, W{0x131}, W{0x49},
    W{0x138}, W{0x148}, kOdd,  kLatinUpper, W{1},        W{0},
    W{0x138}, W{0x148}, kEven, kLatinLower, neg(-1),     W{2}, W{0x138}, W{0x138},
    W{0x149}, W{0x178}, kEven, kLatinUpper, W{1},        W{2}, W{0x178}, W{0xFF},
    W{0x149}, W{0x178}, kOdd,  kLatinLower, neg(-1),     W{2}, W{0x149}, W{0x149},
    W{0x179}, W{0x17E}, kOdd,  kLatinUpper, W{1},        W{0},
    W{0x179}, W{0x17E}, kEven, kLatinLower, neg(-1),     W{0},
    W{0x17F}, W{0x17F}, kOdd,  kLatinLower, neg(-0x12C), W{0}};
constexpr std::array kGreekAlpha{W{0x386}, W{0x386}, kAll, kGreekUpper, W{0x26}, W{0}};
constexpr std::array kGreek{
    W{0x388}, W{0x38F}, kAll,  kGreekUpper, W{0x25},    W{6}, W{0x38C}, W{0x3CC}, W{0x38E}, W{0x3CD}, W{0x38F}, W{0x3CE},
    W{0x390}, W{0x390}, kAll,  kGreekLower, W{0},       W{0},
    W{0x391}, W{0x3AB}, kAll,  kGreekUpper, W{0x20},    W{0},
    W{0x3AC}, W{0x3B0}, kAll,  kGreekLower, neg(-0x25), W{4}, W{0x3AC}, W{0x386}, W{0x3B0}, W{0x3B0},
    W{0x3B1}, W{0x3CE}, kAll,  kGreekLower, neg(-0x20), W{8}, W{0x3C2}, W{0x3A3}, W{0x3CC}, W{0x38C}, W{0x3CD}, W{0x38E}, W{0x3CE}, W{0x38F},
    W{0x3CF}, W{0x3E1}, kAll,  kGreekLower, W{0},       W{8}, W{0x3D0}, W{0x392}, W{0x3D1}, W{0x398}, W{0x3D5}, W{0x3A6}, W{0x3D6}, W{0x3A0},
    W{0x3E2}, W{0x3EF}, kEven, kGreekUpper, W{1},       W{0},
    W{0x3E2}, W{0x3EF}, kOdd,  kGreekLower, neg(-1),    W{0},
    W{0x3F0}, W{0x3F2}, kAll,  kGreekLower, neg(-0x56), W{4}, W{0x3F1}, W{0x3A1}, W{0x3F2}, W{0x3A3}};
constexpr std::array kCyrillic{
    W{0x401}, W{0x40F}, kAll,  kCyrUpper, W{0x50},    W{0},
    W{0x410}, W{0x42F}, kAll,  kCyrUpper, W{0x20},    W{0},
    W{0x430}, W{0x44F}, kAll,  kCyrLower, neg(-0x20), W{0},
    W{0x450}, W{0x45F}, kAll,  kCyrLower, neg(-0x50), W{0},
    W{0x460}, W{0x481}, kEven, kCyrUpper, W{1},       W{0},
    W{0x460}, W{0x481}, kOdd,  kCyrLower, neg(-1),    W{0}};
constexpr std::array kCyrillicExtended{
    W{0x490}, W{0x4C0}, kEven, kCyrUpper, W{1},    W{2}, W{0x4C0}, W{0x4C0},
    W{0x490}, W{0x4C0}, kOdd,  kCyrLower, neg(-1), W{0},
    W{0x4C1}, W{0x4CF}, kOdd,  kCyrUpper, W{1},    W{0},
    W{0x4C1}, W{0x4CF}, kEven, kCyrLower, neg(-1), W{0},
    W{0x4D0}, W{0x4F9}, kEven, kCyrUpper, W{1},    W{0},
    W{0x4D0}, W{0x4F9}, kOdd,  kCyrLower, neg(-1), W{0}};

constexpr std::array kDecimalMarks{W{0x2C}, W{0x2E}, kEven, kSingle, W{0}, W{0}};
constexpr std::array kSigns{W{0x2B}, W{0x2D}, kOdd, kSingle, W{0}, W{0}};
constexpr std::array kPunctuation{
    W{0x21}, W{0x2F}, kAll, kSingle, W{0}, W{0},
    W{0x3A}, W{0x40}, kAll, kSingle, W{0}, W{0},
    W{0x5B}, W{0x60}, kAll, kSingle, W{0}, W{0},
    W{0x7B}, W{0x7E}, kAll, kSingle, W{0}, W{0}};
constexpr std::array kSymbols{
    W{0xA4},   W{0xA4},   kAll, kSingle, W{0}, W{0},
    W{0xA1},   W{0xA7},   kOdd, kSingle, W{0}, W{0},
    W{0xBF},   W{0xBF},   kAll, kSingle, W{0}, W{0},
    W{0x20AC}, W{0x20AC}, kAll, kSingle, W{0}, W{0}};

// A block's record index is a byte.
template <std::size_t N>
constexpr CharClassBlock block(const std::array<W, N>& records) {
  static_assert(N <= 255, "a character-class block holds at most 255 words");
  return CharClassBlock{records.data(), static_cast<W>(N), 0};
}
constexpr CharClassBlock kEnd{nullptr, 0, 0};

}  // namespace

const CharClassBlock kLetterTable[] = {
    block(kLatinA),     block(kLatinSmallA), block(kLatin1Upper), block(kLatin1Mixed),
    block(kLatinExtended), block(kGreekAlpha), block(kGreek),    block(kCyrillic),
    block(kCyrillicExtended), kEnd};
const CharClassBlock kDecimalMarkTable[] = {block(kDecimalMarks), kEnd};
const CharClassBlock kSignTable[] = {block(kSigns), kEnd};
const CharClassBlock kPunctuationTable[] = {block(kPunctuation), kEnd};
const CharClassBlock kSymbolTable[] = {block(kSymbols), kEnd};

const CharCaseIndexRow kCharCaseIndex[] = {
    {0x30, 0x39, kDigits.data()},         {0x41, 0x5A, kLatinA.data()},
    {0x61, 0x7A, kLatinSmallA.data()},    {0xC0, 0xD6, kLatin1Upper.data()},
    {0xD8, 0xF6, kLatin1Mixed.data()},    {0xF8, 0x17F, kLatinExtended.data()},
    {0x386, 0x386, kGreekAlpha.data()},   {0x388, 0x3F3, kGreek.data()},
    {0x401, 0x481, kCyrillic.data()},     {0x490, 0x4F9, kCyrillicExtended.data()},
    {0, 0xFFFF, nullptr}};

bool uc_class_test(Ucs2Char code, const CharClassBlock* table, std::uint16_t mask) {
  for (; table->records; ++table) {
    const W* r = table->records;
    for (std::uint16_t at = 0; at + 6 <= table->words; at = static_cast<std::uint16_t>(at + 6 + (r[at + 5] & 0xFF))) {
      const W* rec = r + at;
      if (code < rec[0] || code > rec[1] || (rec[3] & mask) != mask) continue;
      bool parity_ok = rec[2] == kOdd ? (code & 1) : rec[2] == kEven ? !(code & 1) : true;
      if (parity_ok) return true;
    }
  }
  return false;
}

bool uc_is_upper(Ucs2Char ch) { return uc_class_test(ch, kLetterTable, 2); }
bool uc_is_lower(Ucs2Char ch) { return uc_class_test(ch, kLetterTable, 1); }
bool uc_is_decimal_mark(Ucs2Char ch) { return uc_class_test(ch, kDecimalMarkTable, 2); }
bool uc_is_sign(Ucs2Char ch) { return uc_class_test(ch, kSignTable, 2); }
bool uc_is_punctuation(Ucs2Char ch) { return uc_class_test(ch, kPunctuationTable, 2); }
bool uc_is_symbol(Ucs2Char ch) { return uc_class_test(ch, kSymbolTable, 2); }
