/*
 * Carries message blocks from a sender object to a receiver object. Sending to a plain ConnLayer
 * puts the block into the calling task's queue, addressed by registry slots; sending to a CLProxy
 * fills in device and object ids and posts it. The class maps at the end choose between these
 * paths, and the derived proxy classes replace only the entries in which they differ. The send
 * handlers return 0 whatever happened, so a sender learns nothing of a dropped block.
 */
#include "platform/objects/conn_layer.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_router.h"

namespace {

// The defaults stand for a message without a sender: id 0, resource 0 and COMMGR_SLOT_ALL instead
// of a registry slot.
struct SenderAddress {
  std::uint8_t id = 0;
  std::uint8_t slot = COMMGR_SLOT_ALL;
  std::uint8_t resource = 0;
};

// A proxy's slot byte is its media, so a proxy sender travels in the local queue as the
// ComMgr itself.
SenderAddress sender_address(Object* sender) {
  SenderAddress s;
  if (!sender) return s;
  // Asks for the kind rather than comparing the class, so that the classes derived from CLProxy
  // count as proxies too.
  const bool proxy = Object_Send1(sender, OBJ_IS_KIND_OF, obj_word(&CLProxy_Class)) != 0;
  const auto* cl = obj_cast<ConnLayer>(sender);
  s.id = cl->object_id;
  s.resource = cl->resource;
  if (!proxy) s.slot = cl->slot;
  return s;
}

// Where the header's resource byte comes from: requests carry the receiver's resource, responses
// the sender's, and sends with a resource the caller's own value.
enum class Choice { kReceiver, kSender, kGiven };

std::uint8_t chosen(Choice choice, std::uint8_t receiver, const SenderAddress& sender, ObjWord given) {
  switch (choice) {
    case Choice::kReceiver: return receiver;
    case Choice::kSender: return sender.resource;
    // Only the low byte survives: a given 0x0123 becomes 0x23.
    default: return static_cast<std::uint8_t>(given);
  }
}

// The receiver lives in the calling task: into the local queue by registry slots.
ObjWord send_local(Object* self, Object* sender, std::uint8_t* payload, Choice choice, ObjWord given) {
  ComMgrRegistry* reg = ComMgr_Current();
  auto* rx = obj_cast<ConnLayer>(self);
  ComMgrEntry* entry = reg ? com_entry_of(reg, self) : nullptr;
  if (!entry) {  // not registered in this task: nobody would ever deliver it
    ComMgr_FreeMessage(payload);
    return 0;
  }
  const SenderAddress s = sender_address(sender);
  std::uint8_t* h = zl_header(payload);
  // Both ends live on this device, so the two device bytes are equal.
  h[ZL_RX_DEVICE] = h[ZL_TX_DEVICE] = com_own_device();
  h[ZL_RX_OBJECT] = rx->object_id;
  h[ZL_TX_OBJECT] = s.id;
  h[ZL_RESOURCE] = chosen(choice, rx->resource, s, given);
  // The trace has to come first: it sees object ids in the two object bytes, which the next lines
  // overwrite with slots.
  com_trace_hook(reg, COMMGR_TRACE_SEND, h);
  // The slot is the entry's index in the registry: the third entry gives 2.
  h[ZL_RX_OBJECT] = static_cast<std::uint8_t>(entry - reg->entries.data());
  h[ZL_TX_OBJECT] = s.slot;
  com_queue_local(reg, h);
  return 0;
}

// The receiver is addressed by the proxy's media, device and object id, so it needs no registry
// entry here. The sender goes out under its object id; its slot is not used.
ObjWord send_proxy(Object* self, Object* sender, std::uint8_t* payload, Choice choice, ObjWord given) {
  const auto* p = obj_cast<CLProxy>(self);
  const SenderAddress s = sender_address(sender);
  std::uint8_t* h = zl_header(payload);
  h[ZL_MEDIA] = p->media;
  h[ZL_RX_DEVICE] = p->device;
  h[ZL_TX_DEVICE] = com_own_device();
  h[ZL_RESOURCE] = chosen(choice, p->resource, s, given);
  h[ZL_RX_OBJECT] = p->object_id;
  h[ZL_TX_OBJECT] = s.id;
  // A task without a registry can still post; only the trace is left out.
  if (ComMgrRegistry* reg = ComMgr_Current()) com_trace_hook(reg, COMMGR_TRACE_SEND, h);
  ComMgr_Post(h);
  return 0;
}

ObjWord cl_send_req(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  return send_local(self, word_ptr<Object>(a), word_ptr<std::uint8_t>(b), Choice::kReceiver, 0);
}
ObjWord cl_send_resp(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  return send_local(self, word_ptr<Object>(a), word_ptr<std::uint8_t>(b), Choice::kSender, 0);
}
// Here b is the resource and c the payload, whereas the plain sends take the payload in b.
ObjWord cl_send_with_resource(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  return send_local(self, word_ptr<Object>(a), word_ptr<std::uint8_t>(c), Choice::kGiven, b);
}
// The reference is the object itself, not a copy, which is why CL_RELEASE_REF does nothing in this
// class's map.
ObjWord cl_get_ref(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(self); }
ObjWord cl_get_slot(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return obj_cast<ConnLayer>(self)->slot;
}
ObjWord cl_set_slot(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  obj_cast<ConnLayer>(self)->slot = static_cast<std::uint8_t>(a);
  return 0;
}
ObjWord cl_is_alive(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 1; }
// Device in the high byte, object id in the low one: device 2 with object 0x15 gives 0x0215.
ObjWord cl_get_address(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return ObjWord{com_own_device()} << 8 | obj_cast<ConnLayer>(self)->object_id;
}

ObjWord proxy_send_req(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  return send_proxy(self, word_ptr<Object>(a), word_ptr<std::uint8_t>(b), Choice::kReceiver, 0);
}
ObjWord proxy_send_resp(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  return send_proxy(self, word_ptr<Object>(a), word_ptr<std::uint8_t>(b), Choice::kSender, 0);
}
ObjWord proxy_send_with_resource(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  return send_proxy(self, word_ptr<Object>(a), word_ptr<std::uint8_t>(c), Choice::kGiven, b);
}
// A heap copy of class CLProxy, whatever the proxy's own class.
ObjWord proxy_get_ref(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  auto* copy = static_cast<CLProxy*>(os_mem_alloc(sizeof(CLProxy)));
  // Out of memory yields 0, so the caller must check the reference before using it.
  if (!copy) return 0;
  *copy = *obj_cast<CLProxy>(self);
  // The class decides how the copy is released. Had a copy of a CLProxyAuto kept its class,
  // CL_RELEASE_REF would do nothing and the heap block would leak. The copy also sends by
  // CLProxy's rules: one taken from a CLProxyMenu posts its responses.
  copy->head.cls = &CLProxy_Class;
  return obj_word(copy);
}
// Frees the proxy itself, so it must have come from os_mem_alloc and must not be touched
// afterwards.
ObjWord proxy_release_ref(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  os_mem_free(self);
  return 0;
}
ObjWord proxy_get_address(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  const auto* p = obj_cast<CLProxy>(self);
  return ObjWord{p->device} << 8 | p->object_id;
}

// Menu owners may live in this task or another: a local owner gets the block by slot.
ObjWord menu_send_resp(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const auto* p = obj_cast<CLProxy>(self);
  ComMgrRegistry* reg = ComMgr_Current();
  // The slot path needs a registry in this task and an owner on this device; otherwise the
  // response is posted like that of any proxy.
  if (reg && p->device == com_own_device()) {
    ComMgrEntry* entry = com_entry_by_id(reg, p->object_id);
    if (!entry) {
      ComMgr_CreateOnDemand(reg->creators, p->object_id, 0);
      // Looked up again because the creation may have registered the owner. If there is still no
      // entry, control falls through to the post below.
      entry = com_entry_by_id(reg, p->object_id);
    }
    if (entry) {
      const SenderAddress s = sender_address(word_ptr<Object>(a));
      std::uint8_t* h = zl_header(word_ptr<std::uint8_t>(b));
      h[ZL_RX_OBJECT] = static_cast<std::uint8_t>(entry - reg->entries.data());
      h[ZL_TX_OBJECT] = s.slot;
      // The sender's resource, the same choice proxy_send_resp makes.
      h[ZL_RESOURCE] = s.resource;
      com_queue_local(reg, h);
      return 0;
    }
  }
  return proxy_send_resp(self, id, a, b, c);
}

// Swallows requests and responses alike; freeing the block here keeps a discarded message from
// leaking.
ObjWord bucket_send(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  ComMgr_FreeMessage(word_ptr<std::uint8_t>(b));
  return 0;
}
ObjWord bucket_send_with_resource(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord c) {
  ComMgr_FreeMessage(word_ptr<std::uint8_t>(c));
  return 0;
}

constexpr MessageMapEntry kConnLayerMap[] = {
    {CL_SEND_REQ, cl_send_req},   {CL_SEND_RESP, cl_send_resp},
    {CL_SEND_WITH_RESOURCE, cl_send_with_resource},
    {CL_RECV_MESSAGE, Object_Nop}, {CL_GET_REF, cl_get_ref},
    {CL_RELEASE_REF, Object_Nop}, {CL_GET_SLOT, cl_get_slot},
    {CL_SET_SLOT, cl_set_slot},   {CL_IS_ALIVE, cl_is_alive},
    {CL_GET_ADDRESS, cl_get_address}, {CL_PHASE_CHANGE, Object_Nop},
    {0, nullptr}};
constexpr MessageMapEntry kProxyMap[] = {
    {CL_SEND_REQ, proxy_send_req},     {CL_SEND_RESP, proxy_send_resp},
    {CL_SEND_WITH_RESOURCE, proxy_send_with_resource},
    {CL_GET_REF, proxy_get_ref},       {CL_RELEASE_REF, proxy_release_ref},
    {CL_IS_ALIVE, cl_is_alive},        {CL_GET_ADDRESS, proxy_get_address},
    {0, nullptr}};
// Making the release a no-op lets code release any proxy alike without freeing one whose storage
// is not its own heap block.
constexpr MessageMapEntry kAutoMap[] = {{CL_RELEASE_REF, Object_Nop}, {0, nullptr}};
constexpr MessageMapEntry kMenuMap[] = {{CL_SEND_RESP, menu_send_resp}, {0, nullptr}};
constexpr MessageMapEntry kBucketMap[] = {{CL_SEND_REQ, bucket_send},
                                          {CL_SEND_RESP, bucket_send},
                                          {CL_SEND_WITH_RESOURCE, bucket_send_with_resource},
                                          {0, nullptr}};

}  // namespace

const ClassDescriptor ConnLayer_Class = {&ConnLayer_Class, &Object_Class, kConnLayerMap, 0,
                                         sizeof(ConnLayer), "ConnLayer"};
const ClassDescriptor CLProxy_Class = {&CLProxy_Class, &ConnLayer_Class, kProxyMap, 0,
                                       sizeof(CLProxy), "CLProxy"};
// The derived proxy classes keep CLProxy's size and add no fields, so proxy_get_ref can copy any
// of them as a CLProxy without losing data.
const ClassDescriptor CLProxyAuto_Class = {&CLProxyAuto_Class, &CLProxy_Class, kAutoMap, 0,
                                           sizeof(CLProxy), "CLProxyAuto"};
const ClassDescriptor CLProxyMenu_Class = {&CLProxyMenu_Class, &CLProxyAuto_Class, kMenuMap, 0,
                                           sizeof(CLProxy), "CLProxyMenu"};
const ClassDescriptor CLProxyBitBucket_Class = {&CLProxyBitBucket_Class, &CLProxyAuto_Class,
                                                kBucketMap, 0, sizeof(CLProxy), "CLProxyBitBucket"};
