// Message blocks of the object world; any task.
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"

std::uint8_t* ComMgr_AllocMessage(std::uint16_t size) {
  // The length field counts size + 2 in 16 bits: a larger payload cannot be described.
  if (size > 0xFFFF - 2) return nullptr;
  auto* h = static_cast<std::uint8_t*>(os_mem_alloc(std::size_t{size} + ZL_HEADER_SIZE));
  if (!h) return nullptr;
  std::memset(h, 0, 4);
  zl_set_length(h, static_cast<std::uint16_t>(size + 2));
  return zl_payload(h);
}

void ComMgr_FreeMessage(std::uint8_t* payload) {
  if (!payload) return;
  if (ComMgrRegistry* reg = ComMgr_Current(); reg && reg->delivering == payload) return;
  os_mem_free(zl_header(payload));
}

std::uint16_t ComMgr_MessageSize(const std::uint8_t* payload) {
  const std::uint16_t length = zl_length(zl_header(payload));
  return length < 2 ? 0 : static_cast<std::uint16_t>(length - 2);
}
