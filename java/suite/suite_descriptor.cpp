#include "java/suite/suite_descriptor.h"

#include <vector>

#include "host/services/command_line.h"
#include "java/suite/suite_text.h"
#include "java/vm/jar.h"

namespace {

const char16_t* g_root = SUITE_ROOT_APPS;
int g_category = 0;

bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string trim(const std::u16string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

DescriptorText* from_text(const std::string& utf8) {
  if (utf8.size() > DESCRIPTOR_TEXT_MAX) return nullptr;
  auto* d = new DescriptorText;
  d->text = utf8_to_u16(utf8);
  return d;
}

bool tck_mode() { return command_line().tck_cldc || command_line().tck_midp; }

}  // namespace

DescriptorText* descriptor_from_jad(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr) return nullptr;
  return from_text(std::string(reinterpret_cast<const char*>(bytes), length));
}

DescriptorText* descriptor_from_jar(const std::uint8_t* bytes, std::size_t length) {
  std::u16string text;
  if (!jar_manifest_text(bytes, length, &text)) return nullptr;
  if (text.size() > DESCRIPTOR_TEXT_MAX) return nullptr;
  auto* d = new DescriptorText;
  d->text = std::move(text);
  return d;
}

DescriptorText* descriptor_from_file(const std::u16string& path) {
  const bool jad = path.size() >= 4 && path.compare(path.size() - 4, 4, u".jad") == 0;
  if (!jad) return descriptor_from_jar_file(path);
  std::vector<std::uint8_t> bytes;
  if (!pmm_read_file(path, &bytes, DESCRIPTOR_FILE_MAX)) return nullptr;
  return descriptor_from_jad(bytes.data(), bytes.size());
}

DescriptorText* descriptor_from_jar_file(const std::u16string& path) {
  std::vector<std::uint8_t> bytes;
  if (!pmm_read_file(path, &bytes, SUITE_JAR_MAX * 4)) return nullptr;
  return descriptor_from_jar(bytes.data(), bytes.size());
}

void descriptor_free(DescriptorText* d) { delete d; }

const char16_t* descriptor_attr(DescriptorText* d, const char* name) {
  if (d == nullptr || name == nullptr) return nullptr;
  const std::u16string key = latin1_to_u16(name);
  const std::u16string& t = d->text;
  std::size_t pos = 0;
  while (pos <= t.size()) {
    std::size_t end = pos;
    while (end < t.size() && t[end] != u'\n' && t[end] != u'\r') ++end;
    const std::size_t colon = t.find(u':', pos);
    if (colon != std::u16string::npos && colon < end && colon - pos == key.size() &&
        t.compare(pos, key.size(), key) == 0) {
      std::u16string v = t.substr(colon + 1, std::min(end - colon - 1, DESCRIPTOR_VALUE_CHARS));
      d->value = trim(v);
      return d->value.c_str();
    }
    if (end >= t.size()) break;
    pos = end + 1;
    if (t[end] == u'\r' && pos < t.size() && t[pos] == u'\n') ++pos;
  }
  return nullptr;
}

long descriptor_attr_int(DescriptorText* d, const char* name) {
  const char16_t* v = descriptor_attr(d, name);
  if (v == nullptr) return 0;
  long n = 0;
  bool negative = false;
  const char16_t* p = v;
  if (*p == u'-') negative = true, ++p;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    if (n > 100000000L) break;
    n = n * 10 + (*p - u'0');
  }
  return negative ? -n : n;
}

bool jar_manifest_text(const std::uint8_t* jar, std::size_t length, std::u16string* out) {
  if (jar == nullptr) return false;
  jvm::Jar j;
  if (!j.open_memory(jar, length)) return false;
  std::vector<std::uint8_t> raw;
  if (!j.read("META-INF/MANIFEST.MF", &raw)) return false;
  const std::u16string text = utf8_to_u16(std::string(raw.begin(), raw.end()));
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') continue;
    if (text[i] == u'\n' && i + 1 < text.size() && blank(text[i + 1])) {
      ++i;
      continue;
    }
    out->push_back(text[i]);
  }
  return true;
}

bool jad_from_manifest(const std::uint8_t* jar, std::size_t length, const std::string& jar_address, std::string* out) {
  std::u16string manifest;
  if (!jar_manifest_text(jar, length, &manifest)) return false;
  *out = u16_to_utf8(manifest);
  if (!out->empty() && out->back() != '\n') out->push_back('\n');
  *out += "MIDlet-Jar-URL: " + jar_address + "\n";
  *out += "MIDlet-Jar-Size: " + std::to_string(length) + "\n";
  return true;
}

void suite_root_select(int category) {
  g_category = category == 1 ? 1 : 0;
  g_root = suite_root_of(g_category);
}
const char16_t* suite_root_get() { return g_root; }
int suite_category_get() { return g_category; }
const char16_t* suite_root_of(int category) { return category == 1 ? SUITE_ROOT_GAMES : SUITE_ROOT_APPS; }

std::u16string suite_folder_path(const std::u16string& name, int category) {
  return std::u16string(suite_root_of(category)) + u"/" + name.substr(0, SUITE_NAME_CHARS);
}

std::u16string suite_file_path(const std::u16string& name, int kind, int category) {
  static const char16_t* const kSuffix[] = {u".jad", u".jar", u"bookmark"};
  if (kind < 0 || kind > 2) return {};
  const std::u16string short_name = name.substr(0, SUITE_NAME_CHARS);
  if (tck_mode()) return std::u16string(suite_root_of(category)) + u"/" + short_name + kSuffix[kind];
  std::u16string p = suite_folder_path(name, category) + u"/";
  return kind == 2 ? p + kSuffix[kind] : p + short_name + kSuffix[kind];
}
