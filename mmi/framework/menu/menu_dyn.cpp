// Run-time list menus: 12 headers over a pool of 80 items linked by 1-based indexes; the
// first item of a list is its title. UI task.
#include "mmi/framework/menu/menu.h"
#include "platform/kernel/os_mem.h"

DynMenuState DynMenu;

namespace {

constexpr std::uint32_t kTitleSoftkeys = 17;
constexpr std::uint8_t kTitleFlags = 17;

DynMenuItem* pool_at(std::uint8_t index) {
  return index >= 1 && index <= MENU_DYN_ITEMS ? &DynMenu.pool[index - 1u] : nullptr;
}

std::uint8_t pool_take() {
  for (std::size_t i = 0; i < MENU_DYN_ITEMS; ++i)
    if (DynMenu.pool[i].in_use == 0) return static_cast<std::uint8_t>(i + 1);
  return 0;
}

// Item n of a list by walking n links from its title; 0 for n beyond the list.
std::uint8_t index_of(const DynMenuHeader& h, std::uint8_t n) {
  if (n > h.count) return 0;
  std::uint8_t index = h.first;
  // The walk is bounded by the pool: a broken chain ends it.
  for (std::uint8_t i = 0; i < n && index != 0; ++i) {
    const DynMenuItem* item = pool_at(index);
    index = item != nullptr ? item->next : 0;
  }
  return index;
}

DynMenuHeader* menu_dyn_header_free() {
  for (DynMenuHeader& h : DynMenu.headers)
    if (h.id == 0) return &h;
  return nullptr;
}

}  // namespace

DynMenuHeader* menu_dyn_header(std::uint8_t id) {
  if (id == 0) return nullptr;
  for (DynMenuHeader& h : DynMenu.headers)
    if (h.id == id) return &h;
  return nullptr;
}

bool menu_dyn_create(std::uint8_t id, std::uint8_t flags_a, std::uint8_t flags_b, std::uint8_t setting,
                     const std::uint8_t* title) {
  if (id == 0 || menu_dyn_header(id) != nullptr) return false;
  DynMenuHeader* h = menu_dyn_header_free();
  const std::uint8_t index = pool_take();
  if (h == nullptr || index == 0) return false;
  DynMenuItem& t = DynMenu.pool[index - 1u];
  t = {title, nullptr, nullptr, 0, MENU_NO_ICON, MENU_EVENT_NONE, kTitleSoftkeys, kTitleFlags, 1, 0};
  *h = {id, index, 0, flags_a, flags_b, setting};
  return true;
}

bool menu_dyn_item_add(std::uint8_t id, std::uint8_t position, const DynMenuItem& item) {
  DynMenuHeader* h = menu_dyn_header(id);
  if (h == nullptr || h->count == 0xFF) return false;
  const std::uint8_t index = pool_take();
  if (index == 0) return false;
  const std::uint8_t after = index_of(*h, position == 0 || position > h->count ? h->count : position);
  DynMenuItem* before = pool_at(after);
  if (before == nullptr) return false;
  DynMenuItem& added = DynMenu.pool[index - 1u];
  added = item;
  added.in_use = 1;
  added.next = before->next;
  before->next = index;
  ++h->count;
  return true;
}

void menu_dyn_item_remove(std::uint8_t id, std::uint8_t n) {
  DynMenuHeader* h = menu_dyn_header(id);
  if (h == nullptr || n == 0 || n > h->count) return;
  DynMenuItem* before = pool_at(index_of(*h, static_cast<std::uint8_t>(n - 1)));
  DynMenuItem* gone = pool_at(index_of(*h, n));
  if (before == nullptr || gone == nullptr) return;
  before->next = gone->next;
  *gone = DynMenuItem{};
  --h->count;
}

DynMenuItem* menu_dyn_item_get(std::uint8_t id, std::uint8_t n) {
  DynMenuHeader* h = menu_dyn_header(id);
  return h != nullptr ? pool_at(index_of(*h, n)) : nullptr;
}

void menu_dyn_delete(std::uint8_t id) {
  DynMenuHeader* h = menu_dyn_header(id);
  if (h == nullptr) return;
  std::uint8_t index = h->first;
  for (std::size_t guard = 0; index != 0 && guard < MENU_DYN_ITEMS; ++guard) {
    DynMenuItem* item = pool_at(index);
    if (item == nullptr) break;
    index = item->next;
    *item = DynMenuItem{};
  }
  *h = DynMenuHeader{};
}

void menu_dyn_delete_free(std::uint8_t id, std::uint8_t which) {
  DynMenuHeader* h = menu_dyn_header(id);
  if (h == nullptr) return;
  for (std::uint8_t n = 1; n <= h->count; ++n) {
    DynMenuItem* item = menu_dyn_item_get(id, n);
    if (item == nullptr) continue;
    // Each pointer is released once: it is cleared as it goes.
    void* data = const_cast<std::uint8_t*>(item->data);
    if ((which & 1) && data != nullptr) os_mem_free(data);
    if ((which & 2) && item->second != nullptr && !((which & 1) && item->second == data)) os_mem_free(item->second);
    if ((which & 4) && item->third != nullptr && !((which & 1) && item->third == data) &&
        !((which & 2) && item->third == item->second))
      os_mem_free(item->third);
    item->data = nullptr;
    item->second = item->third = nullptr;
  }
  menu_dyn_delete(id);
}

void menu_dyn_reset() { DynMenu = DynMenuState{}; }
