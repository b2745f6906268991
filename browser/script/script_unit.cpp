#include "browser/script/script_unit.h"

#include <array>
#include <cmath>
#include <cstring>

#include "browser/script/script_machine.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"

namespace {

// The number of names is read from one byte, so 255 entries hold the largest name table a unit can
// declare.
constexpr std::uint32_t kNameMax = 255;
// Exclusive: 32767 bytes is the longest type 6 string accepted, while type 4 is limited only by
// the bytes left.
constexpr std::uint32_t kType6BytesMax = 32768;
constexpr std::uint32_t kVariablesMax = 256;

// Ties a name to a function index. Nothing requires one name per function: several may point at
// the same index, and a function may have none.
struct FunctionName {
  std::uint8_t function = 0;
  Ucs2Char* name = nullptr;  // phone heap
  std::uint32_t length = 0;
};

// Owns the blocks its pointers name. A count may cover only entries that are already initialised,
// because ScriptUnit_Clear frees by count.
struct Unit {
  std::uint16_t charset = MIB_UTF_8;
  std::uint32_t constant_count = 0;
  ScriptValue* constants = nullptr;  // phone heap
  std::uint32_t function_count = 0;
  ScriptFunction* functions = nullptr;  // phone heap
  std::uint32_t name_count = 0;
  std::array<FunctionName, kNameMax> names{};
};
Unit g_unit;

// Records the code in the machine and gives false, so a check can end its step in a single return.
bool fail(std::uint8_t code) {
  ScriptMachine_SetError(code);
  return false;
}

// Takes the full 32 bits so that it can run before the value is narrowed to 16: 0x10000 plus a
// known code is refused here instead of passing as that code.
bool charset_known(std::uint32_t mib) { return mib == MIB_ISO_8859_1 || mib == MIB_UTF_8 || mib == MIB_UCS_2; }

// The type picks the width: 0 is one byte, 1 is two, anything else four. The narrow forms are
// sign-extended, so the byte 0xFE and the word 0xFFFE both give -2. A short read records no error
// here; the caller does that.
bool read_signed(WbxmlReader* r, std::uint8_t type, std::int32_t* out) {
  if (type == 0) {
    std::uint8_t b = 0;
    if (!wbxml_read_byte(r, &b)) return false;
    *out = static_cast<std::int8_t>(b);
    return true;
  }
  if (type == 1) {
    std::uint16_t v = 0;
    if (!wbxml_read_u16(r, &v)) return false;
    *out = static_cast<std::int16_t>(v);
    return true;
  }
  std::uint32_t v = 0;
  if (!wbxml_read_u32(r, &v)) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

// A string constant of byte_count bytes in the charset; the value through out.
bool read_string(WbxmlReader* r, std::uint32_t byte_count, std::uint16_t charset, ScriptValue* out) {
  if (byte_count == 0) {
    *out = SCRIPT_EMPTY;
    return true;
  }
  // Checked before the allocation, so a wrong length cannot ask for more memory than the rest of
  // the unit could fill.
  if (byte_count > wbxml_remaining(r)) return fail(SCRIPT_ERR_VERIFY);
  // No charset gives more characters than bytes.
  auto* buffer = static_cast<Ucs2Char*>(os_mem_alloc_nowait((byte_count + 1) * sizeof(Ucs2Char)));
  if (buffer == nullptr) return fail(SCRIPT_ERR_MEMORY);
  // The reader's charset is switched for this one string and put back whether or not the read
  // worked, so later reads find it unchanged.
  const std::uint16_t saved = r->charset;
  r->charset = charset;
  const bool ok = charset == MIB_UTF_8 ? wbxml_read_chars_utf8(r, buffer, byte_count) : wbxml_read_chars(r, buffer, byte_count);
  r->charset = saved;
  // Fewer characters than bytes may come out: 6 bytes of UCS-2 are 3 characters. The scan ends at
  // the first zero unit, or at byte_count if there is none.
  std::uint32_t chars = 0;
  if (ok)
    while (chars < byte_count && buffer[chars] != 0) ++chars;
  // An empty string comes with byte_count 0 and has already returned, so bytes that yield no text
  // are an error.
  if (!ok || chars == 0) {
    os_mem_free(buffer);
    return fail(SCRIPT_ERR_VERIFY);
  }
  *out = ScriptValue_FromString(buffer, chars);
  // ScriptValue_FromString keeps its own copy, so the buffer goes on success and failure alike.
  os_mem_free(buffer);
  return *out != SCRIPT_INVALID;
}

bool load_constants(WbxmlReader* r) {
  std::uint32_t count = 0, charset = 0;
  if (!wbxml_read_mb_u_int32(r, &count) || !wbxml_read_mb_u_int32(r, &charset)) return fail(SCRIPT_ERR_VERIFY);
  if (!charset_known(charset)) return false;
  g_unit.charset = static_cast<std::uint16_t>(charset);
  if (count == 0) return true;
  // Every constant takes at least its type byte.
  if (count > wbxml_remaining(r)) return fail(SCRIPT_ERR_VERIFY);
  g_unit.constants = static_cast<ScriptValue*>(os_mem_alloc_nowait(count * sizeof(ScriptValue)));
  if (g_unit.constants == nullptr) return fail(SCRIPT_ERR_MEMORY);
  // Zero words are SCRIPT_NO_VALUE, which ScriptValue_Free ignores. With the table zeroed and its
  // count set before the loop, ScriptUnit_Clear can release a table that was only half filled.
  std::memset(g_unit.constants, 0, count * sizeof(ScriptValue));
  g_unit.constant_count = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t type = 0;
    if (!wbxml_read_byte(r, &type)) return fail(SCRIPT_ERR_VERIFY);
    ScriptValue v = SCRIPT_NO_VALUE;
    switch (type) {
      case 0:
      case 1:
      case 2: {
        std::int32_t n = 0;
        if (!read_signed(r, type, &n)) return fail(SCRIPT_ERR_VERIFY);
        v = ScriptValue_FromInt(n);
        break;
      }
      case 3: {
        float f = 0;
        // A unit cannot bring an infinity or a NaN: arithmetic never makes one either.
        if (!wbxml_read_float(r, &f) || !std::isfinite(f)) return fail(SCRIPT_ERR_VERIFY);
        v = ScriptValue_FromFloat(f);
        break;
      }
      case 4:
      case 6: {
        std::uint32_t bytes = 0;
        if (!wbxml_read_mb_u_int32(r, &bytes)) return fail(SCRIPT_ERR_VERIFY);
        if (type == 6 && bytes >= kType6BytesMax) return fail(SCRIPT_ERR_VERIFY);
        // Type 4 is UTF-8 whatever the unit declares; type 6 follows the unit's charset.
        // read_string has already recorded its error, so none is added here.
        if (!read_string(r, bytes, type == 4 ? MIB_UTF_8 : g_unit.charset, &v)) return false;
        break;
      }
      case 5: v = SCRIPT_EMPTY; break;
      default: return fail(SCRIPT_ERR_VERIFY);
    }
    if (v == SCRIPT_INVALID) return false;  // out of memory, recorded
    g_unit.constants[i] = v;
  }
  return true;
}

// The range test must come first, as it guards the table reads. Two tags are accepted because an
// empty string has a tag of its own and no box.
bool string_constant(std::uint32_t index) {
  return index < g_unit.constant_count && (script_tag(g_unit.constants[index]) == SCRIPT_TAG_STRING ||
                                           script_tag(g_unit.constants[index]) == SCRIPT_TAG_EMPTY);
}

// A phone-heap copy of a string constant's text.
Ucs2Char* constant_text(std::uint32_t index) {
  const Ucs2Char* text = nullptr;
  std::uint32_t length = 0;
  // The index must already have passed string_constant; it is not checked again here.
  if (!script_value_text(g_unit.constants[index], &text, &length)) return nullptr;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc_nowait((length + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text, length * sizeof(Ucs2Char));
  out[length] = 0;
  return out;
}

bool access_check(int domain_index, int path_index, const Ucs2Char* referer, const Ucs2Char* unit_url) {
  // Even this default is copied to the phone heap, because url_access_allowed takes ownership of
  // the path it gets.
  static const Ucs2Char kRoot[] = {'/', 0};
  Ucs2Char* path = nullptr;
  if (path_index >= 0) {
    path = constant_text(static_cast<std::uint32_t>(path_index));
  } else if ((path = static_cast<Ucs2Char*>(os_mem_alloc_nowait(sizeof kRoot))) != nullptr) {
    std::memcpy(path, kRoot, sizeof kRoot);
  }
  if (path == nullptr) return fail(SCRIPT_ERR_MEMORY);
  Ucs2Char* domain = nullptr;
  if (domain_index >= 0) {
    domain = constant_text(static_cast<std::uint32_t>(domain_index));
  } else {
    UrlParts parts;
    if (unit_url && url_parse(unit_url, &parts) && parts.host.present()) {
      // The host is a begin and end pair, so the copy has to add its own terminator.
      const auto n = static_cast<std::uint32_t>(parts.host.end - parts.host.begin);
      if ((domain = static_cast<Ucs2Char*>(os_mem_alloc_nowait((n + 1) * sizeof(Ucs2Char)))) != nullptr) {
        std::memcpy(domain, parts.host.begin, n * sizeof(Ucs2Char));
        domain[n] = 0;
      }
    }
  }
  // The check takes the path over.
  const bool allowed = domain != nullptr && referer != nullptr && url_access_allowed(domain, path, referer, unit_url);
  // The && chain stops before the call when either of these is null; the path was then not handed
  // over and must be freed here.
  if (domain == nullptr || referer == nullptr) os_mem_free(path);
  os_mem_free(domain);
  return allowed || fail(SCRIPT_ERR_ACCESS);
}

// Types 0 and 1 set the access domain and path. Types 2 and 3 have their two or three indexes
// checked and are then dropped. If type 0 or 1 repeats, the last one counts.
bool load_pragmas(WbxmlReader* r, const Ucs2Char* referer, const Ucs2Char* unit_url) {
  std::uint32_t count = 0;
  if (!wbxml_read_mb_u_int32(r, &count)) return fail(SCRIPT_ERR_VERIFY);
  if (count > wbxml_remaining(r)) return fail(SCRIPT_ERR_VERIFY);
  int domain = -1, path = -1;
  bool access = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t type = 0;
    if (!wbxml_read_byte(r, &type) || type > 3) return fail(SCRIPT_ERR_VERIFY);
    const int indexes = type <= 1 ? 1 : type == 2 ? 2 : 3;
    std::uint32_t first = 0;
    for (int k = 0; k < indexes; ++k) {
      std::uint32_t index = 0;
      if (!wbxml_read_mb_u_int32(r, &index) || !string_constant(index)) return fail(SCRIPT_ERR_VERIFY);
      if (k == 0) first = index;
    }
    if (type == 0) domain = static_cast<int>(first);
    if (type == 1) path = static_cast<int>(first);
    access = access || type <= 1;
  }
  // The check waits until the loop is done because domain and path may come in either order. A
  // unit with neither skips it.
  return !access || access_check(domain, path, referer, unit_url);
}

bool load_functions(WbxmlReader* r) {
  std::uint8_t count = 0, names = 0;
  if (!wbxml_read_byte(r, &count) || count == 0) return fail(SCRIPT_ERR_VERIFY);
  g_unit.functions = static_cast<ScriptFunction*>(os_mem_alloc_nowait(count * sizeof(ScriptFunction)));
  if (g_unit.functions == nullptr) return fail(SCRIPT_ERR_MEMORY);
  // The null code pointers must be in place before function_count is set, or ScriptUnit_Clear
  // would free garbage after a failure further down.
  for (std::uint32_t i = 0; i < count; ++i) g_unit.functions[i] = ScriptFunction{};
  g_unit.function_count = count;
  if (!wbxml_read_byte(r, &names)) return fail(SCRIPT_ERR_VERIFY);
  for (std::uint32_t i = 0; i < names; ++i) {
    std::uint8_t function = 0, size = 0;
    if (!wbxml_read_byte(r, &function) || function >= count || !wbxml_read_byte(r, &size)) return fail(SCRIPT_ERR_VERIFY);
    FunctionName& n = g_unit.names[i];
    n.function = function;
    n.name = static_cast<Ucs2Char*>(os_mem_alloc_nowait((size + 1u) * sizeof(Ucs2Char)));
    if (n.name == nullptr) return fail(SCRIPT_ERR_MEMORY);
    // Counted as soon as the block exists and before its characters are read, so a failure in the
    // loop below still leaves the block to ScriptUnit_Clear.
    g_unit.name_count = i + 1;
    for (std::uint32_t k = 0; k < size; ++k)
      if (!wbxml_read_char(r, &n.name[k], MIB_UTF_8)) return fail(SCRIPT_ERR_VERIFY);
    n.name[size] = 0;
    n.length = size;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    ScriptFunction& f = g_unit.functions[i];
    std::uint32_t size = 0;
    if (!wbxml_read_byte(r, &f.arguments) || !wbxml_read_byte(r, &f.locals)) return fail(SCRIPT_ERR_VERIFY);
    // 200 arguments with 55 locals make 255 variables and load; with 56 locals they make 256 and
    // are refused.
    if (static_cast<std::uint32_t>(f.arguments) + f.locals >= kVariablesMax) return fail(SCRIPT_ERR_UNDERFLOW);
    if (!wbxml_read_mb_u_int32(r, &size)) return fail(SCRIPT_ERR_VERIFY);
    if (size == 0) return fail(SCRIPT_ERR_MEMORY);
    // code_size is 16 bits wide, so 65535 bytes is the longest code kept; 65536 would be stored as
    // 0.
    if (size > wbxml_remaining(r) || size > 0xFFFF) return fail(SCRIPT_ERR_VERIFY);
    f.code = static_cast<std::uint8_t*>(os_mem_alloc_nowait(size));
    if (f.code == nullptr) return fail(SCRIPT_ERR_MEMORY);
    if (!wbxml_read_opaque(r, f.code, size)) return fail(SCRIPT_ERR_VERIFY);
    f.code_size = static_cast<std::uint16_t>(size);
  }
  return true;
}

}  // namespace

bool ScriptUnit_Load(WbxmlReader* r, const Ucs2Char* referer, const Ucs2Char* unit_url) {
  ScriptUnit_Clear();
  std::uint8_t version = 0;
  std::uint32_t code_size = 0;
  if (!wbxml_read_byte(r, &version) || version != 1) return fail(SCRIPT_ERR_VERIFY);
  // The declared size must match the bytes left exactly: with 100 left, both 99 and 101 are
  // refused.
  if (!wbxml_read_mb_u_int32(r, &code_size) || code_size != wbxml_remaining(r)) return fail(SCRIPT_ERR_VERIFY);
  return load_constants(r) && load_pragmas(r, referer, unit_url) && load_functions(r);
}

// The constants are released one by one before their array, since the array holds the only words
// naming their boxes. The final assignment resets counts and pointers, so a second call finds no
// entries to release.
void ScriptUnit_Clear() {
  for (std::uint32_t i = 0; i < g_unit.constant_count; ++i) ScriptValue_Free(g_unit.constants[i]);
  os_mem_free(g_unit.constants);
  for (std::uint32_t i = 0; i < g_unit.function_count; ++i) os_mem_free(g_unit.functions[i].code);
  os_mem_free(g_unit.functions);
  for (std::uint32_t i = 0; i < g_unit.name_count; ++i) os_mem_free(g_unit.names[i].name);
  g_unit = Unit{};
}

std::uint32_t script_constant_count() { return g_unit.constant_count; }

bool script_constant(std::uint32_t index, ScriptValue* out) {
  if (index >= g_unit.constant_count) return false;
  *out = g_unit.constants[index];
  return true;
}

std::uint32_t script_function_count() { return g_unit.function_count; }

// The pointer leads into the resident table and is good only until the next ScriptUnit_Clear,
// which ScriptUnit_Load also runs.
const ScriptFunction* script_function(std::uint32_t index) {
  return index < g_unit.function_count ? &g_unit.functions[index] : nullptr;
}

int script_function_find(const Ucs2Char* name, std::uint32_t length) {
  for (std::uint32_t i = 0; i < g_unit.name_count; ++i) {
    const FunctionName& n = g_unit.names[i];
    // Lengths are compared first, so memcmp stays within both names and a mere prefix does not
    // match.
    if (n.length == length && std::memcmp(n.name, name, length * sizeof(Ucs2Char)) == 0) return n.function;
  }
  return -1;
}

// This is MIB_UTF_8 after a clear, until load_constants has accepted a unit's charset.
std::uint16_t script_unit_charset() { return g_unit.charset; }
