/*
 * Stores pictures in the slots of the persistent store and serves the PC link, which reads and
 * writes slot records in blocks of up to 850 bytes. A read is complete in itself, while a write
 * runs over several requests and keeps its progress in g_transfer, one entry per group. Blocks
 * must come in order from 0, and a block that is refused or fails drops the open record and
 * restarts the count. Answers leave through status and data_reply, which use the hooks when set
 * and the ddi's PC replies otherwise.
 */
#include "mmi/apps/pictures/picture_slots.h"

#include <array>
#include <cstring>

#include "mmi/framework/task/ui_event.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventStart = 1504;
constexpr std::uint8_t kGroupCount = 2;  // 128 and 129

// Progress of one group's PC write between requests. Block 0 fixes slot and blocks, and later
// blocks must repeat both; a default Transfer means that nothing is under way.
struct Transfer {
  std::uint8_t expected = 0;   // the next block index
  bool open = false;           // a record is being written
  std::uint8_t slot = 0;
  std::uint8_t blocks = 0;
};

PictureSlotHooks g_hooks;
std::array<Transfer, kGroupCount> g_transfer{};

void raise(std::uint16_t code, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}

void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// Without memory for the reply no answer goes out at all. Otherwise the receiver takes the reply
// over, so it is not freed here.
void status(std::uint8_t value) {
  auto* r = static_cast<PictureSlotStatusReply*>(os_mem_alloc(sizeof(PictureSlotStatusReply)));
  if (r == nullptr) return;
  r->status = value;
  if (g_hooks.status_reply != nullptr)
    g_hooks.status_reply(r);
  else
    pc_block_status_reply(r);
}

// Takes data over in every case: it travels with the reply, or is freed here when the reply cannot
// be allocated.
void data_reply(std::uint8_t* data, std::uint8_t blocks, std::uint16_t length) {
  auto* r = static_cast<PictureSlotDataReply*>(os_mem_alloc(sizeof(PictureSlotDataReply)));
  if (r == nullptr) {
    if (data != nullptr) os_mem_free(data);
    return;
  }
  r->data = data;
  r->blocks = blocks;
  r->length = length;
  if (g_hooks.data_reply != nullptr)
    g_hooks.data_reply(r);
  else
    pc_block_data_reply(r);
}

void read_block(std::uint8_t group, std::uint8_t slot, std::uint8_t block) {
  if (slot >= PICTURE_STORE_SLOTS) return status(PICTURE_SLOT_REFUSED);
  std::uint32_t size = 0;
  const PmmResult r = pmm_record_size(group, slot, &size);
  // An absent record is no error to the PC: it reads as one block of length 0.
  if (r == PMM_ERR_ABSENT) return data_reply(nullptr, 1, 0);
  if (r != PMM_OK) return status(PICTURE_SLOT_ERROR);
  // Rounded up: 1,700 bytes make 2 blocks and 900 bytes also make 2. An empty record makes 0
  // blocks, so even block 0 is refused below.
  const std::uint32_t blocks = (size + PICTURE_SLOT_BLOCK - 1) / PICTURE_SLOT_BLOCK;
  if (block >= blocks || blocks > 0xFF) return status(PICTURE_SLOT_REFUSED);
  const std::uint32_t at = block * static_cast<std::uint32_t>(PICTURE_SLOT_BLOCK);
  // The last block carries only the rest: block 1 of a 900-byte record starts at 850 and holds 50
  // bytes. The block check above keeps size - at above 0.
  const std::uint32_t n = std::min<std::uint32_t>(PICTURE_SLOT_BLOCK, size - at);
  auto* data = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (data == nullptr) return status(PICTURE_SLOT_ERROR);
  if (pmm_record_read(group, slot, at, static_cast<std::int32_t>(n), data) != PMM_OK) {
    os_mem_free(data);
    return status(PICTURE_SLOT_ERROR);
  }
  data_reply(data, static_cast<std::uint8_t>(blocks), static_cast<std::uint16_t>(n));
}

// A refused or failed transfer: the counter restarts and a half-written record is dropped.
void transfer_end(std::uint8_t group, Transfer& t, std::uint8_t answer) {
  if (t.open) {
    std::uint8_t ticket = 0;
    pmm_record_delete(group, t.slot, &ticket);
  }
  t = Transfer{};
  status(answer);
}

void write_block(std::uint8_t group, Transfer& t, const PictureSlotRequest& q, std::uint8_t* data) {
  const std::size_t length = static_cast<std::size_t>(q.length_high) << 8 | q.length_low;
  if (data == nullptr) {
    if (q.slot >= PICTURE_STORE_SLOTS) return transfer_end(group, t, PICTURE_SLOT_REFUSED);
    std::uint8_t ticket = 0;
    // Only the user group really deletes; the other group is answered as done with its record
    // untouched. Deleting an absent record also counts as done.
    const PmmResult r = group == PICTURE_STORE_GROUP_USER ? pmm_record_delete(group, q.slot, &ticket) : PMM_OK;
    return status(r == PMM_OK || r == PMM_ERR_ABSENT ? PICTURE_SLOT_DONE : PICTURE_SLOT_ERROR);
  }
  // Checked before anything is written: the slot, the order, a block that fits its request,
  // and a total no slot record may exceed.
  const bool in_order = q.block == t.expected && (q.block == 0 || (t.open && q.slot == t.slot && q.blocks == t.blocks));
  // The total is judged by whole blocks, as the last block's length is not known yet. The added
  // 849 lets the largest record's short last block through: 5 blocks (4,250 bytes) pass, 6 (5,100)
  // do not.
  const bool fits = q.blocks != 0 && q.block < q.blocks && length != 0 && length <= PICTURE_SLOT_BLOCK &&
                    static_cast<std::size_t>(q.blocks) * PICTURE_SLOT_BLOCK <= PICTURE_SLOT_RECORD_MAX + PICTURE_SLOT_BLOCK - 1;
  if (q.slot >= PICTURE_STORE_SLOTS || !in_order || !fits) {
    os_mem_free(data);
    return transfer_end(group, t, PICTURE_SLOT_REFUSED);
  }
  std::uint8_t ticket = 0;
  if (q.block == 0) {
    // Opened for the upper bound, for example 2,550 bytes for 3 blocks, even if the last block
    // turns out shorter.
    if (pmm_record_write_open(group, q.slot, static_cast<std::uint32_t>(q.blocks * PICTURE_SLOT_BLOCK), &ticket) != PMM_OK) {
      os_mem_free(data);
      return transfer_end(group, t, PICTURE_SLOT_ERROR);
    }
    t.open = true;
    t.slot = q.slot;
    t.blocks = q.blocks;
  }
  const bool last = q.block + 1 == q.blocks;
  // The record calls take the block over.
  const PmmResult r = last ? pmm_record_write_last(group, q.slot, data, static_cast<std::uint32_t>(length), &ticket)
                           : pmm_record_write_part(group, q.slot, data, static_cast<std::uint32_t>(length), &ticket);
  // The data is not freed on this path, since the record call has already taken it over.
  if (r != PMM_OK) return transfer_end(group, t, PICTURE_SLOT_ERROR);
  if (last) {
    t = Transfer{};
  } else {
    ++t.expected;
  }
  status(PICTURE_SLOT_DONE);
}

}  // namespace

void picture_slot_hooks_set(const PictureSlotHooks& hooks) { g_hooks = hooks; }

void picture_slot_reset() { g_transfer = {}; }

bool picture_slot_save(std::uint8_t* picture, std::size_t length, int slot, std::uint16_t value) {
  if (picture == nullptr) return false;
  int chosen = -1;
  bool replacing = false;
  if (slot >= PICTURE_SLOT_CHOSEN_BASE && slot < PICTURE_SLOT_CHOSEN_BASE + PICTURE_STORE_SLOTS) {
    chosen = slot - PICTURE_SLOT_CHOSEN_BASE;
    replacing = true;
  } else {
    // The first slot whose picture does not load counts as free. A loaded picture is a heap copy
    // made only for this test and is released at once.
    for (std::uint8_t n = 0; n < PICTURE_STORE_SLOTS && chosen < 0; ++n) {
      std::uint8_t* held = ui_picture_load(PICTURE_STORE_GROUP_USER, n);
      if (held == nullptr)
        chosen = n;
      else
        os_mem_free(held);
    }
  }
  const std::size_t size = PICTURE_SLOT_RECORD_HEADER + length;
  // The picture is released before the chooser starts, so the caller must hand it in again with
  // the chosen slot. An oversized picture fails without a note.
  if (chosen < 0 || size > PICTURE_SLOT_RECORD_MAX) {
    os_mem_free(picture);
    if (chosen < 0) {
      note(NOTE_KIND_ERROR, TEXT_SLOTS_FULL);
      raise(kEventStart, 3, APPL_PICTURE_SLOT_CHOOSE, static_cast<std::uintptr_t>(-1));
    }
    return false;
  }
  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (rec == nullptr) {
    os_mem_free(picture);
    return false;
  }
  // The value is stored low byte first, so 30 gives a record starting 30, 0, 0, 0, with the
  // picture from byte 4 on.
  store_le16(rec, value);
  rec[2] = rec[3] = 0;
  std::memcpy(rec + PICTURE_SLOT_RECORD_HEADER, picture, length);
  os_mem_free(picture);
  std::uint8_t ticket = 0;
  if (pmm_record_write(PICTURE_STORE_GROUP_USER, static_cast<std::uint16_t>(chosen), rec,
                       static_cast<std::uint32_t>(size), &ticket) != PMM_OK)
    return false;
  note(NOTE_KIND_SAVED, replacing ? TEXT_SLOT_REPLACED : TEXT_SLOT_SAVED);
  return true;
}

void picture_slot_read_block(std::uint8_t slot, std::uint8_t block) { read_block(PICTURE_STORE_GROUP_USER, slot, block); }
void picture_slot_read_block_saver(std::uint8_t slot, std::uint8_t block) {
  read_block(PICTURE_STORE_GROUP_SAVER, slot, block);
}
void picture_slot_write_block(const PictureSlotRequest& request, std::uint8_t* data) {
  write_block(PICTURE_STORE_GROUP_USER, g_transfer[0], request, data);
}
void picture_slot_write_block_saver(const PictureSlotRequest& request, std::uint8_t* data) {
  write_block(PICTURE_STORE_GROUP_SAVER, g_transfer[1], request, data);
}
