// The interpreter: one loop over the current green thread's frames, pc and frame kept in
// locals. Code was checked at link time (lengths, indices, branch targets); here every
// stack access is bounded and every operand's tag checked, so no class file can make
// the machine touch memory it does not own. A method runs from its decoded form (made when
// it first runs, see below) and from the bytecode handlers, which both keep pc, so frames,
// exceptions, the collector and the debugger see bytecode positions only.
#include <array>
#include <climits>
#include <cstdio>

#include "java/vm/vm_internal.h"

// Label addresses (a GNU extension, in GCC and clang) give the threaded dispatch and the
// decoded form; elsewhere, or with Z7K4_VM_SWITCH_DISPATCH, the loop dispatches through its
// switch over the bytecode.
#if defined(__GNUC__) && !defined(Z7K4_VM_SWITCH_DISPATCH)
#define Z7K4_VM_THREADED 1
#else
#define Z7K4_VM_THREADED 0
#endif

namespace jvm {
namespace {

// Runs Java bytecode for threads that take turns inside one native loop. interpret picks a thread,
// loads its top frame into locals and goes from handler to handler until the turn ends, the thread
// blocks or it dies; labels at its end save state, raise or unwind. With label addresses,
// predecode first turns a method into entries that merge common runs of instructions, and unusual
// cases go back to the bytecode handlers. Those handlers rewrite entries once a field, class or
// call target is known. The frame's pc and sp must be saved before anything that can collect,
// raise or switch threads.
constexpr const char* kNPE = "java/lang/NullPointerException";
constexpr const char* kAIOOBE = "java/lang/ArrayIndexOutOfBoundsException";
constexpr const char* kVerify = "java/lang/VerifyError";

// The bytes are joined as an unsigned pair and the cast to int16_t brings back the sign: 0xff 0xfd
// is 0xfffd, which reads as -3. Branch offsets, sipush and the wide iinc rely on this.
inline int32_t s2(const uint8_t* p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }
inline uint32_t u2(const uint8_t* p) { return (p[0] << 8) | p[1]; }
inline int32_t s4(const uint8_t* p) {
  // The top byte is widened to unsigned before its shift, since shifting a value of 0x80 or more
  // by 24 places would not fit an int.
  return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// A slot is written whole, in one store: a later whole-slot copy (a store to a local, a
// load from one) then reads it straight from the store, where two half writes would stall it.
inline void put_slot(Slot* s, int32_t v, uint32_t tag) {
  // The value takes the low 32 bits and the tag the high 32, which matches a Slot of v followed by
  // tag on a little-endian machine. A change to the order of Slot's members would have to be made
  // here as well.
  uint64_t w = static_cast<uint64_t>(static_cast<uint32_t>(v)) | (static_cast<uint64_t>(tag) << 32);
  std::memcpy(s, &w, sizeof w);
}
inline void put_int(Slot* s, int32_t v) { put_slot(s, v, T_INT); }

// Java's int arithmetic wraps while signed overflow is undefined in C++, so the sum is made on
// unsigned values: 2147483647 + 1 gives -2147483648. The five helpers below do the same for the
// other operations and for long.
inline int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int64_t add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Splits "java/lang/VerifyError: text" into class and message.
void split_error(const std::string& e, std::string* cls, std::string* msg) {
  // The first ": " divides the text, so "java/lang/OutOfMemoryError: " yields that class with an
  // empty message. Text without a separator becomes the message of a plain java/lang/Error, which
  // lets RAISE_ERR turn whatever a resolver wrote into an exception.
  std::size_t k = e.find(": ");
  if (k == std::string::npos) {
    *cls = "java/lang/Error";
    *msg = e;
  } else {
    *cls = e.substr(0, k);
    *msg = e.substr(k + 2);
  }
}

// The resolved class is kept in the slot of its constant, so the name lookup happens once per
// constant. A failure is not kept: the slot stays null, err carries the reason, and the next
// execution of the instruction tries again.
Class* resolve_class(Vm& vm, Class* cls, uint32_t idx, std::string* err) {
  if (void* r = cls->resolved[idx]) return static_cast<Class*>(r);
  const std::string& name = cls->cp[cls->cp[idx].a].utf8;
  Class* c = find_class(vm, name, cls, err);
  if (c) cls->resolved[idx] = c;
  return c;
}

// A member constant's b leads to its name-and-type entry, whose a names the member and whose b is
// its descriptor; one more step reaches the text. nat_desc follows the same path with the last
// choice changed.
const std::string& nat_name(Class* cls, uint32_t idx) { return cls->cp[cls->cp[cls->cp[idx].b].a].utf8; }
const std::string& nat_desc(Class* cls, uint32_t idx) { return cls->cp[cls->cp[cls->cp[idx].b].b].utf8; }

// The last slash ends the package part. java/lang/String and java/lang/Object both have it at
// position 9, so their first 9 characters are compared. Two names without a slash both give npos
// and count as the same unnamed package.
bool same_package(const Class* a, const Class* b) {
  std::size_t ka = a->name.rfind('/'), kb = b->name.rfind('/');
  if (ka != kb) return false;
  return ka == std::string::npos || a->name.compare(0, ka, b->name, 0, kb) == 0;
}

// Private fields of the library are what keep its objects (strings, buffers) well formed.
bool accessible(const Class* from, const Class* owner, uint16_t flags) {
  // The order of the tests matters. Private is settled before the package is looked at, so a
  // neighbour in the package gets no access to a private member. A member without an access flag
  // passes by package alone, and protected adds the subclasses of its owner.
  if (flags & ACC_PUBLIC) return true;
  if (flags & ACC_PRIVATE) return from == owner;
  if (same_package(from, owner)) return true;
  return (flags & ACC_PROTECTED) && is_subclass(from, owner);
}

// Looks the field up through its class, then checks access, then whether it is static as the
// instruction expects. The result is stored after the checks have passed, and access depends on
// cls alone, which owns the constant, so the cached path needs to repeat just the static test.
Field* resolve_field(Vm& vm, Class* cls, uint32_t idx, bool want_static, std::string* err) {
  if (void* r = cls->resolved[idx]) {
    // The constant may have been resolved by the other kind of access.
    Field* f = static_cast<Field*>(r);
    if (((f->flags & ACC_STATIC) != 0) == want_static) return f;
    *err = "java/lang/IncompatibleClassChangeError: " + f->owner->name + "." + f->name;
    return nullptr;
  }
  Class* c = resolve_class(vm, cls, cls->cp[idx].a, err);
  if (!c) return nullptr;
  Field* f = find_field(c, nat_name(cls, idx), nat_desc(cls, idx));
  if (!f) {
    *err = "java/lang/NoSuchFieldError: " + c->name + "." + nat_name(cls, idx);
    return nullptr;
  }
  if (!accessible(cls, f->owner, f->flags)) {
    *err = "java/lang/IllegalAccessError: " + c->name + "." + f->name;
    return nullptr;
  }
  if (((f->flags & ACC_STATIC) != 0) != want_static) {
    *err = "java/lang/IncompatibleClassChangeError: " + c->name + "." + f->name;
    return nullptr;
  }
  cls->resolved[idx] = f;
  return f;
}

// Same scheme as resolve_field, with one cached Method per constant. The static test is left to
// the invoke handler, because one resolver serves the four invoke instructions.
Method* resolve_method(Vm& vm, Class* cls, uint32_t idx, std::string* err) {
  if (void* r = cls->resolved[idx]) return static_cast<Method*>(r);
  Class* c = resolve_class(vm, cls, cls->cp[idx].a, err);
  if (!c) return nullptr;
  bool want_iface = cls->cp[idx].tag == CP_IMETHOD;
  // The constant's kind must agree with the class it names. One mismatch is let through: an
  // ordinary method constant naming an interface, in a class file of major version 52 or higher.
  if (want_iface != ((c->flags & ACC_INTERFACE) != 0) && !(cls->major >= 52 && !want_iface)) {
    *err = "java/lang/IncompatibleClassChangeError: " + c->name;
    return nullptr;
  }
  const std::string& name = nat_name(cls, idx);
  // A class initialiser is run by begin_init, which also tracks the class's state. A direct call
  // from bytecode would bypass that bookkeeping, so it is refused by name.
  if (name == "<clinit>") {
    *err = "java/lang/VerifyError: call of <clinit>";
    return nullptr;
  }
  Method* m = find_method(c, name, nat_desc(cls, idx));
  if (!m) {
    *err = "java/lang/NoSuchMethodError: " + c->name + "." + name + nat_desc(cls, idx);
    return nullptr;
  }
  if (!accessible(cls, m->owner, m->flags)) {
    *err = "java/lang/IllegalAccessError: " + c->name + "." + name;
    return nullptr;
  }
  cls->resolved[idx] = m;
  return m;
}

// Builds the outer array, then one sub-array per element, going down a level each time. Counts {2,
// 3} give an array of two elements, each an array of three. A count of 0 leaves the levels under
// it unbuilt.
Ref build_multi(Vm& vm, Class* ac, const int32_t* counts, int dims) {
  Ref a = new_array(vm, ac, counts[0]);
  if (!a || dims == 1) return a;
  // The array is reachable from no root yet, and allocating the sub-arrays may collect. Pinning it
  // also keeps the sub-arrays already stored in it alive. The pin has to come off on the failing
  // path as well as at the end.
  vm.pinned.push_back(a);
  for (int32_t i = 0; i < counts[0]; i++) {
    Ref sub = build_multi(vm, ac->elem_class, counts + 1, dims - 1);
    if (!sub) {
      vm.pinned.pop_back();
      return 0;
    }
    words(vm, a)[kArrayHeader + i] = sub;
  }
  vm.pinned.pop_back();
  return a;
}

std::string throwable_text(Vm& vm, Ref e) {
  Class* c = class_of(vm, e);
  std::string s = c->name;
  for (char& ch : s)
    if (ch == '/') ch = '.';
  // throwable_message is the word of the message field within the object, negative when there is
  // none. A null message leaves the class name alone; otherwise the text reads like
  // "java.lang.Error: reason".
  if (vm.throwable_message >= 0) {
    Ref m = words(vm, e)[kObjHeader + vm.throwable_message];
    if (m) s += ": " + to_utf8(string_chars(vm, m));
  }
  return s;
}

// The arguments of a native (after its receiver, which the invoke checked) are of the kinds
// and classes its descriptor names, so that no native reads the fields of an object it does
// not expect.
bool native_args_fit(Vm& vm, Method* tm, Slot* s) {
  // Walks the declared arguments and the stack slots side by side. For the kinds I, J and a
  // reference there are four slots: T_INT, then T_LONG and T_LONG2, then T_REF. The caller has
  // checked that the slots exist and passes s beyond the receiver.
  for (Method::NativeArg& a : tm->native_args) {
    if (a.kind == 'J') {
      if (s[0].tag != T_LONG || s[1].tag != T_LONG2) return false;
      s += 2;
      continue;
    }
    if (a.kind == 'I') {
      if (s->tag != T_INT) return false;
      s++;
      continue;
    }
    if (s->tag != T_REF) return false;
    Ref r = static_cast<Ref>(s->v);
    s++;
    // Null fits a reference parameter of whatever class, and each object is an Object, so these
    // two cases skip the class lookup.
    if (!r || a.cls == "java/lang/Object") continue;
    // The class found is remembered in the method's own argument list, so later calls go straight
    // to the assignability test.
    if (!a.found) {
      // A class nobody loaded has no instances.
      auto it = vm.by_name.find(a.cls);
      if (it == vm.by_name.end()) return false;
      a.found = it->second;
    }
    if (!is_assignable(vm, class_of(vm, r), a.found)) return false;
  }
  return true;
}

#if Z7K4_VM_THREADED
// ---- the decoded form ----
// One entry per instruction, in order: its handler's address, its operands taken apart and
// its pc. A handler that knows its length steps to the next entry without looking at the
// code, and the commonest short runs (two locals and a compare, an element read or written
// through locals, an operation from locals into a local) share one handler. A run's handler
// checks everything first and, on anything unusual, leaves the run to the bytecode handlers
// one by one (f_gen), so errors and exceptions come from the instruction that raises them.
// Every local a decoded form names is below 256 (wider indices come with wide, left to the
// bytecode handlers), so up to four fit in a.
enum FastOp : uint32_t {
  // Groups are reached as base plus index, so F_IF + 2 is the "less than" form. kFast must list
  // its labels in exactly this order; the static_assert there compares just the number of entries,
  // so a new operation goes into both at the same place.
  F_GEN, F_ILOAD, F_ALOAD, F_ISTORE, F_ASTORE, F_ICONST, F_IINC, F_GOTO, F_IFNULL, F_IFNONNULL,
  F_IF,                       // six conditions each: eq ne lt ge gt le
  F_IFCMP = F_IF + 6,
  F_II_CMP = F_IFCMP + 6,     // iload, iload, if_icmp
  F_IC_CMP = F_II_CMP + 6,    // iload, int constant, if_icmp
  F_INC_II_CMP = F_IC_CMP + 6,  // iinc, iload, iload, if_icmp
  F_II_OP = F_INC_II_CMP + 6, // iload, iload, int operation (add sub mul and or xor shl shr ushr)
  F_IC_OP = F_II_OP + 9,      // iload, int constant, int operation
  F_II_OP_ST = F_IC_OP + 9,   // the same and an istore
  F_IC_OP_ST = F_II_OP_ST + 9,
  F_AI_IALOAD = F_IC_OP_ST + 9, F_AI_BALOAD, F_AI_CALOAD,  // aload, iload, array load
  F_AI_IALOAD_ST,             // the same for an int and an istore
  F_AI,                       // aload, iload
  F_AII_IALOAD, F_AII,        // aload, iload, iinc of that local (a[i++]), and the int load
  F_AIC_IASTORE, F_AIC_BASTORE, F_AIC_CASTORE,  // aload, iload, int constant, array store
  F_AII_IASTORE, F_AII_BASTORE, F_AII_CASTORE,  // aload, iload, iload, array store
  F_A_IIOP_IALOAD, F_A_IISUB_IALOAD = F_A_IIOP_IALOAD + 1,  // aload, iload, iload, iadd or isub, iaload
  F_A_IIOP, F_A_IISUB = F_A_IIOP + 1,                       // the same without the load
  F_A_ICOP_IALOAD, F_A_ICSUB_IALOAD = F_A_ICOP_IALOAD + 1,  // aload, iload, int constant, iadd or isub, iaload
  F_A_ICOP, F_A_ICSUB = F_A_ICOP + 1,                       // the same without the load
  F_DUP2_IALOAD,              // dup2, iaload (a[i] op= x)
  // Quickened when first run: a is the field's word, b the id of the class declaring it.
  F_GETFIELD_I, F_GETFIELD_L, F_PUTFIELD_I, F_PUTFIELD_L,
  F_LLOAD, F_LSTORE, F_LSTORE_LLOAD,  // the last: lstore, lload of the same local
  F_LL_LOP,                   // lload, lload, long operation (add sub mul and or xor div rem)
  F_LC_LOP = F_LL_LOP + 8,    // lload, ldc2_w (a's upper half: the constant's index), operation
  F_C_LOP = F_LC_LOP + 8,     // ldc2_w, operation on the long under it
  F_L_SHIFTC = F_C_LOP + 8,   // lload, int constant, long shift (shl shr ushr)
  F_C_LSHIFT = F_L_SHIFTC + 3,  // int constant, shift of the long under it
  F_LCMP_IF = F_C_LSHIFT + 3,   // lcmp, if (six conditions)
  F_TABLESWITCH = F_LCMP_IF + 6,  // a: where its table starts in the method's fast_tables
  // Operations on the stack (the int operations in F_II_OP's order, the long ones in F_LL_LOP's
  // without division), each stepping to the next entry by itself.
  F_IOP = F_TABLESWITCH + 1,
  F_IALOAD = F_IOP + 9, F_BALOAD, F_CALOAD, F_IASTORE, F_BASTORE, F_CASTORE,
  F_LOP = F_CASTORE + 1,
  F_LOP_ST = F_LOP + 6,       // the same and an lstore
  F_LCONST = F_LOP_ST + 6,
  F_IOP_IASTORE = F_LCONST + 1,  // int operation (add sub mul and or xor), iastore
  F_L0CMP_IF = F_IOP_IASTORE + 6,  // lconst_0, lcmp, if
  F_IK_CMP = F_L0CMP_IF + 6,  // iload, ldc of an int (a's upper half: the constant's index), if_icmp
  F_IIADDST_CMP = F_IK_CMP + 6,  // iload a, iload b, iadd, istore c, iload c, iload d, if_icmp
  F_AII_IALOAD_SWITCH = F_IIADDST_CMP + 6,  // aload, iload, iinc, iaload, tableswitch (b: its table)
  F_A_IIOP_IASTORE_L,         // aload, iload, iload, iadd or isub, iload, iastore (a[i - j] = v)
  F_A_IISUB_IASTORE_L,
  F_AI_IALOAD_IF,             // aload, iload, iaload or baload, ifeq or ifne
  F_AI_BALOAD_IF = F_AI_IALOAD_IF + 2,
  // a[i] = b[j], a[i] = b[j + k] and the like, ints: a's upper half holds b and j, the
  // entry's b holds k (a local or a constant).
  F_COPY_ELEMENT = F_AI_BALOAD_IF + 2,
  F_COPY_ELEMENT_IIADD, F_COPY_ELEMENT_IISUB, F_COPY_ELEMENT_ICADD, F_COPY_ELEMENT_ICSUB,
  F_INC_IC_CMP,               // iinc, iload, a constant of one byte, if_icmp
  F_INC_IK_CMP = F_INC_IC_CMP + 6,  // iinc, iload, ldc of an int (from the first 256 constants), if_icmp
  F_LAND_0CMP_IF = F_INC_IK_CMP + 6,  // lload, ldc2_w, land, lconst_0, lcmp, ifeq or ifne
  F_LOOP = F_LAND_0CMP_IF + 2,  // a counted loop run whole (a: its form in fast_tables)
  // Stack machines kept in int arrays: aload, iload, iaload, an int operation (add sub mul and
  // or xor), iastore (s[sp - 1] op= s[sp] after sp--); aload, iload, int constant, iadd or
  // isub, dup2, iaload; aload, iinc, iload of that local, iaload (s[--sp]); a[i++] = b[j++]
  // (a's upper byte: b's local, the entry's b: j's local and its step).
  F_AI_IALOAD_OP_IASTORE,
  F_A_ICOP_DUP2_IALOAD = F_AI_IALOAD_OP_IASTORE + 6, F_A_ICSUB_DUP2_IALOAD,
  F_A_INC_IALOAD,
  F_AII_COPY_AII,
  F_A_AII_IALOAD,             // aload c, aload b, iload j, iinc j, iaload (c, b[j++]; a: c, b, j, the step)
  F_AAII_IALOAD2,             // the same and an iaload (c[b[j++]])
  // Long statements into a local d, each in the order of F_LL_LOP's first six for op:
  // d = a op (b op1 K) (a: a, b and K's constant; b: d and op1),
  F_LS_LCOP = F_AAII_IALOAD2 + 1,
  F_LS_LSHIFT = F_LS_LCOP + 6,  // d = a op (b shift c) (a: a, b, c; b: d and the shift)
  F_LS_SHIFTS = F_LS_LSHIFT + 6,  // d = (a shift1 c1) op (b shift2 c2) (a: a, b, c1, c2; b: d, shift1, shift2)
  F_LS_CC = F_LS_SHIFTS + 6,    // a = (a op1 K1) op K2 (a: K1's and K2's constants; b: a and op1)
  // A goto to a switch (a[i++]) run: the switch is run here, so that each case's end has a
  // jump of its own to the next case (b: the switch's entry).
  F_GOTO_SWITCH = F_LS_CC + 6,
  // The statements of a stack machine kept in int arrays, whole (two steps in a's upper byte
  // or the entry's upper byte, four bits each, -8 to 7):
  // a[i++] = c[b[j++]] (a: a, i, c, b; b: j and the steps),
  F_AII_AAII_IASTORE,
  // c[b[j++]] = s[k += d] (a: c, b, j, s; b: k and the steps),
  F_AAII_AINC_IASTORE,
  // a[i + c] op= b[j], op in F_II_OP's first six (a: a, i, c, b; b: j), and the same after an
  // iinc of i (the entry's upper byte: its step).
  F_COMPOUND,
  F_INC_COMPOUND = F_COMPOUND + 6,
  F_AII_IALOAD_ST = F_INC_COMPOUND + 6,  // t = a[i++] (a: a, i, the step, t)
  F_ILOAD_ISTORE,             // x = y (a: y, x)
  F_A_INC_IALOAD_IF,          // if (a[i += d] == 0), != 0 (a: a, i, d)
  F_LONG_LOOP = F_A_INC_IALOAD_IF + 2,  // a counted loop of long statements run whole (a: its form in fast_tables)
  // Quickened when first run: a is the call site in the method's calls.
  F_INVOKE_STATIC, F_INVOKE_RECV,
  F_RETURN_VAL,               // ireturn or areturn of a method returning that kind (a: the tag)
  F_RETURN_VOID,
  F_AALOAD,
  F_I2L,
  F_NEW,                      // quickened when first run: a is the class's id
  F_COUNT,
};

// Two steps of -8 to 7 in one byte, and each back.
inline uint32_t nibbles(int32_t lo4, int32_t hi4) {
  // The first step goes into the low four bits and the second into the high four: nibbles(-1, 2)
  // is 0x2f. Callers test fits_nibble first, since larger steps would be cut.
  return (static_cast<uint32_t>(lo4) & 15u) | (static_cast<uint32_t>(hi4) & 15u) << 4;
}
// Flipping bit 3 and subtracting 8 restores the sign: 15 becomes 7 - 8 = -1, and 7 becomes 15 - 8
// = 7. The mask lets callers pass a shifted operand without clearing the bits above.
inline int32_t nibble(uint32_t x) { return static_cast<int32_t>((x & 15u) ^ 8u) - 8; }
inline bool fits_nibble(int32_t v) { return v >= -8 && v <= 7; }

// Label addresses can be taken only inside the function that holds the labels, so interpret stores
// its tables here when it starts. predecode and code_changed depend on that having happened, as
// decode_at reads both pointers.
const void* const* g_op_labels = nullptr;    // the bytecode handlers, by opcode
const void* const* g_fast_labels = nullptr;  // the decoded form's own, by FastOp

// Opcodes whose bytecode handler reads only the code, never the opcode it was reached by:
// the decoded form jumps straight to them. The rest go through F_GEN, which sets it.
bool reads_code_only(uint8_t op) {
  // The opcodes listed share a handler with others or test op within it. Division and remainder,
  // for example, are told apart by op alone, so a direct jump would use whatever opcode was set
  // last. An opcode whose handler starts to read op has to be added here.
  switch (op) {
    case 0x09: case 0x0a: case 0x12: case 0x13: case 0x2f: case 0x32: case 0x35:
    case 0x4b: case 0x4c: case 0x4d: case 0x4e: case 0x50: case 0x53: case 0x56:
    case 0x6c: case 0x6d: case 0x70: case 0x71: case 0x79: case 0x7b: case 0x7d:
    case 0xa5: case 0xa6: case 0xa8: case 0xac: case 0xad: case 0xb0: case 0xb1:
    case 0xb2: case 0xb3: case 0xb4: case 0xb5: case 0xb6: case 0xb7: case 0xb8: case 0xb9:
    case 0xbc: case 0xbd: case 0xc0: case 0xc1: case 0xc2: case 0xc3: case 0xc6: case 0xc7:
    case 0xc9: case kOpBreakpoint:
      return false;
    default:
      return true;
  }
}

// The local read or written by the instruction at q when it is the kind with the long form
// long_op (iload 0x15, aload 0x19, istore 0x36) and the short forms from short_base on.
int local_of(const std::vector<uint8_t>& c, uint32_t q, uint8_t long_op, uint8_t short_base, uint32_t* len) {
  // Gives the local's number, or -1 when the instruction is of another kind, and sets *len only on
  // a match. For iload, 0x1c is the short form of local 2 with length 1, while 0x15 0x07 names
  // local 7 with length 2.
  if (q >= c.size()) return -1;
  if (c[q] == long_op && q + 1 < c.size()) {
    *len = 2;
    return c[q + 1];
  }
  if (c[q] >= short_base && c[q] < short_base + 4) {
    *len = 1;
    return c[q] - short_base;
  }
  return -1;
}
int iload_at(const std::vector<uint8_t>& c, uint32_t q, uint32_t* len) { return local_of(c, q, 0x15, 0x1a, len); }
int aload_at(const std::vector<uint8_t>& c, uint32_t q, uint32_t* len) { return local_of(c, q, 0x19, 0x2a, len); }
int istore_at(const std::vector<uint8_t>& c, uint32_t q, uint32_t* len) { return local_of(c, q, 0x36, 0x3b, len); }

// Recognises the constants held in the code itself: 0x02 to 0x08 stand for -1 to 5, 0x10 carries a
// signed byte and 0x11 a signed pair of bytes. The value therefore fits 16 bits, which lets an
// entry keep it in the upper half of a.
bool int_const(const std::vector<uint8_t>& c, uint32_t q, int32_t* v, uint32_t* len) {
  if (q >= c.size()) return false;
  uint8_t op = c[q];
  if (op >= 0x02 && op <= 0x08) {
    *v = op - 0x03;
    *len = 1;
  } else if (op == 0x10 && q + 1 < c.size()) {
    *v = static_cast<int8_t>(c[q + 1]);
    *len = 2;
  } else if (op == 0x11 && q + 2 < c.size()) {
    *v = s2(&c[q + 1]);
    *len = 3;
  } else {
    return false;
  }
  return true;
}

// This order is the one the handler groups use. The first six can end in an array store in the
// merged forms, so callers test for an index below 6; the three shifts come after them.
int int_op_index(uint8_t op) {
  switch (op) {
    case 0x60: return 0;
    case 0x64: return 1;
    case 0x68: return 2;
    case 0x7e: return 3;
    case 0x80: return 4;
    case 0x82: return 5;
    case 0x78: return 6;
    case 0x7a: return 7;
    case 0x7c: return 8;
    default: return -1;
  }
}

// Division and remainder come last, at 6 and 7. Handlers use an index of 6 or more to decide
// whether a zero divisor has to be looked for, and the forms that store a result accept just the
// first six.
int long_op_index(uint8_t op) {
  switch (op) {
    case 0x61: return 0;
    case 0x65: return 1;
    case 0x69: return 2;
    case 0x7f: return 3;
    case 0x81: return 4;
    case 0x83: return 5;
    case 0x6d: return 6;
    case 0x71: return 7;
    default: return -1;
  }
}
int long_shift_index(uint8_t op) { return op == 0x79 ? 0 : op == 0x7b ? 1 : op == 0x7d ? 2 : -1; }
int lload_at(const std::vector<uint8_t>& c, uint32_t q, uint32_t* len) { return local_of(c, q, 0x16, 0x1e, len); }

// An ldc or ldc_w of an int constant at q: its constant's index.
bool ldc_int(const Method& m, uint32_t q, uint32_t* idx, uint32_t* len) {
  const std::vector<uint8_t>& c = m.code;
  if (q + 1 >= c.size() || (c[q] != 0x12 && c[q] != 0x13)) return false;
  if (c[q] == 0x13 && q + 2 >= c.size()) return false;
  *idx = c[q] == 0x12 ? c[q + 1] : u2(&c[q + 1]);
  *len = c[q] == 0x12 ? 2 : 3;
  const std::vector<CpEntry>& cp = m.owner->cp;
  // The tag test keeps strings and class literals out. Those need resolving at run time, while an
  // int constant can be used directly from the pool.
  return *idx < cp.size() && cp[*idx].tag == CP_INTEGER;
}

// Two bytes and a 16-bit rest share one word: pack(1, 2, 3) is 0x00030201. Bits of rest above 16
// are lost, so a small negative constant goes in as its low half and REST() brings the sign back
// with an arithmetic shift.
int32_t pack(uint32_t b0, uint32_t b1, uint32_t rest = 0) {
  return static_cast<int32_t>((b0 & 0xffu) | (b1 & 0xffu) << 8 | rest << 16);
}

// a[i + c] op= b[j] from q: aload a, iload i, an int constant c, iadd or isub, dup2, iaload,
// aload b, iload j, iaload, an operation (F_II_OP's first six), iastore: F_COMPOUND's operands
// and the operation.
bool compound_at(const std::vector<uint8_t>& c, uint32_t q, int32_t* a, uint32_t* b, int* op) {
  uint32_t l = 0;
  int32_t v = 0;
  // q moves forward by the length of each matched piece, which is why it is advanced inside the
  // arguments. The outputs are written after the last test, so a caller may ignore them on
  // failure.
  int ka = aload_at(c, q, &l);
  if (ka < 0) return false;
  int ki = iload_at(c, q += l, &l);
  if (ki < 0 || !int_const(c, q += l, &v, &l)) return false;
  q += l;
  if (q + 2 >= c.size() || (c[q] != 0x60 && c[q] != 0x64) || c[q + 1] != 0x5c || c[q + 2] != 0x2e) return false;
  // A subtraction is kept as a negative offset, so a[i - 3] has the offset -3, stored as 0xfd.
  // Offsets outside a signed byte are refused because just one byte of a is left for them.
  int32_t off = c[q] == 0x60 ? v : -v;
  if (off < INT8_MIN || off > INT8_MAX) return false;
  int kb = aload_at(c, q += 3, &l);
  if (kb < 0) return false;
  int kj = iload_at(c, q += l, &l);
  if (kj < 0 || (q += l) + 2 >= c.size() || c[q] != 0x2e) return false;
  int oi = int_op_index(c[q + 1]);
  if (oi < 0 || oi >= 6 || c[q + 2] != 0x4f) return false;
  *a = pack(static_cast<uint32_t>(ka), static_cast<uint32_t>(ki),
            (static_cast<uint32_t>(off) & 0xffu) | static_cast<uint32_t>(kb) << 8);
  *b = static_cast<uint32_t>(kj);
  *op = oi;
  return true;
}

// Whether a switch (a[i++]) run starts at q: aload, iload i, iinc i, iaload, tableswitch.
bool switch_run_at(const std::vector<uint8_t>& c, uint32_t q) {
  uint32_t l = 0;
  if (aload_at(c, q, &l) < 0) return false;
  int k = iload_at(c, q += l, &l);
  q += l;
  // The iinc has to step the local that was just loaded. The iaload sits three bytes after the
  // iinc's start and the tableswitch follows it directly.
  return k >= 0 && q + 4 < c.size() && c[q] == 0x84 && c[q + 1] == k && c[q + 3] == 0x2e && c[q + 4] == 0xaa;
}

// The entry for the instruction at pc (an instruction start). A tableswitch gets its table of
// entries in tables, when given.
// The longest run sharing one handler is shorter than this: a patch re-decodes every start
// that far back, so no run goes over a breakpoint.
constexpr uint32_t kLongestRun = 96;

// ---- counted loops run whole ----
// for (...; i rel n; i += s) with a body of one element store a[i] = C, one element copy
// a[i] = b[i + c], or the swap t = a[i]; a[i] = a[k - i]; a[k - i] = t (ints), the step and
// test right after the body and branching back to its start. The handler checks what the
// loop leaves unchanged once and each index as it comes; anything unusual stops the loop at
// the start of an iteration, with the locals as the bytecode would have left them there, and
// the bytecode handlers run that iteration (and raise what it raises).
enum LoopBody : int32_t { LB_STORE_I, LB_STORE_B, LB_STORE_C, LB_COPY, LB_SWAP };
// A loop's form in fast_tables, by these indices; -1 for a local not used.
enum LoopField : uint32_t {
  LF_BODY, LF_ARRAY, LF_VALUE,  // the constant stored, or the array copied from (LB_COPY)
  LF_OFFSET,                    // LB_COPY: the constant added to the index read; LB_SWAP: k
  LF_INDEX, LF_STEP_LOCAL, LF_STEP, LF_LIMIT_LOCAL, LF_LIMIT, LF_REL,
  LF_EXIT,                      // the entry after the test
  LF_TEMP,                      // LB_SWAP: t
  LF_ROOM,                      // the deepest stack the bytecode would use
  LF_SIZE,
};

// The loop starting at pc, its form added to tables: where it starts there, or -1.
int32_t loop_form(const Method& m, uint32_t pc, std::vector<int32_t>* tables) {
  // Matches the code piece by piece, moving q past what was recognised, and gives up with -1 at
  // the first difference. The form is appended to tables at the very end, so a failed attempt
  // leaves nothing behind.
  const std::vector<uint8_t>& c = m.code;
  uint32_t q = pc;
  auto local = [&](uint8_t long_op, uint8_t short_base) {
    uint32_t n = 0;
    int k = local_of(c, q, long_op, short_base, &n);
    if (k >= 0) q += n;
    return k;
  };
  auto iload = [&] { return local(0x15, 0x1a); };
  auto aload = [&] { return local(0x19, 0x2a); };
  auto op = [&](uint8_t b) {
    if (q >= c.size() || c[q] != b) return false;
    q++;
    return true;
  };
  auto constant = [&](int32_t* v) {
    uint32_t n = 0, idx = 0;
    if (int_const(c, q, v, &n)) {
      q += n;
      return true;
    }
    if (ldc_int(m, q, &idx, &n)) {
      *v = static_cast<int32_t>(m.owner->cp[idx].value);
      q += n;
      return true;
    }
    return false;
  };
  std::array<int32_t, LF_SIZE> f;
  f.fill(-1);
  int32_t v = 0;
  int a = aload(), i = iload();
  // The run keeps the array's address and the index in machine variables, so the two have to come
  // from different locals.
  if (a < 0 || i < 0 || a == i) return -1;
  f[LF_ARRAY] = a;
  f[LF_INDEX] = i;
  // back remembers where the stored value begins. The constant case may move q before it fails,
  // and the copy case has to start again from the same place.
  uint32_t n = 0, back = q;
  if (constant(&v) && q < c.size() && (c[q] == 0x4f || c[q] == 0x54 || c[q] == 0x55)) {
    f[LF_BODY] = c[q] == 0x4f ? LB_STORE_I : c[q] == 0x54 ? LB_STORE_B : LB_STORE_C;
    f[LF_VALUE] = v;
    // The depth the bytecode would reach here: the array, the index and the value. The handler
    // asks for this much room up front, so a method with too small a stack limit still fails in
    // the bytecode handler.
    f[LF_ROOM] = 3;
    q++;
  } else if (int b = (q = back, aload()); b >= 0) {
    if (b == i || iload() != i) return -1;
    f[LF_BODY] = LB_COPY;
    f[LF_VALUE] = b;
    f[LF_OFFSET] = 0;
    f[LF_ROOM] = 4;
    if (int_const(c, q, &v, &n) && q + n < c.size() && (c[q + n] == 0x60 || c[q + n] == 0x64)) {
      // The source index is i plus this number: b[i - 2] gives -2. The extra constant on the stack
      // raises the depth from 4 to 5.
      f[LF_OFFSET] = c[q + n] == 0x60 ? v : -v;
      f[LF_ROOM] = 5;
      q += n + 1;
    }
    if (!op(0x2e) || !op(0x4f)) return -1;
  } else if (op(0x2e)) {
    int t = local(0x36, 0x3b);
    // The swap's locals must be distinct. The run reads a and k once, steps i itself and writes t
    // back after the last iteration, which would give wrong values if two of these shared a local.
    if (t < 0 || t == i || t == a) return -1;
    if (aload() != a || iload() != i || aload() != a) return -1;
    int k = iload();
    if (k < 0 || k == i || k == t || k == a) return -1;
    if (iload() != i || !op(0x64) || !op(0x2e) || !op(0x4f)) return -1;
    if (aload() != a || iload() != k || iload() != i || !op(0x64) || iload() != t || !op(0x4f)) return -1;
    f[LF_BODY] = LB_SWAP;
    f[LF_OFFSET] = k;
    f[LF_TEMP] = t;
    f[LF_ROOM] = 5;
  } else {
    return -1;
  }
  // The step: iinc i, d or i = i + s (s another local).
  if (q + 2 < c.size() && c[q] == 0x84 && c[q + 1] == i) {
    f[LF_STEP] = static_cast<int8_t>(c[q + 2]);
    q += 3;
  } else {
    // Both i + s and s + i are accepted. i + i is refused, since the step is read once and would
    // have to grow with i.
    int x = iload(), y = iload();
    if (x < 0 || y < 0 || !op(0x60) || local(0x36, 0x3b) != i) return -1;
    if (x == i && y != i) f[LF_STEP_LOCAL] = y;
    else if (y == i && x != i) f[LF_STEP_LOCAL] = x;
    else return -1;
    // In a swap the temporary changes at each iteration, so it cannot be a step that is read once.
    // The other bodies have -1 in LF_TEMP, which matches no local.
    if (f[LF_STEP_LOCAL] == f[LF_TEMP]) return -1;
    f[LF_STEP] = 0;
  }
  // The test: i rel n (n another local or a constant, or i rel 0 alone), back to pc.
  if (iload() != i) return -1;
  // Tests of two ints start at 0x9f and tests against zero at 0x99, both in the order eq, ne, lt,
  // ge, gt, le. Subtracting the right base gives the same relation number for either kind: 0x9b
  // and 0xa1 are both 2, "less than".
  uint8_t first = 0x9f;  // the test's first opcode, eq
  if (int nl = iload(); nl >= 0) {
    // The limit is read once, so it may be neither the index nor the swap's temporary, which both
    // change while the loop runs.
    if (nl == i || nl == f[LF_TEMP]) return -1;
    f[LF_LIMIT_LOCAL] = nl;
    f[LF_LIMIT] = 0;
  } else if (q < c.size() && c[q] >= 0x99 && c[q] <= 0x9e) {
    f[LF_LIMIT] = 0;
    first = 0x99;
  } else if (!constant(&f[LF_LIMIT])) {
    return -1;
  }
  if (q + 3 >= c.size() || c[q] < first || c[q] > first + 5) return -1;
  // The test must jump back exactly to pc, and the run must stay shorter than kLongestRun so that
  // patching an instruction in it also re-decodes its start. The exit needs an instruction start
  // after the test.
  if (static_cast<int64_t>(q) + s2(&c[q + 1]) != pc || q + 3 - pc >= kLongestRun || !m.starts[q + 3]) return -1;
  f[LF_REL] = c[q] - first;
  f[LF_EXIT] = m.fast_at[q + 3];
  int32_t start = static_cast<int32_t>(tables->size());
  tables->insert(tables->end(), f.begin(), f.end());
  return start;
}

enum LoopEnd { LE_DONE, LE_UNUSUAL, LE_YIELD };

// The relation is a template argument, so the comparison is fixed at compile time and the loop
// does not choose it again at each turn. The numbers follow the opcode order.
template <int Rel>
inline bool holds(int32_t a, int32_t b) {
  if constexpr (Rel == 0) return a == b;
  if constexpr (Rel == 1) return a != b;
  if constexpr (Rel == 2) return a < b;
  if constexpr (Rel == 3) return a >= b;
  if constexpr (Rel == 4) return a > b;
  return a <= b;
}

// What a loop reads once: the arrays' elements and lengths, the index, step and limit.
struct LoopRun {
  uint8_t* d = nullptr;
  uint32_t len = 0;
  const uint8_t* from = nullptr;  // LB_COPY
  uint32_t from_len = 0;
  // value means something different for each body: the constant to store, the offset added to the
  // index for a copy, or the k of a swap.
  int32_t i = 0, step = 0, limit = 0, value = 0, temp = 0;
  // Points at the interpreter's own counter, so the iterations done here are charged to the
  // thread's turn.
  int32_t* slice = nullptr;
  bool ran = false;  // an iteration was done
};

// A long operation by its index (long_op_index): false for a division by zero.
__attribute__((always_inline)) inline bool long_op(uint32_t op, int64_t a, int64_t b, int64_t* r) {
  // Division has two special cases. A zero divisor returns false so that the caller can leave the
  // raise to the bytecode handler. The smallest long divided by -1 overflows in C++, while Java
  // defines the quotient as the same number and the remainder as 0.
  switch (op) {
    case 0: *r = add64(a, b); return true;
    case 1: *r = sub64(a, b); return true;
    case 2: *r = mul64(a, b); return true;
    case 3: *r = a & b; return true;
    case 4: *r = a | b; return true;
    case 5: *r = a ^ b; return true;
    default:
      if (b == 0) return false;
      if (a == INT64_MIN && b == -1) *r = op == 6 ? a : 0;
      else *r = op == 6 ? a / b : a % b;
      return true;
  }
}
// A long shift by its index (long_shift_index); s is below 64.
inline int64_t long_shift(uint32_t sh, int64_t a, uint32_t s) {
  // The left shift and the last form go through unsigned values, so the first avoids signed
  // overflow and the last fills with zeros. The middle one keeps the sign: -8 shifted by 1 gives
  // -4.
  if (sh == 0) return static_cast<int64_t>(static_cast<uint64_t>(a) << s);
  if (sh == 1) return a >> s;
  return static_cast<int64_t>(static_cast<uint64_t>(a) >> s);
}

// Reads through memcpy because d is a byte pointer. The index has to be checked by the caller:
// widening a negative one to size_t would give a huge offset.
inline int32_t get_i(const uint8_t* d, int32_t i) {
  int32_t v;
  std::memcpy(&v, d + static_cast<std::size_t>(i) * 4, 4);
  return v;
}
inline void put_i(uint8_t* d, int32_t i, int32_t v) { std::memcpy(d + static_cast<std::size_t>(i) * 4, &v, 4); }

// Whole iterations while every index is in bounds, the slice lasts and the test holds.
template <int Body, int Rel>
LoopEnd loop_iterations(LoopRun& r) {
  // Copied out: a byte store could be taken to change any of them.
  uint8_t* const d = r.d;
  const uint8_t* const from = r.from;
  const uint32_t len = r.len, from_len = r.from_len;
  const int32_t step = r.step, limit = r.limit, value = r.value;
  int32_t i = r.i, slice = *r.slice, temp = r.temp;
  bool ran = false;
  LoopEnd end;
  for (;;) {
    // The cast to unsigned catches negative indexes together with large ones, as -1 becomes
    // 4294967295. The test comes before the iteration writes anything, so a stop here leaves the
    // bytecode handlers a whole iteration to run and raise from.
    if (static_cast<uint32_t>(i) >= len) { end = LE_UNUSUAL; break; }
    if constexpr (Body == LB_STORE_I) {
      put_i(d, i, value);
    } else if constexpr (Body == LB_STORE_B) {
      d[i] = static_cast<uint8_t>(value);
    } else if constexpr (Body == LB_STORE_C) {
      uint16_t ch = static_cast<uint16_t>(value);
      std::memcpy(d + static_cast<std::size_t>(i) * 2, &ch, 2);
    } else if constexpr (Body == LB_COPY) {
      int32_t j = add32(i, value);
      // The source index is checked before the store, so a bad read leaves the target element as
      // it was.
      if (static_cast<uint32_t>(j) >= from_len) { end = LE_UNUSUAL; break; }
      put_i(d, i, get_i(from, j));
    } else {
      int32_t j = sub32(value, i);
      if (static_cast<uint32_t>(j) >= len) { end = LE_UNUSUAL; break; }
      // Reads a[i] first, then overwrites it with a[j], then puts the old value at j. When i and j
      // meet, the element ends up unchanged, as in the bytecode.
      temp = get_i(d, i);
      put_i(d, i, get_i(d, j));
      put_i(d, j, temp);
    }
    ran = true;
    i = add32(i, step);
    // The loop's own test comes before the slice, so a loop that finishes on its last unit is
    // reported as done. After a yield i already holds the next index, and the thread goes on from
    // the loop's start.
    if (!holds<Rel>(i, limit)) { end = LE_DONE; break; }
    if (--slice <= 0) { end = LE_YIELD; break; }
  }
  // The local copies go back to the run record, from which run_loop updates the Java locals.
  r.i = i;
  r.temp = temp;
  r.ran = ran;
  *r.slice = slice;
  return end;
}

template <int Body>
LoopEnd loop_by_rel(LoopRun& r, int32_t rel) {
  // Turns the relation found at decode time into a template argument. The choice is made once per
  // run instead of once per iteration.
  switch (rel) {
    case 0: return loop_iterations<Body, 0>(r);
    case 1: return loop_iterations<Body, 1>(r);
    case 2: return loop_iterations<Body, 2>(r);
    case 3: return loop_iterations<Body, 3>(r);
    case 4: return loop_iterations<Body, 4>(r);
    default: return loop_iterations<Body, 5>(r);
  }
}

// Runs the loop whose form is f from its start: LE_UNUSUAL (with nothing done, or after whole
// iterations) leaves the next iteration to the bytecode handlers.
LoopEnd run_loop(Vm& vm, Slot* lo, const int32_t* f, int32_t* slice, uint32_t id_int, uint32_t id_byte,
                 uint32_t id_bool, uint32_t id_char) {
  auto int_local = [&](int32_t k, int32_t* v) {
    if (lo[k].tag != T_INT) return false;
    *v = lo[k].v;
    return true;
  };
  // A non-null array of the class id want (or also).
  auto array = [&](int32_t k, uint32_t want, uint32_t also, uint32_t** w) {
    if (lo[k].tag != T_REF || !lo[k].v) return false;
    *w = words(vm, static_cast<Ref>(lo[k].v));
    return (*w)[1] == want || (*w)[1] == also;
  };
  const int32_t body = f[LF_BODY];
  uint32_t* aw = nullptr;
  // A byte store accepts boolean arrays as well, matching what the bytecode handler for 0x54
  // accepts. The other bodies need the exact class id of their array type.
  bool kind_ok = body == LB_STORE_B   ? array(f[LF_ARRAY], id_byte, id_bool, &aw)
                 : body == LB_STORE_C ? array(f[LF_ARRAY], id_char, id_char, &aw)
                                      : array(f[LF_ARRAY], id_int, id_int, &aw);
  LoopRun r;
  if (!kind_ok || !int_local(f[LF_INDEX], &r.i)) return LE_UNUSUAL;
  // With a step local the condition is whether reading it failed. Without one the constant is
  // assigned, and the comma makes the condition false. The limit on the next line works the same
  // way.
  if (f[LF_STEP_LOCAL] >= 0 ? !int_local(f[LF_STEP_LOCAL], &r.step) : (r.step = f[LF_STEP], false)) return LE_UNUSUAL;
  if (f[LF_LIMIT_LOCAL] >= 0 ? !int_local(f[LF_LIMIT_LOCAL], &r.limit) : (r.limit = f[LF_LIMIT], false)) return LE_UNUSUAL;
  r.d = reinterpret_cast<uint8_t*>(aw + kArrayHeader);
  r.len = aw[2];
  r.value = f[LF_VALUE];
  r.slice = slice;
  if (body == LB_COPY) {
    uint32_t* bw = nullptr;
    if (!array(f[LF_VALUE], id_int, id_int, &bw)) return LE_UNUSUAL;
    r.from = reinterpret_cast<const uint8_t*>(bw + kArrayHeader);
    r.from_len = bw[2];
    // For a copy the form's LF_VALUE named the source array's local, which has been used by now,
    // so the run's value takes the index offset instead.
    r.value = f[LF_OFFSET];
  } else if (body == LB_SWAP) {
    // k is a local here and not a constant, so its tag has to be checked before the run starts.
    if (!int_local(f[LF_OFFSET], &r.value)) return LE_UNUSUAL;
  }
  LoopEnd end;
  switch (body) {
    case LB_STORE_I: end = loop_by_rel<LB_STORE_I>(r, f[LF_REL]); break;
    case LB_STORE_B: end = loop_by_rel<LB_STORE_B>(r, f[LF_REL]); break;
    case LB_STORE_C: end = loop_by_rel<LB_STORE_C>(r, f[LF_REL]); break;
    case LB_COPY: end = loop_by_rel<LB_COPY>(r, f[LF_REL]); break;
    default: end = loop_by_rel<LB_SWAP>(r, f[LF_REL]); break;
  }
  // Without a finished iteration nothing has changed, and the temporary holds no element yet, so
  // the locals are left alone.
  if (!r.ran) return end;
  // The index is written with its int tag whatever ended the run. On LE_UNUSUAL this puts the
  // bytecode at the start of the iteration that could not be run.
  put_int(lo + f[LF_INDEX], r.i);
  if (body == LB_SWAP) put_int(lo + f[LF_TEMP], r.temp);
  return end;
}

// ---- counted loops of long statements run whole ----
// for (...; i rel n; i += d) whose body is long statements into locals (F_LS_*) and tests of
// (x & K) against zero jumping forward within it: the long locals are read once into machine
// words, the statements run on them, and they are written back when the loop ends or yields.
// Nothing in such a body can raise (a constant divisor of zero keeps the loop out), so the
// loop stops only at the start of an iteration, with the locals as the bytecode leaves them.
enum LongStatement : int32_t { LS_LCOP, LS_LSHIFT, LS_SHIFTS, LS_CC, LS_TEST };
// One statement in fast_tables, by these indices (locals as indices into the words).
enum LongField : uint32_t {
  LL_KIND, LL_OP,     // the statement's operation (F_LL_LOP's first six); LS_TEST: 1 for ifne
  LL_SUB,             // LS_LCOP, LS_CC: op1; LS_LSHIFT: the shift; LS_SHIFTS: shift1 | shift2 << 4
  LL_X, LL_Y, LL_D,   // a, b and d (LS_CC: x in LL_X and LL_D; LS_TEST: x in LL_X)
  LL_N1, LL_N2,       // shift counts; LS_TEST: the statement it jumps to (LL_N1)
  LL_K, LL_K_HI, LL_K2, LL_K2_HI,  // K (LS_CC: K1), K2
  LL_SIZE,
};
// A loop with more long locals or statements than these runs as bytecode.
constexpr uint32_t kMaxLongWords = 8;
constexpr uint32_t kMaxLongStatements = 16;
// The loop's head in fast_tables, then its statements.
enum LongLoopField : uint32_t {
  LH_COUNT,           // statements
  LH_INDEX, LH_STEP, LH_LIMIT_LOCAL, LH_LIMIT, LH_REL,
  LH_EXIT,            // the entry after the test
  LH_ROOM,            // the deepest stack the bytecode would use
  LH_WORDS,           // long locals read into words
  LH_LOCALS,          // their locals, kMaxLongWords of them
  LH_SIZE = LH_LOCALS + kMaxLongWords,
};

Insn decode_at(const Method& m, uint32_t pc, std::vector<int32_t>* tables = nullptr);

// The loop of long statements starting at pc, its form added to tables: where it starts there, or -1.
int32_t long_loop_form(const Method& m, uint32_t pc, std::vector<int32_t>* tables) {
  // Works on decoded entries: decode_at is called without tables, which keeps it from looking for
  // loops again, and each handler address tells which statement form was found. One instruction
  // that fits no form keeps the loop out.
  const void* const* F = g_fast_labels;
  const std::vector<uint8_t>& c = m.code;
  const std::vector<CpEntry>& cp = m.owner->cp;
  // Gives the handler's position within a group of n, which is the operation or the relation, or
  // -1 when the handler belongs elsewhere.
  auto kind_of = [&](const void* h, uint32_t base, uint32_t n) -> int {
    for (uint32_t k = 0; k < n; k++)
      if (h == F[base + k]) return static_cast<int>(k);
    return -1;
  };
  // The start k instructions after q.
  auto skip = [&](uint32_t q, int k) {
    while (k-- > 0 && q < c.size())
      do q++; while (q < c.size() && !m.starts[q]);
    return q;
  };
  std::vector<int32_t> words;  // the long locals
  // Gives a local its place among the machine words, reusing the place when the local was seen
  // before. Locals 4, 6, 4 become 0, 1, 0. When the words are used up it gives -1, which is tested
  // after the statement is built.
  auto word = [&](uint32_t local) -> int32_t {
    for (std::size_t k = 0; k < words.size(); k++)
      if (words[k] == static_cast<int32_t>(local)) return static_cast<int32_t>(k);
    if (words.size() >= kMaxLongWords) return -1;
    words.push_back(static_cast<int32_t>(local));
    return static_cast<int32_t>(words.size() - 1);
  };
  auto constant = [&](uint32_t idx, int64_t* v) {
    if (idx >= cp.size() || cp[idx].tag != CP_LONG) return false;
    *v = cp[idx].value;
    return true;
  };
  std::vector<std::array<int32_t, LL_SIZE>> body;
  std::vector<uint32_t> starts;            // each statement's pc
  std::vector<std::pair<std::size_t, uint32_t>> tests;  // a test and the entry it jumps to
  std::array<int32_t, LH_SIZE> head;
  head.fill(-1);
  uint32_t q = pc;
  int32_t room = 2;
  for (;;) {
    // Checked before each statement. The length limit keeps the loop within reach of code_changed,
    // and the count allows sixteen statements with the loop's test after them.
    if (q >= c.size() || q - pc >= kLongestRun || body.size() > kMaxLongStatements) return -1;
    Insn e = decode_at(m, q);
    uint32_t a = static_cast<uint32_t>(e.a), b = e.b;
    std::array<int32_t, LL_SIZE> s;
    s.fill(0);
    int op = -1;
    int64_t k1 = 0, k2 = 0;
    if ((op = kind_of(e.h, F_LS_LCOP, 6)) >= 0) {
      // a's upper half is the constant's index and b's high byte the inner operation. A division
      // or remainder by a constant 0 is refused here, which is why the run needs no check for it.
      if (!constant(a >> 16, &k1) || ((b >> 8) >= 6 && k1 == 0)) return -1;
      s = {LS_LCOP, op, static_cast<int32_t>(b >> 8), word(a & 0xffu), word((a >> 8) & 0xffu), word(b & 0xffu), 0, 0};
      room = std::max(room, 6);
    } else if ((op = kind_of(e.h, F_LS_LSHIFT, 6)) >= 0) {
      s = {LS_LSHIFT, op, static_cast<int32_t>(b >> 8), word(a & 0xffu), word((a >> 8) & 0xffu), word(b & 0xffu),
           static_cast<int32_t>((a >> 16) & 0xffu), 0};
      room = std::max(room, 5);
    } else if ((op = kind_of(e.h, F_LS_SHIFTS, 6)) >= 0) {
      // b carries the first shift in bits 8 to 11 and the second from bit 12 up. They are packed
      // again into one field, the first in the low four bits.
      s = {LS_SHIFTS, op, static_cast<int32_t>(((b >> 8) & 0xfu) | (b >> 12) << 4), word(a & 0xffu),
           word((a >> 8) & 0xffu), word(b & 0xffu), static_cast<int32_t>((a >> 16) & 0xffu), static_cast<int32_t>(a >> 24)};
      room = std::max(room, 5);
    } else if ((op = kind_of(e.h, F_LS_CC, 6)) >= 0) {
      if (!constant(a & 0xffffu, &k1) || !constant(a >> 16, &k2) || ((b >> 8) >= 6 && k1 == 0)) return -1;
      s = {LS_CC, op, static_cast<int32_t>(b >> 8), word(b & 0xffu), 0, word(b & 0xffu), 0, 0};
      room = std::max(room, 4);
    } else if ((op = kind_of(e.h, F_LAND_0CMP_IF, 2)) >= 0) {
      if (!constant(a >> 16, &k1)) return -1;
      s = {LS_TEST, op, 0, word(a & 0xffu), 0, 0, 0, 0};
      // The statement this jumps to may not have been read yet, so the target entry is noted and
      // turned into a statement number after the loop.
      tests.emplace_back(body.size(), b);
      room = std::max(room, 4);
    } else {
      // The test ending the body: iinc i; i rel (a constant or a local n), back to pc.
      int rel = kind_of(e.h, F_INC_IK_CMP, 6), limit_local = -1;
      int32_t limit = 0;
      if (rel >= 0) {
        uint32_t idx = a >> 24;
        if (idx >= cp.size() || cp[idx].tag != CP_INTEGER) return -1;
        limit = static_cast<int32_t>(cp[idx].value);
      } else if ((rel = kind_of(e.h, F_INC_IC_CMP, 6)) >= 0) {
        // The constant sits in the top byte of a, and the arithmetic shift brings its sign back: a
        // top byte of 0xff gives -1.
        limit = e.a >> 24;
      } else if ((rel = kind_of(e.h, F_INC_II_CMP, 6)) >= 0) {
        limit_local = static_cast<int>(a >> 24);
        // The limit is read once before the run, so it cannot be the counter itself.
        if (limit_local == static_cast<int>(a & 0xffu)) return -1;
      } else {
        return -1;
      }
      // The local compared must be the one just stepped, the branch must lead to the loop's first
      // entry, and there must be at least one statement.
      if (((a >> 16) & 0xffu) != (a & 0xffu) || b != m.fast_at[pc] || body.empty()) return -1;
      // The test is four instructions: iinc, iload, the limit and the compare. What follows them
      // is the loop's exit.
      uint32_t end = skip(q, 4);
      if (end >= c.size() || end - pc >= kLongestRun) return -1;
      starts.push_back(q);
      head[LH_COUNT] = static_cast<int32_t>(body.size());
      head[LH_INDEX] = static_cast<int32_t>(a & 0xffu);
      head[LH_STEP] = static_cast<int8_t>((a >> 8) & 0xffu);
      head[LH_LIMIT_LOCAL] = limit_local;
      head[LH_LIMIT] = limit;
      head[LH_REL] = rel;
      head[LH_EXIT] = m.fast_at[end];
      break;
    }
    // A local that found no free word was recorded as -1. Statement kinds that do not use one of
    // these fields have 0 there, which passes.
    for (int f : {LL_X, LL_Y, LL_D})
      if (s[f] < 0) return -1;
    // Table cells are 32 bits wide, so a long constant is cut into a low and a high half. For -2
    // they are 0xfffffffe and 0xffffffff, and long_of joins them again.
    s[LL_K] = static_cast<int32_t>(static_cast<uint64_t>(k1));
    s[LL_K_HI] = static_cast<int32_t>(static_cast<uint64_t>(k1) >> 32);
    s[LL_K2] = static_cast<int32_t>(static_cast<uint64_t>(k2));
    s[LL_K2_HI] = static_cast<int32_t>(static_cast<uint64_t>(k2) >> 32);
    body.push_back(s);
    starts.push_back(q);
    // A statement with two shifts covers eight instructions: two loads, two counts, two shifts,
    // the operation and the store. The other forms cover six.
    q = skip(q, op >= 0 && s[LL_KIND] == LS_SHIFTS ? 8 : 6);
  }
  // A test jumps forward to a statement of the body or to the loop's own test.
  for (auto& [at, to] : tests) {
    // The search starts after the test itself, so a backward jump finds no match and keeps the
    // loop out. starts also holds the loop's own test as its last element, so a jump there gets
    // the number one past the last statement.
    std::size_t k = at + 1;
    while (k < starts.size() && m.fast_at[starts[k]] != to) k++;
    if (k >= starts.size()) return -1;
    body[at][LL_N1] = static_cast<int32_t>(k);
  }
  // The counter is an int: it is never one of the long words.
  for (int32_t w : words)
    if (w == head[LH_INDEX] || w + 1 == head[LH_INDEX] || w == head[LH_LIMIT_LOCAL] || w + 1 == head[LH_LIMIT_LOCAL]) return -1;
  head[LH_ROOM] = room;
  head[LH_WORDS] = static_cast<int32_t>(words.size());
  for (std::size_t k = 0; k < words.size(); k++) head[LH_LOCALS + k] = words[k];
  int32_t start = static_cast<int32_t>(tables->size());
  // The head comes first and the statements follow it directly, which is the layout
  // long_iterations counts on when it adds LH_SIZE.
  tables->insert(tables->end(), head.begin(), head.end());
  for (auto& s : body) tables->insert(tables->end(), s.begin(), s.end());
  return start;
}

inline int64_t long_of(const int32_t* lo_hi) {
  // The low half goes through uint32_t first. Without that a negative low half would spread its
  // sign over the high 32 bits.
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(lo_hi[0])) |
                              static_cast<uint64_t>(static_cast<uint32_t>(lo_hi[1])) << 32);
}
// A long operation by its index, the first six.
inline int64_t long_op6(int32_t op, int64_t a, int64_t b) {
  // Covers the operations that cannot fail, so unlike long_op it can return the result itself.
  // Indexes 6 and 7 must not come here, as the default would treat them as an exclusive or.
  switch (op) {
    case 0: return add64(a, b);
    case 1: return sub64(a, b);
    case 2: return mul64(a, b);
    case 3: return a & b;
    case 4: return a | b;
    default: return a ^ b;
  }
}

template <int Rel>
LoopEnd long_iterations(int64_t* w, const int32_t* f, int32_t* i, int32_t limit, int32_t* slice) {
  // w holds the long locals as plain 64-bit words, and the statements refer to them by position.
  // The caller's counter and slice are copied in and written back once at the end.
  const int32_t n = f[LH_COUNT], step = f[LH_STEP];
  const int32_t* body = f + LH_SIZE;
  int32_t k = *i, left = *slice;
  LoopEnd end;
  for (;;) {
    for (int32_t at = 0; at < n;) {
      const int32_t* s = body + static_cast<std::size_t>(at) * LL_SIZE;
      int64_t b = 0;
      switch (s[LL_KIND]) {
        case LS_LCOP:
          // The result of the call is not needed, because loop recognition refused divisions by a
          // constant zero. The right-hand operand is computed before d is written, so d may be the
          // same local as a or b.
          long_op(static_cast<uint32_t>(s[LL_SUB]), w[s[LL_Y]], long_of(s + LL_K), &b);
          w[s[LL_D]] = long_op6(s[LL_OP], w[s[LL_X]], b);
          break;
        case LS_LSHIFT:
          w[s[LL_D]] = long_op6(s[LL_OP], w[s[LL_X]],
                                long_shift(static_cast<uint32_t>(s[LL_SUB]), w[s[LL_Y]], static_cast<uint32_t>(s[LL_N1])));
          break;
        case LS_SHIFTS:
          // Both shifted values are worked out as arguments before the store, so the target may be
          // one of the sources. For example x = (x << 13) ^ (x >>> 7) reads the old x twice.
          w[s[LL_D]] = long_op6(s[LL_OP],
                                long_shift(static_cast<uint32_t>(s[LL_SUB]) & 0xfu, w[s[LL_X]], static_cast<uint32_t>(s[LL_N1])),
                                long_shift(static_cast<uint32_t>(s[LL_SUB]) >> 4, w[s[LL_Y]], static_cast<uint32_t>(s[LL_N2])));
          break;
        case LS_CC:
          long_op(static_cast<uint32_t>(s[LL_SUB]), w[s[LL_X]], long_of(s + LL_K), &b);
          w[s[LL_D]] = long_op6(s[LL_OP], b, long_of(s + LL_K2));
          break;
        default:
          // ifeq jumps when the masked value is zero, ifne when it is not.
          if (((w[s[LL_X]] & long_of(s + LL_K)) != 0) == (s[LL_OP] != 0)) {
            // A target equal to n ends the pass over the body, which is how a jump to the loop's
            // own test is carried out.
            at = s[LL_N1];
            continue;
          }
          break;
      }
      at++;
    }
    k = add32(k, step);
    // As in the array loops, the exit test comes before the slice is charged, and k already holds
    // the next value when the run yields.
    if (!holds<Rel>(k, limit)) { end = LE_DONE; break; }
    if (--left <= 0) { end = LE_YIELD; break; }
  }
  *i = k;
  *slice = left;
  return end;
}

// Runs the loop whose form is f from its start: LE_UNUSUAL (with nothing done) leaves it to
// the bytecode handlers.
LoopEnd run_long_loop(Slot* lo, const int32_t* f, int32_t* slice) {
  const int32_t nw = f[LH_WORDS];
  int64_t w[kMaxLongWords];
  // The tags of the long locals, the counter and the limit are checked before a statement runs. A
  // mismatch therefore returns with nothing changed, and the bytecode handlers meet the bad slot
  // themselves.
  for (int32_t k = 0; k < nw; k++) {
    const Slot* x = lo + f[LH_LOCALS + k];
    if (x[0].tag != T_LONG || x[1].tag != T_LONG2) return LE_UNUSUAL;
    w[k] = slot_long(x);
  }
  Slot* z = lo + f[LH_INDEX];
  if (z->tag != T_INT) return LE_UNUSUAL;
  int32_t limit = f[LH_LIMIT];
  if (f[LH_LIMIT_LOCAL] >= 0) {
    const Slot& y = lo[f[LH_LIMIT_LOCAL]];
    if (y.tag != T_INT) return LE_UNUSUAL;
    limit = y.v;
  }
  int32_t i = z->v;
  LoopEnd end;
  switch (f[LH_REL]) {
    case 0: end = long_iterations<0>(w, f, &i, limit, slice); break;
    case 1: end = long_iterations<1>(w, f, &i, limit, slice); break;
    case 2: end = long_iterations<2>(w, f, &i, limit, slice); break;
    case 3: end = long_iterations<3>(w, f, &i, limit, slice); break;
    case 4: end = long_iterations<4>(w, f, &i, limit, slice); break;
    default: end = long_iterations<5>(w, f, &i, limit, slice); break;
  }
  // The words go back after a finished run and after a yield alike. Between turns the Java locals
  // must be right, since the thread may be examined or may continue in bytecode.
  for (int32_t k = 0; k < nw; k++) set_long(lo + f[LH_LOCALS + k], w[k]);
  put_int(z, i);
  return end;
}

Insn decode_at(const Method& m, uint32_t pc, std::vector<int32_t>* tables) {
  // Tries the longer runs before their own beginnings: a shorter form matched first would hide the
  // longer one. Whatever matches no form becomes a single entry. Without tables, as when
  // code_changed calls it, the forms that need a table are not chosen.
  const std::vector<uint8_t>& c = m.code;
  const void* const* F = g_fast_labels;
  const uint16_t pc16 = static_cast<uint16_t>(pc);
  // Builds an entry from a handler number. b is cut to 16 bits, so it suits entry numbers, small
  // packed operands and table positions that the caller has checked to fit.
  auto entry = [&](uint32_t fop, int32_t a, uint32_t b = 0) { return Insn{F[fop], a, static_cast<uint16_t>(b), pc16}; };
  // A branch's target as an entry index.
  auto target = [&](uint32_t branch_pc) { return m.fast_at[static_cast<uint32_t>(static_cast<int64_t>(branch_pc) + s2(&c[branch_pc + 1]))]; };
  auto is_ifcmp = [&](uint32_t q) { return q + 2 < c.size() && c[q] >= 0x9f && c[q] <= 0xa4; };
  // A tableswitch's table of entries, added to tables: where it starts there.
  auto switch_table = [&](uint32_t at) {
    // The code check saw the table whole: low, high, the default and one offset per key.
    uint32_t q = (at + 4) & ~3u;
    int32_t low = s4(&c[q + 4]), high = s4(&c[q + 8]);
    auto to = [&](uint32_t w) { return static_cast<int32_t>(m.fast_at[static_cast<uint32_t>(static_cast<int64_t>(at) + s4(&c[w]))]); };
    int32_t start = static_cast<int32_t>(tables->size());
    // The table holds low, high and the default's entry, followed by one entry per key. For keys 1
    // to 3 that makes six numbers, and key 2 is found at position 3 + (2 - 1) = 4.
    tables->insert(tables->end(), {low, high, to(q)});
    // The count is made in 64 bits, so a range reaching from very low to very high keys does not
    // overflow.
    for (int64_t k = 0; k <= static_cast<int64_t>(high) - low; k++) tables->push_back(to(q + 12 + static_cast<uint32_t>(k) * 4));
    return start;
  };
  if (tables) {
    // Whole loops are looked for first, since their first instructions would also match the
    // shorter array and long forms below.
    int32_t loop = loop_form(m, pc, tables);
    if (loop >= 0) return entry(F_LOOP, loop);
    loop = long_loop_form(m, pc, tables);
    if (loop >= 0) return entry(F_LONG_LOOP, loop);
  }
  uint8_t op = c[pc];
  uint32_t l1 = 0, l2 = 0, l3 = 0, idx = 0;
  int32_t v = 0;
  int k1, k2, k3, k4;
  if ((k1 = iload_at(c, pc, &l1)) >= 0) {
    uint32_t q = pc + l1;
    // After a first iload the second operand is either another local or a constant. Both cases
    // share the code below and differ in the handler group and in how the operands are packed.
    bool two = (k2 = iload_at(c, q, &l2)) >= 0;
    bool cst = !two && int_const(c, q, &v, &l2);
    uint32_t r = q + l2;
    if (!two && !cst && ldc_int(m, q, &idx, &l2) && is_ifcmp(q + l2))
      return entry(F_IK_CMP + c[q + l2] - 0x9f, pack(k1, 0, idx), target(q + l2));
    if (two && r < c.size() && c[r] == 0x60 && (k3 = istore_at(c, r + 1, &l3)) >= 0) {
      // x = a + b; if (x rel d): the commonest loop step by a variable.
      uint32_t s = r + 1 + l3, ls = 0, ld = 0;
      // The load after the store must read the local just stored, since the handler compares the
      // fresh sum without reading that local again.
      if (iload_at(c, s, &ls) == k3 && (k4 = iload_at(c, s + ls, &ld)) >= 0 && is_ifcmp(s + ls + ld))
        return entry(F_IIADDST_CMP + c[s + ls + ld] - 0x9f,
                     pack(k1, k2, static_cast<uint32_t>(k3) | static_cast<uint32_t>(k4) << 8), target(s + ls + ld));
    }
    if ((two || cst) && r < c.size()) {
      // For i < 10 with i in local 2, the entry holds byte 0 = 2 and 10 in the upper half. The
      // subtraction of 0x9f picks the relation's handler within the group.
      if (is_ifcmp(r)) return entry((two ? F_II_CMP : F_IC_CMP) + c[r] - 0x9f, two ? pack(k1, k2) : pack(k1, 0, static_cast<uint32_t>(v)), target(r));
      int oi = int_op_index(c[r]);
      if (oi >= 0) {
        // A store after the operation lets the handler skip the operand stack altogether. With a
        // constant operand, byte 1 is free and takes the target local, as the constant needs the
        // upper half.
        if ((k3 = istore_at(c, r + 1, &l3)) >= 0)
          return two ? entry(F_II_OP_ST + oi, pack(k1, k2, static_cast<uint32_t>(k3)))
                     : entry(F_IC_OP_ST + oi, pack(k1, k3, static_cast<uint32_t>(v)));
        return entry((two ? F_II_OP : F_IC_OP) + oi, two ? pack(k1, k2) : pack(k1, 0, static_cast<uint32_t>(v)));
      }
    }
    if ((k2 = istore_at(c, q, &l2)) >= 0) return entry(F_ILOAD_ISTORE, pack(k1, k2));
    return entry(F_ILOAD, k1);
  }
  if ((k1 = aload_at(c, pc, &l1)) >= 0) {
    uint32_t q = pc + l1, cb = 0;
    int32_t ca = 0;
    int coi = 0;
    // Tried before the other array forms because a compound assignment begins with aload, iload, a
    // constant and dup2, which F_A_ICOP_DUP2_IALOAD would take as well.
    if (compound_at(c, pc, &ca, &cb, &coi)) return entry(F_COMPOUND + coi, ca, cb);
    if ((k2 = iload_at(c, q, &l2)) >= 0) {
      uint32_t r = q + l2;
      if (r < c.size()) {
        // An element tested against zero at once never has to reach the stack. The branch sits one
        // byte after the load, which is where the target is worked out from.
        if ((c[r] == 0x2e || c[r] == 0x33) && r + 3 < c.size() && (c[r + 1] == 0x99 || c[r + 1] == 0x9a))
          return entry((c[r] == 0x2e ? F_AI_IALOAD_IF : F_AI_BALOAD_IF) + c[r + 1] - 0x99, pack(k1, k2), target(r + 1));
        switch (c[r]) {
          case 0x2e:
            // Here the loaded element is the right operand for a value already on the stack, over
            // its array and index. Just the first six operations have handlers for this.
            if (r + 2 < c.size() && int_op_index(c[r + 1]) >= 0 && int_op_index(c[r + 1]) < 6 && c[r + 2] == 0x4f)
              return entry(F_AI_IALOAD_OP_IASTORE + int_op_index(c[r + 1]), pack(k1, k2));
            if ((k3 = istore_at(c, r + 1, &l3)) >= 0) return entry(F_AI_IALOAD_ST, pack(k1, k2, static_cast<uint32_t>(k3)));
            return entry(F_AI_IALOAD, pack(k1, k2));
          case 0x33: return entry(F_AI_BALOAD, pack(k1, k2));
          case 0x34: return entry(F_AI_CALOAD, pack(k1, k2));
          default: break;
        }
        // The step must belong to the index local. The handlers read the old index for the element
        // and write the stepped one, as a[i++] does.
        if (c[r] == 0x84 && r + 2 < c.size() && c[r + 1] == k2) {
          uint32_t d = static_cast<uint32_t>(static_cast<int8_t>(c[r + 2])), s = r + 3;
          if (s + 1 < c.size() && c[s] == 0x2e && c[s + 1] == 0xaa && tables) {
            int32_t start = switch_table(s + 1);
            // The start of the table has to fit the entry's 16-bit b. With a larger one the code
            // falls through to the forms without a switch.
            if (start <= UINT16_MAX) return entry(F_AII_IALOAD_SWITCH, pack(k1, k2, d), static_cast<uint32_t>(start));
          }
          if (s < c.size() && c[s] == 0x2e) {
            if ((k3 = istore_at(c, s + 1, &l3)) >= 0)
              return entry(F_AII_IALOAD_ST, pack(k1, k2, (d & 0xffu) | static_cast<uint32_t>(k3) << 8));
            return entry(F_AII_IALOAD, pack(k1, k2, d));
          }
          // a[i++] = c[b[j++]]
          uint32_t lc = 0, lb2 = 0, lj2 = 0;
          int kc = aload_at(c, s, &lc), kb2 = kc >= 0 ? aload_at(c, s + lc, &lb2) : -1;
          int kj2 = kb2 >= 0 ? iload_at(c, s + lc + lb2, &lj2) : -1;
          // The two indexes must be different locals. The handler reads both before it steps
          // either, while the bytecode would see an already stepped value if they were the same.
          if (kj2 >= 0 && kj2 != k2) {
            uint32_t u = s + lc + lb2 + lj2;
            int32_t d1 = static_cast<int8_t>(c[r + 2]);
            if (u + 5 < c.size() && c[u] == 0x84 && c[u + 1] == kj2 && c[u + 3] == 0x2e && c[u + 4] == 0x2e &&
                c[u + 5] == 0x4f && fits_nibble(d1) && fits_nibble(static_cast<int8_t>(c[u + 2])))
              return entry(F_AII_AAII_IASTORE, pack(k1, k2, static_cast<uint32_t>(kc) | static_cast<uint32_t>(kb2) << 8),
                           static_cast<uint32_t>(kj2) | nibbles(d1, static_cast<int8_t>(c[u + 2])) << 8);
          }
          uint32_t lb = 0, lj = 0;
          int kb = aload_at(c, s, &lb), kj = kb >= 0 ? iload_at(c, s + lb, &lj) : -1;
          if (kj >= 0 && kj != k2) {
            uint32_t u = s + lb + lj;
            if (u + 4 < c.size() && c[u] == 0x84 && c[u + 1] == kj && c[u + 3] == 0x2e && c[u + 4] == 0x4f)
              return entry(F_AII_COPY_AII, pack(k1, k2, (d & 0xffu) | static_cast<uint32_t>(kb) << 8), pack(kj, c[u + 2]));
          }
          return entry(F_AII, pack(k1, k2, d));
        }
        uint32_t s = 0;
        auto store_kind = [&](uint32_t at) -> int {
          if (at >= c.size()) return -1;
          return c[at] == 0x4f ? 0 : c[at] == 0x54 ? 1 : c[at] == 0x55 ? 2 : -1;
        };
        // The index is the sum or difference of two locals. Which form is used depends on what
        // follows: a load, a value from a local with a store, or neither, in which case array and
        // index are left on the stack.
        if ((k3 = iload_at(c, r, &l3)) >= 0 && (s = r + l3) < c.size() && (c[s] == 0x60 || c[s] == 0x64)) {
          uint32_t sub = c[s] == 0x64 ? 1 : 0;
          int32_t a3 = pack(k1, k2, static_cast<uint32_t>(k3));
          if (s + 1 < c.size() && c[s + 1] == 0x2e) return entry(F_A_IIOP_IALOAD + sub, a3);
          uint32_t l4 = 0;
          if ((k4 = iload_at(c, s + 1, &l4)) >= 0 && s + 1 + l4 < c.size() && c[s + 1 + l4] == 0x4f)
            return entry(F_A_IIOP_IASTORE_L + sub, pack(k1, k2, static_cast<uint32_t>(k3) | static_cast<uint32_t>(k4) << 8));
          return entry(F_A_IIOP + sub, a3);
        }
        // The same with a constant operand. dup2 and iaload after it mark the start of a compound
        // assignment, which needs array and index kept under the value that was read.
        if (int_const(c, r, &v, &l3) && (s = r + l3) < c.size() && (c[s] == 0x60 || c[s] == 0x64)) {
          uint32_t sub = c[s] == 0x64 ? 1 : 0;
          int32_t a3 = pack(k1, k2, static_cast<uint32_t>(v));
          if (s + 1 < c.size() && c[s + 1] == 0x2e) return entry(F_A_ICOP_IALOAD + sub, a3);
          if (s + 2 < c.size() && c[s + 1] == 0x5c && c[s + 2] == 0x2e) return entry(F_A_ICOP_DUP2_IALOAD + sub, a3);
          return entry(F_A_ICOP + sub, a3);
        }
        // With the operation cases ruled out above, a third local or constant directly before a
        // store is the value to be written. store_kind tells int, byte and char stores apart.
        if ((k3 = iload_at(c, r, &l3)) >= 0 && (s = r + l3, store_kind(s) >= 0))
          return entry(F_AII_IASTORE + store_kind(s), pack(k1, k2, static_cast<uint32_t>(k3)));
        if (int_const(c, r, &v, &l3) && (s = r + l3, store_kind(s) >= 0))
          return entry(F_AIC_IASTORE + store_kind(s), pack(k1, k2, static_cast<uint32_t>(v)));
      }
      // a[i] = b[j], a[i] = b[j op k]
      uint32_t la = 0, lj = 0, lk = 0, t = 0, u = 0;
      int kb, kj, kk = -1;
      // The source array and index follow the target's. All four locals fit one byte each, so a
      // extra operand for the source index has to go into b.
      if (r < c.size() && (kb = aload_at(c, r, &la)) >= 0 && (kj = iload_at(c, t = r + la, &lj)) >= 0) {
        u = t + lj;
        int32_t hi = pack(k1, k2, static_cast<uint32_t>(kb) | static_cast<uint32_t>(kj) << 8);
        if (u + 1 < c.size() && c[u] == 0x2e && c[u + 1] == 0x4f) return entry(F_COPY_ELEMENT, hi);
        bool local = (kk = iload_at(c, u, &lk)) >= 0;
        bool cst = !local && int_const(c, u, &v, &lk);
        uint32_t w = u + lk;
        if ((local || cst) && w + 2 < c.size() && (c[w] == 0x60 || c[w] == 0x64) && c[w + 1] == 0x2e && c[w + 2] == 0x4f) {
          // A local goes in as its number and a constant as its low 16 bits. The handlers for
          // constants read b back as a signed 16-bit value, so -1 survives as 0xffff.
          uint32_t k = local ? static_cast<uint32_t>(kk) : static_cast<uint16_t>(v);
          return entry((local ? F_COPY_ELEMENT_IIADD : F_COPY_ELEMENT_ICADD) + (c[w] == 0x64 ? 1 : 0), hi, k);
        }
      }
      return entry(F_AI, pack(k1, k2));
    }
    uint32_t lb = 0, lj = 0;
    int kb = aload_at(c, q, &lb), kj = kb >= 0 ? iload_at(c, q + lb, &lj) : -1;
    if (kj >= 0) {
      uint32_t u = q + lb + lj;
      // c[b[j++]] = s[k += d]
      uint32_t ls = 0, lk = 0;
      // The second array load is looked for four bytes after the end of the iload: three for the
      // iinc and one for the iaload between them.
      int ks = u + 4 < c.size() ? aload_at(c, u + 4, &ls) : -1;
      uint32_t w = u + 4 + ls;
      // The pattern needs j stepped after its load and k stepped before its load, in different
      // locals. Both steps must fit four bits, because they share the high byte of b.
      if (ks >= 0 && u + 3 < c.size() && c[u] == 0x84 && c[u + 1] == kj && c[u + 3] == 0x2e && w + 2 < c.size() &&
          c[w] == 0x84 && c[w + 1] != kj && iload_at(c, w + 3, &lk) == c[w + 1] && w + 3 + lk + 1 < c.size() &&
          c[w + 3 + lk] == 0x2e && c[w + 4 + lk] == 0x4f && fits_nibble(static_cast<int8_t>(c[u + 2])) &&
          fits_nibble(static_cast<int8_t>(c[w + 2])))
        return entry(F_AAII_AINC_IASTORE,
                     pack(k1, static_cast<uint32_t>(kb), static_cast<uint32_t>(kj) | static_cast<uint32_t>(ks) << 8),
                     c[w + 1] | nibbles(static_cast<int8_t>(c[u + 2]), static_cast<int8_t>(c[w + 2])) << 8);
      if (u + 3 < c.size() && c[u] == 0x84 && c[u + 1] == kj && c[u + 3] == 0x2e) {
        int32_t a3 = pack(k1, static_cast<uint32_t>(kb), static_cast<uint32_t>(kj) | (c[u + 2] & 0xffu) << 8);
        // A second iaload means that the value read from b is used at once as an index into c.
        // Without it, c and the value stay on the stack for a later instruction.
        return entry(u + 4 < c.size() && c[u + 4] == 0x2e ? F_AAII_IALOAD2 : F_A_AII_IALOAD, a3);
      }
    }
    if (q + 3 < c.size() && c[q] == 0x84) {
      uint32_t l = 0;
      // The iload must read the local that was just stepped, which gives the pre-increment forms
      // such as s[--sp].
      if (iload_at(c, q + 3, &l) == c[q + 1] && q + 3 + l < c.size() && c[q + 3 + l] == 0x2e) {
        uint32_t u = q + 4 + l;
        if (u + 2 < c.size() && (c[u] == 0x99 || c[u] == 0x9a))
          return entry(F_A_INC_IALOAD_IF + c[u] - 0x99, pack(k1, c[q + 1], static_cast<uint32_t>(static_cast<int8_t>(c[q + 2]))),
                       target(u));
        return entry(F_A_INC_IALOAD, pack(k1, c[q + 1], static_cast<uint32_t>(static_cast<int8_t>(c[q + 2]))));
      }
    }
    return entry(F_ALOAD, k1);
  }
  if ((k1 = lload_at(c, pc, &l1)) >= 0) {
    uint32_t q = pc + l1, r = 0;
    int oi;
    // Long statements: the operation before the store is one of the first six.
    auto lstore_after = [&](uint32_t at, int* op) {
      uint32_t len = 0;
      if (at >= c.size() || (*op = long_op_index(c[at])) < 0 || *op >= 6) return -1;
      return local_of(c, at + 1, 0x37, 0x3f, &len);
    };
    int o2 = -1, d = -1;
    if ((k2 = lload_at(c, q, &l2)) >= 0 && (r = q + l2) + 3 < c.size()) {
      // Two longs are loaded and a pool constant is applied to the second before the outer
      // operation, as in d = a ^ (b * K). The inner operation may be a division; the handler then
      // tests the constant.
      if (c[r] == 0x14 && (oi = long_op_index(c[r + 3])) >= 0 && (d = lstore_after(r + 4, &o2)) >= 0)
        return entry(F_LS_LCOP + o2, pack(k1, k2, u2(&c[r + 1])), pack(d, oi));
      if (int_const(c, r, &v, &l3) && r + l3 < c.size() && (oi = long_shift_index(c[r + l3])) >= 0 &&
          (d = lstore_after(r + l3 + 1, &o2)) >= 0)
        return entry(F_LS_LSHIFT + o2, pack(k1, k2, static_cast<uint32_t>(v) & 63), pack(d, oi));
    }
    int32_t v2 = 0;
    uint32_t l4 = 0;
    int s1, s2;
    // Both sides are shifted before they are combined, as in d = (a << 13) ^ (b >>> 7). The counts
    // go into the upper bytes of a and the two shift kinds into four bits each of b.
    if (int_const(c, q, &v, &l2) && q + l2 < c.size() && (s1 = long_shift_index(c[q + l2])) >= 0 &&
        (k2 = lload_at(c, r = q + l2 + 1, &l3)) >= 0 && int_const(c, r + l3, &v2, &l4) &&
        r + l3 + l4 < c.size() && (s2 = long_shift_index(c[r + l3 + l4])) >= 0 &&
        (d = lstore_after(r + l3 + l4 + 1, &o2)) >= 0)
      return entry(F_LS_SHIFTS + o2, pack(k1, k2, (static_cast<uint32_t>(v) & 63) | (static_cast<uint32_t>(v2) & 63) << 8),
                   static_cast<uint32_t>(d) | static_cast<uint32_t>(s1) << 8 | static_cast<uint32_t>(s2) << 12);
    // Handles x = (x op1 K1) op K2. Each ldc2_w takes three bytes, which gives the fixed
    // distances. The store must go back to the local that was loaded, because the entry names just
    // one.
    if (q + 7 < c.size() && c[q] == 0x14 && (oi = long_op_index(c[q + 3])) >= 0 && c[q + 4] == 0x14 &&
        lstore_after(q + 7, &o2) == k1)
      return entry(F_LS_CC + o2, static_cast<int32_t>(u2(&c[q + 1]) | u2(&c[q + 5]) << 16), pack(k1, oi));
    // The forms below are shorter and leave their result on the stack. They come after the
    // statements above so that these are found first.
    if ((k2 = lload_at(c, q, &l2)) >= 0 && (r = q + l2) < c.size() && (oi = long_op_index(c[r])) >= 0)
      return entry(F_LL_LOP + oi, pack(k1, k2));
    if (q + 8 < c.size() && c[q] == 0x14 && c[q + 3] == 0x7f && c[q + 4] == 0x09 && c[q + 5] == 0x94 &&
        (c[q + 6] == 0x99 || c[q + 6] == 0x9a))
      return entry(F_LAND_0CMP_IF + c[q + 6] - 0x99, pack(k1, 0, u2(&c[q + 1])), target(q + 6));
    if (q + 3 < c.size() && c[q] == 0x14 && (oi = long_op_index(c[q + 3])) >= 0)
      return entry(F_LC_LOP + oi, pack(k1, 0, u2(&c[q + 1])));
    if (int_const(c, q, &v, &l2) && (r = q + l2) < c.size() && (oi = long_shift_index(c[r])) >= 0)
      return entry(F_L_SHIFTC + oi, pack(k1, static_cast<uint32_t>(v)));
    return entry(F_LLOAD, k1);
  }
  if ((k1 = local_of(c, pc, 0x37, 0x3f, &l1)) >= 0) {
    uint32_t len2 = 0;
    // Not when the load begins a long statement of its own.
    if (lload_at(c, pc + l1, &len2) == k1) {
      // Decodes the load that follows on its own to see what it would become. That call gets no
      // tables, and an lload does not lead back to this branch, so it goes one level deep.
      const void* next = decode_at(m, pc + l1).h;
      bool statement = false;
      for (uint32_t k = F_LS_LCOP; k < F_COUNT; k++) statement = statement || next == F[k];
      if (!statement) return entry(F_LSTORE_LLOAD, k1);
    }
    return entry(F_LSTORE, k1);
  }
  // The constant applies to a long already on the stack, so the entry needs no local and a holds
  // the constant's index alone.
  if (op == 0x14 && pc + 3 < c.size()) {
    int oi = long_op_index(c[pc + 3]);
    if (oi >= 0) return entry(F_C_LOP + oi, static_cast<int32_t>(u2(&c[pc + 1])));
  }
  if (int_const(c, pc, &v, &l1) && pc + l1 < c.size() && long_shift_index(c[pc + l1]) >= 0)
    return entry(F_C_LSHIFT + long_shift_index(c[pc + l1]), v);
  if (op == 0x5c && pc + 1 < c.size() && c[pc + 1] == 0x2e) return entry(F_DUP2_IALOAD, 0);
  if (op == 0x94 && pc + 3 < c.size() && c[pc + 1] >= 0x99 && c[pc + 1] <= 0x9e)
    return entry(F_LCMP_IF + c[pc + 1] - 0x99, 0, target(pc + 1));
  if (int_const(c, pc, &v, &l1)) return entry(F_ICONST, v);
  // The constant's value is copied into the entry, so the same handler serves ldc of an int and
  // the short constants, without touching the pool.
  if (ldc_int(m, pc, &idx, &l1)) return entry(F_ICONST, static_cast<int32_t>(m.owner->cp[idx].value));
  if (int_op_index(op) >= 0) {
    int oi = int_op_index(op);
    // An operation followed by a store completes a[i] op= x when array, index and old value lie
    // under x. The shifts have no such form and stay single.
    if (oi < 6 && pc + 1 < c.size() && c[pc + 1] == 0x4f) return entry(F_IOP_IASTORE + oi, 0);
    return entry(F_IOP + oi, 0);
  }
  switch (op) {
    case 0x2e: return entry(F_IALOAD, 0);
    case 0x33: return entry(F_BALOAD, 0);
    case 0x34: return entry(F_CALOAD, 0);
    case 0x4f: return entry(F_IASTORE, 0);
    case 0x54: return entry(F_BASTORE, 0);
    case 0x55: return entry(F_CASTORE, 0);
    case 0x32: return entry(F_AALOAD, 0);
    case 0x85: return entry(F_I2L, 0);
    default: break;
  }
  if (long_op_index(op) >= 0 && long_op_index(op) < 6) {
    if ((k1 = local_of(c, pc + 1, 0x37, 0x3f, &l1)) >= 0) return entry(F_LOP_ST + long_op_index(op), k1);
    return entry(F_LOP + long_op_index(op), 0);
  }
  if (op == 0x09 && pc + 4 < c.size() && c[pc + 1] == 0x94 && c[pc + 2] >= 0x99 && c[pc + 2] <= 0x9e)
    return entry(F_L0CMP_IF + c[pc + 2] - 0x99, 0, target(pc + 2));
  if (op == 0x09 || op == 0x0a) return entry(F_LCONST, op - 0x09);
  if ((k1 = istore_at(c, pc, &l1)) >= 0) return entry(F_ISTORE, k1);
  if ((k1 = local_of(c, pc, 0x3a, 0x4b, &l1)) >= 0) return entry(F_ASTORE, k1);
  if (op == 0x84 && pc + 2 < c.size()) {
    int32_t d = static_cast<int8_t>(c[pc + 2]);
    uint32_t q = pc + 3, cb = 0;
    int32_t ca = 0;
    int coi = 0;
    // The iinc joins the compound assignment when it steps that assignment's own index, which is
    // byte 1 of the packed operands. Its step goes into b's high byte, above j's local.
    if (compound_at(c, q, &ca, &cb, &coi) && ((static_cast<uint32_t>(ca) >> 8) & 0xffu) == c[pc + 1])
      return entry(F_INC_COMPOUND + coi, ca, cb | (static_cast<uint32_t>(d) & 0xffu) << 8);
    if ((k1 = iload_at(c, q, &l1)) >= 0 && (k2 = iload_at(c, q + l1, &l2)) >= 0 && is_ifcmp(q + l1 + l2)) {
      uint32_t r = q + l1 + l2;
      // Four bytes fill a: the stepped local, the step and the two locals compared. For i++ and i
      // < n with i in 3 and n in 5 they are 3, 1, 3, 5.
      return entry(F_INC_II_CMP + c[r] - 0x9f, pack(c[pc + 1], static_cast<uint32_t>(d), pack(k1, k2)), target(r));
    }
    if ((k1 = iload_at(c, q, &l1)) >= 0) {
      uint32_t r = q + l1;
      // Just the top byte of a is left for the constant, so it must lie between -128 and 127.
      // Larger ones can use the next form, which keeps an index into the pool there.
      if (int_const(c, r, &v, &l2) && v >= INT8_MIN && v <= INT8_MAX && is_ifcmp(r + l2))
        return entry(F_INC_IC_CMP + c[r + l2] - 0x9f,
                     pack(c[pc + 1], static_cast<uint32_t>(d), pack(k1, static_cast<uint32_t>(v))), target(r + l2));
      if (ldc_int(m, r, &idx, &l2) && idx <= UINT8_MAX && is_ifcmp(r + l2))
        return entry(F_INC_IK_CMP + c[r + l2] - 0x9f, pack(c[pc + 1], static_cast<uint32_t>(d), pack(k1, idx)), target(r + l2));
    }
    return entry(F_IINC, pack(c[pc + 1], 0, static_cast<uint32_t>(d)));
  }
  // Without tables a tableswitch falls through to the end and gets its bytecode handler, which
  // reads the offsets from the code.
  if (op == 0xaa && tables) return entry(F_TABLESWITCH, switch_table(pc));
  if (pc + 2 < c.size()) {
    if (op == 0xa7) {
      // The jump's target is inspected, not the jump itself. b leads to the switch's entry, and
      // the handler checks that it still is a switch run when it gets there.
      if (switch_run_at(c, static_cast<uint32_t>(static_cast<int64_t>(pc) + s2(&c[pc + 1]))))
        return entry(F_GOTO_SWITCH, 0, target(pc));
      return entry(F_GOTO, 0, target(pc));
    }
    if (op >= 0x99 && op <= 0x9e) return entry(F_IF + op - 0x99, 0, target(pc));
    if (op >= 0x9f && op <= 0xa4) return entry(F_IFCMP + op - 0x9f, 0, target(pc));
    if (op == 0xc6 || op == 0xc7) return entry(op == 0xc6 ? F_IFNULL : F_IFNONNULL, 0, target(pc));
  }
  // The fast return is chosen when the opcode agrees with the method's return kind. A mismatch
  // keeps the bytecode handler, which rejects it.
  if ((op == 0xac && m.ret == 'I') || (op == 0xb0 && m.ret == 'L')) return entry(F_RETURN_VAL, op == 0xac ? T_INT : T_REF);
  if (op == 0xb1 && m.ret == 'V') return entry(F_RETURN_VOID, 0);
  // Handlers that do not look at op are jumped to directly; the others go through f_gen, which
  // reads the opcode first.
  return Insn{reads_code_only(op) ? g_op_labels[op] : F[F_GEN], 0, 0, pc16};
}

// An object of the class with id cid has the fields of the class with id owner, one of its
// superclasses (its own class the caller checked first).
inline bool has_fields_of(Vm& vm, uint32_t cid, uint32_t owner) {
  // Walks up from the superclass, as the caller has compared the class itself. Arrays are turned
  // away because their words after the class id are a length and elements, not fields.
  const Class* c = vm.classes[cid].get();
  if (c->is_array) return false;
  for (c = c->super; c; c = c->super)
    if (c->id == owner) return true;
  return false;
}

// The invoke at pc of m calls tm for receivers of class id rc (a static call: always); its entry
// becomes the quickened one. Only the bytecode handler calls it, once it checked the call whole.
void quicken_call(Method& m, uint32_t pc, uint8_t op, uint32_t rc, Method* tm, uint8_t len) {
  Insn& e = m.fast[m.fast_at[pc]];
  const void* h = g_fast_labels[op == 0xb8 ? F_INVOKE_STATIC : F_INVOKE_RECV];
  // Entries that are already quickened hold their site's number in a. A reused number is trusted
  // after the handler, the range and the pc agree; otherwise the sites are searched by pc, so
  // re-decoding an entry does not create a second site for the same call.
  std::size_t k = static_cast<uint32_t>(e.a);
  if (e.h != h || k >= m.calls.size() || m.calls[k].pc != pc) {
    for (k = 0; k < m.calls.size() && m.calls[k].pc != pc; k++) {}
    if (k == m.calls.size()) {
      m.calls.emplace_back();
      m.calls[k].pc = static_cast<uint16_t>(pc);
    }
  }
  CallSite& s = m.calls[k];
  s.args = tm->arg_slots;
  s.len = len;
  if (op == 0xb8) {
    s.targets[0] = tm;
  } else {
    int at = -1;
    // A receiver class already known keeps its place. A new one takes the next place in turn, so
    // once the cache is full the oldest entry is replaced first.
    for (int i = 0; i < kCallCache; i++)
      if (s.ids[i] == rc) at = i;
    if (at < 0) {
      at = s.next;
      s.next = static_cast<uint8_t>((s.next + 1) % kCallCache);
    }
    s.ids[at] = rc;
    s.targets[at] = tm;
  }
  // The entry keeps its handler, the site's number and its pc. Running it afterwards reads
  // argument size, length and target from the site without resolving anything.
  e = Insn{h, static_cast<int32_t>(k), 0, static_cast<uint16_t>(pc)};
}

void predecode(Method& m) {
  uint32_t n = static_cast<uint32_t>(m.code.size()), count = 0;
  // Numbers the instructions first and decodes them afterwards, because a forward branch needs the
  // entry number of an instruction that has not been decoded yet. Bytes inside an instruction keep
  // entry 0 and are not used as targets.
  m.fast_at.assign(n, 0);
  for (uint32_t pc = 0; pc < n; pc++)
    if (m.starts[pc]) m.fast_at[pc] = static_cast<uint16_t>(count++);
  m.fast.assign(count, Insn{});
  m.fast_tables.clear();
  for (uint32_t pc = 0; pc < n; pc++)
    if (m.starts[pc]) m.fast[m.fast_at[pc]] = decode_at(m, pc, &m.fast_tables);
}

#endif
}  // namespace

#if Z7K4_VM_THREADED
void code_changed(Method* m, uint32_t pc) {
  // A method that has not run yet has no entries to repair; predecode will read the changed code
  // later.
  if (m->fast.empty() || pc >= m->code.size()) return;
  // A merged run that starts earlier may cover the changed byte, so the starts up to 96 bytes back
  // are decoded again: a change at 120 redoes 24 to 120. This also drops quickened entries in that
  // range, which come back when their instructions run. Entry numbers stay valid, as fast_at is
  // not rebuilt.
  for (uint32_t q = pc >= kLongestRun ? pc - kLongestRun : 0; q <= pc; q++)
    if (m->starts[q]) m->fast[m->fast_at[q]] = decode_at(*m, q);
}
#else
void code_changed(Method*, uint32_t) {}
#endif

bool push_frame(Vm& vm, VmThread* t, Method* m, uint8_t ret_advance, Class* clinit_of) {
  // The caller's arguments become the callee's first locals where they lie, without copying. With
  // 2 argument slots, 4 locals and arguments at args, slots 2 and 3 are cleared and the operand
  // stack starts at args + 4.
  Slot* args = t->sp - m->arg_slots;
  // Fails, with nothing changed, when there are too many frames or when locals and operand stack
  // would pass the end of the thread's stack. Callers turn this into a StackOverflowError.
  if (t->frames.size() >= vm.config.max_frames ||
      t->stack_end - args < static_cast<std::ptrdiff_t>(m->max_locals) + m->max_stack)
    return false;
  // The caller's saved sp drops the arguments, so the result of the call is pushed where they
  // began.
  if (!t->frames.empty()) t->frames.back().sp = args;
  // Old slots may still hold references from earlier calls. Tagging them T_NONE keeps the
  // collector from marking through them and makes a load before the first store fail its tag
  // check.
  for (uint32_t i = m->arg_slots; i < m->max_locals; i++) args[i] = {0, T_NONE};
  Slot* base = args + m->max_locals;
  t->frames.push_back(Frame{m, 0, args, base, base, 0, ret_advance, clinit_of});
  t->sp = base;
  return true;
}

// 0: proceed; 1: a <clinit> frame was pushed (re-run the instruction after it);
// 2: another thread is initialising it (yield, re-run); 3: exception in err.
int begin_init(Vm& vm, VmThread* t, Class* c, std::string* err) {
  // A class being initialised by the same thread counts as ready, which lets its initialiser use
  // its own statics and call its own methods. Another thread gets 2 and has to wait.
  switch (c->state) {
    case CS_INITIALIZED: return 0;
    case CS_INITIALIZING: return c->init_thread == t ? 0 : 2;
    case CS_ERROR:
      *err = "java/lang/NoClassDefFoundError: " + c->name + " failed to initialise";
      return 3;
    default: break;
  }
  // Superclasses go first. If one needs its initialiser run, its result is handed up and this
  // class stays untouched; the instruction runs again afterwards and comes back here for the next
  // class in the chain.
  if (c->super) {
    int r = begin_init(vm, t, c->super, err);
    if (r) return r;
  }
  c->state = CS_INITIALIZING;
  c->init_thread = t;
  for (Field& f : c->fields) {
    // String constants of static fields are created now, ahead of the initialiser's code. Fields
    // of other kinds are skipped here.
    if (!f.const_index || f.kind != 'L') continue;
    Ref s = intern_utf8(vm, c->cp[c->cp[f.const_index].a].utf8);
    if (!s) {
      // Running out of memory is not held against the class: it returns to its linked state, so a
      // later use can try again.
      c->state = CS_LINKED;
      c->init_thread = nullptr;
      *err = "java/lang/OutOfMemoryError: ";
      return 3;
    }
    c->statics[f.offset] = {static_cast<int32_t>(s), T_REF};
  }
  Method* clinit = nullptr;
  for (Method& m : c->methods)
    if (m.name == "<clinit>" && m.desc == "()V" && (m.flags & ACC_STATIC) && m.has_code) clinit = &m;
  // Without an initialiser there is nothing to run, and the class is ready at once without a
  // frame.
  if (!clinit) {
    c->state = CS_INITIALIZED;
    c->init_thread = nullptr;
    return 0;
  }
  // The frame carries the class, so that returning from it marks the class initialised and an
  // exception leaving it marks it failed. The advance of 0 makes the caller run the same
  // instruction again.
  if (!push_frame(vm, t, clinit, 0, c)) {
    c->state = CS_ERROR;
    *err = "java/lang/StackOverflowError: ";
    return 3;
  }
  return 1;
}


#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-label"
void interpret(Vm& vm) {
  // These locals mirror the top frame of the thread whose turn it is. LOAD fills them and SAVE
  // writes pc and sp back; in between the frame's own copies are stale. The function returns when
  // the VM is exiting or when schedule finds no thread.
  VmThread* t = nullptr;
  Frame* f = nullptr;
  Method* m = nullptr;
  Class* cls = nullptr;
  const uint8_t* code = nullptr;
  uint32_t pc = 0;
  Slot *sp = nullptr, *lo = nullptr, *base = nullptr, *limit = nullptr;
  // ecls owns the class name while xcls points into it, so the pointer stays good until the
  // exception has been made.
  std::string err, ecls, emsg;
  const char* xcls = nullptr;  // exception to raise by name
  std::string xmsg;
  uint8_t op = 0;
#if Z7K4_VM_THREADED
  const Insn* fast = nullptr;  // m's decoded form, and the instruction being run in it
#if defined(__x86_64__) && !defined(__clang__)
  // Every dispatch goes through ins: held in a register of its own, it is never spilled to
  // the stack (GCC alone keeps a local in the register it names).
  register const Insn* ins asm("r15") = nullptr;
#else
  const Insn* ins = nullptr;
#endif
  const uint16_t* entry_at = nullptr;  // m's entries by pc
#endif
  int32_t slice = 0;             // backward branches and calls left before the next thread's turn
  std::size_t fi = 0;  // f's index: f itself moves when a push grows the frame list
  // Class ids of the primitive arrays the fast array paths accept (none: matches nothing).
  auto prim_id = [&vm](int type) { return vm.prim_arrays[type] ? vm.prim_arrays[type]->id : UINT32_MAX; };
  // Read once for the whole run. Comparing a class id from the array's header with a local avoids
  // following the class pointer at each element access.
  const uint32_t id_bool = prim_id(4), id_char = prim_id(5), id_byte = prim_id(8), id_int = prim_id(10);

#if Z7K4_VM_THREADED
  static void* const kOps[256] = {
      /* 00 */ &&op_00, &&op_01, &&op_02, &&op_03, &&op_04, &&op_05, &&op_06, &&op_07,
      /* 08 */ &&op_08, &&op_09, &&op_0a, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* 10 */ &&op_10, &&op_11, &&op_12, &&op_13, &&op_14, &&op_15, &&op_16, &&op_default,
      /* 18 */ &&op_default, &&op_19, &&op_1a, &&op_1b, &&op_1c, &&op_1d, &&op_1e, &&op_1f,
      /* 20 */ &&op_20, &&op_21, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* 28 */ &&op_default, &&op_default, &&op_2a, &&op_2b, &&op_2c, &&op_2d, &&op_2e, &&op_2f,
      /* 30 */ &&op_default, &&op_default, &&op_32, &&op_33, &&op_34, &&op_35, &&op_36, &&op_37,
      /* 38 */ &&op_default, &&op_default, &&op_3a, &&op_3b, &&op_3c, &&op_3d, &&op_3e, &&op_3f,
      /* 40 */ &&op_40, &&op_41, &&op_42, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* 48 */ &&op_default, &&op_default, &&op_default, &&op_4b, &&op_4c, &&op_4d, &&op_4e, &&op_4f,
      /* 50 */ &&op_50, &&op_default, &&op_default, &&op_53, &&op_54, &&op_55, &&op_56, &&op_57,
      /* 58 */ &&op_58, &&op_59, &&op_5a, &&op_5b, &&op_5c, &&op_5d, &&op_5e, &&op_5f,
      /* 60 */ &&op_60, &&op_61, &&op_default, &&op_default, &&op_64, &&op_65, &&op_default, &&op_default,
      /* 68 */ &&op_68, &&op_69, &&op_default, &&op_default, &&op_6c, &&op_6d, &&op_default, &&op_default,
      /* 70 */ &&op_70, &&op_71, &&op_default, &&op_default, &&op_74, &&op_75, &&op_default, &&op_default,
      /* 78 */ &&op_78, &&op_79, &&op_7a, &&op_7b, &&op_7c, &&op_7d, &&op_7e, &&op_7f,
      /* 80 */ &&op_80, &&op_81, &&op_82, &&op_83, &&op_84, &&op_85, &&op_default, &&op_default,
      /* 88 */ &&op_88, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* 90 */ &&op_default, &&op_91, &&op_92, &&op_93, &&op_94, &&op_default, &&op_default, &&op_default,
      /* 98 */ &&op_default, &&op_99, &&op_9a, &&op_9b, &&op_9c, &&op_9d, &&op_9e, &&op_9f,
      /* a0 */ &&op_a0, &&op_a1, &&op_a2, &&op_a3, &&op_a4, &&op_a5, &&op_a6, &&op_a7,
      /* a8 */ &&op_a8, &&op_a9, &&op_aa, &&op_ab, &&op_ac, &&op_ad, &&op_default, &&op_default,
      /* b0 */ &&op_b0, &&op_b1, &&op_b2, &&op_b3, &&op_b4, &&op_b5, &&op_b6, &&op_b7,
      /* b8 */ &&op_b8, &&op_b9, &&op_default, &&op_bb, &&op_bc, &&op_bd, &&op_be, &&op_bf,
      /* c0 */ &&op_c0, &&op_c1, &&op_c2, &&op_c3, &&op_c4, &&op_c5, &&op_c6, &&op_c7,
      /* c8 */ &&op_c8, &&op_c9, &&op_ca, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* d0 */ &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* d8 */ &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* e0 */ &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* e8 */ &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* f0 */ &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
      /* f8 */ &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default, &&op_default,
  };
  static const void* const kFast[] = {
      &&f_gen, &&f_iload, &&f_aload, &&f_istore, &&f_astore, &&f_iconst, &&f_iinc, &&f_goto, &&f_ifnull,
      &&f_ifnonnull, &&f_if_0, &&f_if_1, &&f_if_2, &&f_if_3, &&f_if_4, &&f_if_5, &&f_ifcmp_0, &&f_ifcmp_1,
      &&f_ifcmp_2, &&f_ifcmp_3, &&f_ifcmp_4, &&f_ifcmp_5, &&f_iicmp_0, &&f_iicmp_1, &&f_iicmp_2, &&f_iicmp_3,
      &&f_iicmp_4, &&f_iicmp_5, &&f_iccmp_0, &&f_iccmp_1, &&f_iccmp_2, &&f_iccmp_3, &&f_iccmp_4, &&f_iccmp_5,
      &&f_inciicmp_0, &&f_inciicmp_1, &&f_inciicmp_2, &&f_inciicmp_3, &&f_inciicmp_4, &&f_inciicmp_5,
      &&f_iiop_0, &&f_iiop_1, &&f_iiop_2, &&f_iiop_3, &&f_iiop_4, &&f_iiop_5, &&f_iiop_6, &&f_iiop_7,
      &&f_iiop_8, &&f_icop_0, &&f_icop_1, &&f_icop_2, &&f_icop_3, &&f_icop_4, &&f_icop_5, &&f_icop_6,
      &&f_icop_7, &&f_icop_8, &&f_iiopst_0, &&f_iiopst_1, &&f_iiopst_2, &&f_iiopst_3, &&f_iiopst_4,
      &&f_iiopst_5, &&f_iiopst_6, &&f_iiopst_7, &&f_iiopst_8, &&f_icopst_0, &&f_icopst_1, &&f_icopst_2,
      &&f_icopst_3, &&f_icopst_4, &&f_icopst_5, &&f_icopst_6, &&f_icopst_7, &&f_icopst_8, &&f_ai_iaload,
      &&f_ai_baload, &&f_ai_caload, &&f_ai_iaload_st, &&f_ai, &&f_aii_iaload, &&f_aii, &&f_aic_iastore,
      &&f_aic_bastore, &&f_aic_castore, &&f_aii_iastore, &&f_aii_bastore, &&f_aii_castore, &&f_a_iiadd_iaload, &&f_a_iisub_iaload,
      &&f_a_iiadd, &&f_a_iisub, &&f_a_icadd_iaload, &&f_a_icsub_iaload, &&f_a_icadd, &&f_a_icsub,
      &&f_dup2_iaload, &&f_getfield_i, &&f_getfield_l, &&f_putfield_i, &&f_putfield_l,
      &&f_lload, &&f_lstore, &&f_lstore_lload, &&f_llop_0, &&f_llop_1, &&f_llop_2, &&f_llop_3, &&f_llop_4,
      &&f_llop_5, &&f_llop_6, &&f_llop_7, &&f_lcop_0, &&f_lcop_1, &&f_lcop_2, &&f_lcop_3, &&f_lcop_4,
      &&f_lcop_5, &&f_lcop_6, &&f_lcop_7, &&f_clop_0, &&f_clop_1, &&f_clop_2, &&f_clop_3, &&f_clop_4,
      &&f_clop_5, &&f_clop_6, &&f_clop_7, &&f_lshiftc_0, &&f_lshiftc_1, &&f_lshiftc_2, &&f_clshift_0,
      &&f_clshift_1, &&f_clshift_2, &&f_lcmpif_0, &&f_lcmpif_1, &&f_lcmpif_2, &&f_lcmpif_3, &&f_lcmpif_4,
      &&f_lcmpif_5,
      &&f_tableswitch,
      &&f_iop_0, &&f_iop_1, &&f_iop_2, &&f_iop_3, &&f_iop_4, &&f_iop_5, &&f_iop_6, &&f_iop_7, &&f_iop_8,
      &&f_iaload, &&f_baload, &&f_caload, &&f_iastore, &&f_bastore, &&f_castore,
      &&f_lop_0, &&f_lop_1, &&f_lop_2, &&f_lop_3, &&f_lop_4, &&f_lop_5,
      &&f_lopst_0, &&f_lopst_1, &&f_lopst_2, &&f_lopst_3, &&f_lopst_4, &&f_lopst_5,
      &&f_lconst,
      &&f_iopiastore_0, &&f_iopiastore_1, &&f_iopiastore_2, &&f_iopiastore_3, &&f_iopiastore_4, &&f_iopiastore_5,
      &&f_l0cmpif_0, &&f_l0cmpif_1, &&f_l0cmpif_2, &&f_l0cmpif_3, &&f_l0cmpif_4, &&f_l0cmpif_5,
      &&f_ikcmp_0, &&f_ikcmp_1, &&f_ikcmp_2, &&f_ikcmp_3, &&f_ikcmp_4, &&f_ikcmp_5,
      &&f_iiaddstcmp_0, &&f_iiaddstcmp_1, &&f_iiaddstcmp_2, &&f_iiaddstcmp_3, &&f_iiaddstcmp_4, &&f_iiaddstcmp_5,
      &&f_aii_iaload_switch, &&f_a_iiadd_iastore_l, &&f_a_iisub_iastore_l,
      &&f_ai_ialoadif_0, &&f_ai_ialoadif_1, &&f_ai_baloadif_0, &&f_ai_baloadif_1,
      &&f_copy_element, &&f_copy_element_iiadd, &&f_copy_element_iisub, &&f_copy_element_icadd,
      &&f_copy_element_icsub,
      &&f_inciccmp_0, &&f_inciccmp_1, &&f_inciccmp_2, &&f_inciccmp_3, &&f_inciccmp_4, &&f_inciccmp_5,
      &&f_incikcmp_0, &&f_incikcmp_1, &&f_incikcmp_2, &&f_incikcmp_3, &&f_incikcmp_4, &&f_incikcmp_5,
      &&f_land0cmpif_0, &&f_land0cmpif_1, &&f_loop,
      &&f_ai_iaload_op_iastore_0, &&f_ai_iaload_op_iastore_1, &&f_ai_iaload_op_iastore_2,
      &&f_ai_iaload_op_iastore_3, &&f_ai_iaload_op_iastore_4, &&f_ai_iaload_op_iastore_5,
      &&f_a_icadd_dup2_iaload, &&f_a_icsub_dup2_iaload, &&f_a_inc_iaload, &&f_aii_copy_aii,
      &&f_a_aii_iaload, &&f_aaii_iaload2,
      &&f_ls_lcop_0, &&f_ls_lcop_1, &&f_ls_lcop_2, &&f_ls_lcop_3, &&f_ls_lcop_4, &&f_ls_lcop_5,
      &&f_ls_lshift_0, &&f_ls_lshift_1, &&f_ls_lshift_2, &&f_ls_lshift_3, &&f_ls_lshift_4, &&f_ls_lshift_5,
      &&f_ls_shifts_0, &&f_ls_shifts_1, &&f_ls_shifts_2, &&f_ls_shifts_3, &&f_ls_shifts_4, &&f_ls_shifts_5,
      &&f_ls_cc_0, &&f_ls_cc_1, &&f_ls_cc_2, &&f_ls_cc_3, &&f_ls_cc_4, &&f_ls_cc_5,
      &&f_goto_switch, &&f_aii_aaii_iastore, &&f_aaii_ainc_iastore,
      &&f_compound_0, &&f_compound_1, &&f_compound_2, &&f_compound_3, &&f_compound_4, &&f_compound_5,
      &&f_inc_compound_0, &&f_inc_compound_1, &&f_inc_compound_2, &&f_inc_compound_3, &&f_inc_compound_4,
      &&f_inc_compound_5,
      &&f_aii_iaload_st, &&f_iload_istore, &&f_a_inc_ialoadif_0, &&f_a_inc_ialoadif_1, &&f_long_loop,
      &&f_invoke_static, &&f_invoke_recv, &&f_return_val, &&f_return_void, &&f_aaload, &&f_i2l, &&f_new,
  };
  // Catches a missing or extra label. It cannot notice two labels in the wrong order, which would
  // run the wrong handler.
  static_assert(sizeof kFast / sizeof kFast[0] == F_COUNT, "one label per FastOp");
  g_op_labels = kOps;
  g_fast_labels = kFast;
#endif
#if Z7K4_VM_THREADED
// Decodes the method the first time one of its frames is loaded, then points the two locals at its
// entries. The method's vectors must not be rebuilt while these pointers are in use.
#define PREDECODE() (m->fast.empty() ? predecode(*m) : void(), fast = m->fast.data(), entry_at = m->fast_at.data())
#else
#define PREDECODE() (void)0
#endif
// Must come before calls that can allocate, raise, push a frame or switch threads: the collector
// marks up to t->sp, and unwinding compares f->pc with the handler ranges.
#define SAVE() (f->pc = pc, f->sp = sp, t->sp = sp)
#define LOAD()                                                                     \
  (fi = t->frames.size() - 1, f = &t->frames[fi], m = f->m, PREDECODE(), cls = m->owner, code = m->code.data(), pc = f->pc, \
   sp = f->sp, lo = f->locals, base = f->base, limit = base + m->max_stack, t->sp = sp)
// Guards pops: n slots must lie above the frame's base, so an operand cannot be taken from the
// locals under it.
#define NEED(n) if (sp - base < (n)) goto e_stack
// Guards pushes against the method's declared max_stack, which push_frame has made sure fits the
// thread's stack.
#define ROOM(n) if (limit - sp < (n)) goto e_stack
#define TI(k) (sp[-(k)].tag == T_INT)
#define TR(k) (sp[-(k)].tag == T_REF)
// A long lies in two slots, tagged T_LONG below and T_LONG2 above. Testing both halves stops code
// from pairing halves of different values. k counts from the top to the lower half.
#define TL(k) (sp[-(k)].tag == T_LONG && sp[-(k) + 1].tag == T_LONG2)
#define CK(cond) if (!(cond)) goto e_type
// The message is copied into xmsg before the jump, so a temporary string may be passed. The name
// is kept as a pointer and needs storage that outlives the jump.
#define RAISE(c, msg) do { xcls = (c); xmsg = (msg); goto e_raise; } while (0)
#define RAISE_ERR() do { split_error(err, &ecls, &emsg); xcls = ecls.c_str(); xmsg = emsg; goto e_raise; } while (0)
#define PUSHI(x) (put_int(sp, (x)), sp++)
#define PUSHR(x) (put_slot(sp, static_cast<int32_t>(x), T_REF), sp++)
#define PUSHL(x) (set_long(sp, (x)), sp += 2)
#define BRANCH(off)                                   \
  do {                                                \
    int32_t o_ = (off);                               \
    pc = static_cast<uint32_t>(static_cast<int64_t>(pc) + o_); \
    if (o_ <= 0 && --slice <= 0) goto e_yield_new; \
  } while (0)

reschedule:
  // Reached with the thread's state already saved, or at the start with no thread. Each thread
  // begins its turn with a full slice.
  if (vm.exiting) return;
  t = schedule(vm);
  if (!t) return;
  slice = vm.slice;
  vm.current = t;
  LOAD();
  // A native that gave up the thread left the length of its invoke here. The pc moves past the
  // call now, unless an exception is pending: then it stays on the invoke, so that handlers
  // covering the call are found.
  if (t->resume_advance) {
    if (t->pending_raise_cls.empty()) pc += t->resume_advance;
    t->resume_advance = 0;
  }
  // The class name is moved to ecls before the thread's copy is cleared, because xcls points at
  // the characters.
  if (!t->pending_raise_cls.empty()) {
    ecls = t->pending_raise_cls;
    xmsg = t->pending_raise_msg;
    t->pending_raise_cls.clear();
    xcls = ecls.c_str();
    goto e_raise;
  }
  // An exception object was set while the thread was away, so it is thrown from where the thread
  // stopped.
  if (t->exception) goto e_throw;

  // Each instruction jumps straight to the next one's handler through its entry in the decoded
  // form (one indirect jump per instruction or run); the switch gives the bytecode handlers
  // their labels, and is the dispatch itself where the compiler has no label addresses.
#if Z7K4_VM_THREADED
#define DISPATCH() do { ins = fast + entry_at[pc]; goto *ins->h; } while (0)
#else
#define DISPATCH() continue
#endif
// When the instruction sits under a breakpoint, the debugger is told that the same pc comes up
// again in this frame, since the instruction is going to be run a second time.
#define RERUN() \
  do { if (code[pc] == kOpBreakpoint) dbg_rerun_mark(t, fi, pc); } while (0)
  for (;;) {
    // In the threaded build handlers jump past this line, and it is reached from those that leave
    // with break or continue. The call paths therefore test the flag themselves.
    if (vm.dbg_yield) goto e_yield_new;
    op = code[pc];
  redispatch:
#if Z7K4_VM_THREADED
    // The threaded build skips the switch and jumps by opcode. Opcodes without a handler share
    // op_default, which reports a bad operand.
    goto *kOps[op];
#endif
    switch (op) {
      case 0x00: op_00: pc++; DISPATCH();
      case 0x01: op_01: ROOM(1); PUSHR(0); pc++; DISPATCH();
#define ICONST(o, l, k) case o: l: ROOM(1); PUSHI(k); pc++; DISPATCH();
      ICONST(0x02, op_02, -1) ICONST(0x03, op_03, 0) ICONST(0x04, op_04, 1) ICONST(0x05, op_05, 2)
      ICONST(0x06, op_06, 3) ICONST(0x07, op_07, 4) ICONST(0x08, op_08, 5)
#undef ICONST
      case 0x09: op_09: case 0x0a: op_0a: ROOM(2); PUSHL(op - 0x09); pc++; DISPATCH();
      case 0x10: op_10: ROOM(1); PUSHI(static_cast<int8_t>(code[pc + 1])); pc += 2; DISPATCH();
      case 0x11: op_11: ROOM(1); PUSHI(s2(code + pc + 1)); pc += 3; DISPATCH();
      case 0x12: op_12: case 0x13: op_13: {
        uint32_t idx = op == 0x12 ? code[pc + 1] : u2(code + pc + 1);
        ROOM(1);
        const CpEntry& e = cls->cp[idx];
        if (e.tag == CP_INTEGER) {
          PUSHI(static_cast<int32_t>(e.value));
        } else if (e.tag == CP_STRING) {
          // The cached value is the reference itself kept as a pointer-sized number. It stays
          // valid because interned strings are roots and objects do not move.
          Ref s = static_cast<Ref>(reinterpret_cast<uintptr_t>(cls->resolved[idx]));
          if (!s) {
            // Making the string may collect, so the stack has to be visible to the collector
            // first.
            SAVE();
            s = intern_utf8(vm, cls->cp[e.a].utf8);
            if (!s) RAISE("java/lang/OutOfMemoryError", "");
            cls->resolved[idx] = reinterpret_cast<void*>(static_cast<uintptr_t>(s));
          }
          PUSHR(s);
        } else {  // a class literal
          // Resolving may fail with an error text, while the mirror fails just for lack of memory,
          // hence the two ways to raise.
          SAVE();
          Class* c = resolve_class(vm, cls, idx, &err);
          if (!c) RAISE_ERR();
          Ref mr = class_mirror(vm, c);
          if (!mr) RAISE("java/lang/OutOfMemoryError", "");
          PUSHR(mr);
        }
        pc += op == 0x12 ? 2 : 3;
        DISPATCH();
      }
      case 0x14: op_14: ROOM(2); PUSHL(cls->cp[u2(code + pc + 1)].value); pc += 3; DISPATCH();
      case 0x15: op_15: ROOM(1); CK(lo[code[pc + 1]].tag == T_INT); *sp++ = lo[code[pc + 1]]; pc += 2; DISPATCH();
      case 0x16: op_16: {
        uint32_t k = code[pc + 1];
        // Both halves are checked before either is copied. A local pair can be broken when another
        // store overwrote one of its slots.
        ROOM(2); CK(lo[k].tag == T_LONG && lo[k + 1].tag == T_LONG2);
        sp[0] = lo[k]; sp[1] = lo[k + 1]; sp += 2; pc += 2; DISPATCH();
      }
      case 0x19: op_19: ROOM(1); CK(lo[code[pc + 1]].tag == T_REF); *sp++ = lo[code[pc + 1]]; pc += 2; DISPATCH();
#define XLOAD(o, l, k, tg) case o: l: ROOM(1); CK(lo[k].tag == tg); *sp++ = lo[k]; pc++; DISPATCH();
      XLOAD(0x1a, op_1a, 0, T_INT) XLOAD(0x1b, op_1b, 1, T_INT) XLOAD(0x1c, op_1c, 2, T_INT) XLOAD(0x1d, op_1d, 3, T_INT)
#define LLOAD(o, l, k)                                               \
      case o: l: {                                                   \
        ROOM(2); CK(lo[k].tag == T_LONG && lo[k + 1].tag == T_LONG2); \
        sp[0] = lo[k]; sp[1] = lo[k + 1]; sp += 2; pc++; DISPATCH();  \
      }
      LLOAD(0x1e, op_1e, 0) LLOAD(0x1f, op_1f, 1) LLOAD(0x20, op_20, 2) LLOAD(0x21, op_21, 3)
#undef LLOAD
      XLOAD(0x2a, op_2a, 0, T_REF) XLOAD(0x2b, op_2b, 1, T_REF) XLOAD(0x2c, op_2c, 2, T_REF) XLOAD(0x2d, op_2d, 3, T_REF)
#undef XLOAD

      // array loads
      // The common int, byte and char arrays first, each on its own path.
#define ALOAD_PRIM(o, l, ok, get)                                           \
      case o: l: {                                                          \
        NEED(2); CK(TR(2) && TI(1));                                        \
        Ref a = static_cast<Ref>(sp[-2].v);                                 \
        int32_t i = sp[-1].v;                                               \
        if (!a) RAISE(kNPE, "");                                            \
        const uint32_t* aw = words(vm, a);                                  \
        uint32_t cid = aw[1];                                               \
        if (!(ok)) goto e_type;                                             \
        if (static_cast<uint32_t>(i) >= aw[2]) RAISE(kAIOOBE, std::to_string(i)); \
        const uint8_t* d = reinterpret_cast<const uint8_t*>(aw + kArrayHeader); \
        int32_t v;                                                          \
        get;                                                                \
        put_int(sp - 2, v);                                                 \
        sp--;                                                               \
        pc++;                                                               \
        DISPATCH();                                                         \
      }
      ALOAD_PRIM(0x2e, op_2e, cid == id_int, std::memcpy(&v, d + static_cast<std::size_t>(i) * 4, 4))
      ALOAD_PRIM(0x33, op_33, cid == id_byte || cid == id_bool, v = static_cast<int8_t>(d[i]))
      ALOAD_PRIM(0x34, op_34, cid == id_char,
                 uint16_t c; std::memcpy(&c, d + static_cast<std::size_t>(i) * 2, 2); v = c)
#undef ALOAD_PRIM
      case 0x2f: op_2f: case 0x32: op_32: case 0x35: op_35: {
        // Serves long, reference and short elements, which share their checks and differ in
        // element size. The array lies under the index.
        NEED(2); CK(TR(2) && TI(1));
        Ref a = static_cast<Ref>(sp[-2].v);
        int32_t i = sp[-1].v;
        if (!a) RAISE(kNPE, "");
        Class* ac = class_of(vm, a);
        char want = op == 0x2e ? 'I' : op == 0x2f ? 'J' : op == 0x32 ? 'L' : op == 0x33 ? 'B' : op == 0x34 ? 'C' : 'S';
        if (!ac->is_array || (ac->elem != want && !(want == 'B' && ac->elem == 'Z'))) goto e_type;
        // Signed comparisons here need both bounds, where the quick handlers for int, byte and
        // char use one unsigned comparison.
        if (i < 0 || i >= array_length(vm, a)) RAISE(kAIOOBE, std::to_string(i));
        uint8_t* d = array_data(vm, a);
        sp -= 2;
        switch (op) {
          case 0x2e: { int32_t v; std::memcpy(&v, d + i * 4, 4); PUSHI(v); break; }
          // A long takes the two slots that array and index just gave up, so the depth is the same
          // before and after.
          case 0x2f: { int64_t v; std::memcpy(&v, d + static_cast<std::size_t>(i) * 8, 8); ROOM(2); PUSHL(v); break; }
          case 0x32: { uint32_t v; std::memcpy(&v, d + i * 4, 4); PUSHR(v); break; }
          case 0x33: PUSHI(static_cast<int8_t>(d[i])); break;
          case 0x34: { uint16_t v; std::memcpy(&v, d + i * 2, 2); PUSHI(v); break; }
          default: { int16_t v; std::memcpy(&v, d + i * 2, 2); PUSHI(v); break; }
        }
        pc++;
        DISPATCH();
      }

      case 0x36: op_36: NEED(1); CK(TI(1)); lo[code[pc + 1]] = *--sp; pc += 2; DISPATCH();
      case 0x37: op_37: { uint32_t k = code[pc + 1]; NEED(2); CK(TL(2)); lo[k] = sp[-2]; lo[k + 1] = sp[-1]; sp -= 2; pc += 2; DISPATCH(); }
      // astore also takes return addresses, which jsr pushes with the tag T_RET, because a
      // subroutine stores its return address before it runs. aload does not take them back.
      case 0x3a: op_3a: NEED(1); CK(TR(1) || sp[-1].tag == T_RET); lo[code[pc + 1]] = *--sp; pc += 2; DISPATCH();
#define ISTORE(o, l, k) case o: l: NEED(1); CK(TI(1)); lo[k] = *--sp; pc++; DISPATCH();
      ISTORE(0x3b, op_3b, 0) ISTORE(0x3c, op_3c, 1) ISTORE(0x3d, op_3d, 2) ISTORE(0x3e, op_3e, 3)
#undef ISTORE
#define LSTORE(o, l, k) \
      case o: l: { NEED(2); CK(TL(2)); lo[k] = sp[-2]; lo[k + 1] = sp[-1]; sp -= 2; pc++; DISPATCH(); }
      LSTORE(0x3f, op_3f, 0) LSTORE(0x40, op_40, 1) LSTORE(0x41, op_41, 2) LSTORE(0x42, op_42, 3)
#undef LSTORE
      case 0x4b: op_4b: case 0x4c: op_4c: case 0x4d: op_4d: case 0x4e: op_4e:
        NEED(1); CK(TR(1) || sp[-1].tag == T_RET); lo[op - 0x4b] = *--sp; pc++; DISPATCH();

      // array stores
#define ASTORE_PRIM(o, l, ok, put)                                          \
      case o: l: {                                                          \
        NEED(3); CK(TR(3) && TI(2) && TI(1));                               \
        Ref a = static_cast<Ref>(sp[-3].v);                                 \
        int32_t i = sp[-2].v, v = sp[-1].v;                                 \
        if (!a) RAISE(kNPE, "");                                            \
        uint32_t* aw = words(vm, a);                                        \
        uint32_t cid = aw[1];                                               \
        if (!(ok)) goto e_type;                                             \
        if (static_cast<uint32_t>(i) >= aw[2]) RAISE(kAIOOBE, std::to_string(i)); \
        uint8_t* d = reinterpret_cast<uint8_t*>(aw + kArrayHeader);         \
        put;                                                                \
        sp -= 3;                                                            \
        pc++;                                                               \
        DISPATCH();                                                         \
      }
      // Each store checks class and index before it writes, and sp drops last. Narrow stores keep
      // the low bits: 300 written to a byte array becomes 44.
      ASTORE_PRIM(0x4f, op_4f, cid == id_int, std::memcpy(d + static_cast<std::size_t>(i) * 4, &v, 4))
      ASTORE_PRIM(0x54, op_54, cid == id_byte || cid == id_bool, d[i] = static_cast<uint8_t>(v))
      ASTORE_PRIM(0x55, op_55, cid == id_char,
                  uint16_t c = static_cast<uint16_t>(v); std::memcpy(d + static_cast<std::size_t>(i) * 2, &c, 2))
#undef ASTORE_PRIM
      case 0x50: op_50: case 0x53: op_53: case 0x56: op_56: {
        int w = op == 0x50 ? 2 : 1;
        NEED(2 + w);
        // at points to the array reference, under the index and the value. A long value takes two
        // slots, so the array is then four slots down instead of three.
        Slot* at = sp - 2 - w;
        CK(at[0].tag == T_REF && at[1].tag == T_INT);
        if (op == 0x50) { CK(TL(2)); } else if (op == 0x53) { CK(TR(1)); } else { CK(TI(1)); }
        Ref a = static_cast<Ref>(at[0].v);
        int32_t i = at[1].v;
        if (!a) RAISE(kNPE, "");
        Class* ac = class_of(vm, a);
        char want = op == 0x4f ? 'I' : op == 0x50 ? 'J' : op == 0x53 ? 'L' : op == 0x54 ? 'B' : op == 0x55 ? 'C' : 'S';
        if (!ac->is_array || (ac->elem != want && !(want == 'B' && ac->elem == 'Z'))) goto e_type;
        if (i < 0 || i >= array_length(vm, a)) RAISE(kAIOOBE, std::to_string(i));
        uint8_t* d = array_data(vm, a);
        switch (op) {
          case 0x4f: std::memcpy(d + i * 4, &sp[-1].v, 4); break;
          case 0x50: { int64_t v = slot_long(sp - 2); std::memcpy(d + static_cast<std::size_t>(i) * 8, &v, 8); break; }
          case 0x53: {
            Ref v = static_cast<Ref>(sp[-1].v);
            // Arrays of references check the value's class against the element class at run time,
            // since an array of a subclass can be held in a variable of a wider array type. Null
            // is stored without the check.
            if (v && !is_assignable(vm, class_of(vm, v), ac->elem_class))
              RAISE("java/lang/ArrayStoreException", class_of(vm, v)->name);
            std::memcpy(d + i * 4, &v, 4);
            break;
          }
          case 0x54: d[i] = static_cast<uint8_t>(sp[-1].v); break;
          default: { uint16_t v = static_cast<uint16_t>(sp[-1].v); std::memcpy(d + i * 2, &v, 2); break; }
        }
        sp = at;
        pc++;
        DISPATCH();
      }

      // stack
      case 0x57: op_57: NEED(1); sp--; pc++; DISPATCH();
      case 0x58: op_58: NEED(2); sp -= 2; pc++; DISPATCH();
      case 0x59: op_59: NEED(1); ROOM(1); sp[0] = sp[-1]; sp++; pc++; DISPATCH();
      // The free slot above the stack doubles as scratch space, which the room check has secured:
      // with b on top of a, the result is b, a, b.
      case 0x5a: op_5a: NEED(2); ROOM(1); sp[0] = sp[-1]; sp[-1] = sp[-2]; sp[-2] = sp[0]; sp++; pc++; DISPATCH();
      // The same with three values: c on top of a and b gives c, a, b, c.
      case 0x5b: op_5b: NEED(3); ROOM(1); sp[0] = sp[-1]; sp[-1] = sp[-2]; sp[-2] = sp[-3]; sp[-3] = sp[0]; sp++; pc++; DISPATCH();
      case 0x5c: op_5c: NEED(2); ROOM(2); sp[0] = sp[-2]; sp[1] = sp[-1]; sp += 2; pc++; DISPATCH();
      case 0x5d: op_5d: {
        NEED(3); ROOM(2);
        // The three slots are copied out first because their new places overlap the old ones: a,
        // b, c becomes b, c, a, b, c.
        Slot a = sp[-3], b = sp[-2], c = sp[-1];
        sp[-3] = b; sp[-2] = c; sp[-1] = a; sp[0] = b; sp[1] = c; sp += 2; pc++; DISPATCH();
      }
      case 0x5e: op_5e: {
        NEED(4); ROOM(2);
        // Four slots turn into six: a, b, c, d becomes c, d, a, b, c, d. Slots move with their
        // tags, so a long stays whole when the code treats its halves as one pair.
        Slot a = sp[-4], b = sp[-3], c = sp[-2], d = sp[-1];
        sp[-4] = c; sp[-3] = d; sp[-2] = a; sp[-1] = b; sp[0] = c; sp[1] = d; sp += 2; pc++; DISPATCH();
      }
      case 0x5f: op_5f: { NEED(2); Slot a = sp[-1]; sp[-1] = sp[-2]; sp[-2] = a; pc++; DISPATCH(); }

      // int arithmetic
      case 0x60: op_60: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, add32(sp[-2].v, sp[-1].v)); sp--; pc++; DISPATCH();
      case 0x64: op_64: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, sub32(sp[-2].v, sp[-1].v)); sp--; pc++; DISPATCH();
      case 0x68: op_68: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, mul32(sp[-2].v, sp[-1].v)); sp--; pc++; DISPATCH();
      case 0x6c: op_6c: case 0x70: op_70: {
        NEED(2); CK(TI(1) && TI(2));
        int32_t a = sp[-2].v, b = sp[-1].v;
        if (b == 0) RAISE("java/lang/ArithmeticException", "/ by zero");
        // The smallest int divided by -1 has no int quotient and would trap on common machines.
        // Java's answer is the same number, with remainder 0, so the division is skipped.
        int32_t r = (a == INT32_MIN && b == -1) ? (op == 0x6c ? a : 0) : (op == 0x6c ? a / b : a % b);
        put_int(sp - 2, r); sp--; pc++; DISPATCH();
      }
      case 0x74: op_74: NEED(1); CK(TI(1)); put_int(sp - 1, sub32(0, sp[-1].v)); pc++; DISPATCH();
      // Java uses the low five bits of the count, so shifting by 33 shifts by 1. The mask also
      // keeps the C++ shift defined. The value goes through unsigned because bits may reach the
      // sign.
      case 0x78: op_78: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, static_cast<int32_t>(static_cast<uint32_t>(sp[-2].v) << (sp[-1].v & 31))); sp--; pc++; DISPATCH();
      case 0x7a: op_7a: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, sp[-2].v >> (sp[-1].v & 31)); sp--; pc++; DISPATCH();
      case 0x7c: op_7c: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, static_cast<int32_t>(static_cast<uint32_t>(sp[-2].v) >> (sp[-1].v & 31))); sp--; pc++; DISPATCH();
      case 0x7e: op_7e: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, sp[-2].v & sp[-1].v); sp--; pc++; DISPATCH();
      case 0x80: op_80: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, sp[-2].v | sp[-1].v); sp--; pc++; DISPATCH();
      case 0x82: op_82: NEED(2); CK(TI(1) && TI(2)); put_int(sp - 2, sp[-2].v ^ sp[-1].v); sp--; pc++; DISPATCH();

      // long arithmetic
#define LBIN(o, l, expr)                                  \
      case o: l: {                                        \
        NEED(4); CK(TL(2) && TL(4));                      \
        int64_t a = slot_long(sp - 4), b = slot_long(sp - 2); \
        sp -= 2; set_long(sp - 2, (expr)); pc++; DISPATCH(); \
      }
      LBIN(0x61, op_61, add64(a, b)) LBIN(0x65, op_65, sub64(a, b)) LBIN(0x69, op_69, mul64(a, b))
      LBIN(0x7f, op_7f, a & b) LBIN(0x81, op_81, a | b) LBIN(0x83, op_83, a ^ b)
#undef LBIN
      case 0x6d: op_6d: case 0x71: op_71: {
        NEED(4); CK(TL(2) && TL(4));
        int64_t a = slot_long(sp - 4), b = slot_long(sp - 2);
        if (b == 0) RAISE("java/lang/ArithmeticException", "/ by zero");
        // As for ints: the smallest long with divisor -1 is answered without dividing. A zero
        // divisor was raised above, before the stack changed.
        int64_t r = (a == INT64_MIN && b == -1) ? (op == 0x6d ? a : 0) : (op == 0x6d ? a / b : a % b);
        sp -= 2; set_long(sp - 2, r); pc++; DISPATCH();
      }
      case 0x75: op_75: NEED(2); CK(TL(2)); set_long(sp - 2, sub64(0, slot_long(sp - 2))); pc++; DISPATCH();
      case 0x79: op_79: case 0x7b: op_7b: case 0x7d: op_7d: {
        NEED(3); CK(TI(1) && TL(3));
        int64_t a = slot_long(sp - 3);
        // The count is an int on top of the long and takes one slot, hence the depth of three. Six
        // bits of it are used.
        int s = sp[-1].v & 63;
        int64_t r = op == 0x79 ? static_cast<int64_t>(static_cast<uint64_t>(a) << s)
                  : op == 0x7b ? a >> s
                  : static_cast<int64_t>(static_cast<uint64_t>(a) >> s);
        sp--; set_long(sp - 2, r); pc++; DISPATCH();
      }
      case 0x84: op_84: {
        uint32_t k = code[pc + 1];
        CK(lo[k].tag == T_INT);
        // The step is a signed byte, so 0xff subtracts one. The sum wraps like other int
        // arithmetic.
        put_int(lo + k, add32(lo[k].v, static_cast<int8_t>(code[pc + 2])));
        pc += 3; DISPATCH();
      }
      // The value is read before set_long overwrites its slot with the lower half of the result.
      // The widened value keeps the sign.
      case 0x85: op_85: { NEED(1); ROOM(1); CK(TI(1)); int64_t v = sp[-1].v; set_long(sp - 1, v); sp++; pc++; DISPATCH(); }
      case 0x88: op_88: { NEED(2); CK(TL(2)); int32_t v = static_cast<int32_t>(static_cast<uint32_t>(slot_long(sp - 2))); sp--; put_int(sp - 1, v); pc++; DISPATCH(); }
      case 0x91: op_91: NEED(1); CK(TI(1)); put_int(sp - 1, static_cast<int8_t>(sp[-1].v)); pc++; DISPATCH();
      // A char is unsigned, so -1 becomes 65535, while the byte and short conversions beside it
      // extend the sign.
      case 0x92: op_92: NEED(1); CK(TI(1)); put_int(sp - 1, static_cast<uint16_t>(sp[-1].v)); pc++; DISPATCH();
      case 0x93: op_93: NEED(1); CK(TI(1)); put_int(sp - 1, static_cast<int16_t>(sp[-1].v)); pc++; DISPATCH();
      case 0x94: op_94: {
        NEED(4); CK(TL(2) && TL(4));
        int64_t a = slot_long(sp - 4), b = slot_long(sp - 2);
        // Four slots of operands shrink to one int of -1, 0 or 1. Moving sp by 3 first leaves the
        // result in the lowest of them.
        sp -= 3; put_int(sp - 1, a < b ? -1 : a > b ? 1 : 0); pc++; DISPATCH();
      }

      // branches
#define IF0(o, l, rel)                                  \
      case o: l: {                                      \
        NEED(1); CK(TI(1));                             \
        int32_t v = (--sp)->v;                          \
        if (v rel 0) BRANCH(s2(code + pc + 1)); else pc += 3; \
        DISPATCH();                                     \
      }
      // The operand is popped before the jump is decided, so a thread that yields on a backward
      // jump is saved with the stack the target expects.
      IF0(0x99, op_99, ==) IF0(0x9a, op_9a, !=) IF0(0x9b, op_9b, <)
      IF0(0x9c, op_9c, >=) IF0(0x9d, op_9d, >) IF0(0x9e, op_9e, <=)
#undef IF0
#define IFCMP(o, l, rel)                                \
      case o: l: {                                      \
        NEED(2); CK(TI(1) && TI(2));                    \
        int32_t a = sp[-2].v, b = sp[-1].v;             \
        sp -= 2;                                        \
        if (a rel b) BRANCH(s2(code + pc + 1)); else pc += 3; \
        DISPATCH();                                     \
      }
      IFCMP(0x9f, op_9f, ==) IFCMP(0xa0, op_a0, !=) IFCMP(0xa1, op_a1, <)
      IFCMP(0xa2, op_a2, >=) IFCMP(0xa3, op_a3, >) IFCMP(0xa4, op_a4, <=)
#undef IFCMP
      case 0xa5: op_a5: case 0xa6: op_a6: {
        NEED(2); CK(TR(1) && TR(2));
        // References are offsets of objects that do not move, so two are the same object exactly
        // when the numbers are equal.
        bool eq = sp[-2].v == sp[-1].v;
        sp -= 2;
        if (eq == (op == 0xa5)) BRANCH(s2(code + pc + 1)); else pc += 3;
        DISPATCH();
      }
      case 0xc6: op_c6: case 0xc7: op_c7: {
        NEED(1); CK(TR(1));
        bool isnull = (--sp)->v == 0;
        if (isnull == (op == 0xc6)) BRANCH(s2(code + pc + 1)); else pc += 3;
        DISPATCH();
      }
      case 0xa7: op_a7: BRANCH(s2(code + pc + 1)); DISPATCH();
      case 0xc8: op_c8: BRANCH(s4(code + pc + 1)); DISPATCH();
      case 0xa8: op_a8: case 0xc9: op_c9: {
        ROOM(1);
        uint32_t len = op == 0xa8 ? 3 : 5;
        // The address after the jsr is pushed under its own tag, T_RET. Arithmetic and reference
        // instructions refuse such a slot, so code cannot compute a return address.
        sp->v = static_cast<int32_t>(pc + len); sp->tag = T_RET; sp++;
        BRANCH(op == 0xa8 ? s2(code + pc + 1) : s4(code + pc + 1));
        DISPATCH();
      }
      case 0xa9: op_a9: {
        const Slot& r = lo[code[pc + 1]];
        CK(r.tag == T_RET);
        uint32_t to = static_cast<uint32_t>(r.v);
        // The target comes from a slot at run time and not from the code, so it is checked again
        // to be an instruction start inside the method.
        if (to >= m->code.size() || !m->starts[to]) goto e_type;
        pc = to;
        // A ret may go backwards without a branch offset to show it, so each one is charged to the
        // slice.
        if (--slice <= 0) goto e_yield_new;
        DISPATCH();
      }
      case 0xaa: op_aa: {
        NEED(1); CK(TI(1));
        int32_t key = (--sp)->v;
        // The operands begin at the next multiple of 4 after the opcode, in the order default
        // offset, low, high and then the offsets.
        uint32_t q = (pc + 4) & ~3u;
        int32_t lo_v = s4(code + q + 4), hi_v = s4(code + q + 8);
        // With low 1 and high 3, key 2 reads the offset at q + 12 + 1 * 4 = q + 16. The
        // subtraction is made in 64 bits, so a wide range of keys does not overflow.
        int32_t off = (key >= lo_v && key <= hi_v) ? s4(code + q + 12 + (static_cast<int64_t>(key) - lo_v) * 4)
                                                   : s4(code + q);
        BRANCH(off);
        DISPATCH();
      }
      case 0xab: op_ab: {
        NEED(1); CK(TI(1));
        int32_t key = (--sp)->v;
        uint32_t q = (pc + 4) & ~3u;
        int32_t n = s4(code + q + 4), a = 0, b = n - 1, off = s4(code + q);
        // A binary search over pairs of key and offset, eight bytes each, which needs the keys in
        // rising order. off starts as the default and is replaced when a key matches.
        while (a <= b) {
          int32_t mid = a + (b - a) / 2;
          int32_t k = s4(code + q + 8 + mid * 8);
          if (k == key) { off = s4(code + q + 12 + mid * 8); break; }
          if (k < key) a = mid + 1; else b = mid - 1;
        }
        BRANCH(off);
        DISPATCH();
      }

      // returns
      case 0xac: op_ac: case 0xad: op_ad: case 0xb0: op_b0: case 0xb1: op_b1: {
        // The result is copied out before the frame goes, because its slots belong to the stack
        // area the caller will use again.
        Slot rv[2];
        int n = 0;
        char want = op == 0xac ? 'I' : op == 0xad ? 'J' : op == 0xb0 ? 'L' : 'V';
        if (want != m->ret) goto e_type;
        if (op == 0xac) { NEED(1); CK(TI(1)); rv[0] = sp[-1]; n = 1; }
        else if (op == 0xb0) { NEED(1); CK(TR(1)); rv[0] = sp[-1]; n = 1; }
        else if (op == 0xad) { NEED(2); CK(TL(2)); rv[0] = sp[-2]; rv[1] = sp[-1]; n = 2; }
        // A synchronized method's monitor is released before the frame is popped, so that a
        // failure is raised within the method itself.
        if (f->sync) {
          SAVE();
          if (!monitor_exit(vm, t, f->sync)) RAISE("java/lang/IllegalMonitorStateException", "");
        }
        // The initialiser has finished normally, which opens the class to the other threads that
        // begin_init has been turning away.
        if (f->clinit_of) {
          f->clinit_of->state = CS_INITIALIZED;
          f->clinit_of->init_thread = nullptr;
        }
        // The frame remembers the length of the invoke that made it: 3 or 5, or 0 for an
        // initialiser, so that the instruction which caused the initialisation runs again.
        uint8_t adv = f->ret_advance;
        t->frames.pop_back();
        // The last frame has returned, so the thread ends and threads waiting to join it are
        // woken.
        if (t->frames.empty()) {
          t->sp = t->stack.get();
          t->state = TS_DEAD;
          wake_joiners(vm, t);
          goto reschedule;
        }
        LOAD();
        // The caller's operand stack has to have room for the result, which its own code could
        // have made too small.
        if (limit - sp < n) goto e_stack;
        for (int i = 0; i < n; i++) *sp++ = rv[i];
        pc += adv;
        DISPATCH();
      }

      // fields
      case 0xb2: op_b2: case 0xb3: op_b3: {
        SAVE();
        Field* fd = resolve_field(vm, cls, u2(code + pc + 1), true, &err);
        if (!fd) RAISE_ERR();
        Class* oc = fd->owner;
        // Statics are usable once their class is initialised. The instruction either runs again
        // after the initialiser's frame, waits for another thread, or raises.
        if (oc->state != CS_INITIALIZED) {
          int r = begin_init(vm, t, oc, &err);
          if (r == 1) { RERUN(); LOAD(); break; }
          if (r == 2) goto e_yield;
          if (r == 3) RAISE_ERR();
        }
        Slot* s = &oc->statics[fd->offset];
        if (op == 0xb2) {
          if (fd->kind == 'J') { ROOM(2); sp[0] = s[0]; sp[1] = s[1]; sp += 2; }
          else { ROOM(1); *sp++ = s[0]; }
        } else {
          // A store checks the value's tag against the field's kind, so a slot in statics keeps
          // the tag the collector relies on. Loads can then copy the slot without a check.
          if (fd->kind == 'J') { NEED(2); CK(TL(2)); s[0] = sp[-2]; s[1] = sp[-1]; sp -= 2; }
          else { NEED(1); CK(fd->kind == 'L' ? TR(1) : TI(1)); s[0] = *--sp; }
        }
        pc += 3;
        DISPATCH();
      }
      case 0xb4: op_b4: case 0xb5: op_b5: {
        SAVE();
        Field* fd = resolve_field(vm, cls, u2(code + pc + 1), false, &err);
        if (!fd) RAISE_ERR();
        int w = fd->kind == 'J' ? 2 : 1;
        // A load needs just the object, a store the object under a value of w slots: depth 3 for
        // storing a long.
        int depth = op == 0xb4 ? 1 : 1 + w;
        NEED(depth);
        Slot* at = sp - depth;
        CK(at->tag == T_REF);
        Ref o = static_cast<Ref>(at->v);
        if (!o) RAISE(kNPE, "");
        Class* oc = class_of(vm, o);
        // The object must be of the declaring class or a subclass, as the offset is meaningful in
        // those alone. This also refuses arrays, whose words have another layout.
        if (oc != fd->owner && (oc->is_array || !is_subclass(oc, fd->owner))) goto e_type;
        uint32_t* fw = words(vm, o) + kObjHeader + fd->offset;
        if (op == 0xb4) {
          if (w == 2) {
            // The object's slot is reused for the lower half, so a long needs one slot more than
            // before.
            ROOM(1);
            at[0] = {static_cast<int32_t>(fw[0]), T_LONG};
            at[1] = {static_cast<int32_t>(fw[1]), T_LONG2};
            sp = at + 2;
          } else {
            // Objects hold bare words without tags. The tag comes from the field's kind, which is
            // why stores must check it.
            put_slot(at, static_cast<int32_t>(fw[0]), fd->kind == 'L' ? T_REF : T_INT);
          }
        } else {
          if (w == 2) {
            CK(TL(2));
            fw[0] = static_cast<uint32_t>(sp[-2].v);
            fw[1] = static_cast<uint32_t>(sp[-1].v);
          } else {
            CK(fd->kind == 'L' ? TR(1) : TI(1));
            fw[0] = static_cast<uint32_t>(sp[-1].v);
          }
          sp = at;
        }
#if Z7K4_VM_THREADED
        // The next time the same class comes, the decoded form does it alone (unless the
        // instruction is under a breakpoint, whose entry stays).
        if (w == 1 && code[pc] == op && fd->owner->id <= 0xffffu) {
          uint32_t q = op == 0xb4 ? (fd->kind == 'L' ? F_GETFIELD_L : F_GETFIELD_I)
                                  : (fd->kind == 'L' ? F_PUTFIELD_L : F_PUTFIELD_I);
          m->fast[entry_at[pc]] = Insn{g_fast_labels[q], static_cast<int32_t>(fd->offset),
                                       static_cast<uint16_t>(fd->owner->id), static_cast<uint16_t>(pc)};
        }
#endif
        pc += 3;
        DISPATCH();
      }

      // invocation
      case 0xb6: op_b6: case 0xb7: op_b7: case 0xb8: op_b8: case 0xb9: op_b9: {
        // A call costs a unit of the slice, so endless recursion gives up its turn too. Nothing
        // has been popped yet, and the instruction runs again from the start.
        if (--slice <= 0) { SAVE(); goto e_yield; }
        SAVE();
        Method* rm = resolve_method(vm, cls, u2(code + pc + 1), &err);
        if (!rm) RAISE_ERR();
        uint8_t len = op == 0xb9 ? 5 : 3;
        bool is_static = (rm->flags & ACC_STATIC) != 0;
        if (is_static != (op == 0xb8)) RAISE("java/lang/IncompatibleClassChangeError", rm->owner->name + "." + rm->name);
        Method* tm = rm;
        uint32_t n = rm->arg_slots;
        // The arguments, including a receiver, must all be on this frame's stack before one of
        // them is read.
        NEED(static_cast<int32_t>(n));
        if (op == 0xb8) {
          Class* oc = rm->owner;
          if (oc->state != CS_INITIALIZED) {
            int r = begin_init(vm, t, oc, &err);
            if (r == 1) { RERUN(); LOAD(); break; }
            if (r == 2) goto e_yield;
            if (r == 3) RAISE_ERR();
          }
        } else {
          // The receiver lies under the arguments. It must be an object of a class that has the
          // resolved method, so that the table index used below is meaningful.
          Slot* recv = sp - n;
          CK(recv->tag == T_REF);
          Ref o = static_cast<Ref>(recv->v);
          if (!o) RAISE(kNPE, "");
          Class* rc = class_of(vm, o);
          if (rc != rm->owner && !is_assignable(vm, rc, rm->owner)) goto e_type;
          if (op == 0xb6) {
            // A method with a vtable index is replaced by the receiver class's version. Others are
            // looked up by name from the receiver's class, except private ones and constructors,
            // which run as resolved.
            if (rm->vindex >= 0) tm = rc->vtable[rm->vindex];
            else if (!(rm->flags & ACC_PRIVATE) && rm->name[0] != '<') tm = find_method(rc, rm->name, rm->desc);
          } else if (op == 0xb9) {
            tm = nullptr;
            // Up to eight receiver classes with their targets are remembered on the interface
            // method, so a repeated call skips the lookup by name. Further classes are looked up
            // each time.
            for (auto& [k, v] : rm->icache)
              if (k == rc) { tm = v; break; }
            if (!tm) {
              tm = find_method(rc, rm->name, rm->desc);
              if (tm && rm->icache.size() < 8) rm->icache.emplace_back(rc, tm);
            }
            if (!tm) RAISE("java/lang/AbstractMethodError", rm->name);
          } else {
            // invokespecial: a superclass's method is looked up from the caller's super.
            if (rm->name[0] != '<' && !(rm->flags & ACC_PRIVATE) && (cls->flags & ACC_SUPER) &&
                cls->super && rm->owner != cls && is_subclass(cls, rm->owner)) {
              tm = find_method(cls->super, rm->name, rm->desc);
            }
            // A constructor may run just on an object of its class or a subclass of it.
            if (rm->name == "<init>" && rm->owner != rc && !is_subclass(rc, rm->owner)) goto e_type;
          }
          if (!tm) RAISE("java/lang/AbstractMethodError", rm->name);
        }
        if (tm->flags & ACC_ABSTRACT) RAISE("java/lang/AbstractMethodError", tm->owner->name + "." + tm->name);
        Ref sync = 0;
        if (tm->flags & ACC_SYNCHRONIZED) {
          // A static method locks its class's mirror object, an instance method its receiver.
          sync = (tm->flags & ACC_STATIC) ? class_mirror(vm, tm->owner) : static_cast<Ref>(sp[-static_cast<int32_t>(n)].v);
          if (!sync) RAISE("java/lang/OutOfMemoryError", "");
          // If another thread holds the monitor, the instruction is run again in full later. The
          // arguments are still on the stack, as nothing has been popped.
          if (!monitor_enter(vm, t, sync)) goto e_blocked;
        }
        if (tm->flags & ACC_NATIVE) {
          if (!tm->native) {
            if (sync) monitor_exit(vm, t, sync);
            RAISE("java/lang/UnsatisfiedLinkError", tm->owner->name + "." + tm->name + tm->desc);
          }
          Slot* expect = sp - n;
          // Arguments are compared with the native's descriptor, beginning after the receiver for
          // instance methods. From here on each failing path has to release the monitor taken
          // above.
          if (!native_args_fit(vm, tm, expect + ((tm->flags & ACC_STATIC) ? 0 : 1))) {
            if (sync) monitor_exit(vm, t, sync);
            RAISE(kVerify, "bad native arguments of " + tm->owner->name + "." + tm->name + tm->desc);
          }
          // These two mark the part of the stack that holds the native's arguments. Afterwards the
          // flags are read to learn what the native did: a fault, a rerun, a pending call or an
          // exception.
          vm.native_floor = expect;
          vm.native_args_top = sp;
          vm.native_fault = false;
          vm.pending_invoke = nullptr;
          // The number of frames tells whether the native pushed an initialiser's frame before it
          // asked to be run again.
          uint32_t depth = static_cast<uint32_t>(t->frames.size());
          vm.native_rerun = false;
          tm->native();
          // Cells that the native registered are its own local variables, gone now that it has
          // returned, so the collector must not read them again.
          vm.temp_roots.clear();
          if (sync) monitor_exit(vm, t, sync);
          if (vm.exiting) return;
          if (vm.native_rerun) {
            // The native put its arguments back to run again later (class initialisation).
            vm.native_rerun = false;
            vm.pending_invoke = nullptr;
            // A changed frame count means an initialiser has to run first, so its frame is loaded.
            // Otherwise the class is being initialised elsewhere and the thread gives up its turn.
            if (t->frames.size() != depth) { RERUN(); LOAD(); break; }
            sp = t->sp;
            goto e_yield;
          }
          sp = t->sp;
          if (vm.native_fault) { vm.pending_invoke = nullptr; RAISE(kVerify, "bad native arguments of " + tm->name); }
          if (!t->pending_raise_cls.empty()) {
            ecls = t->pending_raise_cls;
            t->pending_raise_cls.clear();
            xcls = ecls.c_str();
            xmsg = t->pending_raise_msg;
            vm.pending_invoke = nullptr;
            goto e_raise;
          }
          int rs = tm->ret == 'V' ? 0 : tm->ret == 'J' ? 2 : 1;
          Method* pend = vm.pending_invoke;
          vm.pending_invoke = nullptr;
          // A native that suspended its thread may leave the result to whoever resumes it.
          bool later = t->state == TS_SUSPENDED && sp == expect && !pend;
          // The native must have replaced its arguments with exactly its result, plus the
          // arguments of a call it asked for. A difference would leave this frame's stack out of
          // step with the code.
          if (!later && sp != expect + rs + (pend ? pend->arg_slots : 0)) RAISE(kVerify, "native stack of " + tm->name);
          if (pend) {
            // The native asked for a method to be called in its place. Its frame gets the length
            // of this invoke, so its return continues after the native's call.
            f->sp = sp;
            t->sp = sp;
            if (!push_frame(vm, t, pend, len, nullptr)) RAISE("java/lang/StackOverflowError", "");
            LOAD();
            break;
          }
          // The thread was put to sleep or asked to step aside. Its result is on the stack already
          // or will be supplied by whoever resumes it, so the call itself must not run again.
          if (t->state != TS_RUNNABLE || vm.yield_now) {
            // The pc moves on when the thread resumes, unless it resumes with an exception.
            vm.yield_now = false;
            t->resume_advance = len;
            SAVE();
            goto reschedule;
          }
          pc += len;
          break;
        }
        if (vm_trace.methods || vm_trace.methodsverbose)
          std::printf("Invoking %s.%s%s%s\n", tm->owner->name.c_str(), tm->name.c_str(),
                      vm_trace.methodsverbose ? tm->desc.c_str() : "", vm_trace.frames ? " (new frame)" : "");
#if Z7K4_VM_THREADED
        // The next time, the decoded form makes the same call alone (unless the invoke is under
        // a breakpoint, whose entry stays).
        if (code[pc] == op && !sync && tm->has_code && !(tm->flags & (ACC_NATIVE | ACC_ABSTRACT)) &&
            tm->arg_slots == n && (op != 0xb8 || tm->owner->state == CS_INITIALIZED) &&
            !vm_trace.methods && !vm_trace.methodsverbose)
          quicken_call(*m, pc, op, op == 0xb8 ? 0 : words(vm, static_cast<Ref>(sp[-static_cast<int32_t>(n)].v))[1], tm, len);
#endif
        // push_frame finds the arguments by counting down from t->sp.
        t->sp = sp;
        if (!push_frame(vm, t, tm, len, nullptr)) {
          if (sync) monitor_exit(vm, t, sync);
          RAISE("java/lang/StackOverflowError", "");
        }
        // push_frame builds the frame without a monitor, so it is added here; the return and the
        // unwinding release it from this field. It is also a root, which keeps the locked object
        // alive.
        t->frames.back().sync = sync;
        LOAD();
        if (vm.dbg_yield) goto e_yield_new;
        DISPATCH();
      }

      // objects
      case 0xbb: op_bb: {
        SAVE();
        Class* c = resolve_class(vm, cls, u2(code + pc + 1), &err);
        if (!c) RAISE_ERR();
        if (c->is_array) goto e_type;
        // Checked before initialisation, so a class that cannot be instantiated is not initialised
        // because of it.
        if (c->flags & (ACC_INTERFACE | ACC_ABSTRACT)) RAISE("java/lang/InstantiationError", c->name);
        if (c->state != CS_INITIALIZED) {
          int r = begin_init(vm, t, c, &err);
          if (r == 1) { RERUN(); LOAD(); break; }
          if (r == 2) goto e_yield;
          if (r == 3) RAISE_ERR();
        }
        // Room is tested before the allocation, so a full stack does not cost an object.
        ROOM(1);
        Ref o = new_object(vm, c);
        if (!o) goto e_oom;
        PUSHR(o);
#if Z7K4_VM_THREADED
        // The class is resolved, usable and initialised, and remains so, which lets the next run
        // allocate by class id without these checks.
        if (code[pc] == op && c->state == CS_INITIALIZED && c->id <= INT32_MAX)
          m->fast[entry_at[pc]] = Insn{g_fast_labels[F_NEW], static_cast<int32_t>(c->id), 0, static_cast<uint16_t>(pc)};
#endif
        pc += 3;
        DISPATCH();
      }
      case 0xbc: op_bc: case 0xbd: op_bd: {
        NEED(1); CK(TI(1));
        int32_t n = sp[-1].v;
        SAVE();
        Class* ac;
        if (op == 0xbc) {
          ac = vm.prim_arrays[code[pc + 1]];
        } else {
          Class* ec = resolve_class(vm, cls, u2(code + pc + 1), &err);
          if (!ec) RAISE_ERR();
          // The name of the array class is built from the element: java/lang/String gives
          // "[Ljava/lang/String;", while an element that is an array already, such as "[I", gives
          // "[[I".
          ac = array_class(vm, ec->is_array ? "[" + ec->name : "[L" + ec->name + ";", &err);
          if (!ac) RAISE_ERR();
        }
        if (n < 0) RAISE("java/lang/NegativeArraySizeException", std::to_string(n));
        Ref a = new_array(vm, ac, n);
        if (!a) goto e_oom;
        // The count's slot is overwritten by the array, so the depth does not change and no room
        // check is needed.
        sp[-1] = {static_cast<int32_t>(a), T_REF};
        pc += op == 0xbc ? 2 : 3;
        DISPATCH();
      }
      case 0xc5: op_c5: {
        int dims = code[pc + 3];
        NEED(dims);
        // The number of dimensions is one byte of the code, so 256 places are enough for the
        // counts.
        int32_t counts[256];
        for (int i = 0; i < dims; i++) {
          CK(sp[-dims + i].tag == T_INT);
          counts[i] = sp[-dims + i].v;
        }
        SAVE();
        Class* ac = resolve_class(vm, cls, u2(code + pc + 1), &err);
        if (!ac) RAISE_ERR();
        int have = 0;
        // Counts the levels the array class really has, stopping at the first whose elements are
        // not references. "[[I" has two, and an instruction asking for more is rejected.
        for (Class* k = ac; k && k->is_array; k = k->elem_class) {
          have++;
          if (k->elem != 'L') break;
        }
        if (have < dims) goto e_type;
        // The negative counts are looked for before the first allocation, so that an inner one
        // raises even when an outer count is 0.
        for (int i = 0; i < dims; i++)
          if (counts[i] < 0) RAISE("java/lang/NegativeArraySizeException", std::to_string(counts[i]));
        Ref a = build_multi(vm, ac, counts, dims);
        if (!a) goto e_oom;
        // The counts stay on the stack until the arrays exist. They are plain ints, so a
        // collection in between is not affected by them.
        sp -= dims;
        PUSHR(a);
        pc += 4;
        DISPATCH();
      }
      case 0xbe: op_be: {
        NEED(1); CK(TR(1));
        Ref a = static_cast<Ref>(sp[-1].v);
        if (!a) RAISE(kNPE, "");
        if (!class_of(vm, a)->is_array) goto e_type;
        put_int(sp - 1, array_length(vm, a));
        pc++;
        DISPATCH();
      }
      case 0xbf: op_bf: {
        NEED(1); CK(TR(1));
        Ref e = static_cast<Ref>(sp[-1].v);
        if (!e) RAISE(kNPE, "");
        // Just objects derived from Throwable may be thrown, since the unwinding reads the message
        // field of that class.
        if (!is_subclass(class_of(vm, e), vm.c_throwable)) goto e_type;
        SAVE();
        t->exception = e;
        goto e_throw;
      }
      case 0xc0: op_c0: case 0xc1: op_c1: {
        NEED(1); CK(TR(1));
        Ref o = static_cast<Ref>(sp[-1].v);
        SAVE();
        Class* c = resolve_class(vm, cls, u2(code + pc + 1), &err);
        if (!c) RAISE_ERR();
        // Null is an instance of nothing, so instanceof gives 0 for it, while checkcast lets it
        // pass and leaves the slot alone.
        bool ok = o && is_assignable(vm, class_of(vm, o), c);
        if (op == 0xc0) {
          if (o && !ok) RAISE("java/lang/ClassCastException", class_of(vm, o)->name);
        } else {
          sp[-1] = {ok ? 1 : 0, T_INT};
        }
        pc += 3;
        DISPATCH();
      }
      case 0xc2: op_c2: case 0xc3: op_c3: {
        NEED(1); CK(TR(1));
        Ref o = static_cast<Ref>(sp[-1].v);
        if (!o) RAISE(kNPE, "");
        SAVE();
        if (op == 0xc2) {
          // The reference is still on the stack when the thread blocks, so the instruction finds
          // it again. It is popped once the monitor has been taken.
          if (!monitor_enter(vm, t, o)) goto e_blocked;
        } else if (!monitor_exit(vm, t, o)) {
          RAISE("java/lang/IllegalMonitorStateException", "");
        }
        sp--;
        pc++;
        DISPATCH();
      }
      case 0xc4: op_c4: {
        uint8_t w = code[pc + 1];
        // The local's number takes two bytes here. The inner instruction adds 4 bytes to pc in
        // total, and iinc two more for its wider step.
        uint32_t k = u2(code + pc + 2);
        switch (w) {
          case 0x15: ROOM(1); CK(lo[k].tag == T_INT); *sp++ = lo[k]; break;
          case 0x19: ROOM(1); CK(lo[k].tag == T_REF); *sp++ = lo[k]; break;
          case 0x16: ROOM(2); CK(lo[k].tag == T_LONG && lo[k + 1].tag == T_LONG2); sp[0] = lo[k]; sp[1] = lo[k + 1]; sp += 2; break;
          case 0x36: NEED(1); CK(TI(1)); lo[k] = *--sp; break;
          case 0x3a: NEED(1); CK(TR(1) || sp[-1].tag == T_RET); lo[k] = *--sp; break;
          case 0x37: NEED(2); CK(TL(2)); lo[k] = sp[-2]; lo[k + 1] = sp[-1]; sp -= 2; break;
          case 0x84: CK(lo[k].tag == T_INT); put_int(lo + k, add32(lo[k].v, s2(code + pc + 4))); pc += 2; break;
          case 0xa9: {
            CK(lo[k].tag == T_RET);
            uint32_t to = static_cast<uint32_t>(lo[k].v);
            if (to >= m->code.size() || !m->starts[to]) goto e_type;
            // pc is set in full, so this leaves the inner switch directly and skips the advance
            // below it.
            pc = to;
            continue;
          }
          default: goto e_type;
        }
        pc += 4;
        DISPATCH();
      }
      case kOpBreakpoint: op_ca: {
        // A debugger's breakpoint: report it, then run the instruction it stands in for.
        SAVE();
        // Gives back the opcode the breakpoint replaced. Getting the breakpoint's own opcode means
        // there was none, so the byte was part of the class file and is rejected.
        uint8_t own = dbg_breakpoint(vm, t, pc);
        if (own == kOpBreakpoint) goto e_type;
        // If the debugger wants the thread to stop, it yields with pc still on this instruction,
        // before the instruction has had an effect.
        if (t->dbg_suspend > 0 || vm.dbg_yield) goto e_yield_new;
        op = own;
        goto redispatch;
      }
      default:
      op_default:
        goto e_type;  // the code check lets no other opcode through
    }
    continue;

#if Z7K4_VM_THREADED
    // The decoded form's handlers. NEXT(k) steps over the k instructions the handler ran;
    // JUMP(k) takes the branch ending them (a backward one counts against the slice).
#define NEXT(k) do { ins += (k); pc = ins->pc; goto *ins->h; } while (0)
#define JUMP(k)                                                      \
  do {                                                               \
    const Insn* to_ = fast + ins->b;                                 \
    bool back_ = to_ <= ins + ((k) - 1);                             \
    ins = to_;                                                       \
    pc = ins->pc;                                                    \
    if (back_ && --slice <= 0) goto e_yield_new;                     \
    goto *ins->h;                                                    \
  } while (0)
#define BYTE0() (static_cast<uint32_t>(ins->a) & 0xffu)
// In most merged forms byte 0 of a is the first local and byte 1 the second. The meaning of the
// rest depends on the form, as decode_at packs it.
#define BYTE1() ((static_cast<uint32_t>(ins->a) >> 8) & 0xffu)
#define BYTE2() ((static_cast<uint32_t>(ins->a) >> 16) & 0xffu)
// The arithmetic shift keeps the sign, so a step of -1 held in the upper half comes back as -1.
#define REST() (ins->a >> 16)
  // Leaves the instruction at pc to its bytecode handler. A merged handler that comes here must
  // have changed nothing yet, since the run then starts over from its first instruction.
  f_gen:
    op = code[pc];
    goto *kOps[op];
  // An entry that covers one instruction can report a fault itself, as pc already names the
  // instruction. Merged runs go through f_gen for that reason.
  f_iload: ROOM(1); CK(lo[ins->a].tag == T_INT); *sp++ = lo[ins->a]; NEXT(1);
  f_aload: ROOM(1); CK(lo[ins->a].tag == T_REF); *sp++ = lo[ins->a]; NEXT(1);
  f_istore: NEED(1); CK(TI(1)); lo[ins->a] = *--sp; NEXT(1);
  f_astore: NEED(1); CK(TR(1) || sp[-1].tag == T_RET); lo[ins->a] = *--sp; NEXT(1);
  f_iconst: ROOM(1); PUSHI(ins->a); NEXT(1);
  f_iinc: {
    Slot* x = lo + BYTE0();
    CK(x->tag == T_INT);
    put_int(x, add32(x->v, REST()));
    NEXT(1);
  }
  // A plain jump is a run of one, so a goto to itself counts as backward and is charged to the
  // slice.
  f_goto: JUMP(1);
  f_ifnull: NEED(1); CK(TR(1)); if ((--sp)->v == 0) JUMP(1); NEXT(1);
  f_ifnonnull: NEED(1); CK(TR(1)); if ((--sp)->v != 0) JUMP(1); NEXT(1);
#define F_IF(n, rel)                                                    \
  f_if_##n: {                                                           \
    NEED(1); CK(TI(1));                                                 \
    int32_t v = (--sp)->v;                                              \
    if (v rel 0) JUMP(1);                                               \
    NEXT(1);                                                            \
  }                                                                     \
  f_ifcmp_##n: {                                                        \
    NEED(2); CK(TI(1) && TI(2));                                        \
    int32_t a = sp[-2].v, b = sp[-1].v;                                 \
    sp -= 2;                                                            \
    if (a rel b) JUMP(1);                                               \
    NEXT(1);                                                            \
  }                                                                     \
  f_iicmp_##n: {                                                        \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                      \
    if (x.tag != T_INT || y.tag != T_INT || limit - sp < 2) goto f_gen; \
    if (x.v rel y.v) JUMP(3);                                           \
    NEXT(3);                                                            \
  }                                                                     \
  f_iccmp_##n: {                                                        \
    const Slot& x = lo[BYTE0()];                                        \
    if (x.tag != T_INT || limit - sp < 2) goto f_gen;                   \
    if (x.v rel REST()) JUMP(3);                                        \
    NEXT(3);                                                            \
  }                                                                     \
  f_inciicmp_##n: {                                                     \
    Slot* z = lo + BYTE0();                                             \
    const Slot &x = lo[BYTE2()], &y = lo[static_cast<uint32_t>(ins->a) >> 24]; \
    if (z->tag != T_INT || x.tag != T_INT || y.tag != T_INT || limit - sp < 2) goto f_gen; \
    put_int(z, add32(z->v, static_cast<int8_t>(BYTE1())));              \
    if (x.v rel y.v) JUMP(4);                                           \
    NEXT(4);                                                            \
  }
  // In each relation the merged compares test for two free slots although they push nothing. The
  // bytecode would need them, and a method declaring less has to fail in the same way.
  F_IF(0, ==) F_IF(1, !=) F_IF(2, <) F_IF(3, >=) F_IF(4, >) F_IF(5, <=)
#undef F_IF
#define F_IOP(n, expr)                                                  \
  f_iiop_##n: {                                                         \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                      \
    if (x.tag != T_INT || y.tag != T_INT || limit - sp < 2) goto f_gen; \
    int32_t a = x.v, b = y.v;                                           \
    PUSHI(expr);                                                        \
    NEXT(3);                                                            \
  }                                                                     \
  f_icop_##n: {                                                         \
    const Slot& x = lo[BYTE0()];                                        \
    if (x.tag != T_INT || limit - sp < 2) goto f_gen;                   \
    int32_t a = x.v, b = REST();                                        \
    PUSHI(expr);                                                        \
    NEXT(3);                                                            \
  }                                                                     \
  f_iiopst_##n: {                                                       \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                      \
    if (x.tag != T_INT || y.tag != T_INT || limit - sp < 2) goto f_gen; \
    int32_t a = x.v, b = y.v;                                           \
    put_int(lo + BYTE2(), (expr));                                      \
    NEXT(4);                                                            \
  }                                                                     \
  f_icopst_##n: {                                                       \
    const Slot& x = lo[BYTE0()];                                        \
    if (x.tag != T_INT || limit - sp < 2) goto f_gen;                   \
    int32_t a = x.v, b = REST();                                        \
    put_int(lo + BYTE1(), (expr));                                      \
    NEXT(4);                                                            \
  }
  F_IOP(0, add32(a, b)) F_IOP(1, sub32(a, b)) F_IOP(2, mul32(a, b)) F_IOP(3, a & b) F_IOP(4, a | b)
  F_IOP(5, a ^ b) F_IOP(6, static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)))
  F_IOP(7, a >> (b & 31)) F_IOP(8, static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31)))
#undef F_IOP
  // An element through two locals: the array's class and the index are checked as the
  // bytecode handlers check them, anything else goes to them.
#define ELEMENT(room, ok)                                                        \
  const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                                 \
  if (x.tag != T_REF || y.tag != T_INT || limit - sp < (room) || !x.v) goto f_gen; \
  uint32_t* aw = words(vm, static_cast<Ref>(x.v));                               \
  uint32_t cid = aw[1];                                                          \
  int32_t i = y.v;                                                               \
  if (!(ok) || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;                    \
  uint8_t* d = reinterpret_cast<uint8_t*>(aw + kArrayHeader)
#define GET_I std::memcpy(&v, d + static_cast<std::size_t>(i) * 4, 4)
#define GET_B v = static_cast<int8_t>(d[i])
#define GET_C uint16_t ch; std::memcpy(&ch, d + static_cast<std::size_t>(i) * 2, 2); v = ch
#define PUT_I std::memcpy(d + static_cast<std::size_t>(i) * 4, &v, 4)
#define PUT_B d[i] = static_cast<uint8_t>(v)
#define PUT_C uint16_t ch = static_cast<uint16_t>(v); std::memcpy(d + static_cast<std::size_t>(i) * 2, &ch, 2)
#define OK_I (cid == id_int)
#define OK_B (cid == id_byte || cid == id_bool)
#define OK_C (cid == id_char)
#define F_ALOAD_AI(name, ok, get) \
  name: { ELEMENT(2, ok); int32_t v; get; PUSHI(v); NEXT(3); }
  F_ALOAD_AI(f_ai_iaload, OK_I, GET_I)
  F_ALOAD_AI(f_ai_baload, OK_B, GET_B)
  F_ALOAD_AI(f_ai_caload, OK_C, GET_C)
#undef F_ALOAD_AI
  f_ai_iaload_st: { ELEMENT(2, OK_I); int32_t v; GET_I; put_int(lo + BYTE2(), v); NEXT(4); }
  // The old index reads the element and the stepped one goes back to the local: with i = 4 and a
  // step of 1, a[4] is pushed and i becomes 5. The checks come before both effects.
  f_aii_iaload: { ELEMENT(2, OK_I); int32_t v; GET_I; put_int(lo + BYTE1(), add32(i, REST())); PUSHI(v); NEXT(4); }
#define F_ASTORE_AI(name, ok, put, value) \
  name: { ELEMENT(3, ok); value; put; NEXT(4); }
  // The last parameter produces the value, from the entry or from a third local. The store covers
  // four instructions and needs room for three slots.
  F_ASTORE_AI(f_aic_iastore, OK_I, PUT_I, int32_t v = REST())
  F_ASTORE_AI(f_aic_bastore, OK_B, PUT_B, int32_t v = REST())
  F_ASTORE_AI(f_aic_castore, OK_C, PUT_C, int32_t v = REST())
#define VALUE_L const Slot& z = lo[BYTE2()]; if (z.tag != T_INT) goto f_gen; int32_t v = z.v
  F_ASTORE_AI(f_aii_iastore, OK_I, PUT_I, VALUE_L)
  F_ASTORE_AI(f_aii_bastore, OK_B, PUT_B, VALUE_L)
  F_ASTORE_AI(f_aii_castore, OK_C, PUT_C, VALUE_L)
#undef VALUE_L
#undef F_ASTORE_AI
#undef ELEMENT
#undef GET_I
#undef GET_B
#undef GET_C
#undef PUT_I
#undef PUT_B
#undef PUT_C
#undef OK_I
#undef OK_B
#undef OK_C
  f_ai: {
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];
    // Null is let through, because these instructions just push the array. Whatever uses it later
    // raises the exception.
    if (x.tag != T_REF || y.tag != T_INT || limit - sp < 2) goto f_gen;
    sp[0] = x;
    sp[1] = y;
    sp += 2;
    NEXT(2);
  }
  f_aii: {
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];
    if (x.tag != T_REF || y.tag != T_INT || limit - sp < 2) goto f_gen;
    sp[0] = x;
    sp[1] = y;
    sp += 2;
    // The old index is taken from the pushed copy, and the local is stepped after the push, so the
    // stack keeps the value from before.
    put_int(lo + BYTE1(), add32(sp[-1].v, REST()));
    NEXT(3);
  }
  // An array from a local and an index b + c or b - c (b a local, c a local or a constant),
  // for an element read (five instructions) or a store to come (four), checked as ELEMENT checks.
#define F_A_II(name, third_ok, expr, load)                                         \
  name: {                                                                          \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                                 \
    if (x.tag != T_REF || y.tag != T_INT || !(third_ok) || limit - sp < 3) goto f_gen; \
    int32_t i = (expr);                                                            \
    if (load) {                                                                    \
      if (!x.v) goto f_gen;                                                        \
      const uint32_t* aw = words(vm, static_cast<Ref>(x.v));                       \
      if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;        \
      int32_t v;                                                                   \
      std::memcpy(&v, reinterpret_cast<const uint8_t*>(aw + kArrayHeader) + static_cast<std::size_t>(i) * 4, 4); \
      PUSHI(v);                                                                    \
      NEXT(5);                                                                     \
    }                                                                              \
    sp[0] = x;                                                                     \
    put_int(sp + 1, i);                                                            \
    sp += 2;                                                                       \
    NEXT(4);                                                                       \
  }
  // The same with a constant (REST()) for the third operand.
  F_A_II(f_a_icadd_iaload, true, add32(y.v, REST()), true)
  F_A_II(f_a_icsub_iaload, true, sub32(y.v, REST()), true)
  F_A_II(f_a_icadd, true, add32(y.v, REST()), false)
  F_A_II(f_a_icsub, true, sub32(y.v, REST()), false)
  f_dup2_iaload: {
    // Array and index stay on the stack and the element is added on top, which is what dup2 and
    // iaload leave. Room for two is needed because dup2 would use both.
    if (sp - base < 2 || limit - sp < 2 || !TR(2) || !TI(1) || !sp[-2].v) goto f_gen;
    const uint32_t* aw = words(vm, static_cast<Ref>(sp[-2].v));
    int32_t i = sp[-1].v;
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(aw + kArrayHeader) + static_cast<std::size_t>(i) * 4, 4);
    PUSHI(v);
    NEXT(2);
  }
#define THIRD lo[BYTE2()]
  F_A_II(f_a_iiadd_iaload, THIRD.tag == T_INT, add32(y.v, THIRD.v), true)
  F_A_II(f_a_iisub_iaload, THIRD.tag == T_INT, sub32(y.v, THIRD.v), true)
  F_A_II(f_a_iiadd, THIRD.tag == T_INT, add32(y.v, THIRD.v), false)
  F_A_II(f_a_iisub, THIRD.tag == T_INT, sub32(y.v, THIRD.v), false)
#undef THIRD
#undef F_A_II
  f_lload: {
    // The number of the lower local is all of a, and the upper half is in the next one. The two
    // tags are checked together.
    const Slot* x = lo + ins->a;
    ROOM(2); CK(x[0].tag == T_LONG && x[1].tag == T_LONG2);
    sp[0] = x[0]; sp[1] = x[1]; sp += 2;
    NEXT(1);
  }
  f_lstore: NEED(2); CK(TL(2)); lo[ins->a] = sp[-2]; lo[ins->a + 1] = sp[-1]; sp -= 2; NEXT(1);
  // Storing a long and loading it again leaves the stack as it was, so the value is copied to the
  // local and sp does not move.
  f_lstore_lload: NEED(2); CK(TL(2)); lo[ins->a] = sp[-2]; lo[ins->a + 1] = sp[-1]; NEXT(2);
  // Long operations: a division by zero goes to the bytecode handler, which raises.
#define LONG_OK(x) ((x)[0].tag == T_LONG && (x)[1].tag == T_LONG2)
// The three groups take their right operand from a local, from the pool with a local on the left,
// and from the pool with the stack on the left. n is known at compile time, so the test for a zero
// divisor vanishes from the first six.
#define F_LOP(n, expr)                                                              \
  f_llop_##n: {                                                                     \
    const Slot *x = lo + BYTE0(), *y = lo + BYTE1();                                \
    if (!LONG_OK(x) || !LONG_OK(y) || limit - sp < 4) goto f_gen;                   \
    int64_t a = slot_long(x), b = slot_long(y);                                     \
    if ((n) >= 6 && b == 0) goto f_gen;                                             \
    PUSHL(expr);                                                                    \
    NEXT(3);                                                                        \
  }                                                                                 \
  f_lcop_##n: {                                                                     \
    const Slot* x = lo + BYTE0();                                                   \
    if (!LONG_OK(x) || limit - sp < 4) goto f_gen;                                  \
    int64_t a = slot_long(x), b = cls->cp[static_cast<uint32_t>(ins->a) >> 16].value; \
    if ((n) >= 6 && b == 0) goto f_gen;                                             \
    PUSHL(expr);                                                                    \
    NEXT(3);                                                                        \
  }                                                                                 \
  f_clop_##n: {                                                                     \
    if (sp - base < 2 || limit - sp < 2 || !TL(2)) goto f_gen;                      \
    int64_t a = slot_long(sp - 2), b = cls->cp[ins->a].value;                       \
    if ((n) >= 6 && b == 0) goto f_gen;                                             \
    set_long(sp - 2, (expr));                                                       \
    NEXT(2);                                                                        \
  }
  // The last two keep the special answer for the smallest long divided by -1, as in the bytecode
  // handlers.
  F_LOP(0, add64(a, b)) F_LOP(1, sub64(a, b)) F_LOP(2, mul64(a, b)) F_LOP(3, a & b) F_LOP(4, a | b)
  F_LOP(5, a ^ b) F_LOP(6, (a == INT64_MIN && b == -1) ? a : a / b) F_LOP(7, (a == INT64_MIN && b == -1) ? 0 : a % b)
#undef F_LOP
#define F_LSHIFT(n, expr)                                                           \
  f_lshiftc_##n: {                                                                  \
    const Slot* x = lo + BYTE0();                                                   \
    if (!LONG_OK(x) || limit - sp < 3) goto f_gen;                                  \
    int64_t a = slot_long(x);                                                       \
    int s = static_cast<int32_t>(BYTE1()) & 63;                                     \
    PUSHL(expr);                                                                    \
    NEXT(3);                                                                        \
  }                                                                                 \
  f_clshift_##n: {                                                                  \
    if (sp - base < 2 || limit - sp < 1 || !TL(2)) goto f_gen;                      \
    int64_t a = slot_long(sp - 2);                                                  \
    int s = ins->a & 63;                                                            \
    set_long(sp - 2, (expr));                                                       \
    NEXT(2);                                                                        \
  }
  F_LSHIFT(0, static_cast<int64_t>(static_cast<uint64_t>(a) << s)) F_LSHIFT(1, a >> s)
  F_LSHIFT(2, static_cast<int64_t>(static_cast<uint64_t>(a) >> s))
#undef F_LSHIFT
#undef LONG_OK
#define F_LCMP(n, rel)                                                              \
  f_lcmpif_##n: {                                                                   \
    if (sp - base < 4 || !TL(2) || !TL(4)) goto f_gen;                              \
    int64_t a = slot_long(sp - 4), b = slot_long(sp - 2);                           \
    sp -= 4;                                                                        \
    if ((a < b ? -1 : a > b ? 1 : 0) rel 0) JUMP(2);                                \
    NEXT(2);                                                                        \
  }
  F_LCMP(0, ==) F_LCMP(1, !=) F_LCMP(2, <) F_LCMP(3, >=) F_LCMP(4, >) F_LCMP(5, <=)
#undef F_LCMP
  // A quickened field access: an object of another class goes to the bytecode handler.
#define F_FIELD(name, get, want)                                                   \
  name: {                                                                          \
    int d_ = (get) ? 1 : 2;                                                        \
    if (sp - base < d_ || sp[-d_].tag != T_REF || !sp[-d_].v) goto f_gen;          \
    uint32_t* ow = words(vm, static_cast<Ref>(sp[-d_].v));                         \
    if (ow[1] != ins->b && !has_fields_of(vm, ow[1], ins->b)) goto f_gen;          \
    if (get) {                                                                     \
      put_slot(sp - 1, static_cast<int32_t>(ow[kObjHeader + ins->a]), (want));     \
    } else {                                                                       \
      if (sp[-1].tag != (want)) goto f_gen;                                        \
      ow[kObjHeader + ins->a] = static_cast<uint32_t>(sp[-1].v);                   \
      sp -= 2;                                                                     \
    }                                                                              \
    NEXT(1);                                                                       \
  }
  F_FIELD(f_getfield_i, true, T_INT) F_FIELD(f_getfield_l, true, T_REF)
  F_FIELD(f_putfield_i, false, T_INT) F_FIELD(f_putfield_l, false, T_REF)
#undef F_FIELD
  // A quickened call: the frame is pushed here as push_frame does, and the callee starts at its
  // first entry (a breakpoint or a step's patch there is its entry). Anything the site does not
  // know (a receiver of another class, null, the thread's turn ending, no room for the frame)
  // goes to the bytecode handler, which checks it in full and raises where it must.
#define F_ENTER(site, callee)                                                                   \
  do {                                                                                          \
    Method* nm_ = (callee);                                                                     \
    Slot* args_ = sp - (site).args;                                                             \
    if (slice <= 1 || fi + 1 >= vm.config.max_frames ||                                         \
        t->stack_end - args_ < static_cast<std::ptrdiff_t>(nm_->max_locals) + nm_->max_stack)   \
      goto f_gen;                                                                               \
    slice--;                                                                                    \
    if (nm_->code[0] == 0xb1 && nm_->ret == 'V') {                                              \
      /* It returns at once (an empty constructor): no frame. */                                \
      sp = args_;                                                                               \
      NEXT(1);                                                                                  \
    }                                                                                           \
    f->pc = pc;                                                                                 \
    f->sp = args_;                                                                              \
    for (uint32_t i_ = (site).args; i_ < nm_->max_locals; i_++) args_[i_] = {0, T_NONE};        \
    Slot* nb_ = args_ + nm_->max_locals;                                                        \
    t->frames.push_back(Frame{nm_, 0, args_, nb_, nb_, 0, (site).len, nullptr});                \
    fi++;                                                                                       \
    f = &t->frames.back();                                                                      \
    m = nm_;                                                                                    \
    PREDECODE();                                                                                \
    cls = m->owner;                                                                             \
    code = m->code.data();                                                                      \
    pc = 0;                                                                                     \
    lo = args_;                                                                                 \
    base = sp = t->sp = nb_;                                                                    \
    limit = nb_ + m->max_stack;                                                                 \
    if (vm.dbg_yield) goto e_yield_new;                                                         \
    ins = fast;                                                                                 \
    goto *ins->h;                                                                               \
  } while (0)
  f_invoke_static: {
    // The target was resolved and its class initialised before the entry was quickened, so
    // counting the arguments is enough before entering it.
    const CallSite& s = m->calls[static_cast<uint32_t>(ins->a)];
    if (sp - base < s.args) goto f_gen;
    F_ENTER(s, s.targets[0]);
  }
  f_invoke_recv: {
    const CallSite& s = m->calls[static_cast<uint32_t>(ins->a)];
    if (sp - base < s.args) goto f_gen;
    // The receiver is the lowest argument slot. Its class id, read from the object's header,
    // selects the target from the site's cache; an unknown class goes to the full handler, which
    // adds it.
    const Slot& r = sp[-static_cast<int32_t>(s.args)];
    if (r.tag != T_REF || !r.v) goto f_gen;
    uint32_t cid = words(vm, static_cast<Ref>(r.v))[1];
    Method* tm;
    if (s.ids[0] == cid) tm = s.targets[0];
    else if (s.ids[1] == cid) tm = s.targets[1];
    else if (s.ids[2] == cid) tm = s.targets[2];
    else if (s.ids[3] == cid) tm = s.targets[3];
    else goto f_gen;
    F_ENTER(s, tm);
  }
#undef F_ENTER
  // LOAD for the frame under the one just popped.
#define LOAD_CALLER()                                                                             \
  (f = &t->frames[--fi], m = f->m, PREDECODE(), cls = m->owner, code = m->code.data(), pc = f->pc, \
   sp = f->sp, lo = f->locals, base = f->base, limit = base + m->max_stack, t->sp = sp)
  // A return to a caller in the same thread, of a frame holding no monitor and initialising no
  // class; the rest is the bytecode handler's.
  f_return_val: {
    // a holds the tag the result must have, T_INT or T_REF. A frame that holds a monitor, runs an
    // initialiser or is the thread's last needs the steps of the full return handler.
    if (sp - base < 1 || sp[-1].tag != static_cast<uint32_t>(ins->a) || f->sync || f->clinit_of || fi == 0) goto f_gen;
    const Frame& cf = t->frames[fi - 1];
    // The caller's room for the result is tested before its frame is loaded, while falling back is
    // still possible.
    if (cf.sp >= cf.base + cf.m->max_stack) goto f_gen;
    // The result is taken out before the pop, and the caller is loaded before it is pushed,
    // because LOAD_CALLER replaces sp.
    Slot rv = sp[-1];
    uint8_t adv = f->ret_advance;
    t->frames.pop_back();
    LOAD_CALLER();
    *sp++ = rv;
    pc += adv;
    DISPATCH();
  }
  f_aaload: {
    if (sp - base < 2 || !TR(2) || !TI(1) || !sp[-2].v) goto f_gen;
    const uint32_t* aw = words(vm, static_cast<Ref>(sp[-2].v));
    const Class* ac = vm.classes[aw[1]].get();
    int32_t i = sp[-1].v;
    // The class itself is consulted here, since there is one array class per element type and no
    // single id to compare with.
    if (!ac->is_array || ac->elem != 'L' || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;
    put_slot(sp - 2, static_cast<int32_t>(aw[kArrayHeader + static_cast<uint32_t>(i)]), T_REF);
    sp--;
    NEXT(1);
  }
  f_i2l: {
    if (sp - base < 1 || limit - sp < 1 || !TI(1)) goto f_gen;
    // The int is read as the call's argument before its slot is overwritten with the lower half.
    set_long(sp - 1, sp[-1].v);
    sp++;
    NEXT(1);
  }
  f_new: {
    if (limit - sp < 1) goto f_gen;
    // The allocation may collect, so the frame's state is written back first.
    SAVE();
    Ref o = new_object(vm, vm.classes[static_cast<uint32_t>(ins->a)].get());
    // The failed allocation has changed nothing on the stack, so the instruction can start again
    // in the full handler.
    if (!o) goto f_gen;  // the bytecode handler raises
    PUSHR(o);
    NEXT(1);
  }
  f_return_void: {
    if (f->sync || f->clinit_of || fi == 0) goto f_gen;
    // The advance is read before the frame is popped, as f refers to the popped frame afterwards.
    uint8_t adv = f->ret_advance;
    t->frames.pop_back();
    LOAD_CALLER();
    pc += adv;
    DISPATCH();
  }
#undef LOAD_CALLER
  f_tableswitch: {
    NEED(1); CK(TI(1));
    int64_t key = (--sp)->v;
    const int32_t* tb = m->fast_tables.data() + ins->a;
    // The table gives an entry number straight away: 3 + (key - low) within the range and position
    // 2 for the default. The key is widened to 64 bits above, so the subtraction cannot overflow.
    const Insn* to = fast + (key >= tb[0] && key <= tb[1] ? tb[3 + (key - tb[0])] : tb[2]);
    bool back = to <= ins;
    ins = to;
    pc = ins->pc;
    if (back && --slice <= 0) goto e_yield_new;
    goto *ins->h;
  }
  // The stack operations: on anything unusual the bytecode handler raises or rejects.
#define F_IOP_S(n, expr)                                                \
  f_iop_##n: {                                                          \
    if (sp - base < 2 || !TI(1) || !TI(2)) goto f_gen;                  \
    int32_t a = sp[-2].v, b = sp[-1].v;                                 \
    put_int(sp - 2, (expr));                                            \
    sp--;                                                               \
    NEXT(1);                                                            \
  }
  // Each of these pops two ints and writes the result over the lower one. The expressions match
  // the merged forms', so an operation gives the same answer however it was decoded.
  F_IOP_S(0, add32(a, b)) F_IOP_S(1, sub32(a, b)) F_IOP_S(2, mul32(a, b)) F_IOP_S(3, a & b) F_IOP_S(4, a | b)
  F_IOP_S(5, a ^ b) F_IOP_S(6, static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)))
  F_IOP_S(7, a >> (b & 31)) F_IOP_S(8, static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31)))
#undef F_IOP_S
  // An element on the stack: the array under the index (under the value for a store).
#define STACK_ELEMENT(depth, ok)                                                        \
  if (sp - base < (depth) || !TR(depth) || !TI((depth) - 1) || !sp[-(depth)].v) goto f_gen; \
  uint32_t* aw = words(vm, static_cast<Ref>(sp[-(depth)].v));                           \
  uint32_t cid = aw[1];                                                                 \
  int32_t i = sp[1 - (depth)].v;                                                        \
  if (!(ok) || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;                           \
  uint8_t* d = reinterpret_cast<uint8_t*>(aw + kArrayHeader)
  f_iaload: { STACK_ELEMENT(2, cid == id_int); int32_t v; std::memcpy(&v, d + static_cast<std::size_t>(i) * 4, 4); put_int(sp - 2, v); sp--; NEXT(1); }
  // Boolean and byte arrays share one load, and the element is extended with its sign, as the
  // bytecode handler does.
  f_baload: { STACK_ELEMENT(2, cid == id_byte || cid == id_bool); put_int(sp - 2, static_cast<int8_t>(d[i])); sp--; NEXT(1); }
  f_caload: { STACK_ELEMENT(2, cid == id_char); uint16_t ch; std::memcpy(&ch, d + static_cast<std::size_t>(i) * 2, 2); put_int(sp - 2, ch); sp--; NEXT(1); }
  // The value's tag is checked first; the macro then checks the array and index under it. sp[-1]
  // is still valid for the copy because sp drops afterwards.
  f_iastore: { if (!TI(1)) goto f_gen; STACK_ELEMENT(3, cid == id_int); std::memcpy(d + static_cast<std::size_t>(i) * 4, &sp[-1].v, 4); sp -= 3; NEXT(1); }
  f_bastore: { if (!TI(1)) goto f_gen; STACK_ELEMENT(3, cid == id_byte || cid == id_bool); d[i] = static_cast<uint8_t>(sp[-1].v); sp -= 3; NEXT(1); }
  f_castore: {
    if (!TI(1)) goto f_gen;
    STACK_ELEMENT(3, cid == id_char);
    // Cut to 16 bits before the copy, so exactly the char's two bytes are written.
    uint16_t ch = static_cast<uint16_t>(sp[-1].v);
    std::memcpy(d + static_cast<std::size_t>(i) * 2, &ch, 2);
    sp -= 3;
    NEXT(1);
  }
  // a[i] op= x with a, i and a[i] on the stack under x: the operation and the store.
#define F_IOP_IASTORE(n, expr)                                          \
  f_iopiastore_##n: {                                                   \
    if (sp - base < 4 || !TI(1) || !TI(2) || !TI(3) || !TR(4) || !sp[-4].v) goto f_gen; \
    uint32_t* aw = words(vm, static_cast<Ref>(sp[-4].v));               \
    int32_t i = sp[-3].v, a = sp[-2].v, b = sp[-1].v, r = (expr);       \
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen; \
    std::memcpy(reinterpret_cast<uint8_t*>(aw + kArrayHeader) + static_cast<std::size_t>(i) * 4, &r, 4); \
    sp -= 4;                                                            \
    NEXT(2);                                                            \
  }
  // The result is computed before the checks of class and index are finished, which is harmless as
  // these six operations cannot fail, and nothing is stored until they have passed.
  F_IOP_IASTORE(0, add32(a, b)) F_IOP_IASTORE(1, sub32(a, b)) F_IOP_IASTORE(2, mul32(a, b))
  F_IOP_IASTORE(3, a & b) F_IOP_IASTORE(4, a | b) F_IOP_IASTORE(5, a ^ b)
#undef F_IOP_IASTORE
#undef STACK_ELEMENT
#define F_LOP_S(n, expr)                                                \
  f_lop_##n: {                                                          \
    if (sp - base < 4 || !TL(2) || !TL(4)) goto f_gen;                  \
    int64_t a = slot_long(sp - 4), b = slot_long(sp - 2);               \
    sp -= 2;                                                            \
    set_long(sp - 2, (expr));                                           \
    NEXT(1);                                                            \
  }                                                                     \
  f_lopst_##n: {                                                        \
    if (sp - base < 4 || !TL(2) || !TL(4)) goto f_gen;                  \
    int64_t a = slot_long(sp - 4), b = slot_long(sp - 2);               \
    sp -= 4;                                                            \
    set_long(lo + ins->a, (expr));                                      \
    NEXT(2);                                                            \
  }
  F_LOP_S(0, add64(a, b)) F_LOP_S(1, sub64(a, b)) F_LOP_S(2, mul64(a, b)) F_LOP_S(3, a & b)
  F_LOP_S(4, a | b) F_LOP_S(5, a ^ b)
#undef F_LOP_S
  f_lconst: ROOM(2); PUSHL(ins->a); NEXT(1);
#define F_L0CMP(n, rel)                                                 \
  f_l0cmpif_##n: {                                                      \
    if (sp - base < 2 || limit - sp < 2 || !TL(2)) goto f_gen;          \
    int64_t a = slot_long(sp - 2);                                      \
    sp -= 2;                                                            \
    if ((a < 0 ? -1 : a > 0 ? 1 : 0) rel 0) JUMP(3);                    \
    NEXT(3);                                                            \
  }
  // Comparing a long with zero needs just its sign, so the constant 0 is not pushed. The room for
  // it is tested all the same.
  F_L0CMP(0, ==) F_L0CMP(1, !=) F_L0CMP(2, <) F_L0CMP(3, >=) F_L0CMP(4, >) F_L0CMP(5, <=)
#undef F_L0CMP
#define F_IKCMP(n, rel)                                                 \
  f_ikcmp_##n: {                                                        \
    const Slot& x = lo[BYTE0()];                                        \
    if (x.tag != T_INT || limit - sp < 2) goto f_gen;                   \
    if (x.v rel static_cast<int32_t>(cls->cp[static_cast<uint32_t>(ins->a) >> 16].value)) JUMP(3); \
    NEXT(3);                                                            \
  }                                                                     \
  f_iiaddstcmp_##n: {                                                   \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                      \
    const Slot& z = lo[static_cast<uint32_t>(ins->a) >> 24];            \
    Slot* st = lo + BYTE2();                                            \
    if (x.tag != T_INT || y.tag != T_INT || (z.tag != T_INT && &z != st) || limit - sp < 2) goto f_gen; \
    int32_t r = add32(x.v, y.v);                                        \
    put_int(st, r);  /* z may be this local */                          \
    if (r rel z.v) JUMP(7);                                             \
    NEXT(7);                                                            \
  }
  F_IKCMP(0, ==) F_IKCMP(1, !=) F_IKCMP(2, <) F_IKCMP(3, >=) F_IKCMP(4, >) F_IKCMP(5, <=)
#undef F_IKCMP
  // switch (a[i++]) from ins, the switch run's entry.
#define AII_SWITCH()                                                               \
  do {                                                                             \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                                 \
    if (x.tag != T_REF || y.tag != T_INT || limit - sp < 2 || !x.v) goto f_gen;    \
    const uint32_t* aw = words(vm, static_cast<Ref>(x.v));                         \
    int32_t i = y.v;                                                               \
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;          \
    int32_t key = get_i(reinterpret_cast<const uint8_t*>(aw + kArrayHeader), i);   \
    put_int(lo + BYTE1(), add32(i, REST()));                                       \
    const int32_t* tb = m->fast_tables.data() + ins->b;                            \
    const Insn* to = fast + (key >= tb[0] && key <= tb[1] ? tb[3 + (static_cast<int64_t>(key) - tb[0])] : tb[2]); \
    bool back = to <= ins + 4;                                                     \
    ins = to;                                                                      \
    pc = ins->pc;                                                                  \
    if (back && --slice <= 0) goto e_yield_new;                                    \
    goto *ins->h;                                                                  \
  } while (0)
  f_aii_iaload_switch: AII_SWITCH();
  // The switch's entry is checked as it runs: a breakpoint's patch may have made it another.
  f_goto_switch: {
    const Insn* sw = fast + ins->b;
    // If the switch's entry is no longer a switch run, this behaves as a plain goto to it.
    // Otherwise the switch is run from here, with ins moved to its entry so that operands and
    // table are found there.
    if (sw->h != &&f_aii_iaload_switch) JUMP(1);
    // The goto itself may be a backward jump and is charged before the switch is run. A thread
    // that yields here resumes at the switch.
    bool back_ = sw <= ins;
    ins = sw;
    pc = ins->pc;
    if (back_ && --slice <= 0) goto e_yield_new;
    AII_SWITCH();
  }
#undef AII_SWITCH
  // The stack machine's statements: every check first, then the effects in the bytecode's order.
  f_aii_aaii_iastore: {
    const uint32_t A = static_cast<uint32_t>(ins->a);
    const Slot &x = lo[A & 0xffu], &cs = lo[(A >> 16) & 0xffu], &p = lo[A >> 24];
    Slot *y = lo + ((A >> 8) & 0xffu), *q = lo + (ins->b & 0xffu);
    if (x.tag != T_REF || y->tag != T_INT || cs.tag != T_REF || p.tag != T_REF || q->tag != T_INT ||
        limit - sp < 5 || !x.v || !cs.v || !p.v) goto f_gen;
    // Both indexes are read before either is stepped, which matches the bytecode because decoding
    // refused equal locals.
    int32_t i = y->v, j = q->v;
    const uint32_t* bw = words(vm, static_cast<Ref>(p.v));
    if (bw[1] != id_int || static_cast<uint32_t>(j) >= bw[2]) goto f_gen;
    int32_t v = get_i(reinterpret_cast<const uint8_t*>(bw + kArrayHeader), j);
    const uint32_t* cw = words(vm, static_cast<Ref>(cs.v));
    // v was just read from an array and now serves as an index, so it is checked against the other
    // array like an index from a local.
    if (cw[1] != id_int || static_cast<uint32_t>(v) >= cw[2]) goto f_gen;
    uint32_t* aw = words(vm, static_cast<Ref>(x.v));
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;
    // The steps come from the high byte of b: its low four bits for i and its high four for j.
    put_int(y, add32(i, nibble(ins->b >> 8)));
    put_int(q, add32(j, nibble(ins->b >> 12)));
    // The element is read at the time of the store, after the checks of the three arrays. The
    // statement covers ten instructions.
    put_i(reinterpret_cast<uint8_t*>(aw + kArrayHeader), i, get_i(reinterpret_cast<const uint8_t*>(cw + kArrayHeader), v));
    NEXT(10);
  }
  f_aaii_ainc_iastore: {
    const uint32_t A = static_cast<uint32_t>(ins->a);
    const Slot &cs = lo[A & 0xffu], &p = lo[(A >> 8) & 0xffu], &st = lo[A >> 24];
    Slot *q = lo + ((A >> 16) & 0xffu), *z = lo + (ins->b & 0xffu);
    if (cs.tag != T_REF || p.tag != T_REF || q->tag != T_INT || st.tag != T_REF || z->tag != T_INT ||
        limit - sp < 4 || !cs.v || !p.v || !st.v) goto f_gen;
    // k is stepped before it is used, so the new value is worked out here and checked as an index.
    // The local gets it once the other checks have passed.
    int32_t j = q->v, k = add32(z->v, nibble(ins->b >> 12));
    const uint32_t* bw = words(vm, static_cast<Ref>(p.v));
    if (bw[1] != id_int || static_cast<uint32_t>(j) >= bw[2]) goto f_gen;
    int32_t v = get_i(reinterpret_cast<const uint8_t*>(bw + kArrayHeader), j);
    const uint32_t* sw = words(vm, static_cast<Ref>(st.v));
    if (sw[1] != id_int || static_cast<uint32_t>(k) >= sw[2]) goto f_gen;
    uint32_t* cw = words(vm, static_cast<Ref>(cs.v));
    if (cw[1] != id_int || static_cast<uint32_t>(v) >= cw[2]) goto f_gen;
    // From here on nothing can fail: j and k get their new values, then the element moves from s
    // to c.
    put_int(q, add32(j, nibble(ins->b >> 8)));
    put_int(z, k);
    put_i(reinterpret_cast<uint8_t*>(cw + kArrayHeader), v, get_i(reinterpret_cast<const uint8_t*>(sw + kArrayHeader), k));
    NEXT(10);
  }
  // a[i + c] op= b[j], after i += d when inc (j may be i).
#define F_COMPOUND_RUN(name, inc, count, expr)                                     \
  name: {                                                                          \
    const uint32_t A = static_cast<uint32_t>(ins->a);                              \
    const Slot &x = lo[A & 0xffu], &p = lo[A >> 24], &q = lo[ins->b & 0xffu];      \
    Slot* y = lo + ((A >> 8) & 0xffu);                                             \
    if (x.tag != T_REF || y->tag != T_INT || p.tag != T_REF || q.tag != T_INT ||   \
        limit - sp < 5 || !x.v || !p.v) goto f_gen;                                \
    int32_t i1 = inc ? add32(y->v, static_cast<int8_t>(ins->b >> 8)) : y->v;       \
    int32_t j = &q == y ? i1 : q.v;                                                \
    int32_t idx = add32(i1, static_cast<int8_t>((A >> 16) & 0xffu));               \
    uint32_t* aw = words(vm, static_cast<Ref>(x.v));                               \
    if (aw[1] != id_int || static_cast<uint32_t>(idx) >= aw[2]) goto f_gen;        \
    const uint32_t* bw = words(vm, static_cast<Ref>(p.v));                         \
    if (bw[1] != id_int || static_cast<uint32_t>(j) >= bw[2]) goto f_gen;          \
    uint8_t* d = reinterpret_cast<uint8_t*>(aw + kArrayHeader);                    \
    int32_t a = get_i(d, idx), b = get_i(reinterpret_cast<const uint8_t*>(bw + kArrayHeader), j); \
    if (inc) put_int(y, i1);                                                       \
    put_i(d, idx, (expr));                                                         \
    NEXT(count);                                                                   \
  }
#define F_COMPOUNDS(n, expr) \
  F_COMPOUND_RUN(f_compound_##n, false, 11, expr) F_COMPOUND_RUN(f_inc_compound_##n, true, 12, expr)
  // b is read before the store, so an assignment within one array, such as a[i + 1] += a[i], uses
  // the old elements.
  F_COMPOUNDS(0, add32(a, b)) F_COMPOUNDS(1, sub32(a, b)) F_COMPOUNDS(2, mul32(a, b)) F_COMPOUNDS(3, a & b)
  F_COMPOUNDS(4, a | b) F_COMPOUNDS(5, a ^ b)
#undef F_COMPOUNDS
#undef F_COMPOUND_RUN
  f_aii_iaload_st: {
    const Slot& x = lo[BYTE0()];
    Slot* y = lo + BYTE1();
    if (x.tag != T_REF || y->tag != T_INT || limit - sp < 2 || !x.v) goto f_gen;
    const uint32_t* aw = words(vm, static_cast<Ref>(x.v));
    int32_t i = y->v;
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;
    int32_t v = get_i(reinterpret_cast<const uint8_t*>(aw + kArrayHeader), i);
    put_int(y, add32(i, static_cast<int8_t>(BYTE2())));
    put_int(lo + (static_cast<uint32_t>(ins->a) >> 24), v);  // t may be i: the store comes last
    NEXT(5);
  }
  f_iload_istore: {
    // The whole slot is copied with its tag. Room for one is tested because the load would have
    // pushed it.
    const Slot& x = lo[BYTE0()];
    if (x.tag != T_INT || limit - sp < 1) goto f_gen;
    lo[BYTE1()] = x;
    NEXT(2);
  }
#define F_A_INC_IF(n, rel)                                                         \
  f_a_inc_ialoadif_##n: {                                                          \
    const Slot& x = lo[BYTE0()];                                                   \
    Slot* z = lo + BYTE1();                                                        \
    if (x.tag != T_REF || z->tag != T_INT || limit - sp < 2 || !x.v) goto f_gen;   \
    const uint32_t* aw = words(vm, static_cast<Ref>(x.v));                         \
    int32_t i = add32(z->v, REST());                                               \
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;          \
    put_int(z, i);                                                                 \
    if (get_i(reinterpret_cast<const uint8_t*>(aw + kArrayHeader), i) rel 0) JUMP(5); \
    NEXT(5);                                                                       \
  }
  // Step, load and test cover five instructions. The stepped index is checked first, so a bad one
  // leaves the local as it was for the bytecode to step again.
  F_A_INC_IF(0, ==) F_A_INC_IF(1, !=)
#undef F_A_INC_IF
  // a[b op c] = v, all four from locals.
#define F_A_IIOP_ST(name, expr)                                                    \
  name: {                                                                          \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()], &z = lo[BYTE2()];               \
    const Slot& w = lo[static_cast<uint32_t>(ins->a) >> 24];                       \
    if (x.tag != T_REF || y.tag != T_INT || z.tag != T_INT || w.tag != T_INT ||    \
        limit - sp < 3 || !x.v) goto f_gen;                                        \
    uint32_t* aw = words(vm, static_cast<Ref>(x.v));                               \
    int32_t i = (expr);                                                            \
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;          \
    std::memcpy(reinterpret_cast<uint8_t*>(aw + kArrayHeader) + static_cast<std::size_t>(i) * 4, &w.v, 4); \
    NEXT(6);                                                                       \
  }
  F_A_IIOP_ST(f_a_iiadd_iastore_l, add32(y.v, z.v))
  F_A_IIOP_ST(f_a_iisub_iastore_l, sub32(y.v, z.v))
#undef F_A_IIOP_ST
#define F_AI_LOAD_IF(name, ok, get, rel)                                           \
  name: {                                                                          \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                                 \
    if (x.tag != T_REF || y.tag != T_INT || limit - sp < 2 || !x.v) goto f_gen;   \
    const uint32_t* aw = words(vm, static_cast<Ref>(x.v));                         \
    uint32_t cid = aw[1];                                                          \
    int32_t i = y.v;                                                               \
    if (!(ok) || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;                    \
    const uint8_t* d = reinterpret_cast<const uint8_t*>(aw + kArrayHeader);        \
    int32_t v;                                                                     \
    get;                                                                           \
    if (v rel 0) JUMP(4);                                                          \
    NEXT(4);                                                                       \
  }
  F_AI_LOAD_IF(f_ai_ialoadif_0, cid == id_int, std::memcpy(&v, d + static_cast<std::size_t>(i) * 4, 4), ==)
  F_AI_LOAD_IF(f_ai_ialoadif_1, cid == id_int, std::memcpy(&v, d + static_cast<std::size_t>(i) * 4, 4), !=)
  F_AI_LOAD_IF(f_ai_baloadif_0, cid == id_byte || cid == id_bool, v = static_cast<int8_t>(d[i]), ==)
  F_AI_LOAD_IF(f_ai_baloadif_1, cid == id_byte || cid == id_bool, v = static_cast<int8_t>(d[i]), !=)
#undef F_AI_LOAD_IF
  // The element is read (and every check made) before the store, as the bytecode does.
#define F_COPY(name, third_ok, expr, count)                                        \
  name: {                                                                          \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()], &p = lo[BYTE2()];               \
    const Slot& q = lo[static_cast<uint32_t>(ins->a) >> 24];                       \
    if (x.tag != T_REF || y.tag != T_INT || p.tag != T_REF || q.tag != T_INT ||    \
        !(third_ok) || limit - sp < 5 || !x.v || !p.v) goto f_gen;                 \
    const uint32_t* bw = words(vm, static_cast<Ref>(p.v));                         \
    int32_t j = (expr);                                                            \
    if (bw[1] != id_int || static_cast<uint32_t>(j) >= bw[2]) goto f_gen;          \
    uint32_t* aw = words(vm, static_cast<Ref>(x.v));                               \
    int32_t i = y.v;                                                               \
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;          \
    std::memcpy(reinterpret_cast<uint8_t*>(aw + kArrayHeader) + static_cast<std::size_t>(i) * 4, \
                reinterpret_cast<const uint8_t*>(bw + kArrayHeader) + static_cast<std::size_t>(j) * 4, 4); \
    NEXT(count);                                                                   \
  }
  F_COPY(f_copy_element, true, q.v, 6)
  F_COPY(f_copy_element_iiadd, lo[ins->b].tag == T_INT, add32(q.v, lo[ins->b].v), 8)
  F_COPY(f_copy_element_iisub, lo[ins->b].tag == T_INT, sub32(q.v, lo[ins->b].v), 8)
  F_COPY(f_copy_element_icadd, true, add32(q.v, static_cast<int16_t>(ins->b)), 8)
  F_COPY(f_copy_element_icsub, true, sub32(q.v, static_cast<int16_t>(ins->b)), 8)
#undef F_COPY
#define F_INC_CMP(n, rel)                                                          \
  f_incikcmp_##n: {                                                                \
    Slot *z = lo + BYTE0(), *x = lo + BYTE2();                                     \
    if (z->tag != T_INT || x->tag != T_INT || limit - sp < 2) goto f_gen;         \
    put_int(z, add32(z->v, static_cast<int8_t>(BYTE1())));                         \
    if (x->v rel static_cast<int32_t>(cls->cp[static_cast<uint32_t>(ins->a) >> 24].value)) JUMP(4); \
    NEXT(4);                                                                       \
  }                                                                                \
  f_inciccmp_##n: {                                                                \
    Slot *z = lo + BYTE0(), *x = lo + BYTE2();                                     \
    if (z->tag != T_INT || x->tag != T_INT || limit - sp < 2) goto f_gen;         \
    put_int(z, add32(z->v, static_cast<int8_t>(BYTE1())));                         \
    if (x->v rel (ins->a >> 24)) JUMP(4);                                          \
    NEXT(4);                                                                       \
  }
  F_INC_CMP(0, ==) F_INC_CMP(1, !=) F_INC_CMP(2, <) F_INC_CMP(3, >=) F_INC_CMP(4, >) F_INC_CMP(5, <=)
#undef F_INC_CMP
#define F_LAND0(n, rel)                                                            \
  f_land0cmpif_##n: {                                                              \
    const Slot* x = lo + BYTE0();                                                  \
    if (x[0].tag != T_LONG || x[1].tag != T_LONG2 || limit - sp < 4) goto f_gen;   \
    int64_t r = slot_long(x) & cls->cp[static_cast<uint32_t>(ins->a) >> 16].value; \
    if (r rel 0) JUMP(6);                                                          \
    NEXT(6);                                                                       \
  }
  F_LAND0(0, ==) F_LAND0(1, !=)
#undef F_LAND0
  // The element read, then the store's checks: all before any effect.
#define F_OP_STORE(n, expr)                                                        \
  f_ai_iaload_op_iastore_##n: {                                                    \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                                 \
    if (x.tag != T_REF || y.tag != T_INT || limit - sp < 2 || !x.v || sp - base < 3 || \
        !TR(3) || !TI(2) || !TI(1) || !sp[-3].v) goto f_gen;                       \
    const uint32_t* bw = words(vm, static_cast<Ref>(x.v));                         \
    if (bw[1] != id_int || static_cast<uint32_t>(y.v) >= bw[2]) goto f_gen;        \
    uint32_t* aw = words(vm, static_cast<Ref>(sp[-3].v));                          \
    int32_t i = sp[-2].v;                                                          \
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;          \
    int32_t a = sp[-1].v, b = get_i(reinterpret_cast<const uint8_t*>(bw + kArrayHeader), y.v); \
    put_i(reinterpret_cast<uint8_t*>(aw + kArrayHeader), i, (expr));               \
    sp -= 3;                                                                       \
    NEXT(5);                                                                       \
  }
  F_OP_STORE(0, add32(a, b)) F_OP_STORE(1, sub32(a, b)) F_OP_STORE(2, mul32(a, b)) F_OP_STORE(3, a & b)
  F_OP_STORE(4, a | b) F_OP_STORE(5, a ^ b)
#undef F_OP_STORE
#define F_DUP2_READ(name, expr)                                                    \
  name: {                                                                          \
    const Slot &x = lo[BYTE0()], &y = lo[BYTE1()];                                 \
    if (x.tag != T_REF || y.tag != T_INT || limit - sp < 4 || !x.v) goto f_gen;    \
    const uint32_t* aw = words(vm, static_cast<Ref>(x.v));                         \
    int32_t i = (expr);                                                            \
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;          \
    sp[0] = x;                                                                     \
    put_int(sp + 1, i);                                                            \
    put_int(sp + 2, get_i(reinterpret_cast<const uint8_t*>(aw + kArrayHeader), i)); \
    sp += 3;                                                                       \
    NEXT(6);                                                                       \
  }
  F_DUP2_READ(f_a_icadd_dup2_iaload, add32(y.v, REST()))
  F_DUP2_READ(f_a_icsub_dup2_iaload, sub32(y.v, REST()))
#undef F_DUP2_READ
  f_a_inc_iaload: {
    const Slot& x = lo[BYTE0()];
    Slot* z = lo + BYTE1();
    if (x.tag != T_REF || z->tag != T_INT || limit - sp < 2 || !x.v) goto f_gen;
    const uint32_t* aw = words(vm, static_cast<Ref>(x.v));
    // Works out the stepped index without storing it. The local changes after the bounds check, so
    // falling back does not step it twice.
    int32_t i = add32(z->v, REST());
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;
    put_int(z, i);
    PUSHI(get_i(reinterpret_cast<const uint8_t*>(aw + kArrayHeader), i));
    NEXT(4);
  }
  f_aii_copy_aii: {
    const Slot &x = lo[BYTE0()], &p = lo[static_cast<uint32_t>(ins->a) >> 24];
    Slot *y = lo + BYTE1(), *q = lo + (ins->b & 0xffu);
    if (x.tag != T_REF || y->tag != T_INT || p.tag != T_REF || q->tag != T_INT || limit - sp < 4 || !x.v || !p.v)
      goto f_gen;
    // Reads both old indexes before the steps. As with the other double form, decoding has made
    // sure that i and j are different locals.
    int32_t i = y->v, j = q->v;
    const uint32_t* bw = words(vm, static_cast<Ref>(p.v));
    if (bw[1] != id_int || static_cast<uint32_t>(j) >= bw[2]) goto f_gen;
    uint32_t* aw = words(vm, static_cast<Ref>(x.v));
    if (aw[1] != id_int || static_cast<uint32_t>(i) >= aw[2]) goto f_gen;
    put_int(y, add32(i, static_cast<int8_t>(BYTE2())));
    put_int(q, add32(j, static_cast<int8_t>(ins->b >> 8)));
    // The locals were stepped already, so the saved i and j are used for the element.
    put_i(reinterpret_cast<uint8_t*>(aw + kArrayHeader), i, get_i(reinterpret_cast<const uint8_t*>(bw + kArrayHeader), j));
    NEXT(8);
  }
  // Long statements: a division by zero goes to the bytecode handlers, which raise.
#define LONG_OK(x) ((x)[0].tag == T_LONG && (x)[1].tag == T_LONG2)
#define F_LS(n, expr)                                                              \
  f_ls_lcop_##n: {                                                                 \
    const Slot *x = lo + BYTE0(), *y = lo + BYTE1();                               \
    int64_t b;                                                                     \
    if (!LONG_OK(x) || !LONG_OK(y) || limit - sp < 6 ||                            \
        !long_op(ins->b >> 8, slot_long(y), cls->cp[static_cast<uint32_t>(ins->a) >> 16].value, &b)) goto f_gen; \
    int64_t a = slot_long(x);                                                      \
    set_long(lo + (ins->b & 0xffu), (expr));                                       \
    NEXT(6);                                                                       \
  }                                                                                \
  f_ls_lshift_##n: {                                                               \
    const Slot *x = lo + BYTE0(), *y = lo + BYTE1();                               \
    if (!LONG_OK(x) || !LONG_OK(y) || limit - sp < 5) goto f_gen;                  \
    int64_t a = slot_long(x), b = long_shift(ins->b >> 8, slot_long(y), BYTE2());  \
    set_long(lo + (ins->b & 0xffu), (expr));                                       \
    NEXT(6);                                                                       \
  }                                                                                \
  f_ls_shifts_##n: {                                                               \
    const Slot *x = lo + BYTE0(), *y = lo + BYTE1();                               \
    if (!LONG_OK(x) || !LONG_OK(y) || limit - sp < 5) goto f_gen;                  \
    int64_t a = long_shift((ins->b >> 8) & 0xfu, slot_long(x), BYTE2());           \
    int64_t b = long_shift(ins->b >> 12, slot_long(y), static_cast<uint32_t>(ins->a) >> 24); \
    set_long(lo + (ins->b & 0xffu), (expr));                                       \
    NEXT(8);                                                                       \
  }                                                                                \
  f_ls_cc_##n: {                                                                   \
    Slot* x = lo + (ins->b & 0xffu);                                               \
    int64_t a;                                                                     \
    if (!LONG_OK(x) || limit - sp < 4 ||                                           \
        !long_op(ins->b >> 8, slot_long(x), cls->cp[static_cast<uint32_t>(ins->a) & 0xffffu].value, &a)) goto f_gen; \
    int64_t b = cls->cp[static_cast<uint32_t>(ins->a) >> 16].value;               \
    set_long(x, (expr));                                                           \
    NEXT(6);                                                                       \
  }
  // For each outer operation there are four statement shapes. They compute on 64-bit values and
  // write the result straight to the local, so the operand stack is tested for room but not
  // touched.
  F_LS(0, add64(a, b)) F_LS(1, sub64(a, b)) F_LS(2, mul64(a, b)) F_LS(3, a & b) F_LS(4, a | b) F_LS(5, a ^ b)
#undef F_LS
#undef LONG_OK
  // c, b[j++] and c[b[j++]]: j's step is a's upper byte.
#define F_INDIRECT(name, twice)                                                    \
  name: {                                                                          \
    const Slot &x = lo[BYTE0()], &p = lo[BYTE1()];                                 \
    Slot* q = lo + BYTE2();                                                        \
    if (x.tag != T_REF || p.tag != T_REF || q->tag != T_INT || limit - sp < 3 || !p.v) goto f_gen; \
    const uint32_t* bw = words(vm, static_cast<Ref>(p.v));                         \
    int32_t j = q->v;                                                              \
    if (bw[1] != id_int || static_cast<uint32_t>(j) >= bw[2]) goto f_gen;          \
    int32_t v = get_i(reinterpret_cast<const uint8_t*>(bw + kArrayHeader), j);     \
    if (twice) {                                                                   \
      if (!x.v) goto f_gen;                                                        \
      const uint32_t* cw = words(vm, static_cast<Ref>(x.v));                       \
      if (cw[1] != id_int || static_cast<uint32_t>(v) >= cw[2]) goto f_gen;        \
      put_int(q, add32(j, static_cast<int8_t>(static_cast<uint32_t>(ins->a) >> 24))); \
      PUSHI(get_i(reinterpret_cast<const uint8_t*>(cw + kArrayHeader), v));        \
      NEXT(6);                                                                     \
    }                                                                              \
    put_int(q, add32(j, static_cast<int8_t>(static_cast<uint32_t>(ins->a) >> 24))); \
    sp[0] = x;                                                                     \
    put_int(sp + 1, v);                                                            \
    sp += 2;                                                                       \
    NEXT(5);                                                                       \
  }
  F_INDIRECT(f_a_aii_iaload, false)
  F_INDIRECT(f_aaii_iaload2, true)
#undef F_INDIRECT
  f_loop: {
    // The loop's form is found at a in the method's tables. The room test stands for the pushes
    // the bytecode would make in one iteration.
    const int32_t* lf = m->fast_tables.data() + ins->a;
    if (limit - sp < lf[LF_ROOM]) goto f_gen;
    LoopEnd end = run_loop(vm, lo, lf, &slice, id_int, id_byte, id_bool, id_char);
    // The finished iterations are already in the locals and pc still names the loop's first
    // instruction, so the bytecode handlers run the next iteration from there.
    if (end == LE_UNUSUAL) goto f_gen;
    // pc is unchanged here too, so the thread enters the loop again on its next turn and reads
    // arrays, step and limit afresh.
    if (end == LE_YIELD) goto e_yield_new;
    ins = fast + lf[LF_EXIT];
    pc = ins->pc;
    goto *ins->h;
  }
  f_long_loop: {
    const int32_t* lf = m->fast_tables.data() + ins->a;
    // The same arrangement as for the array loops, with the depth and the exit taken from the long
    // loop's own head.
    if (limit - sp < lf[LH_ROOM]) goto f_gen;
    LoopEnd end = run_long_loop(lo, lf, &slice);
    if (end == LE_UNUSUAL) goto f_gen;
    if (end == LE_YIELD) goto e_yield_new;
    ins = fast + lf[LH_EXIT];
    pc = ins->pc;
    goto *ins->h;
  }
#undef NEXT
#undef JUMP
#undef BYTE0
#undef BYTE1
#undef BYTE2
#undef REST
#endif

  e_stack: __attribute__((cold));
    // The message names the place by bytecode position, class and method. RAISE leads to e_raise,
    // so this is an ordinary Java exception that the program could catch.
    RAISE(kVerify, "operand stack out of bounds at " + std::to_string(pc) + " in " + cls->name + "." + m->name);
  e_type: __attribute__((cold));
    RAISE(kVerify, "bad operand at " + std::to_string(pc) + " in " + cls->name + "." + m->name);
  e_oom: __attribute__((cold));
    SAVE();
    // The prepared exception object is used because there may be no room to make a new one. It is
    // a root, so it outlives collections.
    t->exception = vm.oom;
    goto e_throw;
  e_yield: __attribute__((cold));
    // The instruction runs again when the thread is back.
    RERUN();
  e_yield_new: __attribute__((cold));
    // pc and sp are those of the next instruction to run: the branch has been taken or the current
    // instruction has not begun. The frame and the thread both get sp.
    f->pc = pc;
    f->sp = sp;
    t->sp = sp;
    slice = 0;
    goto reschedule;
  e_blocked: __attribute__((cold));
    // The instruction runs again once the monitor is free.
    RERUN();
    // pc and sp were saved before the monitor was asked for, with the operands still in place, so
    // just the state has to change.
    t->state = TS_BLOCKED;
    goto reschedule;
  e_raise: __attribute__((cold)); {
    SAVE();
    // xcls and xmsg were set by RAISE. If the exception cannot be made, the prepared out-of-memory
    // object is thrown instead.
    Ref e = make_exception(vm, xcls, xmsg);
    t->exception = e ? e : vm.oom;
    goto e_throw;
  }
  e_throw: __attribute__((cold)); {
    // Unwind to the nearest handler.
    t->bp_rerun_pc = -1;
    Ref ex = t->exception;
    Class* ec = class_of(vm, ex);
    if (vm_trace.exceptions)
      std::printf("Exception %s thrown in %s.%s at %u\n", throwable_text(vm, ex).c_str(),
                  t->frames.back().m->owner->name.c_str(), t->frames.back().m->name.c_str(), t->frames.back().pc);
    for (;;) {
      // Goes from the innermost frame outwards. A caller's pc still names its invoke, so the
      // ranges of its handlers are compared with the place of the call.
      Frame& fr = t->frames.back();
      const Handler* hit = nullptr;
      for (const Handler& h : fr.m->handlers) {
        // A range includes its start and excludes its end: with 4 to 10, an exception at 10 is not
        // covered.
        if (fr.pc < h.start || fr.pc >= h.end) continue;
        // A type of 0 catches everything, as finally blocks need. Handlers are tried in the order
        // of the table and the first match wins.
        if (h.type == 0) { hit = &h; break; }
        std::string e2;
        Class* hc = resolve_class(vm, fr.m->owner, h.type, &e2);
        // A catch class that cannot be resolved counts as not matching, and the search goes on
        // with the original exception.
        if (hc && is_assignable(vm, ec, hc)) { hit = &h; break; }
      }
      // Entering a handler empties the operand stack and pushes the exception, so the method must
      // allow a depth of at least one.
      if (hit && fr.m->max_stack >= 1) {
        fr.sp = fr.base;
        fr.sp->v = static_cast<int32_t>(ex);
        fr.sp->tag = T_REF;
        fr.sp++;
        fr.pc = hit->pc;
        // Cleared once the exception is on the frame's stack, where the collector finds it;
        // otherwise it would be thrown again when the thread is next resumed.
        t->exception = 0;
        LOAD();
        // A handler can loop without a backward branch: it counts against the slice too.
        if (--slice <= 0) goto e_yield_new;
        break;
      }
      // The frame is being left without a return instruction, so the monitor of a synchronized
      // method is released here.
      if (fr.sync) monitor_exit(vm, t, fr.sync);
      if (fr.clinit_of) {
        // The class stays unusable from now on: begin_init answers CS_ERROR with a
        // NoClassDefFoundError.
        fr.clinit_of->state = CS_ERROR;
        fr.clinit_of->init_thread = nullptr;
        // An initialiser's exception reaches the user of the class as an Error (CLDC 1.0 has
        // no ExceptionInInitializerError: a plain Error names it); an Error goes on as itself.
        std::string e2;
        Class* error = find_class(vm, "java/lang/Error", nullptr, &e2);
        if (!error || !is_subclass(ec, error)) {
          // The original exception survives as text inside the new one. When the wrapper cannot be
          // made, the out-of-memory object stands in for it.
          Ref wrapped = make_exception(vm, "java/lang/ExceptionInInitializerError", throwable_text(vm, ex));
          ex = wrapped ? wrapped : vm.oom;
          t->exception = ex;
          // The class is taken again because the frames further out must match their handlers
          // against the replaced exception.
          ec = class_of(vm, ex);
        }
      }
      t->frames.pop_back();
      if (t->frames.empty()) {
        // No frame is left to handle it. The text goes to the port's alert when there is one and
        // to standard error otherwise, and the thread ends like one that returned.
        std::string text = "Uncaught exception " + throwable_text(vm, ex);
        if (vm.config.port.alert) vm.config.port.alert(vm.config.port.ctx, text.c_str());
        else std::fprintf(stderr, "%s\n", text.c_str());
        if (t->id == vm.main_thread_id) vm.main_uncaught = true;
        t->exception = 0;
        t->sp = t->stack.get();
        t->state = TS_DEAD;
        wake_joiners(vm, t);
        goto reschedule;
      }
      // The popped frame's slots leave the stack, so t->sp falls back to the caller's saved top
      // before the next handler is looked for.
      t->sp = t->frames.back().sp;
    }
  }
  }
#undef SAVE
#undef LOAD
#undef DISPATCH
#undef RERUN
}
#pragma GCC diagnostic pop

}  // namespace jvm
