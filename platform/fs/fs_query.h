// Folder listings of the file store: the children (or the whole subtree) of a folder as an
// array of node ids, narrowed by a filter of predicate terms and sorted by one of the keys.
//
// Phone tasks (fiber thread).
#pragma once

#include <cstdint>

#include "platform/fs/fs_node.h"

// One filter term. Terms with combine 0 narrow the current alternative; combine 1 begins a
// new one; the result is the union of the alternatives.
struct FsFilterTerm {
  std::uint8_t combine;
  std::uint8_t predicate;  // 0-18
  std::uint8_t comparison;
  const void* argument;  // what the predicate compares with (a string, a 32-bit value, a byte...)
};
inline constexpr std::uint8_t FS_AND = 0, FS_OR = 1;
inline constexpr std::uint8_t FS_EQ = 0, FS_NE = 1, FS_LT = 2, FS_GT = 3;

inline constexpr std::uint8_t FS_PRED_NAME = 0, FS_PRED_KIND = 1, FS_PRED_SIZE = 2, FS_PRED_STAMP = 3,
                              FS_PRED_READ_ONLY = 4, FS_PRED_PROTECTED = 5, FS_PRED_LOCK = 6, FS_PRED_SPARE = 7,
                              FS_PRED_EXT_BYTE0 = 8, FS_PRED_EXT_WORD6 = 14, FS_PRED_EXT_STAMP = 18;

// Predicate answers: the node's value compared with the argument.
inline constexpr int FS_CMP_UNREADABLE = 0, FS_CMP_GREATER = 1, FS_CMP_EQUAL = 2, FS_CMP_SMALLER = 3;
int fs_pred(FsId id, std::uint8_t predicate, const void* argument);

// Sort keys: even keys descending, odd keys ascending, by name, size, kind word, sub-kind and
// time stamp; 10 the caller's comparator, 11 no sorting. Folders always come first and equal
// values fall back to the names, greater first.
inline constexpr std::uint8_t FS_SORT_NAME_DOWN = 0, FS_SORT_NAME_UP = 1, FS_SORT_SIZE_DOWN = 2,
                              FS_SORT_SIZE_UP = 3, FS_SORT_KIND_DOWN = 4, FS_SORT_KIND_UP = 5,
                              FS_SORT_SUBKIND_DOWN = 6, FS_SORT_SUBKIND_UP = 7, FS_SORT_TIME_DOWN = 8,
                              FS_SORT_TIME_UP = 9, FS_SORT_CALLER = 10, FS_SORT_NONE = 11;
// A comparator answers for the pair (earlier, later) as the predicates do: FS_CMP_GREATER when
// the earlier one's value is the greater, FS_CMP_EQUAL, FS_CMP_SMALLER, or FS_CMP_UNREADABLE.
using FsComparator = int (*)(FsId earlier, FsId later);

// ids: a new phone-heap array (null for none) that the caller frees with safe_free.
// Results: 1 (also for an empty result), 3 folder missing, 20 invalid id, 21 too deep, 0 a
// bad sort key.
FsResult fs_folder_query(FsId folder, bool subtree, std::uint32_t term_count, const FsFilterTerm* terms,
                         std::uint8_t sort_key, FsComparator comparator, std::uint32_t* count, FsId** ids);
FsResult fs_folder_list(FsId folder, std::uint8_t sort_key, FsComparator comparator, std::uint32_t* count,
                        FsId** ids);
// Children (with subtree: everything under the folder) whose kind word equals kind; -1 when
// the query fails.
std::int32_t fs_folder_count(FsId folder, bool subtree, std::uint32_t kind);
