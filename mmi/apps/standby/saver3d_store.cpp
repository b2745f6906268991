/*
 * Keeps a gallery of items as pairs of persistent records, a header and its data, and counts a
 * slot as taken only when the header can be read and gives a valid size. Public reads pass through
 * saver3d_header_read, which first writes the factory items if header 0 is unreadable. An item's
 * data is written before its header, so a refused data write leaves no new header announcing it.
 * Items handed out are heap blocks that the caller returns through the matching free function.
 */
#include "mmi/apps/standby/saver3d_store.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kFactoryScene = SAVER3D_KIND_RENAMEABLE;
constexpr std::uint16_t kFactoryEffect = SAVER3D_KIND_RENAMEABLE | SAVER3D_KIND_EFFECT;
constexpr int kFactoryScenes = 3;
constexpr int kFirstEffectItem = 5;
constexpr std::uint8_t kFactoryEffects[4] = {4, 2, 3, 1};
constexpr char16_t kFactoryEffectName[] = u"ORVEL";
constexpr int kDownloadSlots = 7;  // a download never takes item 8

bool valid_index(int index) { return index >= 0 && index < SAVER3D_ITEMS; }
bool present(const Saver3dHeader& h) { return saver3d_size(h) >= 1 && saver3d_size(h) <= SAVER3D_DATA_MAX; }

// The raw read, without index or size checks. The factory test relies on it because
// saver3d_header_read would call that test again.
bool header_get(int index, Saver3dHeader* out) {
  return pmm_record_read(SAVER3D_GROUP, static_cast<std::uint16_t>(index), 0, static_cast<std::int32_t>(SAVER3D_HEADER_BYTES),
                         out->data()) == PMM_OK;
}

// A record write from a copy: the record call takes the block over.
bool put(std::uint16_t index, const std::uint8_t* bytes, std::size_t n) {
  // Callers pass local arrays or data they still own, so only a fresh block can be given away.
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (block == nullptr) return false;
  std::memcpy(block, bytes, n);
  std::uint8_t ticket = 0;
  return pmm_record_write(SAVER3D_GROUP, index, block, static_cast<std::uint32_t>(n), &ticket) == PMM_OK;
}

Saver3dHeader header_make(std::uint16_t kind, const char16_t* name, std::uint16_t size) {
  Saver3dHeader h{};
  store_le16(h.data(), kind);
  // Stops at the terminator or after 12 characters. ORVEL fills bytes 2 to 11 and the rest stays
  // zero; a full 12-character name ends at byte 25, right before the size, with no terminator.
  for (std::size_t i = 0; name != nullptr && name[i] != 0 && i < SAVER3D_NAME_CHARS; ++i)
    store_le16(h.data() + SAVER3D_NAME_AT + 2 * i, name[i]);
  store_le16(h.data() + SAVER3D_SIZE_AT, size);
  return h;
}

void factory_if_needed() {
  Saver3dHeader h;
  // Only a failed read counts: a header 0 with size 0 still reads, so it causes no rewrite. The
  // rewrite covers items 1-3 and 5-8 together, replacing whatever they held.
  if (!header_get(0, &h)) saver3d_defaults_write();
}

}  // namespace

std::uint16_t saver3d_kind(const Saver3dHeader& header) { return load_le16(header.data()); }
std::uint16_t saver3d_size(const Saver3dHeader& header) { return load_le16(header.data() + SAVER3D_SIZE_AT); }

bool saver3d_header_read(int index, Saver3dHeader* out) {
  if (!valid_index(index)) return false;
  factory_if_needed();
  return header_get(index, out) && present(*out);
}

Saver3dRecord* saver3d_item_read(int index) {
  Saver3dHeader h;
  if (!saver3d_header_read(index, &h)) return nullptr;
  const std::uint16_t size = saver3d_size(h);
  auto* r = static_cast<Saver3dRecord*>(os_mem_alloc(sizeof(Saver3dRecord)));
  auto* data = static_cast<std::uint8_t*>(os_mem_alloc(size));
  // The data record must hold at least the size the header gives.
  if (r == nullptr || data == nullptr ||
      pmm_record_read(SAVER3D_GROUP, static_cast<std::uint16_t>(index + SAVER3D_DATA_INDEX), 0, size, data) != PMM_OK) {
    // Either allocation may have failed alone, so each block is checked before it is freed.
    if (r != nullptr) os_mem_free(r);
    if (data != nullptr) os_mem_free(data);
    return nullptr;
  }
  r->header = h;
  r->data = data;
  return r;
}

void saver3d_record_free(Saver3dRecord* record) {
  if (record == nullptr) return;
  if (record->data != nullptr) os_mem_free(record->data);
  os_mem_free(record);
}

bool saver3d_item_write(const Saver3dRecord& record, int index) {
  if (!valid_index(index) || !present(record.header) || record.data == nullptr) return false;
  if (!put(static_cast<std::uint16_t>(index + SAVER3D_DATA_INDEX), record.data, saver3d_size(record.header))) return false;
  return saver3d_header_write(record.header, index);
}

bool saver3d_header_write(const Saver3dHeader& header, int index) {
  if (!valid_index(index)) return false;
  return put(static_cast<std::uint16_t>(index), header.data(), header.size());
}

void saver3d_item_delete(int n) {
  // Item n owns records n - 1 and n + 7, so item 4 is records 3 and 11.
  if (n < 1 || n >= SAVER3D_ITEMS) return;
  std::uint8_t ticket = 0;
  pmm_record_delete(SAVER3D_GROUP, static_cast<std::uint16_t>(n - 1), &ticket);
  pmm_record_delete(SAVER3D_GROUP, static_cast<std::uint16_t>(n + 7), &ticket);
}

void saver3d_defaults_write() {
  for (int i = 0; i < kFactoryScenes; ++i) {
    const Saver3dItem* scene = ss3d_default_item(i);
    // A built-in scene that is absent or of unfit size is skipped, and its slot keeps what it had.
    if (scene == nullptr || scene->length == 0 || scene->length > SAVER3D_DATA_MAX) continue;
    const Saver3dRecord r{header_make(kFactoryScene, nullptr, scene->length), scene->data};
    saver3d_item_write(r, i);
  }
  for (int i = 0; i < 4; ++i) {
    std::uint8_t effect = kFactoryEffects[i];
    // Pointing at a local byte is enough, since the write copies it. The first effect, 4, goes to
    // index 4, which is item 5.
    const Saver3dRecord r{header_make(kFactoryEffect, kFactoryEffectName, 1), &effect};
    saver3d_item_write(r, kFirstEffectItem - 1 + i);
  }
}

int saver3d_free_slot() {
  Saver3dHeader h;
  // An unreadable header and one with an invalid size both count as free, so a download may
  // overwrite such a slot.
  for (int index = 0; index < kDownloadSlots; ++index)
    if (!saver3d_header_read(index, &h)) return index;
  return -1;
}

Saver3dItem* saver3d_engine_item_get(int index) {
  Saver3dRecord* r = saver3d_item_read(index);
  if (r == nullptr) return nullptr;
  auto* item = static_cast<Saver3dItem*>(os_mem_alloc(sizeof(Saver3dItem)));
  if (item == nullptr) {
    saver3d_record_free(r);
    return nullptr;
  }
  std::memcpy(item->name.data(), r->header.data() + SAVER3D_NAME_AT, item->name.size());
  item->length = saver3d_size(r->header);
  item->data = r->data;  // now the item's
  // Frees only the outer block; saver3d_record_free would also release the data the item now
  // points to.
  os_mem_free(r);
  return item;
}

void saver3d_engine_item_free(Saver3dItem* item) {
  if (item == nullptr) return;
  if (item->data != nullptr) os_mem_free(item->data);
  os_mem_free(item);
}
