#include "platform/pmm/pmm_store.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_task.h"
#include "port/byte_order.h"
#include "platform/pmm/pmm_store_internal.h"

namespace pmm_detail {

Store s;
std::atomic<std::uint8_t> g_busy{0};
std::atomic<int> g_pending_count{0};

namespace {

void kernel_to_writer(OsMessage m) { os_msg_send_wait(12, m); }
bool kernel_to_compactor(OsMessage m) { return os_msg_send(11, m) == 1; }
void kernel_pause(bool paused) {
  for (std::uint8_t t : {std::uint8_t{11}, std::uint8_t{12}}) paused ? os_task_suspend(t) : os_task_resume(t);
}
void kernel_yield() {
  os_sem_give(OS_SEM_PMM);
  os_sem_take(OS_SEM_PMM);
}
constexpr PmmTaskLink kKernelLink = {kernel_to_writer, kernel_to_compactor, kernel_pause, kernel_yield};
const PmmTaskLink* g_link = &kKernelLink;

}  // namespace

std::uint32_t page_base(std::uint16_t page) { return FLASH_PMM_BASE + page * kPage; }
std::uint16_t page_of(std::uint32_t address) { return static_cast<std::uint16_t>((address - FLASH_PMM_BASE) / kPage); }
std::uint8_t sector_of(std::uint16_t page) { return flash_pmm_sector(page); }
std::uint16_t page_state(std::uint16_t page) { return flash_sector_state(sector_of(page)); }
std::uint32_t page_free(std::uint16_t page) { return kPage - s.pages[page].wpos; }
const std::uint8_t* bytes(std::uint32_t address, std::uint32_t length) { return flash_image(address, length); }

bool put8(std::uint32_t address, std::uint8_t v) { return flash_write(address, &v, 1); }
bool put16(std::uint32_t address, std::uint16_t v) {
  std::uint8_t b[2];
  store_le16(b, v);
  return flash_write(address, b, 2);
}

// Writes data in steps of at most PMM_SYNC_LIMIT bytes, letting others in between.
bool write_stepped(std::uint32_t address, const std::uint8_t* data, std::uint32_t length, bool yield) {
  for (std::uint32_t done = 0; done < length;) {
    std::uint32_t n = std::min(PMM_SYNC_LIMIT, length - done);
    if (!flash_write(address + done, data + done, static_cast<std::uint16_t>(n))) return false;
    done += n;
    if (yield && done < length) pmm_task_link().yield();
  }
  return true;
}

bool piece_state_set(std::uint32_t address, std::uint8_t state) {
  if (s.move.active && address == s.move.source) {
    if (state == PIECE_DELETED) s.move.deleted = true;
    if (state == PIECE_SUPERSEDED) s.move.logical = PIECE_SUPERSEDED;
  }
  std::uint8_t flags = static_cast<std::uint8_t>(bytes(address, 1)[0] & ~state);
  return put8(address, flags);
}

// Bytes a piece holds that are no longer live once it is deleted.
std::uint32_t live_bytes(const PmmPieceHeader& p) {
  return p.length == 0xFFFF ? p.size() : static_cast<std::uint32_t>(PMM_PIECE_HEADER + p.length);
}

void pmm_compaction_request(std::uint16_t page) {
  PageState& ps = s.pages[page];
  if (ps.requested || page_state(page) != SECTOR_ACTIVE || ps.dead <= page_free(page)) return;
  auto* m = static_cast<std::uint8_t*>(os_mem_alloc(PMM_MSG_BYTES));
  if (!m) return;
  std::memset(m, 0, PMM_MSG_BYTES);
  store_le16(m, page);
  m[4] = PMM_MSG_COMPACT;
  m[5] = FLASH_DEVICE_PLAIN;
  ps.requested = true;
  if (!pmm_task_link().to_compactor(reinterpret_cast<OsMessage>(m))) {
    // A full ring: the next change to the page asks again.
    ps.requested = false;
    os_mem_free(m);
  }
}

void spare_refresh() {
  FlashDevice& d = flash_device(FLASH_DEVICE_PLAIN);
  if (d.spare_page < kPages && page_state(d.spare_page) == SECTOR_SPARE) return;
  d.spare_page = FLASH_NO_PAGE;
  for (std::uint16_t p = 0; p < kPages; ++p)
    if (page_state(p) == SECTOR_SPARE) {
      d.spare_page = p;
      return;
    }
}

void logical_set(std::uint16_t page, std::uint16_t logical) {
  put16(page_base(page) + FLASH_HDR_LOGICAL, logical);
  flash_sector(sector_of(page)).logical_page = logical;
}

namespace {

std::uint16_t lowest_free_logical() {
  std::array<bool, kPages + 1> taken{};
  for (std::uint16_t p = 0; p < kPages; ++p) {
    std::uint16_t st = page_state(p);
    std::uint16_t l = flash_sector(sector_of(p)).logical_page;
    if ((st == SECTOR_ACTIVE || st == SECTOR_RECEIVING || st == SECTOR_COMPACTING) && l < taken.size()) taken[l] = true;
  }
  std::uint16_t l = 0;
  while (l < kPages && taken[l]) ++l;
  return l;
}

void bring_up(std::uint16_t page) {
  std::uint8_t sector = sector_of(page);
  flash_sector_state_advance(sector, SECTOR_RECEIVING);
  flash_sector_header_set(sector, 2, 2, "PMMCAT");
  logical_set(page, lowest_free_logical());
  flash_sector_state_advance(sector, SECTOR_ACTIVE);
  s.pages[page] = {0, kFirstOffset, 0, false, false};
}

}  // namespace

// The spare-state page with the lowest erase count (the later one on a tie).
int pick_spare(const std::array<bool, kPages>& usable, bool allow_designated) {
  int best = -1;
  std::uint16_t designated = flash_device(FLASH_DEVICE_PLAIN).spare_page;
  for (std::uint16_t p = 0; p < kPages; ++p) {
    if (!usable[p] || (!allow_designated && p == designated)) continue;
    if (best < 0 || flash_sector(sector_of(p)).erase_count <= flash_sector(sector_of(static_cast<std::uint16_t>(best))).erase_count)
      best = p;
  }
  return best;
}

std::array<bool, kPages> spare_pages() {
  std::array<bool, kPages> out{};
  for (std::uint16_t p = 0; p < kPages; ++p) out[p] = page_state(p) == SECTOR_SPARE;
  return out;
}

std::size_t free_slots() {
  std::size_t n = 0;
  for (const ContSlot& c : s.slots) n += !c.used;
  return n;
}

// Where the pieces of a record of `length` bytes go; nothing is changed.
bool plan_pieces(std::uint32_t length, bool split, Plan* plan) {
  spare_refresh();
  const FlashDevice& d = flash_device(FLASH_DEVICE_PLAIN);
  std::array<bool, kPages> active{};
  std::array<std::uint32_t, kPages> wpos{};
  std::array<bool, kPages> spare = spare_pages();
  for (std::uint16_t p = 0; p < kPages; ++p) {
    active[p] = page_state(p) == SECTOR_ACTIVE && p != d.spare_page;
    wpos[p] = s.pages[p].wpos;
  }
  std::size_t slots_left = free_slots();
  std::uint32_t rem = length;
  std::uint16_t cur = d.current_page < kPages ? d.current_page : 0;
  plan->n = 0;
  do {
    if (plan->n == kMaxPieces) return false;
    std::uint32_t need = rem + PMM_PIECE_HEADER;
    int chosen = -1;
    std::uint32_t take = 0;
    for (std::uint16_t k = 0; k < kPages && chosen < 0; ++k) {
      std::uint16_t p = static_cast<std::uint16_t>((cur + k) % kPages);
      if (active[p] && kPage - wpos[p] >= need) chosen = p, take = rem;
    }
    if (chosen < 0 && split && slots_left > 0)
      for (std::uint16_t k = 0; k < kPages && chosen < 0; ++k) {
        std::uint16_t p = static_cast<std::uint16_t>((cur + k) % kPages);
        if (active[p] && kPage - wpos[p] >= kMinSplitFree) chosen = p, take = kPage - wpos[p] - PMM_PIECE_HEADER;
      }
    if (chosen < 0) {
      int sp = pick_spare(spare, false);
      if (sp < 0) return false;
      std::uint32_t room = kPage - kFirstOffset - PMM_PIECE_HEADER;
      if (rem <= room)
        take = rem;
      else if (split && slots_left > 0)
        take = room;
      else
        return false;
      chosen = sp;
      spare[sp] = false;
      active[sp] = true;
      wpos[sp] = kFirstOffset;
      plan->bring_up[sp] = true;
    }
    std::uint16_t p = static_cast<std::uint16_t>(chosen);
    plan->pieces[plan->n++] = {p, wpos[p], take, PMM_NO_SLOT};
    wpos[p] += PMM_PIECE_HEADER + take;
    rem -= take;
    if (rem > 0) --slots_left;
    cur = p;
  } while (rem > 0);
  return true;
}

// Brings up pages, takes slots and writes every header in `state` (2 or 4). Returns the first
// piece's address, 0 on a flash failure.
std::uint32_t commit_plan(Plan* plan, std::uint8_t group, std::uint16_t index, std::uint8_t state, bool open_length) {
  for (std::uint16_t p = 0; p < kPages; ++p)
    if (plan->bring_up[p]) bring_up(p);
  std::size_t next_free = 0;
  for (std::size_t i = 1; i < plan->n; ++i) {
    while (s.slots[next_free].used) ++next_free;
    plan->pieces[i].slot = static_cast<std::uint8_t>(next_free);
    s.slots[next_free].used = true;
  }
  std::uint32_t first = page_base(plan->pieces[0].page) + plan->pieces[0].offset;
  bool ok = true;
  for (std::size_t i = 0; i < plan->n; ++i) {
    const PlanPiece& pp = plan->pieces[i];
    std::uint32_t address = page_base(pp.page) + pp.offset;
    std::uint32_t end = pp.offset + PMM_PIECE_HEADER + pp.length;
    std::uint8_t h[PMM_PIECE_HEADER];
    h[0] = 0xFE;
    h[1] = i == 0 ? group : PMM_FRAG_GROUP;
    store_le16(h + 2, i == 0 ? index : pp.slot);
    h[4] = PIECE_MARKER;
    h[5] = i + 1 < plan->n ? plan->pieces[i + 1].slot : PMM_NO_SLOT;
    store_le16(h + 6, 0xFFFF);
    store_le16(h + 8, open_length ? 0xFFFF : static_cast<std::uint16_t>(pp.length));
    store_le16(h + 10, static_cast<std::uint16_t>(end));  // a page end wraps to 0
    ok = ok && put8(address, 0xFE) && flash_write(address, h, PMM_PIECE_HEADER) && piece_state_set(address, state);
    if (state != PIECE_HEADER_DONE) ok = ok && piece_state_set(address, PIECE_HEADER_DONE);
    s.pages[pp.page].wpos = end;
    if (i > 0) s.slots[pp.slot] = {true, address, first};
    flash_device(FLASH_DEVICE_PLAIN).current_page = pp.page;
  }
  return ok ? first : 0;
}


std::size_t entry(std::uint8_t row, std::uint16_t index) { return s.groups[row].base + index; }

}  // namespace pmm_detail

using namespace pmm_detail;

namespace {
std::uint8_t rec_word_state(std::uint16_t w) { return static_cast<std::uint8_t>(w & 7); }
}  // namespace

void pmm_task_link_set(const PmmTaskLink* link) { g_link = link ? link : &kKernelLink; }
const PmmTaskLink& pmm_task_link() { return *g_link; }

PmmGroupState& pmm_group(std::uint8_t row) { return s.groups[row]; }
std::atomic<std::uint8_t>& pmm_busy_byte() { return g_busy; }
bool pmm_store_stopped() { return s.stopped; }
void pmm_store_stop() { s.stopped = true; }
std::uint32_t pmm_page_dead(std::uint16_t page) { return s.pages[page].dead; }
std::uint32_t pmm_page_free(std::uint16_t page) { return page_free(page); }
std::uint32_t pmm_compactions() { return s.compactions; }
std::size_t pmm_cont_slots_used() { return PMM_CONT_SLOTS - free_slots(); }
PmmPendingSlot& pmm_pending(std::size_t slot) { return s.pending[slot]; }
bool pmm_pending_any() { return g_pending_count.load() != 0; }

void pmm_outbox_flush() {
  while (s.outbox_count > 0) {
    OsMessage m = s.outbox[0];
    --s.outbox_count;
    for (std::size_t i = 0; i < s.outbox_count; ++i) s.outbox[i] = s.outbox[i + 1];
    pmm_task_link().to_writer(m);  // may wait; others may queue meanwhile
  }
}

PmmRecordState pmm_rec_state(std::uint8_t row, std::uint16_t index) { return rec_word_state(s.word[entry(row, index)]); }
std::uint32_t pmm_rec_address(std::uint8_t row, std::uint16_t index) {
  std::size_t e = entry(row, index);
  return page_base(static_cast<std::uint16_t>(s.word[e] >> 8)) + s.offset[e];
}
std::uint8_t pmm_rec_pending_slot(std::uint8_t row, std::uint16_t index) {
  return static_cast<std::uint8_t>(s.offset[entry(row, index)]);
}
void pmm_rec_set(std::uint8_t row, std::uint16_t index, std::uint8_t state, std::uint32_t address_or_slot) {
  std::size_t e = entry(row, index);
  if (state == REC_FREE) {
    s.word[e] = 0;
    s.offset[e] = 0;
  } else if (state == REC_PENDING) {
    s.word[e] = REC_PENDING;
    s.offset[e] = static_cast<std::uint16_t>(address_or_slot);
  } else {
    s.word[e] = static_cast<std::uint16_t>(state | (page_of(address_or_slot) << 8));
    s.offset[e] = static_cast<std::uint16_t>((address_or_slot - FLASH_PMM_BASE) % kPage);
  }
}

std::uint8_t pmm_piece_state(std::uint8_t flags) {
  if (flags == 0xFF) return 0;
  for (int bit = 7; bit >= 0; --bit)
    if (!(flags & (1u << bit))) return static_cast<std::uint8_t>(1u << bit);
  return 0;
}

bool pmm_piece_load(std::uint32_t address, PmmPieceHeader* p) {
  const std::uint8_t* h = bytes(address, PMM_PIECE_HEADER);
  if (!h || address < FLASH_PMM_BASE) return false;
  p->address = address;
  p->flags = h[0];
  p->group = h[1];
  p->index = load_le16(h + 2);
  p->next = h[5];
  p->closed = load_le16(h + 6);
  p->length = load_le16(h + 8);
  std::uint32_t page_start = address - (address - FLASH_PMM_BASE) % kPage;
  std::uint16_t end = load_le16(h + 10);
  p->end = page_start + (end == 0 ? kPage : end);
  return true;
}

std::uint32_t pmm_piece_next(const PmmPieceHeader& p) {
  if (p.next == PMM_NO_SLOT || p.next >= PMM_CONT_SLOTS || !s.slots[p.next].used) return 0;
  return s.slots[p.next].address;
}

std::uint32_t pmm_chain_length(std::uint32_t first) {
  std::uint32_t total = 0;
  for (std::uint32_t a = first; a;) {
    PmmPieceHeader p;
    if (!pmm_piece_load(a, &p)) break;
    if (p.length != 0xFFFF) total += p.length;
    a = pmm_piece_next(p);
  }
  return total;
}

bool pmm_chain_read(std::uint32_t first, std::uint32_t offset, std::uint32_t length, std::uint8_t* out) {
  std::uint32_t pos = 0;
  for (std::uint32_t a = first; a && length > 0;) {
    PmmPieceHeader p;
    if (!pmm_piece_load(a, &p)) return false;
    std::uint32_t len = p.length == 0xFFFF ? 0 : p.length;
    if (offset < pos + len) {
      std::uint32_t from = offset - pos;
      std::uint32_t n = std::min(len - from, length);
      std::memcpy(out, bytes(p.data() + from, n), n);
      out += n;
      offset += n;
      length -= n;
    }
    pos += len;
    a = pmm_piece_next(p);
  }
  return length == 0;
}

std::int64_t pmm_shared_space() {
  std::int64_t sum = 0;
  const auto& cfg = pmm_group_configs();
  for (std::size_t r = 0; r < PMM_GROUPS; ++r) sum += std::max<std::int64_t>(cfg[r].reservation, s.groups[r].used);
  return std::int64_t{PMM_DEVICE_BYTES} - sum - PMM_SPACE_MARGIN;
}

std::uint32_t pmm_group_free(std::uint8_t row) {
  std::int64_t own = std::int64_t{pmm_group_configs()[row].reservation} - s.groups[row].used;
  std::int64_t total = std::max<std::int64_t>(own, 0) + std::max<std::int64_t>(pmm_shared_space(), 0);
  return static_cast<std::uint32_t>(total);
}

bool pmm_page_find(std::uint32_t need, bool split) {
  spare_refresh();
  std::uint16_t spare = flash_device(FLASH_DEVICE_PLAIN).spare_page;
  std::uint64_t total = 0;
  if (split)
    for (std::uint16_t p = 0; p < kPages; ++p) {
      if (p == spare) continue;
      if (page_state(p) == SECTOR_ACTIVE) total += page_free(p);
      if (page_state(p) == SECTOR_SPARE) total += kPage - kFirstOffset;
    }
  bool split_ok = split && need + 8 * PMM_PIECE_HEADER <= total;
  for (std::uint16_t p = 0; p < kPages; ++p) {
    if (p == spare || page_state(p) != SECTOR_ACTIVE) continue;
    if (page_free(p) >= need || (split_ok && page_free(p) >= kMinSplitFree)) return true;
  }
  if (pick_spare(spare_pages(), false) >= 0) return kPage - kFirstOffset >= need || split_ok;
  return false;
}

void pmm_chain_supersede(std::uint32_t first) { piece_state_set(first, PIECE_SUPERSEDED); }

void pmm_chain_delete(std::uint32_t first) {
  for (std::uint32_t a = first; a;) {
    PmmPieceHeader p;
    if (!pmm_piece_load(a, &p)) break;
    std::uint32_t next = pmm_piece_next(p);
    if (pmm_piece_state(p.flags) != PIECE_DELETED) {
      piece_state_set(a, PIECE_DELETED);
      s.pages[page_of(a)].dead += live_bytes(p);
    }
    if (p.group == PMM_FRAG_GROUP && p.index < PMM_CONT_SLOTS) s.slots[p.index] = {};
    pmm_compaction_request(page_of(a));
    a = next;
  }
}

PmmResult pmm_write_sync(std::uint8_t row, std::uint16_t index, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t previous) {
  const PmmGroupConfig& cfg = pmm_group_configs()[row];
  Plan plan;
  if (!plan_pieces(length, cfg.split, &plan)) return PMM_ERR_SPACE;
  std::uint32_t old_length = previous ? pmm_chain_length(previous) : 0;
  if (previous) pmm_chain_supersede(previous);
  std::uint32_t first = commit_plan(&plan, cfg.id, index, PIECE_HEADER_DONE, false);
  if (!first) return PMM_ERR_FLASH;
  std::uint32_t pos = 0;
  bool ok = true;
  std::uint32_t addr = first;
  for (std::size_t i = 0; i < plan.n; ++i) {
    const PlanPiece& pp = plan.pieces[i];
    addr = page_base(pp.page) + pp.offset;
    ok = ok && write_stepped(addr + PMM_PIECE_HEADER, data + pos, pp.length, false);
    pos += pp.length;
    if (i > 0) ok = ok && piece_state_set(addr, PIECE_VALID);
  }
  ok = ok && piece_state_set(first, PIECE_VALID);
  if (!ok) {
    pmm_chain_delete(first);  // the old version stays what reads back
    return PMM_ERR_FLASH;
  }
  PmmGroupState& g = s.groups[row];
  pmm_rec_set(row, index, REC_STORED, first);
  g.used += length + PMM_PIECE_HEADER;
  if (previous) {
    g.used -= old_length + PMM_PIECE_HEADER;
    pmm_chain_delete(previous);
  } else {
    ++g.count;
  }
  for (std::size_t i = 0; i < plan.n; ++i) pmm_compaction_request(plan.pieces[i].page);
  return PMM_OK;
}
PmmResult pmm_stream_open(std::uint8_t row, std::uint16_t index, std::uint32_t size, std::uint32_t previous) {
  const PmmGroupConfig& cfg = pmm_group_configs()[row];
  PmmStreamSlot* slot = nullptr;
  for (PmmStreamSlot& st : s.streams)
    if (!st.used) {
      slot = &st;
      break;
    }
  if (!slot) return PMM_ERR_LOCKED;
  Plan plan;
  if (!plan_pieces(size, cfg.split, &plan)) return PMM_ERR_SPACE;
  std::uint32_t old_length = previous ? pmm_chain_length(previous) : 0;
  if (previous) pmm_chain_supersede(previous);
  std::uint32_t first = commit_plan(&plan, cfg.id, index, PIECE_RESERVED, true);
  if (!first) return PMM_ERR_FLASH;
  *slot = {true, row, index, first, first, 0, size, 0, previous};
  PmmGroupState& g = s.groups[row];
  pmm_rec_set(row, index, REC_STREAM, first);
  g.used += size + PMM_PIECE_HEADER;
  if (previous)
    g.used -= old_length + PMM_PIECE_HEADER;
  else
    ++g.count;
  return PMM_OK;
}

PmmStreamSlot* pmm_stream_find(std::uint8_t row, std::uint16_t index) {
  for (PmmStreamSlot& st : s.streams)
    if (st.used && st.row == row && st.index == index) return &st;
  return nullptr;
}

PmmResult pmm_stream_write(PmmStreamSlot* st, const std::uint8_t* data, std::uint32_t length) {
  if (st->written + length > st->declared) return PMM_ERR_RANGE;
  while (length > 0) {
    PmmPieceHeader p;
    if (!pmm_piece_load(st->current, &p)) return PMM_ERR_FLASH;
    std::uint32_t room = p.size() - PMM_PIECE_HEADER - st->in_piece;
    if (room == 0) {
      std::uint32_t next = pmm_piece_next(p);
      if (!next) return PMM_ERR_RANGE;
      st->current = next;
      st->in_piece = 0;
      continue;
    }
    std::uint32_t n = std::min(room, length);
    if (!write_stepped(p.data() + st->in_piece, data, n, false)) return PMM_ERR_FLASH;
    st->in_piece += n;
    st->written += n;
    data += n;
    length -= n;
  }
  return PMM_OK;
}

PmmResult pmm_stream_close(PmmStreamSlot* st) {
  std::uint32_t left = st->written;
  bool ok = true;
  std::array<std::uint16_t, kMaxPieces> touched{};
  std::size_t n = 0;
  for (std::uint32_t a = st->first; a;) {
    PmmPieceHeader p;
    if (!pmm_piece_load(a, &p)) break;
    std::uint32_t cap = p.size() - PMM_PIECE_HEADER;
    std::uint32_t len = std::min(cap, left);
    left -= len;
    ok = ok && put16(a + 8, static_cast<std::uint16_t>(len)) && put16(a + 6, 0);
    s.pages[page_of(a)].dead += cap - len;  // reserved but unused
    if (a != st->first) ok = ok && piece_state_set(a, PIECE_VALID);
    if (n < touched.size()) touched[n++] = page_of(a);
    a = pmm_piece_next(p);
  }
  ok = ok && piece_state_set(st->first, PIECE_VALID);
  PmmGroupState& g = s.groups[st->row];
  g.used = g.used - st->declared + st->written;
  pmm_rec_set(st->row, st->index, REC_STORED, st->first);
  if (st->previous) pmm_chain_delete(st->previous);
  *st = {};
  for (std::size_t i = 0; i < n; ++i) pmm_compaction_request(touched[i]);
  return ok ? PMM_OK : PMM_ERR_FLASH;
}

void pmm_stream_abandon(PmmStreamSlot* st) {
  PmmGroupState& g = s.groups[st->row];
  pmm_chain_delete(st->first);
  if (st->previous) pmm_chain_delete(st->previous);
  g.used -= st->declared + PMM_PIECE_HEADER;
  --g.count;
  pmm_rec_set(st->row, st->index, REC_FREE, 0);
  *st = {};
}

void pmm_page_pin(std::uint32_t address) { ++s.pages[page_of(address)].pins; }
void pmm_page_unpin(std::uint32_t address) {
  PageState& ps = s.pages[page_of(address)];
  if (ps.pins > 0 && --ps.pins == 0 && ps.erase_when_unpinned) {
    ps.erase_when_unpinned = false;
    ps.requested = false;
    flash_sector_state_advance(sector_of(page_of(address)), SECTOR_ERASE_REQUESTED);  // the idle task erases it
  }
}
