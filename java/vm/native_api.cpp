// The native interface's services over the running machine.
#include <vector>

#include "java/vm/vm_internal.h"

namespace jvm {

// Gives native methods their way into the one machine that g_vm points at: operand stack, fields,
// arrays, strings, collector roots, thread states and suite resources. Tables gather in a registry
// first, and load_native_tables later enters them in the machine's lookup. Errors are recorded
// rather than thrown: a bad pop or push sets native_fault, and native_raise notes a class name and
// message on the thread, so a native must still return by itself. The functions that use the
// machine dereference g_vm untested, so it has to be set before they are called.
Vm* g_vm = nullptr;

namespace {

std::vector<std::pair<const NativeEntry*, std::size_t>>& registry() {
  static std::vector<std::pair<const NativeEntry*, std::size_t>> r;
  return r;
}

// A reference is a byte offset, so it must be a multiple of 4 and less than heap_words * 4: with
// 1000 heap words, 3996 passes while 3998 and 4000 fail. This tests the form of the number, not
// what lies there.
bool valid_object(Vm& vm, Ref r) {
  return r && !(r & 3) && r < vm.heap_words * 4;
}

Field* named_field(Vm& vm, Ref obj, const char* name) {
  if (!valid_object(vm, obj)) return nullptr;
  Class* c = class_of(vm, obj);
  if (c->is_array) return nullptr;
  // Starts at the object's own class and climbs, so a field that hides one of the same name in a
  // superclass is the one found.
  for (Class* k = c; k; k = k->super)
    for (Field& f : k->fields)
      if (!(f.flags & ACC_STATIC) && f.name == name) return &f;
  return nullptr;
}

}  // namespace

void native_register(const NativeEntry* table, std::size_t count) {
  for (auto& [t, n] : registry())
    if (t == table) return;
  registry().emplace_back(table, count);
}

void load_native_tables(Vm& vm) {
  for (auto& [t, n] : registry())
    for (std::size_t i = 0; i < n; i++)
      vm.natives[t[i].cls][std::string(t[i].name) + t[i].sig] = t[i].fn;
}

int32_t native_pop_int() {
  Vm& vm = *g_vm;
  VmThread* t = vm.current;
  if (vm.native_fault) return 0;  // after a wrong pop every later one yields nothing
  // The slot is checked before sp moves, so a failed pop leaves the stack as it was. native_floor
  // is the lower limit that pops may not cross.
  if (!t || t->sp <= vm.native_floor || t->sp[-1].tag != T_INT) {
    vm.native_fault = true;
    return 0;
  }
  return (--t->sp)->v;
}

int64_t native_pop_long() {
  Vm& vm = *g_vm;
  VmThread* t = vm.current;
  if (vm.native_fault) return 0;  // after a wrong pop every later one yields nothing
  if (!t || t->sp - vm.native_floor < 2 || t->sp[-2].tag != T_LONG || t->sp[-1].tag != T_LONG2) {
    vm.native_fault = true;
    return 0;
  }
  t->sp -= 2;
  return slot_long(t->sp);
}

Ref native_pop_ref() {
  Vm& vm = *g_vm;
  VmThread* t = vm.current;
  if (vm.native_fault) return 0;  // after a wrong pop every later one yields nothing
  // A null argument is a T_REF slot holding 0 and sets no fault, so a caller that must tell it
  // from a failed pop looks at native_fault.
  if (!t || t->sp <= vm.native_floor || t->sp[-1].tag != T_REF) {
    vm.native_fault = true;
    return 0;
  }
  return static_cast<Ref>((--t->sp)->v);
}

static void push_to(VmThread* t, Slot s) {
  Vm& vm = *g_vm;
  if (!t || !t->sp || t->sp >= t->stack_end) {
    vm.native_fault = true;
    return;
  }
  *t->sp++ = s;
  // When the result goes to a thread other than the current one, its top frame's saved sp has to
  // move too, or the pushed slot would lie beyond what the frame records.
  if (t != vm.current && !t->frames.empty()) t->frames.back().sp = t->sp;
}

void native_push_int(int32_t v) { push_to(g_vm->current, {v, T_INT}); }
void native_push_ref(Ref r) { push_to(g_vm->current, {static_cast<int32_t>(r), T_REF}); }
void native_push_long(int64_t v) { native_push_long_to(g_vm->current, v); }
void native_push_int_to(VmThread* t, int32_t v) { push_to(t, {v, T_INT}); }
void native_push_ref_to(VmThread* t, Ref r) { push_to(t, {static_cast<int32_t>(r), T_REF}); }
void native_push_long_to(VmThread* t, int64_t v) {
  Slot s[2];
  set_long(s, v);
  // Room for both slots is tested up front, so a nearly full stack never receives half a long.
  if (!t || !t->sp || t->stack_end - t->sp < 2) {
    g_vm->native_fault = true;
    return;
  }
  push_to(t, s[0]);
  push_to(t, s[1]);
}

void native_raise(const char* cls, const char* message) {
  VmThread* t = g_vm->current;
  if (!t || !t->pending_raise_cls.empty()) return;  // the first one wins
  t->pending_raise_cls = cls;
  t->pending_raise_msg = message ? message : "";
}

bool native_exception_pending() {
  return g_vm->current && !g_vm->current->pending_raise_cls.empty();
}

uint8_t* native_heap_base() { return g_vm->heap; }

uint32_t* native_object_words(Ref r) {
  return valid_object(*g_vm, r) ? words(*g_vm, r) : nullptr;
}

int32_t native_field_int(Ref obj, const char* name) {
  Field* f = named_field(*g_vm, obj, name);
  if (!f || f->kind != 'I') return 0;
  // The word index is the header size plus the field's offset: after a two-word header, offset 3
  // is word 5. A result of 0 may mean a field holding 0, a missing one or one of another kind.
  return static_cast<int32_t>(words(*g_vm, obj)[kObjHeader + f->offset]);
}

Ref native_field_ref(Ref obj, const char* name) {
  Field* f = named_field(*g_vm, obj, name);
  if (!f || f->kind != 'L') return 0;
  return words(*g_vm, obj)[kObjHeader + f->offset];
}

void native_set_field_int(Ref obj, const char* name, int32_t v) {
  Field* f = named_field(*g_vm, obj, name);
  if (f && f->kind == 'I') words(*g_vm, obj)[kObjHeader + f->offset] = static_cast<uint32_t>(v);
}

void native_set_field_long(Ref obj, const char* name, int64_t v) {
  Field* f = named_field(*g_vm, obj, name);
  if (!f || f->kind != 'J') return;
  Slot s[2];
  set_long(s, v);
  uint32_t* fw = words(*g_vm, obj) + kObjHeader + f->offset;
  fw[0] = static_cast<uint32_t>(s[0].v);
  fw[1] = static_cast<uint32_t>(s[1].v);
}

void native_set_field_ref(Ref obj, const char* name, Ref v) {
  Field* f = named_field(*g_vm, obj, name);
  // Null may be stored, but a reference that fails the form test is dropped and the field keeps
  // its old value.
  if (f && f->kind == 'L' && (v == 0 || valid_object(*g_vm, v)))
    words(*g_vm, obj)[kObjHeader + f->offset] = v;
}

int32_t native_array_length(Ref arr) {
  Vm& vm = *g_vm;
  if (!valid_object(vm, arr) || !class_of(vm, arr)->is_array) return 0;
  return array_length(vm, arr);
}

void* native_array_data(Ref arr) {
  Vm& vm = *g_vm;
  if (!valid_object(vm, arr) || !class_of(vm, arr)->is_array) return nullptr;
  return array_data(vm, arr);
}

uint8_t* native_array_range(Ref arr, int32_t offset, int32_t length) {
  if (arr == 0) {
    native_raise("java/lang/NullPointerException", "");
    return nullptr;
  }
  const int32_t n = native_array_length(arr);
  // Subtracting avoids the overflow that offset + length could cause, as offset <= n is already
  // known by then. With n = 10 and offset = 8, length 2 passes and 3 raises; offset 10 with length
  // 0 is accepted.
  if (offset < 0 || length < 0 || offset > n || length > n - offset) {
    native_raise("java/lang/IndexOutOfBoundsException", "");
    return nullptr;
  }
  return static_cast<uint8_t*>(native_array_data(arr)) + offset;
}

Ref native_new_array(char elem, int32_t length) {
  Vm& vm = *g_vm;
  std::string name = std::string("[") + elem;
  std::string err;
  Class* ac = elem == 'L' ? nullptr : array_class(vm, name, &err);
  // When both the length and the element type are bad, the negative length decides which exception
  // is raised.
  if (!ac || length < 0) {
    native_raise(length < 0 ? "java/lang/NegativeArraySizeException" : "java/lang/IllegalArgumentException", "");
    return 0;
  }
  Ref a = new_array(vm, ac, length);
  if (!a) native_raise("java/lang/OutOfMemoryError", "");
  return a;
}

Ref native_new_block(int32_t bytes, uint8_t** data) {
  Ref a = native_new_array('B', bytes);
  if (data) *data = a ? array_data(*g_vm, a) : nullptr;
  return a;
}

Ref native_new_object(const char* cls) {
  Vm& vm = *g_vm;
  std::string err;
  Class* c = find_class(vm, cls, nullptr, &err);
  // A class that can't be found and one that can't be instantiated end in the same exception; the
  // text in err is dropped.
  if (!c || c->is_array || (c->flags & (ACC_INTERFACE | ACC_ABSTRACT))) {
    native_raise("java/lang/InstantiationException", cls);
    return 0;
  }
  Ref r = new_object(vm, c);
  if (!r) native_raise("java/lang/OutOfMemoryError", "");
  return r;
}

static Ref check_string(Ref r) {
  if (!r) native_raise("java/lang/OutOfMemoryError", "");
  return r;
}

Ref native_string_from_latin1(const char* text, std::size_t len) {
  return check_string(new_string_latin1(*g_vm, text, len));
}
Ref native_string_from_utf8(const char* text, std::size_t len) {
  return check_string(new_string_utf8(*g_vm, std::string(text, len)));
}
Ref native_string_from_utf16(const uint16_t* text, std::size_t len) {
  return check_string(new_string(*g_vm, text, len));
}
Ref native_string_intern(Ref s) { return s ? intern(*g_vm, s) : 0; }

static bool is_string(Ref s) {
  Vm& vm = *g_vm;
  return valid_object(vm, s) && class_of(vm, s) == vm.c_string;
}

int32_t native_string_length(Ref s) {
  return is_string(s) ? static_cast<int32_t>(string_chars(*g_vm, s).size()) : 0;
}

char* native_string_text(Ref s, char* buf, std::size_t size) {
  if (!is_string(s)) return nullptr;
  if (!buf) {
    buf = g_vm->text_buf;
    size = sizeof g_vm->text_buf;
  }
  // Without this return, size - 1 would wrap around to a huge number. Nothing is written then, not
  // even the ending 0. With size 4, hello is cut to hel.
  if (size == 0) return buf;
  std::u16string u = string_chars(*g_vm, s);
  std::size_t n = std::min(u.size(), size - 1);
  for (std::size_t i = 0; i < n; i++) buf[i] = static_cast<char>(u[i] & 0xFF);
  buf[n] = 0;
  return buf;
}

char* native_string_copy(Ref s, void* (*alloc)(void* ctx, std::size_t bytes), void* ctx) {
  if (!is_string(s) || !alloc) return nullptr;
  std::u16string u = string_chars(*g_vm, s);
  auto* out = static_cast<char*>(alloc(ctx, u.size() + 1));
  if (!out) {
    native_raise("java/lang/OutOfMemoryError", "");
    return nullptr;
  }
  for (std::size_t i = 0; i < u.size(); i++) out[i] = static_cast<char>(u[i] & 0xFF);
  out[u.size()] = 0;
  return out;
}

int32_t native_string_chars(Ref s, uint16_t* out, int32_t max) {
  if (!is_string(s)) return 0;
  std::u16string u = string_chars(*g_vm, s);
  for (int32_t i = 0; i < max && i < static_cast<int32_t>(u.size()); i++) out[i] = u[i];
  // The full length comes back even when max cut the copy short, so a call with max 0 measures the
  // string.
  return static_cast<int32_t>(u.size());
}

// The cell's address is kept, not its value, so the variable has to outlive its place in the list.
void native_temp_root(Ref* cell) { g_vm->temp_roots.push_back(cell); }
void native_global_root_add(Ref* cell) { g_vm->global_roots.push_back(cell); }
void native_global_root_remove(Ref* cell) {
  auto& v = g_vm->global_roots;
  for (std::size_t i = 0; i < v.size(); i++)
    if (v[i] == cell) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void native_cleanup_register(Ref obj, void (*fn)(Ref, void*), void* data) {
  // One cleanup is kept for an object: registering again replaces the former function and data.
  if (valid_object(*g_vm, obj)) g_vm->cleanups[obj] = Cleanup{fn, data};
}

void native_gc() { gc(*g_vm); }
uint32_t native_heap_total() { return g_vm->heap_words * 4; }
uint32_t native_heap_free_bytes() { return g_vm->free_bytes; }

Class* native_find_class(const char* name) {
  std::string err;
  return find_class(*g_vm, name, nullptr, &err);
}
Class* native_class_of(Ref obj) { return valid_object(*g_vm, obj) ? class_of(*g_vm, obj) : nullptr; }
bool native_is_instance(Ref obj, Class* cls) {
  return cls && valid_object(*g_vm, obj) && is_assignable(*g_vm, class_of(*g_vm, obj), cls);
}
bool native_is_assignable(Class* from, Class* to) {
  return from && to && is_assignable(*g_vm, from, to);
}

VmThread* native_current_thread() { return g_vm->current; }
Ref native_thread_object(VmThread* t) { return t ? t->jthread : 0; }
VmThread* native_thread_of(Ref obj) {
  Vm& vm = *g_vm;
  if (!obj) return nullptr;
  for (auto& t : vm.threads)
    if (t->jthread == obj && t->state != TS_DEAD) return t.get();
  return nullptr;
}

void native_suspend_current() {
  if (g_vm->current) g_vm->current->state = TS_SUSPENDED;
}
void native_resume(VmThread* t) {
  // Resuming a thread in another state does nothing, so a late or repeated call can't disturb a
  // thread that sleeps or waits.
  if (t && t->state == TS_SUSPENDED) t->state = TS_RUNNABLE;
}
void native_resume_with_exception(VmThread* t, const char* cls, const char* message) {
  if (!t || t->state != TS_SUSPENDED) return;
  // Written straight to the target thread, since native_raise works on the current one; here a
  // raise already pending is replaced.
  t->pending_raise_cls = cls;
  t->pending_raise_msg = message ? message : "";
  t->state = TS_RUNNABLE;
}
bool native_has_runnable_thread() {
  for (auto& t : g_vm->threads)
    if (t->state == TS_RUNNABLE) return true;
  return false;
}

int native_resource_open(const char* utf8_name) {
  Vm& vm = *g_vm;
  if (!utf8_name) return -1;
  std::string n = utf8_name;
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  Vm::Resource r;
  bool found = false;
  for (const ClassPathEntry& e : vm.suite_path)
    if ((found = path_read(e, n, &r.data))) break;
  if (!found || n.empty()) return -1;
  r.open = true;
  // Closed slots are reused first, so a handle may stand for a different resource after its close.
  for (std::size_t i = 0; i < vm.resources.size(); i++)
    if (!vm.resources[i].open) {
      vm.resources[i] = std::move(r);
      return static_cast<int>(i);
    }
  vm.resources.push_back(std::move(r));
  return static_cast<int>(vm.resources.size() - 1);
}

int native_resource_read(int handle) {
  Vm& vm = *g_vm;
  if (handle < 0 || static_cast<std::size_t>(handle) >= vm.resources.size()) return -1;
  Vm::Resource& r = vm.resources[static_cast<std::size_t>(handle)];
  if (!r.open || r.pos >= r.data.size()) return -1;
  return r.data[r.pos++];
}

void native_resource_close(int handle) {
  Vm& vm = *g_vm;
  if (handle < 0 || static_cast<std::size_t>(handle) >= vm.resources.size()) return;
  vm.resources[static_cast<std::size_t>(handle)] = Vm::Resource();
}

}  // namespace jvm
