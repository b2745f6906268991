/*
 * Translates between dialled service strings such as "*#21#" and SsRequest records, and between
 * number text and packed digits. Decoding takes the procedure from the prefix, finds the service
 * code in a constant table, and lets the table's rule for that procedure judge the '*'-separated
 * fields before any are converted. That order matters, because the conversions rely on the rules
 * having checked length and digits. The reverse direction rebuilds a string from a record, and a
 * last function unpacks the string a SIM supplies.
 */
#include "mmi/apps/ss/ss_string.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/lib/gsm_convert.h"

namespace {
// In hex 0x91 and 0x81. Bits 4 to 6 hold the type of number, 1 for international, and those bits
// are what the reading functions test.
constexpr std::uint8_t TYPE_INTERNATIONAL = 145, TYPE_UNKNOWN = 129;
constexpr std::uint8_t NIBBLE_FILLER = 0x0F;
// The shortest form is a one-character prefix, two code digits and '#', as in "*43#". The check
// also makes text[0] and text[1] safe to read.
constexpr std::size_t MIN_STRING = 4;

// True for an empty range, so callers test the length themselves.
bool digits(const char* t, std::size_t n) {
  return std::all_of(t, t + n, [](char c) { return c >= '0' && c <= '9'; });
}
// Expects digits already checked and few enough not to overflow. An empty string gives 0, and
// leading zeros are lost: "002" gives 2.
unsigned value(const std::string& t) {
  unsigned v = 0;
  for (char c : t) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

// The values index both kOperationOf and the rules of a table row, so the three orders must change
// together.
enum Procedure : std::uint8_t { P_ACTIVATE, P_DEACTIVATE, P_INTERROGATE, P_REGISTER, P_ERASE };
constexpr std::uint8_t kOperationOf[] = {SS_ACTIVATE, SS_DEACTIVATE, SS_INTERROGATE, SS_REGISTER, SS_ERASE};

using Fields = std::array<std::string, SS_FIELDS_MAX>;

std::size_t given(const Fields& f) {
  return static_cast<std::size_t>(std::count_if(f.begin(), f.end(), [](const std::string& s) { return !s.empty(); }));
}
bool number_ok(const std::string& s) { return ss_number_valid(s.data(), s.size()); }
bool service_ok(const std::string& s) { return ss_basic_service_valid(s.data(), s.size()); }
bool time_ok(const std::string& s) { return ss_no_reply_time_valid(s.data(), s.size()); }
bool password_ok(const std::string& s) { return ss_password_valid(s.data(), s.size()); }

// The parameter rules of the code table.
bool rule_holds(std::uint8_t rule, const Fields& f) {
  // The letters a to d stand for the four fields being present. Together with the count n they
  // exclude the rest: n == 1 with b means that only the second field is filled.
  const std::size_t n = given(f);
  const bool a = !f[0].empty(), b = !f[1].empty(), c = !f[2].empty(), d = !f[3].empty();
  switch (rule) {
    case 1: return n == 0;
    // The service stays in the second field even without a number, so the first is left empty:
    // "*#21**11#".
    case 2: return n == 0 || (n == 1 && b && service_ok(f[1]));
    case 3:
      // The number is required, while service and time may each be missing, as in
      // "**61*0401112233**20#". Rule 4 is the same without the time.
      if (n < 1 || n > 3 || !a || d || !number_ok(f[0])) return false;
      return (!b || service_ok(f[1])) && (!c || time_ok(f[2]));
    case 4: return n >= 1 && n <= 2 && a && !c && !d && number_ok(f[0]) && (!b || service_ok(f[1]));
    case 5:
      if (n == 0) return true;
      if (c || d) return false;
      // With the password absent and the last two fields excluded, a count of 1 leaves the service
      // as the one field given.
      if (!a) return n == 1 && service_ok(f[1]);
      return password_ok(f[0]) && (!b || service_ok(f[1]));
    case 6:
      // Four fields start with the barring code; with three the first must be the empty one, as in
      // "**03**1111*2222*2222#".
      if (n == 4) { if (!ss_barring_code_valid(f[0].data(), f[0].size())) return false; }
      else if (n != 3 || a) return false;
      return password_ok(f[1]) && password_ok(f[2]) && password_ok(f[3]);
    case 7: return n == 0 || (n == 1 && a && service_ok(f[0]));
    // Also covers 0, the table's mark for a procedure the code does not allow.
    default: return false;
  }
}

// Copies a fixed length without a terminator. The rules have already held the source to exactly
// that many digits.
void copy_password(std::array<char, SS_PASSWORD_LENGTH>& to, const std::string& from) {
  std::memcpy(to.data(), from.data(), SS_PASSWORD_LENGTH);
}
}  // namespace

// The five numbers are the rules for activate, deactivate, interrogate, register and erase, in
// Procedure order. For example, "21" registers under rule 4, without a time, but "61" under rule
// 3, with one; "330" can only be deactivated.
const std::array<SsCodeRow, SS_CODE_TABLE_ROWS> ss_code_table = {{
    {"002", {2, 2, 0, 3, 2}, SS_GROUP_FORWARDING}, {"004", {2, 2, 0, 3, 2}, SS_GROUP_FORWARDING},
    {"21", {2, 2, 2, 4, 2}, SS_GROUP_FORWARDING},  {"61", {2, 2, 2, 3, 2}, SS_GROUP_FORWARDING},
    {"62", {2, 2, 2, 4, 2}, SS_GROUP_FORWARDING},  {"67", {2, 2, 2, 4, 2}, SS_GROUP_FORWARDING},
    {"33", {5, 5, 1, 0, 0}, SS_GROUP_BARRING},     {"35", {5, 5, 1, 0, 0}, SS_GROUP_BARRING},
    {"330", {0, 5, 0, 0, 0}, SS_GROUP_BARRING},    {"331", {5, 5, 1, 0, 0}, SS_GROUP_BARRING},
    {"332", {5, 5, 1, 0, 0}, SS_GROUP_BARRING},    {"333", {0, 5, 0, 0, 0}, SS_GROUP_BARRING},
    {"351", {5, 5, 1, 0, 0}, SS_GROUP_BARRING},    {"353", {0, 5, 0, 0, 0}, SS_GROUP_BARRING},
    {"43", {7, 7, 1, 0, 0}, SS_GROUP_WAITING},     {"30", {0, 0, 1, 0, 0}, SS_GROUP_IDENTITY},
    {"31", {0, 0, 1, 0, 0}, SS_GROUP_IDENTITY},    {"76", {0, 0, 1, 0, 0}, SS_GROUP_IDENTITY},
    {"77", {0, 0, 1, 0, 0}, SS_GROUP_IDENTITY},    {"03", {6, 0, 0, 6, 0}, SS_GROUP_PASSWORD},
}};

void SsRequest::wipe() {
  for (auto& p : passwords) {
    // Writing through a volatile pointer keeps the compiler from dropping the stores as useless
    // when the record is not read again.
    volatile char* v = p.data();
    for (std::size_t i = 0; i < p.size(); ++i) v[i] = 0;
  }
}

bool ss_number_valid(const char* t, std::size_t n) {
  // The '+' does not count towards the digit limit, and a '+' alone fails because no digit is
  // left.
  if (n > 0 && t[0] == '+') { ++t; --n; }
  return n >= 1 && n <= SS_NUMBER_DIGITS_MAX && digits(t, n);
}
bool ss_password_valid(const char* t, std::size_t n) { return n == SS_PASSWORD_LENGTH && digits(t, n); }
bool ss_basic_service_valid(const char* t, std::size_t n) {
  if (n != 2 || !digits(t, n)) return false;
  const int v = (t[0] - '0') * 10 + (t[1] - '0');
  return (v >= 10 && v <= 13) || v == 16 || (v >= 19 && v <= 22) || (v >= 24 && v <= 27) || (v >= 50 && v <= 65) ||
         (v >= 70 && v <= 85) || v == 89;
}
// Accepts 5 to 30 in steps of 5, with or without a leading zero: "5" and "05" both pass, "12" does
// not.
bool ss_no_reply_time_valid(const char* t, std::size_t n) {
  if (n < 1 || n > 2 || !digits(t, n)) return false;
  const int v = n == 1 ? t[0] - '0' : (t[0] - '0') * 10 + (t[1] - '0');
  return v >= 5 && v <= 30 && v % 5 == 0;
}
bool ss_barring_code_valid(const char* t, std::size_t n) {
  // Compares the value, not the text, so "0330" passes as well as "330".
  return n >= 1 && n <= 4 && digits(t, n) && value(std::string(t, n)) == 330;
}
bool ss_string_chars_valid(const char* t) {
  for (; *t; ++t)
    if (!((*t >= '0' && *t <= '9') || *t == '*' || *t == '#' || *t == '+')) return false;
  return true;
}

// Returns the bytes written including the type byte, or 0 with the buffer untouched when the
// number is invalid. The buffer needs 1 + (digits + 1) / 2 bytes. "+358401" becomes 91 53 48 10 in
// hex, so the result is 4.
std::size_t ss_number_to_bcd(const char* text, std::uint8_t* buffer) {
  const std::size_t n = std::strlen(text);
  if (!ss_number_valid(text, n)) return 0;
  const bool plus = text[0] == '+';
  const char* d = text + (plus ? 1 : 0);
  const std::size_t count = n - (plus ? 1 : 0);
  buffer[0] = plus ? TYPE_INTERNATIONAL : TYPE_UNKNOWN;
  for (std::size_t i = 0; i < count; i += 2) {
    const std::uint8_t low = static_cast<std::uint8_t>(d[i] - '0');
    // The first digit of a pair goes in the low half. An odd count leaves the last high half to
    // the filler: "123" is stored as 21 F3.
    const std::uint8_t high = i + 1 < count ? static_cast<std::uint8_t>(d[i + 1] - '0') : NIBBLE_FILLER;
    buffer[1 + i / 2] = static_cast<std::uint8_t>(low | high << 4);
  }
  return 1 + (count + 1) / 2;
}

// Text that does not fit is cut off, and the result is terminated unless size is 0, when nothing
// is written. Returns the length without the terminator.
std::size_t ss_bcd_to_number(const std::uint8_t* bcd, std::size_t length, char* text, std::size_t size) {
  if (size == 0) return 0;
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 >= size) return false;
    text[n++] = c;
    return true;
  };
  if (length > 0) {
    // For an international number more depends on the '+' having fitted; for other types the right
    // side is not evaluated.
    bool more = ((bcd[0] >> 4) & 0x07) != 1 || put('+');
    for (std::size_t i = 1; more && i < length; ++i)
      for (const std::uint8_t nibble : {static_cast<std::uint8_t>(bcd[i] & 0x0F), static_cast<std::uint8_t>(bcd[i] >> 4)}) {
        // A half byte above 9 ends the number. That is how the filler of an odd count is kept out
        // of the text.
        if (nibble > 9 || !put(static_cast<char>('0' + nibble))) {
          more = false;
          break;
        }
      }
  }
  text[n] = 0;
  return n;
}

// Fills in *request on success alone; every refusal returns earlier and leaves the caller's record
// as it was.
bool ss_string_decode(const std::string& text, SsRequest* request) {
  const std::size_t len = text.size();
  if (len < MIN_STRING || text.back() != '#') return false;
  auto is_digit = [&](std::size_t i) { return i < len && text[i] >= '0' && text[i] <= '9'; };
  Procedure proc;
  std::size_t pos;
  if (text[0] == '#' && text[1] == '#') proc = P_ERASE, pos = 2;
  else if (text[0] == '#' && is_digit(1)) proc = P_DEACTIVATE, pos = 1;
  else if (text[0] == '*' && text[1] == '#') proc = P_INTERROGATE, pos = 2;
  else if (text[0] == '*' && text[1] == '*') proc = P_REGISTER, pos = 2;
  else if (text[0] == '*' && is_digit(1)) proc = P_ACTIVATE, pos = 1;
  else return false;

  // Counts up to four digits, one more than a code may have, so that a longer run is recognised
  // and refused and not cut to three.
  std::size_t code_len = 0;
  while (code_len < 4 && is_digit(pos + code_len)) ++code_len;
  if (code_len < 2 || code_len > 3 || pos + code_len >= len) return false;
  const char after = text[pos + code_len];
  if (after != '*' && after != '#') return false;
  const std::string code = text.substr(pos, code_len);
  pos += code_len;

  // Fields between the code and the final '#'; a '#' anywhere before it is not a service string.
  const std::string rest = text.substr(pos, len - 1 - pos);
  // The text up to here excludes the final '#', so one found now means a second command or stray
  // characters.
  if (rest.find('#') != std::string::npos) return false;
  Fields f;
  if (!rest.empty()) {
    std::size_t i = 1, n = 0;  // rest begins with '*'
    for (;;) {
      // Reached when another field begins after the array is full, so the write below stays in
      // range.
      if (n == SS_FIELDS_MAX) return false;
      const std::size_t star = rest.find('*', i);
      // Two stars in a row give an empty field, which counts as not given but keeps its place:
      // "**11" leaves f[0] empty and puts "11" in f[1].
      f[n++] = rest.substr(i, star == std::string::npos ? std::string::npos : star - i);
      if (star == std::string::npos) break;
      i = star + 1;
    }
  }

  const auto row = std::find_if(ss_code_table.begin(), ss_code_table.end(),
                                [&](const SsCodeRow& r) { return code == r.code; });
  if (row == ss_code_table.end()) return false;
  // An activation that carries a number (SIA) registers it.
  if (proc == P_ACTIVATE && !f[0].empty() && row->rules[P_REGISTER] != 0) proc = P_REGISTER;
  const std::uint8_t rule = row->rules[proc];
  if (rule == 0 || !rule_holds(rule, f)) return false;

  SsRequest r;
  // The code becomes a number and loses its leading zeros, which ss_request_to_string has to put
  // back for 2 and 4.
  r.code = static_cast<std::uint16_t>(value(code));
  r.operation = kOperationOf[proc];
  switch (row->group) {
    case SS_GROUP_FORWARDING:
      // Only a registration carries a number or time; rule 2 has already made sure that the other
      // procedures bring at most a service.
      if (proc == P_REGISTER) {
        r.parameter_kind = SS_PARAM_NUMBER;
        r.number_length = static_cast<std::uint8_t>(ss_number_to_bcd(f[0].c_str(), r.number.data()));
        if (!f[1].empty()) r.basic_service = static_cast<std::uint8_t>(value(f[1]));
        if (!f[2].empty()) r.no_reply_time = static_cast<std::uint8_t>(value(f[2]));
      } else if (!f[1].empty()) {
        r.basic_service = static_cast<std::uint8_t>(value(f[1]));
      }
      break;
    case SS_GROUP_BARRING:
      if (!f[0].empty()) {
        r.parameter_kind = SS_PARAM_PASSWORD;
        copy_password(r.passwords[0], f[0]);
      }
      if (!f[1].empty()) r.basic_service = static_cast<std::uint8_t>(value(f[1]));
      break;
    case SS_GROUP_WAITING:
      // Call waiting has its service in the first field, unlike forwarding and barring, which have
      // it in the second.
      if (!f[0].empty()) r.basic_service = static_cast<std::uint8_t>(value(f[0]));
      break;
    case SS_GROUP_PASSWORD:
      // Replaces the operation taken from the prefix, so "*03*" and "**03*" give the same request.
      // The code becomes the barring code 330 or 0 for none, no longer the 03 that was dialled.
      r.operation = SS_REGISTER_PASSWORD;
      r.code = f[0].empty() ? 0 : 330;
      r.parameter_kind = SS_PARAM_PASSWORDS;
      for (std::size_t i = 0; i < 3; ++i) copy_password(r.passwords[i], f[i + 1]);
      break;
    default: break;
  }
  *request = r;
  return true;
}

std::string ss_request_to_string(const SsRequest& r) {
  // Indexed by the operation's value, so the order must follow the SS_ constants. The password
  // entry already ends in '*': with code 0 the next field's star gives "*03**1111*2222*2222#", the
  // empty first field that decoding expects.
  static constexpr const char* kPrefix[] = {"", "*", "#", "**", "##", "*#", "*03*"};
  std::string s = r.operation <= SS_REGISTER_PASSWORD ? kPrefix[r.operation] : "";
  if (r.code == 2 || r.code == 4) s += r.code == 2 ? "002" : "004";
  else if (r.code != 0) s += std::to_string(r.code);
  auto two = [](unsigned v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); };
  switch (r.parameter_kind) {
    case SS_PARAM_NUMBER: {
      const bool bs_or_time = r.basic_service != 0 || r.no_reply_time != 0;
      // The number's star is written even without a number when a service or time follows, so that
      // those keep their positions.
      if (r.number_length != 0 || bs_or_time) {
        // Two more than the digits: one for the '+' and one for the terminator.
        std::array<char, SS_NUMBER_DIGITS_MAX + 2> number{};
        ss_bcd_to_number(r.number.data(), std::min<std::size_t>(r.number_length, SS_NUMBER_FIELD), number.data(), number.size());
        s += '*';
        s += number.data();
      }
      if (bs_or_time) s += '*' + two(r.basic_service);
      if (r.no_reply_time != 0) s += '*' + std::to_string(r.no_reply_time);
      break;
    }
    // The stored password has no terminator, so its length is given explicitly.
    case SS_PARAM_PASSWORD: s += '*' + std::string(r.passwords[0].data(), SS_PASSWORD_LENGTH); break;
    case SS_PARAM_PASSWORDS:
      for (const auto& p : r.passwords) s += '*' + std::string(p.data(), SS_PASSWORD_LENGTH);
      break;
    default: break;
  }
  return s + '#';
}

std::string simtk_ss_string_text(const std::uint8_t* bcd, std::size_t length, std::uint8_t type) {
  static constexpr std::size_t kTextMax = 2 * 255 + 2;
  std::vector<std::uint8_t> data(length + 2);
  // Builds the layout bcd_number_to_text is given: a length byte that counts the type byte too,
  // the type, then the digits. The length is capped at 255 to fit its byte.
  data[0] = static_cast<std::uint8_t>(std::min<std::size_t>(length + 1, 255));
  data[1] = TYPE_UNKNOWN;  // the '+' goes in below, before the number rather than the string
  // An empty string skips the copy, so memcpy is not handed a pointer that may be null.
  if (length) std::memcpy(data.data() + 2, bcd, length);
  std::array<char, kTextMax> out{};
  bcd_number_to_text(data[0], data.data(), out.data(), out.size());
  std::string s = out.data();
  // For an international type the '+' belongs to the forwarding number inside the string:
  // "**21*358401#" becomes "**21*+358401#". Strings with none of these prefixes are returned
  // without it.
  if (((type >> 4) & 0x07) == 1)
    for (const char* p : {"**002*", "**61*", "**62*", "**67*", "**21*"})
      if (s.rfind(p, 0) == 0) {
        s.insert(std::strlen(p), 1, '+');
        break;
      }
  return s;
}
