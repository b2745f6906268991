// The three-dimensional screen-saver gallery in persistent group 140: item n (1-8) is header
// record n - 1 (28 bytes) and data record n + 7; the factory gallery; and the saver's view of
// an item for the 3D engine. UI task only.
//
// Header (little-endian): kind flags (bit 0 a text effect, bit 4 the name may be edited), the
// name as 12 UCS-2 characters, the data size, present only when 1 to 5000.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx3d/effects/ss3d.h"

inline constexpr std::uint8_t SAVER3D_GROUP = 140;
inline constexpr int SAVER3D_ITEMS = 8;
inline constexpr std::size_t SAVER3D_HEADER_BYTES = 28;
inline constexpr std::size_t SAVER3D_NAME_AT = 2, SAVER3D_SIZE_AT = 26;
inline constexpr std::size_t SAVER3D_NAME_CHARS = 12;
inline constexpr std::size_t SAVER3D_RENAME_CHARS = 10;  // what a rename keeps
inline constexpr std::uint16_t SAVER3D_DATA_MAX = 5000;
inline constexpr std::uint16_t SAVER3D_DATA_INDEX = 8;  // data record = header index + this
inline constexpr std::uint16_t SAVER3D_KIND_EFFECT = 0x01, SAVER3D_KIND_RENAMEABLE = 0x10;
// Item 4 stays free in the factory gallery, for a downloaded saver.
inline constexpr int SAVER3D_FREE_FACTORY_ITEM = 4;

using Saver3dHeader = std::array<std::uint8_t, SAVER3D_HEADER_BYTES>;

// An item as stored: its header and its data (phone heap); saver3d_record_free frees both.
struct Saver3dRecord {
  Saver3dHeader header;
  std::uint8_t* data;
};

std::uint16_t saver3d_kind(const Saver3dHeader& header);
std::uint16_t saver3d_size(const Saver3dHeader& header);

// The header of index 0-7, or false when the slot is free (no header, a size of 0 or above
// 5000). The first read of a gallery whose header 0 cannot be read writes the factory one.
bool saver3d_header_read(int index, Saver3dHeader* out);
// A new record with its data, or null.
Saver3dRecord* saver3d_item_read(int index);
void saver3d_record_free(Saver3dRecord* record);  // null is ignored
// Writes the data record, then the header; false (the header untouched) when the data write
// is refused or the header's size is not 1 to 5000. The record stays the caller's.
bool saver3d_item_write(const Saver3dRecord& record, int index);
bool saver3d_header_write(const Saver3dHeader& header, int index);
// Deletes item n (1-7); item 8 is never deleted.
void saver3d_item_delete(int n);
// The factory gallery: the built-in scenes as items 1-3, the text effects "ORVEL" as items
// 5-8 with effects 4, 2, 3 and 1; item 4 is left as it is.
void saver3d_defaults_write();
// The first free slot among indexes 0-6 for a downloaded saver, -1 when none is free.
int saver3d_free_slot();

// The 3D engine's view of index 0-7 (its item_get service): a new item, or null.
Saver3dItem* saver3d_engine_item_get(int index);
void saver3d_engine_item_free(Saver3dItem* item);
