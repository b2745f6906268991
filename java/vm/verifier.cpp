// The type check every method passes at link time, after the code check: a data-flow pass
// over the instructions that gives each stack and local slot a type (int, long, reference
// of a known or unknown class, return address) and refuses code whose operands do not fit
// what an instruction, a method descriptor, a field or the method's return type takes.
//
// References are checked as far as the class file alone tells: null, arrays of their element
// type, classes by name. Whether one class is a subclass of another needs the classes
// loaded; the interpreter checks that (and every tag) when the code runs, so a reference the
// check cannot judge passes here. Subroutines (jsr) are taken to leave the stack as it was:
// code that does otherwise is still caught by the interpreter's checks.
#include <deque>

#include "java/vm/vm_internal.h"

namespace jvm {
namespace {

enum Kind : uint8_t { K_TOP = 0, K_INT, K_LONG, K_LONG2, K_REF, K_RET };

// A hostile method can ask for a state of 16k slots at each of 64k instructions, and for
// every instruction to be checked again against each of 64k handlers: the check gives up
// with a VerifyError past these (real methods stay far below them).
constexpr std::size_t kMaxStoredSlots = 4u << 20;  // slots of the states kept, all instructions
constexpr std::size_t kMaxWork = 32u << 20;        // slots merged and handlers looked at

// A reference's class is an index into the method's table of names: 0 any class (not
// known here), 1 the null type, then names as in a class constant ("[I", "java/lang/String").
constexpr uint32_t kAnyRef = 0, kNullRef = 1;

struct Type {
  Kind kind = K_TOP;
  uint32_t ref = 0;  // the class (K_REF) or the subroutine's start (K_RET)
  bool operator==(const Type& o) const { return kind == o.kind && ref == o.ref; }
};

struct State {
  std::vector<Type> locals;
  std::vector<Type> stack;
};

class Checker {
 public:
  Checker(const Class* c, const Method* m, std::string* err) : c_(c), m_(m), err_(err) {
    names_ = {"", "null"};
  }

  bool run();

 private:
  const Class* c_;
  const Method* m_;
  std::string* err_;
  std::vector<std::string> names_;
  std::vector<State> in_;
  std::vector<uint8_t> seen_, queued_;
  std::deque<uint32_t> work_;
  uint32_t pc_ = 0;
  std::size_t stored_ = 0, work_done_ = 0;

  bool fail(const char* what) {
    *err_ = std::string("java/lang/VerifyError: ") + what + " at " + std::to_string(pc_) + " in " +
            c_->name + "." + m_->name + m_->desc;
    return false;
  }

  uint32_t name_id(const std::string& n) {
    for (uint32_t i = 2; i < names_.size(); i++)
      if (names_[i] == n) return i;
    names_.push_back(n);
    return static_cast<uint32_t>(names_.size() - 1);
  }
  Type ref_of(const std::string& class_name) { return {K_REF, name_id(class_name)}; }

  // The type of a field descriptor at d[i] (advances i); 'V' gives K_TOP.
  Type field_type(const std::string& d, std::size_t& i) {
    std::size_t start = i;
    while (i < d.size() && d[i] == '[') i++;
    if (i >= d.size()) return {};
    char ch = d[i++];
    if (ch == 'L') {
      std::size_t end = d.find(';', i);
      if (end == std::string::npos) return {};
      i = end + 1;
      if (d[start] == '[') return ref_of(d.substr(start, i - start));
      return ref_of(d.substr(start + 1, end - start - 1));
    }
    if (d[start] == '[') return ref_of(d.substr(start, i - start));
    if (ch == 'J') return {K_LONG, 0};
    if (ch == 'V') return {};
    return {K_INT, 0};
  }

  const std::string& utf(uint32_t i) const { return c_->cp[i].utf8; }
  const std::string& class_name(uint32_t cls_index) const { return utf(c_->cp[cls_index].a); }
  const std::string& member_desc(uint32_t idx) const { return utf(c_->cp[c_->cp[idx].b].b); }
  const std::string& member_name(uint32_t idx) const { return utf(c_->cp[c_->cp[idx].b].a); }
  const std::string& member_class(uint32_t idx) const { return class_name(c_->cp[idx].a); }

  // Whether a reference of class `have` may stand where `want` is taken, as far as names
  // tell without the classes themselves.
  bool fits(uint32_t have, const std::string& want) const {
    if (have == kAnyRef || have == kNullRef) return true;
    return fits_name(names_[have], want);
  }
  static bool fits_name(const std::string& have, const std::string& want) {
    if (want == "java/lang/Object" || have == want) return true;
    bool ha = have[0] == '[', wa = want[0] == '[';
    if (ha != wa) return false;  // an array is no instance of a class other than Object, nor the reverse
    if (!ha) return true;        // two classes: the interpreter judges
    char he = have[1], we = want[1];
    if (he == '[' || he == 'L' || we == '[' || we == 'L') {
      if ((he == '[' || he == 'L') != (we == '[' || we == 'L')) return false;
      auto elem = [](const std::string& a) { return a[1] == 'L' ? a.substr(2, a.size() - 3) : a.substr(1); };
      return fits_name(elem(have), elem(want));
    }
    return he == we;
  }

  // The element type an array reference gives, for aaload.
  Type element_of(uint32_t arr) {
    if (arr == kAnyRef || arr == kNullRef) return {K_REF, kAnyRef};
    const std::string n = names_[arr];
    if (n.size() < 2 || n[0] != '[') return {K_REF, kAnyRef};
    std::size_t i = 1;
    return field_type(n, i);
  }

  bool merge_into(uint32_t at, const State& s);
  bool step(State& s, uint32_t pc, std::vector<uint32_t>* next);
};

Type merge_type(const Type& a, const Type& b) {
  if (a == b) return a;
  if (a.kind == K_REF && b.kind == K_REF) {
    if (a.ref == kNullRef) return b;
    if (b.ref == kNullRef) return a;
    return {K_REF, kAnyRef};
  }
  return {};
}

bool Checker::merge_into(uint32_t at, const State& s) {
  work_done_ += s.locals.size() + s.stack.size();
  if (work_done_ > kMaxWork) return fail("method too complex to check");
  if (!seen_[at]) {
    stored_ += s.locals.size() + s.stack.size();
    if (stored_ > kMaxStoredSlots) return fail("method too large to check");
    seen_[at] = 1;
    in_[at] = s;
  } else {
    State& d = in_[at];
    if (d.stack.size() != s.stack.size()) {
      pc_ = at;
      return fail("inconsistent operand stack");
    }
    bool changed = false;
    for (std::size_t i = 0; i < d.stack.size(); i++) {
      Type t = merge_type(d.stack[i], s.stack[i]);
      if (t.kind == K_TOP && d.stack[i].kind != K_TOP) {
        pc_ = at;
        return fail("inconsistent operand stack");
      }
      if (!(t == d.stack[i])) d.stack[i] = t, changed = true;
    }
    for (std::size_t i = 0; i < d.locals.size(); i++) {
      Type t = merge_type(d.locals[i], s.locals[i]);
      if (!(t == d.locals[i])) d.locals[i] = t, changed = true;
    }
    if (!changed) return true;
  }
  if (!queued_[at]) {
    queued_[at] = 1;
    work_.push_back(at);
  }
  return true;
}

bool Checker::run() {
  const uint32_t n = static_cast<uint32_t>(m_->code.size());
  in_.assign(n, State{});
  seen_.assign(n, 0);
  queued_.assign(n, 0);
  State start;
  start.locals.assign(m_->max_locals, Type{});
  std::size_t k = 0;
  if (!(m_->flags & ACC_STATIC)) start.locals[k++] = ref_of(c_->name);
  const std::string& d = m_->desc;
  for (std::size_t i = 1; i < d.size() && d[i] != ')';) {
    Type t = field_type(d, i);
    start.locals[k++] = t;
    if (t.kind == K_LONG) start.locals[k++] = {K_LONG2, 0};
  }
  if (!merge_into(0, start)) return false;
  std::vector<uint32_t> next;
  while (!work_.empty()) {
    uint32_t pc = work_.front();
    work_.pop_front();
    queued_[pc] = 0;
    State s = in_[pc];
    pc_ = pc;
    // Whatever this instruction throws goes to the handlers that cover it.
    work_done_ += m_->handlers.size();
    State hs;
    for (const Handler& h : m_->handlers) {
      if (pc < h.start || pc >= h.end) continue;
      if (m_->max_stack < 1) return fail("operand stack out of bounds");
      if (hs.stack.empty()) hs.locals = s.locals;
      hs.stack = {h.type ? ref_of(class_name(h.type)) : ref_of("java/lang/Throwable")};
      if (!merge_into(h.pc, hs)) return false;
    }
    next.clear();
    pc_ = pc;
    if (!step(s, pc, &next)) return false;
    for (uint32_t to : next)
      if (!merge_into(to, s)) return false;
  }
  return true;
}

inline int32_t s2(const uint8_t* p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }
inline uint32_t u2(const uint8_t* p) { return (p[0] << 8) | p[1]; }
inline int32_t s4(const uint8_t* p) {
  return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// Runs one instruction on s; next gets where control goes with the state s leaves (the
// instruction after it unless the instruction says otherwise).
bool Checker::step(State& s, uint32_t pc, std::vector<uint32_t>* next) {
  const uint8_t* code = m_->code.data();
  const uint8_t op = code[pc];
  std::vector<Type>& st = s.stack;
  std::vector<Type>& lo = s.locals;
  const Type kI{K_INT, 0};
  auto push = [&](Type t) {
    if (t.kind == K_LONG) {
      if (st.size() + 2 > m_->max_stack) return false;
      st.push_back(t);
      st.push_back({K_LONG2, 0});
      return true;
    }
    if (st.size() + 1 > m_->max_stack) return false;
    st.push_back(t);
    return true;
  };
  bool under = false, bad = false;
  // Pops one value of the kind (a long as its two slots); a wrong one marks the instruction bad.
  auto pop = [&](Kind k) -> Type {
    std::size_t w = k == K_LONG ? 2 : 1;
    if (st.size() < w) {
      under = true;
      return {};
    }
    Type t = st[st.size() - w];
    if (k == K_LONG ? !(t.kind == K_LONG && st.back().kind == K_LONG2) : t.kind != k) bad = true;
    st.resize(st.size() - w);
    return t;
  };
  auto pop_ref = [&](const std::string& want) {
    Type t = pop(K_REF);
    if (!bad && !under && !want.empty() && !fits(t.ref, want)) bad = true;
    return t;
  };
  // Pops a value of a descriptor's type.
  auto pop_as = [&](const Type& want) {
    if (want.kind == K_REF) return pop_ref(names_[want.ref]);
    return pop(want.kind);
  };
  auto verdict = [&]() {
    if (under) return fail("operand stack out of bounds");
    if (bad) return fail("bad operand");
    return true;
  };
  auto load = [&](uint32_t k, Kind kind) {
    if (kind == K_LONG) {
      if (!(lo[k].kind == K_LONG && lo[k + 1].kind == K_LONG2)) bad = true;
      return push({K_LONG, 0});
    }
    if (lo[k].kind != kind) bad = true;
    return push(lo[k]);
  };
  auto store = [&](uint32_t k, Type t) {
    // A store over half of a long leaves the other half unusable.
    if (lo[k].kind == K_LONG2 && k > 0) lo[k - 1] = {};
    if (lo[k].kind == K_LONG && k + 1 < lo.size()) lo[k + 1] = {};
    lo[k] = t;
    if (t.kind == K_LONG) {
      if (k + 2 < lo.size() && lo[k + 2].kind == K_LONG2) lo[k + 2] = {};
      lo[k + 1] = {K_LONG2, 0};
    }
  };
  auto store_top = [&](uint32_t k, Kind kind) {
    if (kind == K_REF) {
      // astore takes a reference or a return address.
      if (st.empty()) return under = true, void();
      Type t = st.back();
      if (t.kind != K_REF && t.kind != K_RET) bad = true;
      st.pop_back();
      store(k, t);
      return;
    }
    Type t = pop(kind);
    if (!bad && !under) store(k, kind == K_LONG ? Type{K_LONG, 0} : t);
  };
  // The stack operations move slots as groups: no group boundary may split a long.
  auto splits = [&](std::size_t depth) {
    if (depth > st.size()) return under = true;
    std::size_t at = st.size() - depth;
    return at < st.size() && st[at].kind == K_LONG2;
  };
  uint32_t len = 0;
  bool falls = true;
  switch (op) {
    case 0x00: break;
    case 0x01: if (!push({K_REF, kNullRef})) under = true; break;
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x10: case 0x11:
      if (!push(kI)) under = true;
      break;
    case 0x09: case 0x0a: case 0x14: if (!push({K_LONG, 0})) under = true; break;
    case 0x12: case 0x13: {
      uint32_t idx = op == 0x12 ? code[pc + 1] : u2(code + pc + 1);
      uint8_t tag = c_->cp[idx].tag;
      Type t = tag == CP_INTEGER ? kI : tag == CP_STRING ? ref_of("java/lang/String") : ref_of("java/lang/Class");
      if (!push(t)) under = true;
      break;
    }
    case 0x15: if (!load(code[pc + 1], K_INT)) under = true; break;
    case 0x16: if (!load(code[pc + 1], K_LONG)) under = true; break;
    case 0x19: if (!load(code[pc + 1], K_REF)) under = true; break;
    case 0x1a: case 0x1b: case 0x1c: case 0x1d: if (!load(op - 0x1a, K_INT)) under = true; break;
    case 0x1e: case 0x1f: case 0x20: case 0x21: if (!load(op - 0x1e, K_LONG)) under = true; break;
    case 0x2a: case 0x2b: case 0x2c: case 0x2d: if (!load(op - 0x2a, K_REF)) under = true; break;
    // array loads
    case 0x2e: case 0x2f: case 0x32: case 0x33: case 0x34: case 0x35: {
      pop(K_INT);
      static const char* const kArr[] = {"[I", "[J", nullptr, nullptr, "[Ljava/lang/Object;", "[B", "[C", "[S"};
      Type a = pop(K_REF);
      if (bad || under) break;
      Type r = kI;
      if (op == 0x32) {
        if (a.ref != kAnyRef && a.ref != kNullRef && !fits(a.ref, "[Ljava/lang/Object;")) bad = true;
        r = element_of(a.ref);
      } else if (op == 0x33) {
        if (!fits(a.ref, "[B") && !fits(a.ref, "[Z")) bad = true;
      } else {
        if (!fits(a.ref, kArr[op - 0x2e])) bad = true;
        if (op == 0x2f) r = {K_LONG, 0};
      }
      if (!push(r)) under = true;
      break;
    }
    case 0x36: store_top(code[pc + 1], K_INT); break;
    case 0x37: store_top(code[pc + 1], K_LONG); break;
    case 0x3a: store_top(code[pc + 1], K_REF); break;
    case 0x3b: case 0x3c: case 0x3d: case 0x3e: store_top(op - 0x3b, K_INT); break;
    case 0x3f: case 0x40: case 0x41: case 0x42: store_top(op - 0x3f, K_LONG); break;
    case 0x4b: case 0x4c: case 0x4d: case 0x4e: store_top(op - 0x4b, K_REF); break;
    // array stores
    case 0x4f: case 0x50: case 0x53: case 0x54: case 0x55: case 0x56: {
      if (op == 0x50) pop(K_LONG);
      else pop(op == 0x53 ? K_REF : K_INT);
      pop(K_INT);
      Type a = pop(K_REF);
      if (bad || under) break;
      static const char* const kArr[] = {"[I", "[J", nullptr, nullptr, "[Ljava/lang/Object;", "[B", "[C", "[S"};
      if (op == 0x54) {
        if (!fits(a.ref, "[B") && !fits(a.ref, "[Z")) bad = true;
      } else if (!fits(a.ref, kArr[op - 0x4f])) {
        bad = true;
      }
      break;
    }
    // stack
    case 0x57: if (splits(1) || st.empty()) bad = true; else st.pop_back(); break;
    case 0x58: if (splits(2)) bad = true; else st.resize(st.size() - 2); break;
    case 0x59: case 0x5a: case 0x5b: case 0x5c: case 0x5d: case 0x5e: {
      // dup, dup_x1, dup_x2, dup2, dup2_x1, dup2_x2: k slots copied below skip others.
      std::size_t k = op <= 0x5b ? 1 : 2;
      std::size_t skip = (op == 0x59 || op == 0x5c) ? 0 : (op == 0x5a || op == 0x5d) ? 1 : 2;
      if (st.size() < k + skip) { under = true; break; }
      if (splits(k) || (skip && splits(k + skip))) { bad = true; break; }
      if (st.size() + k > m_->max_stack) { under = true; break; }
      std::vector<Type> top(st.end() - static_cast<std::ptrdiff_t>(k), st.end());
      st.insert(st.end() - static_cast<std::ptrdiff_t>(k + skip), top.begin(), top.end());
      break;
    }
    case 0x5f:
      if (st.size() < 2) { under = true; break; }
      if (splits(1) || splits(2)) { bad = true; break; }
      std::swap(st[st.size() - 1], st[st.size() - 2]);
      break;
    // arithmetic
    case 0x60: case 0x64: case 0x68: case 0x6c: case 0x70: case 0x78: case 0x7a: case 0x7c: case 0x7e:
    case 0x80: case 0x82:
      pop(K_INT); pop(K_INT); if (!bad && !under) push(kI);
      break;
    case 0x61: case 0x65: case 0x69: case 0x6d: case 0x71: case 0x7f: case 0x81: case 0x83:
      pop(K_LONG); pop(K_LONG); if (!bad && !under) push({K_LONG, 0});
      break;
    case 0x79: case 0x7b: case 0x7d: pop(K_INT); pop(K_LONG); if (!bad && !under) push({K_LONG, 0}); break;
    case 0x74: case 0x91: case 0x92: case 0x93: pop(K_INT); if (!bad && !under) push(kI); break;
    case 0x75: pop(K_LONG); if (!bad && !under) push({K_LONG, 0}); break;
    case 0x84: if (lo[code[pc + 1]].kind != K_INT) bad = true; break;
    case 0x85: pop(K_INT); if (!bad && !under && !push({K_LONG, 0})) under = true; break;
    case 0x88: pop(K_LONG); if (!bad && !under) push(kI); break;
    case 0x94: pop(K_LONG); pop(K_LONG); if (!bad && !under) push(kI); break;
    // branches
    case 0x99: case 0x9a: case 0x9b: case 0x9c: case 0x9d: case 0x9e:
      pop(K_INT);
      next->push_back(static_cast<uint32_t>(pc + s2(code + pc + 1)));
      break;
    case 0x9f: case 0xa0: case 0xa1: case 0xa2: case 0xa3: case 0xa4:
      pop(K_INT); pop(K_INT);
      next->push_back(static_cast<uint32_t>(pc + s2(code + pc + 1)));
      break;
    case 0xa5: case 0xa6:
      pop(K_REF); pop(K_REF);
      next->push_back(static_cast<uint32_t>(pc + s2(code + pc + 1)));
      break;
    case 0xc6: case 0xc7:
      pop(K_REF);
      next->push_back(static_cast<uint32_t>(pc + s2(code + pc + 1)));
      break;
    case 0xa7: next->push_back(static_cast<uint32_t>(pc + s2(code + pc + 1))); falls = false; break;
    case 0xc8: next->push_back(static_cast<uint32_t>(pc + s4(code + pc + 1))); falls = false; break;
    case 0xa8: case 0xc9: {
      // The subroutine starts with its return address pushed; control comes back after the
      // jsr with the stack as it was.
      uint32_t to = static_cast<uint32_t>(pc + (op == 0xa8 ? s2(code + pc + 1) : s4(code + pc + 1)));
      State sub = s;
      if (sub.stack.size() + 1 > m_->max_stack) { under = true; break; }
      sub.stack.push_back({K_RET, to});
      if (!merge_into(to, sub)) return false;
      pc_ = pc;
      break;
    }
    case 0xa9: if (lo[code[pc + 1]].kind != K_RET) bad = true; falls = false; break;
    case 0xaa: case 0xab: {
      pop(K_INT);
      uint32_t q = (pc + 4) & ~3u;
      next->push_back(static_cast<uint32_t>(pc + s4(code + q)));
      if (op == 0xaa) {
        int64_t count = static_cast<int64_t>(s4(code + q + 8)) - s4(code + q + 4) + 1;
        for (int64_t i = 0; i < count; i++) next->push_back(static_cast<uint32_t>(pc + s4(code + q + 12 + i * 4)));
      } else {
        for (int32_t i = 0, np = s4(code + q + 4); i < np; i++)
          next->push_back(static_cast<uint32_t>(pc + s4(code + q + 12 + i * 8)));
      }
      falls = false;
      break;
    }
    // returns
    case 0xac: case 0xad: case 0xb0: case 0xb1: {
      char want = op == 0xac ? 'I' : op == 0xad ? 'J' : op == 0xb0 ? 'L' : 'V';
      if (want != m_->ret) bad = true;
      else if (op == 0xac) pop(K_INT);
      else if (op == 0xad) pop(K_LONG);
      else if (op == 0xb0) {
        std::size_t i = m_->desc.find(')') + 1;
        Type r = field_type(m_->desc, i);
        pop_as(r);
      }
      falls = false;
      break;
    }
    // fields
    case 0xb2: case 0xb3: case 0xb4: case 0xb5: {
      uint32_t idx = u2(code + pc + 1);
      std::size_t i = 0;
      Type ft = field_type(member_desc(idx), i);
      if (op == 0xb3 || op == 0xb5) pop_as(ft);
      if (op == 0xb4 || op == 0xb5) pop_ref(member_class(idx));
      if (!bad && !under && (op == 0xb2 || op == 0xb4) && !push(ft)) under = true;
      break;
    }
    // invocation
    case 0xb6: case 0xb7: case 0xb8: case 0xb9: {
      uint32_t idx = u2(code + pc + 1);
      const std::string& d = member_desc(idx);
      std::vector<Type> args;
      std::size_t i = 1;
      while (i < d.size() && d[i] != ')') args.push_back(field_type(d, i));
      for (std::size_t a = args.size(); a-- > 0 && !bad && !under;) pop_as(args[a]);
      if (op != 0xb8 && !bad && !under) {
        // A constructor runs on an object of its class; other methods on a subclass.
        pop_ref(member_class(idx));
      }
      if (op == 0xb9 && !bad && !under) {
        uint32_t slots = 1;
        for (const Type& t : args) slots += t.kind == K_LONG ? 2 : 1;
        if (code[pc + 3] != slots) return fail("bad interface reference");
      }
      if (member_name(idx) == "<init>" && op != 0xb7) bad = true;
      i++;
      Type r = field_type(d, i);
      if (!bad && !under && r.kind != K_TOP && !push(r)) under = true;
      break;
    }
    // objects
    case 0xbb: if (!push(ref_of(class_name(u2(code + pc + 1))))) under = true; break;
    case 0xbc: {
      static const char* const kArr[12] = {"", "", "", "", "[Z", "[C", "", "", "[B", "[S", "[I", "[J"};
      pop(K_INT);
      if (!bad && !under) push(ref_of(kArr[code[pc + 1]]));
      break;
    }
    case 0xbd: {
      pop(K_INT);
      const std::string& e = class_name(u2(code + pc + 1));
      if (!bad && !under) push(ref_of(e[0] == '[' ? "[" + e : "[L" + e + ";"));
      break;
    }
    case 0xc5: {
      const std::string& a = class_name(u2(code + pc + 1));
      uint32_t dims = code[pc + 3], have = 0;
      while (have < a.size() && a[have] == '[') have++;
      if (dims > have) { bad = true; break; }
      for (uint32_t k = 0; k < dims && !bad && !under; k++) pop(K_INT);
      if (!bad && !under) push(ref_of(a));
      break;
    }
    case 0xbe: {
      Type a = pop(K_REF);
      if (!bad && !under && a.ref != kAnyRef && a.ref != kNullRef && names_[a.ref][0] != '[') bad = true;
      if (!bad && !under) push(kI);
      break;
    }
    case 0xbf: {
      Type e = pop(K_REF);
      if (!bad && !under && e.ref > kNullRef && names_[e.ref][0] == '[') bad = true;
      falls = false;
      break;
    }
    case 0xc0: pop(K_REF); if (!bad && !under) push(ref_of(class_name(u2(code + pc + 1)))); break;
    case 0xc1: pop(K_REF); if (!bad && !under) push(kI); break;
    case 0xc2: case 0xc3: pop(K_REF); break;
    case 0xc4: {
      uint8_t w = code[pc + 1];
      uint32_t k = u2(code + pc + 2);
      switch (w) {
        case 0x15: if (!load(k, K_INT)) under = true; break;
        case 0x16: if (!load(k, K_LONG)) under = true; break;
        case 0x19: if (!load(k, K_REF)) under = true; break;
        case 0x36: store_top(k, K_INT); break;
        case 0x37: store_top(k, K_LONG); break;
        case 0x3a: store_top(k, K_REF); break;
        case 0x84: if (lo[k].kind != K_INT) bad = true; break;
        case 0xa9: if (lo[k].kind != K_RET) bad = true; falls = false; break;
        default: bad = true; break;
      }
      len = w == 0x84 ? 6 : 4;
      break;
    }
    default:
      return fail("bad opcode");  // the code check lets none other through
  }
  if (!verdict()) return false;
  if (falls) {
    if (len == 0) {
      uint8_t l = 0;
      switch (op) {
        case 0x10: case 0x12: case 0x15: case 0x16: case 0x19: case 0x36: case 0x37: case 0x3a: case 0xa9: case 0xbc: l = 2; break;
        case 0x11: case 0x13: case 0x14: case 0x84: case 0xb2: case 0xb3: case 0xb4: case 0xb5: case 0xb6: case 0xb7:
        case 0xb8: case 0xbb: case 0xbd: case 0xc0: case 0xc1: case 0xa8: l = 3; break;
        case 0xb9: case 0xc8: case 0xc9: l = 5; break;
        case 0xc5: l = 4; break;
        default: l = (op >= 0x99 && op <= 0xa7) || op == 0xc6 || op == 0xc7 ? 3 : 1; break;
      }
      len = l;
    }
    if (pc + len >= m_->code.size()) return fail("code runs off its end");
    next->push_back(pc + len);
  }
  return true;
}

}  // namespace

bool verify_types(const Class* c, const Method* m, std::string* err) {
  Checker k(c, m, err);
  return k.run();
}

}  // namespace jvm
