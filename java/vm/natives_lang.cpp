// The core natives of java/lang and the few system natives of the class library.
#include <chrono>
#include <cstdio>

#include "java/vm/vm_internal.h"

namespace jvm {
namespace {

// Live threads at most: each has its own stack outside the Java heap, so a program that
// starts threads without end would otherwise take the host's memory.
constexpr int kMaxThreads = 64;

// V and W shorten access to the running machine. W turns a reference into a pointer to the
// object's first word and doesn't test for null, so its callers rule that out first.
Vm& V() { return *g_vm; }
uint32_t* W(Ref r) { return words(V(), r); }

// Field word indices of the library's classes, found when the machine starts.
struct Layout {
  // -1 stands for a field that wasn't found. Keeping the indices here spares the natives a search
  // by name.
  int32_t sb_value = -1, sb_count = -1, sb_shared = -1;
  int32_t th_priority = -1, th_vmthread = -1;
} g_layout;

// Searches the class's own fields and not its superclasses. Name and descriptor must both match,
// so a field of another type gives -1 rather than an index that would be misread.
int32_t field_word(Class* c, const char* name, const char* desc) {
  if (!c) return -1;
  for (Field& f : c->fields)
    if (!(f.flags & ACC_STATIC) && f.name == name && f.desc == desc) return static_cast<int32_t>(f.offset);
  return -1;
}

// Arguments are only tagged as references: a String parameter may hold anything.
bool is_string_ref(Ref r) { return r && class_of(V(), r) == V().c_string; }

Class* mirror_target(Ref mirror) {
  auto it = V().mirror_class.find(mirror);
  return it == V().mirror_class.end() ? nullptr : it->second;
}

// The top frame is taken as the calling method's, so its owner is the class for which forName
// loads and newInstance checks access.
Class* caller_class() {
  VmThread* t = V().current;
  return t && !t->frames.empty() ? t->frames.back().m->owner : nullptr;
}

// Puts the popped arguments back so the invoke runs again (after a <clinit> or a yield).
void rerun() {
  Vm& vm = V();
  vm.current->sp = vm.native_args_top;
  if (!vm.current->frames.empty()) vm.current->frames.back().sp = vm.native_args_top;
  vm.native_rerun = true;
}

// true when c is ready; otherwise the invoke runs again later (after a <clinit> frame
// or a yield) or an exception is pending.
bool ensure_init(Class* c) {
  if (c->state == CS_INITIALIZED) return true;
  Vm& vm = V();
  VmThread* t = vm.current;
  Slot* popped = t->sp;
  rerun();  // a <clinit> frame goes above the arguments, which stay for the second run
  std::string err;
  int r = begin_init(vm, t, c, &err);
  // With 1 or 2 the restored arguments and native_rerun stay in place, so the caller has to return
  // at once without pushing a result.
  if (r == 1 || r == 2) return false;
  // No second run is needed from here on, so the effects of rerun() are taken back and the
  // arguments count as popped again.
  vm.native_rerun = false;
  t->sp = popped;
  if (!t->frames.empty()) t->frames.back().sp = popped;
  if (r == 3) {
    // err has the form class, colon, space, message: "java/lang/Error: bad" becomes the class
    // java/lang/Error with the message bad. Without that separator the whole text is the class
    // name and the message is empty.
    std::size_t k = err.find(": ");
    native_raise(err.substr(0, k).c_str(), k == std::string::npos ? "" : err.substr(k + 2).c_str());
    return false;
  }
  return true;
}

// No entry in monitors means nobody holds the lock. Object_wait relies on a true result when it
// uses its own find() without testing for the end.
bool owns_monitor(Ref obj) {
  auto it = V().monitors.find(obj);
  return it != V().monitors.end() && it->second.owner == V().current;
}

VmThread* thread_by_object(Ref obj) {
  if (!obj || g_layout.th_vmthread < 0) return nullptr;
  // The Java object stores the machine thread's id rather than a pointer. 0 marks a thread that
  // wasn't started, and an id without a match in the list gives null.
  uint32_t id = W(obj)[kObjHeader + g_layout.th_vmthread];
  if (!id) return nullptr;
  for (auto& t : V().threads)
    if (t->id == id) return t.get();
  return nullptr;
}

// ---- java/lang/Object ----
void Object_getClass() {
  Ref o = native_pop_ref();
  if (!o) return native_raise("java/lang/NullPointerException", "");
  Ref m = class_mirror(V(), class_of(V(), o));
  if (!m) return native_raise("java/lang/OutOfMemoryError", "");
  native_push_ref(m);
}
// The hash is the reference without its two low bits, which are 0 because objects lie on 4-byte
// boundaries: offset 64 hashes to 16. System_identityHashCode computes the same and gives 0 for
// null.
void Object_hashCode() { native_push_int(static_cast<int32_t>(native_pop_ref() >> 2)); }

void notify_common(bool all) {
  Ref o = native_pop_ref();
  if (!o) return native_raise("java/lang/NullPointerException", "");
  if (!owns_monitor(o)) return native_raise("java/lang/IllegalMonitorStateException", "");
  // A woken thread becomes blocked, not runnable, since the notifier still owns the monitor.
  // wait_on stays set, so the thread still names the monitor it has to take back, and wake_at = -1
  // cancels its timeout. notify stops at the first match in the order of vm.threads.
  for (auto& t : V().threads)
    if (t->state == TS_WAITING && t->wait_on == o) {
      t->state = TS_BLOCKED;
      t->wake_at = -1;
      if (!all) break;
    }
}
void Object_notify() { notify_common(false); }
void Object_notifyAll() { notify_common(true); }

void Object_wait() {
  int64_t ms = native_pop_long();
  Ref o = native_pop_ref();
  if (!o) return native_raise("java/lang/NullPointerException", "");
  if (ms < 0) return native_raise("java/lang/IllegalArgumentException", "negative timeout");
  if (!owns_monitor(o)) return native_raise("java/lang/IllegalMonitorStateException", "");
  Vm& vm = V();
  VmThread* t = vm.current;
  auto it = vm.monitors.find(o);
  // The monitor is given up in one step however deeply it was entered, and the depth is saved. A
  // thread that entered three times keeps 3 for when it takes the monitor back, so its later exits
  // still balance.
  t->reenter_count = it->second.count;
  vm.monitors.erase(it);
  t->reacquire = true;
  t->wait_on = o;
  // A timeout of 0 means no deadline, which wake_at = -1 expresses.
  t->wake_at = ms > 0 ? now_ms(vm) + ms : -1;
  t->state = TS_WAITING;
}

// ---- java/lang/System ----
void System_identityHashCode() { native_push_int(static_cast<int32_t>(native_pop_ref() >> 2)); }

int64_t clock_now() {
  Vm& vm = V();
  if (vm.config.port.clock_ms) return vm.config.port.clock_ms(vm.config.port.ctx);
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
void System_currentTimeMillis() { native_push_long(clock_now()); }

void System_arraycopy() {
  int32_t len = native_pop_int(), dpos = native_pop_int();
  Ref dst = native_pop_ref();
  int32_t spos = native_pop_int();
  Ref src = native_pop_ref();
  // Failed pops yield 0, which would look like null arrays, so the fault is tested before the null
  // check can raise a NullPointerException.
  if (V().native_fault) return;
  if (!src || !dst) return native_raise("java/lang/NullPointerException", "");
  Vm& vm = V();
  Class *sc = class_of(vm, src), *dc = class_of(vm, dst);
  if (!sc->is_array || !dc->is_array) return native_raise("java/lang/ArrayStoreException", "");
  bool refs = sc->elem == 'L';
  if (refs != (dc->elem == 'L') || (!refs && sc->name != dc->name))
    return native_raise("java/lang/ArrayStoreException", "");
  // The sums are made in 64 bits, because spos = 2147483647 with len = 1 would overflow an int. A
  // bad range raises before anything is copied, so the target stays unchanged.
  if (len < 0 || spos < 0 || dpos < 0 || static_cast<int64_t>(spos) + len > array_length(vm, src) ||
      static_cast<int64_t>(dpos) + len > array_length(vm, dst))
    return native_raise("java/lang/ArrayIndexOutOfBoundsException", "");
  uint32_t es = sc->elem_size;
  uint8_t *s = array_data(vm, src), *d = array_data(vm, dst);
  // When the element types guarantee a fit, one memmove copies the block and also handles overlap.
  // An element class is assignable to itself, so copies within one array take this path and not
  // the loop below.
  if (!refs || is_assignable(vm, sc->elem_class, dc->elem_class)) {
    std::memmove(d + static_cast<std::size_t>(dpos) * es, s + static_cast<std::size_t>(spos) * es,
                 static_cast<std::size_t>(len) * es);
    return;
  }
  for (int32_t i = 0; i < len; i++) {  // element by element, stopping at the first misfit
    Ref v;
    std::memcpy(&v, s + (static_cast<std::size_t>(spos) + i) * 4, 4);
    // Null fits an array of any class. Elements before a misfit stay copied: from an Object[] with
    // a String and then a Thread into a String[], the String arrives and the Thread raises.
    if (v && !is_assignable(vm, class_of(vm, v), dc->elem_class))
      return native_raise("java/lang/ArrayStoreException", "");
    std::memcpy(d + (static_cast<std::size_t>(dpos) + i) * 4, &v, 4);
  }
}

const char* locale_of(int lang) {
  static const char* const kLocales[] = {
      "en", "en", "de", "fr", "it", "es-ES", "pt-PT", "nl-NL", "da-DK", "sv", "fi-FI", "el-GR",
      "hu-HU", "tr-TR", "no-NO", "ru-RU", "ar", "id-ID", "ms-MY", "bg-BG", "hr-HR", "cs-CZ",
      "zh-CN", "zh-TW", "et-EE", "he-IL", "lv-LV", "lt-LT", "pl-PL", "ro-RO", "sr-YU", "sk-SK",
      "sl-SI", "th-TH", "vi-VN", "en-US", "es-US", "pt-BR", "fr-CA", "ja-JP", "tl-PH", "hi-IN",
      "uk-UA"};
  // The table has entries 0 to 42 and the number indexes it directly: 2 gives de and 42 gives
  // uk-UA. Numbers outside 1 to 42 fall back to en.
  if (lang < 1 || lang > 42) return "en";
  return kLocales[lang];
}

void System_getProperty0() {
  Ref key = native_pop_ref();
  char buf[128];
  const char* k = native_string_text(key, buf, sizeof buf);
  if (!k) return native_push_ref(0);
  Vm& vm = V();
  const VmPort& p = vm.config.port;
  // The port is asked before the fixed table, so it can override the names below. After a true
  // result nothing is pushed here, so property_native has to have provided the result itself.
  if (p.property_native != nullptr && p.property_native(p.ctx, k)) return;
  static const char* const kFixed[][2] = {
      {"microedition.profiles", "MIDP-1.0"},
      {"microedition.configuration", "CLDC-1.0"},
      {"microedition.encoding", "ISO-8859-1"},
      {"microedition.i18npath", "com.sun.cldc.i18n.j2me"},
      {"microedition.timezone", "UTC"},
      {"microedition.implpath", "com.sun.cldc"},
      {"java.lang.Character.caseConverter", "com.sun.cldc.i18n.uclc.DefaultCaseConverter"},
  };
  const char* v = nullptr;
  for (auto& e : kFixed)
    if (std::strcmp(k, e[0]) == 0) v = e[1];
  if (std::strcmp(k, "microedition.locale") == 0)
    v = locale_of(p.ui_language ? p.ui_language(p.ctx) : 1);
  if (std::strcmp(k, "microedition.platform") == 0)
    v = p.platform ? p.platform(p.ctx) : "OrvelZ7K4/1.0 ()";
  if (!v) return native_push_ref(0);
  Ref s = native_string_from_latin1(v, std::strlen(v));
  native_push_ref(s);
}

// ---- java/lang/Class ----
std::string dotted(const std::string& n) {
  std::string s = n;
  for (char& c : s)
    if (c == '/') c = '.';
  return s;
}

void Class_forName() {
  Ref name = native_pop_ref();
  if (!name) return native_raise("java/lang/NullPointerException", "");
  if (!is_string_ref(name)) return native_raise("java/lang/ClassCastException", "");
  std::string n = to_utf8(string_chars(V(), name));
  // Class names come dotted, so one with a slash is refused before dots become slashes; otherwise
  // java/lang/String would work as well as java.lang.String.
  if (n.find('/') != std::string::npos || n.empty())
    return native_raise("java/lang/ClassNotFoundException", n.c_str());
  std::string slashed = n;
  for (char& c : slashed)
    if (c == '.') c = '/';
  std::string err;
  Class* c = find_class(V(), slashed, caller_class(), &err);
  if (!c) {
    // A class that is there but broken reports why; one that is missing is not found.
    std::size_t k = err.find(": ");
    if (k == std::string::npos || err.compare(0, k, "java/lang/NoClassDefFoundError") == 0)
      return native_raise("java/lang/ClassNotFoundException", n.c_str());
    return native_raise(err.substr(0, k).c_str(), err.substr(k + 2).c_str());
  }
  // On false this native leaves without a result. It may then run again from its first pop, which
  // is why nothing is pushed before this point.
  if (!ensure_init(c)) return;
  Ref m = class_mirror(V(), c);
  if (!m) return native_raise("java/lang/OutOfMemoryError", "");
  native_push_ref(m);
}

void Class_newInstance() {
  Ref self = native_pop_ref();
  Class* c = mirror_target(self);
  if (!c) return native_raise("java/lang/NullPointerException", "");
  if (c->is_array || (c->flags & (ACC_INTERFACE | ACC_ABSTRACT)))
    return native_raise("java/lang/InstantiationException", dotted(c->name).c_str());
  Method* init = nullptr;
  for (Method& m : c->methods)
    if (m.name == "<init>" && m.desc == "()V") init = &m;
  Class* from = caller_class();
  // A private constructor is open to its own class alone. A class that isn't public is open to
  // system classes, to callers in the same package and when there is no calling frame. The package
  // is the name up to the last slash: a/b/C and a/b/D share a/b/, and a name without a slash gives
  // an empty one because npos + 1 is 0.
  if (!init || ((init->flags & ACC_PRIVATE) && from != c) || (!(c->flags & ACC_PUBLIC) && from && !from->system &&
      from->name.substr(0, from->name.rfind('/') + 1) != c->name.substr(0, c->name.rfind('/') + 1)))
    return native_raise("java/lang/IllegalAccessException", dotted(c->name).c_str());
  if (!ensure_init(c)) return;
  Ref o = new_object(V(), c);
  if (!o) return native_raise("java/lang/OutOfMemoryError", "");
  native_push_ref(o);  // the result
  native_push_ref(o);  // the constructor's receiver
  // Hands the constructor to the machine to invoke; it takes the upper copy off the stack and
  // leaves the lower one as the result.
  V().pending_invoke = init;
}

void Class_isInstance() {
  Ref o = native_pop_ref();
  Class* c = mirror_target(native_pop_ref());
  native_push_int(c && o && is_assignable(V(), class_of(V(), o), c) ? 1 : 0);
}
void Class_isAssignableFrom() {
  Ref other = native_pop_ref();
  Class* c = mirror_target(native_pop_ref());
  Class* o = mirror_target(other);
  if (!c || !o) return native_raise("java/lang/NullPointerException", "");
  // The order matters: the argument is the source and the receiver the target, so
  // Object.class.isAssignableFrom(String.class) gives 1.
  native_push_int(is_assignable(V(), o, c) ? 1 : 0);
}
void Class_isInterface() {
  Class* c = mirror_target(native_pop_ref());
  native_push_int(c && (c->flags & ACC_INTERFACE) ? 1 : 0);
}
void Class_isArray() {
  Class* c = mirror_target(native_pop_ref());
  native_push_int(c && c->is_array ? 1 : 0);
}
void Class_getName() {
  Class* c = mirror_target(native_pop_ref());
  if (!c) return native_raise("java/lang/NullPointerException", "");
  std::string n = dotted(c->name);
  native_push_ref(native_string_from_utf8(n.data(), n.size()));
}

// ---- java/lang/Thread ----
void Thread_currentThread() { native_push_ref(V().current ? V().current->jthread : 0); }
void Thread_yield() { V().yield_now = true; }
void Thread_sleep() {
  int64_t ms = native_pop_long();
  if (ms < 0) return native_raise("java/lang/IllegalArgumentException", "negative sleep time");
  if (ms == 0) {
    V().yield_now = true;
    return;
  }
  VmThread* t = V().current;
  t->wake_at = now_ms(V()) + ms;
  t->state = TS_SLEEPING;
}

void Thread_start() {
  Ref self = native_pop_ref();
  Vm& vm = V();
  if (!self) return native_raise("java/lang/NullPointerException", "");
  if (g_layout.th_vmthread < 0) return native_raise("java/lang/Error", "Thread has no vmThread field");
  // A nonzero id means start() went through before. No native here sets it back to 0, so a thread
  // that has ended can't be started again either.
  if (W(self)[kObjHeader + g_layout.th_vmthread] != 0)
    return native_raise("java/lang/IllegalThreadStateException", "");
  // run() as a virtual call would find it (a private run() of a subclass overrides nothing).
  Method* base = nullptr;
  for (Method& m : vm.c_thread->methods)
    if (m.name == "run" && m.desc == "()V") base = &m;
  Class* tc = class_of(vm, self);
  // The index comes from Thread's own run() and the method from the vtable of the object's class,
  // so an override in a subclass is chosen.
  Method* run = base && base->vindex >= 0 && static_cast<std::size_t>(base->vindex) < tc->vtable.size()
                    ? tc->vtable[static_cast<std::size_t>(base->vindex)]
                    : nullptr;
  if (!run || (run->flags & (ACC_STATIC | ACC_ABSTRACT)) || !run->has_code)
    return native_raise("java/lang/Error", "no run()");
  // The thread that calls start() counts too, while dead ones still in the list don't: with 63
  // live a start goes on, with 64 it raises.
  int live = 0;
  for (auto& th : vm.threads)
    if (th->state != TS_DEAD) live++;
  if (live >= kMaxThreads) return native_raise("java/lang/OutOfMemoryError", "too many threads");
  // self has left the operand stack and is used again below, so it is rooted before the new thread
  // is made.
  native_temp_root(&self);
  VmThread* t = new_thread(vm, self);
  t->sp->v = static_cast<int32_t>(self);
  t->sp->tag = T_REF;
  t->sp++;
  if (!push_frame(vm, t, run, 0, nullptr)) {
    // Marked dead so the count above skips it. The id isn't in the Java object yet, so isAlive()
    // still gives false for it.
    t->state = TS_DEAD;
    return native_raise("java/lang/OutOfMemoryError", "thread stack");
  }
  if (g_layout.th_priority >= 0) {
    int32_t p = static_cast<int32_t>(W(self)[kObjHeader + g_layout.th_priority]);
    t->priority = p < 1 ? 1 : p > 10 ? 10 : p;
  }
  W(self)[kObjHeader + g_layout.th_vmthread] = t->id;
  if (run->flags & ACC_SYNCHRONIZED) {
    // It takes the monitor before its first instruction, like a thread woken from wait.
    t->frames.back().sync = self;
    // A synchronized run() enters its monitor once, hence the count of 1. The thread stays blocked
    // rather than runnable until it has the monitor.
    t->wait_on = self;
    t->reacquire = true;
    t->reenter_count = 1;
    t->state = TS_BLOCKED;
    return;
  }
  t->state = TS_RUNNABLE;
}

void Thread_isAlive() {
  VmThread* t = thread_by_object(native_pop_ref());
  native_push_int(t && t->state != TS_DEAD ? 1 : 0);
}
void Thread_setPriority0() {
  int32_t p = native_pop_int();
  VmThread* t = thread_by_object(native_pop_ref());
  p = p < 1 ? 1 : p > 10 ? 10 : p;
  // Before start() there is no machine thread to change; start() reads the priority field of the
  // Java object instead.
  if (t) t->priority = p;
}
void Thread_activeCount() {
  int32_t n = 0;
  for (auto& t : V().threads)
    if (t->state != TS_DEAD && t->state != TS_NEW) n++;
  native_push_int(n);
}

// ---- java/lang/Runtime ----
void Runtime_exitInternal() {
  int32_t code = native_pop_int();
  native_pop_ref();
  vm_exit(code);
}
void Runtime_freeMemory() {
  native_pop_ref();
  native_push_long(V().free_bytes);
}
void Runtime_totalMemory() {
  native_pop_ref();
  native_push_long(static_cast<int64_t>(V().heap_words) * 4);
}
void Runtime_gc() {
  native_pop_ref();
  gc(V());
}

// ---- java/lang/String ----
struct StrView {
  // Points straight at the characters in the Java heap, without a copy. The natives that use a
  // view don't allocate in that heap while they hold one.
  const uint16_t* p = nullptr;
  int32_t n = 0;
};
StrView view(Ref s) {
  Vm& vm = V();
  StrView v;
  if (!s) return v;
  uint32_t* w = W(s);
  Ref a = w[kObjHeader + vm.string_value];
  int32_t off = static_cast<int32_t>(w[kObjHeader + vm.string_offset]);
  int32_t n = static_cast<int32_t>(w[kObjHeader + vm.string_count]);
  // The String's fields are tested against its array before a pointer is formed, with the sum in
  // 64 bits. If they don't fit, the string counts as empty: offset 3 with count 5 in an array of 6
  // gives n = 0 and a null p.
  if (!a || class_of(vm, a) != vm.c_chararray || off < 0 || n < 0 ||
      static_cast<int64_t>(off) + n > array_length(vm, a))
    return v;
  v.p = reinterpret_cast<const uint16_t*>(array_data(vm, a)) + off;
  v.n = n;
  return v;
}
uint16_t at(const StrView& v, int32_t i) {
  uint16_t c;
  std::memcpy(&c, v.p + i, 2);
  return c;
}

void String_charAt() {
  int32_t i = native_pop_int();
  Ref s = native_pop_ref();
  if (!s) return native_raise("java/lang/NullPointerException", "");
  StrView v = view(s);
  if (i < 0 || i >= v.n) return native_raise("java/lang/StringIndexOutOfBoundsException", std::to_string(i).c_str());
  native_push_int(at(v, i));
}
void index_of(int32_t ch, int32_t from, Ref s) {
  if (!s) return native_raise("java/lang/NullPointerException", "");
  StrView v = view(s);
  // A negative start counts as 0. A start past the end skips the loop and gives -1, as does a ch
  // above 0xFFFF, which no 16-bit character equals.
  if (from < 0) from = 0;
  for (int32_t i = from; i < v.n; i++)
    if (at(v, i) == ch) return native_push_int(i);
  native_push_int(-1);
}
void String_indexOf1() {
  int32_t ch = native_pop_int();
  index_of(ch, 0, native_pop_ref());
}
void String_indexOf2() {
  int32_t from = native_pop_int(), ch = native_pop_int();
  index_of(ch, from, native_pop_ref());
}
void String_equals() {
  Ref o = native_pop_ref();
  Ref s = native_pop_ref();
  if (!s) return native_raise("java/lang/NullPointerException", "");
  if (o == s) return native_push_int(1);
  if (!o || class_of(V(), o) != V().c_string) return native_push_int(0);
  StrView a = view(s), b = view(o);
  // Lengths are compared first, then two bytes for each character. The a.n == 0 test keeps memcmp
  // away from the null pointers that empty views may hold.
  native_push_int(a.n == b.n && (a.n == 0 || std::memcmp(a.p, b.p, static_cast<std::size_t>(a.n) * 2) == 0));
}
void String_intern() { native_push_ref(native_string_intern(native_pop_ref())); }

// ---- java/lang/StringBuffer ----
bool sb_append(Ref sb, const uint16_t* chars, int32_t n) {
  Vm& vm = V();
  if (g_layout.sb_value < 0 || g_layout.sb_count < 0 || g_layout.sb_shared < 0) {
    native_raise("java/lang/Error", "StringBuffer layout");
    return false;
  }
  uint32_t* w = W(sb);
  Ref val = w[kObjHeader + g_layout.sb_value];
  int32_t count = static_cast<int32_t>(w[kObjHeader + g_layout.sb_count]);
  int32_t cap = val ? array_length(vm, val) : 0;
  if (count < 0 || count > cap) {
    native_raise("java/lang/Error", "StringBuffer state");
    return false;
  }
  bool shared = w[kObjHeader + g_layout.sb_shared] != 0;
  int64_t need = static_cast<int64_t>(count) + n;
  if (need > 0x7fffffff) {
    native_raise("java/lang/OutOfMemoryError", "");
    return false;
  }
  if (need > cap || shared || !val) {
    int64_t ncap = cap;
    // Doubling keeps copies rare over many appends, and need wins when it is larger: capacity 16
    // with 10 characters and 10 more gives max(20, 34) = 34. A shared array that has room is
    // replaced by one of the same capacity.
    if (need > cap) ncap = std::max<int64_t>(need, 2 * static_cast<int64_t>(cap) + 2);
    if (ncap > 0x7fffffff) ncap = need;
    Ref na = new_array(vm, vm.c_chararray, static_cast<int32_t>(ncap));
    if (!na) {
      native_raise("java/lang/OutOfMemoryError", "");
      return false;
    }
    w = W(sb);
    val = w[kObjHeader + g_layout.sb_value];
    if (val && count) std::memcpy(array_data(vm, na), array_data(vm, val), static_cast<std::size_t>(count) * 2);
    // The buffer now has an array of its own, so shared goes back to 0. A String made earlier
    // keeps the old array with its characters unchanged.
    w[kObjHeader + g_layout.sb_value] = na;
    w[kObjHeader + g_layout.sb_shared] = 0;
    val = na;
  }
  std::memcpy(array_data(vm, val) + static_cast<std::size_t>(count) * 2, chars, static_cast<std::size_t>(n) * 2);
  w[kObjHeader + g_layout.sb_count] = static_cast<uint32_t>(count + n);
  return true;
}

void StringBuffer_appendString() {
  Ref s = native_pop_ref();
  Ref sb = native_pop_ref();
  if (!sb) return native_raise("java/lang/NullPointerException", "");
  if (s && !is_string_ref(s)) return native_raise("java/lang/ClassCastException", "");
  native_temp_root(&sb);
  native_temp_root(&s);
  // The characters are copied out of the heap before sb_append allocates. A null String appends
  // the four letters null, as Java defines it.
  std::u16string u = s ? string_chars(V(), s) : u"null";
  if (sb_append(sb, reinterpret_cast<const uint16_t*>(u.data()), static_cast<int32_t>(u.size())))
    native_push_ref(sb);
}
void StringBuffer_appendInt() {
  int32_t v = native_pop_int();
  Ref sb = native_pop_ref();
  if (!sb) return native_raise("java/lang/NullPointerException", "");
  native_temp_root(&sb);
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(v));
  // The longest int, -2147483648, has 11 characters, so 16 units are enough.
  uint16_t u[16];
  for (int i = 0; i < n; i++) u[i] = static_cast<uint8_t>(buf[i]);
  if (sb_append(sb, u, n)) native_push_ref(sb);
}
void StringBuffer_toString() {
  Ref sb = native_pop_ref();
  Vm& vm = V();
  if (!sb) return native_raise("java/lang/NullPointerException", "");
  if (g_layout.sb_value < 0) return native_raise("java/lang/Error", "StringBuffer layout");
  native_temp_root(&sb);
  Ref s = new_object(vm, vm.c_string);
  if (!s) return native_raise("java/lang/OutOfMemoryError", "");
  uint32_t* w = W(sb);
  Ref val = w[kObjHeader + g_layout.sb_value];
  int32_t count = static_cast<int32_t>(w[kObjHeader + g_layout.sb_count]);
  if (!val) {
    val = new_array(vm, vm.c_chararray, 0);
    if (!val) return native_raise("java/lang/OutOfMemoryError", "");
    w = W(sb);
    count = 0;
    w[kObjHeader + g_layout.sb_value] = val;
  }
  uint32_t* sw = W(s);
  // The String takes over the buffer's array without a copy. The shared flag set below makes the
  // next append leave that array alone, which keeps the String unchanged.
  sw[kObjHeader + vm.string_value] = val;
  sw[kObjHeader + vm.string_offset] = 0;
  sw[kObjHeader + vm.string_count] = static_cast<uint32_t>(count);
  w[kObjHeader + g_layout.sb_shared] = 1;
  native_push_ref(s);
}

// ---- the rest ----
void Throwable_printStackTrace0() {
  native_pop_ref();
  // Flushed first so that the program's earlier output comes before this line when both streams go
  // to the same place.
  std::fflush(stdout);
  std::fputs("Stack trace data not available\n", stderr);
}
void PrivateOutputStream_putchar() {
  int32_t c = native_pop_int();
  std::fputc(c & 0xFF, stdout);
  // Line by line, so a console or a pipe sees a MIDlet's output while it runs.
  if ((c & 0xFF) == '\n') std::fflush(stdout);
}

void Conv_getHandler() {
  native_pop_ref();
  native_push_int(-1);
}
// With no converter behind any handler, the other calls pop their arguments and give 0.
void Conv_getMaxByteLength() { native_pop_int(); native_push_int(0); }
void pop_arr_range() { native_pop_int(); native_pop_int(); native_pop_ref(); }
void Conv_getByteLength() { pop_arr_range(); native_pop_int(); native_push_int(0); }
void Conv_sizeOf() { pop_arr_range(); native_pop_int(); native_push_int(0); }
void Conv_convert() { pop_arr_range(); pop_arr_range(); native_pop_int(); native_push_int(0); }

// Resources of the running suite: the handle is a byte array [position:4][data].
void Resource_open() {
  Ref name = native_pop_ref();
  if (!is_string_ref(name)) return native_raise("java/io/IOException", "null name");
  std::string n = to_utf8(string_chars(V(), name));
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  std::vector<uint8_t> data;
  bool found = false;
  for (const ClassPathEntry& e : V().suite_path)
    if ((found = path_read(e, n, &data))) break;
  // The limit leaves room for the 4 position bytes in an int array length: 0x7ffffff0 + 4 still
  // fits. An empty name fails even if an entry was found.
  if (!found || n.empty() || data.size() > 0x7ffffff0u) return native_raise("java/io/IOException", n.c_str());
  uint8_t* p = nullptr;
  Ref h = native_new_block(static_cast<int32_t>(data.size() + 4), &p);
  if (!h) return;
  // The position in front needs no write, because a new array starts zero-filled.
  if (!data.empty()) std::memcpy(p + 4, data.data(), data.size());
  native_push_ref(h);
}
void Resource_read() {
  Ref h = native_pop_ref();
  Vm& vm = V();
  if (!h || class_of(vm, h) != vm.prim_arrays[8] || array_length(vm, h) < 4)
    return native_raise("java/io/IOException", "bad handle");
  uint8_t* p = array_data(vm, h);
  uint32_t pos;
  std::memcpy(&pos, p, 4);
  uint32_t len = static_cast<uint32_t>(array_length(vm, h)) - 4;
  // For 3 bytes of data the array is 7 long and len is 3: positions 0 to 2 give a byte from 0 to
  // 255, and from 3 on the answer is -1.
  if (pos >= len) return native_push_int(-1);
  int32_t b = p[4 + pos];
  pos++;
  std::memcpy(p, &pos, 4);
  native_push_int(b);
}
void Resource_close() {
  Ref h = native_pop_ref();
  Vm& vm = V();
  if (!h || class_of(vm, h) != vm.prim_arrays[8] || array_length(vm, h) < 4)
    return native_raise("java/io/IOException", "bad handle");
  // Closing moves the position to the end, so a later read gives -1 instead of raising. The array
  // itself is left to the collector.
  uint32_t end = static_cast<uint32_t>(array_length(vm, h)) - 4;
  std::memcpy(array_data(vm, h), &end, 4);
}

// The signature has to agree with what the function pops and pushes, or the operand stack goes out
// of balance. Functions with the same stack effect can serve several entries, as Conv_convert does
// for both directions.
const NativeEntry kLang[] = {
    {"java/lang/Object", "getClass", "()Ljava/lang/Class;", Object_getClass},
    {"java/lang/Object", "hashCode", "()I", Object_hashCode},
    {"java/lang/Object", "notify", "()V", Object_notify},
    {"java/lang/Object", "notifyAll", "()V", Object_notifyAll},
    {"java/lang/Object", "wait", "(J)V", Object_wait},
    {"java/lang/System", "identityHashCode", "(Ljava/lang/Object;)I", System_identityHashCode},
    {"java/lang/System", "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V", System_arraycopy},
    {"java/lang/System", "currentTimeMillis", "()J", System_currentTimeMillis},
    {"java/lang/System", "getProperty0", "(Ljava/lang/String;)Ljava/lang/String;", System_getProperty0},
    {"java/lang/Class", "forName", "(Ljava/lang/String;)Ljava/lang/Class;", Class_forName},
    {"java/lang/Class", "newInstance", "()Ljava/lang/Object;", Class_newInstance},
    {"java/lang/Class", "isInstance", "(Ljava/lang/Object;)Z", Class_isInstance},
    {"java/lang/Class", "isAssignableFrom", "(Ljava/lang/Class;)Z", Class_isAssignableFrom},
    {"java/lang/Class", "isInterface", "()Z", Class_isInterface},
    {"java/lang/Class", "isArray", "()Z", Class_isArray},
    {"java/lang/Class", "getName", "()Ljava/lang/String;", Class_getName},
    {"java/lang/Thread", "currentThread", "()Ljava/lang/Thread;", Thread_currentThread},
    {"java/lang/Thread", "yield", "()V", Thread_yield},
    {"java/lang/Thread", "sleep", "(J)V", Thread_sleep},
    {"java/lang/Thread", "start", "()V", Thread_start},
    {"java/lang/Thread", "isAlive", "()Z", Thread_isAlive},
    {"java/lang/Thread", "setPriority0", "(I)V", Thread_setPriority0},
    {"java/lang/Thread", "activeCount", "()I", Thread_activeCount},
    {"java/lang/Runtime", "exitInternal", "(I)V", Runtime_exitInternal},
    {"java/lang/Runtime", "freeMemory", "()J", Runtime_freeMemory},
    {"java/lang/Runtime", "totalMemory", "()J", Runtime_totalMemory},
    {"java/lang/Runtime", "gc", "()V", Runtime_gc},
    {"java/lang/String", "charAt", "(I)C", String_charAt},
    {"java/lang/String", "indexOf", "(I)I", String_indexOf1},
    {"java/lang/String", "indexOf", "(II)I", String_indexOf2},
    {"java/lang/String", "equals", "(Ljava/lang/Object;)Z", String_equals},
    {"java/lang/String", "intern", "()Ljava/lang/String;", String_intern},
    {"java/lang/StringBuffer", "append", "(Ljava/lang/String;)Ljava/lang/StringBuffer;", StringBuffer_appendString},
    {"java/lang/StringBuffer", "append", "(I)Ljava/lang/StringBuffer;", StringBuffer_appendInt},
    {"java/lang/StringBuffer", "toString", "()Ljava/lang/String;", StringBuffer_toString},
    {"java/lang/Throwable", "printStackTrace0", "()V", Throwable_printStackTrace0},
    {"com/sun/cldc/io/GeneralBase", "iowait", "()V", Thread_yield},
    {"com/sun/cldc/io/j2me/debug/PrivateOutputStream", "putchar", "(C)V", PrivateOutputStream_putchar},
    {"com/sun/cldc/i18n/j2me/Conv", "getHandler", "(Ljava/lang/String;)I", Conv_getHandler},
    {"com/sun/cldc/i18n/j2me/Conv", "getMaxByteLength", "(I)I", Conv_getMaxByteLength},
    {"com/sun/cldc/i18n/j2me/Conv", "getByteLength", "(I[BII)I", Conv_getByteLength},
    {"com/sun/cldc/i18n/j2me/Conv", "byteToChar", "(I[BII[CII)I", Conv_convert},
    {"com/sun/cldc/i18n/j2me/Conv", "charToByte", "(I[CII[BII)I", Conv_convert},
    {"com/sun/cldc/i18n/j2me/Conv", "sizeOfByteInUnicode", "(I[BII)I", Conv_sizeOf},
    {"com/sun/cldc/i18n/j2me/Conv", "sizeOfUnicodeInByte", "(I[CII)I", Conv_sizeOf},
    {"com/sun/midp/io/ResourceInputStream", "open", "(Ljava/lang/String;)Ljava/lang/Object;", Resource_open},
    {"com/sun/midp/io/ResourceInputStream", "read", "(Ljava/lang/Object;)I", Resource_read},
    {"com/sun/midp/io/ResourceInputStream", "close", "(Ljava/lang/Object;)V", Resource_close},
};

}  // namespace

void register_lang_natives() {
  // The registry belongs to the process and not to one Vm, so one registration is enough however
  // often this is called.
  static bool done = false;
  if (!done) native_register(kLang, sizeof kLang / sizeof kLang[0]);
  done = true;
}

void read_library_layouts(Vm& vm) {
  // Reset first so that indices from an earlier machine don't survive.
  g_layout = Layout{};
  // count() guards the lookup, as operator[] would add a null entry for a class not loaded yet. If
  // find_class fails too, field_word turns the null class into -1.
  Class* sb = vm.by_name.count("java/lang/StringBuffer") ? vm.by_name["java/lang/StringBuffer"] : nullptr;
  std::string err;
  if (!sb) sb = find_class(vm, "java/lang/StringBuffer", nullptr, &err);
  g_layout.sb_value = field_word(sb, "value", "[C");
  g_layout.sb_count = field_word(sb, "count", "I");
  g_layout.sb_shared = field_word(sb, "shared", "Z");
  // vm.c_thread has to be set before this runs, or both thread indices stay -1 and start() raises
  // an Error.
  g_layout.th_priority = field_word(vm.c_thread, "priority", "I");
  g_layout.th_vmthread = field_word(vm.c_thread, "vmThread", "I");
}

}  // namespace jvm
