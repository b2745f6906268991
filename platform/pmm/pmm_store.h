// The PMM's flash store: records as chains of pieces in the eight PMM pages, the RAM index,
// the continuation, pending-write and stream slots, page choice, the start-up rebuild and the
// compaction of one page. Internal to the PMM: the record interface (pmm_record.h) and the
// two tasks (pmm_tasks.h) call it with semaphore 12 held.
//
// Phone fiber thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/os_ring.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_groups.h"

inline constexpr std::size_t PMM_PIECE_HEADER = 12;
inline constexpr std::uint8_t PIECE_MARKER = 0x55;
inline constexpr std::uint8_t PMM_NO_SLOT = 255;
// Records of up to this size with their header are written within the call; longer ones by
// the writer task, which also never copies more than this under one hold of semaphore 12.
inline constexpr std::uint32_t PMM_SYNC_LIMIT = 700;
inline constexpr std::size_t PMM_CONT_SLOTS = 32;
inline constexpr std::size_t PMM_PENDING_SLOTS = 31;
inline constexpr std::size_t PMM_STREAM_SLOTS = 30;
inline constexpr std::size_t PMM_READ_HANDLES = 255;
// Bytes the space accounting keeps back for piece headers of split records and page ends.
inline constexpr std::uint32_t PMM_SPACE_MARGIN = 5100;
inline constexpr std::uint32_t PMM_DEVICE_BYTES = (FLASH_PMM_PAGE_SIZE - 32) * (FLASH_PMM_PAGES - 1);

// Piece states: the highest cleared bit of the flags byte.
inline constexpr std::uint8_t PIECE_WRITING = 1;
inline constexpr std::uint8_t PIECE_HEADER_DONE = 2;
inline constexpr std::uint8_t PIECE_RESERVED = 4;
inline constexpr std::uint8_t PIECE_VALID = 8;
inline constexpr std::uint8_t PIECE_SUPERSEDED = 16;
inline constexpr std::uint8_t PIECE_MOVING = 32;
inline constexpr std::uint8_t PIECE_DELETED = 64;

// Record states of the RAM index (5 to 7 never occur here and read as absent).
using PmmRecordState = std::uint8_t;
inline constexpr PmmRecordState REC_FREE = 0;
inline constexpr PmmRecordState REC_STORED = 1;
inline constexpr PmmRecordState REC_PENDING = 2;
inline constexpr PmmRecordState REC_PINNED = 3;
inline constexpr PmmRecordState REC_STREAM = 4;

// Task message types (byte 4 of the 10-byte block).
inline constexpr std::uint8_t PMM_MSG_COMPACT = 1;
inline constexpr std::uint8_t PMM_MSG_WRITE = 2;
inline constexpr std::uint8_t PMM_MSG_STOP = 3;
inline constexpr std::size_t PMM_MSG_BYTES = 10;

struct PmmPieceHeader {
  std::uint32_t address;  // flash address of the header
  std::uint8_t flags;
  std::uint8_t group;
  std::uint16_t index;
  std::uint8_t next;
  std::uint16_t closed;   // 0xFFFF, 0 once a stream closed
  std::uint16_t length;   // 0xFFFF while a stream is open
  std::uint32_t end;      // flash address where the next header starts
  std::uint32_t size() const { return end - address; }
  std::uint32_t data() const { return address + PMM_PIECE_HEADER; }
};

struct PmmGroupState {
  std::uint16_t max;
  std::uint16_t base;  // first entry in the index arrays
  std::uint16_t count;
  std::uint32_t used;  // bytes: data + one header per record
};

struct PmmPendingSlot {
  bool used;
  std::uint8_t* block;
  std::uint32_t length;
  std::uint32_t first;  // first reserved piece
  std::uint32_t previous;  // the version it replaces, 0 for none
  std::uint8_t row;
  std::uint16_t index;
};

struct PmmStreamSlot {
  bool used;
  std::uint8_t row;
  std::uint16_t index;
  std::uint32_t first;
  std::uint32_t current;   // the piece being filled
  std::uint32_t in_piece;  // bytes written into it
  std::uint32_t declared;
  std::uint32_t written;
  std::uint32_t previous;
};

// Where the PMM's work for its tasks goes and how it lets others in. The kernel by default; a
// queue that the test drains by hand in tests.
struct PmmTaskLink {
  void (*to_writer)(OsMessage message);     // the waiting post to task 12
  bool (*to_compactor)(OsMessage message);  // the non-blocking post to task 11
  void (*pause)(bool paused);               // suspend or resume tasks 11 and 12
  void (*yield)();                          // give and retake semaphore 12 between steps
};
void pmm_task_link_set(const PmmTaskLink* link);  // null: the kernel
const PmmTaskLink& pmm_task_link();

// Start-up: page scan, group rows, index rebuild.
void pmm_store_init();
bool pmm_store_stopped();
void pmm_store_stop();

// Group rows and the index.
PmmGroupState& pmm_group(std::uint8_t row);
PmmRecordState pmm_rec_state(std::uint8_t row, std::uint16_t index);
std::uint32_t pmm_rec_address(std::uint8_t row, std::uint16_t index);  // first piece (stored, pinned, stream)
std::uint8_t pmm_rec_pending_slot(std::uint8_t row, std::uint16_t index);
void pmm_rec_set(std::uint8_t row, std::uint16_t index, std::uint8_t state, std::uint32_t address_or_slot);

// Pieces.
bool pmm_piece_load(std::uint32_t address, PmmPieceHeader* piece);
std::uint8_t pmm_piece_state(std::uint8_t flags);
std::uint32_t pmm_piece_next(const PmmPieceHeader& piece);  // address of the next piece, 0 at the end
std::uint32_t pmm_chain_length(std::uint32_t first);
// Copies bytes [offset, offset + length) of a stored chain.
bool pmm_chain_read(std::uint32_t first, std::uint32_t offset, std::uint32_t length, std::uint8_t* out);

// Space.
std::int64_t pmm_shared_space();
std::uint32_t pmm_group_free(std::uint8_t row);
bool pmm_page_find(std::uint32_t need, bool split);

// Writing. The data block stays the caller's.
PmmResult pmm_write_sync(std::uint8_t row, std::uint16_t index, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t previous);
PmmResult pmm_write_queue(std::uint8_t row, std::uint16_t index, std::uint8_t* block, std::uint32_t length,
                          std::uint32_t previous, std::uint8_t ticket);
PmmResult pmm_stream_open(std::uint8_t row, std::uint16_t index, std::uint32_t size, std::uint32_t previous);
PmmStreamSlot* pmm_stream_find(std::uint8_t row, std::uint16_t index);
PmmResult pmm_stream_write(PmmStreamSlot* stream, const std::uint8_t* data, std::uint32_t length);
PmmResult pmm_stream_close(PmmStreamSlot* stream);
void pmm_stream_abandon(PmmStreamSlot* stream);  // deletes the reserved pieces
PmmPendingSlot& pmm_pending(std::size_t slot);
bool pmm_pending_any();  // any thread
// Queued writes post to task 12 with the waiting send, which must not happen while holding
// semaphore 12 (the writer needs it to make room): the record calls post after giving it.
void pmm_outbox_flush();
// Marks a chain superseded or deleted (its bytes count as dead).
void pmm_chain_supersede(std::uint32_t first);
void pmm_chain_delete(std::uint32_t first);

// Background work.
void pmm_writer_message(OsMessage message);  // task 12: one message (freed here)
void pmm_queued_write(std::size_t slot);    // task 12: stores one pending write
// Task 11: compacts every requested page; false when some page must wait (no spare page, or
// a write in progress in it), to be retried later.
bool pmm_compact_requested();
void pmm_compact_startup();
// A writing call that found no room: compacts the requested pages itself, since task 11 is
// less urgent than most callers and never runs while one of them keeps writing. True when a
// page was compacted. Nothing while another compaction is between two of its steps.
bool pmm_compact_now();

// Pinned reads.
void pmm_page_pin(std::uint32_t address);
void pmm_page_unpin(std::uint32_t address);

// Busy byte and diagnostics.
std::atomic<std::uint8_t>& pmm_busy_byte();  // read by the shutdown on a shell thread
std::uint32_t pmm_page_dead(std::uint16_t page);
std::uint32_t pmm_page_free(std::uint16_t page);
std::uint32_t pmm_compactions();
std::size_t pmm_cont_slots_used();
