// User-interface texts by id: a text reference resolved to a string of the current language,
// read out of that language's TEXT record in the language package. The package and the UI's
// state words belong to the MMI above this library, which fills in TextHooks at start-up.
// Phone tasks (the UI task in practice); results live in shared buffers that the next call
// overwrites.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t TEXT_ID_MAX = 2006;          // valid ids 0..2006
inline constexpr std::uint16_t TEXT_COMMON_IDS = 36;        // ids below are language 51's
inline constexpr std::uint16_t LANG_COMMON = 51;
inline constexpr std::uint16_t LANG_AUTOMATIC = 50;
inline constexpr std::uint16_t LANG_FALLBACK = 1;
inline constexpr int UI_WORD_LANGUAGE = 41;
inline constexpr int UI_WORD_LANGUAGE_CHOICE = 21;
inline constexpr int UI_WORD_SCRIPT_A = 156;
inline constexpr int UI_WORD_SCRIPT_B = 155;

inline constexpr std::size_t TEXT_WIDE_CHARS = 256;   // with the terminator
inline constexpr std::size_t TEXT_LOCAL_BYTES = 256;  // with the terminator

// TEXT record fields (offsets from the record's start, its 8-byte head included).
inline constexpr std::size_t TEXT_REC_FLAGS = 12;
inline constexpr std::size_t TEXT_REC_GROUP = 13;
inline constexpr std::size_t TEXT_REC_TABLE = 16;
inline constexpr std::uint8_t TEXT_FLAG_WIDE = 0x80;
inline constexpr std::uint8_t TEXT_FLAG_NO_PAD = 0x40;
inline constexpr std::uint8_t TEXT_FLAG_EXTENDED = 0x08;
inline constexpr std::uint8_t TEXT_FLAG_UTF8 = 0x04;

struct TextHooks {
  // The TEXT record whose kind is the language, the next TEXT record after `current` (the
  // first for null) in chunk order, and the first record of the first 'LPCS' chunk; null
  // when there is none.
  const std::uint8_t* (*text_record)(std::uint32_t language) = nullptr;
  const std::uint8_t* (*text_record_next)(const std::uint8_t* current) = nullptr;
  const std::uint8_t* (*codepage_record)() = nullptr;
  // The UI's state words; unset, the library keeps the words it uses itself.
  std::uint16_t (*ui_word_get)(int n) = nullptr;
  void (*ui_word_set)(int n, std::uint16_t value) = nullptr;
};
void text_hooks_set(const TextHooks& hooks);

std::uint16_t text_language();
void text_language_set(std::uint16_t language);

// The static reference {4, id high, id low} of every id, so that code passes texts as pointers.
const std::uint8_t* text_ref(std::uint16_t id);
// A phone-heap copy of a reference (an inline one with its text), for a receiver that frees
// it; null when the heap has no room.
std::uint8_t* text_ref_copy(const std::uint8_t* ref);

// The language's TEXT record (the current language's is cached); null when missing.
const std::uint8_t* text_chunk_find(std::uint16_t language);
void text_chunk_cache_clear();
// The count of texts a record holds.
std::uint16_t text_count(const std::uint8_t* record);
// Text k of a record: its data and length in stored units; false when k is beyond the record
// or the table does not fit it.
bool text_locate(const std::uint8_t* record, std::uint16_t k, const std::uint8_t** data, std::uint16_t* length);
// Text k's offset within the text data.
std::uint32_t text_offset(const std::uint8_t* record, std::uint16_t k);

// Text k of a language into dst (TEXT_WIDE_CHARS, resp. TEXT_LOCAL_BYTES). A missing record
// gives an empty text; a k the record does not hold gives null.
Ucs2Char* text_get(Ucs2Char* dst, std::uint16_t language, std::uint16_t k);
std::uint8_t* text_get_local(std::uint8_t* dst, std::uint16_t language, std::uint16_t k);
// The text of an id (as text_ref gives it) in the current language into out, cut to chars with
// its terminator (empty when none).
void text_get_cut(std::uint16_t id, Ucs2Char* out, std::size_t chars);

// A reference: an id gives the text in the wide buffer; an inline reference its UCS-2 text;
// plain 8-bit text, widened through the code page with widen, else unchanged. Null for null.
const void* text_resolve(const std::uint8_t* ref, std::uint16_t language, bool widen);
// Only the static table's own references, in the current language; others pass unchanged.
const void* text_resolve_checked(const std::uint8_t* ref, bool widen);
// The 8-bit form: an id gives the text in the 8-bit buffer.
const std::uint8_t* text_resolve_local(const std::uint8_t* ref, std::uint16_t language);

// A current language the package does not hold becomes the fallback (the choice automatic).
void lang_text_check();
// The script of the current language: 40 for languages 25, 16 and 48, else 1; sets UI words
// 156 and 155 to 3 and 0.
std::uint16_t lang_script_select();
// Points the code page at the package's table; none when the package has no 'LPCS' chunk.
void codepage_load();

// Tests: hooks, cache and words as at load.
void text_reset();
