// A minimal intrusive doubly linked list (the WAP stack's queues and tables). Nodes belong to
// the caller; these functions only link and search and never take or release memory.
// Every call answers 1 on success, 0 for a missing list or node or a node not found.
#pragma once

#include <cstddef>
#include <cstdint>

struct DlistNode {
  DlistNode* next;
  DlistNode* prev;
  // the caller's data follow
};

struct Dlist {
  DlistNode* first;
  DlistNode* last;
};

// The caller's data of a node: searches address them by a byte offset from here.
inline std::uint8_t* dlist_data(DlistNode* node) { return reinterpret_cast<std::uint8_t*>(node + 1); }

std::uint8_t dlist_push_front(Dlist* list, DlistNode* node);
std::uint8_t dlist_push_back(Dlist* list, DlistNode* node);
// `after` must be in the list (searched from the first node).
std::uint8_t dlist_insert_after(Dlist* list, DlistNode* after, DlistNode* node);
std::uint8_t dlist_remove(Dlist* list, DlistNode* node);
// width 0 or 1 compares a byte, 2 a 16-bit value, anything else a 32-bit value (machine order).
// Not found: out = none (an empty list leaves out alone).
std::uint8_t dlist_find(const Dlist* list, std::size_t offset, std::uint8_t width, std::uint32_t key,
                        DlistNode** out);
// Starts after *cursor (from the first node when it is none); not found clears the cursor.
std::uint8_t dlist_find_next(const Dlist* list, std::size_t offset, std::uint8_t width,
                             std::uint32_t key, DlistNode** cursor);
