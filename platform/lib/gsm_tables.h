// The GSM 03.38 character tables, generated at build time from data/gsm_alphabet.txt (the one
// source of every GSM character table) by tools/gsm_tables. Constant; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t GSM_DEFAULT_CODES = 128;   // the default alphabet
inline constexpr std::size_t GSM_EXTENSION_PAIRS = 10;  // characters behind the escape
inline constexpr std::size_t GSM_FALLBACK_PAIRS = 216;  // near characters for the rest
inline constexpr std::size_t GSM_SORTED_ENTRIES = 136;  // every sendable character once
inline constexpr std::size_t GSM_ALPHABET_ENTRIES = 353;  // by code: own characters, then look-alikes
inline constexpr std::size_t GSM_LATIN_PAIRS = 43;  // codes whose code-page byte differs
inline constexpr std::uint8_t GSM_ESCAPE = 0x1B;
inline constexpr std::uint8_t GSM_EXTENSION_BIT = 0x80;  // an alphabet-table code behind the escape

struct GsmPair {
  std::uint8_t code;
  std::uint16_t ucs2;
};
// A sendable character: an extension character's code has bit 7 set and needs two septets.
struct GsmSortedEntry {
  std::uint16_t ucs2;
  std::uint8_t code;
  std::uint8_t septets;
};

struct GsmLatinPair {
  std::uint8_t code;
  std::uint8_t local;  // the code-page byte; a blank where the code page has no such character
};

// Default alphabet by code; the escape's position holds 0.
extern const std::array<std::uint16_t, GSM_DEFAULT_CODES> GsmDefaultToUcs2;
extern const std::array<GsmPair, GSM_EXTENSION_PAIRS> GsmExtension;
extern const std::array<GsmPair, GSM_FALLBACK_PAIRS> GsmFallback;
// Sorted by UCS-2 value.
extern const std::array<GsmSortedEntry, GSM_SORTED_ENTRIES> GsmSorted;
// Sorted by GSM code (extension codes with bit 7 set): the first entry of a code is its own
// character, later ones are look-alikes sent as that code.
extern const std::array<GsmPair, GSM_ALPHABET_ENTRIES> GsmAlphabetTable;
extern const std::array<GsmLatinPair, GSM_LATIN_PAIRS> GsmLatinPairs;
