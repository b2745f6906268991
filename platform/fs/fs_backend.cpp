#include "platform/fs/fs_backend.h"

#include <algorithm>
#include <cstring>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {
constexpr std::size_t kHeapSlack = 64;  // the heap's own bookkeeping around a block
}  // namespace

// One attempt: a caller more urgent than every other task would wait for memory in vain. A
// file larger than the heap can hold is refused here rather than reported as a heap failure,
// which would end the emulator.
void* safe_alloc(std::size_t size) {
  if (size == 0) return nullptr;
  const std::size_t need = os_mem_block_size(size);
  if (need == 0 || need + kHeapSlack > PhoneHeapLargestFree()) return nullptr;
  return os_mem_alloc_nowait(size);
}
void safe_free(void* block) {
  if (block) os_mem_free(block);
}

namespace {

// ---- Area 0: per kind a list sorted by number ----

struct RamEntry {
  RamEntry* next;
  std::uint16_t number;
  std::uint32_t capacity;
  std::uint32_t length;
  std::uint8_t* data;
};

struct RamArea {
  std::array<RamEntry*, FS_BLOB_KINDS> lists{};
  std::uint32_t data_bytes = 0;  // of kind 1, by capacity
};
RamArea g_ram;

bool kind_ok(FsBlobKind kind) { return kind < FS_BLOB_KINDS; }

RamEntry* ram_find(FsBlobKind kind, std::uint16_t number) {
  for (RamEntry* e = g_ram.lists[kind]; e && e->number <= number; e = e->next)
    if (e->number == number) return e;
  return nullptr;
}

void ram_count(FsBlobKind kind, std::int64_t delta) {
  if (kind == FS_BLOB_DATA) g_ram.data_bytes = static_cast<std::uint32_t>(g_ram.data_bytes + delta);
}

bool ram_room(FsBlobKind kind, std::uint32_t old_bytes, std::uint32_t new_bytes) {
  if (kind != FS_BLOB_DATA) return true;
  return std::uint64_t{g_ram.data_bytes} - old_bytes + new_bytes <= FS_RAM_BUDGET;
}

// Links a new entry in number order; the entry takes over data.
RamEntry* ram_insert(FsBlobKind kind, std::uint16_t number, std::uint8_t* data, std::uint32_t capacity,
                     std::uint32_t length) {
  auto* e = static_cast<RamEntry*>(safe_alloc(sizeof(RamEntry)));
  if (!e) {
    safe_free(data);
    return nullptr;
  }
  *e = RamEntry{nullptr, number, capacity, length, data};
  RamEntry** at = &g_ram.lists[kind];
  while (*at && (*at)->number < number) at = &(*at)->next;
  e->next = *at;
  *at = e;
  ram_count(kind, capacity);
  return e;
}

void ram_unlink(FsBlobKind kind, RamEntry* victim) {
  for (RamEntry** at = &g_ram.lists[kind]; *at; at = &(*at)->next)
    if (*at == victim) {
      *at = victim->next;
      ram_count(kind, -static_cast<std::int64_t>(victim->capacity));
      safe_free(victim->data);
      safe_free(victim);
      return;
    }
}

// The lowest number from 1 that no entry of the kind uses; 0 when all are used.
std::uint16_t ram_free_number(FsBlobKind kind) {
  std::uint32_t want = 1;
  for (RamEntry* e = g_ram.lists[kind]; e; e = e->next) {
    if (e->number > want) break;
    if (e->number == want) ++want;
  }
  return want < FS_BLOB_NONE ? static_cast<std::uint16_t>(want) : 0;
}

int ram_format() {
  for (FsBlobKind k = 0; k < FS_BLOB_KINDS; ++k)
    while (g_ram.lists[k]) ram_unlink(k, g_ram.lists[k]);
  g_ram.data_bytes = 0;
  return 1;
}

int ram_create(FsBlobKind kind, std::uint16_t* number, void* data, std::uint32_t length) {
  std::uint16_t n = kind_ok(kind) ? ram_free_number(kind) : 0;
  if (n == 0 || !ram_room(kind, 0, length)) {
    safe_free(data);
    return 0;
  }
  if (!ram_insert(kind, n, static_cast<std::uint8_t*>(data), length, length)) return 0;
  *number = n;
  return 1;
}

int ram_create_empty(FsBlobKind kind, std::uint16_t* number, std::uint32_t capacity) {
  std::uint16_t n = kind_ok(kind) ? ram_free_number(kind) : 0;
  if (n == 0 || !ram_room(kind, 0, capacity)) return 0;
  auto* buffer = static_cast<std::uint8_t*>(safe_alloc(capacity));
  if (capacity != 0 && !buffer) return 0;
  if (!ram_insert(kind, n, buffer, capacity, 0)) return 0;
  *number = n;
  return 1;
}

int ram_write(FsBlobKind kind, std::uint16_t number, void* data, std::uint32_t length) {
  if (!kind_ok(kind) || number == FS_BLOB_NONE) {
    safe_free(data);
    return 0;
  }
  RamEntry* e = ram_find(kind, number);
  if (!ram_room(kind, e ? e->capacity : 0, length)) {
    safe_free(data);
    return 0;
  }
  if (!e) return ram_insert(kind, number, static_cast<std::uint8_t*>(data), length, length) ? 1 : 0;
  ram_count(kind, std::int64_t{length} - e->capacity);
  safe_free(e->data);
  e->data = static_cast<std::uint8_t*>(data);
  e->capacity = e->length = length;
  return 1;
}

int ram_append(FsBlobKind kind, std::uint16_t number, void* data, std::uint32_t length) {
  RamEntry* e = kind_ok(kind) ? ram_find(kind, number) : nullptr;
  int ok = 0;
  if (e && length == 0) {  // closed: the unused capacity no longer counts
    ram_count(kind, std::int64_t{e->length} - e->capacity);
    e->capacity = e->length;
    ok = 1;
  } else if (e && e->capacity - e->length >= length) {
    if (length) std::memcpy(e->data + e->length, data, length);
    e->length += length;
    ok = 1;
  }
  safe_free(data);
  return ok;
}

int ram_read(FsBlobKind kind, std::uint16_t number, void* destination, std::uint32_t offset, std::uint32_t length) {
  RamEntry* e = kind_ok(kind) ? ram_find(kind, number) : nullptr;
  if (!e || std::uint64_t{offset} + length > e->length) return 0;
  if (length) std::memcpy(destination, e->data + offset, length);
  return 1;
}

int ram_size(FsBlobKind kind, std::uint16_t number, std::uint32_t* size) {
  RamEntry* e = kind_ok(kind) ? ram_find(kind, number) : nullptr;
  if (!e) return 0;
  *size = e->length;
  return 1;
}

int ram_remove(FsBlobKind kind, std::uint16_t number) {
  RamEntry* e = kind_ok(kind) ? ram_find(kind, number) : nullptr;
  if (!e) return 0;
  ram_unlink(kind, e);
  return 1;
}

int ram_next(FsBlobKind kind, std::uint16_t* number) {
  if (!kind_ok(kind)) return 0;
  for (RamEntry* e = g_ram.lists[kind]; e; e = e->next)
    if (*number == FS_BLOB_NONE || e->number > *number) {
      *number = e->number;
      return 1;
    }
  *number = FS_BLOB_NONE;
  return 1;
}

int ram_free_space(std::uint32_t* bytes) {
  *bytes = FS_RAM_BUDGET - g_ram.data_bytes;
  return 1;
}

constexpr FsBackend kRam = {ram_format, ram_create, ram_create_empty, ram_write, ram_append,
                            ram_read,   ram_size,   ram_remove,       ram_next,  ram_free_space};

// ---- Area 1: persistent records ----

const FsRecordCalls* g_calls = nullptr;
const FsRecordCalls& rec() { return g_calls ? *g_calls : fs_record_calls_default(); }

constexpr std::uint8_t kGroups[FS_BLOB_KINDS] = {FS_PMM_GROUP_NODES, FS_PMM_GROUP_DATA, FS_PMM_GROUP_REFS};
constexpr std::uint32_t kCompactHead = 2;
constexpr std::uint32_t kNodeTail = FS_NODE_RECORD_BYTES - FS_NODE_NAME_BYTES;  // bytes 200..231
// A record longer than this is queued for the writer task by a plain write and stays busy
// until the writer has run, which a task more urgent than the writer would wait for in vain.
// Such records go through a streamed write instead, which completes within the call.
constexpr std::uint32_t kSyncData = FS_PMM_IN_CALL;

// The compacted form of a node blob; null for a blob too short to be a node. Frees blob.
std::uint8_t* node_compact(std::uint8_t* blob, std::uint32_t length, std::uint32_t* out_length) {
  if (length < FS_NODE_RECORD_BYTES) {
    safe_free(blob);
    return nullptr;
  }
  std::uint16_t chars = 0;
  while (chars < FS_NAME_MAX && load_le16(blob + 2 * chars) != 0) ++chars;
  *out_length = kCompactHead + 2u * chars + (length - FS_NODE_NAME_BYTES);
  auto* out = static_cast<std::uint8_t*>(safe_alloc(*out_length));
  if (out) {
    store_le16(out, chars);
    std::memcpy(out + kCompactHead, blob, 2u * chars);
    std::memcpy(out + kCompactHead + 2u * chars, blob + FS_NODE_NAME_BYTES, length - FS_NODE_NAME_BYTES);
  }
  safe_free(blob);
  return out;
}

// The stored name length of a compacted node, checked against the record's size.
bool node_head(std::uint16_t number, std::uint32_t stored, std::uint16_t* chars) {
  std::uint8_t head[kCompactHead];
  if (stored < kCompactHead + kNodeTail) return false;
  if (rec().read(FS_PMM_GROUP_NODES, number, 0, kCompactHead, head) != PMM_OK) return false;
  *chars = load_le16(head);
  return *chars <= FS_NAME_MAX && kCompactHead + 2u * *chars + kNodeTail <= stored;
}

bool quota_ok(std::uint32_t old_bytes, std::uint32_t new_bytes) {
  std::uint32_t used = 0;
  if (rec().used(FS_PMM_GROUP_DATA, &used) != PMM_OK) return false;
  return std::int64_t{used} - old_bytes + new_bytes <= FS_PMM_QUOTA;
}

std::uint32_t stored_size(std::uint8_t group, std::uint16_t index) {
  std::uint32_t size = 0;
  return rec().size(group, index, &size) == PMM_OK ? size : 0;
}

// Stores a whole record at an index (or a new one when add); takes over data.
bool store(std::uint8_t group, bool add, std::uint16_t* index, std::uint8_t* data, std::uint32_t length) {
  if (length > kSyncData) {
    PmmResult r = add ? rec().add_open(group, length, index, nullptr) : rec().write_open(group, *index, length, nullptr);
    if (r == PMM_OK) {
      if (rec().write_last(group, *index, data, length, nullptr) == PMM_OK) return true;
      if (add) rec().remove(group, *index, nullptr);  // the half-written new record goes again
      return false;
    }
    if (r != PMM_ERR_LOCKED) {  // only when every stream slot is taken: a plain write below
      safe_free(data);
      return false;
    }
  }
  return add ? rec().add(group, data, length, index, nullptr) == PMM_OK
             : rec().write(group, *index, data, length, nullptr) == PMM_OK;
}

int pmm_format() {
  bool ok = true;
  for (std::uint8_t g : kGroups) ok = rec().clear(g, nullptr) == PMM_OK && ok;
  return ok ? 1 : 0;
}

int pmm_put(FsBlobKind kind, bool add, std::uint16_t* number, void* data, std::uint32_t length) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  if (!kind_ok(kind)) {
    safe_free(bytes);
    return 0;
  }
  if (kind == FS_BLOB_NODE) {
    bytes = node_compact(bytes, length, &length);
    if (!bytes) return 0;
  }
  // Bytes in use count each record's header, so a full drive is a few bytes over its quota:
  // a blob that does not grow is never refused for it.
  const std::uint32_t old_size = add || kind != FS_BLOB_DATA ? 0 : stored_size(kGroups[kind], *number);
  if (kind == FS_BLOB_DATA && (add || length > old_size) && !quota_ok(old_size, length)) {
    safe_free(bytes);
    return 0;
  }
  return store(kGroups[kind], add, number, bytes, length) ? 1 : 0;
}

int pmm_create(FsBlobKind kind, std::uint16_t* number, void* data, std::uint32_t length) {
  return pmm_put(kind, true, number, data, length);
}

int pmm_create_empty(FsBlobKind kind, std::uint16_t* number, std::uint32_t capacity) {
  if (!kind_ok(kind) || kind == FS_BLOB_NODE) return 0;
  if (kind == FS_BLOB_DATA && !quota_ok(0, capacity)) return 0;
  return rec().add_open(kGroups[kind], capacity, number, nullptr) == PMM_OK ? 1 : 0;
}

int pmm_write(FsBlobKind kind, std::uint16_t number, void* data, std::uint32_t length) {
  return pmm_put(kind, false, &number, data, length);
}

int pmm_append(FsBlobKind kind, std::uint16_t number, void* data, std::uint32_t length) {
  if (!kind_ok(kind)) {
    safe_free(data);
    return 0;
  }
  if (length == 0) {
    safe_free(data);
    return rec().write_close(kGroups[kind], number, nullptr) == PMM_OK ? 1 : 0;
  }
  return rec().write_part(kGroups[kind], number, data, length, nullptr) == PMM_OK ? 1 : 0;
}

int pmm_read(FsBlobKind kind, std::uint16_t number, void* destination, std::uint32_t offset, std::uint32_t length) {
  if (!kind_ok(kind)) return 0;
  if (kind != FS_BLOB_NODE)
    return rec().read(kGroups[kind], number, offset, static_cast<std::int32_t>(length), destination) == PMM_OK ? 1 : 0;
  // Nodes: expand to the 232-byte layout and copy the range asked for.
  std::uint32_t stored = stored_size(FS_PMM_GROUP_NODES, number);
  std::uint16_t chars = 0;
  if (!node_head(number, stored, &chars)) return 0;
  const std::uint32_t name_end = kCompactHead + 2u * chars;
  const std::uint32_t expanded = stored - name_end + FS_NODE_NAME_BYTES;
  if (std::uint64_t{offset} + length > expanded) return 0;
  auto* raw = static_cast<std::uint8_t*>(safe_alloc(stored));
  auto* full = static_cast<std::uint8_t*>(safe_alloc(expanded));
  int ok = 0;
  if (raw && full && rec().read(FS_PMM_GROUP_NODES, number, 0, static_cast<std::int32_t>(stored), raw) == PMM_OK) {
    std::memset(full, 0, FS_NODE_NAME_BYTES);
    std::memcpy(full, raw + kCompactHead, 2u * chars);
    std::memcpy(full + FS_NODE_NAME_BYTES, raw + name_end, stored - name_end);
    if (length) std::memcpy(destination, full + offset, length);
    ok = 1;
  }
  safe_free(raw);
  safe_free(full);
  return ok;
}

int pmm_size(FsBlobKind kind, std::uint16_t number, std::uint32_t* size) {
  if (!kind_ok(kind)) return 0;
  std::uint32_t stored = 0;
  if (rec().size(kGroups[kind], number, &stored) != PMM_OK) return 0;
  if (kind == FS_BLOB_NODE) {
    std::uint16_t chars = 0;
    if (!node_head(number, stored, &chars)) return 0;
    stored = stored - kCompactHead - 2u * chars + FS_NODE_NAME_BYTES;
  }
  *size = stored;
  return 1;
}

int pmm_remove(FsBlobKind kind, std::uint16_t number) {
  return kind_ok(kind) && rec().remove(kGroups[kind], number, nullptr) == PMM_OK ? 1 : 0;
}

int pmm_next(FsBlobKind kind, std::uint16_t* number) {
  if (!kind_ok(kind)) return 0;
  return rec().next(kGroups[kind], number) == PMM_OK ? 1 : 0;
}

int pmm_free_space(std::uint32_t* bytes) {
  std::uint32_t used = 0, group_free = 0;
  if (rec().used(FS_PMM_GROUP_DATA, &used) != PMM_OK || rec().free(FS_PMM_GROUP_DATA, &group_free) != PMM_OK) return 0;
  *bytes = used >= FS_PMM_QUOTA ? 0 : std::min(FS_PMM_QUOTA - used, group_free);
  return 1;
}

constexpr FsBackend kPmm = {pmm_format, pmm_create, pmm_create_empty, pmm_write, pmm_append,
                            pmm_read,   pmm_size,   pmm_remove,       pmm_next,  pmm_free_space};

constexpr FsRecordCalls kPmmCalls = {
    pmm_record_add,      pmm_record_write,      pmm_record_read,       pmm_record_delete,    pmm_group_clear,
    pmm_record_next,     pmm_record_size,       pmm_record_used,       pmm_record_free,      pmm_record_add_open,
    pmm_record_write_open, pmm_record_write_part, pmm_record_write_last, pmm_record_write_close,
};

}  // namespace

const FsBackend* fs_backend(std::uint8_t area) {
  if (area == FS_AREA_RAM) return &kRam;
  if (area == FS_AREA_PMM) return &kPmm;
  return nullptr;
}

void fs_ram_reset() { g_ram = RamArea{}; }  // the previous run's heap is gone

const FsRecordCalls& fs_record_calls_default() { return kPmmCalls; }
void fs_record_calls_set(const FsRecordCalls* calls) { g_calls = calls; }
