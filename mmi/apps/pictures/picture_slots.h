// The picture slots: the six user pictures of persistent group 128 (the profiles' picture
// store, picture indexes 20-25), filled by the browser's picture viewer, and the PC link's
// block-wise reading and writing of the slot records of groups 128 and 129. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/profiles/picture_store.h"

inline constexpr std::size_t PICTURE_SLOT_BLOCK = 850;
// The largest slot record: a full 4,096-byte screen-saver picture and its record header. A
// PC write announcing more is refused before anything is opened.
inline constexpr std::size_t PICTURE_SLOT_RECORD_MAX = 4096 + PICTURE_STORE_HEADER;
inline constexpr std::size_t PICTURE_SLOT_RECORD_HEADER = 4;  // value, 2 reserved bytes
inline constexpr std::uint16_t PICTURE_SLOT_VALUE = 30;
// PC link status answers.
inline constexpr std::uint8_t PICTURE_SLOT_DONE = 133, PICTURE_SLOT_ERROR = 123, PICTURE_SLOT_REFUSED = 116;
// Notes and the slot chooser.
inline constexpr std::uint16_t TEXT_SLOT_REPLACED = 427, TEXT_SLOT_SAVED = 428, TEXT_SLOTS_FULL = 440;
inline constexpr std::uint16_t APPL_PICTURE_SLOT_CHOOSE = 220;
inline constexpr std::uint8_t NOTE_KIND_ERROR = 7, NOTE_KIND_SAVED = 37;
inline constexpr int PICTURE_SLOT_CHOSEN_BASE = 20;  // a chosen slot arrives as 20 + slot

// Stores a downloaded picture (the multi-frame picture the record holds behind its value and
// reserved bytes; taken over and freed) into the first free slot (slot -1) or the chosen one
// (20 + slot). With all six used nothing is stored: note 440 and the slot chooser. True when
// stored.
bool picture_slot_save(std::uint8_t* picture, std::size_t length, int slot, std::uint16_t value);

// The PC link's answers. A data reply's block belongs to the reply (released with it).
struct PictureSlotDataReply {
  std::uint8_t* data;  // phone heap, `length` bytes
  std::uint8_t blocks;
  std::uint16_t length;
};
struct PictureSlotStatusReply {
  std::uint8_t status;
};
// {slot, block count, block index, length high, length low}.
struct PictureSlotRequest {
  std::uint8_t slot;
  std::uint8_t blocks;
  std::uint8_t block;
  std::uint8_t length_high;
  std::uint8_t length_low;
};

void picture_slot_read_block(std::uint8_t slot, std::uint8_t block);        // group 128
void picture_slot_read_block_saver(std::uint8_t slot, std::uint8_t block);  // group 129
// data (the request's length bytes) is taken over and freed; null deletes the record
// (group 128 only).
void picture_slot_write_block(const PictureSlotRequest& request, std::uint8_t* data);
void picture_slot_write_block_saver(const PictureSlotRequest& request, std::uint8_t* data);

// Where the answers go; unset: the ddi's PC replies. Each takes its record over.
struct PictureSlotHooks {
  void (*data_reply)(PictureSlotDataReply* reply) = nullptr;
  void (*status_reply)(PictureSlotStatusReply* reply) = nullptr;
};
void picture_slot_hooks_set(const PictureSlotHooks& hooks);
// The expected-block counters back to 0 (tests and power-on).
void picture_slot_reset();
