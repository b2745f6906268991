// Objects, arrays, strings and interning.
#include "java/vm/vm_internal.h"

namespace jvm {

// Asks for the class id word plus the class's field words. A failed allocation comes back as 0, so
// callers must test the result before using it.
Ref new_object(Vm& vm, Class* c) {
  Ref r = heap_alloc(vm, 1 + c->inst_words);
  if (r) words(vm, r)[1] = c->id;
  return r;
}

Ref new_array(Vm& vm, Class* ac, int32_t length) {
  if (length < 0) return 0;
  // The product is taken in 64 bits, since a large length times the element size can pass 32 bits.
  // The heap-size test below then rejects it before the narrowing cast.
  uint64_t bytes = static_cast<uint64_t>(length) * ac->elem_size;
  if (bytes >= static_cast<uint64_t>(vm.heap_words) * 4) return 0;
  // Id word, length word, then data rounded up to whole words: 5 bytes give (5 + 3) / 4 = 2, so 4
  // words in all.
  Ref r = heap_alloc(vm, static_cast<uint32_t>(2 + (bytes + 3) / 4));
  if (r) {
    words(vm, r)[1] = ac->id;
    words(vm, r)[2] = static_cast<uint32_t>(length);
  }
  return r;
}

Ref new_string(Vm& vm, const uint16_t* chars, std::size_t n) {
  if (!vm.c_string || !vm.c_chararray || n > 0x7fffffff) return 0;
  Ref a = new_array(vm, vm.c_chararray, static_cast<int32_t>(n));
  if (!a) return 0;
  if (n) std::memcpy(array_data(vm, a), chars, n * 2);
  // Until the string points to it, only this local knows the array. The pin keeps it alive through
  // the second allocation, and must come off before the early return.
  vm.pinned.push_back(a);
  Ref s = new_object(vm, vm.c_string);
  vm.pinned.pop_back();
  if (!s) return 0;
  uint32_t* w = words(vm, s);
  w[kObjHeader + vm.string_value] = a;
  w[kObjHeader + vm.string_offset] = 0;
  w[kObjHeader + vm.string_count] = static_cast<uint32_t>(n);
  return s;
}

Ref new_string_latin1(Vm& vm, const char* s, std::size_t n) {
  std::u16string u(n, u'\0');
  // The cast to unsigned stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (std::size_t i = 0; i < n; i++) u[i] = static_cast<uint8_t>(s[i]);
  return new_string(vm, reinterpret_cast<const uint16_t*>(u.data()), n);
}

// Modified UTF-8 (and plain UTF-8 of the BMP) to UTF-16; a broken byte reads as itself.
static std::u16string from_utf8(const std::string& s) {
  std::u16string u;
  u.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    uint8_t c = s[i];
    if (c < 0x80) {
      u.push_back(c);
      i++;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, and C0 80 gives a zero char.
      u.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      u.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) |
                                        (s[i + 2] & 0x3F)));
      i += 3;
    } else {
      // Also reached by a sequence cut off at the end and by four-byte lead bytes, so each such
      // byte yields one char.
      u.push_back(c);
      i++;
    }
  }
  return u;
}

// Encodes each UTF-16 unit by itself, so a surrogate pair becomes two three-byte sequences. 0x20AC
// becomes E2 82 AC.
std::string to_utf8(const std::u16string& u) {
  std::string s;
  for (char16_t c : u) {
    if (c < 0x80) {
      s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (c >> 6)));
      s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xE0 | (c >> 12)));
      s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return s;
}

Ref new_string_utf8(Vm& vm, const std::string& s) {
  std::u16string u = from_utf8(s);
  return new_string(vm, reinterpret_cast<const uint16_t*>(u.data()), u.size());
}

std::u16string string_chars(Vm& vm, Ref s) {
  std::u16string out;
  if (!s) return out;
  uint32_t* w = words(vm, s);
  Ref a = w[kObjHeader + vm.string_value];
  int32_t off = static_cast<int32_t>(w[kObjHeader + vm.string_offset]);
  int32_t n = static_cast<int32_t>(w[kObjHeader + vm.string_count]);
  // The fields are checked before the copy, with the sum in 64 bits so that offset plus count
  // cannot wrap. A string that fails reads as empty.
  if (!a || class_of(vm, a) != vm.c_chararray || off < 0 || n < 0 ||
      static_cast<int64_t>(off) + n > array_length(vm, a))
    return out;
  out.resize(static_cast<std::size_t>(n));
  std::memcpy(out.data(), array_data(vm, a) + off * 2, static_cast<std::size_t>(n) * 2);
  return out;
}

Ref intern(Vm& vm, Ref s) {
  std::u16string u = string_chars(vm, s);
  auto it = vm.interned.find(u);
  if (it != vm.interned.end()) return it->second;
  vm.interned.emplace(std::move(u), s);
  return s;
}

// Looks up before allocating, so repeated text costs no new heap object. A failed allocation is
// not recorded, and a later call tries again.
Ref intern_utf8(Vm& vm, const std::string& s) {
  std::u16string u = from_utf8(s);
  auto it = vm.interned.find(u);
  if (it != vm.interned.end()) return it->second;
  Ref r = new_string(vm, reinterpret_cast<const uint16_t*>(u.data()), u.size());
  if (r) vm.interned.emplace(std::move(u), r);
  return r;
}

Ref make_exception(Vm& vm, const char* cls, const std::string& msg) {
  std::string err;
  Class* c = find_class(vm, cls, nullptr, &err);
  std::string text = msg;
  if (!c || !is_subclass(c, vm.c_throwable)) {
    // CLDC 1.0 lacks most Error classes: name the intended one in a plain Error.
    std::string dotted = cls;
    for (char& ch : dotted)
      if (ch == '/') ch = '.';
    // For a missing java/lang/Foo with message "x", the text becomes "java.lang.Foo: x".
    text = msg.empty() ? dotted : dotted + ": " + msg;
    c = find_class(vm, "java/lang/Error", nullptr, &err);
    if (!c) return 0;
  }
  Ref e = new_object(vm, c);
  if (!e) return 0;
  if (!text.empty() && vm.throwable_message >= 0) {
    // The exception is not yet stored anywhere, so it is pinned while its message is allocated. If
    // that fails, the exception is still returned, without the message.
    vm.pinned.push_back(e);
    Ref m = new_string_utf8(vm, text);
    vm.pinned.pop_back();
    if (m) words(vm, e)[kObjHeader + vm.throwable_message] = m;
  }
  return e;
}

}  // namespace jvm
