// Test helper: a class file written by hand, for bytecode no compiler would emit.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jvm::testutil {

class ClassBuilder {
 public:
  uint16_t utf8(const std::string& s) {
    return add("u" + s, [&](std::vector<uint8_t>& o) {
      o.push_back(1);
      u2(o, static_cast<uint16_t>(s.size()));
      o.insert(o.end(), s.begin(), s.end());
    });
  }
  uint16_t cls(const std::string& name) {
    uint16_t n = utf8(name);
    return add("c" + name, [&](std::vector<uint8_t>& o) { o.push_back(7); u2(o, n); });
  }
  uint16_t str(const std::string& s) {
    uint16_t n = utf8(s);
    return add("s" + s, [&](std::vector<uint8_t>& o) { o.push_back(8); u2(o, n); });
  }
  uint16_t integer(int32_t v) {
    return add(key('i', std::to_string(v)), [&](std::vector<uint8_t>& o) { o.push_back(3); u4(o, static_cast<uint32_t>(v)); });
  }
  // A long takes two entries of the pool.
  uint16_t longint(int64_t v) {
    std::string k = key('j', std::to_string(v));
    if (index_.count(k)) return index_[k];
    uint16_t i = add(k, [&](std::vector<uint8_t>& o) {
      o.push_back(5);
      u4(o, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
      u4(o, static_cast<uint32_t>(v));
    });
    ++count_;
    return i;
  }
  uint16_t floating(uint32_t bits) {
    return add(key('f', std::to_string(bits)), [&](std::vector<uint8_t>& o) { o.push_back(4); u4(o, bits); });
  }
  uint16_t member(uint8_t tag, const std::string& c, const std::string& n, const std::string& d) {
    uint16_t ci = cls(c), nn = utf8(n), dd = utf8(d);
    uint16_t nat = add("n" + n + d, [&](std::vector<uint8_t>& o) { o.push_back(12); u2(o, nn); u2(o, dd); });
    return add(std::to_string(tag) + c + "." + n + d,
               [&](std::vector<uint8_t>& o) { o.push_back(tag); u2(o, ci); u2(o, nat); });
  }
  uint16_t field(const std::string& c, const std::string& n, const std::string& d) { return member(9, c, n, d); }
  uint16_t method(const std::string& c, const std::string& n, const std::string& d) { return member(10, c, n, d); }
  uint16_t imethod(const std::string& c, const std::string& n, const std::string& d) { return member(11, c, n, d); }

  // A handler of run(): start, end, handler pc, catch type (0: any).
  struct Handler {
    uint16_t start, end, pc, type;
  };

  // "FuzzTarget implements Runnable" with a default constructor and run() of this code.
  std::vector<uint8_t> runnable(const std::vector<uint8_t>& run_code, uint16_t max_stack, uint16_t max_locals,
                                const std::vector<Handler>& handlers = {}) {
    uint16_t self = cls("FuzzTarget"), super = cls("java/lang/Object"), iface = cls("java/lang/Runnable");
    uint16_t init = method("java/lang/Object", "<init>", "()V");
    uint16_t n_init = utf8("<init>"), n_run = utf8("run"), d_v = utf8("()V"), n_code = utf8("Code");
    std::vector<uint8_t> o = {0xCA, 0xFE, 0xBA, 0xBE, 0, 3, 0, 45};
    u2(o, static_cast<uint16_t>(count_ + 1));
    o.insert(o.end(), pool_.begin(), pool_.end());
    u2(o, 0x21);
    u2(o, self);
    u2(o, super);
    u2(o, 1);
    u2(o, iface);
    u2(o, 0);  // fields
    u2(o, 2);  // methods
    auto add_method = [&](uint16_t name, const std::vector<uint8_t>& code, uint16_t ms, uint16_t ml,
                          const std::vector<Handler>& hs) {
      u2(o, 1);
      u2(o, name);
      u2(o, d_v);
      u2(o, 1);
      u2(o, n_code);
      u4(o, static_cast<uint32_t>(12 + code.size() + 8 * hs.size()));
      u2(o, ms);
      u2(o, ml);
      u4(o, static_cast<uint32_t>(code.size()));
      o.insert(o.end(), code.begin(), code.end());
      u2(o, static_cast<uint16_t>(hs.size()));
      for (const Handler& h : hs) {
        u2(o, h.start);
        u2(o, h.end);
        u2(o, h.pc);
        u2(o, h.type);
      }
      u2(o, 0);
    };
    add_method(n_init, {0x2a, 0xb7, static_cast<uint8_t>(init >> 8), static_cast<uint8_t>(init), 0xb1}, 1, 1, {});
    add_method(n_run, run_code, max_stack, max_locals, handlers);
    u2(o, 0);  // attributes
    return o;
  }

 private:
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "x" + std::string at -O3.
  static std::string key(char kind, const std::string& v) {
    std::string k(1, kind);
    k += v;
    return k;
  }
  template <typename F>
  uint16_t add(const std::string& key, F emit) {
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    std::vector<uint8_t> e;
    emit(e);
    pool_.insert(pool_.end(), e.begin(), e.end());
    uint16_t i = static_cast<uint16_t>(++count_);
    index_[key] = i;
    return i;
  }
  static void u2(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v >> 8));
    o.push_back(static_cast<uint8_t>(v));
  }
  static void u4(std::vector<uint8_t>& o, uint32_t v) {
    u2(o, static_cast<uint16_t>(v >> 16));
    u2(o, static_cast<uint16_t>(v));
  }
  std::vector<uint8_t> pool_;
  std::map<std::string, uint16_t> index_;
  int count_ = 0;
};

}  // namespace jvm::testutil
