// Class files: a bounded parser, the code check every method passes before it can run,
// and loading with linking (fields, vtable, natives).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "java/vm/vm_internal.h"

namespace jvm {
namespace {

const char kFormat[] = "java/lang/ClassFormatError: ";
const char kVerify[] = "java/lang/VerifyError: ";
const char kNoClass[] = "java/lang/NoClassDefFoundError: ";
// Classes being loaded at once (a class, its superclass, its superclass's...).
constexpr int kMaxLoadDepth = 64;

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool bad = false;
  bool need(std::size_t n) {
    if (bad || static_cast<std::size_t>(end - p) < n) {
      bad = true;
      return false;
    }
    return true;
  }
  uint32_t u1() { return need(1) ? *p++ : 0; }
  uint32_t u2() {
    if (!need(2)) return 0;
    uint32_t v = (p[0] << 8) | p[1];
    p += 2;
    return v;
  }
  uint32_t u4() {
    if (!need(4)) return 0;
    uint32_t v = (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    p += 4;
    return v;
  }
  void skip(std::size_t n) {
    if (need(n)) p += n;
  }
};

// Checks one field type at s[i]; advances i. Floating point is no CLDC 1.0 type.
bool field_type(const std::string& s, std::size_t& i, bool* fp) {
  int dims = 0;
  while (i < s.size() && s[i] == '[') {
    if (++dims > 255) return false;
    i++;
  }
  if (i >= s.size()) return false;
  char c = s[i++];
  switch (c) {
    case 'B': case 'C': case 'S': case 'Z': case 'I': case 'J': return true;
    case 'F': case 'D': *fp = true; return true;
    case 'L': {
      std::size_t start = i;
      while (i < s.size() && s[i] != ';') {
        if (s[i] == '.' || s[i] == '[') return false;
        i++;
      }
      if (i >= s.size() || i == start) return false;
      i++;
      return true;
    }
    default: return false;
  }
}

bool utf8_ok(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    uint8_t c = s[i];
    if (c == 0) return false;
    int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (int k = 1; k < n; k++)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

bool name_ok(const std::string& n) {
  if (n.empty() || n.size() > 1024) return false;
  for (char c : n)
    if (c == '.' || c == ';' || c == '[') return false;
  return true;
}

// Length of each opcode (0: no such opcode, 1 + operands; the switches and wide are 0xFF).
uint8_t op_length(uint8_t op) {
  if (op <= 0x0f) return 1;
  switch (op) {
    case 0x10: return 2;        // bipush
    case 0x11: return 3;        // sipush
    case 0x12: return 2;        // ldc
    case 0x13: case 0x14: return 3;
  }
  if (op >= 0x15 && op <= 0x19) return 2;
  if (op >= 0x1a && op <= 0x35) return 1;
  if (op >= 0x36 && op <= 0x3a) return 2;
  if (op >= 0x3b && op <= 0x83) return 1;
  if (op == 0x84) return 3;
  if (op >= 0x85 && op <= 0x98) return 1;
  if (op >= 0x99 && op <= 0xa8) return 3;
  if (op == 0xa9) return 2;
  if (op == 0xaa || op == 0xab || op == 0xc4) return 0xFF;
  if (op >= 0xac && op <= 0xb1) return 1;
  if (op >= 0xb2 && op <= 0xb8) return 3;
  if (op == 0xb9) return 5;
  if (op == 0xbb) return 3;
  if (op == 0xbc) return 2;
  if (op == 0xbd) return 3;
  if (op == 0xbe || op == 0xbf) return 1;
  if (op == 0xc0 || op == 0xc1) return 3;
  if (op == 0xc2 || op == 0xc3) return 1;
  if (op == 0xc5) return 4;
  if (op == 0xc6 || op == 0xc7) return 3;
  if (op == 0xc8 || op == 0xc9) return 5;
  return 0;
}

bool is_float_op(uint8_t op) {
  switch (op) {
    case 0x0b: case 0x0c: case 0x0d: case 0x0e: case 0x0f: case 0x17: case 0x18:
    case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
    case 0x30: case 0x31: case 0x38: case 0x39: case 0x43: case 0x44: case 0x45: case 0x46:
    case 0x47: case 0x48: case 0x49: case 0x4a: case 0x51: case 0x52: case 0x62: case 0x63:
    case 0x66: case 0x67: case 0x6a: case 0x6b: case 0x6e: case 0x6f: case 0x72: case 0x73:
    case 0x76: case 0x77: case 0x86: case 0x87: case 0x89: case 0x8a: case 0x8b: case 0x8c:
    case 0x8d: case 0x8e: case 0x8f: case 0x90: case 0x95: case 0x96: case 0x97: case 0x98:
    case 0xae: case 0xaf:
      return true;
  }
  return false;
}

int32_t s4(const uint8_t* p) {
  return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) |
                              p[3]);
}

// Every instruction is whole and known, every index in range and of the right kind, every
// branch lands on an instruction and the code cannot run off its end. The interpreter
// relies on this and checks only what depends on run-time values (stack, tags, objects).
bool check_code(const Class* c, Method* m, uint32_t stack_slots, std::string* err) {
  const std::vector<uint8_t>& code = m->code;
  const uint32_t n = static_cast<uint32_t>(code.size());
  std::vector<uint8_t> start(n + 1, 0);
  std::vector<uint32_t> targets;
  auto fail = [&](const char* what, uint32_t pc) {
    *err = std::string(kVerify) + what + " at " + std::to_string(pc) + " in " + c->name + "." +
           m->name + m->desc;
    return false;
  };
  auto cp_is = [&](uint32_t i, std::initializer_list<uint8_t> tags) {
    if (i == 0 || i >= c->cp.size()) return false;
    for (uint8_t t : tags)
      if (c->cp[i].tag == t) return true;
    return false;
  };
  auto local_ok = [&](uint32_t i, uint32_t width) { return i + width <= m->max_locals; };
  // A frame larger than a whole thread stack could never be pushed.
  if (static_cast<uint32_t>(m->max_locals) + m->max_stack > stack_slots)
    return fail("frame larger than a thread stack", 0);
  uint32_t pc = 0;
  uint8_t last = 0;
  while (pc < n) {
    start[pc] = 1;
    uint8_t op = code[pc];
    last = op;
    if (is_float_op(op)) return fail("floating point is not supported", pc);
    uint32_t len = op_length(op);
    if (len == 0) return fail("bad opcode", pc);
    if (op == 0xaa || op == 0xab) {
      uint32_t q = (pc + 4) & ~3u;
      if (q + 8 > n) return fail("truncated switch", pc);
      targets.push_back(static_cast<uint32_t>(pc + s4(&code[q])));
      if (op == 0xaa) {
        int32_t lo = s4(&code[q + 4]);
        if (q + 12 > n) return fail("truncated switch", pc);
        int32_t hi = s4(&code[q + 8]);
        int64_t count = static_cast<int64_t>(hi) - lo + 1;
        if (count <= 0 || count > 65536 || q + 12 + count * 4 > n)
          return fail("bad tableswitch", pc);
        for (int64_t k = 0; k < count; k++)
          targets.push_back(static_cast<uint32_t>(pc + s4(&code[q + 12 + k * 4])));
        len = static_cast<uint32_t>(q + 12 + count * 4 - pc);
      } else {
        int32_t np = s4(&code[q + 4]);
        if (np < 0 || np > 65536 || q + 8 + static_cast<int64_t>(np) * 8 > n)
          return fail("bad lookupswitch", pc);
        for (int32_t k = 0; k < np; k++)
          targets.push_back(static_cast<uint32_t>(pc + s4(&code[q + 12 + k * 8])));
        len = q + 8 + np * 8 - pc;
      }
    } else if (op == 0xc4) {
      if (pc + 1 >= n) return fail("truncated wide", pc);
      uint8_t w = code[pc + 1];
      len = w == 0x84 ? 6 : 4;
      if (pc + len > n) return fail("truncated wide", pc);
      uint32_t idx = (code[pc + 2] << 8) | code[pc + 3];
      bool wide2 = w == 0x16 || w == 0x37;
      if (!((w >= 0x15 && w <= 0x19) || (w >= 0x36 && w <= 0x3a) || w == 0xa9 || w == 0x84))
        return fail("bad wide", pc);
      if (is_float_op(w)) return fail("floating point is not supported", pc);
      if (!local_ok(idx, wide2 ? 2 : 1)) return fail("bad local", pc);
    } else {
      if (pc + len > n) return fail("truncated instruction", pc);
      const uint8_t* a = &code[pc + 1];
      uint32_t u2 = len >= 3 ? (a[0] << 8) | a[1] : 0;
      switch (op) {
        case 0x12:
          if (!cp_is(a[0], {CP_INTEGER, CP_STRING}) && !(c->major >= 49 && cp_is(a[0], {CP_CLASS})))
            return fail(cp_is(a[0], {CP_FLOAT}) ? "floating point is not supported" : "bad ldc", pc);
          break;
        case 0x13:
          if (!cp_is(u2, {CP_INTEGER, CP_STRING}) && !(c->major >= 49 && cp_is(u2, {CP_CLASS})))
            return fail(cp_is(u2, {CP_FLOAT}) ? "floating point is not supported" : "bad ldc", pc);
          break;
        case 0x14:
          if (!cp_is(u2, {CP_LONG}))
            return fail(cp_is(u2, {CP_DOUBLE}) ? "floating point is not supported" : "bad ldc2_w", pc);
          break;
        case 0x15: case 0x19: case 0x36: case 0x3a: case 0xa9:
          if (!local_ok(a[0], 1)) return fail("bad local", pc);
          break;
        case 0x16: case 0x37:
          if (!local_ok(a[0], 2)) return fail("bad local", pc);
          break;
        case 0x84:
          if (!local_ok(a[0], 1)) return fail("bad local", pc);
          break;
        case 0xb2: case 0xb3: case 0xb4: case 0xb5:
          if (!cp_is(u2, {CP_FIELD})) return fail("bad field reference", pc);
          break;
        case 0xb6:
          if (!cp_is(u2, {CP_METHOD})) return fail("bad method reference", pc);
          break;
        case 0xb7: case 0xb8:
          if (!cp_is(u2, {CP_METHOD, CP_IMETHOD})) return fail("bad method reference", pc);
          break;
        case 0xb9:
          if (!cp_is(u2, {CP_IMETHOD}) || a[2] == 0) return fail("bad interface reference", pc);
          break;
        case 0xbb: case 0xbd: case 0xc0: case 0xc1:
          if (!cp_is(u2, {CP_CLASS})) return fail("bad class reference", pc);
          break;
        case 0xc5:
          if (!cp_is(u2, {CP_CLASS}) || a[2] == 0) return fail("bad multianewarray", pc);
          break;
        case 0xbc:
          if (a[0] == 6 || a[0] == 7) return fail("floating point is not supported", pc);
          if (a[0] < 4 || a[0] > 11) return fail("bad array type", pc);
          break;
        default:
          if (op >= 0x1a && op <= 0x2d) {  // xload_n
            uint32_t k = (op - 0x1a) & 3;
            if (!local_ok(k, (op >= 0x1e && op <= 0x21) ? 2 : 1)) return fail("bad local", pc);
          } else if (op >= 0x3b && op <= 0x4e) {  // xstore_n
            uint32_t k = (op - 0x3b) & 3;
            if (!local_ok(k, (op >= 0x3f && op <= 0x42) ? 2 : 1)) return fail("bad local", pc);
          } else if ((op >= 0x99 && op <= 0xa8) || op == 0xc6 || op == 0xc7) {
            targets.push_back(static_cast<uint32_t>(pc + static_cast<int16_t>(u2)));
          } else if (op == 0xc8 || op == 0xc9) {
            targets.push_back(static_cast<uint32_t>(pc + s4(a)));
          }
      }
    }
    pc += len;
  }
  if (pc != n) return fail("truncated code", pc);
  m->starts.assign(start.begin(), start.end() - 1);
  switch (last) {
    case 0xa7: case 0xc8: case 0xa9: case 0xaa: case 0xab: case 0xac: case 0xad: case 0xb0:
    case 0xb1: case 0xbf:
      break;
    default:
      return fail("code runs off its end", n);
  }
  for (uint32_t t : targets)
    if (t >= n || !start[t]) return fail("branch out of code", t);
  start[n] = 1;
  for (const Handler& h : m->handlers) {
    if (h.start >= h.end || h.end > n || !start[h.start] || !start[h.end] || h.pc >= n ||
        !start[h.pc])
      return fail("bad exception handler", h.pc);
    if (h.type != 0 && !cp_is(h.type, {CP_CLASS})) return fail("bad handler type", h.pc);
  }
  return true;
}

bool is_protected_name(const std::string& n) {
  return n.rfind("java/", 0) == 0 || n.rfind("javax/microedition/", 0) == 0 ||
         n.rfind("com/sun/", 0) == 0 || n.rfind("com/orvel/", 0) == 0;
}
bool is_internal_name(const std::string& n) { return n.rfind("com/sun/", 0) == 0; }

// Line numbers and local variables for the debugger. They change nothing the machine runs,
// so entries that do not fit the code are left out rather than refusing the class.
void read_debug_info(const std::vector<CpEntry>& cp, const std::string& what, const uint8_t* p,
                     uint32_t len, Method* m) {
  Reader r{p, p + len};
  uint32_t n = r.u2();
  auto utf = [&](uint32_t i) -> const std::string* {
    return i > 0 && i < cp.size() && cp[i].tag == CP_UTF8 ? &cp[i].utf8 : nullptr;
  };
  for (uint32_t i = 0; i < n && !r.bad; i++) {
    if (what == "LineNumberTable") {
      uint32_t pc = r.u2(), line = r.u2();
      if (!r.bad && pc < m->code.size())
        m->lines.push_back({static_cast<uint16_t>(pc), static_cast<uint16_t>(line)});
    } else {
      uint32_t start = r.u2(), length = r.u2(), name = r.u2(), desc = r.u2(), index = r.u2();
      const std::string* nm = utf(name);
      const std::string* ds = utf(desc);
      if (r.bad || !nm || !ds || ds->empty() || start + length > m->code.size()) continue;
      uint32_t width = (*ds)[0] == 'J' || (*ds)[0] == 'D' ? 2 : 1;
      if (index + width > m->max_locals) continue;
      m->vars.push_back({static_cast<uint16_t>(start), static_cast<uint16_t>(length),
                         static_cast<uint16_t>(index), *nm, *ds});
    }
  }
  std::stable_sort(m->lines.begin(), m->lines.end(),
                   [](const LineEntry& x, const LineEntry& y) { return x.pc < y.pc; });
}

}  // namespace

bool parse_class(Vm& vm, const uint8_t* data, std::size_t size, Class* c, std::string* err) {
  Reader r{data, data + size};
  auto fail = [&](const std::string& what) {
    *err = kFormat + what;
    return false;
  };
  if (r.u4() != 0xCAFEBABE) return fail("bad magic");
  uint32_t minor = r.u2(), major = r.u2();
  if (r.bad || !((major == 45 && minor >= 3) || (major >= 46 && major <= 52)))
    return fail("unsupported class version " + std::to_string(major) + "." + std::to_string(minor));
  c->major = static_cast<uint16_t>(major);
  uint32_t cpn = r.u2();
  if (cpn == 0) return fail("empty constant pool");
  c->cp.resize(cpn);
  for (uint32_t i = 1; i < cpn; i++) {
    CpEntry& e = c->cp[i];
    e.tag = static_cast<uint8_t>(r.u1());
    switch (e.tag) {
      case CP_UTF8: {
        uint32_t len = r.u2();
        if (!r.need(len)) return fail("truncated constant pool");
        e.utf8.assign(reinterpret_cast<const char*>(r.p), len);
        r.p += len;
        if (!utf8_ok(e.utf8)) return fail("bad UTF-8 constant");
        break;
      }
      case CP_INTEGER: case CP_FLOAT: e.value = static_cast<int32_t>(r.u4()); break;
      case CP_LONG: case CP_DOUBLE: {
        uint64_t hi = r.u4(), lo = r.u4();
        e.value = static_cast<int64_t>((hi << 32) | lo);
        if (++i >= cpn) return fail("long constant at the end of the pool");
        break;
      }
      case CP_CLASS: case CP_STRING: e.a = static_cast<uint16_t>(r.u2()); break;
      case CP_FIELD: case CP_METHOD: case CP_IMETHOD: case CP_NAT:
        e.a = static_cast<uint16_t>(r.u2());
        e.b = static_cast<uint16_t>(r.u2());
        break;
      default:
        return fail("bad constant pool tag " + std::to_string(e.tag));
    }
    if (r.bad) return fail("truncated constant pool");
  }
  auto is = [&](uint32_t i, uint8_t tag) { return i > 0 && i < cpn && c->cp[i].tag == tag; };
  for (uint32_t i = 1; i < cpn; i++) {
    CpEntry& e = c->cp[i];
    switch (e.tag) {
      case CP_CLASS: {
        if (!is(e.a, CP_UTF8)) return fail("bad class constant");
        const std::string& n = c->cp[e.a].utf8;
        std::size_t k = 0;
        bool fp = false;
        if (n[0] == '[' ? !(field_type(n, k, &fp) && k == n.size()) : !name_ok(n))
          return fail("bad class name");
        break;
      }
      case CP_STRING:
        if (!is(e.a, CP_UTF8)) return fail("bad string constant");
        break;
      case CP_FIELD: case CP_METHOD: case CP_IMETHOD: {
        if (!is(e.a, CP_CLASS) || !is(e.b, CP_NAT)) return fail("bad member reference");
        const CpEntry& nat = c->cp[e.b];
        if (!is(nat.a, CP_UTF8) || !is(nat.b, CP_UTF8)) return fail("bad name and type");
        const std::string& d = c->cp[nat.b].utf8;
        bool fp = false;
        std::size_t k = 0;
        if (e.tag == CP_FIELD) {
          if (!field_type(d, k, &fp) || k != d.size()) return fail("bad field descriptor");
        } else {
          if (d.empty() || d[0] != '(') return fail("bad method descriptor");
          k = 1;
          while (k < d.size() && d[k] != ')')
            if (!field_type(d, k, &fp)) return fail("bad method descriptor");
          if (k >= d.size()) return fail("bad method descriptor");
          k++;
          if (!(k + 1 == d.size() && d[k] == 'V') && !(field_type(d, k, &fp) && k == d.size()))
            return fail("bad method descriptor");
        }
        break;
      }
      case CP_NAT:
        if (!is(e.a, CP_UTF8) || !is(e.b, CP_UTF8)) return fail("bad name and type");
        break;
    }
  }
  c->flags = static_cast<uint16_t>(r.u2());
  uint32_t this_i = r.u2(), super_i = r.u2();
  if (!is(this_i, CP_CLASS)) return fail("bad this_class");
  c->name = c->cp[c->cp[this_i].a].utf8;
  if (c->name[0] == '[') return fail("bad this_class");
  std::string super_name;
  if (super_i != 0) {
    if (!is(super_i, CP_CLASS)) return fail("bad super_class");
    super_name = c->cp[c->cp[super_i].a].utf8;
  }
  uint32_t ni = r.u2();
  std::vector<std::string> iface_names;
  for (uint32_t i = 0; i < ni; i++) {
    uint32_t k = r.u2();
    if (!is(k, CP_CLASS)) return fail("bad interface");
    iface_names.push_back(c->cp[c->cp[k].a].utf8);
  }
  auto utf = [&](uint32_t i, std::string* out) {
    if (!is(i, CP_UTF8)) return false;
    *out = c->cp[i].utf8;
    return true;
  };
  // Names and descriptors seen, so that duplicates are found in time linear in their count
  // (a class may hold 65535 of each).
  std::unordered_set<std::string> members;
  uint32_t nf = r.u2();
  for (uint32_t i = 0; i < nf && !r.bad; i++) {
    Field f;
    f.flags = static_cast<uint16_t>(r.u2());
    if (!utf(r.u2(), &f.name) || !utf(r.u2(), &f.desc)) return fail("bad field");
    bool fp = false;
    std::size_t k = 0;
    if (!field_type(f.desc, k, &fp) || k != f.desc.size()) return fail("bad field descriptor");
    if (fp) return fail("floating point is not supported: field " + f.name);
    f.kind = f.desc[0] == 'J' ? 'J' : (f.desc[0] == 'L' || f.desc[0] == '[') ? 'L' : 'I';
    uint32_t na = r.u2();
    for (uint32_t a = 0; a < na && !r.bad; a++) {
      std::string an;
      if (!utf(r.u2(), &an)) return fail("bad attribute name");
      uint32_t len = r.u4();
      if (an == "ConstantValue" && (f.flags & ACC_STATIC)) {
        if (len != 2) return fail("bad ConstantValue");
        uint32_t ci = r.u2();
        uint8_t want = f.kind == 'J' ? CP_LONG : f.kind == 'I' ? CP_INTEGER : CP_STRING;
        if (!is(ci, want) || (want == CP_STRING && f.desc != "Ljava/lang/String;"))
          return fail("bad ConstantValue");
        f.const_index = static_cast<uint16_t>(ci);
      } else {
        r.skip(len);
      }
    }
    if (!members.insert(f.name + '\0' + f.desc).second) return fail("duplicate field " + f.name);
    c->fields.push_back(std::move(f));
  }
  uint32_t nm = r.u2();
  for (uint32_t i = 0; i < nm && !r.bad; i++) {
    Method m;
    m.flags = static_cast<uint16_t>(r.u2());
    if (!utf(r.u2(), &m.name) || !utf(r.u2(), &m.desc)) return fail("bad method");
    const std::string& d = m.desc;
    bool fp = false;
    if (d.empty() || d[0] != '(') return fail("bad method descriptor");
    std::size_t k = 1;
    uint32_t slots = (m.flags & ACC_STATIC) ? 0 : 1;
    while (k < d.size() && d[k] != ')') {
      bool wide = d[k] == 'J';
      if (!field_type(d, k, &fp)) return fail("bad method descriptor");
      slots += wide ? 2 : 1;
    }
    if (k >= d.size()) return fail("bad method descriptor");
    k++;
    if (k < d.size() && d[k] == 'V' && k + 1 == d.size()) {
      m.ret = 'V';
    } else {
      char rc = k < d.size() ? d[k] : 0;
      if (!field_type(d, k, &fp) || k != d.size()) return fail("bad method descriptor");
      m.ret = rc == 'J' ? 'J' : (rc == 'L' || rc == '[') ? 'L' : 'I';
    }
    if (fp) return fail("floating point is not supported: method " + m.name + m.desc);
    if (slots > 255) return fail("too many arguments");
    m.arg_slots = static_cast<uint16_t>(slots);
    uint32_t na = r.u2();
    for (uint32_t a = 0; a < na && !r.bad; a++) {
      std::string an;
      if (!utf(r.u2(), &an)) return fail("bad attribute name");
      uint32_t len = r.u4();
      if (!r.need(len)) return fail("truncated attribute");
      const uint8_t* aend = r.p + len;
      if (an == "Code") {
        if (m.has_code) return fail("two Code attributes");
        Reader cr{r.p, aend};
        m.max_stack = static_cast<uint16_t>(cr.u2());
        m.max_locals = static_cast<uint16_t>(cr.u2());
        uint32_t cl = cr.u4();
        if (cl == 0 || cl > 65535 || !cr.need(cl)) return fail("bad code length");
        m.code.assign(cr.p, cr.p + cl);
        cr.p += cl;
        uint32_t nh = cr.u2();
        for (uint32_t h = 0; h < nh; h++) {
          Handler hd;
          hd.start = static_cast<uint16_t>(cr.u2());
          hd.end = static_cast<uint16_t>(cr.u2());
          hd.pc = static_cast<uint16_t>(cr.u2());
          hd.type = static_cast<uint16_t>(cr.u2());
          m.handlers.push_back(hd);
        }
        uint32_t nca = cr.u2();
        // Line numbers and local variables stay for the debugger; StackMap and the rest go.
        for (uint32_t x = 0; x < nca && !cr.bad; x++) {
          std::string cn;
          bool named = utf(cr.u2(), &cn);
          uint32_t clen = cr.u4();
          if (!cr.need(clen)) break;
          if (named && (cn == "LineNumberTable" || cn == "LocalVariableTable"))
            read_debug_info(c->cp, cn, cr.p, clen, &m);
          cr.skip(clen);
        }
        if (cr.bad || cr.p != aend) return fail("bad Code attribute");
        m.has_code = true;
      }
      r.p = aend;
    }
    bool needs_code = !(m.flags & (ACC_NATIVE | ACC_ABSTRACT));
    if (needs_code != m.has_code) return fail("code where none belongs, or none where it must be");
    if (m.has_code && m.max_locals < m.arg_slots) return fail("max_locals below the arguments");
    if (!members.insert(m.name + '\1' + m.desc).second) return fail("duplicate method " + m.name);
    c->methods.push_back(std::move(m));
  }
  uint32_t na = r.u2();
  for (uint32_t a = 0; a < na && !r.bad; a++) {
    std::string an;
    bool named = utf(r.u2(), &an);
    uint32_t len = r.u4();
    if (named && an == "SourceFile" && len == 2 && r.need(2)) {
      std::string sf;
      if (utf((r.p[0] << 8) | r.p[1], &sf)) c->source_file = sf;
    }
    r.skip(len);
  }
  if (r.bad) return fail("truncated class file");
  if (r.p != r.end) return fail("extra bytes after the class");
  c->resolved.assign(cpn, nullptr);
  c->super_name = std::move(super_name);
  c->iface_names = std::move(iface_names);
  (void)vm;
  return true;
}

bool path_open(ClassPathEntry* e, const std::string& where) {
  std::ifstream f(where, std::ios::binary);
  if (!f) return false;
  char magic[2] = {0, 0};
  f.read(magic, 2);
  if (f.gcount() == 2 && magic[0] == 'P' && magic[1] == 'K') {
    e->jar = std::make_unique<Jar>();
    return e->jar->open_path(where);
  }
  // Only folders are left: a folder fails to read as a file.
  e->dir = where;
  return true;
}

bool path_read(const ClassPathEntry& e, const std::string& name, std::vector<uint8_t>* out) {
  if (e.jar) return e.jar->read(name, out);
  if (e.dir.empty()) return false;
  std::ifstream f(e.dir + "/" + name, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

namespace {

// Calls visit on c and every supertype of it, each once, in the order a field is looked up:
// a class, then its interfaces (each with its own), then its superclass. Interfaces may share
// superinterfaces, and a hostile graph of diamonds has exponentially many paths: this walk
// costs the graph's size, and no recursion however deep the graph.
template <typename F>
Class* walk_supertypes(Class* c, F visit) {
  std::vector<Class*> todo{c};
  std::unordered_set<const Class*> seen;
  while (!todo.empty()) {
    Class* k = todo.back();
    todo.pop_back();
    if (!k || !seen.insert(k).second) continue;
    if (visit(k)) return k;
    todo.push_back(k->super);
    for (auto it = k->interfaces.rbegin(); it != k->interfaces.rend(); ++it) todo.push_back(*it);
  }
  return nullptr;
}

// The usual small graph without the walk's bookkeeping: 1 found, 0 not, -1 the graph is
// larger than the budget.
int implements_small(const Class* c, const Class* iface, int* budget) {
  for (; c; c = c->super) {
    if (--*budget < 0) return -1;
    if (c == iface) return 1;
    for (const Class* i : c->interfaces)
      if (int r = implements_small(i, iface, budget)) return r;
  }
  return 0;
}

}  // namespace

Field* find_field(Class* c, const std::string& name, const std::string& desc) {
  Field* found = nullptr;
  walk_supertypes(c, [&](Class* k) {
    for (Field& f : k->fields)
      if (f.name == name && f.desc == desc) return found = &f, true;
    return false;
  });
  return found;
}

Method* find_method(Class* c, const std::string& name, const std::string& desc) {
  for (Class* k = c; k; k = k->super)
    for (Method& m : k->methods)
      if (m.name == name && m.desc == desc) return &m;
  Method* found = nullptr;
  walk_supertypes(c, [&](Class* k) {
    if (!(k->flags & ACC_INTERFACE)) return false;
    for (Method& m : k->methods)
      if (m.name == name && m.desc == desc) return found = &m, true;
    return false;
  });
  return found;
}

bool is_subclass(const Class* c, const Class* of) {
  for (; c; c = c->super)
    if (c == of) return true;
  return false;
}

static bool implements(Class* c, Class* iface) {
  int budget = 256;
  int r = implements_small(c, iface, &budget);
  if (r >= 0) return r == 1;
  return walk_supertypes(c, [&](Class* k) { return k == iface; }) != nullptr;
}

bool is_assignable(Vm& vm, Class* from, Class* to) {
  if (from == to || to == vm.c_object) return true;
  if (from->is_array) {
    if (!to->is_array) return false;  // CLDC arrays implement no interfaces
    if (from->elem != 'L' || to->elem != 'L') return from->elem == to->elem && from->elem != 'L' &&
                                                     from->elem_size == to->elem_size &&
                                                     from->name == to->name;
    return is_assignable(vm, from->elem_class, to->elem_class);
  }
  if (to->is_array) return false;
  if (to->flags & ACC_INTERFACE) return implements(from, to);
  return is_subclass(from, to);
}

Class* array_class(Vm& vm, const std::string& name, std::string* error) {
  auto it = vm.by_name.find(name);
  if (it != vm.by_name.end()) return it->second;
  std::size_t k = 0;
  bool fp = false;
  if (name.size() < 2 || !field_type(name, k, &fp) || k != name.size() || fp) {
    *error = std::string(kNoClass) + name;
    return nullptr;
  }
  auto c = std::make_unique<Class>();
  c->name = name;
  c->is_array = true;
  c->flags = ACC_PUBLIC | ACC_FINAL | ACC_ABSTRACT;
  std::string comp = name.substr(1);
  switch (comp[0]) {
    case 'B': case 'Z': c->elem = comp[0]; c->elem_size = 1; break;
    case 'C': case 'S': c->elem = comp[0]; c->elem_size = 2; break;
    case 'I': c->elem = 'I'; c->elem_size = 4; break;
    case 'J': c->elem = 'J'; c->elem_size = 8; break;
    default: {
      c->elem = 'L';
      c->elem_size = 4;
      std::string en = comp[0] == 'L' ? comp.substr(1, comp.size() - 2) : comp;
      c->elem_class = find_class(vm, en, nullptr, error);
      if (!c->elem_class) return nullptr;
      c->system = c->elem_class->system;
    }
  }
  if (c->elem != 'L') c->system = true;
  c->super = vm.c_object;
  c->vtable = vm.c_object ? vm.c_object->vtable : std::vector<Method*>{};
  c->state = CS_INITIALIZED;
  c->id = static_cast<uint32_t>(vm.classes.size());
  Class* raw = c.get();
  vm.classes.push_back(std::move(c));
  vm.by_name[name] = raw;
  return raw;
}

bool link_class(Vm& vm, Class* c, std::string* error) {
  auto verr = [&](const std::string& w) {
    *error = std::string(kVerify) + w;
    return false;
  };
  if (c->name == "java/lang/Object") {
    if (!c->super_name.empty() || !c->system) return verr("bad java/lang/Object");
  } else {
    if (c->super_name.empty()) return verr(c->name + " has no superclass");
    Class* s = find_class(vm, c->super_name, c, error);
    if (!s) return false;
    if (s->state == CS_LOADED) {
      *error = "java/lang/Error: class circularity at " + c->name;
      return false;
    }
    if (s->is_array || (s->flags & ACC_INTERFACE) || (s->flags & ACC_FINAL))
      return verr(c->name + " cannot extend " + s->name);
    if ((c->flags & ACC_INTERFACE) && s != vm.c_object)
      return verr(c->name + ": an interface extends java/lang/Object");
    c->super = s;
  }
  for (const std::string& in : c->iface_names) {
    Class* i = find_class(vm, in, c, error);
    if (!i) return false;
    if (i->state == CS_LOADED) {
      *error = "java/lang/Error: class circularity at " + c->name;
      return false;
    }
    if (!(i->flags & ACC_INTERFACE)) return verr(c->name + " cannot implement " + i->name);
    c->interfaces.push_back(i);
  }
  // Fields: instance words after the superclass's, statics in their own slots.
  c->inst_words = c->super ? c->super->inst_words : 0;
  c->ref_words = c->super ? c->super->ref_words : std::vector<uint32_t>{};
  for (Field& f : c->fields) {
    f.owner = c;
    if (f.flags & ACC_STATIC) {
      f.offset = static_cast<uint32_t>(c->statics.size());
      if (f.kind == 'J') {
        c->statics.push_back({0, T_LONG});
        c->statics.push_back({0, T_LONG2});
      } else {
        c->statics.push_back({0, f.kind == 'L' ? T_REF : T_INT});
      }
    } else {
      f.offset = c->inst_words;
      if (f.kind == 'L') c->ref_words.push_back(c->inst_words);
      c->inst_words += f.kind == 'J' ? 2 : 1;
    }
  }
  if (c->inst_words > 65535) return verr("too many fields");
  for (Field& f : c->fields) {
    if (!f.const_index) continue;
    const CpEntry& e = c->cp[f.const_index];
    if (f.kind == 'J') {
      set_long(&c->statics[f.offset], e.value);
    } else if (f.kind == 'I') {
      c->statics[f.offset].v = static_cast<int32_t>(e.value);
    }
    // String constants are set when the class is initialised (they allocate).
  }
  c->vtable = c->super ? c->super->vtable : std::vector<Method*>{};
  // Where each inherited method sits in the table, by name and descriptor.
  std::unordered_map<std::string, std::size_t> slot_of;
  for (std::size_t i = 0; i < c->vtable.size(); i++) slot_of.emplace(c->vtable[i]->name + '\0' + c->vtable[i]->desc, i);
  for (Method& m : c->methods) {
    m.owner = c;
    // The system classes are the machine's own and trusted, as a JDK trusts its boot classes:
    // only the suite's code pays for the type check.
    if (m.has_code && !(check_code(c, &m, vm.config.stack_slots, error) && (c->system || verify_types(c, &m, error))))
      return false;
    if ((m.flags & ACC_NATIVE) && c->system) {  // natives rely on layouts only system classes have
      auto ci = vm.natives.find(c->name);
      if (ci != vm.natives.end()) {
        auto mi = ci->second.find(m.name + m.desc);
        if (mi != ci->second.end()) m.native = mi->second;
      }
      const std::string& d = m.desc;
      for (std::size_t i = 1; i < d.size() && d[i] != ')';) {
        std::size_t start = i;
        while (d[i] == '[') i++;
        if (d[i] == 'L') i = d.find(';', i);
        i++;
        if (d[start] == 'L') m.native_args.push_back({'L', d.substr(start + 1, i - start - 2)});
        else if (d[start] == '[') m.native_args.push_back({'L', d.substr(start, i - start)});
        else m.native_args.push_back({d[start] == 'J' ? 'J' : 'I', {}});
      }
    }
    if ((m.flags & (ACC_STATIC | ACC_PRIVATE)) || m.name[0] == '<') continue;
    if (c->flags & ACC_INTERFACE) continue;
    auto at = slot_of.find(m.name + '\0' + m.desc);
    if (at != slot_of.end()) {
      Method* o = c->vtable[at->second];
      if (o->flags & ACC_FINAL) return verr(c->name + " overrides a final method " + m.name);
      m.vindex = static_cast<int32_t>(at->second);
      c->vtable[at->second] = &m;
    } else {
      m.vindex = static_cast<int32_t>(c->vtable.size());
      c->vtable.push_back(&m);
    }
  }
  c->state = CS_LINKED;
  return true;
}

Class* find_class(Vm& vm, const std::string& name, const Class* from, std::string* error) {
  auto it = vm.by_name.find(name);
  if (it != vm.by_name.end()) {
    Class* c = it->second;
    if (c->broken) {
      *error = c->init_error;
      return nullptr;
    }
    if (from && !from->system && is_internal_name(name)) {
      *error = std::string(kNoClass) + name + " is not accessible";
      return nullptr;
    }
    return c;
  }
  if (!name.empty() && name[0] == '[') return array_class(vm, name, error);
  if (!name_ok(name)) {
    *error = std::string(kNoClass) + name;
    return nullptr;
  }
  if (from && !from->system && is_internal_name(name)) {
    *error = std::string(kNoClass) + name + " is not accessible";
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  bool found = false, system = false;
  std::string file = name + ".class";
  for (const ClassPathEntry& e : vm.system_path)
    if ((found = path_read(e, file, &bytes))) break;
  system = found;
  if (!found && !is_protected_name(name))
    for (const ClassPathEntry& e : vm.suite_path)
      if ((found = path_read(e, file, &bytes))) break;
  if (!found) {
    *error = std::string(kNoClass) + name;
    return nullptr;
  }
  // Linking loads the superclasses first, recursively: a hostile chain stops here.
  if (vm.load_depth >= kMaxLoadDepth) {
    *error = std::string(kNoClass) + name + ": class hierarchy too deep";
    return nullptr;
  }
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { d++; }
    ~Depth() { d--; }
  } depth(vm.load_depth);
  auto owned = std::make_unique<Class>();
  Class* c = owned.get();
  c->system = system;
  c->id = static_cast<uint32_t>(vm.classes.size());
  vm.classes.push_back(std::move(owned));
  vm.by_name[name] = c;
  std::string err;
  bool ok = parse_class(vm, bytes.data(), bytes.size(), c, &err);
  if (ok && c->name != name) {
    err = std::string(kNoClass) + name + " (wrong name: " + c->name + ")";
    ok = false;
  }
  if (ok) ok = link_class(vm, c, &err);
  if (vm_trace.classloading || vm_trace.classloadingverbose) {
    std::printf("Loading class %s%s\n", name.c_str(), ok ? "" : " failed");
    if (vm_trace.classloadingverbose && ok)
      std::printf("  %zu fields, %zu methods, %u instance words, %s\n", c->fields.size(),
                  c->methods.size(), c->inst_words, system ? "system" : "suite");
  }
  if (vm_trace.verifier && !ok) std::printf("Refused %s: %s\n", name.c_str(), err.c_str());
  if (!ok) {
    // Keep a husk that only remembers why, so a second look-up fails the same way.
    uint32_t id = c->id;
    *c = Class();
    c->name = name;
    c->id = id;
    c->broken = true;
    c->state = CS_ERROR;
    c->init_error = err;
    *error = err;
    return nullptr;
  }
  if (debugger_attached()) dbg_class_prepared(vm, c);
  return c;
}

Ref class_mirror(Vm& vm, Class* c) {
  if (c->mirror) return c->mirror;
  if (!vm.c_class) return 0;
  Ref r = heap_alloc(vm, 1 + vm.c_class->inst_words);
  if (!r) return 0;
  words(vm, r)[1] = vm.c_class->id;
  c->mirror = r;
  vm.mirror_class[r] = c;
  return r;
}

}  // namespace jvm
