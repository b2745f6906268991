/*
 * Keeps the inbox in one PMM group: a record for the on/off flag, a record for the head index and
 * one record per item. Items form a chain in arrival order, each holding the index of the next in
 * its first two bytes and INBOX_NONE at the end. Adding and deleting walk the chain from the head
 * to find the link to change, and that link may be the head record itself. Buffers handed to PMM
 * for writing are not freed here, while those filled by a read are freed or handed on.
 * inbox_store_init has to run before the rest, as it creates the flag and the head.
 */
#include "browser/inbox/inbox_store.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

// Lack of space is kept apart as INBOX_FULL; other failures become INBOX_STORE_ERROR.
std::uint8_t result_of(PmmResult r) {
  if (r == PMM_OK) return INBOX_OK;
  return r == PMM_ERR_SPACE ? INBOX_FULL : INBOX_STORE_ERROR;
}

// Keeps the head record from being read, rewritten or deleted as if it were an item.
bool is_item(std::uint16_t index) { return index > INBOX_HEAD_RECORD && index != INBOX_NONE; }

std::uint16_t text_length(const Ucs2Char* t, std::uint16_t max) {
  const std::uint16_t n = t ? ucs2_strlen(t) : 0;
  return n > max ? max : n;
}

// Seven bytes with the year high byte first: 9 January 2026, 10:20:30 is 09 01 07 EA 0A 14 1E.
void put_date(std::uint8_t* p, const InboxDate& d) {
  p[0] = d.day;
  p[1] = d.month;
  store_be16(p + 2, d.year);
  p[4] = d.hour;
  p[5] = d.minute;
  p[6] = d.second;
}

InboxDate get_date(const std::uint8_t* p) { return {p[0], p[1], load_be16(p + 2), p[4], p[5], p[6]}; }

// Returns the bytes used including the terminator, so the caller can step to the next text: 3
// units take 8 bytes, and an empty text takes 2.
std::uint32_t put_text(std::uint8_t* p, const Ucs2Char* t, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) store_le16(p + 2 * i, t[i]);
  store_le16(p + 2 * n, 0);
  return 2u * (n + 1u);
}

// A zero-ended text from the record (null when empty); a missing terminator ends at the end.
Ucs2Char* get_text(const std::uint8_t* b, std::uint32_t length, std::uint32_t* at, std::uint16_t max) {
  std::uint32_t units = 0;
  while (*at + 2 * units + 1 < length && load_le16(b + *at + 2 * units) != 0) ++units;
  // Only the kept part is limited. The position moves on by the full stored length, so an overlong
  // text does not spoil the reading of the one after it.
  const std::uint16_t keep = units > max ? max : static_cast<std::uint16_t>(units);
  Ucs2Char* t = nullptr;
  if (keep) {
    t = static_cast<Ucs2Char*>(os_mem_alloc((keep + 1u) * sizeof(Ucs2Char)));
    for (std::uint16_t i = 0; i < keep; ++i) t[i] = load_le16(b + *at + 2 * i);
    t[keep] = 0;
  }
  *at += 2 * (units + 1);
  return t;
}

PmmResult read_whole(std::uint16_t index, std::uint8_t** out, std::uint32_t* length) {
  std::uint32_t size = 0;
  if (PmmResult r = pmm_record_size(INBOX_GROUP, index, &size); r != PMM_OK) return r;
  // Callers read the fixed fields without checking the length, so a shorter record is refused
  // here. The buffer goes to the caller only on PMM_OK.
  if (size < INBOX_ITEM_FIXED_BYTES) return PMM_ERR_INDEX;
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (PmmResult r = pmm_record_read(INBOX_GROUP, index, 0, static_cast<std::int32_t>(size), b); r != PMM_OK) {
    os_mem_free(b);
    return r;
  }
  *out = b;
  *length = size;
  return PMM_OK;
}

PmmResult read_next(std::uint16_t index, std::uint16_t* next) {
  std::uint8_t b[2];
  const PmmResult r = pmm_record_read(INBOX_GROUP, index, 0, 2, b);
  if (r == PMM_OK) *next = load_be16(b);
  return r;
}

// Rewrites the next index of an item (or the head for INBOX_HEAD_RECORD).
std::uint8_t set_next(std::uint16_t index, std::uint16_t next) {
  // For an item the whole record is read, its first two bytes are changed and it is written back,
  // which leaves the other fields as they were.
  if (index == INBOX_HEAD_RECORD) return inbox_head_set(next);
  std::uint8_t* b = nullptr;
  std::uint32_t n = 0;
  if (PmmResult r = read_whole(index, &b, &n); r != PMM_OK) return result_of(r);
  store_be16(b, next);
  return result_of(pmm_record_write(INBOX_GROUP, index, b, n, nullptr));
}

// An index without a record counts as the end of the chain, not as a fault of the store.
std::uint8_t end_or_error(PmmResult r) {
  return r == PMM_ERR_INDEX || r == PMM_ERR_ABSENT ? INBOX_END : INBOX_STORE_ERROR;
}

}  // namespace

std::uint8_t inbox_enabled_get(std::uint8_t* on) {
  return result_of(pmm_record_read(INBOX_GROUP, INBOX_ENABLED_RECORD, 0, 1, on));
}

std::uint8_t inbox_enabled_set(std::uint8_t on) {
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(1));
  b[0] = on ? 1 : 0;
  return result_of(pmm_record_write(INBOX_GROUP, INBOX_ENABLED_RECORD, b, 1, nullptr));
}

// The head is stored low byte first, unlike the links inside the items: index 5 is 05 00 here and
// 00 05 in an item. For an empty inbox the result is INBOX_END and the index is INBOX_NONE.
std::uint8_t inbox_head_get(std::uint16_t* index) {
  std::uint8_t b[2];
  if (PmmResult r = pmm_record_read(INBOX_GROUP, INBOX_HEAD_RECORD, 0, 2, b); r != PMM_OK) return result_of(r);
  *index = load_le16(b);
  return *index == INBOX_NONE ? INBOX_END : INBOX_OK;
}

std::uint8_t inbox_head_set(std::uint16_t index) {
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(2));
  store_le16(b, index);
  return result_of(pmm_record_write(INBOX_GROUP, INBOX_HEAD_RECORD, b, 2, nullptr));
}

// Takes an item's index and replaces it with that of its successor. After the last item it is
// INBOX_NONE; if the link cannot be read it is left unchanged.
std::uint8_t inbox_next_get(std::uint16_t* index) {
  if (!is_item(*index)) return INBOX_END;
  std::uint16_t next = INBOX_NONE;
  if (PmmResult r = read_next(*index, &next); r != PMM_OK) return end_or_error(r);
  *index = next;
  return next == INBOX_NONE ? INBOX_END : INBOX_OK;
}

// Takes off the flag and head records, so 12 records are 10 items. Expired items still in the
// store are counted too.
std::uint8_t inbox_count(std::uint16_t* count) {
  std::uint16_t n = 0;
  *count = 0;
  if (PmmResult r = pmm_record_count(INBOX_GROUP, &n); r != PMM_OK) return result_of(r);
  *count = n >= 2 ? static_cast<std::uint16_t>(n - 2) : 0;
  return INBOX_OK;
}

std::uint8_t* inbox_item_encode(const InboxItem& item, std::uint16_t next, std::uint32_t* length) {
  const std::uint16_t a = text_length(item.href, SI_HREF_MAX), b = text_length(item.text, SI_TEXT_MAX),
                      c = text_length(item.si_id, SI_ID_MAX);
  // 20 fixed bytes and three terminators make 26. An href of 9 units, a text of 3 and no si-id
  // give 26 + 24 = 50. Each byte is written below, the two zeros after the dates included, so the
  // block need not start out cleared.
  const std::uint32_t n = 26u + 2u * (a + b + c);
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc(n));
  store_be16(r, next);
  r[2] = item.unread;
  put_date(r + 3, item.created);
  r[10] = 0;
  put_date(r + 11, item.expires);
  r[18] = 0;
  r[19] = item.action;
  std::uint32_t at = INBOX_ITEM_FIXED_BYTES;
  at += put_text(r + at, item.href, a);
  at += put_text(r + at, item.text, b);
  put_text(r + at, item.si_id, c);
  *length = n;
  return r;
}

// On INBOX_OK the three texts belong to the caller, and an empty one is null. Otherwise the item
// is left blank.
std::uint8_t inbox_item_read(InboxItem* out, std::uint16_t index) {
  *out = InboxItem{};
  if (!is_item(index)) return INBOX_END;
  std::uint8_t* b = nullptr;
  std::uint32_t n = 0;
  if (PmmResult r = read_whole(index, &b, &n); r != PMM_OK) return end_or_error(r);
  out->index = index;
  out->unread = b[2];
  out->created = get_date(b + 3);
  out->expires = get_date(b + 11);
  out->action = b[19];
  std::uint32_t at = INBOX_ITEM_FIXED_BYTES;
  out->href = get_text(b, n, &at, SI_HREF_MAX);
  out->text = get_text(b, n, &at, SI_TEXT_MAX);
  out->si_id = get_text(b, n, &at, SI_ID_MAX);
  os_mem_free(b);
  return INBOX_OK;
}

std::uint8_t inbox_item_rewrite(std::uint16_t index, const InboxItem& item) {
  if (!is_item(index)) return INBOX_END;
  std::uint16_t next = INBOX_NONE;
  // The link is taken from the stored record, because the item itself does not carry it and the
  // chain must stay whole.
  if (PmmResult r = read_next(index, &next); r != PMM_OK) return end_or_error(r);
  std::uint32_t n = 0;
  std::uint8_t* b = inbox_item_encode(item, next, &n);
  return pmm_record_write(INBOX_GROUP, index, b, n, nullptr) == PMM_OK ? INBOX_OK : INBOX_STORE_ERROR;
}

std::uint8_t inbox_item_add(const InboxItem& item, std::uint16_t* index) {
  // The tail before the new record exists.
  std::uint16_t last = INBOX_HEAD_RECORD, i = INBOX_NONE;
  std::uint8_t r = inbox_head_get(&i);
  if (r == INBOX_STORE_ERROR) return r;
  for (std::uint16_t steps = 0; r == INBOX_OK; ++steps) {
    // A damaged chain could run in a circle; the limit ends the walk with an error.
    if (steps >= INBOX_CHAIN_STEPS_MAX) return INBOX_STORE_ERROR;
    last = i;
    r = inbox_next_get(&i);
    if (r == INBOX_STORE_ERROR) return r;
  }
  std::uint32_t n = 0;
  // The record is written as the end of the chain first and linked afterwards, so no link points
  // to a record that does not exist yet. With no items, last is still the head record and the head
  // receives the new index.
  std::uint8_t* b = inbox_item_encode(item, INBOX_NONE, &n);
  std::uint16_t added = INBOX_NONE;
  if (PmmResult pr = pmm_record_add(INBOX_GROUP, b, n, &added, nullptr); pr != PMM_OK) return result_of(pr);
  if (index) *index = added;
  return set_next(last, added);
}

std::uint8_t inbox_item_delete(std::uint16_t index) {
  if (!is_item(index)) return INBOX_END;
  std::uint16_t next = INBOX_NONE;
  if (PmmResult r = read_next(index, &next); r != PMM_OK) return end_or_error(r);
  std::uint16_t prev = INBOX_HEAD_RECORD, i = INBOX_NONE;
  std::uint8_t r = inbox_head_get(&i);
  if (r == INBOX_STORE_ERROR) return r;
  bool linked = false;
  for (std::uint16_t steps = 0; r == INBOX_OK && steps < INBOX_CHAIN_STEPS_MAX; ++steps) {
    // prev trails one step behind. In a chain 4, 5, 6, deleting 5 stops with prev 4 and next 6,
    // and 4 is then linked to 6. For the first item prev is the head record.
    if (i == index) {
      linked = true;
      break;
    }
    prev = i;
    r = inbox_next_get(&i);
    if (r == INBOX_STORE_ERROR) return r;
  }
  // The neighbour is relinked before the record goes, so the chain does not lead to a missing one.
  // An item that was not found in the chain is deleted without changing a link.
  if (linked)
    if (std::uint8_t s = set_next(prev, next); s != INBOX_OK) return s;
  return result_of(pmm_record_delete(INBOX_GROUP, index, nullptr));
}

// Clearing removes the flag and the head as well, so both are written again: inbox on, chain
// empty.
std::uint8_t inbox_store_reset() {
  if (PmmResult r = pmm_group_clear(INBOX_GROUP, nullptr); r != PMM_OK) return result_of(r);
  if (std::uint8_t r = inbox_enabled_set(1); r != INBOX_OK) return r;
  return inbox_head_set(INBOX_NONE);
}

std::uint8_t inbox_store_init() {
  std::uint16_t n = 0;
  // A group that cannot be counted is treated like an empty one and set up anew. One that has
  // records is left as it is.
  if (pmm_record_count(INBOX_GROUP, &n) != PMM_OK || n == 0) return inbox_store_reset();
  return INBOX_OK;
}
