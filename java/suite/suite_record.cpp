/*
 * Reads descriptor text into a fixed-size SuiteRecord and decides whether a JAD and a JAR describe
 * the same suite. suite_descriptor_parse splits the text into lines, parse_line files the known
 * attributes according to the mode, and complete then checks that the mode's required ones
 * arrived. suite_record_build runs this for the manifest first and the JAD second, since a JAD's
 * record is finished with manifest values. The version functions work on plain char text and share
 * version_parse; int_to_decimal stands alone.
 */
#include "java/suite/suite_record.h"

#include <algorithm>
#include <cstring>

#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_text.h"

namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

template <std::size_t N>
void copy_to(std::array<char16_t, N>& field, const std::u16string& value, std::size_t limit) {
  // The bound N - 1 leaves the last element unwritten, so a zeroed field keeps its terminator.
  const std::size_t n = std::min({value.size(), limit, N - 1});
  std::copy_n(value.begin(), n, field.begin());
}

template <std::size_t N>
bool filled(const std::array<char16_t, N>& field) {
  return field[0] != 0;
}

template <std::size_t N>
bool same(const std::array<char16_t, N>& a, const std::array<char16_t, N>& b) {
  return a == b;
}

// Reading stops at the first character that is not a digit, so "120 bytes" gives 120. The 64-bit
// sum can pass INT32_MAX without overflowing before the test sees it: "2147483648" gives 0, which
// complete treats as a missing JAR size.
std::int32_t decimal_of(const std::u16string& v) {
  std::int64_t n = 0;
  std::size_t i = 0;
  const bool negative = !v.empty() && v[0] == u'-';
  if (negative) ++i;
  for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
    n = n * 10 + (v[i] - u'0');
    if (n > INT32_MAX) return 0;  // a size nobody can store
  }
  return static_cast<std::int32_t>(negative ? -n : n);
}

struct ParseState {
  SuiteRecord* r;
  int mode;
  // Indexed by MIDlet number, which starts at 1, hence the extra element.
  std::array<bool, SUITE_MIDLETS_MAX + 1> midlet_ok{};
};

bool is(const std::u16string& name, const char* want) {
  const std::size_t n = std::strlen(want);
  if (name.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (name[i] != static_cast<unsigned char>(want[i])) return false;
  return true;
}

// One line: false ends the parse with a syntax error.
bool parse_line(const std::u16string& line, ParseState& s) {
  const std::size_t colon = line.find(u':');
  if (colon == std::u16string::npos || colon == 0) return false;
  const std::u16string name = line.substr(0, colon);
  if (std::any_of(name.begin(), name.end(), blank)) return false;
  std::size_t a = colon + 1, b = line.size();
  while (a < b && blank(line[a])) ++a;
  while (b > a && blank(line[b - 1])) --b;
  // An empty value is no syntax error, but the attribute stays unset, so a required one makes
  // complete fail later.
  if (a == b) return true;
  const std::u16string value = line.substr(a, b - a);
  SuiteRecord& r = *s.r;
  const bool jad = s.mode == SUITE_MODE_JAD;
  const bool manifest = s.mode == SUITE_MODE_MANIFEST;
  // The length picks the few names worth comparing; name[7] is the first character after
  // "MIDlet-". Unknown names are ignored.
  switch (name.size()) {
    case 11:
      if (is(name, "MIDlet-Name")) copy_to(r.name, value, SUITE_NAME_COPY);
      break;
    case 13:
      if (is(name, "MIDlet-Vendor")) copy_to(r.vendor, value, SUITE_VENDOR_COPY);
      break;
    case 14:
      if (name[7] == u'V' && is(name, "MIDlet-Version")) copy_to(r.version, value, SUITE_VERSION_COPY);
      else if (jad && name[7] == u'J' && is(name, "MIDlet-Jar-URL")) copy_to(r.jar_url, value, SUITE_URL_COPY);
      break;
    case 15:
      if (jad && name[7] == u'J' && is(name, "MIDlet-Jar-Size")) r.jar_size = decimal_of(value);
      break;
    case 16:
      if (jad && name[7] == u'D' && is(name, "MIDlet-Data-Size"))
        r.data_size = value.size() > SUITE_DATA_SIZE_DIGITS ? 0 : decimal_of(value);
      break;
    case 20:
      if (manifest && is(name, "MicroEdition-Profile")) copy_to(r.profile, value, SUITE_PROFILE_COPY);
      break;
    case 21:
      if (is(name, "MIDlet-Install-Notify")) copy_to(r.install_notify, value, SUITE_URL_COPY);
      else if (jad && is(name, "Orvel-MIDlet-Category")) r.is_game = value == u"Game" ? 1 : 0;
      break;
    case 26:
      if (manifest && is(name, "MicroEdition-Configuration")) copy_to(r.configuration, value, SUITE_PROFILE_COPY);
      break;
    default:
      break;
  }
  if (manifest && (name.size() == 8 || name.size() == 9) && name.compare(0, 7, u"MIDlet-") == 0 &&
      name[7] >= u'0' && name[7] <= u'9') {
    // "MIDlet-12" gives 1 and then 1 * 10 + 2 = 12. Numbers outside 1 to SUITE_MIDLETS_MAX are
    // passed over, which also keeps the index into midlet_ok in range.
    int n = name[7] - u'0';
    if (name.size() == 9 && name[8] >= u'0' && name[8] <= u'9') n = n * 10 + (name[8] - u'0');
    else if (name.size() == 9) return true;  // "MIDlet-1x" names no MIDlet
    if (n >= 1 && n <= SUITE_MIDLETS_MAX) {
      // Two commas mean the three fields of a MIDlet line are there, though any of them may be
      // empty.
      if (std::count(value.begin(), value.end(), u',') >= 2) s.midlet_ok[n] = true;
      r.midlet_count = static_cast<std::uint8_t>(std::max<int>(r.midlet_count, n));
    }
  }
  return true;
}

bool complete(const ParseState& s) {
  const SuiteRecord& r = *s.r;
  if (!filled(r.name) || !filled(r.version) || !filled(r.vendor)) return false;
  if (s.mode == SUITE_MODE_JAD) return filled(r.jar_url) && r.jar_size != 0;
  if (!filled(r.profile) || !filled(r.configuration) || r.midlet_count < 1) return false;
  // midlet_count is the highest number seen, not a count of lines, so a gap shows up here: with
  // only MIDlet-1 and MIDlet-3 it is 3, and number 2 fails.
  for (int n = 1; n <= r.midlet_count; ++n)
    if (!s.midlet_ok[n]) return false;
  return true;
}

// Decoded UTF-8, or false for a text too large to decode.
bool decode(const std::uint8_t* bytes, std::size_t length, std::u16string* out) {
  if (length > DESCRIPTOR_TEXT_MAX) return false;
  *out = utf8_to_u16(std::string(reinterpret_cast<const char*>(bytes), length));
  return true;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int suite_descriptor_parse(const std::u16string& text, int mode, SuiteRecord* record) {
  *record = SuiteRecord{};
  ParseState s{record, mode, {}};
  std::u16string line;
  std::size_t lines = 0;
  std::size_t i = 0;
  // find returns npos when there is no zero character, and min then picks the text's size.
  const std::size_t end = std::min(text.size(), text.find(u'\0'));
  // Empty lines and the pieces of an overlong line count as lines too; text after the last allowed
  // line is not read.
  while (lines < SUITE_LINES_MAX && i < end) {
    line.clear();
    for (; i < end; ++i) {
      const char16_t c = text[i];
      if (c == u'\n') {
        ++i;
        break;
      }
      if (c == u'\r' || c == 26) continue;
      // Tested after the newline, so a line of exactly SUITE_LINE_CHARS ends normally and loses
      // nothing. The rest of a longer line needs a colon of its own or the parse fails.
      if (line.size() == SUITE_LINE_CHARS) {
        ++i;  // the character after a full line is lost; the rest is a line of its own
        break;
      }
      line.push_back(c);
    }
    ++lines;
    if (line.empty()) continue;
    if (!parse_line(line, s)) return SUITE_PARSE_SYNTAX;
  }
  return complete(s) ? SUITE_PARSE_OK : SUITE_PARSE_INCOMPLETE;
}

// Returns 0 for a usable record and -1 otherwise. A JAD alone is enough, but its record then has
// no profile, configuration or MIDlet count; a JAR alone needs a complete manifest.
int suite_record_build(const std::uint8_t* jad, std::size_t jad_length, const std::uint8_t* jar,
                       std::size_t jar_length, SuiteRecord* record) {
  if (jad == nullptr && jar == nullptr) return -1;
  SuiteRecord manifest{};
  bool good_manifest = false;
  if (jar != nullptr) {
    std::u16string text;
    good_manifest = jar_manifest_text(jar, jar_length, &text) && text.size() <= DESCRIPTOR_TEXT_MAX &&
                    suite_descriptor_parse(text, SUITE_MODE_MANIFEST, &manifest) == SUITE_PARSE_OK;
  }
  if (jad != nullptr) {
    std::u16string text;
    if (!decode(jad, jad_length, &text)) {
      *record = SuiteRecord{};
      return -1;
    }
    if (suite_descriptor_parse(text, SUITE_MODE_JAD, record) != SUITE_PARSE_OK) return -1;
    // A JAR that was given must have a good manifest, even when the JAD itself is complete.
    if (!good_manifest) return jar != nullptr ? -1 : 0;
    record->profile = manifest.profile;
    record->configuration = manifest.configuration;
    record->midlet_count = manifest.midlet_count;
    // The arrays are compared whole, as stored, so a difference in case or inner spacing counts as
    // a mismatch.
    if (!same(record->name, manifest.name) || !same(record->version, manifest.version) ||
        !same(record->vendor, manifest.vendor)) {
      *record = SuiteRecord{};
      return -1;
    }
    return 0;
  }
  if (!good_manifest) return -1;
  *record = manifest;
  return 0;
}

// A negative length means the text ends at its zero character. The three results are set to -1
// first and stay so when the text is refused.
int version_parse(const char* text, long length, int* major, int* minor, int* micro) {
  *major = *minor = *micro = -1;
  if (text == nullptr) return 0;
  const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  std::array<int, 3> part{};
  std::array<int, 3> digits{};
  constexpr std::array<int, 3> kMaxDigits = {3, 2, 2};
  int at = 0;
  for (std::size_t i = 0; i < n && text[i] != 0; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (++at > 2) return 0;
      continue;
    }
    // The digit limits keep each part small: "100.10.1" passes, "1.100" is refused.
    if (!digit(c) || ++digits[at] > kMaxDigits[at]) return 0;
    part[at] = part[at] * 10 + (c - '0');
  }
  // At least one dot is needed: "1" is refused, while "1.2" gives 1, 2 and 0.
  if (at < 1) return 0;
  *major = part[0];
  *minor = part[1];
  *micro = part[2];
  return 1;
}

int version_valid(const char* text, long length) {
  int a, b, c;
  return version_parse(text, length, &a, &b, &c);
}

// Parts compare as numbers from the major down, so "1.10" is above "1.9" and "1.2" equals "1.2.0".
// A refused version ranks below a valid one, and two refused ones are equal.
int version_compare(const char* a, long length_a, const char* b, long length_b) {
  std::array<int, 3> x{}, y{};
  const bool ok_a = version_parse(a, length_a, &x[0], &x[1], &x[2]) != 0;
  const bool ok_b = version_parse(b, length_b, &y[0], &y[1], &y[2]) != 0;
  if (!ok_a && !ok_b) return 0;
  if (!ok_a) return -1;
  if (!ok_b) return 1;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The caller's buffer needs up to 12 elements: a sign, ten digits and the terminator.
void int_to_decimal(std::int32_t value, char16_t* out) {
  char16_t digits[12];
  int n = 0;
  // Negating as unsigned is defined for INT32_MIN too, giving 2147483648.
  std::uint32_t v = value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Digits come out last first, 305 as 5, 0, 3, and are written back in reverse; the body runs
  // once even for 0, which gives "0".
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *out++ = u'-';
  while (n > 0) *out++ = digits[--n];
  *out = 0;
}
