/*
 * Finds and runs the handler for a numbered message by walking message maps from a class up to the
 * root. A send reads the class from the start of the object and begins there; a super send begins
 * at the parent of the class it is given. The root's map supplies creation, deletion and class
 * queries as ordinary handlers, so a class can override them. Creation and deletion in turn send
 * OBJ_INIT and OBJ_DISPOSE through the same lookup.
 */
#include "platform/objects/object.h"

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_trace.h"

std::uint8_t g_object_trace = 0;

ObjWord Object_DefaultHandler(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 0; }
ObjWord Object_Nop(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 0; }

namespace {

// Both sides are masked, so a sent 0x30100 matches a stored 0x100. The nearest class wins, and
// within one map the earlier entry.
ObjHandler find_in_chain(const ClassDescriptor* cls, std::uint32_t id) {
  const std::uint32_t want = id & 0xFFFF;
  for (; cls; cls = cls->parent)
    for (const MessageMapEntry* e = cls->map; e && e->id != 0; ++e)
      if ((e->id & 0xFFFF) == want) return e->handler;
  return nullptr;
}

ObjHandler lookup_from(const ClassDescriptor* cls, std::uint32_t id) {
  if (ObjHandler h = find_in_chain(cls, id)) return h;
  // The catch-all is tried only after the whole chain failed by id, so a parent's own entry beats
  // a leaf's catch-all.
  if (ObjHandler h = find_in_chain(cls, OBJ_CATCH_ALL)) return h;
  return Object_DefaultHandler;
}

ObjWord root_is_kind_of(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  for (const ClassDescriptor* cls = object_class(self); cls; cls = cls->parent)
    if (obj_word(cls) == a) return 1;
  return 0;
}

// Exact id only: the whole argument against the whole stored id, so an entry stored with
// high bits set is not found; neither the catch-all nor the default handler counts.
ObjWord root_find_handler(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  for (const ClassDescriptor* cls = object_class(self); cls; cls = cls->parent)
    for (const MessageMapEntry* e = cls->map; e && e->id != 0; ++e)
      if (e->id == a && e->id != OBJ_CATCH_ALL)
        return reinterpret_cast<ObjWord>(e->handler);
  return 0;
}

ObjWord root_get_class(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return obj_word(object_class(self));
}

// Sent to a descriptor: self is the descriptor, whose class is itself.
ObjWord root_new(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  const ClassDescriptor* cls = object_class(self);
  void* storage = word_ptr<void>(a);
  if (!storage) {
    storage = os_mem_alloc(cls->instance_size);
    if (!storage) return 0;  // a refused size only; the waiting allocation never gives up
    if (g_object_trace) tarvix_printf("\n^N %x %s\n", static_cast<unsigned>(obj_word(storage)), cls->name);
  }
  // The class pointer has to be in place before OBJ_INIT, because the send reads it to find the
  // handler. The rest of the storage is not cleared here.
  std::memcpy(storage, &cls, sizeof cls);
  auto* object = static_cast<Object*>(storage);
  Object_Send(object, OBJ_INIT, a, b, c);
  return obj_word(object);
}

ObjWord root_init(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(self); }

// os_mem_free leaves static storage and storage that is not a heap block alone.
ObjWord root_delete(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  // Dispose comes first, while the storage still holds the class pointer that the send needs.
  Object_Send0(self, OBJ_DISPOSE);
  os_mem_free(self);
  return 0;
}

constexpr MessageMapEntry kRootMap[] = {
    {OBJ_IS_KIND_OF, root_is_kind_of}, {OBJ_FIND_HANDLER, root_find_handler},
    {OBJ_GET_CLASS, root_get_class},   {OBJ_NEW, root_new},
    {OBJ_INIT, root_init},             {OBJ_DELETE, root_delete},
    {OBJ_DISPOSE, Object_Nop},         {0, nullptr},
};

}  // namespace

const ClassDescriptor Object_Class = {&Object_Class, nullptr, kRootMap, 0, sizeof(Object),
                                      "Object (abstract)"};

ObjHandler Object_LookupHandler(const Object* object, std::uint32_t id) {
  return lookup_from(object_class(object), id);
}

ObjHandler Class_LookupSuperHandler(const ClassDescriptor* cls, std::uint32_t id) {
  // A null cls or the root class leaves an empty chain, which yields Object_DefaultHandler.
  return lookup_from(cls ? cls->parent : nullptr, id);
}

ObjWord Object_Send(Object* object, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return Object_LookupHandler(object, id)(object, id, a, b, c);
}

ObjWord Object_SendSuper(const ClassDescriptor* cls, Object* object, std::uint32_t id, ObjWord a,
                         ObjWord b, ObjWord c) {
  return Class_LookupSuperHandler(cls, id)(object, id, a, b, c);
}
