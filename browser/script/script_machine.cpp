/*
 * Interprets compiled script bytecode on an operand stack and a stack of call frames, both held
 * with the run state and the first error in one global machine. A start loads a unit, finds the
 * function named in the URL's fragment, fills its arguments and enters the run loop, which
 * executes instructions until the script ends, fails, uses up its slice or has to wait. Waiting
 * simply leaves the loop: the counter is already saved in the frame, and the arrival or reply
 * functions enter the loop again. Finishing clears the whole machine before the host is told.
 */
#include "browser/script/script_machine.h"

#include <array>
#include <cmath>
#include <cstring>

#include "browser/script/script_convert.h"
#include "browser/script/script_lib.h"
#include "browser/script/script_unit.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"

namespace {

// One call in progress. Operands are not kept here: all calls share the machine's operand stack,
// so a return value is handed over by leaving it there. The function index and pc have a meaning
// only while the frame's own unit is loaded, which is why a return into another unit must load
// that one again first.
struct Frame {
  ScriptValue* vars = nullptr;  // phone heap: arguments, then locals
  Ucs2Char* unit_url = nullptr;  // phone heap, or shared with the frame below
  Ucs2Char* referer = nullptr;
  // Set for a frame that entered a unit through a URL; it frees both strings. A local call borrows
  // the pointers of the frame below, which outlives it.
  bool owns_urls = false;
  std::uint16_t pc = 0;
  std::uint16_t var_count = 0;
  std::uint8_t function = 0;
};

// A call into another unit, held while that unit is fetched. The arguments are not here: they stay
// on the operand stack until frame_push pops them, and argc is checked against the function that
// is found.
struct PendingCall {
  Ucs2Char* name = nullptr;  // phone heap
  std::uint32_t length = 0;
  Ucs2Char* url = nullptr;  // the unit asked for, phone heap
  std::uint8_t argc = 0;
  bool set = false;
};

struct Machine {
  std::array<ScriptValue, SCRIPT_STACK_MAX> stack{};
  // Values in use: the top is stack[depth - 1], and slots from depth upwards are not owned, so
  // nothing may free them.
  std::uint32_t depth = 0;
  std::array<Frame, SCRIPT_FRAMES_MAX> frames{};
  std::uint32_t frame_count = 0;
  PendingCall pending;
  // 0 while nothing has failed. The first code set stays until the reset, and the run loop stops
  // when it sees one.
  std::uint8_t error = 0;
  std::uint8_t state = SCRIPT_IDLE;
  // Compared with the type of an arriving string; SCRIPT_ANY_TEXT matches whatever type comes.
  std::uint32_t expected_type = 0;
  Ucs2Char* abort_message = nullptr;
  // The start's URLs until the first frame takes them.
  ScriptHost host;
};
Machine g_m;

// Allocates even for length 0, so null means that memory ran out and an empty text gives a
// terminated empty string. The caller owns the result.
Ucs2Char* copy_text(const Ucs2Char* text, std::uint32_t length) {
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc_nowait((length + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  if (length) std::memcpy(out, text, length * sizeof(Ucs2Char));
  out[length] = 0;
  return out;
}
// Null in gives null out, which keeps an absent referer absent.
Ucs2Char* copy_text(const Ucs2Char* text) { return text ? copy_text(text, ucs2_strlen(text)) : nullptr; }

// Null when no call is in progress. The frames sit in a fixed array, so the pointer stays usable
// while others are pushed above it.
Frame* top() { return g_m.frame_count ? &g_m.frames[g_m.frame_count - 1] : nullptr; }

// Releases the contents but leaves frame_count alone; the callers lower it. Shared URLs are
// skipped because the frame below still uses them.
void frame_free(Frame& f) {
  for (std::uint32_t i = 0; i < f.var_count; ++i) ScriptValue_Free(f.vars[i]);
  os_mem_free(f.vars);
  if (f.owns_urls) {
    os_mem_free(f.unit_url);
    os_mem_free(f.referer);
  }
  f = Frame{};
}

void pending_clear() {
  os_mem_free(g_m.pending.name);
  os_mem_free(g_m.pending.url);
  g_m.pending = PendingCall{};
}

// A frame for function f. unit_url and referer (taken over) when the frame starts a new unit;
// null to share the current frame's.
bool frame_push(std::uint32_t f, Ucs2Char* unit_url, Ucs2Char* referer) {
  const ScriptFunction* fn = script_function(f);
  // The URLs belong to this function from the moment it is called, so the failure paths release
  // them here and callers must not free them afterwards.
  auto drop = [&] {
    os_mem_free(unit_url);
    os_mem_free(referer);
  };
  if (fn == nullptr) {
    drop();
    ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
    return false;
  }
  if (g_m.frame_count == SCRIPT_FRAMES_MAX) {
    drop();
    ScriptMachine_SetError(SCRIPT_ERR_OVERFLOW);
    return false;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(fn->arguments) + fn->locals;
  Frame frame;
  frame.var_count = static_cast<std::uint16_t>(n);
  frame.function = static_cast<std::uint8_t>(f);
  // With no arguments and no locals nothing is allocated and vars stays null; var_count 0 then
  // makes var_index refuse any index.
  if (n > 0 && (frame.vars = static_cast<ScriptValue*>(os_mem_alloc_nowait(n * sizeof(ScriptValue)))) == nullptr) {
    drop();
    ScriptMachine_SetError(SCRIPT_ERR_MEMORY);
    return false;
  }
  // Arguments get a placeholder and locals start as the empty string. The slots must hold valid
  // values before anything can fail, since frame_free walks all of them.
  for (std::uint32_t i = 0; i < n; ++i) frame.vars[i] = i < fn->arguments ? SCRIPT_NO_VALUE : SCRIPT_EMPTY;
  // The last argument is on top of the stack, so the slots fill from the highest down: after
  // pushing 1 then 2, vars[1] = 2 and vars[0] = 1. The first frame has no caller and pops nothing;
  // start_call fills it. Too few operands give SCRIPT_INVALID and a recorded error, which stops
  // the loop before the function runs.
  if (g_m.frame_count > 0)
    for (std::uint32_t i = fn->arguments; i-- > 0;) frame.vars[i] = ScriptMachine_Pop();
  Frame* below = top();
  if (unit_url != nullptr) {
    frame.unit_url = unit_url;
    // A unit called from another one gets the caller's URL as its referer. It is a copy, because
    // this frame frees it.
    frame.referer = referer ? referer : (below ? copy_text(below->unit_url) : nullptr);
    frame.owns_urls = true;
  } else if (below != nullptr) {
    frame.unit_url = below->unit_url;
    frame.referer = below->referer;
  }
  g_m.frames[g_m.frame_count++] = frame;
  return true;
}

// ---- operators ----
bool is_string(ScriptValue v) { return script_value_is_string(v); }
bool is_float(ScriptValue v) {
  float f = 0;
  return script_value_is_float(v, &f);
}

// Both operands as strings: their units, or false.
struct Texts {
  // The converted operands are owned here, so each early return in op_add and compare still frees
  // them. Starting as SCRIPT_INVALID lets the destructor run before both are filled.
  ScriptValue a = SCRIPT_INVALID, b = SCRIPT_INVALID;
  ~Texts() {
    ScriptValue_Free(a);
    ScriptValue_Free(b);
  }
};

// One string operand is enough to make this a concatenation; otherwise one float makes it a float
// sum, and the rest is added as integers. The operands remain the caller's to free.
ScriptValue op_add(ScriptValue a, ScriptValue b) {
  if (is_string(a) || is_string(b)) {
    Texts t;
    t.a = script_to_string(a);
    t.b = script_to_string(b);
    const Ucs2Char *ta = nullptr, *tb = nullptr;
    std::uint32_t na = 0, nb = 0;
    if (!script_value_text(t.a, &ta, &na) || !script_value_text(t.b, &tb, &nb)) return SCRIPT_INVALID;
    // Handled apart so that no allocation of zero bytes is attempted.
    if (na + nb == 0) return SCRIPT_EMPTY;
    auto* joined = static_cast<Ucs2Char*>(os_mem_alloc_nowait((na + nb) * sizeof(Ucs2Char)));
    if (joined == nullptr) {
      ScriptMachine_SetError(SCRIPT_ERR_MEMORY);
      return SCRIPT_INVALID;
    }
    if (na) std::memcpy(joined, ta, na * sizeof(Ucs2Char));
    if (nb) std::memcpy(joined + na, tb, nb * sizeof(Ucs2Char));
    const ScriptValue out = ScriptValue_FromString(joined, na + nb);
    // The joined buffer is only scratch space; the value made from it does not depend on it.
    os_mem_free(joined);
    return out;
  }
  if (is_float(a) || is_float(b)) {
    float x = 0, y = 0;
    if (!script_to_float(a, &x) || !script_to_float(b, &y)) return SCRIPT_INVALID;
    return script_float_result(static_cast<double>(x) + y);
  }
  std::int32_t x = 0, y = 0;
  if (!script_to_int(a, &x) || !script_to_int(b, &y)) return SCRIPT_INVALID;
  // Added in 64 bits so the sum cannot wrap: 2147483647 + 1 reaches script_int_result as
  // 2147483648, which decides what becomes of it.
  return script_int_result(std::int64_t{x} + y);
}

// Subtraction (0x21) and multiplication (0x22). Integers are tried first, and floats only when one
// operand does not convert. The widest product, INT32_MIN times itself, is 2 to the power 62 and
// still fits 64 bits.
ScriptValue op_arith(std::uint8_t op, ScriptValue a, ScriptValue b) {
  std::int32_t x = 0, y = 0;
  if (script_to_int(a, &x) && script_to_int(b, &y))
    return script_int_result(op == 0x21 ? std::int64_t{x} - y : std::int64_t{x} * y);
  float fx = 0, fy = 0;
  if (script_to_float(a, &fx) && script_to_float(b, &fy))
    return script_float_result(op == 0x21 ? static_cast<double>(fx) - fy : static_cast<double>(fx) * fy);
  return SCRIPT_INVALID;
}

// Works in floats even for two integers, so 7 and 2 give 3.5. A zero divisor gives SCRIPT_INVALID
// as a value and records no error, so the script goes on.
ScriptValue op_divide(ScriptValue a, ScriptValue b) {
  float x = 0, y = 0;
  if (!script_to_float(a, &x) || !script_to_float(b, &y) || y == 0.0f) return SCRIPT_INVALID;
  return script_float_result(static_cast<double>(x) / y);
}

ScriptValue op_integer(std::uint8_t op, ScriptValue a, ScriptValue b) {
  std::int32_t x = 0, y = 0;
  if (!script_to_int(a, &x) || !script_to_int(b, &y)) return SCRIPT_INVALID;
  const auto ux = static_cast<std::uint32_t>(x);
  switch (op) {
    case 0x24:
      // INT32_MIN / -1 would be 2147483648, which does not fit and is undefined in C++. Other
      // quotients are cut towards zero: -7 / 2 is -3.
      if (y == 0 || (x == INT32_MIN && y == -1)) return SCRIPT_INVALID;
      return ScriptValue_FromInt(x / y);
    case 0x25:
      if (y == 0) return SCRIPT_INVALID;
      // A remainder by -1 is 0 for any x; answering it directly avoids INT32_MIN % -1, which is
      // undefined just like the division.
      return ScriptValue_FromInt(y == -1 ? 0 : x % y);
    case 0x26: return ScriptValue_FromInt(x & y);
    case 0x27: return ScriptValue_FromInt(x | y);
    case 0x28: return ScriptValue_FromInt(x ^ y);
    // Shifted as unsigned so that bits can move through the sign. The count is masked to 0-31, as
    // a shift by 32 or more is undefined: a count of 33 shifts by 1.
    case 0x2A: return ScriptValue_FromInt(static_cast<std::int32_t>(ux << (y & 31)));
    case 0x2B: return ScriptValue_FromInt(x >> (y & 31));
    // The shift that fills with zeros: -8 by 1 gives 2147483644, where 0x2B keeps the sign and
    // gives -4.
    default: return ScriptValue_FromInt(static_cast<std::int32_t>(ux >> (y & 31)));
  }
}

// -1, 0 or 1, or 2 when a conversion fails.
int compare(ScriptValue a, ScriptValue b) {
  // As in op_add, one string makes both strings, so "10" against the number 9 compares '1' with
  // '9' and comes out smaller.
  if (is_string(a) || is_string(b)) {
    Texts t;
    t.a = script_to_string(a);
    t.b = script_to_string(b);
    const Ucs2Char *ta = nullptr, *tb = nullptr;
    std::uint32_t na = 0, nb = 0;
    if (!script_value_text(t.a, &ta, &na) || !script_value_text(t.b, &tb, &nb)) return 2;
    for (std::uint32_t i = 0; i < na && i < nb; ++i)
      if (ta[i] != tb[i]) return ta[i] < tb[i] ? -1 : 1;
    // All common units are equal, so the shorter text is the smaller one: "ab" comes before "abc".
    return na == nb ? 0 : na < nb ? -1 : 1;
  }
  if (is_float(a) || is_float(b)) {
    float x = 0, y = 0;
    if (!script_to_float(a, &x) || !script_to_float(b, &y)) return 2;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  std::int32_t x = 0, y = 0;
  if (!script_to_int(a, &x) || !script_to_int(b, &y)) return 2;
  return x < y ? -1 : x > y ? 1 : 0;
}

ScriptValue op_compare(std::uint8_t op, ScriptValue a, ScriptValue b) {
  const int c = compare(a, b);
  // A failed conversion makes the result invalid rather than false, so "not equal" does not become
  // true by accident.
  if (c == 2) return SCRIPT_INVALID;
  bool r = false;
  switch (op) {
    case 0x2D: r = c == 0; break;
    case 0x2E: r = c <= 0; break;
    case 0x2F: r = c < 0; break;
    case 0x30: r = c >= 0; break;
    case 0x31: r = c > 0; break;
    default: r = c != 0; break;
  }
  return ScriptValue_FromBool(r);
}

// Adds 1 or -1. A float skips the integer conversion so that its fraction survives: 2.5 with delta
// 1 gives 3.5. Other types try the integer first, then the float.
ScriptValue op_step(ScriptValue v, int delta) {
  std::int32_t x = 0;
  if (script_value_is_int(v, &x) || (!is_float(v) && script_to_int(v, &x))) return script_int_result(std::int64_t{x} + delta);
  float f = 0;
  if (!script_to_float(v, &f)) return SCRIPT_INVALID;
  return script_float_result(static_cast<double>(f) + delta);
}

// Chooses between integer and float as op_step does. Negating in 64 bits gives INT32_MIN a correct
// positive value to hand to script_int_result.
ScriptValue op_negate(ScriptValue v) {
  std::int32_t x = 0;
  if (script_value_is_int(v, &x) || (!is_float(v) && script_to_int(v, &x))) return script_int_result(-std::int64_t{x});
  float f = 0;
  if (!script_to_float(v, &f)) return SCRIPT_INVALID;
  return script_float_result(-static_cast<double>(f));
}

ScriptValue binary(std::uint8_t op, ScriptValue a, ScriptValue b) {
  switch (op) {
    case 0x20: return op_add(a, b);
    case 0x21:
    case 0x22: return op_arith(op, a, b);
    case 0x23: return op_divide(a, b);
    case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x2A: case 0x2B: case 0x2C:
      return op_integer(op, a, b);
    default: return op_compare(op, a, b);
  }
}

// ---- the code of the running function ----
struct Cursor {
  const ScriptFunction* fn;
  // A private copy of the frame's counter. Reading operands does not move the frame; that happens
  // when step commits the new position.
  std::uint32_t pc;  // of the byte to read next
  bool read(std::uint8_t* out) {
    // Stops an instruction whose operands would run past the end of the function.
    if (pc >= fn->code_size) {
      ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
      return false;
    }
    *out = fn->code[pc++];
    return true;
  }
  // High byte first: 0x01 0x2C is 300.
  bool read16(std::uint32_t* out) {
    std::uint8_t hi = 0, lo = 0;
    if (!read(&hi) || !read(&lo)) return false;
    *out = (static_cast<std::uint32_t>(hi) << 8) | lo;
    return true;
  }
};

// Indexes come straight from the bytecode, so they are checked before each use as a subscript.
// Needs a running frame.
bool var_index(std::uint32_t v) {
  if (v < top()->var_count) return true;
  ScriptMachine_SetError(SCRIPT_ERR_UNDERFLOW);
  return false;
}

// A wrong index still pushes a value, which keeps the stack depth as the instruction would leave
// it; the recorded error ends the run.
void load_var(std::uint32_t v) {
  if (!var_index(v)) return ScriptMachine_PushOwned(SCRIPT_INVALID);
  ScriptMachine_Push(top()->vars[v]);
}

// Takes over value in both cases: it is stored, or freed when the index is wrong. The old content
// is freed, so a new value computed from it must be complete before this call.
void store_var(std::uint32_t v, ScriptValue value) {
  if (!var_index(v)) return ScriptValue_Free(value);
  ScriptValue_Free(top()->vars[v]);
  top()->vars[v] = value;
}

void load_const(std::uint32_t c) {
  ScriptValue v = SCRIPT_NO_VALUE;
  if (!script_constant(c, &v)) {
    ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
    return;
  }
  // Pushed as a copy, because the constant itself stays with the loaded unit.
  ScriptMachine_Push(v);
}

// The text of a constant as a new phone-heap string, or null (error recorded).
Ucs2Char* constant_string(std::uint32_t c) {
  ScriptValue v = SCRIPT_NO_VALUE;
  if (!script_constant(c, &v)) {
    ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
    return nullptr;
  }
  const ScriptValue s = script_to_string(v);
  const Ucs2Char* text = nullptr;
  std::uint32_t length = 0;
  Ucs2Char* out = script_value_text(s, &text, &length) ? copy_text(text, length) : nullptr;
  // Freed only now, since text points into this value until it has been copied.
  ScriptValue_Free(s);
  if (out == nullptr) ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
  return out;
}

void request_unit(const Ucs2Char* url) {
  if (g_m.host.unit_request) g_m.host.unit_request(url);
}

// CALL_URL: the pending call is set, the current unit let go and the new one asked for.
bool call_url(std::uint32_t url_index, std::uint32_t name_index, std::uint8_t argc) {
  Ucs2Char* url = constant_string(url_index);
  Ucs2Char* name = url ? constant_string(name_index) : nullptr;
  if (name == nullptr) {
    os_mem_free(url);
    return false;
  }
  // A relative path is resolved against the URL of the calling unit, so the top frame must still
  // be the caller's here.
  if (url_is_relative_path(url)) {
    Ucs2Char* resolved = url_append_relative(top()->unit_url, url);
    os_mem_free(url);
    url = resolved;
  }
  if (url == nullptr) {
    os_mem_free(name);
    ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
    return false;
  }
  pending_clear();
  g_m.pending = PendingCall{name, ucs2_strlen(name), url, argc, true};
  // The waiting state is set before the request goes out, so an answer given from inside the
  // request already finds the pending call complete.
  g_m.state = SCRIPT_WAIT_UNIT;
  ScriptUnit_Clear();
  request_unit(url);
  return true;
}

// RETURN: false when the loop must stop (finished, or waiting for the caller's unit).
bool do_return() {
  Frame* f = top();
  const bool owned = f->owns_urls;
  // Copied before frame_free releases the original; the comparison with the caller's URL comes
  // after that.
  Ucs2Char* url = owned ? copy_text(f->unit_url) : nullptr;
  frame_free(*f);
  --g_m.frame_count;
  if (g_m.frame_count == 0) {
    os_mem_free(url);
    // The outermost function's result has no receiver and is thrown away. Should the stack be
    // empty, the error Pop records is wiped by the finish, which reports 0.
    ScriptValue_Free(ScriptMachine_Pop());
    ScriptMachine_Finish(0);
    return false;
  }
  // Only a frame that brought its own unit can return into another unit.
  const bool same = !owned || (url && top()->unit_url && ucs2_strcmp(url, top()->unit_url) == 0);
  os_mem_free(url);
  if (same) return true;
  ScriptUnit_Clear();
  // The caller's frame stays on the stack with its counter behind the call;
  // ScriptMachine_UnitArrived runs on from there once the unit is back.
  g_m.state = SCRIPT_WAIT_CALLER;
  request_unit(top()->unit_url);
  return false;
}

bool do_return_es() {
  ScriptMachine_PushOwned(SCRIPT_EMPTY);
  return do_return();
}

// False means leave the loop and wait. A failed call returns true, and the loop then stops at any
// error that was recorded.
bool call_lib(std::uint32_t lib, std::uint32_t function) {
  bool asynchronous = false;
  const bool ok = ScriptLib_Call(lib, function, &asynchronous);
  return !(asynchronous && ok);  // an asynchronous call that went out waits for its reply
}

// One instruction at the top frame's counter. False when the loop returns.
bool step() {
  Frame* f = top();
  Cursor c{script_function(f->function), f->pc};
  if (c.fn == nullptr) {
    ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
    return false;
  }
  const std::uint32_t start = c.pc;
  // The end of the code acts as a return of the empty string, so a function needs no return
  // instruction at its end.
  if (start >= c.fn->code_size) return do_return_es();
  std::uint8_t byte = 0;
  c.read(&byte);
  std::uint8_t op = byte;
  std::uint32_t operand = 0;
  // Short forms carry the operand in the opcode byte: five bits from 0x80, four in 0x40-0x5F,
  // three in 0x60-0x7F. For example 0xE3 is 0xE0 with operand 3, 0x45 is 0x40 with 5, and 0x6A is
  // 0x68 with 2. Lower bytes are plain opcodes.
  if (byte & 0x80) {
    op = byte & 0xE0;
    operand = byte & 0x1F;
  } else if (byte >= 0x40 && byte <= 0x5F) {
    op = byte & 0xF0;
    operand = byte & 0x0F;
  } else if (byte >= 0x60) {
    op = byte & 0x78;
    operand = byte & 0x07;
  }
  // A move of the counter: to the code's end returns, beyond it or before 0 is an error.
  auto jump = [&](std::int64_t to) {
    if (to < 0 || to > c.fn->code_size) {
      ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
      return false;
    }
    f->pc = static_cast<std::uint16_t>(to);
    return true;
  };
  // Commits the position behind the operands. It must come before a call, because the callee gets
  // its own frame and the return resumes at the counter saved here.
  auto next = [&] { f->pc = static_cast<std::uint16_t>(c.pc); };
  // A value that does not convert to a boolean counts as false, so the conditional jumps are then
  // taken.
  auto popped_true = [&] {
    const ScriptValue v = ScriptMachine_Pop();
    bool b = false;
    const bool ok = script_to_bool(v, &b);
    ScriptValue_Free(v);
    return ok && b;
  };
  std::uint32_t a = 0, b = 0;
  std::uint8_t b8 = 0;
  switch (op) {
    case 0x01:
    case 0x02:
      // The byte form is widened into a; the comma expression makes that assignment count as
      // success.
      if (!(op == 0x01 ? c.read(&b8) && (a = b8, true) : c.read16(&a))) return false;
      // Forward distances count from behind the operand: opcode 0x01 at 10 with operand 4 has c.pc
      // at 12 and goes to 16.
      return jump(std::int64_t{c.pc} + a);
    case 0x03:
    case 0x04:
      if (!(op == 0x03 ? c.read(&b8) && (a = b8, true) : c.read16(&a))) return false;
      // Backward distances count from the opcode itself: at 20 with operand 5 the target is 15.
      return jump(std::int64_t{start} - a);
    case 0x05:
    case 0x06: {
      const bool t = popped_true();
      if (!(op == 0x05 ? c.read(&b8) && (a = b8, true) : c.read16(&a))) return false;
      // True falls through to the next instruction and false takes the jump.
      return jump(t ? c.pc : std::int64_t{c.pc} + a);
    }
    case 0x07:
    case 0x08: {
      const bool t = popped_true();
      if (!(op == 0x07 ? c.read(&b8) && (a = b8, true) : c.read16(&a))) return false;
      return jump(t ? c.pc : std::int64_t{start} - a);
    }
    case 0x09:
      if (!c.read(&b8)) return false;
      next();
      return frame_push(b8, nullptr, nullptr);
    case 0x0A:
    case 0x0B:
      if (!c.read(&b8)) return false;
      // The function byte comes first, then the library in one byte or two.
      if (op == 0x0A) {
        std::uint8_t lib = 0;
        if (!c.read(&lib)) return false;
        b = lib;
      } else if (!c.read16(&b)) {
        return false;
      }
      next();
      return call_lib(b, b8);
    case 0x0C:
    case 0x0D: {
      std::uint8_t argc = 0;
      if (op == 0x0C) {
        std::uint8_t u = 0, n = 0;
        if (!c.read(&u) || !c.read(&n)) return false;
        a = u;
        b = n;
      } else if (!c.read16(&a) || !c.read16(&b)) {
        return false;
      }
      if (!c.read(&argc)) return false;
      next();
      // Both outcomes leave the loop: either the machine now waits for the unit, or an error is
      // recorded that ScriptMachine_Run reports.
      call_url(a, b, argc);
      return false;
    }
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x11:
      if (!c.read(&b8)) return false;
      next();
      if (op == 0x0E) load_var(b8);
      if (op == 0x0F) store_var(b8, ScriptMachine_Pop());
      if (op == 0x10 || op == 0x11) {
        if (!var_index(b8)) return true;
        // op_step has finished reading the old value by the time store_var frees it.
        store_var(b8, op_step(f->vars[b8], op == 0x10 ? 1 : -1));
      }
      return true;
    case 0x12:
    case 0x13:
      if (!(op == 0x12 ? c.read(&b8) && (a = b8, true) : c.read16(&a))) return false;
      next();
      load_const(a);
      return true;
    case 0x14: next(); ScriptMachine_PushOwned(ScriptValue_FromInt(0)); return true;
    case 0x15: next(); ScriptMachine_PushOwned(ScriptValue_FromInt(1)); return true;
    case 0x16: next(); ScriptMachine_PushOwned(ScriptValue_FromInt(-1)); return true;
    case 0x17: next(); ScriptMachine_PushOwned(SCRIPT_EMPTY); return true;
    case 0x18: next(); ScriptMachine_PushOwned(SCRIPT_INVALID); return true;
    case 0x19: next(); ScriptMachine_PushOwned(SCRIPT_TRUE); return true;
    case 0x1A: next(); ScriptMachine_PushOwned(SCRIPT_FALSE); return true;
    case 0x1B:
    case 0x1C:
    case 0x1F:
    case 0x29:
    case 0x33:
    case 0x36:
    case 0x37:
    case 0x38:
    case 0x39: {
      next();
      const ScriptValue v = ScriptMachine_Pop();
      ScriptValue r = SCRIPT_INVALID;
      bool flag = false;
      std::int32_t i = 0;
      switch (op) {
        case 0x1B: r = op_step(v, 1); break;
        case 0x1C: r = op_step(v, -1); break;
        case 0x1F: r = op_negate(v); break;
        case 0x29: r = script_to_int(v, &i) ? ScriptValue_FromInt(~i) : SCRIPT_INVALID; break;
        case 0x33: r = script_to_bool(v, &flag) ? ScriptValue_FromBool(!flag) : SCRIPT_INVALID; break;
        case 0x36: r = script_to_bool(v, &flag) ? ScriptValue_FromBool(flag) : SCRIPT_INVALID; break;
        // Pops and discards: the value is freed below and nothing is pushed for this opcode.
        case 0x37: r = SCRIPT_NO_VALUE; break;
        case 0x38: r = ScriptValue_FromInt(ScriptValue_Type(v)); break;
        // Tests whether the value is valid, and so always yields a boolean, even for an invalid
        // operand.
        default: r = ScriptValue_FromBool(script_tag(v) != SCRIPT_TAG_INVALID); break;
      }
      ScriptValue_Free(v);
      if (op != 0x37) ScriptMachine_PushOwned(r);
      return true;
    }
    case 0x1D:
    case 0x1E: {
      const ScriptValue right = ScriptMachine_Pop();
      if (!c.read(&b8)) {
        ScriptValue_Free(right);
        return false;
      }
      next();
      // The variable is the left operand, so 0x1E stores variable minus popped value. The popped
      // value stays owned here and is freed in either case.
      if (var_index(b8)) store_var(b8, op == 0x1D ? op_add(f->vars[b8], right) : op_arith(0x21, f->vars[b8], right));
      ScriptValue_Free(right);
      return true;
    }
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28:
    case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F: case 0x30: case 0x31: case 0x32: {
      next();
      // The right operand was pushed last, so it comes off first; for 5 - 3 this pops 3, then 5.
      // Swapping the two would reverse subtraction, division, shifts and comparisons.
      const ScriptValue right = ScriptMachine_Pop();
      const ScriptValue left = ScriptMachine_Pop();
      const ScriptValue r = binary(op, left, right);
      ScriptValue_Free(left);
      ScriptValue_Free(right);
      ScriptMachine_PushOwned(r);
      return true;
    }
    case 0x34:
    case 0x35: {
      next();
      const ScriptValue v = ScriptMachine_Pop();
      bool flag = false;
      const bool ok = script_to_bool(v, &flag);
      ScriptValue_Free(v);
      // Short-circuit "and" (0x34) and "or" (0x35). The top value left behind is a marker for a
      // conditional jump: true goes on to the right operand, false jumps over it with the result
      // already below. With "and", a true left pushes just true, while a false left pushes false
      // twice. An operand that does not convert gives an invalid result and also skips the right
      // side.
      const bool and_op = op == 0x34;
      if (!ok) {
        ScriptMachine_PushOwned(SCRIPT_INVALID);
        ScriptMachine_PushOwned(SCRIPT_FALSE);
      } else if (flag == and_op) {
        // The right operand decides: go on to it.
        ScriptMachine_PushOwned(SCRIPT_TRUE);
      } else {
        // Decided by the left operand: its result, then "do not go on".
        ScriptMachine_PushOwned(ScriptValue_FromBool(flag));
        ScriptMachine_PushOwned(SCRIPT_FALSE);
      }
      return true;
    }
    case 0x3A: next(); return do_return();
    case 0x3B: next(); return do_return_es();
    case 0x40: next(); store_var(operand, ScriptMachine_Pop()); return true;
    case 0x50: next(); load_const(operand); return true;
    case 0x60: next(); return frame_push(operand, nullptr, nullptr);
    case 0x68:
      // Here the byte that follows is the library and the low three bits are the function: 0x6A
      // 0x01 calls function 2 of library 1.
      if (!c.read(&b8)) return false;
      next();
      return call_lib(b8, operand);
    case 0x70:
      next();
      if (var_index(operand)) store_var(operand, op_step(f->vars[operand], 1));
      return true;
    case 0x80: return jump(std::int64_t{c.pc} + operand);
    case 0xA0: return jump(std::int64_t{start} - operand);
    case 0xC0: {
      const bool t = popped_true();
      return jump(t ? c.pc : std::int64_t{c.pc} + operand);
    }
    case 0xE0: next(); load_var(operand); return true;
    // Bytes without a case, such as 0x78-0x7F, end the script with an error.
    default:
      ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
      return false;
  }
}

}  // namespace

namespace {

bool is_letter(Ucs2Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(Ucs2Char c) { return c >= '0' && c <= '9'; }

int hex_value(Ucs2Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape after a backslash in a quoted argument; false for one that is not allowed.
bool escape(const Ucs2Char* text, std::uint32_t length, std::uint32_t* i, Ucs2Char* out) {
  if (*i >= length) return false;
  // *i moves past all that is read, so the caller continues right behind the escape.
  const Ucs2Char c = text[(*i)++];
  switch (c) {
    case '"': case '\'': case '/': case '\\': *out = c; return true;
    case 'b': *out = 8; return true;
    case 'f': *out = 12; return true;
    case 'n': *out = 10; return true;
    case 'r': *out = 13; return true;
    case 't': *out = 9; return true;
    case 'u':
    case 'x': {
      std::uint32_t code = 0;
      // Exactly four hex digits after u and two after x: \x41 is 4 * 16 + 1 = 65. Fewer digits, or
      // the end of the text, fail.
      for (std::uint32_t k = 0; k < (c == 'u' ? 4u : 2u); ++k) {
        const int h = *i < length ? hex_value(text[(*i)++]) : -1;
        if (h < 0) return false;
        code = code * 16 + static_cast<std::uint32_t>(h);
      }
      *out = static_cast<Ucs2Char>(code);
      return true;
    }
    default: {
      if (c < '0' || c > '7') return false;
      std::uint32_t code = c - '0';
      // Octal takes up to three digits when the first is 0-3 and otherwise two, so the value never
      // passes 255: \101 is 64 + 0 + 1 = 65, while \477 reads \47 = 39 and leaves the last 7 as
      // text.
      const std::uint32_t most = c <= '3' ? 3 : 2;
      for (std::uint32_t k = 1; k < most && *i < length && text[*i] >= '0' && text[*i] <= '7'; ++k)
        code = code * 8 + (text[(*i)++] - '0');
      *out = static_cast<Ucs2Char>(code);
      return true;
    }
  }
}

// One argument literal of a call's fragment at text[*at]; false when it does not parse.
bool parse_literal(const Ucs2Char* text, std::uint32_t length, std::uint32_t* at, ScriptValue* out) {
  std::uint32_t i = *at;
  while (i < length && uc_is_space(text[i])) ++i;
  static const struct {
    const char* word;
    ScriptValue value;
  } kWords[] = {{"invalid", SCRIPT_INVALID}, {"true", SCRIPT_TRUE}, {"false", SCRIPT_FALSE}};
  // Matches the word alone and not what follows it; in "truex" the leftover x makes start_call's
  // separator check fail.
  for (const auto& w : kWords) {
    const auto n = static_cast<std::uint32_t>(std::strlen(w.word));
    bool match = i + n <= length;
    for (std::uint32_t k = 0; match && k < n; ++k) match = text[i + k] == static_cast<Ucs2Char>(w.word[k]);
    if (match) {
      *out = w.value;
      *at = i + n;
      return true;
    }
  }
  if (i < length && (text[i] == '"' || text[i] == '\'')) {
    const Ucs2Char quote = text[i++];
    // Large enough for any literal, because each unit written uses up at least one unit of the
    // input and an escape at least two.
    auto* buffer = static_cast<Ucs2Char*>(os_mem_alloc_nowait((length + 1) * sizeof(Ucs2Char)));
    if (buffer == nullptr) {
      ScriptMachine_SetError(SCRIPT_ERR_MEMORY);
      return false;
    }
    std::uint32_t n = 0;
    bool closed = false, ok = true;
    while (ok && i < length) {
      const Ucs2Char c = text[i++];
      if (c == quote) {
        closed = true;
        break;
      }
      if (c == '\\')
        ok = escape(text, length, &i, &buffer[n++]);
      else
        buffer[n++] = c;
    }
    if (closed && ok) *out = ScriptValue_FromString(buffer, n);
    os_mem_free(buffer);
    *at = i;
    // The last test catches a string value that could not be made. The word invalid never gets
    // here, as it returned above.
    return closed && ok && *out != SCRIPT_INVALID;
  }
  // Numbers run to the next comma or closing parenthesis. The integer parse goes first, so a float
  // is made only from text that is no integer.
  std::uint32_t end = i;
  while (end < length && text[end] != ',' && text[end] != ')') ++end;
  std::int32_t v = 0;
  float f = 0;
  if (script_parse_int(text + i, end - i, &v))
    *out = ScriptValue_FromInt(v);
  else if (script_parse_float(text + i, end - i, &f))
    *out = ScriptValue_FromFloat(f);
  else
    return false;
  *at = end;
  return true;
}

// Finds the fragment's function and fills the first frame's arguments; false with the error.
bool start_call(const Ucs2Char* unit_url, const Ucs2Char* referer) {
  // The fragment has the form of a call. With go(5,'x') the name ends at index 2, the first
  // literal is read from 3 and stops at the comma at 4, and the second is read from 5 and stops at
  // the parenthesis at 8.
  Ucs2Char* fragment = url_fragment(unit_url);
  const std::uint32_t length = fragment ? ucs2_strlen(fragment) : 0;
  std::uint32_t at = 0;
  if (length > 0 && is_letter(fragment[0]))
    while (at < length && (is_letter(fragment[at]) || is_digit(fragment[at]) || fragment[at] == '_')) ++at;
  const int f = at > 0 && at < length && fragment[at] == '(' ? script_function_find(fragment, at) : -1;
  if (f < 0) {
    os_mem_free(fragment);
    ScriptMachine_SetError(SCRIPT_ERR_NO_FUNCTION);
    return false;
  }
  // Pushed before the arguments are parsed so that they go directly into its slots; if a later one
  // fails, the reset frees those already stored. The two copies are taken over by frame_push even
  // when it fails.
  if (!frame_push(static_cast<std::uint32_t>(f), copy_text(unit_url), copy_text(referer))) {
    os_mem_free(fragment);
    return false;
  }
  Frame* frame = top();
  const std::uint32_t argc = script_function(static_cast<std::uint32_t>(f))->arguments;
  ++at;  // the '('
  auto skip = [&] {
    while (at < length && uc_is_space(fragment[at])) ++at;
  };
  bool ok = true;
  // Without parameters the loop below does not run, so the closing parenthesis is checked here.
  if (argc == 0) {
    skip();
    ok = at < length && fragment[at] == ')';
  }
  for (std::uint32_t i = 0; ok && i < argc; ++i) {
    ScriptValue v = SCRIPT_NO_VALUE;
    ok = parse_literal(fragment, length, &at, &v);
    if (!ok) break;
    frame->vars[i] = v;
    skip();
    // A comma is required between arguments and the parenthesis after the last, so a count that
    // differs from the function's fails.
    ok = at < length && fragment[at] == (i + 1 < argc ? ',' : ')');
    ++at;
  }
  os_mem_free(fragment);
  // Has no effect when parse_literal already recorded a memory error, since the first error stays.
  if (!ok) ScriptMachine_SetError(SCRIPT_ERR_ARGUMENTS);
  return ok;
}

// After false the machine has been finished and reset, so callers must return at once without
// touching frames or the pending call.
bool load_or_fail(WbxmlReader* reader, const Ucs2Char* referer, const Ucs2Char* unit_url) {
  if (reader != nullptr && ScriptUnit_Load(reader, referer, unit_url)) return true;
  ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
  ScriptMachine_Finish(ScriptMachine_Error());
  return false;
}

}  // namespace

void ScriptMachine_SetHost(const ScriptHost& host) { g_m.host = host; }
const ScriptHost& ScriptMachine_Host() { return g_m.host; }

// Frees all that a script owns and goes idle without telling the host. The host callbacks stay set
// for the next script.
void ScriptMachine_Reset() {
  while (g_m.depth > 0) ScriptValue_Free(g_m.stack[--g_m.depth]);
  while (g_m.frame_count > 0) frame_free(g_m.frames[--g_m.frame_count]);
  ScriptUnit_Clear();
  pending_clear();
  os_mem_free(g_m.abort_message);
  g_m.abort_message = nullptr;
  g_m.error = 0;
  g_m.expected_type = 0;
  g_m.state = SCRIPT_IDLE;
}

// Drops a script still in progress. unit_url and referer must not be pointers into the machine's
// own frames, as the reset frees those before they are read here.
void ScriptMachine_Start(const Ucs2Char* unit_url, WbxmlReader* reader, const Ucs2Char* referer) {
  ScriptMachine_Reset();
  g_m.state = SCRIPT_RUNNING;
  if (!load_or_fail(reader, referer, unit_url)) return;
  if (!start_call(unit_url, referer)) return ScriptMachine_Finish(g_m.error);
  ScriptMachine_Run();
}

void ScriptMachine_Run() {
  if (g_m.state == SCRIPT_IDLE || g_m.frame_count == 0) return;
  g_m.state = SCRIPT_RUNNING;
  std::uint32_t count = 0;
  while (g_m.error == 0) {
    // A long script gives way after SCRIPT_SLICE instructions. Nothing needs saving, as the frames
    // hold the counters; the host is asked to call ScriptMachine_Continue.
    if (count == SCRIPT_SLICE) {
      g_m.state = SCRIPT_SLICE_ENDED;
      if (g_m.host.continue_request) g_m.host.continue_request();
      return;
    }
    ++count;
    const bool go_on = step();
    // A step may itself have finished the script, which leaves the machine idle. A stop without an
    // error in any other state means that an answer is awaited.
    if (g_m.state == SCRIPT_IDLE || !go_on) break;
  }
  if (g_m.error != 0 && g_m.state != SCRIPT_IDLE) ScriptMachine_Finish(g_m.error);
}

void ScriptMachine_Continue() {
  // A continue that arrives after a stop or a new start finds another state and does nothing.
  if (g_m.state == SCRIPT_SLICE_ENDED) ScriptMachine_Run();
}

void ScriptMachine_UnitArrived(WbxmlReader* reader) {
  if (g_m.state == SCRIPT_WAIT_UNIT && g_m.pending.set && top() != nullptr) {
    // Loaded under the URL that was asked for; a null reader counts as a failed load.
    if (!load_or_fail(reader, top()->referer, g_m.pending.url)) return;
    const int f = script_function_find(g_m.pending.name, g_m.pending.length);
    if (f < 0) return ScriptMachine_Finish(SCRIPT_ERR_NO_FUNCTION);
    // The count must be right before frame_push, which pops as many operands as the function
    // declares. A mismatch would take the caller's operands or leave some behind.
    if (script_function(static_cast<std::uint32_t>(f))->arguments != g_m.pending.argc)
      return ScriptMachine_Finish(SCRIPT_ERR_ARGUMENTS);
    Ucs2Char* url = g_m.pending.url;
    // The frame takes this string over, so it is detached first; otherwise pending_clear would
    // free it.
    g_m.pending.url = nullptr;
    pending_clear();
    if (!frame_push(static_cast<std::uint32_t>(f), url, nullptr)) return ScriptMachine_Finish(g_m.error);
    return ScriptMachine_Run();
  }
  // Back in the caller's unit. Its frame was kept, so the loop simply goes on behind the call.
  if (g_m.state == SCRIPT_WAIT_CALLER && top() != nullptr) {
    if (!load_or_fail(reader, top()->referer, top()->unit_url)) return;
    ScriptMachine_Run();
  }
}

void ScriptMachine_UnitFailed() {
  if (g_m.state != SCRIPT_WAIT_UNIT && g_m.state != SCRIPT_WAIT_CALLER) return;
  ScriptMachine_SetError(SCRIPT_ERR_VERIFY);
  ScriptMachine_Finish(g_m.error);
}

// Takes over result, and frees it when no script is there to receive it. An asynchronous library
// call leaves the state at running, so that is what is expected here.
void ScriptMachine_Reply(ScriptValue result) {
  if (g_m.state != SCRIPT_RUNNING || g_m.frame_count == 0) return ScriptValue_Free(result);
  if (g_m.error != 0) {
    ScriptValue_Free(result);
    return ScriptMachine_Finish(g_m.error);
  }
  ScriptMachine_PushOwned(result);
  ScriptMachine_Run();
}

bool ScriptMachine_StringArrived(std::uint8_t status, std::uint32_t content_type, const Ucs2Char* text,
                                 std::uint32_t length) {
  // An arrival nobody waits for is ignored and reported as handled.
  if (g_m.state != SCRIPT_WAIT_STRING) return true;
  ScriptValue result = SCRIPT_INVALID;
  // Failure codes become the matching HTTP number, which the script receives as an integer: 0x44
  // gives 404 and 0x60 gives 500.
  if ((status >= 0x40 && status <= 0x4F) || (status >= 0x60 && status <= 0x6F)) {
    result = ScriptValue_FromInt(status >= 0x60 ? 500 + (status - 0x60) : 400 + (status - 0x40));
  } else if (g_m.expected_type == SCRIPT_ANY_TEXT || g_m.expected_type == content_type) {
    // For a type outside 1-9 the machine is reset, neither host callback is called, and false is
    // returned.
    if (content_type < 1 || content_type > 9) {
      ScriptMachine_Reset();
      return false;
    }
    result = ScriptValue_FromString(text, length);
  } else {
    // 406 is HTTP's "Not Acceptable": the content came, but its type is not the one asked for.
    result = ScriptValue_FromInt(406);
  }
  // Needed before the reply, which drops results in any state but running.
  g_m.state = SCRIPT_RUNNING;
  ScriptMachine_Reply(result);
  return true;
}

void ScriptMachine_ConfirmAnswered(std::uint8_t dialog_result) {
  ScriptMachine_Reply(ScriptValue_FromBool(dialog_result == 1 || dialog_result == 2));
}

void ScriptMachine_Stop() { ScriptMachine_Reset(); }

// For values that stay with their holder: the stack gets its own copy, and on overflow v is left
// as it was.
void ScriptMachine_Push(ScriptValue v) {
  if (g_m.depth == SCRIPT_STACK_MAX) return ScriptMachine_SetError(SCRIPT_ERR_OVERFLOW);
  g_m.stack[g_m.depth++] = ScriptValue_Copy(v);
}

// For fresh results: v belongs to the stack from here on and is freed when there is no room, so
// the caller must not use it again.
void ScriptMachine_PushOwned(ScriptValue v) {
  if (g_m.depth == SCRIPT_STACK_MAX) {
    ScriptValue_Free(v);
    return ScriptMachine_SetError(SCRIPT_ERR_OVERFLOW);
  }
  g_m.stack[g_m.depth++] = v;
}

// Ownership passes to the caller, who must free or store the value. An empty stack gives
// SCRIPT_INVALID, so an instruction can complete normally before the loop stops at the error.
ScriptValue ScriptMachine_Pop() {
  if (g_m.depth == 0) {
    ScriptMachine_SetError(SCRIPT_ERR_UNDERFLOW);
    return SCRIPT_INVALID;
  }
  return g_m.stack[--g_m.depth];
}

void ScriptMachine_SetError(std::uint8_t code) {
  // Later errors are often results of the first, so only that one is kept for the report.
  if (g_m.error == 0) g_m.error = code;
}
std::uint8_t ScriptMachine_Error() { return g_m.error; }
std::uint8_t ScriptMachine_State() { return g_m.state; }
void ScriptMachine_SetState(std::uint8_t state) { g_m.state = state; }

void ScriptMachine_SetAbortMessage(const Ucs2Char* text, std::uint32_t length) {
  // The first message wins, and it is a copy owned by the machine until the finish hands it on.
  if (g_m.abort_message == nullptr) g_m.abort_message = copy_text(text, length);
}

void ScriptMachine_SetExpectedType(std::uint32_t content_type) { g_m.expected_type = content_type; }

// The host table is copied and the message taken out first, because the reset frees the message
// and a callback may start the next script. The message can be null and is freed after the
// callback, so a host that wants to keep it must copy it.
void ScriptMachine_Finish(std::uint8_t code) {
  const ScriptHost host = g_m.host;
  Ucs2Char* message = g_m.abort_message;
  g_m.abort_message = nullptr;
  ScriptMachine_Reset();
  if (code == 0 || code == SCRIPT_ERR_EXIT || code == SCRIPT_ERR_ABORT) {
    if (host.finished) host.finished(code, message);
  } else if (host.error) {
    host.error(code);
  }
  os_mem_free(message);
}

// Drops the calls but leaves operands, error and state as they are. Without frames
// ScriptMachine_Run returns at once and a reply is just freed.
void ScriptMachine_DropFrames() {
  while (g_m.frame_count > 0) frame_free(g_m.frames[--g_m.frame_count]);
}

// The pointer belongs to the frame and is valid only until that frame is freed; null when nothing
// runs.
const Ucs2Char* ScriptMachine_UnitUrl() { return top() ? top()->unit_url : nullptr; }
const Ucs2Char* ScriptMachine_Referer() { return top() ? top()->referer : nullptr; }
// Taken from the bottom frame, so it stays the referer given at the start even inside units called
// later.
const Ucs2Char* ScriptMachine_StartReferer() { return g_m.frame_count ? g_m.frames[0].referer : nullptr; }
std::uint32_t ScriptMachine_Depth() { return g_m.depth; }
std::uint32_t ScriptMachine_Frames() { return g_m.frame_count; }
