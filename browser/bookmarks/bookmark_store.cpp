/*
 * Keeps the bookmarks as a singly linked list inside one PMM record group. The head record holds
 * the index of the first bookmark; each bookmark record holds the index of the next one, then its
 * URL and name as zero-ended little-endian UCS-2, and BOOKMARK_NONE ends the chain. Lookups walk
 * the chain from the head through the records themselves, since nothing is cached in memory, and
 * adding or deleting rewrites the predecessor's index. bookmark_store_init has to come first,
 * because it creates the head in an empty group. Entries passed to bookmark_add and
 * bookmark_replace are consumed, whatever the result.
 */
#include "browser/bookmarks/bookmark_store.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

// Advisory only: no store function checks it, so callers that need exclusion must take it
// themselves.
bool g_locked = false;

// Absent records also end up as BOOKMARK_STORE_ERROR here, so callers that want BOOKMARK_END for
// them test the PmmResult first.
std::uint8_t store_result(PmmResult r) {
  if (r == PMM_OK) return BOOKMARK_OK;
  return r == PMM_ERR_SPACE ? BOOKMARK_NO_SPACE : BOOKMARK_STORE_ERROR;
}

// Keeps the head record and the end marker from being read, replaced or deleted as if they were
// bookmarks.
bool is_bookmark_index(std::uint16_t index) { return index != BOOKMARK_HEAD_RECORD && index != BOOKMARK_NONE; }

// Never returns the source itself: a null text gives a new empty one, and a longer text is cut to
// max characters plus the zero.
Ucs2Char* text_copy(const Ucs2Char* text, std::uint16_t max) {
  std::uint16_t n = text ? ucs2_strlen(text) : 0;
  if (n > max) n = max;
  auto* t = static_cast<Ucs2Char*>(os_mem_alloc((n + 1u) * sizeof(Ucs2Char)));
  if (n) std::memcpy(t, text, n * sizeof(Ucs2Char));
  t[n] = 0;
  return t;
}

// The record's bytes after the type byte, as a new block; null with *r set on failure.
std::uint8_t* read_raw(std::uint16_t index, std::uint32_t* length, PmmResult* r) {
  std::uint32_t size = 0;
  *r = pmm_record_size(BOOKMARK_GROUP, index, &size);
  if (*r != PMM_OK) return nullptr;
  // Three bytes are the least a record can have: the type and a two-byte index. A shorter one
  // counts as a bad index, which bookmark_read turns into BOOKMARK_END.
  if (size < 3) {
    *r = PMM_ERR_INDEX;
    return nullptr;
  }
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(size));
  *r = pmm_record_read(BOOKMARK_GROUP, index, 0, static_cast<std::int32_t>(size), b);
  if (*r != PMM_OK) {
    os_mem_free(b);
    return nullptr;
  }
  *length = size - 1;
  // The ranges overlap, hence memmove. Without the type byte the next index lies at offset 0 and
  // the URL at 2.
  std::memmove(b, b + 1, size - 1);
  return b;
}

// Reads just the two bytes behind the type byte, so walking the chain loads no texts. *next is
// untouched on failure.
PmmResult read_next_of(std::uint16_t index, std::uint16_t* next) {
  std::uint8_t b[2];
  const PmmResult r = pmm_record_read(BOOKMARK_GROUP, index, 1, 2, b);
  if (r == PMM_OK) *next = load_le16(b);
  return r;
}

// length leaves out the type byte, so callers fill from b + 1 and store length + 1 bytes.
std::uint8_t* typed(std::uint32_t length) {
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(length + 1));
  b[0] = BOOKMARK_RECORD_TYPE;
  return b;
}

PmmResult write_head(std::uint16_t first) {
  std::uint8_t* b = typed(2);
  store_le16(b + 1, first);
  return pmm_record_write(BOOKMARK_GROUP, BOOKMARK_HEAD_RECORD, b, 3, nullptr);
}

// Rewrites a bookmark record's next index, keeping its texts.
PmmResult write_next_of(std::uint16_t index, std::uint16_t next) {
  // The head acts as predecessor of the first bookmark, so relinking the first place needs no
  // special case in the callers.
  if (index == BOOKMARK_HEAD_RECORD) return write_head(next);
  std::uint32_t n = 0;
  PmmResult r;
  std::uint8_t* raw = read_raw(index, &n, &r);
  if (!raw) return r;
  std::uint8_t* b = typed(n);
  std::memcpy(b + 1, raw, n);
  os_mem_free(raw);
  // The copied bytes begin with the old index; only these two change.
  store_le16(b + 1, next);
  return pmm_record_write(BOOKMARK_GROUP, index, b, n + 1, nullptr);
}

// Takes n rather than the text's own length because the text may be cut. Returns the bytes
// written, zero included: 3 characters give 8.
std::uint32_t put_text(std::uint8_t* p, const Ucs2Char* t, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) store_le16(p + 2 * i, t[i]);
  store_le16(p + 2 * n, 0);
  return 2u * (n + 1u);
}

// The record block (type byte first) for an entry; texts cut to their limits.
std::uint8_t* encode(const BookmarkEntry& e, std::uint16_t next, std::uint32_t* length) {
  // The link comes from next, not from e.next: a new record gets the end marker and a replaced one
  // keeps its stored link.
  std::uint16_t u = ucs2_strlen(e.url), m = ucs2_strlen(e.name);
  if (u > BOOKMARK_URL_MAX) u = BOOKMARK_URL_MAX;
  if (m > BOOKMARK_NAME_MAX) m = BOOKMARK_NAME_MAX;
  // Index, then both texts with their zeros: a 3-character URL and a 2-character name give 2 + 8 +
  // 6 = 16, and 17 with the type byte.
  const std::uint32_t n = 2 + 2u * (u + 1u) + 2u * (m + 1u);
  std::uint8_t* b = typed(n);
  store_le16(b + 1, next);
  std::uint32_t at = 3;
  at += put_text(b + at, e.url, u);
  put_text(b + at, e.name, m);
  *length = n + 1;
  return b;
}

// One zero-ended text from p (at most max characters kept); a missing terminator ends it at
// the record's end.
Ucs2Char* get_text(const std::uint8_t* raw, std::uint32_t length, std::uint32_t* at, std::uint16_t max) {
  // A character counts only if both its bytes lie inside the record, so an odd last byte is
  // ignored and a start past the end gives an empty text.
  std::uint32_t units = 0;
  while (*at + 2 * units + 1 < length && load_le16(raw + *at + 2 * units) != 0) ++units;
  // Only the copy is cut; *at moves on by the full stored length, so the next text is still found
  // after an overlong one.
  const std::uint16_t keep = units > max ? max : static_cast<std::uint16_t>(units);
  auto* t = static_cast<Ucs2Char*>(os_mem_alloc((keep + 1u) * sizeof(Ucs2Char)));
  for (std::uint16_t i = 0; i < keep; ++i) t[i] = load_le16(raw + *at + 2 * i);
  t[keep] = 0;
  *at += 2 * (units + 1);
  return t;
}

// encode measures both texts without a null check, so this has to run before it.
void normalise(BookmarkEntry* e) {
  if (!e->url) e->url = text_copy(nullptr, 0);
  if (!e->name) e->name = text_copy(nullptr, 0);
}

}  // namespace

std::uint8_t bookmark_store_clear() {
  // Clearing removes the head as well, so an empty one is written again; without it bookmark_first
  // could not read the start of the chain.
  if (PmmResult r = pmm_group_clear(BOOKMARK_GROUP, nullptr); r != PMM_OK) return store_result(r);
  return store_result(write_head(BOOKMARK_NONE));
}

std::uint8_t bookmark_store_init() {
  g_locked = false;
  std::uint16_t count = 0;
  // A group whose count cannot be read is treated like an empty one and set up afresh.
  if (pmm_record_count(BOOKMARK_GROUP, &count) != PMM_OK || count == 0) return bookmark_store_clear();
  return BOOKMARK_OK;
}

// The head is a record too and is taken off: 3 records mean 2 bookmarks. No records at all give 0
// rather than wrapping.
std::uint8_t bookmark_count(std::uint8_t* out) {
  std::uint16_t count = 0;
  *out = 0;
  if (PmmResult r = pmm_record_count(BOOKMARK_GROUP, &count); r != PMM_OK) return store_result(r);
  *out = count ? static_cast<std::uint8_t>(count - 1) : 0;
  return BOOKMARK_OK;
}

// On an empty list *index becomes BOOKMARK_NONE along with BOOKMARK_END; on a read error it keeps
// its value.
std::uint8_t bookmark_first(std::uint16_t* index) {
  std::uint8_t b[2];
  if (PmmResult r = pmm_record_read(BOOKMARK_GROUP, BOOKMARK_HEAD_RECORD, 1, 2, b); r != PMM_OK)
    return store_result(r);
  *index = load_le16(b);
  return *index == BOOKMARK_NONE ? BOOKMARK_END : BOOKMARK_OK;
}

std::uint8_t bookmark_next(std::uint16_t* index) {
  if (!is_bookmark_index(*index)) return BOOKMARK_END;
  std::uint16_t next = BOOKMARK_NONE;
  // An unreadable record ends the walk like a normal end, but leaves *index where it was.
  if (read_next_of(*index, &next) != PMM_OK) return BOOKMARK_END;
  *index = next;
  return next == BOOKMARK_NONE ? BOOKMARK_END : BOOKMARK_OK;
}

// Positions count from 0: in the chain 5, 7, 9 position 2 is record 9. *index changes only on
// success.
std::uint8_t bookmark_at(std::uint16_t* index, std::uint16_t position) {
  std::uint16_t i = 0;
  if (std::uint8_t r = bookmark_first(&i); r != BOOKMARK_OK) return r;
  for (std::uint16_t p = 0; p < position; ++p) {
    // Bounds the walk, so a chain that loops back on itself ends in an error instead of hanging
    // the caller.
    if (p >= BOOKMARK_CHAIN_STEPS_MAX) return BOOKMARK_STORE_ERROR;
    if (std::uint8_t r = bookmark_next(&i); r != BOOKMARK_OK) return r;
  }
  *index = i;
  return BOOKMARK_OK;
}

std::uint8_t bookmark_position(std::uint16_t* position, std::uint16_t index) {
  std::uint16_t i = 0;
  if (std::uint8_t r = bookmark_first(&i); r != BOOKMARK_OK) return r;
  for (std::uint16_t p = 0; p < BOOKMARK_CHAIN_STEPS_MAX; ++p) {
    if (i == index) {
      *position = p;
      return BOOKMARK_OK;
    }
    if (std::uint8_t r = bookmark_next(&i); r != BOOKMARK_OK) return r;
  }
  return BOOKMARK_STORE_ERROR;
}

std::uint8_t bookmark_find_prev(std::uint16_t* out, std::uint16_t index) {
  std::uint16_t i = 0;
  const std::uint8_t first = bookmark_first(&i);
  if (first == BOOKMARK_STORE_ERROR) return first;
  // The first bookmark has only the head before it, which is reported as BOOKMARK_END. An empty
  // list searched for BOOKMARK_NONE ends here too.
  if (i == index) return BOOKMARK_END;
  if (first != BOOKMARK_OK) return BOOKMARK_END;
  for (std::uint16_t p = 0; p < BOOKMARK_CHAIN_STEPS_MAX; ++p) {
    std::uint16_t next = BOOKMARK_NONE;
    if (read_next_of(i, &next) != PMM_OK) return BOOKMARK_STORE_ERROR;
    if (next == index) {
      *out = i;
      return BOOKMARK_OK;
    }
    if (next == BOOKMARK_NONE) return BOOKMARK_END;
    i = next;
  }
  return BOOKMARK_STORE_ERROR;
}

// The last bookmark is the one before the end marker, so in 5, 7, 9 the search for BOOKMARK_NONE
// finds 9.
std::uint8_t bookmark_last(std::uint16_t* out) { return bookmark_find_prev(out, BOOKMARK_NONE); }

// On success the caller owns the entry and releases it with bookmark_entry_free or passes it to a
// function that consumes it.
std::uint8_t bookmark_read(BookmarkEntry** out, std::uint16_t index) {
  *out = nullptr;
  if (!is_bookmark_index(index)) return BOOKMARK_END;
  std::uint32_t n = 0;
  PmmResult r;
  std::uint8_t* raw = read_raw(index, &n, &r);
  if (!raw) return r == PMM_ERR_INDEX || r == PMM_ERR_ABSENT ? BOOKMARK_END : BOOKMARK_STORE_ERROR;
  auto* e = static_cast<BookmarkEntry*>(os_mem_alloc(sizeof(BookmarkEntry)));
  e->next = load_le16(raw);
  std::uint32_t at = 2;
  e->url = get_text(raw, n, &at, BOOKMARK_URL_MAX);
  e->name = get_text(raw, n, &at, BOOKMARK_NAME_MAX);
  os_mem_free(raw);
  *out = e;
  return BOOKMARK_OK;
}

std::uint8_t bookmark_add(BookmarkEntry* entry, std::uint16_t* index) {
  if (!entry) return BOOKMARK_STORE_ERROR;
  normalise(entry);
  std::uint32_t n = 0;
  std::uint8_t* b = encode(*entry, BOOKMARK_NONE, &n);
  bookmark_entry_free(entry);
  // Find the tail before the new record exists: it is the one whose next is still 0xFFFF.
  std::uint16_t last = BOOKMARK_HEAD_RECORD;
  const std::uint8_t lr = bookmark_last(&last);
  if (lr == BOOKMARK_STORE_ERROR) {
    os_mem_free(b);
    return lr;
  }
  // BOOKMARK_END means an empty list, so the new record is linked from the head.
  if (lr == BOOKMARK_END) last = BOOKMARK_HEAD_RECORD;
  // The record is stored before anything links to it, so a failed add leaves the chain as it was.
  // *index is already set if only the linking fails.
  std::uint16_t added = BOOKMARK_NONE;
  if (PmmResult r = pmm_record_add(BOOKMARK_GROUP, b, n, &added, nullptr); r != PMM_OK) return store_result(r);
  if (index) *index = added;
  return write_next_of(last, added) == PMM_OK ? BOOKMARK_OK : BOOKMARK_STORE_ERROR;
}

std::uint8_t bookmark_replace(std::uint16_t index, BookmarkEntry* entry) {
  if (!entry) return BOOKMARK_STORE_ERROR;
  if (!is_bookmark_index(index)) {
    bookmark_entry_free(entry);
    return BOOKMARK_END;
  }
  // The record keeps its index and its link, so the bookmark stays in place and its predecessor
  // needs no change.
  std::uint16_t next = BOOKMARK_NONE;
  if (PmmResult r = read_next_of(index, &next); r != PMM_OK) {
    bookmark_entry_free(entry);
    return r == PMM_ERR_INDEX || r == PMM_ERR_ABSENT ? BOOKMARK_END : BOOKMARK_STORE_ERROR;
  }
  normalise(entry);
  std::uint32_t n = 0;
  std::uint8_t* b = encode(*entry, next, &n);
  bookmark_entry_free(entry);
  return pmm_record_write(BOOKMARK_GROUP, index, b, n, nullptr) == PMM_OK ? BOOKMARK_OK : BOOKMARK_STORE_ERROR;
}

std::uint8_t bookmark_delete(std::uint16_t index) {
  if (!is_bookmark_index(index)) return BOOKMARK_END;
  std::uint16_t next = BOOKMARK_NONE;
  if (PmmResult r = read_next_of(index, &next); r != PMM_OK)
    return r == PMM_ERR_INDEX || r == PMM_ERR_ABSENT ? BOOKMARK_END : BOOKMARK_STORE_ERROR;
  std::uint16_t prev = BOOKMARK_HEAD_RECORD;
  const std::uint8_t pr = bookmark_find_prev(&prev, index);
  if (pr == BOOKMARK_STORE_ERROR) return pr;
  if (pr == BOOKMARK_END) {
    // Not the first and not linked from anywhere: a stray record, deleted without relinking.
    std::uint16_t first = BOOKMARK_NONE;
    // bookmark_find_prev gives the same answer for the first bookmark and a stray one; comparing
    // with the head's index tells them apart.
    bookmark_first(&first);
    prev = first == index ? BOOKMARK_HEAD_RECORD : BOOKMARK_NONE;
  }
  // Relinking comes before deleting, so the chain does not lead to a missing record: removing 7
  // from 5, 7, 9 first makes 5 point to 9.
  if (prev != BOOKMARK_NONE && write_next_of(prev, next) != PMM_OK) return BOOKMARK_STORE_ERROR;
  return store_result(pmm_record_delete(BOOKMARK_GROUP, index, nullptr));
}

// Copies both texts uncut; the length limits apply only when the entry is encoded for storing.
BookmarkEntry* bookmark_make_entry(const Ucs2Char* url, const Ucs2Char* name) {
  auto* e = static_cast<BookmarkEntry*>(os_mem_alloc(sizeof(BookmarkEntry)));
  e->next = BOOKMARK_NONE;
  e->url = text_copy(url, 0xFFFF);
  e->name = text_copy(name, 0xFFFF);
  return e;
}

void bookmark_entry_free(BookmarkEntry* entry) {
  if (!entry) return;
  os_mem_free(entry->url);
  os_mem_free(entry->name);
  os_mem_free(entry);
}

Ucs2Char* bookmark_list_text(BookmarkEntry* entry, std::uint16_t n) {
  const Ucs2Char* src = nullptr;
  if (entry) src = entry->name && entry->name[0] ? entry->name : entry->url;
  // src points into the entry, so the copy must be made before the entry is freed. A null entry
  // gives an empty text.
  Ucs2Char* t = text_copy(src, n);
  bookmark_entry_free(entry);
  return t;
}

// Returns 1 when the lock was free and is now held, 0 when it was already taken, even by the same
// caller.
std::uint8_t bookmark_lock_take() {
  if (g_locked) return 0;
  g_locked = true;
  return 1;
}

// Releases without checking who holds it, so only a caller that got 1 from bookmark_lock_take may
// call this.
void bookmark_lock_release() { g_locked = false; }
