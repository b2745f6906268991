// The file store's stdio-like interface on UCS-2 paths, with 8-bit and UTF-8 variants: the
// drives "/PMM" (persistent) and "/RAM" (lost at power-off) under the root "/".
// Results: 0 or a count for success, -1 (a null handle, 0 items) for failure.
//
// Phone tasks (fiber thread). The current folder is one for the whole phone; a handle belongs
// to the task that opened it.
#pragma once

#include <cstdint>

#include "platform/fs/fs_node.h"

inline constexpr std::uint16_t PMM_FILE_RANDOM = 23190;
inline constexpr std::uint16_t PMM_FILE_STREAM = 23192;  // write-once, of a size given at open
inline constexpr std::uint16_t PMM_DIR_FOLDER = 23190;
inline constexpr std::uint16_t PMM_DIR_DRIVES = 23191;

inline constexpr std::uint32_t PMM_CACHE_BYTES = 5120;
// Reads of fewer bytes than this past the cached range refill the cache; longer ones bypass it.
inline constexpr std::uint32_t PMM_CACHE_REFILL_BELOW = 2560;

// Open flags of a mode string.
inline constexpr std::uint8_t PMM_OPEN = 1, PMM_TRUNCATE = 2, PMM_CREATE = 4, PMM_APPEND = 8, PMM_CACHE = 0x10;
inline constexpr std::uint8_t PMM_MODE_INVALID = 0;
std::uint8_t pmm_mode_parse(const char* mode);

struct PmmFile {
  std::uint16_t kind;
  std::uint32_t position;
  std::uint32_t size;
  FsId node;
  std::uint8_t* cache;  // PMM_CACHE_BYTES, or null
  std::uint32_t cache_start;
  std::uint32_t cache_length;
};

// Attribute bits of a stat and of a listing entry.
inline constexpr std::uint32_t PMM_ATTR_FOLDER = 1, PMM_ATTR_ALWAYS = 2, PMM_ATTR_UNLOCKED = 4, PMM_ATTR_FILE = 8,
                               PMM_ATTR_PROTECTED = 16, PMM_ATTR_READ_ONLY = 32;
struct PmmStat {
  FsId node;
  std::uint32_t attributes;
  std::uint32_t size;
  std::uint32_t zero;
};

// Listing flags.
inline constexpr std::uint32_t PMM_DIR_FILES = 1, PMM_DIR_FOLDERS = 2, PMM_DIR_BY_TIME = 0x8000;
struct PmmDir {
  std::uint16_t kind;
  FsId* ids;  // phone heap, freed by pmm_closedir
  std::uint32_t count;
  std::uint32_t flags;
  std::uint32_t cursor;
  std::uint32_t attributes;  // the entry loaded last
  std::uint32_t size;
  Ucs2Char name[FS_NAME_MAX + 2];
};

// The outcome of resolving a path: the folder holding the last element (0 when an earlier
// element is missing; FS_ROOT for a drive), the last element's node (0 when it does not
// exist; FS_ROOT for "/") and its name.
struct PmmPath {
  FsId folder;
  FsId node;
  Ucs2Char name[FS_NAME_MAX + 2];
};
void pmm_path_resolve(const Ucs2Char* path, PmmPath* out);

PmmFile* pmm_fopen(const Ucs2Char* path, const char* mode);
PmmFile* pmm_fopen_size(const Ucs2Char* path, const char* mode, std::uint32_t size);
std::uint32_t pmm_fwrite(const void* data, std::uint32_t item_size, std::uint32_t count, PmmFile* file);
// data: a phone-heap block, taken over.
std::uint32_t pmm_fwrite_raw(void* data, std::uint32_t item_size, std::uint32_t count, PmmFile* file);
std::uint32_t pmm_fread(void* destination, std::uint32_t item_size, std::uint32_t count, PmmFile* file);
int pmm_fgetc(PmmFile* file);
int pmm_fseek(PmmFile* file, std::int32_t offset, int whence);
std::int32_t pmm_ftell(PmmFile* file);
int pmm_ftruncate(PmmFile* file, std::int32_t size);
int pmm_fclose(PmmFile* file);

int pmm_stat(const Ucs2Char* path, PmmStat* out);
int pmm_stat_node(FsId node, PmmStat* out);
int pmm_opendir(const Ucs2Char* path, std::uint32_t flags, PmmDir* dir);
int pmm_readdir(PmmDir* dir);
void pmm_closedir(PmmDir* dir);
std::int32_t pmm_dir_count(const Ucs2Char* path, std::uint32_t flags);
int pmm_mkdir(const Ucs2Char* path);
int pmm_remove(const Ucs2Char* path);
int pmm_rmdir(const Ucs2Char* path);
int pmm_chdir(const Ucs2Char* path);
int pmm_rename(const Ucs2Char* old_path, const Ucs2Char* new_path);
std::uint32_t pmm_path_free_space(const Ucs2Char* path);
std::uint32_t pmm_path_used(const Ucs2Char* path);

// Paths in the language package's 8-bit code page, and in UTF-8.
int pmm_stat8(const char* path, PmmStat* out);
PmmFile* pmm_fopen8(const char* path, const char* mode);
PmmFile* pmm_fopen_size8(const char* path, const char* mode, std::uint32_t size);
std::uint32_t pmm_free_space(const char* path);
PmmFile* pmm_fopen_utf8(const char* path, const char* mode);
int pmm_stat_utf8(const char* path, PmmStat* out);

// Power-up (idle task): the repair and the default folders, before the tasks that use the
// store are resumed.
void pmm_file_system_start();
// Power-on: the RAM drive, the list of open nodes and the current folder start afresh.
void pmm_file_system_reset();
FsId pmm_current_folder();
