#include "browser/inbox/cui.h"

#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"

namespace {
ConnLayer g_cui{};
}  // namespace

bool cui_send(std::uint8_t id) {
  Object* self = ComMgr_ObjectById(CUI_OBJECT_ID);
  if (!self) return false;
  std::uint8_t* m = ComMgr_AllocMessage(2);
  if (!m) return false;
  m[0] = 0;
  m[1] = id;
  return ComMgr_SendToObject(self, m) == 0;  // to the subscribers of 0x4E00 + id
}

int cui_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_cui = ConnLayer{};
  g_cui.head.cls = &ConnLayer_Class;
  return ComMgr_RegisterObject(&g_cui.head, object_id ? object_id : CUI_OBJECT_ID, resource ? resource : CUI_RESOURCE);
}
