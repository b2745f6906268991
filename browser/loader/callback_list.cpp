/*
 * Keeps a singly linked list in insertion order, with one cursor shared by the find and next
 * walks. Both removals and the clearing go through one unlink step, which moves the cursor back
 * when it stands on the node being removed, so an item can be removed in the middle of a walk. A
 * walk begins with rewind or find and goes on with next or find_next.
 */
#include "browser/loader/callback_list.h"

#include "platform/kernel/os_mem.h"

void callback_list_init(CallbackList* list, CallbackFree free_item, CallbackOrder order, CallbackMatch match,
                        std::uint8_t ordered) {
  *list = CallbackList{nullptr, free_item, order, match, 0, 0, nullptr, ordered};
}

CallbackNode* callback_list_add(CallbackList* list, void* item) {
  auto* node = static_cast<CallbackNode*>(os_mem_alloc(sizeof(CallbackNode)));
  if (!node) return nullptr;
  *node = CallbackNode{item, nullptr, list->next_seq++};
  // Ends at the last next field, or at head itself when the list is empty, so one store serves
  // both cases.
  CallbackNode** tail = &list->head;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  ++list->count;
  return node;
}

namespace {

// Unlinks and frees the node that *link points at; a cursor on it steps back to its predecessor
// so that a walk goes on with the node after it.
void unlink(CallbackList* list, CallbackNode** link, CallbackNode* before) {
  CallbackNode* node = *link;
  *link = node->next;
  // For the first node before is null, which the walks read as "start at head", and head is by now
  // the following node.
  if (list->cursor == node) list->cursor = before;
  if (list->free_item) list->free_item(node->item);
  os_mem_free(node);
  --list->count;
}

template <typename Pred>
bool remove_first(CallbackList* list, Pred pred) {
  CallbackNode* before = nullptr;
  for (CallbackNode** link = &list->head; *link; before = *link, link = &(*link)->next) {
    if (pred(*link)) {
      unlink(list, link, before);
      return true;
    }
  }
  return false;
}

}  // namespace

bool callback_list_remove(CallbackList* list, const void* key) {
  if (!list->match) return false;
  return remove_first(list, [&](CallbackNode* n) { return list->match(n->item, key); });
}

bool callback_list_remove_seq(CallbackList* list, std::uint16_t seq) {
  return remove_first(list, [&](CallbackNode* n) { return n->seq == seq; });
}

CallbackNode* callback_list_find(CallbackList* list, const void* key) {
  list->cursor = nullptr;
  return callback_list_find_next(list, key);
}

CallbackNode* callback_list_find_next(CallbackList* list, const void* key) {
  if (!list->match) return nullptr;
  for (CallbackNode* n = list->cursor ? list->cursor->next : list->head; n; n = n->next) {
    if (list->match(n->item, key)) {
      list->cursor = n;
      return n;
    }
  }
  // A miss leaves the cursor where it was, so a repeated call searches the same remainder again.
  return nullptr;
}

void callback_list_clear(CallbackList* list) {
  while (list->head) unlink(list, &list->head, nullptr);
  list->cursor = nullptr;
}

void callback_list_rewind(CallbackList* list) { list->cursor = nullptr; }

CallbackNode* callback_list_next(CallbackList* list) {
  CallbackNode* n = list->cursor ? list->cursor->next : list->head;
  // At the end the cursor stays on the last node, so an item appended later is still returned by
  // the next call.
  if (n) list->cursor = n;
  return n;
}
