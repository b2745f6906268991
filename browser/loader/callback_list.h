// The small linked list the loaders, the adapter and the cache keep their pending work in.
// Nodes come from the phone heap; an item goes through the list's free function when its node
// goes. UI task only.
#pragma once

#include <cstdint>

struct CallbackNode {
  void* item;
  CallbackNode* next;
  std::uint16_t seq;
};

using CallbackFree = void (*)(void* item);
using CallbackOrder = int (*)(const void* a, const void* b);  // unused: every list is unordered
using CallbackMatch = bool (*)(const void* item, const void* key);

struct CallbackList {
  CallbackNode* head;
  CallbackFree free_item;  // may be null: items are left to their owner
  CallbackOrder order;
  CallbackMatch match;
  std::uint16_t count;
  std::uint16_t next_seq;
  CallbackNode* cursor;  // the node last returned; null before the first
  std::uint8_t ordered;
};

void callback_list_init(CallbackList* list, CallbackFree free_item, CallbackOrder order, CallbackMatch match,
                        std::uint8_t ordered);
// Appends item with the next sequence number; null when memory ran out (the item stays the caller's).
CallbackNode* callback_list_add(CallbackList* list, void* item);
bool callback_list_remove(CallbackList* list, const void* key);
bool callback_list_remove_seq(CallbackList* list, std::uint16_t seq);
CallbackNode* callback_list_find(CallbackList* list, const void* key);
CallbackNode* callback_list_find_next(CallbackList* list, const void* key);
void callback_list_clear(CallbackList* list);
void callback_list_rewind(CallbackList* list);
CallbackNode* callback_list_next(CallbackList* list);
