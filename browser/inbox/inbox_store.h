// The service inbox in persistent memory (PMM group 125): record 0 the on/off byte, record 1
// the first item's index (little-endian, 0xFFFF: none), records 2 and up one item each, chained
// in arrival order. Item records: next index, unread flag, created and expiry dates (years
// big-endian), action, then href, text and si-id in UTF-16LE, each zero-ended.
// MMI task (fiber thread).
#pragma once

#include <cstdint>

#include "browser/inbox/inbox_item.h"

inline constexpr std::uint8_t INBOX_GROUP = 125;
inline constexpr std::uint16_t INBOX_ENABLED_RECORD = 0;
inline constexpr std::uint16_t INBOX_HEAD_RECORD = 1;
inline constexpr std::uint16_t INBOX_NONE = 0xFFFF;
inline constexpr std::uint16_t INBOX_ITEMS_MAX = 10;
inline constexpr std::uint32_t INBOX_ITEM_FIXED_BYTES = 20;
// The group holds 12 records at most: a longer chain walk is a damaged chain.
inline constexpr std::uint16_t INBOX_CHAIN_STEPS_MAX = 12;

enum : std::uint8_t {
  INBOX_OK = 0,
  INBOX_END = 1,  // no such item, or the end of the list
  INBOX_FULL = 2,
  INBOX_STORE_ERROR = 3,
};

std::uint8_t inbox_enabled_get(std::uint8_t* on);
std::uint8_t inbox_enabled_set(std::uint8_t on);
std::uint8_t inbox_head_get(std::uint16_t* index);
std::uint8_t inbox_head_set(std::uint16_t index);
// index in: an item; out: the one after it.
std::uint8_t inbox_next_get(std::uint16_t* index);
std::uint8_t inbox_count(std::uint16_t* count);
// Fills *out (strings new, empty ones null); out->index is the item's own index.
std::uint8_t inbox_item_read(InboxItem* out, std::uint16_t index);
// Keeps the stored next index.
std::uint8_t inbox_item_rewrite(std::uint16_t index, const InboxItem& item);
// Appends; strings over their limits are cut. *index (may be null) names the new record.
std::uint8_t inbox_item_add(const InboxItem& item, std::uint16_t* index = nullptr);
std::uint8_t inbox_item_delete(std::uint16_t index);
// Clears the group: no items, switched on.
std::uint8_t inbox_store_reset();
// At start-up: resets an empty group.
std::uint8_t inbox_store_init();

// The item record's bytes (for a check of the layout); a new phone-heap block, *length set.
std::uint8_t* inbox_item_encode(const InboxItem& item, std::uint16_t next, std::uint32_t* length);
