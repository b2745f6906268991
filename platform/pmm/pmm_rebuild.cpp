// The PMM's start-up: the page scan and the rebuild of the RAM index from the piece headers,
// every one of which is checked before it is used.
#include <vector>

#include "platform/pmm/pmm_fatal.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_store_internal.h"

using namespace pmm_detail;

namespace {

// Checks a piece header read from a page file before anything relies on it.
bool piece_checked(std::uint32_t address, std::uint32_t page_end, PmmPieceHeader* p) {
  if (!pmm_piece_load(address, p)) return false;
  if (bytes(address + 4, 1)[0] != PIECE_MARKER) return false;
  // An end past the header also keeps the scan moving: each accepted piece advances it by at least
  // one header, so it cannot stay on the spot.
  if (p->end < address + PMM_PIECE_HEADER || p->end > page_end) return false;
  // A length of 0xFFFF marks a piece that was never closed and passes here; otherwise header and
  // data must fit, so a piece of 112 bytes holds at most 100 of data after its 12-byte header.
  if (p->length != 0xFFFF && PMM_PIECE_HEADER + p->length > p->size()) return false;
  if (p->next != PMM_NO_SLOT && p->next >= PMM_CONT_SLOTS) return false;
  // For a continuation piece the index is its slot number; this bound and the one on next keep the
  // rebuild's lookups inside its slot arrays.
  if (p->group == PMM_FRAG_GROUP) return p->index < PMM_CONT_SLOTS;
  std::uint8_t row = pmm_group_row(p->group);
  return row != PMM_NO_ROW && p->index < s.groups[row].max;
}

// What the scan remembers of a piece competing for one index entry or continuation slot; address 0
// means none found yet.
struct Candidate {
  std::uint32_t address;
  std::uint8_t state;
  bool on_compacting;
};

bool better(const Candidate& a, const Candidate& b) {
  int ra = a.state == PIECE_VALID ? 2 : 1, rb = b.state == PIECE_VALID ? 2 : 1;
  if (ra != rb) return ra > rb;
  // After a compaction was cut short the same piece can be on two pages; the copy outside the page
  // being emptied wins.
  if (a.on_compacting != b.on_compacting) return !a.on_compacting;
  return true;  // a was found later
}

void delete_piece_at_start(const PmmPieceHeader& p) {
  if (pmm_piece_state(p.flags) != PIECE_DELETED) piece_state_set(p.address, PIECE_DELETED);
  std::uint16_t page = page_of(p.address);
  // A valid piece's gap is already counted as dead.
  s.pages[page].dead += p.length == 0xFFFF ? p.size() : live_bytes(p);
}

// Works in three passes: the scan picks the best piece for each record and continuation slot, the
// chain walk enters complete records in the index, and the last loop deletes continuation pieces
// that no record claimed.
void pmm_index_rebuild() {
  std::vector<Candidate> firsts(PMM_INDEX_ENTRIES, Candidate{0, 0, false});
  std::array<Candidate, PMM_CONT_SLOTS> conts{};
  std::vector<PmmPieceHeader> losers;
  auto offer = [&](Candidate& slot, const Candidate& c, const PmmPieceHeader& p) {
    if (slot.address == 0 || better(c, slot)) {
      if (slot.address != 0) {
        PmmPieceHeader old;
        pmm_piece_load(slot.address, &old);
        losers.push_back(old);
      }
      slot = c;
    } else {
      losers.push_back(p);
    }
  };
  for (std::uint16_t page = 0; page < kPages; ++page) {
    std::uint16_t st = page_state(page);
    if (st != SECTOR_ACTIVE && st != SECTOR_COMPACTING) continue;
    PageState& ps = s.pages[page];
    std::uint32_t base = page_base(page), off = kFirstOffset;
    while (off + PMM_PIECE_HEADER <= kPage && bytes(base + off, 1)[0] != 0xFF) {
      PmmPieceHeader p;
      if (!piece_checked(base + off, base + kPage, &p)) {
        ps.dead += kPage - off;  // nothing after a broken header can be trusted
        off = kPage;
        break;
      }
      // Moved on before the state is looked at, because the continue below would otherwise read
      // the same piece again.
      off = p.end - base;
      std::uint8_t pst = pmm_piece_state(p.flags);
      // Superseded and moving pieces stay in the running, since the write or copy meant to replace
      // them may not have finished; a valid one still beats them.
      if (pst == PIECE_VALID || pst == PIECE_SUPERSEDED || pst == PIECE_MOVING) {
        if (p.length == 0xFFFF) {  // valid but never closed: cannot be
          delete_piece_at_start(p);
          continue;
        }
        ps.dead += p.size() - live_bytes(p);
        Candidate c{p.address, pst, st == SECTOR_COMPACTING};
        if (p.group == PMM_FRAG_GROUP)
          offer(conts[p.index], c, p);
        else
          offer(firsts[entry(pmm_group_row(p.group), p.index)], c, p);
      } else if (pst == PIECE_DELETED || pst == 0 || pst > PIECE_DELETED) {
        ps.dead += p.size();
      } else {
        delete_piece_at_start(p);  // a write, a queued write or a stream that never finished
      }
    }
    ps.wpos = off;
  }
  for (const PmmPieceHeader& p : losers) delete_piece_at_start(p);

  std::array<bool, PMM_CONT_SLOTS> claimed{};
  for (std::uint8_t row = 0; row < PMM_GROUPS; ++row) {
    PmmGroupState& g = s.groups[row];
    for (std::uint16_t index = 0; index < g.max; ++index) {
      Candidate& c = firsts[entry(row, index)];
      if (c.address == 0) continue;
      PmmPieceHeader p;
      pmm_piece_load(c.address, &p);
      std::array<std::uint8_t, kMaxPieces> chain{};
      std::size_t n = 0;
      bool broken = false;
      std::uint32_t total = p.length;
      for (std::uint8_t next = p.next; next != PMM_NO_SLOT;) {
        // A slot already claimed means that two records share it or that the chain loops: if slot
        // 5 names 5 as its next, the second visit finds claimed[5] set.
        if (claimed[next] || conts[next].address == 0 || n == chain.size()) {
          broken = true;
          break;
        }
        claimed[next] = true;
        chain[n++] = next;
        PmmPieceHeader q;
        pmm_piece_load(conts[next].address, &q);
        total += q.length;
        next = q.next;
      }
      if (broken) {
        delete_piece_at_start(p);
        // Only the slots this walk claimed are deleted, so a slot that stopped it because an
        // earlier record owns it stays intact.
        for (std::size_t i = 0; i < n; ++i) {
          PmmPieceHeader q;
          pmm_piece_load(conts[chain[i]].address, &q);
          delete_piece_at_start(q);
          conts[chain[i]].address = 0;
        }
        continue;
      }
      for (std::size_t i = 0; i < n; ++i) s.slots[chain[i]] = {true, conts[chain[i]].address, c.address};
      pmm_rec_set(row, index, REC_STORED, c.address);
      // One header per record whatever the number of pieces: 3,000 and 2,000 bytes count as 5,012.
      g.used += total + PMM_PIECE_HEADER;
      ++g.count;
    }
  }
  for (std::size_t i = 0; i < PMM_CONT_SLOTS; ++i)
    if (conts[i].address != 0 && !claimed[i]) {
      PmmPieceHeader q;
      pmm_piece_load(conts[i].address, &q);
      delete_piece_at_start(q);
    }
}

bool page_blank_after_header(std::uint16_t page) {
  const std::uint8_t* b = bytes(page_base(page), kPage);
  for (std::uint32_t i = kFirstOffset; i < kPage; ++i)
    if (b[i] != 0xFF) return false;
  return true;
}

// Counts the pages by state, promotes a lone receiving page (a compaction cut short; its pieces
// and those of the page it came from are sorted out by the rebuild) and chooses the spare page.
void pmm_scan_pages() {
  for (std::uint16_t p = 0; p < kPages; ++p) {
    s.pages[p] = {0, kFirstOffset, 0, false, false};
    std::uint16_t st = page_state(p);
    if (st == SECTOR_RECEIVING) flash_sector_state_advance(sector_of(p), SECTOR_ACTIVE);
    // Programming flash can only clear bits, so a spare page with leftover bytes cannot take new
    // pieces and is marked bad.
    if (st == SECTOR_SPARE && !page_blank_after_header(p)) flash_sector_state_advance(sector_of(p), SECTOR_BAD);
  }
  int counted = 0;
  for (std::uint16_t p = 0; p < kPages; ++p) {
    std::uint16_t st = page_state(p);
    counted += st == SECTOR_SPARE || st == SECTOR_ACTIVE || st == SECTOR_COMPACTING ||
               st == SECTOR_ERASE_REQUESTED || st == SECTOR_BAD || st == SECTOR_ERASING || st == 0;
  }
  if (counted != kPages) pmm_report_error("Internal Error in persistent storage");
  FlashDevice& d = flash_device(FLASH_DEVICE_PLAIN);
  d.spare_page = FLASH_NO_PAGE;
  for (std::uint16_t p = 0; p < kPages && d.spare_page == FLASH_NO_PAGE; ++p)
    if (page_state(p) == SECTOR_SPARE) d.spare_page = p;
  // A page still waiting for its erase is chosen only when no spare one exists; with neither,
  // FLASH_NO_PAGE stays.
  for (std::uint16_t p = 0; p < kPages && d.spare_page == FLASH_NO_PAGE; ++p)
    if (page_state(p) == SECTOR_ERASE_REQUESTED) d.spare_page = p;
  d.current_page = 0;
}

}  // namespace

// The order matters: the page scan first promotes a receiving page, so that the rebuild reads its
// pieces, and the group table must be filled before the rebuild uses its maxima as bounds and its
// bases to find index entries.
void pmm_store_init() {
  s = Store{};
  g_busy = 0;
  g_pending_count = 0;
  pmm_scan_pages();
  const auto& cfg = pmm_group_configs();
  std::uint16_t base = 0;
  for (std::size_t r = 0; r < PMM_GROUPS; ++r) {
    // With 10 fixed and 6 dynamic records, 0xFFFF becomes 16, and the next group's entries start
    // 16 further on.
    std::uint16_t max = cfg[r].max == 0xFFFF ? static_cast<std::uint16_t>(cfg[r].fixed + cfg[r].dynamic) : cfg[r].max;
    s.groups[r] = {max, base, 0, 0};
    base = static_cast<std::uint16_t>(base + max);
  }
  if (pmm_group_row(PMM_FRAG_GROUP) == PMM_NO_ROW) {
    pmm_fatal_error(20, "PMM Configuration Error: PMM_FRAG_GROUP not configured in!!!");
    return;
  }
  pmm_index_rebuild();
}
