/*
 * Loads a JAD or a JAR's manifest as one UTF-16 text and answers attribute look-ups by scanning
 * that text afresh each time. The loaders return a heap DescriptorText that the caller gives back
 * through descriptor_free. Look-ups go through descriptor_attr, which leaves its result in the
 * descriptor's own value buffer; the field helpers then cut that buffer in place, so a caller must
 * copy a value before asking again. The rest builds suite paths from a checked name and a
 * category's root. suite_path_in_root uses the root chosen by suite_root_select, while the other
 * path functions take a category.
 */
#include "java/suite/suite_descriptor.h"

#include <vector>

#include "host/services/command_line.h"
#include "java/suite/suite_text.h"
#include "java/vm/jar.h"

namespace {

// Changed together with g_category in suite_root_select, so the two agree; both start at the
// applications.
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
  // The limit counts UTF-8 bytes here, while descriptor_from_jar applies it to UTF-16 units after
  // decoding.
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
  // The ending is compared exactly, so "Worm.JAD" is read as a JAR.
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

// A null descriptor is accepted, which lets suite_version_installed ask for a version even when
// nothing was loaded. A line may end in LF, CR or CR LF, and a name must match in case and length,
// with no blank before the colon.
const char16_t* descriptor_attr(DescriptorText* d, const char* name) {
  if (d == nullptr || name == nullptr) return nullptr;
  const std::u16string key = latin1_to_u16(name);
  const std::u16string& t = d->text;
  std::size_t pos = 0;
  while (pos <= t.size()) {
    std::size_t end = pos;
    while (end < t.size() && t[end] != u'\n' && t[end] != u'\r') ++end;
    // The search runs on past this line, so the colon found may belong to a later one; the test
    // against end rules that out.
    const std::size_t colon = t.find(u':', pos);
    if (colon != std::u16string::npos && colon < end && colon - pos == key.size() &&
        t.compare(pos, key.size(), key) == 0) {
      // The cut to 512 characters comes before the trim, so leading blanks use up part of it.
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
    // Tested before each digit, this keeps n at 1000000009 or less, which fits a 32-bit long;
    // later digits are dropped.
    if (n > 100000000L) break;
    n = n * 10 + (*p - u'0');
  }
  return negative ? -n : n;
}

const char16_t* descriptor_name(DescriptorText* d) { return descriptor_attr(d, "MIDlet-Name"); }
const char16_t* descriptor_version(DescriptorText* d) { return descriptor_attr(d, "MIDlet-Version"); }
const char16_t* descriptor_vendor(DescriptorText* d) { return descriptor_attr(d, "MIDlet-Vendor"); }
const char16_t* descriptor_description(DescriptorText* d) { return descriptor_attr(d, "MIDlet-Description"); }
const char16_t* descriptor_info_url(DescriptorText* d) { return descriptor_attr(d, "MIDlet-Info-URL"); }
const char16_t* descriptor_profile(DescriptorText* d) { return descriptor_attr(d, "MicroEdition-Profile"); }
const char16_t* descriptor_configuration(DescriptorText* d) {
  return descriptor_attr(d, "MicroEdition-Configuration");
}
const char16_t* descriptor_delete_confirm(DescriptorText* d) { return descriptor_attr(d, "MIDlet-Delete-Confirm"); }
const char16_t* descriptor_install_notify(DescriptorText* d) { return descriptor_attr(d, "MIDlet-Install-Notify"); }
long descriptor_jar_size(DescriptorText* d) { return descriptor_attr_int(d, "MIDlet-Jar-Size"); }

const char16_t* descriptor_attr_n(DescriptorText* d, const char* prefix, int n) {
  if (prefix == nullptr) return nullptr;
  return descriptor_attr(d, (std::string(prefix) + std::to_string(n)).c_str());
}

// Narrows d->value itself: "Worm, /w.png, game.Main" has its first comma at index 4, which leaves
// "Worm". The full line is gone after that and must be looked up again for another field.
const char16_t* descriptor_attr_n_first(DescriptorText* d, const char* prefix, int n) {
  if (descriptor_attr_n(d, prefix, n) == nullptr) return nullptr;
  const std::size_t comma = d->value.find(u',');
  if (comma == std::u16string::npos) return nullptr;
  d->value = trim(d->value.substr(0, comma));
  return d->value.c_str();
}

const char16_t* descriptor_attr_n_third(DescriptorText* d, const char* prefix, int n) {
  if (descriptor_attr_n(d, prefix, n) == nullptr) return nullptr;
  const std::size_t first = d->value.find(u',');
  const std::size_t second = first == std::u16string::npos ? first : d->value.find(u',', first + 1);
  if (second == std::u16string::npos) return nullptr;
  // Everything after the second comma stays, further commas included: "Worm, /w.png, game.Main"
  // gives "game.Main".
  d->value = trim(d->value.substr(second + 1));
  return d->value.c_str();
}

long sms_handler_port(DescriptorText* d, int n) {
  const char16_t* line = descriptor_attr_n(d, "Orvel-SMS-Handler-", n);
  if (line == nullptr) return -1;
  std::u16string first = line;
  first = trim(first.substr(0, first.find(u',')));
  std::size_t at = 0;
  for (const char16_t* prefix : {u"sms://:", u"com.orvel.sms://:"}) {
    const std::u16string p = prefix;
    if (first.compare(0, p.size(), p) == 0) {
      at = p.size();
      break;
    }
  }
  if (at == 0 || at >= first.size() || first[at] < u'0' || first[at] > u'9') return -1;
  long port = 0;
  for (std::size_t i = at; i < first.size() && first[i] >= u'0' && first[i] <= u'9' && port <= 100000000L; ++i)
    port = port * 10 + (first[i] - u'0');
  return port;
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
    // A newline before a blank continues the line, so both are dropped: "MIDlet-Na", newline, "
    // me: Worm" becomes "MIDlet-Name: Worm". Only one blank goes; a second one stays in the text.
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
  // Without this newline the added attribute would become part of the manifest's last line.
  if (!out->empty() && out->back() != '\n') out->push_back('\n');
  *out += "MIDlet-Jar-URL: " + jar_address + "\n";
  *out += "MIDlet-Jar-Size: " + std::to_string(length) + "\n";
  return true;
}

void suite_root_select(int category) {
  // Any category but 1 is stored as 0, so suite_category_get answers only 0 or 1.
  g_category = category == 1 ? 1 : 0;
  g_root = suite_root_of(g_category);
}
const char16_t* suite_root_get() { return g_root; }
int suite_category_get() { return g_category; }
const char16_t* suite_root_of(int category) { return category == 1 ? SUITE_ROOT_GAMES : SUITE_ROOT_APPS; }

bool suite_name_valid(const std::u16string& name) {
  const std::u16string n = name.substr(0, SUITE_NAME_CHARS);
  if (n.empty() || n == u"." || n == u"..") return false;
  for (char16_t c : n)
    if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

std::u16string suite_folder_path(const std::u16string& name, int category) {
  if (!suite_name_valid(name)) return {};
  return std::u16string(suite_root_of(category)) + u"/" + name.substr(0, SUITE_NAME_CHARS);
}

// With the applications selected, "Worm" and ".jad" give "/PMM/Java/MyApps/Worm/Worm.jad" and the
// result 21, the length of "/PMM/Java/MyApps/Worm". A null suffix counts as an empty one.
long suite_path_in_root(const std::u16string& name, std::u16string* out, const char* suffix) {
  out->clear();
  if (!suite_name_valid(name)) return -1;
  *out = std::u16string(g_root) + u"/" + name;
  const long folder = static_cast<long>(out->size());
  *out += u"/" + name + latin1_to_u16(suffix != nullptr ? suffix : "");
  return folder;
}

std::u16string suite_version_installed(const std::u16string& name, int category) {
  const std::u16string path = suite_file_path(name, 0, category);
  DescriptorText* d = path.empty() ? nullptr : descriptor_from_file(path);
  const char16_t* v = descriptor_version(d);
  // v points into d, so the copy has to be made before descriptor_free.
  std::u16string out = v != nullptr ? std::u16string(v).substr(0, 15) : u"0.0.0";
  descriptor_free(d);
  return out;
}

std::u16string suite_file_path(const std::u16string& name, int kind, int category) {
  static const char16_t* const kSuffix[] = {u".jad", u".jar", u"bookmark"};
  if (kind < 0 || kind > 2 || !suite_name_valid(name)) return {};
  const std::u16string short_name = name.substr(0, SUITE_NAME_CHARS);
  // In this mode the files lie directly in the root, as "Worm.jad" or "Wormbookmark"; otherwise
  // they are "Worm/Worm.jad" and "Worm/bookmark".
  if (tck_mode()) return std::u16string(suite_root_of(category)) + u"/" + short_name + kSuffix[kind];
  std::u16string p = suite_folder_path(name, category) + u"/";
  return kind == 2 ? p + kSuffix[kind] : p + short_name + kSuffix[kind];
}
