// Character classes over UCS-2 codes, driven by tables of range records.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

// A run of records: {first, last, parity, class mask, case delta, e, e exception words}.
struct CharClassBlock {
  const std::uint16_t* records;  // null ends a table
  std::uint16_t words;
  std::uint16_t zero;
};

// The case-mapping index: which record block covers a range of codes.
struct CharCaseIndexRow {
  std::uint16_t first;
  std::uint16_t last;
  const std::uint16_t* records;  // null ends the index
};

extern const CharClassBlock kLetterTable[];
extern const CharClassBlock kDecimalMarkTable[];
extern const CharClassBlock kSignTable[];
extern const CharClassBlock kPunctuationTable[];
extern const CharClassBlock kSymbolTable[];
extern const CharCaseIndexRow kCharCaseIndex[];

bool uc_class_test(Ucs2Char code, const CharClassBlock* table, std::uint16_t mask);
bool uc_is_upper(Ucs2Char ch);
bool uc_is_lower(Ucs2Char ch);
bool uc_is_decimal_mark(Ucs2Char ch);
bool uc_is_sign(Ucs2Char ch);
bool uc_is_punctuation(Ucs2Char ch);
bool uc_is_symbol(Ucs2Char ch);
