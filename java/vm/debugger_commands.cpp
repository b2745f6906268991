// The debugger's commands: every ID and length from the peer is checked before use, and a
// command the agent does not serve answers NOT_IMPLEMENTED.
#include <algorithm>
#include <cstring>

#include "java/vm/debugger.h"
#include "java/vm/debugger_agent.h"

namespace jvm::dbg {

using namespace kdwp;

void write_location(Writer& w, const Method* m, uint32_t pc) {
  w.u1(type_tag(m->owner));
  w.id(m->owner->id + 1);
  w.id(method_id(m));
  w.u8(pc);
}

namespace {

bool primitive(char sig) {
  switch (sig) {
    case 'B': case 'C': case 'S': case 'Z': case 'I': case 'J': case 'F': case 'D': return true;
  }
  return false;
}

// Writes a value of the type sig from slots (two for 'J'); tagged adds the type's tag.
// False when the slots do not hold that type.
bool write_value(Vm& vm, Writer& w, char sig, const Slot* s, bool tagged) {
  if (sig == 'J') {
    if (s[0].tag != T_LONG || s[1].tag != T_LONG2) return false;
    if (tagged) w.u1('J');
    w.u8(static_cast<uint64_t>(slot_long(s)));
    return true;
  }
  if (primitive(sig)) {
    if (s->tag != T_INT || sig == 'F' || sig == 'D') return false;
    if (tagged) w.u1(static_cast<uint8_t>(sig));
    int32_t v = s->v;
    switch (sig) {
      case 'B': w.u1(static_cast<uint8_t>(v)); break;
      case 'Z': w.u1(v != 0); break;
      case 'C': case 'S': w.u2(static_cast<uint16_t>(v)); break;
      default: w.u4(static_cast<uint32_t>(v)); break;
    }
    return true;
  }
  if (s->tag != T_REF) return false;
  Ref r = static_cast<Ref>(s->v);
  if (tagged) w.u1(object_tag(vm, r, sig));
  w.id(r);
  return true;
}

// A field's value as slots: statics in their class, instance fields in the object.
void field_slots(Vm& vm, const Field& f, Ref obj, Slot out[2]) {
  if (f.flags & ACC_STATIC) {
    out[0] = f.owner->statics[f.offset];
    out[1] = f.kind == 'J' ? f.owner->statics[f.offset + 1] : Slot{0, T_NONE};
    return;
  }
  const uint32_t* fw = words(vm, obj) + kObjHeader + f.offset;
  if (f.kind == 'J') {
    out[0] = {static_cast<int32_t>(fw[0]), T_LONG};
    out[1] = {static_cast<int32_t>(fw[1]), T_LONG2};
  } else {
    out[0] = {static_cast<int32_t>(fw[0]), f.kind == 'L' ? T_REF : T_INT};
  }
}

bool valid_ref_slot(Vm& vm, const Slot& s) {
  return s.tag != T_REF || s.v == 0 || object_ok(vm, static_cast<uint32_t>(s.v));
}

struct Ctx {
  Vm& vm;
  Reader& r;
  Writer& w;
};

// ---- VirtualMachine ----

uint16_t vm_version(Ctx& c) {
  c.w.str("KDWP agent of the Z7K4 CLDC 1.0 virtual machine");
  c.w.u4(1);
  c.w.u4(4);
  c.w.str("1.0");
  c.w.str("Z7K4 CLDC VM");
  return ERR_NONE;
}

void class_entry(Ctx& c, Class* k, bool with_sig, bool generic) {
  c.w.u1(type_tag(k));
  c.w.id(k->id + 1);
  if (with_sig) c.w.str(signature(k));
  if (generic) c.w.str("");
  c.w.u4(static_cast<uint32_t>(class_status(k)));
}

bool listed(const Class* k) { return !k->broken && (k->is_array || k->state != CS_LOADED); }

uint16_t vm_classes_by_signature(Ctx& c) {
  std::string sig = c.r.str();
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  std::string name = sig;
  if (sig.size() >= 2 && sig.front() == 'L' && sig.back() == ';') name = sig.substr(1, sig.size() - 2);
  auto it = c.vm.by_name.find(name);
  Class* k = it != c.vm.by_name.end() && listed(it->second) && signature(it->second) == sig ? it->second : nullptr;
  c.w.u4(k ? 1 : 0);
  if (k) class_entry(c, k, false, false);
  return ERR_NONE;
}

uint16_t vm_all_classes(Ctx& c, bool generic) {
  std::size_t at = c.w.size();
  c.w.u4(0);
  uint32_t n = 0;
  for (auto& k : c.vm.classes)
    if (listed(k.get())) {
      class_entry(c, k.get(), true, generic);
      n++;
    }
  c.w.patch4(at, n);
  return ERR_NONE;
}

std::vector<VmThread*> live_threads(Vm& vm) {
  std::vector<VmThread*> v;
  for (auto& t : vm.threads)
    if (t->state != TS_DEAD && t->jthread) v.push_back(t.get());
  return v;
}

uint16_t vm_all_threads(Ctx& c) {
  std::vector<VmThread*> v = live_threads(c.vm);
  c.w.u4(static_cast<uint32_t>(v.size()));
  for (VmThread* t : v) c.w.id(thread_id(t));
  return ERR_NONE;
}

uint16_t vm_class_paths(Ctx& c) {
  c.w.str(".");
  c.w.u4(static_cast<uint32_t>(c.vm.config.class_path.size()));
  for (const std::string& p : c.vm.config.class_path) c.w.str(p);
  c.w.u4(static_cast<uint32_t>(c.vm.config.system_path.size()));
  for (const std::string& p : c.vm.config.system_path) c.w.str(p);
  return ERR_NONE;
}

uint16_t vm_dispose_objects(Ctx& c) {
  // Objects are not held for the debugger, so there is nothing to let go.
  uint32_t n = c.r.u4();
  if (c.r.bad() || n > c.r.left() / 12) return ERR_ILLEGAL_ARGUMENT;
  for (uint32_t i = 0; i < n; i++) {
    c.r.id();
    c.r.u4();
  }
  return ERR_NONE;
}

// ---- ReferenceType, ClassType ----

uint16_t read_class(Ctx& c, Class** out) {
  uint64_t id = c.r.id();
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  *out = class_by_id(c.vm, id);
  return *out ? ERR_NONE : ERR_INVALID_CLASS;
}

uint16_t rt_fields(Ctx& c, bool generic) {
  Class* k;
  if (uint16_t e = read_class(c, &k)) return e;
  c.w.u4(static_cast<uint32_t>(k->fields.size()));
  for (const Field& f : k->fields) {
    c.w.id(field_id(&f));
    c.w.str(f.name);
    c.w.str(f.desc);
    if (generic) c.w.str("");
    c.w.u4(f.flags);
  }
  return ERR_NONE;
}

uint16_t rt_methods(Ctx& c, bool generic) {
  Class* k;
  if (uint16_t e = read_class(c, &k)) return e;
  c.w.u4(static_cast<uint32_t>(k->methods.size()));
  for (const Method& m : k->methods) {
    c.w.id(method_id(&m));
    c.w.str(m.name);
    c.w.str(m.desc);
    if (generic) c.w.str("");
    c.w.u4(m.flags);
  }
  return ERR_NONE;
}

uint16_t rt_get_values(Ctx& c) {
  Class* k;
  if (uint16_t e = read_class(c, &k)) return e;
  uint32_t n = c.r.u4();
  if (c.r.bad() || n > c.r.left() / kIdSize) return ERR_ILLEGAL_ARGUMENT;
  c.w.u4(n);
  for (uint32_t i = 0; i < n; i++) {
    Field* f = field_by_id(c.vm, c.r.id());
    if (!f) return ERR_INVALID_FIELDID;
    if (!(f->flags & ACC_STATIC) || !is_assignable(c.vm, k, f->owner)) return ERR_INVALID_FIELDID;
    Slot s[2];
    field_slots(c.vm, *f, 0, s);
    if (!valid_ref_slot(c.vm, s[0]) || !write_value(c.vm, c.w, f->desc[0], s, true)) return ERR_INVALID_FIELDID;
  }
  return ERR_NONE;
}

uint16_t reference_type(Ctx& c, uint8_t cmd) {
  Class* k = nullptr;
  switch (cmd) {
    case 1: case 13:  // Signature, SignatureWithGeneric
      if (uint16_t e = read_class(c, &k)) return e;
      c.w.str(signature(k));
      if (cmd == 13) c.w.str("");
      return ERR_NONE;
    case 2:  // ClassLoader: the system's for every class
      if (uint16_t e = read_class(c, &k)) return e;
      c.w.id(0);
      return ERR_NONE;
    case 3:  // Modifiers
      if (uint16_t e = read_class(c, &k)) return e;
      c.w.u4(k->flags);
      return ERR_NONE;
    case 4: return rt_fields(c, false);
    case 14: return rt_fields(c, true);
    case 5: return rt_methods(c, false);
    case 15: return rt_methods(c, true);
    case 6: return rt_get_values(c);
    case 7:  // SourceFile
      if (uint16_t e = read_class(c, &k)) return e;
      if (k->source_file.empty()) return ERR_ABSENT_INFORMATION;
      c.w.str(k->source_file);
      return ERR_NONE;
    case 9:  // Status
      if (uint16_t e = read_class(c, &k)) return e;
      c.w.u4(static_cast<uint32_t>(class_status(k)));
      return ERR_NONE;
    case 10:  // Interfaces
      if (uint16_t e = read_class(c, &k)) return e;
      c.w.u4(static_cast<uint32_t>(k->interfaces.size()));
      for (Class* i : k->interfaces) c.w.id(i->id + 1);
      return ERR_NONE;
    case 11: {  // ClassObject
      if (uint16_t e = read_class(c, &k)) return e;
      Ref mr = class_mirror(c.vm, k);
      if (!mr) return ERR_INVALID_CLASS;
      c.w.id(mr);
      return ERR_NONE;
    }
  }
  return ERR_NOT_IMPLEMENTED;
}

uint16_t class_type(Ctx& c, uint8_t cmd) {
  if (cmd != 1) return ERR_NOT_IMPLEMENTED;  // Superclass only
  Class* k;
  if (uint16_t e = read_class(c, &k)) return e;
  c.w.id(k->super && !(k->flags & ACC_INTERFACE) ? k->super->id + 1 : 0);
  return ERR_NONE;
}

// ---- Method ----

uint16_t read_method(Ctx& c, Method** out) {
  Class* k;
  if (uint16_t e = read_class(c, &k)) return e;
  uint64_t id = c.r.id();
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  *out = method_by_id(c.vm, id);
  return *out && (*out)->owner == k ? ERR_NONE : ERR_INVALID_METHODID;
}

uint16_t method_cmd(Ctx& c, uint8_t cmd) {
  Method* m;
  switch (cmd) {
    case 1: {  // LineTable
      if (uint16_t e = read_method(c, &m)) return e;
      if (!m->has_code) {
        c.w.u8(static_cast<uint64_t>(-1));
        c.w.u8(static_cast<uint64_t>(-1));
        c.w.u4(0);
        return ERR_NONE;
      }
      c.w.u8(0);
      c.w.u8(m->code.size() - 1);
      c.w.u4(static_cast<uint32_t>(m->lines.size()));
      for (const LineEntry& l : m->lines) {
        c.w.u8(l.pc);
        c.w.u4(l.line);
      }
      return ERR_NONE;
    }
    case 2: case 5: {  // VariableTable, VariableTableWithGeneric
      if (uint16_t e = read_method(c, &m)) return e;
      if (!m->has_code || m->vars.empty()) return ERR_ABSENT_INFORMATION;
      c.w.u4(m->arg_slots);
      c.w.u4(static_cast<uint32_t>(m->vars.size()));
      for (const LocalVar& v : m->vars) {
        c.w.u8(v.start);
        c.w.str(v.name);
        c.w.str(v.desc);
        if (cmd == 5) c.w.str("");
        c.w.u4(v.length);
        c.w.u4(v.index);
      }
      return ERR_NONE;
    }
    case 4:  // IsObsolete: classes are never redefined
      if (uint16_t e = read_method(c, &m)) return e;
      c.w.u1(0);
      return ERR_NONE;
  }
  return ERR_NOT_IMPLEMENTED;
}

// ---- ObjectReference, StringReference, ArrayReference ----

uint16_t read_object(Ctx& c, Ref* out) {
  uint64_t id = c.r.id();
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  if (!object_ok(c.vm, id)) return ERR_INVALID_OBJECT;
  *out = static_cast<Ref>(id);
  return ERR_NONE;
}

uint16_t object_cmd(Ctx& c, uint8_t cmd) {
  if (cmd == 1) {  // ReferenceType
    uint64_t id = c.r.id();
    if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
    Class* k = id == kThreadGroupId ? c.vm.c_object
               : object_ok(c.vm, id) ? class_of(c.vm, static_cast<Ref>(id)) : nullptr;
    if (!k) return ERR_INVALID_OBJECT;
    c.w.u1(type_tag(k));
    c.w.id(k->id + 1);
    return ERR_NONE;
  }
  if (cmd == 2) {  // GetValues
    Ref o;
    if (uint16_t e = read_object(c, &o)) return e;
    Class* k = class_of(c.vm, o);
    uint32_t n = c.r.u4();
    if (c.r.bad() || n > c.r.left() / kIdSize) return ERR_ILLEGAL_ARGUMENT;
    c.w.u4(n);
    for (uint32_t i = 0; i < n; i++) {
      Field* f = field_by_id(c.vm, c.r.id());
      if (!f || (!(f->flags & ACC_STATIC) && (k->is_array || !is_subclass(k, f->owner))))
        return ERR_INVALID_FIELDID;
      Slot s[2];
      field_slots(c.vm, *f, o, s);
      if (!valid_ref_slot(c.vm, s[0]) || !write_value(c.vm, c.w, f->desc[0], s, true)) return ERR_INVALID_FIELDID;
    }
    return ERR_NONE;
  }
  if (cmd == 7 || cmd == 8) {  // Disable/EnableCollection: objects are not held for the debugger
    return ERR_NOT_IMPLEMENTED;
  }
  if (cmd == 9) {  // IsCollected
    uint64_t id = c.r.id();
    if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
    c.w.u1(object_ok(c.vm, id) ? 0 : 1);
    return ERR_NONE;
  }
  return ERR_NOT_IMPLEMENTED;
}

uint16_t string_cmd(Ctx& c, uint8_t cmd) {
  if (cmd != 1) return ERR_NOT_IMPLEMENTED;
  Ref o;
  if (uint16_t e = read_object(c, &o)) return e;
  if (class_of(c.vm, o) != c.vm.c_string) return ERR_INVALID_OBJECT;
  c.w.str(to_utf8(string_chars(c.vm, o)));
  return ERR_NONE;
}

uint16_t array_cmd(Ctx& c, uint8_t cmd) {
  Ref o;
  if (cmd != 1 && cmd != 2) return ERR_NOT_IMPLEMENTED;
  if (uint16_t e = read_object(c, &o)) return e;
  Class* k = class_of(c.vm, o);
  if (!k->is_array) return ERR_INVALID_OBJECT;
  int32_t len = array_length(c.vm, o);
  if (cmd == 1) {
    c.w.u4(static_cast<uint32_t>(len));
    return ERR_NONE;
  }
  int32_t first = static_cast<int32_t>(c.r.u4()), count = static_cast<int32_t>(c.r.u4());
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > len) return ERR_INVALID_LENGTH;
  char sig = k->name[1];
  c.w.u1(static_cast<uint8_t>(sig));
  c.w.u4(static_cast<uint32_t>(count));
  const uint8_t* d = array_data(c.vm, o);
  for (int32_t i = first; i < first + count; i++) {
    Slot s[2];
    switch (k->elem) {
      case 'B': case 'Z': s[0] = {static_cast<int8_t>(d[i]), T_INT}; break;
      case 'C': { uint16_t v; std::memcpy(&v, d + i * 2, 2); s[0] = {v, T_INT}; break; }
      case 'S': { int16_t v; std::memcpy(&v, d + i * 2, 2); s[0] = {v, T_INT}; break; }
      case 'I': { int32_t v; std::memcpy(&v, d + i * 4, 4); s[0] = {v, T_INT}; break; }
      case 'J': {
        int64_t v;
        std::memcpy(&v, d + static_cast<std::size_t>(i) * 8, 8);
        set_long(s, v);
        break;
      }
      default: { uint32_t v; std::memcpy(&v, d + i * 4, 4); s[0] = {static_cast<int32_t>(v), T_REF}; }
    }
    if (!valid_ref_slot(c.vm, s[0])) s[0] = {0, T_REF};
    write_value(c.vm, c.w, sig, s, !primitive(sig));
  }
  return ERR_NONE;
}

uint16_t class_object_cmd(Ctx& c, uint8_t cmd) {
  if (cmd != 1) return ERR_NOT_IMPLEMENTED;  // ReflectedType
  Ref o;
  if (uint16_t e = read_object(c, &o)) return e;
  auto it = c.vm.mirror_class.find(o);
  if (it == c.vm.mirror_class.end()) return ERR_INVALID_OBJECT;
  c.w.u1(type_tag(it->second));
  c.w.id(it->second->id + 1);
  return ERR_NONE;
}

// ---- ThreadReference, ThreadGroupReference, StackFrame ----

uint16_t read_thread(Ctx& c, VmThread** out) {
  uint64_t id = c.r.id();
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  *out = thread_by_id(c.vm, id);
  if (*out) return ERR_NONE;
  return object_ok(c.vm, id) ? ERR_INVALID_THREAD : ERR_INVALID_OBJECT;
}

int32_t thread_status(const VmThread* t) {
  switch (t->state) {
    case TS_SLEEPING: return 2;
    case TS_BLOCKED: return t->reacquire ? 4 : 3;
    case TS_WAITING: case TS_SUSPENDED: return 4;
    case TS_DEAD: return 0;
    default: return 1;
  }
}

uint16_t thread_cmd(Ctx& c, uint8_t cmd) {
  VmThread* t = nullptr;
  if (cmd == 1 || cmd == 4) {  // Name, Status: an ended thread still answers
    uint64_t id = c.r.id();
    if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
    t = thread_by_id(c.vm, id);
    if (!t) {
      if (!object_ok(c.vm, id) || !is_subclass(class_of(c.vm, static_cast<Ref>(id)), c.vm.c_thread))
        return ERR_INVALID_THREAD;
      if (cmd == 1) c.w.str("Thread");
      else {
        c.w.u4(0);  // ZOMBIE
        c.w.u4(0);
      }
      return ERR_NONE;
    }
    if (cmd == 1) {
      c.w.str(t->id == c.vm.main_thread_id ? "main" : "Thread-" + std::to_string(t->id));
    } else {
      c.w.u4(static_cast<uint32_t>(thread_status(t)));
      c.w.u4(t->dbg_suspend > 0 ? 1 : 0);
    }
    return ERR_NONE;
  }
  if (uint16_t e = read_thread(c, &t)) return e;
  switch (cmd) {
    case 2: suspend_thread(c.vm, t); return ERR_NONE;
    case 3: resume_thread(t); return ERR_NONE;
    case 5: c.w.id(kThreadGroupId); return ERR_NONE;
    case 6: {  // Frames
      int32_t start = static_cast<int32_t>(c.r.u4()), length = static_cast<int32_t>(c.r.u4());
      if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
      if (t->dbg_suspend <= 0) return ERR_THREAD_NOT_SUSPENDED;
      int32_t n = static_cast<int32_t>(t->frames.size());
      if (start < 0 || start > n) return ERR_INVALID_INDEX;
      if (length == -1) length = n - start;
      if (length < 0 || start + length > n) return ERR_INVALID_LENGTH;
      c.w.u4(static_cast<uint32_t>(length));
      for (int32_t k = start; k < start + length; k++) {
        std::size_t index = static_cast<std::size_t>(n - 1 - k);  // the top frame first
        const Frame& f = t->frames[index];
        c.w.id(static_cast<uint64_t>(t->dbg_resumes) << 32 | index);
        write_location(c.w, f.m, f.pc);
      }
      return ERR_NONE;
    }
    case 7:
      if (t->dbg_suspend <= 0) return ERR_THREAD_NOT_SUSPENDED;
      c.w.u4(static_cast<uint32_t>(t->frames.size()));
      return ERR_NONE;
    case 12: c.w.u4(static_cast<uint32_t>(std::max(0, t->dbg_suspend))); return ERR_NONE;
  }
  return ERR_NOT_IMPLEMENTED;
}

uint16_t group_cmd(Ctx& c, uint8_t cmd) {
  uint64_t id = c.r.id();
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  if (id != kThreadGroupId) return ERR_INVALID_THREAD_GROUP;
  switch (cmd) {
    case 1: c.w.str("main"); return ERR_NONE;
    case 2: c.w.id(0); return ERR_NONE;
    case 3: {
      std::vector<VmThread*> v = live_threads(c.vm);
      c.w.u4(static_cast<uint32_t>(v.size()));
      for (VmThread* t : v) c.w.id(thread_id(t));
      c.w.u4(0);
      return ERR_NONE;
    }
  }
  return ERR_NOT_IMPLEMENTED;
}

uint16_t read_frame(Ctx& c, VmThread** t, Frame** f) {
  if (uint16_t e = read_thread(c, t)) return e;
  uint64_t id = c.r.id();
  if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  if ((*t)->dbg_suspend <= 0) return ERR_THREAD_NOT_SUSPENDED;
  uint64_t index = id & 0xffffffffu;
  if ((id >> 32) != (*t)->dbg_resumes || index >= (*t)->frames.size()) return ERR_INVALID_FRAMEID;
  *f = &(*t)->frames[index];
  return ERR_NONE;
}

uint16_t frame_cmd(Ctx& c, uint8_t cmd) {
  VmThread* t;
  Frame* f;
  if (cmd == 1) {  // GetValues
    if (uint16_t e = read_frame(c, &t, &f)) return e;
    uint32_t n = c.r.u4();
    if (c.r.bad() || n > c.r.left() / 5) return ERR_ILLEGAL_ARGUMENT;
    c.w.u4(n);
    for (uint32_t i = 0; i < n; i++) {
      int32_t slot = static_cast<int32_t>(c.r.u4());
      char sig = static_cast<char>(c.r.u1());
      if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
      int32_t width = sig == 'J' || sig == 'D' ? 2 : 1;
      if (slot < 0 || slot + width > f->m->max_locals) return ERR_INVALID_SLOT;
      const Slot* s = f->locals + slot;
      if (!valid_ref_slot(c.vm, s[0])) return ERR_INVALID_SLOT;
      // Arrays, strings, threads and the like are all references in a slot.
      char as = primitive(sig) ? sig : 'L';
      if (!write_value(c.vm, c.w, as, s, true)) return ERR_INVALID_SLOT;
    }
    return ERR_NONE;
  }
  if (cmd == 3) {  // ThisObject
    if (uint16_t e = read_frame(c, &t, &f)) return e;
    Ref self = 0;
    if (!(f->m->flags & ACC_STATIC) && f->locals[0].tag == T_REF) self = static_cast<Ref>(f->locals[0].v);
    if (self && !object_ok(c.vm, self)) self = 0;
    c.w.u1(object_tag(c.vm, self, 'L'));
    c.w.id(self);
    return ERR_NONE;
  }
  return ERR_NOT_IMPLEMENTED;
}

// ---- EventRequest ----

uint16_t request_set(Ctx& c) {
  Agent& a = agent();
  Request q;
  q.kind = c.r.u1();
  q.policy = c.r.u1();
  uint32_t nmod = c.r.u4();
  if (c.r.bad() || q.policy > SP_ALL || nmod > c.r.left()) return ERR_ILLEGAL_ARGUMENT;
  switch (q.kind) {
    case EK_SINGLE_STEP: case EK_BREAKPOINT: case EK_CLASS_PREPARE: case EK_THREAD_START: case EK_THREAD_DEATH:
    case EK_VM_DEATH:
      break;
    // Accepted so that a debugger's standard requests succeed, never sent: classes are
    // never unloaded, and exceptions are not reported to the debugger.
    case EK_CLASS_UNLOAD: case EK_EXCEPTION:
      break;
    default:
      return ERR_NOT_IMPLEMENTED;
  }
  for (uint32_t i = 0; i < nmod; i++) {
    uint8_t mk = c.r.u1();
    switch (mk) {
      case 1: {
        int32_t n = static_cast<int32_t>(c.r.u4());
        if (n <= 0) return ERR_ILLEGAL_ARGUMENT;
        q.count = n;
        q.had_count = true;
        break;
      }
      case 3: {
        uint64_t th = c.r.id();
        if (!c.r.bad() && !thread_by_id(c.vm, th)) return ERR_INVALID_THREAD;
        q.threads.push_back(th);
        break;
      }
      case 4: {
        uint64_t k = c.r.id();
        if (!c.r.bad() && !class_by_id(c.vm, k)) return ERR_INVALID_CLASS;
        q.class_only.push_back(k);
        break;
      }
      case 5: q.match.push_back(c.r.str()); break;
      case 6: q.exclude.push_back(c.r.str()); break;
      case 7: {
        c.r.u1();
        Class* k = class_by_id(c.vm, c.r.id());
        Method* m = method_by_id(c.vm, c.r.id());
        uint64_t pc = c.r.u8();
        if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
        if (!k) return ERR_INVALID_CLASS;
        if (!m || m->owner != k) return ERR_INVALID_METHODID;
        if (!m->has_code || pc >= m->code.size() || !m->starts[pc]) return ERR_INVALID_LOCATION;
        q.has_location = true;
        q.loc_method = m;
        q.loc_pc = static_cast<uint32_t>(pc);
        break;
      }
      case 12: q.source_match.push_back(c.r.str()); break;
      case 8:  // ExceptionOnly
        c.r.id();
        c.r.u1();
        c.r.u1();
        if (q.kind != EK_EXCEPTION) return ERR_ILLEGAL_ARGUMENT;
        break;
      case 10: {  // Step
        uint64_t th = c.r.id();
        q.step_size = static_cast<int32_t>(c.r.u4());
        q.step_depth = static_cast<int32_t>(c.r.u4());
        if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
        if (q.kind != EK_SINGLE_STEP || q.step_size < 0 || q.step_size > 1 || q.step_depth < 0 ||
            q.step_depth > 2)
          return ERR_ILLEGAL_ARGUMENT;
        if (!thread_by_id(c.vm, th)) return ERR_INVALID_THREAD;
        q.is_step = true;
        q.step_thread = th;
        break;
      }
      case 2: case 9: case 11:
        // Conditions, exceptions, fields, steps and instances belong to events not served.
        return ERR_NOT_IMPLEMENTED;
      default:
        return ERR_ILLEGAL_ARGUMENT;
    }
    if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
  }
  if (q.kind == EK_BREAKPOINT) {
    if (!q.has_location) return ERR_ILLEGAL_ARGUMENT;
    patch(q.loc_method, q.loc_pc);
  }
  if (q.kind == EK_SINGLE_STEP) {
    if (!q.is_step) return ERR_ILLEGAL_ARGUMENT;
    for (const Request& o : a.requests)
      if (o.is_step && o.step_thread == q.step_thread) return ERR_ILLEGAL_ARGUMENT;  // one each
  }
  q.id = a.next_request++;
  a.requests.push_back(q);
  if (q.is_step) arm_step(c.vm, a.requests.back());
  c.w.u4(q.id);
  return ERR_NONE;
}

void drop_request(Vm& vm, Request& q) {
  if (q.kind == EK_BREAKPOINT) unpatch(vm, q.loc_method, q.loc_pc);
  if (q.is_step) disarm_step(vm, q);
}

uint16_t request_cmd(Ctx& c, uint8_t cmd) {
  Agent& a = agent();
  if (cmd == 1) return request_set(c);
  if (cmd == 2) {  // Clear
    uint8_t kind = c.r.u1();
    uint32_t id = c.r.u4();
    if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
    for (auto it = a.requests.begin(); it != a.requests.end(); ++it)
      if (it->id == id && it->kind == kind) {
        drop_request(c.vm, *it);
        a.requests.erase(it);
        break;
      }
    return ERR_NONE;  // an unknown request is cleared already
  }
  if (cmd == 3) {  // ClearAllBreakpoints
    for (auto it = a.requests.begin(); it != a.requests.end();) {
      if (it->kind == EK_BREAKPOINT) {
        drop_request(c.vm, *it);
        it = a.requests.erase(it);
      } else {
        ++it;
      }
    }
    return ERR_NONE;
  }
  return ERR_NOT_IMPLEMENTED;
}

uint16_t virtual_machine(Ctx& c, uint8_t cmd) {
  Agent& a = agent();
  switch (cmd) {
    case 1: return vm_version(c);
    case 2: return vm_classes_by_signature(c);
    case 3: return vm_all_classes(c, false);
    case 20: return vm_all_classes(c, true);
    case 4: return vm_all_threads(c);
    case 5:  // TopLevelThreadGroups
      c.w.u4(1);
      c.w.id(kThreadGroupId);
      return ERR_NONE;
    case 6:  // Dispose
      a.close_after_reply = true;
      return ERR_NONE;
    case 7:
      for (int i = 0; i < 5; i++) c.w.u4(kIdSize);
      return ERR_NONE;
    case 8:
      for (auto& t : c.vm.threads) suspend_thread(c.vm, t.get());
      return ERR_NONE;
    case 9:
      for (auto& t : c.vm.threads) resume_thread(t.get());
      return ERR_NONE;
    case 10: {
      int32_t code = static_cast<int32_t>(c.r.u4());
      if (c.r.bad()) return ERR_ILLEGAL_ARGUMENT;
      vm_exit(code);
      return ERR_NONE;
    }
    case 12:  // Capabilities: none of the optional ones
      for (int i = 0; i < 7; i++) c.w.u1(0);
      return ERR_NONE;
    case 17:
      for (int i = 0; i < 32; i++) c.w.u1(0);
      return ERR_NONE;
    case 13: return vm_class_paths(c);
    case 14: return vm_dispose_objects(c);
  }
  return ERR_NOT_IMPLEMENTED;
}

}  // namespace

uint16_t handle_command(Vm& vm, const Packet& p, Writer* body) {
  Reader r(p.data.data(), p.data.size());
  Ctx c{vm, r, *body};
  uint16_t e = ERR_NOT_IMPLEMENTED;
  switch (p.set) {
    case CS_VIRTUAL_MACHINE: e = virtual_machine(c, p.cmd); break;
    case CS_REFERENCE_TYPE: e = reference_type(c, p.cmd); break;
    case CS_CLASS_TYPE: e = class_type(c, p.cmd); break;
    case CS_METHOD: e = method_cmd(c, p.cmd); break;
    case CS_OBJECT_REFERENCE: e = object_cmd(c, p.cmd); break;
    case CS_STRING_REFERENCE: e = string_cmd(c, p.cmd); break;
    case CS_THREAD_REFERENCE: e = thread_cmd(c, p.cmd); break;
    case CS_THREAD_GROUP_REFERENCE: e = group_cmd(c, p.cmd); break;
    case CS_ARRAY_REFERENCE: e = array_cmd(c, p.cmd); break;
    case CS_EVENT_REQUEST: e = request_cmd(c, p.cmd); break;
    case CS_STACK_FRAME: e = frame_cmd(c, p.cmd); break;
    case CS_CLASS_OBJECT_REFERENCE: e = class_object_cmd(c, p.cmd); break;
    default: break;
  }
  return e;
}

}  // namespace jvm::dbg
