#include "mmi/apps/saver_gallery.h"

#include <array>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

Saver3dItem* saver_gallery_item_get(int index) {
  if (index < 0 || index >= SAVER_GALLERY_ITEMS) return nullptr;
  std::array<std::uint8_t, SAVER_GALLERY_HEADER_BYTES> header{};
  const auto at = static_cast<std::uint16_t>(index);
  if (pmm_record_read(SAVER_GALLERY_GROUP, at, 0, static_cast<std::int32_t>(header.size()), header.data()) != PMM_OK)
    return nullptr;
  const std::uint16_t size = load_le16(header.data() + SAVER_GALLERY_SIZE_OFFSET);
  if (size == 0 || size > SAVER_GALLERY_DATA_MAX) return nullptr;
  auto* item = static_cast<Saver3dItem*>(os_mem_alloc(sizeof(Saver3dItem)));
  auto* data = static_cast<std::uint8_t*>(os_mem_alloc(size));
  // The data record must hold at least the size the header gives.
  if (item == nullptr || data == nullptr ||
      pmm_record_read(SAVER_GALLERY_GROUP, static_cast<std::uint16_t>(at + SAVER_GALLERY_DATA_INDEX), 0, size, data) != PMM_OK) {
    if (item != nullptr) os_mem_free(item);
    if (data != nullptr) os_mem_free(data);
    return nullptr;
  }
  std::memcpy(item->name.data(), header.data() + SAVER_GALLERY_NAME_OFFSET, item->name.size());
  item->length = size;
  item->data = data;
  return item;
}

void saver_gallery_item_free(Saver3dItem* item) {
  if (item == nullptr) return;
  if (item->data != nullptr) os_mem_free(item->data);
  os_mem_free(item);
}
