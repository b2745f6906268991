#include "platform/objects/dlist.h"

#include <cstring>

namespace {

bool contains(const Dlist* list, const DlistNode* node) {
  for (const DlistNode* n = list->first; n; n = n->next)
    if (n == node) return true;
  return false;
}

bool matches(DlistNode* node, std::size_t offset, std::uint8_t width, std::uint32_t key) {
  const std::uint8_t* p = dlist_data(node) + offset;
  if (width <= 1) return p[0] == key;
  if (width == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v == key;
  }
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v == key;
}

DlistNode* search(DlistNode* from, std::size_t offset, std::uint8_t width, std::uint32_t key) {
  for (DlistNode* n = from; n; n = n->next)
    if (matches(n, offset, width, key)) return n;
  return nullptr;
}

}  // namespace

std::uint8_t dlist_push_front(Dlist* list, DlistNode* node) {
  if (!list || !node) return 0;
  node->prev = nullptr;
  node->next = list->first;
  if (list->first)
    list->first->prev = node;
  else
    list->last = node;
  list->first = node;
  return 1;
}

std::uint8_t dlist_push_back(Dlist* list, DlistNode* node) {
  if (!list || !node) return 0;
  node->next = nullptr;
  node->prev = list->last;
  if (list->last)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
  return 1;
}

std::uint8_t dlist_insert_after(Dlist* list, DlistNode* after, DlistNode* node) {
  if (!list || !after || !node || !contains(list, after)) return 0;
  node->prev = after;
  node->next = after->next;
  if (after->next)
    after->next->prev = node;
  else
    list->last = node;
  after->next = node;
  return 1;
}

std::uint8_t dlist_remove(Dlist* list, DlistNode* node) {
  if (!list || !node || !contains(list, node)) return 0;
  if (node->prev)
    node->prev->next = node->next;
  else
    list->first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->last = node->prev;
  node->next = node->prev = nullptr;
  return 1;
}

std::uint8_t dlist_find(const Dlist* list, std::size_t offset, std::uint8_t width, std::uint32_t key,
                        DlistNode** out) {
  if (!list || !out || !list->first) return 0;
  *out = search(list->first, offset, width, key);
  return *out ? 1 : 0;
}

std::uint8_t dlist_find_next(const Dlist* list, std::size_t offset, std::uint8_t width,
                             std::uint32_t key, DlistNode** cursor) {
  if (!list || !cursor) return 0;
  DlistNode* from = *cursor ? (*cursor)->next : list->first;
  *cursor = search(from, offset, width, key);
  return *cursor ? 1 : 0;
}
