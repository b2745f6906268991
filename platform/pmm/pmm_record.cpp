#include "platform/pmm/pmm_record.h"

#include <array>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_sem.h"
#include "platform/pmm/app_services.h"
#include "platform/pmm/pmm_store.h"

namespace {

struct ReadHandle {
  bool used;
  bool started;
  std::uint8_t row;
  std::uint16_t index;
  std::uint32_t next;     // the next piece to hand out, 0 after the last
  std::uint32_t current;  // the piece handed out last (pinned), 0 before the first
};

struct Api {
  std::array<ReadHandle, PMM_READ_HANDLES> handles;
  std::uint16_t open_reads;
  std::uint8_t ticket;
};
Api a;

class SemLock {
 public:
  SemLock() { os_sem_take(OS_SEM_PMM); }
  // Giving the semaphore may switch tasks; a task ended while switched away unwinds from
  // here, which a destructor must let through.
  ~SemLock() noexcept(false) {
    os_sem_give(OS_SEM_PMM);
    pmm_outbox_flush();
  }
  SemLock(const SemLock&) = delete;
  SemLock& operator=(const SemLock&) = delete;
};

std::uint8_t next_ticket() {
  a.ticket = static_cast<std::uint8_t>(a.ticket == 255 ? 1 : a.ticket + 1);
  return a.ticket;
}
PmmResult done(PmmResult r, std::uint8_t* ticket) {
  if (ticket) *ticket = next_ticket();
  return r;
}

enum class Check { kNone, kPinned };

// The group lookup every call runs first.
PmmResult pmm_group_lookup(std::uint8_t group, std::uint8_t* row, Check check, const std::uint16_t* index) {
  if (pmm_store_stopped()) return PMM_ERR_STOPPED;
  *row = pmm_group_row(group);
  if (*row == PMM_NO_ROW) return PMM_ERR_GROUP;
  if (check == Check::kPinned && a.open_reads != 0) return PMM_ERR_LOCKED;
  if (index && *index >= pmm_group(*row).max) return PMM_ERR_INDEX;
  return PMM_OK;
}

std::uint32_t record_length(std::uint8_t row, std::uint16_t index) {
  std::uint8_t st = pmm_rec_state(row, index);
  if (st == REC_PENDING) return pmm_pending(pmm_rec_pending_slot(row, index)).length;
  return pmm_chain_length(pmm_rec_address(row, index));
}

// A page for `need` bytes, compacting first when dead bytes hold the room. Not while a pinned
// read is open: its handle points into the pages.
bool page_find(std::uint8_t row, std::uint32_t need) {
  const bool split = pmm_group_configs()[row].split;
  if (pmm_page_find(need, split)) return true;
  return a.open_reads == 0 && pmm_compact_now() && pmm_page_find(need, split);
}

// The record's version in flash, where a compaction may have moved it.
std::uint32_t moved(std::uint8_t row, std::uint16_t index, std::uint32_t previous) {
  return previous ? pmm_rec_address(row, index) : 0;
}

// The write behind pmm_record_add and pmm_record_write, with the space already checked.
PmmResult store(std::uint8_t row, std::uint16_t index, std::uint8_t* data, std::uint32_t length,
                std::uint32_t previous, std::uint8_t* ticket) {
  if (!page_find(row, length + PMM_PIECE_HEADER)) {
    os_mem_free(data);
    return done(PMM_ERR_SPACE, ticket);
  }
  previous = moved(row, index, previous);
  if (length + PMM_PIECE_HEADER <= PMM_SYNC_LIMIT) {
    PmmResult r = pmm_write_sync(row, index, data, length, previous);
    os_mem_free(data);
    return done(r, ticket);
  }
  PmmResult r = pmm_write_queue(row, index, data, length, previous, next_ticket());
  if (r != PMM_OK) {
    os_mem_free(data);
    return done(r, ticket);
  }
  return PMM_OK;  // the job carries the ticket; the caller's place stays as it is
}

// Space for a record of `length` replacing one that frees `old_bytes`.
bool fits(std::uint8_t row, std::uint32_t length, std::uint32_t old_bytes) {
  return std::uint64_t{pmm_group_free(row)} + old_bytes >= std::uint64_t{length} + PMM_PIECE_HEADER;
}

PmmResult free_dynamic(std::uint8_t row, std::uint16_t* index) {
  const PmmGroupConfig& cfg = pmm_group_configs()[row];
  for (std::uint16_t i = cfg.fixed; i < pmm_group(row).max; ++i)
    if (pmm_rec_state(row, i) == REC_FREE) {
      *index = i;
      return PMM_OK;
    }
  return PMM_ERR_INDEX;
}

PmmResult delete_record(std::uint8_t row, std::uint16_t index) {
  switch (pmm_rec_state(row, index)) {
    case REC_FREE:
      return PMM_ERR_ABSENT;
    case REC_PENDING:
    case REC_PINNED:
      return PMM_ERR_BUSY;
    case REC_STREAM:
      pmm_stream_abandon(pmm_stream_find(row, index));
      return PMM_OK;
    case REC_STORED: {
      PmmGroupState& g = pmm_group(row);
      std::uint32_t first = pmm_rec_address(row, index);
      g.used -= pmm_chain_length(first) + PMM_PIECE_HEADER;
      --g.count;
      pmm_rec_set(row, index, REC_FREE, 0);
      pmm_chain_delete(first);
      return PMM_OK;
    }
    default:
      return PMM_ERR_FLASH;
  }
}

PmmResult stream_open(std::uint8_t row, std::uint16_t index, std::uint32_t size, std::uint32_t previous,
                      std::uint32_t old_bytes) {
  if (!fits(row, size, old_bytes)) return PMM_ERR_SPACE;
  if (!page_find(row, size + PMM_PIECE_HEADER)) return PMM_ERR_SPACE;
  return pmm_stream_open(row, index, size, moved(row, index, previous));
}

PmmResult stream_state(std::uint8_t row, std::uint16_t index, PmmStreamSlot** st) {
  switch (pmm_rec_state(row, index)) {
    case REC_STREAM:
      *st = pmm_stream_find(row, index);
      return *st ? PMM_OK : PMM_ERR_LOCKED;
    case REC_STORED:
      return PMM_ERR_NOT_STREAM;
    case REC_PENDING:
    case REC_PINNED:
      return PMM_ERR_LOCKED;
    default:
      return PMM_ERR_ABSENT;
  }
}

}  // namespace

PmmResult pmm_record_add(std::uint8_t group, void* data, std::uint32_t length, std::uint16_t* index, std::uint8_t* ticket) {
  SemLock lock;
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, nullptr);
  if (r == PMM_OK && !fits(row, length, 0)) r = PMM_ERR_SPACE;
  if (r == PMM_OK) r = free_dynamic(row, index);
  if (r != PMM_OK) {
    os_mem_free(data);
    return done(r, ticket);
  }
  return store(row, *index, bytes, length, 0, ticket);
}

PmmResult pmm_record_write(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket) {
  SemLock lock;
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, &index);
  std::uint32_t previous = 0, old_bytes = 0;
  if (r == PMM_OK) {
    std::uint8_t st = pmm_rec_state(row, index);
    if (st == REC_STORED) {
      previous = pmm_rec_address(row, index);
      old_bytes = pmm_chain_length(previous) + PMM_PIECE_HEADER;
    } else if (st != REC_FREE) {
      r = PMM_ERR_BUSY;
    }
  }
  if (r == PMM_OK && !fits(row, length, old_bytes)) r = PMM_ERR_SPACE;
  if (r != PMM_OK) {
    os_mem_free(data);
    return done(r, ticket);
  }
  return store(row, index, bytes, length, previous, ticket);
}

PmmResult pmm_record_read(std::uint8_t group, std::uint16_t index, std::uint32_t offset, std::int32_t length, void* destination) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, &index);
  if (r != PMM_OK) return r;
  std::uint8_t st = pmm_rec_state(row, index);
  if (st == REC_STREAM) return PMM_ERR_STREAMING;
  if (st != REC_STORED && st != REC_PINNED && st != REC_PENDING) return PMM_ERR_ABSENT;
  std::uint32_t size = record_length(row, index);
  if (offset > size) return PMM_ERR_RANGE;
  std::uint32_t n = length < 0 ? size - offset : static_cast<std::uint32_t>(length);
  if (std::uint64_t{offset} + n > size) return PMM_ERR_RANGE;
  if (n == 0) return PMM_OK;
  auto* out = static_cast<std::uint8_t*>(destination);
  if (st == REC_PENDING) {
    std::memcpy(out, pmm_pending(pmm_rec_pending_slot(row, index)).block + offset, n);
    return PMM_OK;
  }
  return pmm_chain_read(pmm_rec_address(row, index), offset, n, out) ? PMM_OK : PMM_ERR_FLASH;
}

PmmResult pmm_record_delete(std::uint8_t group, std::uint16_t index, std::uint8_t* ticket) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, &index);
  if (r == PMM_OK) r = delete_record(row, index);
  return done(r, ticket);
}

PmmResult pmm_group_clear(std::uint8_t group, std::uint8_t* ticket) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, nullptr);
  if (r != PMM_OK) return done(r, ticket);
  for (std::uint16_t i = 0; i < pmm_group(row).max; ++i) {
    if (pmm_rec_state(row, i) == REC_FREE) continue;
    PmmResult d = delete_record(row, i);
    if (d == PMM_ERR_BUSY) r = d;
    if (d == PMM_ERR_FLASH) return done(d, ticket);
  }
  return done(r, ticket);
}

PmmResult pmm_record_next(std::uint8_t group, std::uint16_t* index) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, nullptr);
  if (r != PMM_OK) return r;
  std::uint32_t from = *index == PMM_NO_INDEX ? 0 : *index + 1u;
  std::uint16_t max = pmm_group(row).max;
  if (from > max) return PMM_ERR_INDEX;
  for (std::uint32_t i = from; i < max; ++i) {
    std::uint8_t st = pmm_rec_state(row, static_cast<std::uint16_t>(i));
    if (st >= REC_STORED && st <= REC_STREAM) {
      *index = static_cast<std::uint16_t>(i);
      return PMM_OK;
    }
  }
  *index = PMM_NO_INDEX;
  return PMM_OK;
}

PmmResult pmm_record_size(std::uint8_t group, std::uint16_t index, std::uint32_t* size) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, &index);
  if (r != PMM_OK) return r;
  std::uint8_t st = pmm_rec_state(row, index);
  if (st == REC_STREAM) return PMM_ERR_STREAMING;
  if (st != REC_STORED && st != REC_PINNED && st != REC_PENDING) return PMM_ERR_ABSENT;
  *size = record_length(row, index);
  return PMM_OK;
}

PmmResult pmm_record_count(std::uint8_t group, std::uint16_t* count) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, nullptr);
  if (r == PMM_OK) *count = pmm_group(row).count;
  return r;
}

PmmResult pmm_record_used(std::uint8_t group, std::uint32_t* bytes) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, nullptr);
  if (r == PMM_OK) *bytes = pmm_group(row).used;
  return r;
}

PmmResult pmm_record_free(std::uint8_t group, std::uint32_t* bytes) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, nullptr);
  if (r == PMM_OK) *bytes = pmm_group_free(row);
  return r;
}

PmmResult pmm_record_add_open(std::uint8_t group, std::uint32_t size, std::uint16_t* index, std::uint8_t* ticket) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, nullptr);
  if (r == PMM_OK && !fits(row, size, 0)) r = PMM_ERR_SPACE;
  if (r == PMM_OK) r = free_dynamic(row, index);
  if (r == PMM_OK) r = stream_open(row, *index, size, 0, 0);
  return done(r, ticket);
}

PmmResult pmm_record_write_open(std::uint8_t group, std::uint16_t index, std::uint32_t size, std::uint8_t* ticket) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, &index);
  if (r != PMM_OK) return done(r, ticket);
  std::uint32_t previous = 0, old_bytes = 0;
  switch (pmm_rec_state(row, index)) {
    case REC_STORED:
      previous = pmm_rec_address(row, index);
      old_bytes = pmm_chain_length(previous) + PMM_PIECE_HEADER;
      break;
    case REC_PENDING:
    case REC_PINNED:
      return done(PMM_ERR_BUSY, ticket);
    case REC_STREAM:
      return done(PMM_ERR_STREAMING, ticket);
    default:
      break;
  }
  return done(stream_open(row, index, size, previous, old_bytes), ticket);
}

PmmResult pmm_record_write_part(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket) {
  SemLock lock;
  std::uint8_t row;
  PmmStreamSlot* st = nullptr;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, &index);
  if (r == PMM_OK) r = stream_state(row, index, &st);
  if (r == PMM_OK) r = pmm_stream_write(st, static_cast<const std::uint8_t*>(data), length);
  os_mem_free(data);
  return done(r, ticket);
}

PmmResult pmm_record_write_last(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket) {
  SemLock lock;
  std::uint8_t row;
  PmmStreamSlot* st = nullptr;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, &index);
  if (r == PMM_OK) r = stream_state(row, index, &st);
  if (r == PMM_OK) r = pmm_stream_write(st, static_cast<const std::uint8_t*>(data), length);
  if (r == PMM_OK) r = pmm_stream_close(st);
  os_mem_free(data);
  return done(r, ticket);
}

PmmResult pmm_record_write_close(std::uint8_t group, std::uint16_t index, std::uint8_t* ticket) {
  SemLock lock;
  std::uint8_t row;
  PmmStreamSlot* st = nullptr;
  PmmResult r = pmm_group_lookup(group, &row, Check::kPinned, &index);
  if (r == PMM_OK) r = stream_state(row, index, &st);
  if (r == PMM_OK) r = pmm_stream_close(st);
  return done(r, ticket);
}

PmmResult pmm_read_open(std::uint8_t group, std::uint16_t index, std::uint8_t* handle) {
  SemLock lock;
  std::uint8_t row;
  PmmResult r = pmm_group_lookup(group, &row, Check::kNone, &index);
  if (r != PMM_OK) return r;
  std::uint8_t st = pmm_rec_state(row, index);
  if (st == REC_PENDING || st == REC_PINNED || st == REC_STREAM) return PMM_ERR_STREAMING;
  if (st != REC_STORED) return PMM_ERR_ABSENT;
  std::size_t h = 0;
  while (h < a.handles.size() && a.handles[h].used) ++h;
  if (h == a.handles.size()) return PMM_ERR_LOCKED;
  std::uint32_t first = pmm_rec_address(row, index);
  a.handles[h] = {true, false, row, index, first, 0};
  pmm_rec_set(row, index, REC_PINNED, first);
  if (a.open_reads++ == 0) pmm_task_link().pause(true);
  *handle = static_cast<std::uint8_t>(h);
  return PMM_OK;
}

PmmResult pmm_read_next(std::uint8_t handle, const std::uint8_t** data, std::uint32_t* length) {
  SemLock lock;
  if (handle >= a.handles.size() || !a.handles[handle].used || a.handles[handle].next == 0) return PMM_ERR_HANDLE;
  ReadHandle& h = a.handles[handle];
  PmmPieceHeader p;
  if (!pmm_piece_load(h.next, &p)) return PMM_ERR_HANDLE;
  pmm_page_pin(p.address);
  if (h.current) pmm_page_unpin(h.current);
  h.current = p.address;
  h.started = true;
  *length = p.length == 0xFFFF ? 0 : p.length;
  *data = flash_image(p.data(), *length);
  h.next = pmm_piece_next(p);
  return h.next == 0 ? PMM_LAST_PIECE : PMM_OK;
}

PmmResult pmm_read_close(std::uint8_t handle) {
  SemLock lock;
  if (handle >= a.handles.size() || !a.handles[handle].used) return PMM_ERR_HANDLE;
  ReadHandle& h = a.handles[handle];
  // Even a read that never got a piece is released: a leaked handle would keep the PMM tasks
  // suspended for the rest of the run.
  bool started = h.started;
  if (h.current) pmm_page_unpin(h.current);
  if (pmm_rec_state(h.row, h.index) == REC_PINNED)
    pmm_rec_set(h.row, h.index, REC_STORED, pmm_rec_address(h.row, h.index));
  h = {};
  if (--a.open_reads == 0) pmm_task_link().pause(false);
  return started ? PMM_OK : PMM_ERR_HANDLE;
}

PmmResult pmm_record_checksum(std::uint8_t group, std::uint16_t index, std::uint16_t* sum) {
  std::uint8_t handle;
  PmmResult r = pmm_read_open(group, index, &handle);
  if (r != PMM_OK) return r;
  std::uint16_t total = 0;
  const std::uint8_t* data;
  std::uint32_t length;
  PmmResult n;
  do {
    n = pmm_read_next(handle, &data, &length);
    if (n != PMM_OK && n != PMM_LAST_PIECE) break;
    for (std::uint32_t i = 0; i < length; ++i) total = static_cast<std::uint16_t>(total + data[i]);
  } while (n == PMM_OK);
  pmm_read_close(handle);
  *sum = total;
  return PMM_OK;
}

void pmm_init() {
  a = Api{};
  pmm_store_init();
}

void pmm_stop() {
  {
    SemLock lock;
    pmm_store_stop();
  }
  auto* m = static_cast<std::uint8_t*>(os_mem_alloc(PMM_MSG_BYTES));
  if (!m) return;
  std::memset(m, 0, PMM_MSG_BYTES);
  m[4] = PMM_MSG_STOP;
  pmm_task_link().to_writer(reinterpret_cast<OsMessage>(m));
}

bool op_logo_read(PmmOpLogo* logo) {
  std::uint8_t record[APP_OP_LOGO_BYTES];
  if (pmm_record_read(137, 0, 0, APP_OP_LOGO_BYTES, record) != PMM_OK) return false;
  auto* bitmap = static_cast<std::uint8_t*>(os_mem_alloc(126));
  if (!bitmap) return false;
  std::memcpy(logo->network, record + 2, 3);
  logo->width = 72;
  logo->height = 14;
  std::memcpy(bitmap, record + 9, 126);
  logo->bitmap = bitmap;
  return true;
}

bool op_logo_write(const PmmOpLogo* logo) {
  std::uint8_t record[APP_OP_LOGO_BYTES] = {};
  record[2] = logo->network[0];
  record[3] = logo->network[1];
  record[4] = logo->network[2];
  record[5] = logo->width;
  record[6] = logo->height;
  record[7] = logo->reserved[0];
  record[8] = logo->reserved[1];
  std::uint32_t n = (std::uint32_t{std::min<std::uint8_t>(logo->height, 14)} * std::min<std::uint8_t>(logo->width, 72) + 7) / 8;
  if (logo->bitmap) std::memcpy(record + 9, logo->bitmap, n);
  if (app_services().operator_logo_store) app_services().operator_logo_store(record);
  return true;
}
