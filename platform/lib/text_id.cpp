/*
 * Turns a text reference into a string: the id picks a language and a text number, the hooks
 * supply that language's record, its offset and length tables locate the text, and the stored form
 * is converted to UCS-2 or 8-bit. The resolve functions return ids through two shared buffers, so
 * a caller must use or copy a result before the next call. The current language is itself a UI
 * word, read through the hooks or from a local array, and its record is cached until the language
 * or the hooks change.
 */
#include "platform/lib/text_id.h"

#include <cstring>

#include "port/byte_order.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"

namespace {

constexpr std::size_t kRecordHead = 8;
constexpr std::size_t kCodepageOffset = kRecordHead + 8;  // 8 bytes into the record's data
constexpr std::size_t kCodepageBytes = 256 * 2;
constexpr std::uint16_t kTextsCommon = 36;
constexpr std::uint16_t kTextsPlain = 1966;
constexpr std::uint16_t kTextsExtended = 1971;

using RefTable = std::array<std::array<std::uint8_t, 3>, TEXT_ID_MAX + 1>;
// Built at compile time, so each reference keeps one address and text_resolve_checked can
// recognise it by that address. Id 2006 is 0x07D6 and gives the mark, 0x07, 0xD6.
constexpr RefTable make_refs() {
  RefTable t{};
  for (std::size_t id = 0; id < t.size(); ++id)
    t[id] = {kTextRefMark, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
  return t;
}
constexpr RefTable kRefs = make_refs();

TextHooks g_hooks;
// The UI words this library uses, kept here while no MMI serves them (word n is entry n + 9).
constexpr int kUiWordFirst = -9;
constexpr std::size_t kUiWords = 206;
std::array<std::uint16_t, kUiWords> g_words{};

// Scripts by language: {language, result, word 156, word 155}, ended by a row of language 49.
struct ScriptRow {
  std::uint16_t language, result, word156, word155;
};
constexpr std::uint16_t kScriptEnd = 49;
constexpr std::array<ScriptRow, 4> kScripts = {{{25, 40, 3, 0}, {16, 40, 3, 0}, {48, 40, 3, 0}, {kScriptEnd, 1, 3, 0}}};

// A null g_cached with g_cache_valid set is a remembered miss: the current language was looked up
// and has no usable record.
const std::uint8_t* g_cached = nullptr;
std::uint16_t g_cached_language = 0;
bool g_cache_valid = false;

Ucs2Char g_wide[TEXT_WIDE_CHARS];
std::uint8_t g_local[TEXT_LOCAL_BYTES];

// Words -9 to 196 exist in the local array, word 41 at index 50. Outside that range a read gives 0
// and a write is dropped.
bool word_valid(int n) { return n >= kUiWordFirst && n < kUiWordFirst + static_cast<int>(kUiWords); }
std::uint16_t word_get(int n) {
  if (g_hooks.ui_word_get) return g_hooks.ui_word_get(n);
  return word_valid(n) ? g_words[static_cast<std::size_t>(n - kUiWordFirst)] : 0;
}
void word_set(int n, std::uint16_t v) {
  if (g_hooks.ui_word_set)
    g_hooks.ui_word_set(n, v);
  else if (word_valid(n))
    g_words[static_cast<std::size_t>(n - kUiWordFirst)] = v;
}

// The length counts from the record's start, head included, so it compares directly with offsets
// from the record pointer.
std::uint32_t record_length(const std::uint8_t* record) { return load_le32(record + 4); }
std::uint8_t record_flags(const std::uint8_t* record) { return record[TEXT_REC_FLAGS]; }

// The storage of a record's texts.
enum class Storage { Local, Wide, Utf8 };
// The UTF-8 flag counts only together with the wide flag; alone it leaves the texts 8-bit.
Storage storage(const std::uint8_t* record) {
  const std::uint8_t f = record_flags(record);
  if (!(f & TEXT_FLAG_WIDE)) return Storage::Local;
  return (f & TEXT_FLAG_UTF8) ? Storage::Utf8 : Storage::Wide;
}

// A reference's text id, or -1 for plain text and inline references.
int ref_id(const std::uint8_t* ref) {
  if (ref[0] != kTextRefMark || ref[1] == kTextRefInline) return -1;
  return load_be16(ref + 1);
}

// The language and text number an id names.
void id_target(std::uint16_t id, std::uint16_t language, std::uint16_t* lang, std::uint16_t* k) {
  // Id 39 with language 7 is text 3 of language 7, while id 35 is text 35 of language 51 whatever
  // the language.
  if (id < TEXT_COMMON_IDS) {
    *lang = LANG_COMMON;
    *k = id;
  } else {
    *lang = language;
    *k = static_cast<std::uint16_t>(id - TEXT_COMMON_IDS);
  }
}

}  // namespace

void text_hooks_set(const TextHooks& hooks) {
  g_hooks = hooks;
  // The cached record came from the old hooks and may not exist in the new package.
  text_chunk_cache_clear();
}

std::uint16_t text_language() { return word_get(UI_WORD_LANGUAGE); }
void text_language_set(std::uint16_t language) { word_set(UI_WORD_LANGUAGE, language); }

const std::uint8_t* text_ref(std::uint16_t id) { return id <= TEXT_ID_MAX ? kRefs[id].data() : nullptr; }

const std::uint8_t* text_chunk_find(std::uint16_t language) {
  const bool current = language == text_language();
  // The language word can change through the hooks without notice here, so the cached language is
  // compared on every call.
  if (current && g_cache_valid && g_cached_language == language) return g_cached;
  const std::uint8_t* record = g_hooks.text_record ? g_hooks.text_record(language) : nullptr;
  // A record too short for its own table head is not used.
  if (record && record_length(record) < TEXT_REC_TABLE) record = nullptr;
  // Other languages are not cached, so reading a common text does not push out the current
  // language's record.
  if (current) {
    g_cached = record;
    g_cached_language = language;
    g_cache_valid = true;
  }
  return record;
}

void text_chunk_cache_clear() {
  g_cache_valid = false;
  g_cached = nullptr;
}

std::uint16_t text_count(const std::uint8_t* record) {
  const std::uint8_t f = record_flags(record);
  std::uint16_t n;
  if (load_le32(record) == LANG_COMMON)
    n = kTextsCommon;
  else
    n = (f & TEXT_FLAG_EXTENDED) ? kTextsExtended : kTextsPlain;
  // An odd count is rounded up unless the flag forbids it: 1971 becomes 1972, while 36 and 1966
  // stay. The length table has one byte per counted text, so a wrong count would shift the start
  // of all text data.
  if ((n & 1) && !(f & TEXT_FLAG_NO_PAD)) ++n;
  return n;
}

std::uint32_t text_offset(const std::uint8_t* record, std::uint16_t k) {
  const std::uint8_t g = record[TEXT_REC_GROUP];
  if (g == 0) return 0;
  const std::uint16_t n = text_count(record);
  // The first group starts at 0 and has no stored offset: 1966 texts in groups of 8 make 246
  // groups and 245 offsets.
  const std::uint32_t groups = (n - 1u) / g;
  const std::uint8_t* offsets = record + TEXT_REC_TABLE;
  const std::uint8_t* lengths = offsets + 2 * groups;
  const std::uint32_t group = k / g;
  std::uint32_t at = group == 0 ? 0 : load_le16(offsets + 2 * (group - 1));
  const std::uint32_t unit = storage(record) == Storage::Wide ? 2 : 1;
  // Stored offsets are in bytes, lengths in units. With groups of 4, text 9 starts from the offset
  // of group 2 and adds the length of text 8. k must be below the count, which text_locate checks
  // first.
  for (std::uint32_t i = group * g; i < k; ++i) at += lengths[i] * unit;
  return at;
}

bool text_locate(const std::uint8_t* record, std::uint16_t k, const std::uint8_t** data, std::uint16_t* length) {
  const std::uint8_t g = record[TEXT_REC_GROUP];
  const std::uint16_t n = text_count(record);
  if (g == 0 || k >= n) return false;
  const std::uint32_t groups = (n - 1u) / g;
  const std::uint32_t lengths_at = TEXT_REC_TABLE + 2 * groups;
  const std::uint32_t data_at = lengths_at + n;
  const std::uint32_t size = record_length(record);
  // Both tables must lie inside the record before a length byte or an offset is read from them.
  if (data_at > size) return false;
  const std::uint16_t len = record[lengths_at + k];
  const std::uint32_t unit = storage(record) == Storage::Wide ? 2 : 1;
  const std::uint32_t start = data_at + text_offset(record, k);
  // A text may end exactly at the record's end. On false the outputs are left unset.
  if (start + len * unit > size) return false;
  *data = record + start;
  *length = len;
  return true;
}

Ucs2Char* text_get(Ucs2Char* dst, std::uint16_t language, std::uint16_t k) {
  const std::uint8_t* record = text_chunk_find(language);
  // Emptied first, so that a missing record gives an empty text and a null return still leaves dst
  // terminated.
  dst[0] = 0;
  if (!record) return dst;
  const std::uint8_t* data;
  std::uint16_t len;
  if (!text_locate(record, k, &data, &len)) return nullptr;
  switch (storage(record)) {
    case Storage::Local: local_to_ucs2_n(dst, data, len); break;
    case Storage::Utf8: utf8_to_ucs2(dst, data, len); break;
    case Storage::Wide:
      for (std::uint16_t i = 0; i < len; ++i) dst[i] = load_le16(data + 2 * i);
      // A stored length is one byte, so len is at most 255 and the terminator still fits in
      // TEXT_WIDE_CHARS.
      dst[len] = 0;
      break;
  }
  return dst;
}

void text_get_cut(std::uint16_t id, Ucs2Char* out, std::size_t chars) {
  if (chars == 0) return;
  out[0] = 0;
  // By id, as a reference reads it: the id names the language's record and the text in it.
  const auto* t = static_cast<const Ucs2Char*>(text_resolve(text_ref(id), text_language(), true));
  std::size_t n = 0;
  // One place is kept for the terminator: with chars 3, "three" becomes "th". An id above 2006 has
  // no reference, so t is null and out stays empty.
  for (; t != nullptr && n + 1 < chars && t[n] != 0; ++n) out[n] = t[n];
  out[n] = 0;
}

std::uint8_t* text_get_local(std::uint8_t* dst, std::uint16_t language, std::uint16_t k) {
  const std::uint8_t* record = text_chunk_find(language);
  dst[0] = 0;
  if (!record) return dst;
  const std::uint8_t* data;
  std::uint16_t len;
  if (!text_locate(record, k, &data, &len)) return nullptr;
  if (storage(record) == Storage::Local) {
    for (std::uint16_t i = 0; i < len; ++i) dst[i] = data[i];
    dst[len] = 0;
    return dst;
  }
  // 16-bit and UTF-8 texts pass through a buffer on the stack, which leaves a result in g_wide
  // untouched.
  Ucs2Char wide[TEXT_WIDE_CHARS];
  if (storage(record) == Storage::Utf8) {
    utf8_to_ucs2(wide, data, len);
  } else {
    for (std::uint16_t i = 0; i < len; ++i) wide[i] = load_le16(data + 2 * i);
    wide[len] = 0;
  }
  ucs2_to_local(dst, wide, static_cast<std::uint16_t>(TEXT_LOCAL_BYTES - 1));
  return dst;
}

const void* text_resolve(const std::uint8_t* ref, std::uint16_t language, bool widen) {
  if (!ref) return nullptr;
  const int id = ref_id(ref);
  if (id >= 0) {
    std::uint16_t lang, k;
    id_target(static_cast<std::uint16_t>(id), language, &lang, &k);
    const Ucs2Char* text = text_get(g_wide, lang, k);
    if (!text) g_wide[0] = 0;  // a text the record does not hold reads as empty
    return g_wide;
  }
  // A marked reference without an id is inline; its text is returned in place, not copied to the
  // shared buffer.
  if (ref[0] == kTextRefMark) return ref + 2;
  if (!widen) return ref;
  local_to_ucs2_n(g_wide, ref, static_cast<std::uint16_t>(TEXT_WIDE_CHARS - 1));
  return g_wide;
}

const void* text_resolve_checked(const std::uint8_t* ref, bool widen) {
  if (!ref) return nullptr;
  const int id = ref_id(ref);
  // The range test comes first because the id indexes kRefs. A copy with the same bytes has
  // another address and is returned as it came.
  if (id >= 0 && (id > TEXT_ID_MAX || ref != kRefs[static_cast<std::size_t>(id)].data())) return ref;
  return text_resolve(ref, text_language(), widen);
}

const std::uint8_t* text_resolve_local(const std::uint8_t* ref, std::uint16_t language) {
  if (!ref) return nullptr;
  const int id = ref_id(ref);
  if (id < 0) return ref[0] == kTextRefMark ? ref + 2 : ref;
  std::uint16_t lang, k;
  id_target(static_cast<std::uint16_t>(id), language, &lang, &k);
  if (!text_get_local(g_local, lang, k)) g_local[0] = 0;
  return g_local;
}

void lang_text_check() {
  if (text_chunk_find(text_language())) return;
  word_set(UI_WORD_LANGUAGE_CHOICE, LANG_AUTOMATIC);
  // The cache needs no clearing: the next lookup sees another language than the one it remembers.
  word_set(UI_WORD_LANGUAGE, LANG_FALLBACK);
}

std::uint16_t lang_script_select() {
  const std::uint16_t language = text_language();
  std::uint16_t result = 1;
  for (const ScriptRow& row : kScripts) {
    // The end row is tested before the match, so language 49 itself keeps the default result of 1.
    if (row.language == kScriptEnd) break;
    if (row.language == language) {
      result = row.result;
      break;
    }
  }
  word_set(UI_WORD_SCRIPT_A, 3);
  word_set(UI_WORD_SCRIPT_B, 0);
  return result;
}

void codepage_load() {
  const std::uint8_t* record = g_hooks.codepage_record ? g_hooks.codepage_record() : nullptr;
  // The table needs 16 + 512 = 528 bytes; a shorter record counts as none.
  if (record && record_length(record) < kCodepageOffset + kCodepageBytes) record = nullptr;
  // The code page points into the record, which must therefore outlive its use. Null removes an
  // earlier table.
  codepage_table_set(record ? record + kCodepageOffset : nullptr);
}

void text_reset() {
  g_hooks = {};
  g_words = {};
  // With the hooks gone the language is read from this array, where 0 would otherwise stand for
  // it. The code page is not reset here.
  g_words[UI_WORD_LANGUAGE - kUiWordFirst] = LANG_FALLBACK;
  text_chunk_cache_clear();
}

std::uint8_t* text_ref_copy(const std::uint8_t* ref) {
  std::size_t n = 3;
  // An id reference takes 3 bytes. An inline one is measured to its terminator: "hi" takes 2 + 3 *
  // 2 = 8 bytes. The reference must not be null.
  if (ref[1] == kTextRefInline) n = 2 + (ucs2_strlen(reinterpret_cast<const Ucs2Char*>(ref + 2)) + 1u) * 2u;
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (block != nullptr) std::memcpy(block, ref, n);
  return block;
}
