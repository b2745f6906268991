// The object framework: every class is a constant descriptor with a message map, every
// object begins with a pointer to its class, and behaviour is reached by sending a numbered
// message that runs the first handler found along the class chain.
//
// Dispatch is a plain call on the sender's task; objects have no locks.
#pragma once

#include <cstdint>
#include <cstring>

// Arguments and results of handlers: pointer-sized, since many carry object or block
// addresses.
using ObjWord = std::uintptr_t;

struct ClassDescriptor;

// The head every instance starts with. A class's instance struct has it as first member.
struct Object {
  const ClassDescriptor* cls;
};

using ObjHandler = ObjWord (*)(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c);

struct MessageMapEntry {
  std::uint32_t id;  // only the low 16 bits take part in lookup; 0 ends the map
  ObjHandler handler;
};

// First field `self`, so that a descriptor can stand where an object is expected.
struct ClassDescriptor {
  const ClassDescriptor* self;
  const ClassDescriptor* parent;  // none for the root
  const MessageMapEntry* map;
  std::uint16_t entry_count;      // informational; lookup ends at the id-0 entry
  std::uint16_t instance_size;    // bytes of an instance, class pointer included
  const char* name;
};

inline constexpr std::uint32_t OBJ_CATCH_ALL = 0xFFFF;

// Messages of the root class, answered by every object.
inline constexpr std::uint32_t OBJ_IS_KIND_OF = 0x2000;
inline constexpr std::uint32_t OBJ_FIND_HANDLER = 0x2001;
inline constexpr std::uint32_t OBJ_GET_CLASS = 0x2002;
inline constexpr std::uint32_t OBJ_NEW = 0x2003;
inline constexpr std::uint32_t OBJ_INIT = 0x2004;
inline constexpr std::uint32_t OBJ_DELETE = 0x2005;
inline constexpr std::uint32_t OBJ_DISPOSE = 0x2006;

// The root class "Object (abstract)".
extern const ClassDescriptor Object_Class;

// Debugging switch: when non-zero, OBJ_NEW traces every heap-allocated object. 0 at start.
extern std::uint8_t g_object_trace;

// The class of an object (read without assuming which struct the storage is).
inline const ClassDescriptor* object_class(const void* object) {
  const ClassDescriptor* cls;
  std::memcpy(&cls, object, sizeof cls);
  return cls;
}
// A descriptor used as the receiver of OBJ_NEW (its class is itself).
inline Object* Class_AsObject(const ClassDescriptor* cls) {
  return reinterpret_cast<Object*>(const_cast<ClassDescriptor*>(cls));
}
template <typename T>
T* obj_cast(Object* object) {
  return reinterpret_cast<T*>(object);
}
inline ObjWord obj_word(const void* p) { return reinterpret_cast<ObjWord>(p); }
template <typename T>
T* word_ptr(ObjWord w) {
  return reinterpret_cast<T*>(w);
}

ObjWord Object_DefaultHandler(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c);
ObjWord Object_Nop(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c);

// The lookups: own id along the chain, then the catch-all along the chain, then the default.
ObjHandler Object_LookupHandler(const Object* object, std::uint32_t id);
ObjHandler Class_LookupSuperHandler(const ClassDescriptor* cls, std::uint32_t id);

ObjWord Object_Send(Object* object, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c);
inline ObjWord Object_Send2(Object* object, std::uint32_t id, ObjWord a, ObjWord b) {
  return Object_Send(object, id, a, b, 0);
}
inline ObjWord Object_Send1(Object* object, std::uint32_t id, ObjWord a) {
  return Object_Send(object, id, a, 0, 0);
}
inline ObjWord Object_Send0(Object* object, std::uint32_t id) {
  return Object_Send(object, id, 0, 0, 0);
}
// Lookup starts at the parent of cls: a handler passes its own class to reach the inherited
// behaviour.
ObjWord Object_SendSuper(const ClassDescriptor* cls, Object* object, std::uint32_t id, ObjWord a,
                         ObjWord b, ObjWord c);

// Creation and deletion through the root class.
inline Object* Object_New(const ClassDescriptor* cls, void* storage = nullptr, ObjWord b = 0,
                          ObjWord c = 0) {
  return word_ptr<Object>(Object_Send(Class_AsObject(cls), OBJ_NEW, obj_word(storage), b, c));
}
inline void Object_Delete(Object* object) { Object_Send0(object, OBJ_DELETE); }
