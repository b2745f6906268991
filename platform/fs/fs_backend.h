// The file store's two storage areas behind one table of ten operations: area 0 (the "RAM"
// drive) keeps numbered blobs in phone-heap lists and loses them at power-off; area 1 (the
// "PMM" drive) keeps them as persistent records in groups 145 (nodes), 144 (file data) and
// 143 (the reference list). Every operation answers 1 for success and 0 for failure.
//
// Phone tasks (fiber thread); the PMM record calls underneath serialise on semaphore 12.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pmm/pmm_groups.h"

// Phone-heap blocks of the file store: a null block for size 0; a null block is ignored.
void* safe_alloc(std::size_t size);
void safe_free(void* block);

using FsBlobKind = std::uint8_t;
inline constexpr FsBlobKind FS_BLOB_NODE = 0;
inline constexpr FsBlobKind FS_BLOB_DATA = 1;
inline constexpr FsBlobKind FS_BLOB_REFS = 2;
inline constexpr std::size_t FS_BLOB_KINDS = 3;

inline constexpr std::uint8_t FS_AREA_RAM = 0;
inline constexpr std::uint8_t FS_AREA_PMM = 1;
inline constexpr std::size_t FS_AREAS = 2;

// Blob numbers: in/out of `next`, this value starts an iteration and marks its end.
inline constexpr std::uint16_t FS_BLOB_NONE = 0xFFFF;

// Area 0 holds at most this many bytes of file data (empty stream blobs count by capacity).
inline constexpr std::uint32_t FS_RAM_BUDGET = 1048576;
// Area 1: file data may fill group 144 up to this many bytes in use.
inline constexpr std::uint32_t FS_PMM_QUOTA = 184370;
inline constexpr std::uint8_t FS_PMM_GROUP_NODES = 145;
inline constexpr std::uint8_t FS_PMM_GROUP_DATA = 144;
inline constexpr std::uint8_t FS_PMM_GROUP_REFS = 143;
// Longer records are written as streams, which complete within the call.
inline constexpr std::uint32_t FS_PMM_IN_CALL = 688;

// The ten operations. Blocks passed as `data` are taken over (freed on every path).
struct FsBackend {
  int (*format)();
  int (*create)(FsBlobKind kind, std::uint16_t* number, void* data, std::uint32_t length);
  int (*create_empty)(FsBlobKind kind, std::uint16_t* number, std::uint32_t capacity);
  int (*write)(FsBlobKind kind, std::uint16_t number, void* data, std::uint32_t length);
  // Length 0 closes the blob's write-once stream.
  int (*append)(FsBlobKind kind, std::uint16_t number, void* data, std::uint32_t length);
  int (*read)(FsBlobKind kind, std::uint16_t number, void* destination, std::uint32_t offset, std::uint32_t length);
  int (*size)(FsBlobKind kind, std::uint16_t number, std::uint32_t* size);
  int (*remove)(FsBlobKind kind, std::uint16_t number);
  int (*next)(FsBlobKind kind, std::uint16_t* number);
  int (*free_space)(std::uint32_t* bytes);
};
// Null for an area other than 0 and 1.
const FsBackend* fs_backend(std::uint8_t area);

// Power-on: area 0 starts empty (its blocks went with the previous run's phone heap).
void fs_ram_reset();

// The record calls area 1 makes, the persistent memory manager's by default. A test replaces
// them to fail one call in turn.
struct FsRecordCalls {
  PmmResult (*add)(std::uint8_t group, void* data, std::uint32_t length, std::uint16_t* index, std::uint8_t* ticket);
  PmmResult (*write)(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket);
  PmmResult (*read)(std::uint8_t group, std::uint16_t index, std::uint32_t offset, std::int32_t length, void* destination);
  PmmResult (*remove)(std::uint8_t group, std::uint16_t index, std::uint8_t* ticket);
  PmmResult (*clear)(std::uint8_t group, std::uint8_t* ticket);
  PmmResult (*next)(std::uint8_t group, std::uint16_t* index);
  PmmResult (*size)(std::uint8_t group, std::uint16_t index, std::uint32_t* size);
  PmmResult (*used)(std::uint8_t group, std::uint32_t* bytes);
  PmmResult (*free)(std::uint8_t group, std::uint32_t* bytes);
  PmmResult (*add_open)(std::uint8_t group, std::uint32_t size, std::uint16_t* index, std::uint8_t* ticket);
  PmmResult (*write_open)(std::uint8_t group, std::uint16_t index, std::uint32_t size, std::uint8_t* ticket);
  PmmResult (*write_part)(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket);
  PmmResult (*write_last)(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket);
  PmmResult (*write_close)(std::uint8_t group, std::uint16_t index, std::uint8_t* ticket);
};
const FsRecordCalls& fs_record_calls_default();
void fs_record_calls_set(const FsRecordCalls* calls);  // null: the default

// Node blobs in area 1 are stored compacted (a 16-bit name length, the name, then the node
// record from byte 200 on). Exposed for the tests of the stored layout.
inline constexpr std::uint32_t FS_NODE_NAME_BYTES = 200;
inline constexpr std::uint32_t FS_NODE_RECORD_BYTES = 232;
inline constexpr std::uint16_t FS_NAME_MAX = 99;
