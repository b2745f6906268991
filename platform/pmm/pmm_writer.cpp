// The PMM writer task (task 12): stores the records too long to be written within the
// caller's call, at most 700 bytes per hold of semaphore 12.
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_sem.h"
#include "port/byte_order.h"
#include "platform/pmm/pmm_fatal.h"
#include "platform/pmm/pmm_store_internal.h"
#include "platform/pmm/pmm_tasks.h"

using namespace pmm_detail;

namespace {

constexpr std::uint8_t kWriterBusy = 1;

bool overbooked() {
  std::uint64_t sum = PMM_SPACE_MARGIN;
  for (const PmmGroupConfig& g : pmm_group_configs()) sum += g.reservation;
  return sum > PMM_DEVICE_BYTES;
}

bool is_block(OsMessage m) { return m >= OS_MSG_CODE_LIMIT; }

}  // namespace

PmmResult pmm_write_queue(std::uint8_t row, std::uint16_t index, std::uint8_t* block, std::uint32_t length,
                          std::uint32_t previous, std::uint8_t ticket) {
  const PmmGroupConfig& cfg = pmm_group_configs()[row];
  std::size_t slot = 0;
  while (slot < s.pending.size() && s.pending[slot].used) ++slot;
  if (slot == s.pending.size()) return PMM_ERR_SPACE;
  Plan plan;
  if (!plan_pieces(length, cfg.split, &plan)) return PMM_ERR_SPACE;
  std::uint32_t old_length = previous ? pmm_chain_length(previous) : 0;
  auto* m = static_cast<std::uint8_t*>(os_mem_alloc(PMM_MSG_BYTES));
  if (!m) return PMM_ERR_SPACE;
  if (previous) pmm_chain_supersede(previous);
  std::uint32_t first = commit_plan(&plan, cfg.id, index, PIECE_RESERVED, false);
  if (!first) {
    os_mem_free(m);
    pmm_chain_delete(first);
    return PMM_ERR_FLASH;
  }
  s.pending[slot] = {true, block, length, first, previous, row, index};
  ++g_pending_count;
  PmmGroupState& g = s.groups[row];
  pmm_rec_set(row, index, REC_PENDING, slot);
  g.used += length + PMM_PIECE_HEADER;
  if (previous)
    g.used -= old_length + PMM_PIECE_HEADER;
  else
    ++g.count;
  std::memset(m, 0, PMM_MSG_BYTES);
  store_le16(m, page_of(first));
  store_le16(m + 2, index);
  m[4] = PMM_MSG_WRITE;
  m[5] = FLASH_DEVICE_PLAIN;
  m[6] = ticket;
  m[7] = row;
  m[8] = static_cast<std::uint8_t>(slot);
  s.outbox[s.outbox_count++] = reinterpret_cast<OsMessage>(m);  // one per pending slot: always room
  return PMM_OK;
}

void pmm_queued_write(std::size_t slot) {
  PmmPendingSlot& p = s.pending[slot];
  std::uint32_t pos = 0;
  std::array<std::uint16_t, kMaxPieces> touched{};
  std::size_t n = 0;
  bool ok = true;
  for (std::uint32_t a = p.first; a;) {
    PmmPieceHeader piece;
    if (!pmm_piece_load(a, &piece)) break;
    ok = ok && write_stepped(piece.data(), p.block + pos, piece.length, true);
    pos += piece.length;
    if (a != p.first) ok = ok && piece_state_set(a, PIECE_VALID);
    if (n < touched.size()) touched[n++] = page_of(a);
    a = pmm_piece_next(piece);
  }
  ok = ok && piece_state_set(p.first, PIECE_VALID);
  PmmGroupState& g = s.groups[p.row];
  if (ok) {
    pmm_rec_set(p.row, p.index, REC_STORED, p.first);
    if (p.previous) pmm_chain_delete(p.previous);
  } else {
    // The old version, if any, is what stays.
    pmm_chain_delete(p.first);
    g.used -= p.length + PMM_PIECE_HEADER;
    if (p.previous) {
      g.used += pmm_chain_length(p.previous) + PMM_PIECE_HEADER;
      pmm_rec_set(p.row, p.index, REC_STORED, p.previous);
    } else {
      --g.count;
      pmm_rec_set(p.row, p.index, REC_FREE, 0);
    }
  }
  os_mem_free(p.block);
  p = {};
  --g_pending_count;
  for (std::size_t i = 0; i < n; ++i) pmm_compaction_request(touched[i]);
}

void pmm_writer_message(OsMessage message) {
  auto* m = reinterpret_cast<std::uint8_t*>(message);
  if (m[4] == PMM_MSG_WRITE && m[8] < s.pending.size() && s.pending[m[8]].used) pmm_queued_write(m[8]);
  os_mem_free(m);
}

// Task 12.
void pmm_write_task() {
  os_sem_take(OS_SEM_PMM);
  bool bad = overbooked();
  os_sem_give(OS_SEM_PMM);
  if (bad) pmm_fatal_error(20, "PMM FATAL ERROR PMM overbooked! Reduce reservations or increase PMM pages.");
  for (;;) {
    OsMessage m = os_msg_receive();
    pmm_busy_byte() |= kWriterBusy;
    if (is_block(m)) {
      os_sem_take(OS_SEM_PMM);
      pmm_writer_message(m);  // frees the message
      os_sem_give(OS_SEM_PMM);
    }
    if (os_msg_count() == 0) pmm_busy_byte() &= static_cast<std::uint8_t>(~kWriterBusy);
  }
}

bool pmm_busy() {
  return pmm_busy_byte() != 0 || pmm_pending_any() || os_msg_pending(PMM_WRITE_TASK, false) != 0 ||
         os_msg_pending(PMM_COMPACT_TASK, false) != 0;
}
