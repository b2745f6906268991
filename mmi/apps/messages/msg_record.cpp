#include "mmi/apps/messages/msg_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/lib/codepage.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

void msg_params_centre_get(const std::uint8_t* field, char* text) {
  text[0] = 0;
  if (field[0] == 0) return;
  if (field[0] >= 0x20) {
    std::size_t n = 0;
    for (; n < 12 && n + 1 < SMS_ADDRESS_TEXT && field[n] != 0; ++n) text[n] = static_cast<char>(field[n]);
    text[n] = 0;
    return;
  }
  sms_sc_address_to_text(field, text);
}

void msg_params_centre_set(std::uint8_t* field, const char* text) {
  std::memset(field, 0, 12);
  for (std::size_t n = 0; n < 11 && text[n] != 0; ++n) field[n] = static_cast<std::uint8_t>(text[n]);
}

namespace {

MsgNameHooks g_names;

constexpr Ucs2Char kFormFeed = 12, kLineFeed = 10;
constexpr std::uint16_t kTextMissingPart = 1422, kTextPartOf = 1390, kTextFrom = 1437, kTextTime = 1467,
                        kTextReportTime = 1374, kTextCannotShow = 1469, kTextData = 1367, kTextReturnCall = 1596,
                        kTextDelivered = 1368, kTextFailed = 1369, kTextPending = 1370;

// A UCS-2 text that never runs past its limit.
struct Writer {
  Ucs2Char* out;
  std::size_t limit;  // characters without the end
  std::size_t n = 0;
  void put(Ucs2Char c) {
    if (n < limit) out[n++] = c;
    out[n] = 0;
  }
  void put(const Ucs2Char* s) {
    for (; s != nullptr && *s != 0; ++s) put(*s);
  }
  void put_local(const char* s) {
    for (; s != nullptr && *s != 0; ++s) put(local_char_to_ucs2(static_cast<std::uint8_t>(*s)));
  }
};

const Ucs2Char* text_of(std::uint16_t id) {
  return static_cast<const Ucs2Char*>(text_resolve(text_ref(id), text_language(), true));
}
const Ucs2Char* formatted(std::uint16_t id, std::initializer_list<TextFormatArg> args) {
  text_format(text_ref(id), args);
  return text_format_result();
}

// Header length octet of a part's user data when its header bit is set, clamped to the data.
std::size_t header_octets(const std::uint8_t* ud, std::size_t octets, bool header) {
  if (!header || octets == 0) return 0;
  return std::min<std::size_t>(ud[0] + 1u, octets);
}

void concat_of(const std::uint8_t* ud, std::size_t header, std::uint8_t* number, std::uint8_t* count) {
  for (std::size_t i = 1; i + 1 < header;) {
    const std::uint8_t id = ud[i], len = ud[i + 1];
    const std::uint8_t* v = ud + i + 2;
    if (i + 2 + len > header) break;
    if (id == 0 && len == 3) {
      *count = v[1];
      *number = v[2];
    } else if (id == 8 && len == 4) {
      *count = v[2];
      *number = v[3];
    }
    i += 2u + len;
  }
}

}  // namespace

void msg_address_text(const std::uint8_t* field, char* out) {
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> f{};
  std::memcpy(f.data(), field, SMS_ADDRESS_FIELD);
  if ((f[1] & 0x70) == 0x50) {
    const std::size_t digits = std::min<std::size_t>(f[0], SMS_ADDRESS_DIGITS);
    const std::size_t septets = std::min<std::size_t>(digits * 4 / 7, MSG_ADDRESS_TEXT - 1);
    std::array<std::uint8_t, MSG_ADDRESS_TEXT> s{};
    sms_unpack_7bit(s.data(), f.data() + 2, septets);
    sms_charset_convert(SMS_CHARSET_TO_LOCAL, s.data(), septets);
    std::size_t n = 0;
    for (; n < septets && s[n] != 0; ++n) out[n] = static_cast<char>(s[n]);
    out[n] = 0;
    return;
  }
  char text[SMS_ADDRESS_TEXT] = {};
  sms_tp_address_to_text(f.data(), text);
  std::snprintf(out, MSG_ADDRESS_TEXT, "%s", text);
}

namespace {

// The content of a part as UCS-2, appended.
void part_to_ucs2(Writer& w, const MessageRecord& r, std::size_t p) {
  const std::uint8_t* c = r.content[p].data();
  const std::size_t n = std::min<std::size_t>(r.part_length[p], MSG_PART_BYTES);
  if (msg_scheme_ucs2(r.dcs)) {
    for (std::size_t i = 0; i + 1 < n; i += 2) w.put(static_cast<Ucs2Char>(c[i] | c[i + 1] << 8));
    return;
  }
  // 7-bit parts are in the code page already; 8-bit data is shown through it as plain text.
  for (std::size_t i = 0; i < n; ++i) w.put(local_char_to_ucs2(c[i]));
}

void two_digits(char* out, std::uint8_t v) { std::snprintf(out, 3, "%02u", static_cast<unsigned>(v % 100)); }
std::uint8_t bcd(std::uint8_t b) { return static_cast<std::uint8_t>((b & 0x0F) * 10 + (b >> 4)); }

// The sender's block: the name, and the number under it when a name other than it was found.
void sender_block(Writer& w, const MessageRecord& r) {
  bool is_number = true;
  const Ucs2Char* name = msg_sender_name(r, &is_number);
  std::array<Ucs2Char, 64> copy{};
  ucs2_strncpy(copy.data(), name, static_cast<std::uint16_t>(copy.size() - 1));
  w.put(formatted(kTextFrom, {copy.data()}));
  if (!is_number) {
    w.put(kLineFeed);
    w.put_local(r.address.data());
  }
}

void time_block(Writer& w, std::uint16_t id, const std::uint8_t* stamp) {
  std::array<Ucs2Char, MSG_TIME_CHARS> t{};
  msg_time_text(t.data(), stamp);
  w.put(formatted(id, {t.data()}));
}

}  // namespace

void msg_name_hooks_set(const MsgNameHooks& hooks) { g_names = hooks; }
const MsgNameHooks& msg_name_hooks() { return g_names; }

bool msg_scheme_ucs2(std::uint8_t dcs) { return (dcs & 0xEC) == 0x08 || (dcs & 0xF0) == 0xE0; }
bool msg_scheme_7bit(std::uint8_t dcs) {
  return (dcs & 0xEC) == 0x00 || (dcs & 0xF0) == 0xC0 || (dcs & 0xF0) == 0xD0 || (dcs & 0xFC) == 0xF0;
}
bool msg_scheme_8bit(std::uint8_t dcs) {
  return (dcs & 0xEC) == 0x04 || (dcs & 0xEC) == 0x0C || (dcs & 0xFC) == 0xF4;
}
bool msg_class0(std::uint8_t dcs) { return (dcs & 0xD3) == 0x10 || (dcs & 0xFB) == 0xF0; }

void msg_part_decode(MessageRecord& r, std::size_t p, const std::uint8_t* slot, bool header_fields) {
  if (p >= MSG_PARTS) return;
  const std::uint8_t type = slot[1];
  std::uint8_t fo = slot[16], pid = 0, dcs = 0, udl = 0;
  const std::uint8_t *address = nullptr, *stamp = nullptr, *ud = nullptr;
  std::uint8_t kind = MSG_KIND_OTHER;
  if (type == 0) {
    kind = MSG_KIND_RECEIVED;
    pid = slot[17], dcs = slot[18], udl = slot[19];
    address = slot + 20, stamp = slot + 32, ud = slot + 39;
  } else if (type == 2) {
    kind = MSG_KIND_SENT;
    pid = slot[18], dcs = slot[19], udl = slot[20];
    address = slot + 21, stamp = slot + 33, ud = slot + 40;
  } else if (type == 1) {
    kind = MSG_KIND_REPORT;
    address = slot + 175, stamp = slot + 187;
  }
  r.part_state[p] = MSG_PART_PRESENT;
  r.part_location[p] = slot[3];
  r.part_memory[p] = slot[2];
  r.part_length[p] = 0;
  const bool header = (fo & SMS_TP_UDHI) != 0;
  std::uint8_t number = 0, count = 0;
  if (ud != nullptr) {
    const bool seven = msg_scheme_7bit(dcs);
    const std::size_t octets = seven ? std::min<std::size_t>((std::min<std::size_t>(udl, SMS_MAX_SEPTETS) * 7 + 7) / 8, SMS_MAX_OCTETS)
                                     : std::min<std::size_t>(udl, SMS_MAX_OCTETS);
    const std::size_t hl = header_octets(ud, octets, header);
    concat_of(ud, hl, &number, &count);
    std::uint8_t* out = r.content[p].data();
    if (seven) {
      const std::size_t septets = std::min<std::size_t>(udl, SMS_MAX_SEPTETS);
      std::array<std::uint8_t, SMS_MAX_SEPTETS + 8> s{};
      sms_unpack_7bit(s.data(), ud, septets);
      const std::size_t skip = hl != 0 ? std::min<std::size_t>((ud[0] * 8u + 14) / 7, septets) : 0;
      const std::size_t n = std::min<std::size_t>(septets - skip, MSG_PART_BYTES);
      std::memcpy(out, s.data() + skip, n);
      sms_charset_convert(SMS_CHARSET_TO_LOCAL, out, n);
      // The conversion stops at the first code it has no byte for.
      std::size_t len = 0;
      while (len < n && out[len] != 0) ++len;
      r.part_length[p] = static_cast<std::uint8_t>(len);
    } else if (msg_scheme_ucs2(dcs)) {
      const std::size_t n = std::min<std::size_t>((octets - hl) & ~std::size_t{1}, MSG_PART_BYTES);
      std::memcpy(out, ud + hl, n);
      r.part_length[p] = static_cast<std::uint8_t>(n);
    } else {
      const std::size_t n = std::min<std::size_t>(octets, MSG_PART_BYTES);
      std::memcpy(out, ud, n);
      r.part_length[p] = static_cast<std::uint8_t>(n);
    }
  }
  if (!header_fields) return;
  r.status = slot[0];
  r.kind = kind;
  r.first_octet = fo;
  r.pid = pid;
  r.dcs = dcs;
  r.report_status = type == 1 ? slot[18] : 0;
  r.part_number = number;
  r.part_count = count;
  if (stamp != nullptr) {
    std::memcpy(r.time.data(), stamp, 7);
    if (type == 1) std::memcpy(r.time2.data(), stamp, 7);
  }
  if (address != nullptr) {
    std::memcpy(r.address_field.data(), address, r.address_field.size());
    msg_address_text(address, r.address.data());
  }
  r.sc_address.fill(0);
  std::memcpy(r.sc_address.data(), slot + 4, 12);
}

void msg_record_from_parts(MessageRecord& r, const SmsReassembly& parts) {
  const MessageRecord empty{};
  r = empty;
  bool first = true;
  std::size_t p = 0;
  for (; p < MSG_PARTS && p < parts.slot.size(); ++p) {
    const std::intptr_t s = parts.slot[p];
    if (s == -1) break;
    if (s == 0) {
      r.part_state[p] = MSG_PART_MISSING;
      continue;
    }
    msg_part_decode(r, p, reinterpret_cast<const std::uint8_t*>(s), first);
    first = false;
  }
  if (p < MSG_PARTS) r.part_state[p] = MSG_PART_END;
}

std::size_t msg_body_text(Ucs2Char* out, const MessageRecord& r, std::uint8_t form) {
  Writer w{out, MSG_BODY_CHARS};
  out[0] = 0;
  bool after_missing = false;
  for (std::size_t p = 0; p < MSG_PARTS && r.part_state[p] != MSG_PART_END; ++p) {
    if (r.part_state[p] == MSG_PART_MISSING) {
      if (form == MSG_FORM_DISPLAY) {
        if (w.n != 0) w.put(kFormFeed);
        w.put(text_of(kTextMissingPart));
        after_missing = true;
      } else if (p != 0) {
        for (int k = 0; k < 3; ++k) w.put(Ucs2Char{' '});
      }
      continue;
    }
    if (after_missing && form == MSG_FORM_DISPLAY) w.put(kFormFeed);
    after_missing = false;
    part_to_ucs2(w, r, p);
  }
  return w.n;
}

const Ucs2Char* msg_sender_name(const MessageRecord& r, bool* is_number) {
  static std::array<Ucs2Char, MSG_ADDRESS_TEXT + 1> number{};
  *is_number = false;
  if (std::equal(MSG_OPERATOR_ADDRESS.begin(), MSG_OPERATOR_ADDRESS.end(), r.address_field.begin()) &&
      g_names.operator_name != nullptr) {
    if (const Ucs2Char* op = g_names.operator_name(); op != nullptr && *op != 0) return op;
  }
  if (g_names.pb_name_by_number != nullptr && r.address[0] != 0) {
    if (const Ucs2Char* name = g_names.pb_name_by_number(r.address.data()); name != nullptr && *name != 0) return name;
  }
  *is_number = true;
  ucs2_strcpy_local(number.data(), reinterpret_cast<const std::uint8_t*>(r.address.data()));
  return number.data();
}

std::size_t msg_display_text(Ucs2Char* out, const MessageRecord& r) {
  Writer w{out, MSG_DISPLAY_CHARS};
  out[0] = 0;
  std::array<Ucs2Char, MSG_BODY_CHARS + 1> body{};
  if (r.kind == MSG_KIND_REPORT) {
    const std::uint8_t s = r.report_status;
    const std::uint16_t id = s <= 0x02 || (s >= 0x10 && s <= 0x1F)                              ? kTextDelivered
                             : (s >= 0x40 && s <= 0x49) || (s >= 0x60 && s <= 0x65) || s >= 0x70 ? kTextFailed
                                                                                                  : kTextPending;
    bool is_number = true;
    std::array<Ucs2Char, 64> name{};
    ucs2_strncpy(name.data(), msg_sender_name(r, &is_number), static_cast<std::uint16_t>(name.size() - 1));
    w.put(formatted(id, {name.data()}));
    if (!is_number) {
      w.put(kLineFeed);
      w.put_local(r.address.data());
    }
    w.put(kFormFeed);
    time_block(w, kTextReportTime, r.time2.data());
    return w.n;
  }
  const bool header = (r.first_octet & SMS_TP_UDHI) != 0;
  if (r.pid == 0x5F) {
    const std::size_t n = msg_body_text(body.data(), r, MSG_FORM_DISPLAY);
    std::array<Ucs2Char, MSG_ADDRESS_TEXT + 1> number{};
    ucs2_strcpy_local(number.data(), reinterpret_cast<const std::uint8_t*>(r.address.data()));
    if (header && n == 0)
      w.put(text_of(kTextCannotShow));
    else
      w.put(formatted(kTextReturnCall, {body.data(), number.data()}));
    w.put(kFormFeed);
    time_block(w, kTextTime, r.time.data());
    return w.n;
  }
  const std::uint8_t dcs = r.dcs;
  const bool compressed = (dcs & 0xC0) == 0 && (dcs & 0x20) != 0;
  const bool unshowable = (r.first_octet & 3) == 3 || compressed || (dcs & 0xC0) == 0x40 || (dcs & 0xC0) == 0x80 ||
                          (dcs & 0xEC) == 0x04 || (dcs & 0xEC) == 0x0C || r.kind == MSG_KIND_OTHER;
  if (unshowable) {
    w.put(text_of(kTextCannotShow));
  } else if ((dcs & 0xFC) == 0xF4) {
    w.put(text_of(msg_body_text(body.data(), r, MSG_FORM_DISPLAY) != 0 ? kTextData : kTextCannotShow));
  } else {
    if (r.part_count > 1) {
      w.put(formatted(kTextPartOf, {r.part_number, r.part_count}));
      w.put(kFormFeed);
    }
    msg_body_text(body.data(), r, MSG_FORM_DISPLAY);
    w.put(body.data());
  }
  const bool received = r.status == MSG_STATUS_READ || r.status == MSG_STATUS_UNREAD;
  if (received || msg_class0(dcs)) {
    w.put(kFormFeed);
    sender_block(w, r);
    w.put(kFormFeed);
    time_block(w, kTextTime, r.time.data());
  } else if (r.kind == MSG_KIND_SENT) {
    w.put(kFormFeed);
    sender_block(w, r);
  }
  return w.n;
}

std::size_t msg_time_text(Ucs2Char* out, const std::uint8_t* stamp) {
  out[0] = 0;
  const std::uint8_t yy = bcd(stamp[0]), month = bcd(stamp[1]), day = bcd(stamp[2]);
  if (month > 12) return 0;
  if (month == 0) {
    out[0] = '0', out[1] = '0', out[2] = 0;
    return 2;
  }
  const unsigned year = yy < 91 ? 2000u + yy : 1900u + yy;
  char h[3], m[3], s[3];
  two_digits(h, bcd(stamp[3]));
  two_digits(m, bcd(stamp[4]));
  two_digits(s, bcd(stamp[5]));
  const Ucs2Char* t = formatted(static_cast<std::uint16_t>(MSG_TEXT_MONTH_FIRST + month - 1),
                                {static_cast<std::uint32_t>(day), year, h, m, s});
  Writer w{out, MSG_TIME_CHARS - 1};
  w.put(t);
  return w.n;
}

std::uint8_t msg_number_check(const char* number) {
  if (number == nullptr) return MSG_NUMBER_EMPTY;
  const char* p = number;
  if (*p == '+') ++p;
  if (*p == 0) return *number == 0 ? MSG_NUMBER_EMPTY : MSG_NUMBER_INVALID;
  for (; *p != 0; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '*' || *p == '#')) return MSG_NUMBER_INVALID;
  return MSG_NUMBER_VALID;
}

std::size_t msg_number_find(char* out, const Ucs2Char* text, std::size_t maximum, std::size_t* found) {
  auto is_start = [](Ucs2Char c) { return (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#'; };
  std::size_t i = 0;
  *found = 0;
  out[0] = 0;
  while (text[i] != 0) {
    while (text[i] != 0 && !is_start(text[i])) ++i;
    if (text[i] == 0) break;
    std::size_t n = 0;
    while (text[i] != 0 && n < maximum) {
      const Ucs2Char c = text[i];
      if (is_start(c)) {
        out[n++] = static_cast<char>(c);
      } else if (c != ' ' && c != '-') {
        break;
      }
      ++i;
    }
    out[n] = 0;
    if (n >= 3) {
      *found = n;
      return i;
    }
  }
  out[0] = 0;
  return 0;
}

void msg_address_find(MsgAddressList& list, const Ucs2Char* text) {
  list.count = 0;
  std::size_t i = 0;
  auto is_break = [](Ucs2Char c) { return c == ' ' || c == kLineFeed || c < 0x20; };
  while (text[i] != 0) {
    while (text[i] != 0 && is_break(text[i])) ++i;
    if (text[i] == 0) break;
    const std::size_t start = i;
    while (text[i] != 0 && !is_break(text[i])) ++i;
    std::size_t len = std::min<std::size_t>(i - start, MSG_DISPLAY_CHARS);
    const Ucs2Char* word = text + start;
    if (len != 0 && word[len - 1] < 0x2F) --len;
    if (len == 0) continue;
    std::uint8_t score = 0;
    static constexpr char kHttp[] = "http://";
    bool http = len >= 7;
    for (std::size_t k = 0; http && k < 7; ++k) {
      Ucs2Char c = word[k];
      if (c >= 'A' && c <= 'Z') c = static_cast<Ucs2Char>(c + 32);
      http = c == static_cast<Ucs2Char>(kHttp[k]);
    }
    if (http) {
      score = 127;
    } else {
      bool ok = word[0] != '.';
      unsigned dots = 0;
      for (std::size_t k = 0; ok && k < len; ++k) {
        if (word[k] < 0x20 || word[k] > 0x7E) ok = false;
        if (word[k] == '.') {
          ++dots;
          if (k + 1 < len && word[k + 1] == '.') ok = false;
        }
      }
      score = ok ? static_cast<std::uint8_t>(std::min(dots, 126u)) : 0;
    }
    if (score == 0) continue;
    bool repeat = false;
    for (std::size_t k = 0; k < list.count && !repeat; ++k)
      repeat = list.item[k].length == len && std::equal(word, word + len, list.item[k].text.data());
    if (repeat) continue;
    // Descending score, equal scores in text order; a full list drops its lowest for a higher one.
    std::size_t at = 0;
    while (at < list.count && list.item[at].score >= score) ++at;
    if (at >= MSG_ADDRESS_CANDIDATES) continue;
    const std::size_t last = std::min(list.count, MSG_ADDRESS_CANDIDATES - 1);
    for (std::size_t k = last; k > at; --k) list.item[k] = list.item[k - 1];
    MsgAddressCandidate& c = list.item[at];
    c.score = score;
    c.start = static_cast<std::uint16_t>(start);
    c.length = static_cast<std::uint16_t>(len);
    c.text.fill(0);
    std::copy(word, word + len, c.text.begin());
    list.count = std::min(list.count + 1, MSG_ADDRESS_CANDIDATES);
  }
}
