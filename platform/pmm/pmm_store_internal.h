// Internals of the PMM flash store shared by its files (store, rebuild, writer, compaction):
// the RAM state and the helpers on pages and pieces. Nothing outside the PMM includes this.
//
// Phone fiber thread, with semaphore 12 held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/pmm/pmm_store.h"

namespace pmm_detail {

constexpr std::uint32_t kPage = FLASH_PMM_PAGE_SIZE;
constexpr std::uint16_t kPages = FLASH_PMM_PAGES;
constexpr std::uint32_t kFirstOffset = 32;
constexpr std::uint32_t kMinSplitFree = 13;  // a header and at least one data byte
// The most pieces one record may have: one per continuation slot plus the first.
constexpr std::size_t kMaxPieces = PMM_CONT_SLOTS + 1;

struct PageState {
  std::uint32_t dead;
  std::uint32_t wpos;  // offset in the page where the next piece goes
  std::uint16_t pins;
  bool requested;
  bool erase_when_unpinned;
};

struct ContSlot {
  bool used;
  std::uint32_t address;
  std::uint32_t first;
};

// The piece the compaction task is copying, and what callers did to it meanwhile.
struct Move {
  bool active;
  std::uint32_t source;
  std::uint8_t logical;
  bool deleted;
};

struct Store {
  std::array<PageState, kPages> pages;
  std::array<PmmGroupState, PMM_GROUPS> groups;
  std::array<std::uint16_t, PMM_INDEX_ENTRIES> word;    // state | page << 8
  std::array<std::uint16_t, PMM_INDEX_ENTRIES> offset;  // offset in the page, or the pending slot
  std::array<ContSlot, PMM_CONT_SLOTS> slots;
  std::array<PmmPendingSlot, PMM_PENDING_SLOTS> pending;
  std::array<PmmStreamSlot, PMM_STREAM_SLOTS> streams;
  Move move;
  bool compacting;  // a page is being compacted (its task may be between two steps)
  bool stopped;
  std::uint32_t compactions;
  std::array<OsMessage, PMM_PENDING_SLOTS> outbox;  // writer messages not yet posted
  std::size_t outbox_count;
};
extern Store s;
extern std::atomic<std::uint8_t> g_busy;
extern std::atomic<int> g_pending_count;

struct PlanPiece {
  std::uint16_t page;
  std::uint32_t offset;
  std::uint32_t length;
  std::uint8_t slot;  // continuation slot (PMM_NO_SLOT for the first piece)
};
struct Plan {
  std::size_t n = 0;
  std::array<PlanPiece, kMaxPieces> pieces;
  std::array<bool, kPages> bring_up{};
};


std::uint32_t page_base(std::uint16_t page);
std::uint16_t page_of(std::uint32_t address);
std::uint8_t sector_of(std::uint16_t page);
std::uint16_t page_state(std::uint16_t page);
std::uint32_t page_free(std::uint16_t page);
const std::uint8_t* bytes(std::uint32_t address, std::uint32_t length);
bool put8(std::uint32_t address, std::uint8_t v);
bool put16(std::uint32_t address, std::uint16_t v);
// Writes data in steps of at most PMM_SYNC_LIMIT bytes, letting others in between.
bool write_stepped(std::uint32_t address, const std::uint8_t* data, std::uint32_t length, bool yield);
// Clears a piece's state bit (noting it when the compaction is moving that piece).
bool piece_state_set(std::uint32_t address, std::uint8_t state);
// Bytes a piece holds that are no longer live once it is deleted.
std::uint32_t live_bytes(const PmmPieceHeader& p);
// Asks task 11 for a compaction when the page's dead bytes pass its free end.
void pmm_compaction_request(std::uint16_t page);
void spare_refresh();
void logical_set(std::uint16_t page, std::uint16_t logical);
// The spare-state page with the lowest erase count (the later one on a tie).
int pick_spare(const std::array<bool, kPages>& usable, bool allow_designated);
std::array<bool, kPages> spare_pages();
std::size_t free_slots();
// Where the pieces of a record of `length` bytes go; nothing is changed.
bool plan_pieces(std::uint32_t length, bool split, Plan* plan);
// Brings up pages, takes slots and writes every header in `state` (2 or 4). Returns the first
// piece's address, 0 on a flash failure.
std::uint32_t commit_plan(Plan* plan, std::uint8_t group, std::uint16_t index, std::uint8_t state, bool open_length);
std::size_t entry(std::uint8_t row, std::uint16_t index);

}  // namespace pmm_detail
