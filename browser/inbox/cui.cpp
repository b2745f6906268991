#include "browser/inbox/cui.h"

#include <iterator>

#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "platform/objects/zimlink.h"

namespace {

ConnLayer g_cui{};

// The MMI's shortcut applications post their message to resource 78, which lands here: it
// goes on to the subscribers as if sent through cui_send. The block is ours either way.
ObjWord on_recv(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  auto* m = word_ptr<std::uint8_t>(b);
  if (!m) return 0;
  if (static_cast<std::uint16_t>(c) >> 8 != CUI_RESOURCE || ComMgr_MessageSize(m) < 2) {
    ComMgr_FreeMessage(m);
    return 0;
  }
  ComMgr_SendToObject(self, m);
  return 0;
}

constexpr MessageMapEntry kMap[] = {{CL_RECV_MESSAGE, on_recv}, {0, nullptr}};

}  // namespace

const ClassDescriptor Cui_Class = {&Cui_Class, &ConnLayer_Class, kMap, static_cast<std::uint16_t>(std::size(kMap) - 1),
                                   sizeof(ConnLayer), "CUI"};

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
  g_cui.head.cls = &Cui_Class;
  return ComMgr_RegisterObject(&g_cui.head, object_id ? object_id : CUI_OBJECT_ID, resource ? resource : CUI_RESOURCE);
}
