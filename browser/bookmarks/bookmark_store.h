// The browser's bookmarks in persistent memory (PMM group 15): a singly linked chain of
// records behind a head record, and the lock that keeps the bookmarks application, the
// receiver of pushed bookmarks and the host's settings server apart.
//
// Every record starts with the type byte 1, which readers skip. Record 0 holds the index of
// the first bookmark (0xFFFF: none); a bookmark record holds the index of the next one, the
// URL and the name, both UCS-2 with their terminators. Numbers and characters are stored
// little-endian. MMI task (fiber thread).
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t BOOKMARK_GROUP = 15;
inline constexpr std::uint8_t BOOKMARK_RECORD_TYPE = 1;
inline constexpr std::uint16_t BOOKMARK_HEAD_RECORD = 0;
inline constexpr std::uint16_t BOOKMARK_NONE = 0xFFFF;
inline constexpr std::uint16_t BOOKMARK_URL_MAX = 255;
inline constexpr std::uint16_t BOOKMARK_NAME_MAX = 50;
// The application offers no more than this many; the store itself sets no limit.
inline constexpr std::uint8_t BOOKMARK_LIST_MAX = 15;
// The group holds at most 16 records: a chain walk longer than that is a damaged chain.
inline constexpr std::uint16_t BOOKMARK_CHAIN_STEPS_MAX = 16;

// Results of the store calls.
enum : std::uint8_t {
  BOOKMARK_OK = 0,
  BOOKMARK_END = 1,        // not found, or the end of the chain
  BOOKMARK_NO_SPACE = 2,
  BOOKMARK_STORE_ERROR = 3,
};

// A bookmark in memory; both texts are phone-heap blocks the entry owns (never null).
struct BookmarkEntry {
  std::uint16_t next;
  Ucs2Char* url;
  Ucs2Char* name;
};

// At start-up: an empty or uncountable group gets a fresh head; the lock is freed.
std::uint8_t bookmark_store_init();
std::uint8_t bookmark_store_clear();
std::uint8_t bookmark_count(std::uint8_t* out);
std::uint8_t bookmark_first(std::uint16_t* index);
// index in: a bookmark; out: the one after it.
std::uint8_t bookmark_next(std::uint16_t* index);
std::uint8_t bookmark_at(std::uint16_t* index, std::uint16_t position);
std::uint8_t bookmark_position(std::uint16_t* position, std::uint16_t index);
// The record whose next is index; BOOKMARK_END when index is the first.
std::uint8_t bookmark_find_prev(std::uint16_t* out, std::uint16_t index);
std::uint8_t bookmark_last(std::uint16_t* out);
// A new entry in *out (the caller frees it with bookmark_entry_free).
std::uint8_t bookmark_read(BookmarkEntry** out, std::uint16_t index);
// Both take the entry over and free it on every path. *index (may be null) names the new record.
std::uint8_t bookmark_add(BookmarkEntry* entry, std::uint16_t* index = nullptr);
std::uint8_t bookmark_replace(std::uint16_t index, BookmarkEntry* entry);
std::uint8_t bookmark_delete(std::uint16_t index);

// Copies of both texts (null: empty).
BookmarkEntry* bookmark_make_entry(const Ucs2Char* url, const Ucs2Char* name);
void bookmark_entry_free(BookmarkEntry* entry);
// A new text: the name, or the URL when the name is empty, cut to n characters. Frees the entry.
Ucs2Char* bookmark_list_text(BookmarkEntry* entry, std::uint16_t n);

// 1 when the lock was free and is now held, 0 when it was held already.
std::uint8_t bookmark_lock_take();
void bookmark_lock_release();
