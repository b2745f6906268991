/*
 * Turns typed input symbols into candidate characters by masked prefix search over packed binary
 * tables. ciit_table finds and validates the tables on its first call and keeps the result in
 * g_tables; later byte reads are unchecked and rest on that validation. A caller attaches a lookup
 * to a table, sets the symbols, counts, then fetches in batches. Counting stores the matching
 * character range in the lookup, and both counting and fetching walk that range through enumerate,
 * so they agree on order and skipped repeats.
 */
#include "objui/input/ciit.h"

#include <cstdio>

#include "mmi/framework/gfx/ppm.h"
#include "port/byte_order.h"

namespace {

// Symbol row: value at 0, mask at 4, symbol at 8. Index entry: key at 0, first character index at
// 4, run length at 6. Phrase entry: character at 0, its character index at 2.
constexpr std::size_t kSymbolRowBytes = 12;
constexpr std::size_t kIndexEntryBytes = 8;
constexpr std::size_t kPhraseEntryBytes = 4;

void report_stderr(const char* text) { std::fprintf(stderr, "%s\n", text); }
// Never null: ciit_report_set turns null back into report_stderr, so callers need no test.
void (*g_report)(const char*) = report_stderr;

struct Tables {
  bool located = false;
  std::array<CiitTable, CIIT_TABLES> table{};
  std::array<bool, CIIT_TABLES> usable{};
};
Tables g_tables;

std::uint16_t get16(const CiitTable& t, std::size_t at) {
  return t.big_endian ? load_be16(t.data + at) : load_le16(t.data + at);
}
// Big-endian: two big-endian halves, the high half first, which is the big-endian word.
std::uint32_t get32(const CiitTable& t, std::size_t at) {
  return t.big_endian ? load_be32(t.data + at) : load_le32(t.data + at);
}

// Testing `at` first keeps `size - at` from wrapping. With size 120, at 100 and 8-byte entries, 20
// bytes remain: two entries fit, three do not.
bool fits(std::uint64_t at, std::uint64_t count, std::uint64_t each, std::size_t size) {
  return at <= size && count * each <= size - at;
}

}  // namespace

bool ciit_table_check(const std::uint8_t* data, std::size_t size, CiitTable* out, char* error, std::size_t error_size) {
  auto refuse = [&](const char* what, std::uint64_t at, std::uint64_t count) {
    std::snprintf(error, error_size, "%s (offset %llu, count %llu, table of %zu bytes)", what,
                  static_cast<unsigned long long>(at), static_cast<unsigned long long>(count), size);
    return false;
  };
  if (!data || size < CIIT_HEADER_BYTES) return refuse("shorter than its header", 0, CIIT_HEADER_BYTES);
  CiitTable t{};
  t.data = data;
  t.size = size;
  // Must be set before the get16 and get32 calls below, which pick their byte order from it.
  t.big_endian = load_le32(data + 4) != CIIT_BYTE_ORDER_MARK;
  t.longest = get32(t, 0x90);
  t.base = get16(t, 0x94);
  t.symbols_at = get32(t, 0x98);
  t.rows = get32(t, 0x9C);
  t.index_at = get32(t, 0xA0);
  t.last_index = get32(t, 0xA4);
  t.chars_at = get32(t, 0xA8);
  t.phrases_at = get32(t, 0xB0);
  t.phrases = get32(t, 0xB4);
  if (t.longest == 0 || t.longest > CIIT_MAX_SYMBOLS) return refuse("longest sequence out of range", 0x90, t.longest);
  // The product is taken in 64 bits because 32 * 0x08000000 would wrap to 0 in 32 bits and pass.
  if (!fits(t.symbols_at, std::uint64_t{t.longest} * t.rows, kSymbolRowBytes, size))
    return refuse("symbol table past the end", t.symbols_at, std::uint64_t{t.longest} * t.rows);
  // last_index is itself a valid index, so the table has last_index + 1 entries and at least one.
  if (!fits(t.index_at, std::uint64_t{t.last_index} + 1, kIndexEntryBytes, size))
    return refuse("index table past the end", t.index_at, std::uint64_t{t.last_index} + 1);
  if (!fits(t.phrases_at, t.phrases, kPhraseEntryBytes, size))
    return refuse("phrase table past the end", t.phrases_at, t.phrases);
  // Finds the furthest character index any run reaches: runs 10+5 and 12+1 give 15. The sum of two
  // 16-bit fields can exceed 65535, hence the wider type.
  std::uint32_t chars = 0, key = 0;
  for (std::uint32_t i = 0; i <= t.last_index; ++i) {
    const std::size_t e = t.index_at + i * kIndexEntryBytes;
    const std::uint32_t k = get32(t, e);
    // Equal keys may repeat, but a falling key would break the binary search in find_range.
    if (i > 0 && k < key) return refuse("index table not sorted", e, i);
    key = k;
    const std::uint32_t reach = std::uint32_t{get16(t, e + 4)} + get16(t, e + 6);
    if (reach > chars) chars = reach;
  }
  if (!fits(t.chars_at, chars, 2, size)) return refuse("character table past the end", t.chars_at, chars);
  t.chars = chars;
  *out = t;
  return true;
}

int ciit_load(const std::uint8_t** tables, std::uint32_t* sizes, std::size_t n) {
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* record = nullptr;
  // All slots are cleared first, so an early return leaves the tables already found set and the
  // rest null; ciit_table tests each slot rather than the result.
  for (std::size_t i = 0; i < n; ++i) {
    tables[i] = nullptr;
    sizes[i] = 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    record = ppm_chunk_find(&package, &chunk, PPM_TAG_CIIT, record, PPM_TAG_NEXT, PPM_NEXT_CHUNK);
    if (!record) return 0;
    // The package check keeps every record inside its chunk; the length covers the 16 bytes.
    const std::uint32_t length = ppm_record_length(record);
    // Keeps the subtraction below from wrapping. A length of exactly 16 gives size 0, which
    // ciit_table_check then refuses.
    if (length < CIIT_DATA_OFFSET) return 0;
    tables[i] = record + CIIT_DATA_OFFSET;
    sizes[i] = length - static_cast<std::uint32_t>(CIIT_DATA_OFFSET);
  }
  return 1;
}

const CiitTable* ciit_table(std::size_t which) {
  if (which >= CIIT_TABLES) return nullptr;
  if (!g_tables.located) {
    // Set before the search, so a missing or refused table is neither looked for nor reported
    // again until a reset.
    g_tables.located = true;
    std::array<const std::uint8_t*, CIIT_TABLES> data{};
    std::array<std::uint32_t, CIIT_TABLES> sizes{};
    ciit_load(data.data(), sizes.data(), CIIT_TABLES);
    for (std::size_t i = 0; i < CIIT_TABLES; ++i) {
      char why[160];
      char text[256];
      if (!data[i]) {
        std::snprintf(text, sizeof text, "Chinese input: dictionary table %zu missing from the language package", i + 1);
        g_report(text);
      } else if (ciit_table_check(data[i], sizes[i], &g_tables.table[i], why, sizeof why)) {
        g_tables.usable[i] = true;
      } else {
        std::snprintf(text, sizeof text, "Chinese input: dictionary table %zu refused: %s", i + 1, why);
        g_report(text);
      }
    }
  }
  return g_tables.usable[which] ? &g_tables.table[which] : nullptr;
}

// Pointers from ciit_table point into g_tables, so after a reset they see an emptied table until
// ciit_table fills it again.
void ciit_tables_reset() { g_tables = Tables{}; }
void ciit_report_set(void (*report)(const char*)) { g_report = report ? report : report_stderr; }

// The table is referenced, not copied, so it must outlive the lookup's use.
void ciit_attach(CiitLookup* lookup, const CiitTable* table) {
  *lookup = CiitLookup{};
  lookup->table = table;
}

// The earlier count and range stay in place, so ciit_count must run before the next fetch.
bool ciit_set_symbols(CiitLookup* lookup, const Ucs2Char* symbols, std::uint32_t n) {
  lookup->typed = 0;
  if (n > CIIT_MAX_SYMBOLS) return false;
  for (std::uint32_t i = 0; i < n; ++i) lookup->symbols[i] = symbols[i];
  lookup->typed = n;
  return true;
}

namespace {

// The range of character indices matching the typed symbols; false when none.
bool find_range(const CiitLookup& l, std::uint32_t* first, std::uint32_t* end) {
  const CiitTable& t = *l.table;
  if (l.typed == 0 || l.typed > t.longest) return false;
  std::uint32_t v = 0, m = 0;
  for (std::uint32_t pos = 0; pos < l.typed; ++pos) {
    bool found = false;
    for (std::uint32_t r = 0; r < t.rows && !found; ++r) {
      // Rows are grouped by position: with 26 rows per position, row 2 of position 1 starts (26 +
      // 2) * 12 = 336 bytes in.
      const std::size_t row = t.symbols_at + (std::size_t{pos} * t.rows + r) * kSymbolRowBytes;
      if (get16(t, row + 8) != l.symbols[pos]) continue;
      const std::uint32_t value = get32(t, row);
      if (value == 0) return false;
      // Each position adds its own bits. Values 0x30000000 and 0x02000000 under masks 0xF0000000
      // and 0x0F000000 match keys 0x32000000 to 0x32FFFFFF.
      v |= value;
      m |= get32(t, row + 4);
      found = true;
    }
    if (!found) return false;
  }
  auto key = [&](std::uint32_t i) { return get32(t, t.index_at + std::size_t{i} * kIndexEntryBytes); };
  // The search needs the combined mask to cover leading key bits, so that masked keys keep the
  // sorted order. A hit left at last_index + 1 means no match.
  std::uint32_t lo = 0, hi = t.last_index + 1;
  std::uint32_t hit = hi;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    const std::uint32_t k = key(mid) & m;
    if (k == v) {
      hit = mid;
      break;
    }
    if (k < v) lo = mid + 1;
    else hi = mid;
  }
  if (hit > t.last_index) return false;
  // The search may land anywhere among equal masked keys, so the hit is widened both ways to the
  // whole block.
  std::uint32_t a = hit, b = hit;
  while (a > 0 && (key(a - 1) & m) == v) --a;
  while (b < t.last_index && (key(b + 1) & m) == v) ++b;
  // Only the outer entries are read, which relies on the runs between them being consecutive: runs
  // 40+3 and 43+5 give [40, 48).
  const std::size_t ea = t.index_at + std::size_t{a} * kIndexEntryBytes;
  const std::size_t eb = t.index_at + std::size_t{b} * kIndexEntryBytes;
  *first = get16(t, ea + 4);
  *end = std::uint32_t{get16(t, eb + 4)} + get16(t, eb + 6);
  return *end > *first;
}

// Walks the candidates in order, de-duplicated against the last few; `emit` returns false
// to stop. Returns how many were produced.
template <typename Emit>
std::uint32_t enumerate(const CiitLookup& l, Emit emit) {
  const CiitTable& t = *l.table;
  std::array<Ucs2Char, CIIT_RECENT> recent{};
  std::size_t recent_n = 0, recent_at = 0;
  std::uint32_t n = 0;
  // Skipped repeats do not enter the ring. With four slots, A B A C D E A yields A B C D E A: E
  // has overwritten the first A by the time the last one arrives.
  auto offer = [&](Ucs2Char c) {
    for (std::size_t i = 0; i < recent_n; ++i)
      if (recent[i] == c) return true;
    recent[recent_at] = c;
    recent_at = (recent_at + 1) % CIIT_RECENT;
    if (recent_n < CIIT_RECENT) ++recent_n;
    return emit(n++, c);
  };
  // Phrase entries whose index falls inside the range come first, in table order; the plain range
  // follows.
  for (std::uint32_t p = 0; p < t.phrases; ++p) {
    const std::size_t e = t.phrases_at + std::size_t{p} * kPhraseEntryBytes;
    const std::uint32_t index = get16(t, e + 2);
    if (index >= l.first && index < l.end && !offer(get16(t, e))) return n;
  }
  for (std::uint32_t i = l.first; i < l.end; ++i) {
    // Stored as a signed offset from base, negative meaning no character. With base 0x4E00, 0x0005
    // gives 0x4E05, while 0xFFFF reads as -1 and is skipped.
    const auto value = static_cast<std::int16_t>(get16(t, t.chars_at + std::size_t{i} * 2));
    if (value < 0) continue;
    if (!offer(static_cast<Ucs2Char>(t.base + value))) return n;
  }
  return n;
}

}  // namespace

std::uint32_t ciit_count(CiitLookup* lookup) {
  // Cleared before the search so that a failed one leaves ciit_fetch returning 0.
  lookup->count = 0;
  lookup->delivered = 0;
  lookup->first = lookup->end = 0;
  if (!lookup->table || !find_range(*lookup, &lookup->first, &lookup->end)) return 0;
  lookup->count = enumerate(*lookup, [](std::uint32_t, Ucs2Char) { return true; });
  return lookup->count;
}

std::uint32_t ciit_fetch(CiitLookup* lookup, std::uint32_t n, Ucs2Char* out) {
  // The n == 0 test matters because the callback below stores a character before comparing against
  // n.
  if (!lookup->table || lookup->count == 0 || n == 0) return 0;
  const std::uint32_t skip = lookup->delivered;
  std::uint32_t copied = 0;
  // Each fetch walks from the start again, which rebuilds the repeat filter exactly as counting
  // saw it. Ten candidates fetched four at a time arrive as 4, 4, 2, then 0.
  enumerate(*lookup, [&](std::uint32_t i, Ucs2Char c) {
    if (i < skip) return true;
    out[copied++] = c;
    return copied < n;
  });
  lookup->delivered += copied;
  return copied;
}
