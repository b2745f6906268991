// The machine's inner types: tagged slots, classes, the heap, threads and the one Vm.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "java/vm/jar.h"
#include "java/vm/native_api.h"
#include "java/vm/vm.h"

namespace jvm {

// Every stack and local slot carries its kind, so a hostile class can never make an
// integer into a reference or read half of a long.
enum Tag : uint32_t { T_NONE = 0, T_INT, T_REF, T_LONG, T_LONG2, T_RET };

struct Slot {
  int32_t v;
  uint32_t tag;
};
static_assert(sizeof(Slot) == 8 && offsetof(Slot, tag) == 4, "a slot is written as one little-endian word");

inline int64_t slot_long(const Slot* s) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(s[1].v)) << 32) |
                              static_cast<uint32_t>(s[0].v));
}
// Each slot in one store (see put_slot in the interpreter).
inline void set_long(Slot* s, int64_t v) {
  uint64_t w[2] = {static_cast<uint32_t>(v) | (static_cast<uint64_t>(T_LONG) << 32),
                   (static_cast<uint64_t>(v) >> 32) | (static_cast<uint64_t>(T_LONG2) << 32)};
  std::memcpy(s, w, sizeof w);
}

// ---- class files ----
enum CpTag : uint8_t {
  CP_NONE = 0, CP_UTF8 = 1, CP_INTEGER = 3, CP_FLOAT = 4, CP_LONG = 5, CP_DOUBLE = 6,
  CP_CLASS = 7, CP_STRING = 8, CP_FIELD = 9, CP_METHOD = 10, CP_IMETHOD = 11, CP_NAT = 12,
};

struct CpEntry {
  uint8_t tag = CP_NONE;
  uint16_t a = 0, b = 0;  // indices
  int64_t value = 0;      // Integer, Long
  std::string utf8;       // modified UTF-8, as in the file
};

enum AccessFlags : uint16_t {
  ACC_PUBLIC = 0x1, ACC_PRIVATE = 0x2, ACC_PROTECTED = 0x4, ACC_STATIC = 0x8,
  ACC_FINAL = 0x10, ACC_SYNCHRONIZED = 0x20, ACC_SUPER = 0x20, ACC_NATIVE = 0x100,
  ACC_INTERFACE = 0x200, ACC_ABSTRACT = 0x400,
};

struct Handler {
  uint16_t start, end, pc, type;
};

// Debug information kept from the class file for the debugger.
struct LineEntry {
  uint16_t pc, line;
};
struct LocalVar {
  uint16_t start, length, index;
  std::string name, desc;
};

struct Class;

// One instruction of a method's decoded form: the address of its handler, its operands taken
// apart (a: locals and constants, b: a branch's target entry) and its pc.
struct Insn {
  const void* h = nullptr;
  int32_t a = 0;
  uint16_t b = 0, pc = 0;
};

struct Method;

// A call site of the decoded form, filled when its invoke first runs: the receivers' class ids
// seen there with the method each one calls (a static call: its one method). Only plain
// methods with code are kept; a receiver of another class takes the bytecode handler, which
// checks it in full and adds it, replacing the oldest when the site is full.
constexpr int kCallCache = 4;
struct CallSite {
  uint16_t pc = 0;
  uint16_t args = 0;  // argument slots, the receiver's included
  uint8_t len = 0;    // the invoke's length
  uint8_t next = 0;   // the entry replaced next
  uint32_t ids[kCallCache] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  Method* targets[kCallCache] = {};
};

struct Field {
  std::string name, desc;
  uint16_t flags = 0;
  Class* owner = nullptr;
  char kind = 'I';       // 'I' (every 32-bit primitive), 'J', 'L' (references)
  uint32_t offset = 0;   // instance: word index after the header; static: slot index
  uint16_t const_index = 0;
};

struct Method {
  std::string name, desc;
  uint16_t flags = 0;
  Class* owner = nullptr;
  uint16_t max_stack = 0, max_locals = 0;
  uint16_t arg_slots = 0;  // with the receiver
  char ret = 'V';          // 'V', 'I', 'J', 'L'
  std::vector<uint8_t> code;
  std::vector<Handler> handlers;
  std::vector<uint8_t> starts;  // 1 where an instruction begins (for ret)
  std::vector<Insn> fast;          // the decoded form (made when the method first runs)
  std::vector<uint16_t> fast_at;   // by pc: the entry of the instruction there
  std::vector<int32_t> fast_tables;  // the decoded tableswitches' keys and target entries
  std::vector<CallSite> calls;       // the decoded form's call sites
  NativeFn native = nullptr;
  int32_t vindex = -1;
  std::vector<std::pair<Class*, Method*>> icache;  // interface method: receiver class -> target
  bool has_code = false;
  // A native's arguments after the receiver, in order: 'I', 'J' or 'L' with the class a
  // reference must be an instance of (found once, when first needed).
  struct NativeArg {
    char kind;
    std::string cls;
    Class* found = nullptr;
  };
  std::vector<NativeArg> native_args;
  std::vector<LineEntry> lines;   // LineNumberTable, by pc
  std::vector<LocalVar> vars;     // LocalVariableTable
};

enum ClassState : uint8_t { CS_LOADED, CS_LINKED, CS_INITIALIZING, CS_INITIALIZED, CS_ERROR };

struct VmThread;

struct Class {
  std::string name;  // slashed
  uint32_t id = 0;
  uint16_t flags = 0;
  uint16_t major = 0;
  Class* super = nullptr;
  std::vector<Class*> interfaces;
  std::string super_name;                // as parsed, until linked
  std::vector<std::string> iface_names;
  ClassState state = CS_LOADED;
  VmThread* init_thread = nullptr;
  bool system = false;
  bool broken = false;  // failed to load or link: init_error says why
  std::vector<CpEntry> cp;
  std::vector<void*> resolved;  // per constant: Class*, Field*, Method* or interned Ref
  std::vector<Field> fields;
  std::vector<Method> methods;
  uint32_t inst_words = 0;          // field words of an instance, superclasses included
  std::vector<uint32_t> ref_words;  // which of them hold references
  std::vector<Slot> statics;
  std::vector<Method*> vtable;
  // Arrays: element kind 'B','C','S','Z','I','J' or 'L' (references) and class.
  bool is_array = false;
  char elem = 0;
  Class* elem_class = nullptr;
  uint32_t elem_size = 0;
  Ref mirror = 0;
  std::string init_error;
  std::string source_file;  // SourceFile attribute
};

// ---- heap layout ----
// A chunk: a header word (body size in words << 2 | mark | free), then the body. An
// object's body starts with its class id; its reference is the chunk's offset, so the
// header words are [chunk, class] and fields follow. An array holds its length next.
constexpr uint32_t kMark = 1, kFree = 2;
constexpr uint32_t kObjHeader = 2;    // words before the first field
constexpr uint32_t kArrayHeader = 3;  // words before the first element

// ---- threads ----
enum ThreadState : uint8_t {
  TS_NEW, TS_RUNNABLE, TS_BLOCKED, TS_WAITING, TS_SLEEPING, TS_SUSPENDED, TS_DEAD
};

struct Frame {
  Method* m;
  uint32_t pc;         // offset of the instruction being run (the invoke, in a caller)
  Slot* locals;
  Slot* base;          // operand stack base
  Slot* sp;            // saved operand top while not running
  Ref sync;            // monitor held by a synchronized method
  uint8_t ret_advance; // bytes the caller's pc advances on return (0: re-run it)
  Class* clinit_of;    // a <clinit> frame marks its class on return
};

// A thread's frames, innermost last: a vector whose push stays inline in the interpreter's
// calls, its growth (doubling) out of line.
class FrameList {
 public:
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::size_t capacity() const { return store_.size(); }
  Frame& back() { return store_[n_ - 1]; }
  const Frame& back() const { return store_[n_ - 1]; }
  Frame& operator[](std::size_t i) { return store_[i]; }
  const Frame& operator[](std::size_t i) const { return store_[i]; }
  Frame* begin() { return store_.data(); }
  Frame* end() { return store_.data() + n_; }
  const Frame* begin() const { return store_.data(); }
  const Frame* end() const { return store_.data() + n_; }
  __attribute__((always_inline)) void push_back(Frame f) {  // a copy: growing moves the frames
    if (n_ == store_.size()) grow();
    store_[n_++] = f;
  }
  void pop_back() { n_--; }
  void reserve(std::size_t k) {
    if (k > store_.size()) store_.resize(k);
  }
  void clear() { n_ = 0; }
  void shrink_to_fit() {
    store_.resize(n_);
    store_.shrink_to_fit();
  }

 private:
  __attribute__((noinline)) void grow() { store_.resize(store_.empty() ? 16 : store_.size() * 2); }
  std::vector<Frame> store_;
  std::size_t n_ = 0;
};

struct VmThread {
  uint32_t id = 0;
  ThreadState state = TS_NEW;
  std::unique_ptr<Slot[]> stack;
  Slot* stack_end = nullptr;
  FrameList frames;
  Slot* sp = nullptr;  // top while the thread is not running a frame
  Ref jthread = 0;
  Ref exception = 0;   // being thrown
  Ref wait_on = 0;     // monitor being entered, waited on or re-entered
  int32_t reenter_count = 0;
  int64_t wake_at = -1;  // sleep or timed wait deadline in ms
  int32_t priority = 5;
  bool reacquire = false;  // woken from wait, must take wait_on again
  uint8_t resume_advance = 0;  // length of the invoke a suspended native left
  std::string pending_raise_cls, pending_raise_msg;
  // The debugger's hold on the thread (the scheduler skips it while above 0), the count of
  // its resumes (frame IDs of older stops are stale) and a breakpoint already reported for
  // an instruction that runs again (frame index, pc; -1: none).
  int32_t dbg_suspend = 0;
  uint32_t dbg_resumes = 0;
  int32_t bp_rerun_pc = -1;
  uint32_t bp_rerun_frame = 0;
};

struct Monitor {
  VmThread* owner = nullptr;
  int32_t count = 0;
};

struct Cleanup {
  void (*fn)(Ref, void*);
  void* data;
};

struct ClassPathEntry {
  std::string dir;  // folder, or empty for a JAR
  std::unique_ptr<Jar> jar;
};

struct Vm {
  VmConfig config;
  // heap
  uint8_t* heap = nullptr;
  void* heap_raw = nullptr;
  uint32_t heap_words = 0;  // the block's size in 32-bit words
  uint32_t free_head = 0;  // first free chunk (0: none)
  uint32_t free_bytes = 0;
  std::vector<Ref> mark_stack;
  // classes
  std::vector<std::unique_ptr<Class>> classes;
  std::unordered_map<std::string, Class*> by_name;
  std::unordered_map<Ref, Class*> mirror_class;
  int load_depth = 0;
  std::vector<ClassPathEntry> system_path, suite_path;
  Class *c_object = nullptr, *c_string = nullptr, *c_class = nullptr, *c_thread = nullptr,
        *c_throwable = nullptr, *c_chararray = nullptr;
  uint32_t string_value = 0, string_offset = 0, string_count = 0;  // field words
  int32_t throwable_message = -1;
  std::unordered_map<std::u16string, Ref> interned;
  // threads
  std::vector<std::unique_ptr<VmThread>> threads;
  VmThread* current = nullptr;
  uint32_t next_thread_id = 1;
  size_t rr = 0;  // round-robin position
  int32_t slice = 0;
  uint64_t slices = 0;  // scheduler passes so far
  std::unordered_map<Ref, Monitor> monitors;
  // natives' state
  std::vector<Ref*> temp_roots, global_roots;
  std::vector<Ref> pinned;  // machine-held references (exceptions being built and the like)
  std::unordered_map<Ref, Cleanup> cleanups;
  bool native_fault = false;
  bool native_rerun = false;  // the native asks for its invoke to run again
  bool yield_now = false;     // the native asks for a thread switch
  Slot* native_args_top = nullptr;
  Ref oom = 0;  // a preallocated OutOfMemoryError
  // pending invocation a native asked for (runs after it returns)
  Method* pending_invoke = nullptr;
  bool exiting = false;
  int exit_code = 0;
  int64_t last_events = 0;
  bool main_uncaught = false;
  uint32_t main_thread_id = 0;
  Slot* native_floor = nullptr;  // lowest slot a native may pop
  Class* prim_arrays[12] = {};   // by newarray type code
  char text_buf[512];
  struct Resource {
    std::vector<uint8_t> data;
    std::size_t pos = 0;
    bool open = false;
  };
  std::vector<Resource> resources;  // by handle
  std::unordered_map<std::string, std::unordered_map<std::string, NativeFn>> natives;
  // The debugger suspended the running thread: it leaves the interpreter at the next
  // instruction boundary.
  bool dbg_yield = false;
  int64_t last_dbg_poll = 0;
};

extern Vm* g_vm;

// heap.cpp
bool heap_init(Vm& vm);
void heap_shutdown(Vm& vm);
Ref heap_alloc(Vm& vm, uint32_t body_words);  // 0 when exhausted even after a collection
void gc(Vm& vm);
inline uint32_t* words(Vm& vm, Ref r) { return reinterpret_cast<uint32_t*>(vm.heap + r); }
inline Class* class_of(Vm& vm, Ref r) { return vm.classes[words(vm, r)[1]].get(); }
inline int32_t array_length(Vm& vm, Ref r) { return static_cast<int32_t>(words(vm, r)[2]); }
inline uint8_t* array_data(Vm& vm, Ref r) { return vm.heap + r + kArrayHeader * 4; }

// loader.cpp
Class* find_class(Vm& vm, const std::string& name, const Class* from, std::string* error);
Class* array_class(Vm& vm, const std::string& name, std::string* error);
bool parse_class(Vm& vm, const uint8_t* data, std::size_t size, Class* c, std::string* err);
bool link_class(Vm& vm, Class* c, std::string* error);
Field* find_field(Class* c, const std::string& name, const std::string& desc);
Method* find_method(Class* c, const std::string& name, const std::string& desc);
bool is_subclass(const Class* c, const Class* of);
bool is_assignable(Vm& vm, Class* from, Class* to);
Ref class_mirror(Vm& vm, Class* c);
bool path_open(ClassPathEntry* e, const std::string& where);
bool path_read(const ClassPathEntry& e, const std::string& name, std::vector<uint8_t>* out);

// verifier.cpp: the type check of a method's code, after the code check passed; false with
// the VerifyError in err.
bool verify_types(const Class* c, const Method* m, std::string* err);

// objects.cpp
Ref new_object(Vm& vm, Class* c);
Ref new_array(Vm& vm, Class* ac, int32_t length);
Ref new_string(Vm& vm, const uint16_t* chars, std::size_t n);
Ref new_string_latin1(Vm& vm, const char* s, std::size_t n);
Ref new_string_utf8(Vm& vm, const std::string& s);
std::u16string string_chars(Vm& vm, Ref s);
Ref intern(Vm& vm, Ref s);
Ref intern_utf8(Vm& vm, const std::string& s);
// Builds an exception of the class with a message (0 when the class is missing or the
// heap is full: the caller throws the preallocated OutOfMemoryError then).
Ref make_exception(Vm& vm, const char* cls, const std::string& msg);
std::string to_utf8(const std::u16string& s);

// interp.cpp
void interpret(Vm& vm);
// Sets up thread t to call m with the args already on its stack (from t->sp).
bool push_frame(Vm& vm, VmThread* t, Method* m, uint8_t ret_advance, Class* clinit_of);
// Starts initialising c: 0 done (or this thread's own, under way); 1 a <clinit> frame was
// pushed, run the instruction again after it; 2 another thread is at it, yield and run
// again; 3 failed, the exception is in err ("class: message").
int begin_init(Vm& vm, VmThread* t, Class* c, std::string* err);
void load_native_tables(Vm& vm);
// The debugger changed the opcode at pc of m: the decoded form follows.
void code_changed(Method* m, uint32_t pc);

// threads.cpp
VmThread* new_thread(Vm& vm, Ref jthread);
bool monitor_enter(Vm& vm, VmThread* t, Ref obj);  // false: blocked, retry later
bool monitor_exit(Vm& vm, VmThread* t, Ref obj);   // false: not the owner
VmThread* schedule(Vm& vm);  // the next thread to run, null when all ended or exiting
int64_t now_ms(Vm& vm);
void wake_joiners(Vm& vm, VmThread* dead);

// debugger.cpp: the agent's side of the machine. The hooks run on the machine's thread;
// callers test debugger_attached() first, so a run without debugger pays one load.
constexpr uint8_t kOpBreakpoint = 0xca;  // stands in for the instruction under a breakpoint
extern std::atomic<bool> g_dbg_on;
inline bool debugger_attached() { return g_dbg_on.load(std::memory_order_relaxed); }
void dbg_vm_started(Vm& vm);   // the main thread is ready (VM_START)
void dbg_vm_ended(Vm& vm);     // VM_DEATH, the connection closes
void dbg_class_prepared(Vm& vm, Class* c);
void dbg_thread_started(Vm& vm, VmThread* t);
void dbg_thread_ended(Vm& vm, VmThread* t);
// The interpreter met kOpBreakpoint at pc of t's top frame: reports it unless it was already
// reported for this run of the instruction, and answers the instruction's own opcode
// (kOpBreakpoint when there is none). t may be suspended after it.
uint8_t dbg_breakpoint(Vm& vm, VmThread* t, uint32_t pc);
// The instruction at pc of frame runs again later: its breakpoint was reported already.
void dbg_rerun_mark(VmThread* t, std::size_t frame, uint32_t pc);
// Serves debugger commands, waiting up to wait_ms for one (scheduler, no thread running).
void dbg_serve(Vm& vm, int64_t wait_ms);

// natives_lang.cpp
// Finds the field words of the library classes the natives work on.
void read_library_layouts(Vm& vm);
void register_lang_natives();

}  // namespace jvm
