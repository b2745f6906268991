#include "browser/settings/security_details.h"

#include <algorithm>
#include <array>
#include <vector>

#include "browser/settings/cert_text_builder.h"
#include "platform/lib/date_time.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t T_NO_RECORD = 1823, T_PROBLEM = 1753, T_FOREIGN = 1754, T_REASON1_QUESTION = 1722;
constexpr std::uint16_t T_KEY_WEAK = 1808, T_KEY_MEDIUM = 1809, T_KEY_STRONG = 1807;
constexpr std::size_t kKeyTextLimit = 46, kAlgorithmTextLimit = 50;

struct ReasonTexts {
  std::uint8_t reason;
  std::uint16_t question, heading;
};
constexpr std::array<ReasonTexts, 6> kReasons = {{
    {0, 1885, 1816}, {1, 1752, 1752}, {2, 1751, 1910}, {3, 1750, 1909}, {5, 1721, 1883}, {6, 1720, 1882},
}};
constexpr ReasonTexts kOtherReason = {4, 1754, 1884};

struct AlgorithmText {
  std::uint8_t code;
  std::uint16_t text;
};
constexpr std::array<AlgorithmText, 3> kAlgorithms = {{{1, 1778}, {2, 1780}, {3, 1779}}};

// Line labels in order; lines 1 to 5 carry the certificate, 6 to 8 the session.
constexpr std::array<std::uint16_t, 8> kLabels = {1745, 1732, 1756, 1757, 1730, 1748, 1746, 1731};
constexpr std::size_t kSessionLinesFrom = 5;

constexpr std::array<std::uint16_t, 12> kMonths = {1737, 1736, 1740, 1733, 1741, 1739,
                                                   1738, 1734, 1744, 1743, 1742, 1735};

struct Counted {
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
};

struct Kept {
  bool have = false;
  std::vector<std::uint8_t> record;
  std::uint8_t reason = 0;
  std::uint16_t charset = 0;
  std::uint32_t from = 0, until = 0;
  std::array<Counted, 3> texts;
  ReasonTexts texts_of_reason = kOtherReason;
  std::vector<Ucs2Char> key_text, algorithm_text;
};
Kept g_kept;

const ReasonTexts& reason_texts(std::uint8_t reason) {
  for (const ReasonTexts& r : kReasons)
    if (r.reason == reason) return r;
  return kOtherReason;
}

// The three counted texts follow each other; each is cut at the record's end.
void read_texts(Kept& k) {
  std::size_t at = DETAILS_AT_TEXTS;
  for (Counted& c : k.texts) {
    c = {};
    if (at >= k.record.size()) break;
    const std::size_t n = k.record[at++];
    c.bytes = k.record.data() + at;
    c.length = std::min(n, k.record.size() - at);
    at += c.length;
  }
}

void append_line_value(CertTextBuilder& b, std::size_t line) {
  const Kept& k = g_kept;
  switch (line) {
    case 0:
    case 1:
      if (k.charset != DETAILS_CHARSET_LATIN1) b.id(T_FOREIGN);
      else b.latin1(k.texts[line].bytes, k.texts[line].length);
      break;
    case 2:
    case 3: {
      std::array<Ucs2Char, CERT_DATE_CHARS> date{};
      cert_date_text(line == 2 ? k.from : k.until, date.data());
      b.wide(date.data());
      break;
    }
    case 4: b.latin1(k.texts[2].bytes, k.texts[2].length); break;
    case 5:
      for (Ucs2Char c : k.key_text) b.ch(c);
      break;
    case 6:
      for (Ucs2Char c : k.algorithm_text) b.ch(c);
      break;
    default: break;
  }
}

}  // namespace

void cert_date_text(std::uint32_t time, Ucs2Char out[CERT_DATE_CHARS]) {
  DateTime d{1970, 1, 1, 0, 0, 0};
  date_add_seconds(&d, time);
  CertTextBuilder b;
  b.id(kMonths[d.month - 1]).ch(' ');
  if (d.day < 10) b.ch('0');
  b.number(d.day).ch(' ');
  for (std::uint32_t scale = 1000; scale > 1 && d.year < scale; scale /= 10) b.ch('0');
  b.number(d.year);
  const std::size_t n = std::min(b.size(), CERT_DATE_CHARS - 1);
  std::copy_n(b.chars().begin(), n, out);
  out[n] = 0;
}

void details_set(const std::uint8_t* record, std::size_t length) {
  g_kept = Kept{};
  if (!record) return;
  Kept& k = g_kept;
  k.have = true;
  k.record.assign(record, record + std::min(length, DETAILS_RECORD_BYTES));
  k.record.resize(std::max(k.record.size(), DETAILS_AT_TEXTS), 0);
  const std::uint8_t* r = k.record.data();
  k.reason = r[DETAILS_AT_REASON];
  k.charset = load_be16(r + DETAILS_AT_CHARSET);
  k.from = load_be32(r + DETAILS_AT_FROM);
  k.until = load_be32(r + DETAILS_AT_UNTIL);
  k.texts_of_reason = reason_texts(k.reason);
  read_texts(k);
  const std::uint16_t bits = load_be16(r + DETAILS_AT_KEY_BITS);
  CertTextBuilder key;
  key.number(bits).ch(' ').id(bits < 768 ? T_KEY_WEAK : bits < 1024 ? T_KEY_MEDIUM : T_KEY_STRONG);
  if (key.size() < kKeyTextLimit) k.key_text = key.chars();
  for (const AlgorithmText& a : kAlgorithms) {
    if (a.code != r[DETAILS_AT_ALGORITHM]) continue;
    CertTextBuilder alg;
    alg.id(a.text);
    if (alg.size() < kAlgorithmTextLimit) k.algorithm_text = alg.chars();
  }
}

std::uint8_t details_reason() { return g_kept.have ? g_kept.reason : 0; }

Ucs2Char* details_question_text() {
  CertTextBuilder b;
  if (!g_kept.have) return b.id(T_NO_RECORD).take();
  if (g_kept.reason == 1) {
    b.id(T_REASON1_QUESTION).ch(' ');
    const Counted& name = g_kept.texts[0];
    const std::uint8_t* end = std::find(name.bytes, name.bytes + name.length, std::uint8_t{';'});
    if (g_kept.charset != DETAILS_CHARSET_LATIN1) b.id(T_FOREIGN);
    else b.latin1(name.bytes, static_cast<std::size_t>(end - name.bytes));
    return b.take();
  }
  return b.id(g_kept.texts_of_reason.question).take();
}

Ucs2Char* details_text() {
  CertTextBuilder b;
  if (!g_kept.have) return b.id(T_NO_RECORD).take();
  b.id(g_kept.texts_of_reason.heading).ch('\n');
  if (g_kept.reason != 0) b.id(T_PROBLEM).ch('\n');
  for (std::size_t line = g_kept.reason == 0 ? kSessionLinesFrom : 0; line < kLabels.size(); ++line) {
    b.id(kLabels[line]).ch(' ');
    append_line_value(b, line);
    b.ch('\n');
  }
  return b.take();
}
