// The dictionary tables of the Chinese input methods: the two "CIIT" chunks of the language
// package (the first pinyin, the second strokes), checked once when first located and read
// with explicit byte code in either byte order. A lookup object turns a typed symbol sequence
// into its candidate characters. MMI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

// The longest symbol sequence a lookup holds, whatever a table allows.
inline constexpr std::size_t CIIT_MAX_SYMBOLS = 32;
// The tables the input methods use: pinyin, then strokes.
inline constexpr std::size_t CIIT_TABLES = 2;
inline constexpr std::size_t CIIT_PINYIN = 0, CIIT_STROKE = 1;
inline constexpr std::uint32_t CIIT_BYTE_ORDER_MARK = 0x11223344;
inline constexpr std::size_t CIIT_HEADER_BYTES = 0xB8;
// A table's data starts this far into its package record.
inline constexpr std::size_t CIIT_DATA_OFFSET = 16;
// A candidate equal to one of this many produced just before it is skipped.
inline constexpr std::size_t CIIT_RECENT = 4;

// A table that passed the check: every offset and count below lies inside `size`.
struct CiitTable {
  const std::uint8_t* data;
  std::size_t size;
  bool big_endian;
  std::uint32_t longest;
  std::uint16_t base;
  std::uint32_t symbols_at, rows;
  std::uint32_t index_at, last_index;
  std::uint32_t chars_at, chars;  // chars: entries the index table reaches
  std::uint32_t phrases_at, phrases;
};

// Checks a table's header and tables against its size; false with a readable reason in
// `error` (at least 128 bytes) when any offset, count or entry lies outside, or the index
// is not sorted.
bool ciit_table_check(const std::uint8_t* data, std::size_t size, CiitTable* out, char* error, std::size_t error_size);

// Locates the first n "CIIT" chunks of the loaded package into tables and sizes (data start
// and length); 1 when all were found. A chunk too short for its header counts as missing.
int ciit_load(const std::uint8_t** tables, std::uint32_t* sizes, std::size_t n);

// The program's checked tables, located and checked on the first call; null for a table that
// is missing or failed its check (reported once, through the report hook).
const CiitTable* ciit_table(std::size_t which);
// Forgets the located tables (tests, and a package reloaded under them).
void ciit_tables_reset();
// Where a refused table is reported; standard error until set.
void ciit_report_set(void (*report)(const char* text));

struct CiitLookup {
  std::uint32_t typed;
  std::array<Ucs2Char, CIIT_MAX_SYMBOLS> symbols;
  std::uint32_t count;
  std::uint32_t delivered;
  const CiitTable* table;
  // The matching range of character indices, [first, end).
  std::uint32_t first, end;
};

// Binds a lookup to a table (null for none) and clears it.
void ciit_attach(CiitLookup* lookup, const CiitTable* table);
// The typed symbols; false (and nothing typed) when longer than a lookup holds.
bool ciit_set_symbols(CiitLookup* lookup, const Ucs2Char* symbols, std::uint32_t n);
// The number of candidates for the typed symbols, 0 when the sequence is invalid or nothing
// matches; kept in the lookup, and the delivered count starts again.
std::uint32_t ciit_count(CiitLookup* lookup);
// Copies up to n candidates after the ones already delivered; the delivered count grows.
std::uint32_t ciit_fetch(CiitLookup* lookup, std::uint32_t n, Ucs2Char* out);
