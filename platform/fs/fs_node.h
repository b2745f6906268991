// The file store's tree: nodes (files and folders) kept as numbered blobs in two drives,
// the reference list that lets copies share one data blob, the node operations with their
// result codes, space checks, and the start-up repair and default folders.
//
// Phone tasks (fiber thread). Record and id blocks handed out are phone-heap blocks that the
// caller releases with safe_free; blocks handed in are taken over.
#pragma once

#include <array>
#include <cstdint>

#include "platform/fs/fs_backend.h"
#include "platform/lib/ucs2.h"

using FsId = std::uint32_t;
inline constexpr FsId FS_ROOT = 0x0FFFFFFF;  // above the drives; also "no node"
inline constexpr FsId FS_ID_MAX = 0x1FFFF;
inline constexpr std::uint8_t fs_id_area(FsId id) { return static_cast<std::uint8_t>(id >> 16); }
inline constexpr std::uint16_t fs_id_number(FsId id) { return static_cast<std::uint16_t>(id); }
inline constexpr FsId fs_id_make(std::uint8_t area, std::uint16_t number) { return FsId{area} << 16 | number; }

inline constexpr std::uint32_t FS_KIND_FILE = 1;
inline constexpr std::uint32_t FS_KIND_FOLDER = 2;

// Extension records after the node record: {32-bit total length, 32-bit key, data}.
inline constexpr std::uint32_t FS_EXT_HEAD = 8;
inline constexpr std::uint32_t FS_EXT_LISTING = 2;   // read by the listing filters
inline constexpr std::uint32_t FS_EXT_CHILDREN = 3;  // a folder's child ids
inline constexpr std::uint32_t FS_KEY_BLOB = 0;
inline constexpr std::uint32_t FS_KEY_NODE = 1;

// Result codes of the node operations.
using FsResult = std::uint8_t;
inline constexpr FsResult FS_FAIL = 0;
inline constexpr FsResult FS_OK = 1;
inline constexpr FsResult FS_NOT_FILE = 2;
inline constexpr FsResult FS_PARENT_MISSING = 3;
inline constexpr FsResult FS_NODE_MISSING = 4;
inline constexpr FsResult FS_NO_EXTENSION = 9;
inline constexpr FsResult FS_BAD_NAME = 10;
inline constexpr FsResult FS_OPEN = 13;
inline constexpr FsResult FS_LOCKED = 16;
inline constexpr FsResult FS_PROTECTED = 17;
inline constexpr FsResult FS_READ_ONLY = 18;
inline constexpr FsResult FS_CHILD_FAILED = 19;
inline constexpr FsResult FS_BAD_ID = 20;
inline constexpr FsResult FS_NO_SPACE = 21;
inline constexpr FsResult FS_PAST_END = 22;

// Recursive operations give up beyond this many children along the path being handled.
inline constexpr std::uint32_t FS_RECURSION_LIMIT = 100;

// The 232-byte node record at the start of every node blob, in its in-process form.
struct FsNode {
  std::array<Ucs2Char, FS_NAME_MAX + 1> name{};
  std::array<std::uint8_t, 8> stamp{};
  std::uint32_t size = 0;
  std::uint16_t data = 0;  // data blob number, while no_data is 0
  std::uint32_t kind = 0;  // low 16 bits 1 file, 2 folder; high 16 bits a sub-kind
  FsId parent = FS_ROOT;
  std::uint8_t read_only = 0;
  std::uint8_t protect = 0;
  std::uint8_t lock = 0;
  std::uint8_t spare = 0;
  std::uint8_t no_data = 1;
  bool is_folder() const { return (kind & 0xFFFF) == FS_KIND_FOLDER; }
  bool is_file() const { return (kind & 0xFFFF) == FS_KIND_FILE; }
};
void fs_node_encode(const FsNode& node, std::uint8_t* record);  // 232 bytes
void fs_node_decode(const std::uint8_t* record, FsNode* node);
void fs_node_name_set(FsNode* node, const Ucs2Char* name);  // cut at 99 characters
void fs_node_stamp(FsNode* node);

struct FsDrive {
  const char* name;
  FsId root;
  std::uint8_t area;
  bool copies_of_read_only;  // read-only nodes may be copied into it
};
inline constexpr std::size_t FS_DRIVES = 2;
const std::array<FsDrive, FS_DRIVES>& fs_drives();
inline constexpr FsId FS_PMM_ROOT = 0x10001;
inline constexpr FsId FS_RAM_ROOT = 0x00001;

// Exact UCS-2 comparison: <0, 0, >0.
int fs_name_compare(const Ucs2Char* a, const Ucs2Char* b);

// The list of open nodes: filled by the path interface's opens, emptied by its closes.
inline constexpr std::size_t FS_OPEN_SLOTS = 64;
bool fs_open_add(FsId id);  // false when every slot is taken
void fs_open_remove(FsId id);
bool fs_node_is_open(FsId id);
FsResult fs_node_access(FsId id);  // 13, 17, 16, 18 or 1 (4/20 for a missing or bad node)

// Nodes.
FsResult fs_node_read(FsId id, FsNode* node);  // the node record, size filled from its data
FsResult fs_node_get(FsId id, std::uint32_t key, std::uint8_t** record, std::uint32_t* length);
FsResult fs_node_blob_write(FsId id, std::uint32_t key, std::uint8_t* record, std::uint32_t length);
FsResult fs_node_blob_create(std::uint8_t area, std::uint8_t* blob, std::uint32_t length, FsId* id);
FsResult fs_child_add(FsId folder, FsId child);
FsResult fs_child_remove(FsId folder, FsId child);
FsResult fs_children_get(FsId folder, FsId** ids, std::uint32_t* count);

// `node` gives name and kind (and flags); size 0 and no data: no data blob; data: a data blob
// with it (taken over); no data but a size: an empty blob of that size for a write-once stream.
FsResult fs_file_create(FsId* id, FsId folder, const FsNode& node, std::uint32_t size, std::uint8_t* data);
FsResult fs_folder_create(FsId* id, FsId folder, const FsNode& node);
// Replaces `replaced` bytes at position with `given` bytes of data (taken over). The variant
// for an open handle's own writes leaves the open list out of the access check.
FsResult fs_file_write_at(FsId id, std::uint32_t position, std::uint32_t replaced, std::uint32_t given,
                          std::uint8_t* data);
FsResult fs_file_write_at_open(FsId id, std::uint32_t position, std::uint32_t replaced, std::uint32_t given,
                               std::uint8_t* data);
FsResult fs_file_append(FsId id, std::uint32_t length, std::uint8_t* data);  // length 0 closes
FsResult fs_file_read_at(FsId id, std::uint32_t position, std::uint32_t length, std::uint8_t* destination);
FsResult fs_node_rename(FsId id, const Ucs2Char* name);
FsResult fs_node_move(FsId id, FsId* new_id, FsId target);
FsResult fs_node_copy(FsId id, FsId* new_id, const Ucs2Char* name, FsId target);
FsResult fs_node_delete(FsId id);
FsResult fs_node_used(FsId id, std::uint32_t* bytes);
bool fs_name_is_new(FsId folder, const Ucs2Char* name);
// An unused name base + n in the folder (n from 1); false when none fits in 99 characters.
bool fs_default_name(FsId folder, const char* base, Ucs2Char* out);

std::uint32_t fs_area_free(std::uint8_t area);
bool fs_space_check(FsId target, std::uint32_t bytes);

// Start-up, in this order.
void fs_repair();
void fs_default_tree();
// Power-on of the file store: the RAM drive and the open list start empty.
void fs_power_on();
