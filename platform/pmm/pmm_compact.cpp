// The PMM compaction task (task 11): copies the live pieces of a page with many dead bytes into
// the spare page with the lowest erase count and erases the old page.
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_timer.h"
#include "port/byte_order.h"
#include "platform/pmm/pmm_store_internal.h"
#include "platform/pmm/pmm_tasks.h"

using namespace pmm_detail;

namespace {

constexpr std::uint8_t kCompactBusy = 2;

bool is_block(OsMessage m) { return m >= OS_MSG_CODE_LIMIT; }

// Points whatever referred to a moved piece at its copy.
void relocate(const PmmPieceHeader& old_piece, std::uint32_t to) {
  std::uint32_t from = old_piece.address;
  if (old_piece.group == PMM_FRAG_GROUP) {
    if (old_piece.index < PMM_CONT_SLOTS) s.slots[old_piece.index].address = to;
    return;
  }
  std::uint8_t row = pmm_group_row(old_piece.group);
  if (row != PMM_NO_ROW && old_piece.index < s.groups[row].max) {
    std::uint8_t st = pmm_rec_state(row, old_piece.index);
    if ((st == REC_STORED || st == REC_PINNED) && pmm_rec_address(row, old_piece.index) == from)
      pmm_rec_set(row, old_piece.index, st, to);
  }
  for (ContSlot& c : s.slots)
    if (c.used && c.first == from) c.first = to;
  for (PmmPendingSlot& p : s.pending)
    if (p.used && p.previous == from) p.previous = to;
  for (PmmStreamSlot& st : s.streams)
    if (st.used && st.previous == from) st.previous = to;
}

// True when a write in progress (queued or streamed) has reserved pieces in the page.
bool page_has_open_writes(std::uint16_t page) {
  auto touches = [page](std::uint32_t first) {
    for (std::uint32_t a = first; a;) {
      PmmPieceHeader p;
      if (!pmm_piece_load(a, &p)) return false;
      if (page_of(a) == page) return true;
      a = pmm_piece_next(p);
    }
    return false;
  };
  for (const PmmPendingSlot& p : s.pending)
    if (p.used && touches(p.first)) return true;
  for (const PmmStreamSlot& st : s.streams)
    if (st.used && touches(st.first)) return true;
  return false;
}

// false: must wait (no spare page, or writes in progress in the page).
bool compact_page(std::uint16_t old) {
  std::uint16_t st = page_state(old);
  if (st != SECTOR_ACTIVE && st != SECTOR_COMPACTING) {
    s.pages[old].requested = false;
    return true;
  }
  if (page_has_open_writes(old)) return false;
  int t = pick_spare(spare_pages(), true);
  if (t < 0) return false;
  std::uint16_t target = static_cast<std::uint16_t>(t);
  s.compacting = true;
  std::uint8_t ts = sector_of(target), os = sector_of(old);
  flash_sector_state_advance(ts, SECTOR_RECEIVING);
  flash_sector_header_set(ts, 2, 2, "PMMCAT");
  logical_set(target, flash_sector(os).logical_page);
  if (st == SECTOR_ACTIVE) flash_sector_state_advance(os, SECTOR_COMPACTING);
  s.pages[target] = {0, kFirstOffset, 0, false, false};

  for (std::uint32_t off = kFirstOffset; off < s.pages[old].wpos;) {
    std::uint32_t address = page_base(old) + off;
    PmmPieceHeader p;
    if (!pmm_piece_load(address, &p)) break;
    off = p.end - page_base(old);
    std::uint8_t ps = pmm_piece_state(p.flags);
    if (ps != PIECE_VALID && ps != PIECE_SUPERSEDED && ps != PIECE_MOVING) continue;
    s.move = {true, address, ps == PIECE_SUPERSEDED ? PIECE_SUPERSEDED : PIECE_VALID, false};
    piece_state_set(address, PIECE_MOVING);
    std::uint32_t live = PMM_PIECE_HEADER + p.length;
    std::uint32_t to = page_base(target) + s.pages[target].wpos;
    std::uint8_t h[PMM_PIECE_HEADER];
    std::memcpy(h, bytes(address, PMM_PIECE_HEADER), PMM_PIECE_HEADER);
    h[0] = 0xFE;
    store_le16(h + 10, static_cast<std::uint16_t>(s.pages[target].wpos + live));
    put8(to, 0xFE);
    flash_write(to, h, PMM_PIECE_HEADER);
    piece_state_set(to, PIECE_HEADER_DONE);
    s.pages[target].wpos += live;
    // Between steps a caller may delete or supersede the source (flag bits only, noted in
    // s.move); its bytes stay as they are.
    write_stepped(to + PMM_PIECE_HEADER, bytes(p.data(), p.length), p.length, true);
    if (s.move.deleted) {
      piece_state_set(to, PIECE_DELETED);
      s.pages[target].dead += live;
    } else {
      piece_state_set(to, PIECE_VALID);
      if (s.move.logical == PIECE_SUPERSEDED) piece_state_set(to, PIECE_SUPERSEDED);
      s.move.active = false;
      relocate(p, to);
      piece_state_set(address, PIECE_DELETED);
    }
    s.move.active = false;
  }
  flash_sector_state_advance(ts, SECTOR_ACTIVE);
  flash_sector_state_advance(os, SECTOR_ERASE_REQUESTED);
  s.pages[old].requested = false;
  FlashDevice& d = flash_device(FLASH_DEVICE_PLAIN);
  if (s.pages[old].pins == 0) {
    flash_sector_erase(os);
    s.pages[old] = {0, kFirstOffset, 0, false, false};
  } else {
    s.pages[old].erase_when_unpinned = true;
  }
  if (d.spare_page == target) d.spare_page = page_state(old) == SECTOR_SPARE ? old : FLASH_NO_PAGE;
  if (d.current_page == old) d.current_page = target;
  ++s.compactions;
  s.compacting = false;
  pmm_compaction_request(target);
  return true;
}

}  // namespace

bool pmm_compact_requested() {
  bool all = true;
  for (std::uint16_t p = 0; p < kPages; ++p)
    if (s.pages[p].requested && !compact_page(p)) all = false;
  return all;
}

bool pmm_compact_now() {
  if (s.compacting) return false;
  // A page whose request found task 11's ring full is flagged here too.
  for (std::uint16_t p = 0; p < kPages; ++p)
    if (page_state(p) == SECTOR_ACTIVE && s.pages[p].dead > page_free(p)) s.pages[p].requested = true;
  const std::uint32_t before = s.compactions;
  pmm_compact_requested();
  return s.compactions != before;
}

void pmm_compact_startup() {
  for (std::uint16_t p = 0; p < kPages; ++p)
    if (page_state(p) == SECTOR_COMPACTING) s.pages[p].requested = true;
  for (std::uint16_t p = 0; p < kPages; ++p) pmm_compaction_request(p);
}

// Task 11. A request only flags its page; every round compacts all flagged pages, so a request
// that arrives while the task waits is never lost.
void pmm_compact_task() {
  pmm_busy_byte() |= kCompactBusy;
  os_sem_take(OS_SEM_PMM);
  pmm_compact_startup();
  os_sem_give(OS_SEM_PMM);
  for (;;) {
    os_sem_take(OS_SEM_PMM);
    bool finished = pmm_compact_requested();
    os_sem_give(OS_SEM_PMM);
    if (!finished) {
      // Nothing is half done while it waits, so the shutdown need not wait for it.
      pmm_busy_byte() &= static_cast<std::uint8_t>(~kCompactBusy);
      os_timer_start(PMM_COMPACT_TIMER, PMM_COMPACT_RETRY_TICKS);
      for (;;) {
        OsMessage m = os_msg_receive();
        if (m == os_timer_table()[PMM_COMPACT_TIMER].expiry) break;
        os_mem_free(reinterpret_cast<void*>(m));
      }
      pmm_busy_byte() |= kCompactBusy;
      continue;
    }
    if (os_msg_count() == 0) pmm_busy_byte() &= static_cast<std::uint8_t>(~kCompactBusy);
    OsMessage m = os_msg_receive();
    pmm_busy_byte() |= kCompactBusy;
    if (is_block(m)) os_mem_free(reinterpret_cast<void*>(m));
  }
}
