// The predictive text kit. Caller's thread.
#include "port/t9_kit.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "port/byte_order.h"

namespace {

constexpr std::uint32_t kHeadBytes = 24;
constexpr std::size_t kKeys = 10;
constexpr std::size_t kTableMax = 31;
constexpr std::size_t kReadWindow = 512;
constexpr std::uint8_t kCaseSentence = 1, kCaseLower = 2, kCaseUpper = 3;

// The kit's own state, kept in the context's work area.
struct State {
  std::uint16_t word_start;
  std::uint8_t keys[T9_WORD_MAX];
  std::uint8_t n;
  std::uint8_t shown;
  std::uint8_t count;
  std::uint8_t case_mode;
  bool open;
};
static_assert(std::is_trivially_copyable_v<State> && sizeof(State) <= T9_WORK_BYTES);

State load(const T9Context* c) {
  State s;
  std::memcpy(&s, c->work.data(), sizeof s);
  return s;
}
void store(T9Context* c, const State& s) { std::memcpy(c->work.data(), &s, sizeof s); }

bool ends_word(std::uint16_t c) {
  return c >= 8192 || c <= 64 || c == 92 || c == 95 || (c >= 160 && c <= 191) || (c >= 3584 && c <= 3675);
}

std::uint16_t to_upper(std::uint16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<std::uint16_t>(c - 32);
  switch (c) {
    case 0x161: return 0x160;
    case 0x153: return 0x152;
    case 0x17E: return 0x17D;
    case 0xFF: return 0x178;
    default: return c;
  }
}

using Word = std::array<std::uint16_t, T9_WORD_MAX + 1>;

// The database, read through the caller's callback a window at a time.
class Database {
 public:
  explicit Database(T9Context* c) : c_(c) {
    if (c_->database_read == nullptr) return;
    std::array<std::uint8_t, kHeadBytes> head{};
    if (c_->database_read(c_, 0, head.data(), kHeadBytes) != kHeadBytes) return;
    if (std::memcmp(head.data(), "Z7WD", 4) != 0 || load_le16(head.data() + 4) != 1) return;
    groups_ = load_le32(head.data() + 8);
    blocks_ = load_le32(head.data() + 12);
    index_at_ = load_le32(head.data() + 16);
    groups_at_ = load_le32(head.data() + 20);
    std::uint32_t at = kHeadBytes;
    for (std::size_t k = 0; k < kKeys; ++k) {
      const std::uint8_t n = byte(at++);
      if (n > kTableMax) return;
      tables_[k].n = n;
      for (std::uint8_t i = 0; i < n; ++i, at += 2) tables_[k].chars[i] = static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    ok_ = good_;
  }
  bool ok() const { return ok_; }

  // The key of a character, -1 when no key has it.
  int key_of(std::uint16_t ch) const {
    for (std::size_t k = 0; k < kKeys; ++k)
      for (std::uint8_t i = 0; i < tables_[k].n; ++i)
        if (tables_[k].chars[i] == ch) return static_cast<int>(k);
    return -1;
  }
  std::uint16_t first_letter(std::uint8_t key) const { return key < kKeys && tables_[key].n > 0 ? tables_[key].chars[0] : '?'; }

  // Calls take(word) for each word of the sequence, in order; with prefix, answers in stem
  // the first word of the first longer sequence it begins when it has none of its own.
  template <typename Take>
  void find(const std::uint8_t* keys, std::uint8_t n, Take take, Word* stem, bool* stem_found) {
    *stem_found = false;
    if (!ok_ || n == 0) return;
    // The last block whose first sequence is not above the target.
    std::uint32_t lo = 0, hi = blocks_;
    while (hi - lo > 1) {
      const std::uint32_t mid = (lo + hi) / 2;
      if (compare_block(mid, keys, n) <= 0) lo = mid; else hi = mid;
    }
    if (blocks_ == 0) return;
    std::uint32_t pos = groups_at_ + load32(index_at_ + lo * 24);
    std::uint8_t seq[T9_WORD_MAX] = {};
    std::uint8_t len = 0;
    for (std::uint32_t g = lo * kGroupsPerBlock(); g < groups_ && good_; ++g) {
      const std::uint8_t shared = byte(pos), more = byte(pos + 1), count = byte(pos + 2);
      pos += 3;
      if (shared > len || shared + more > T9_WORD_MAX) return;
      len = static_cast<std::uint8_t>(shared + more);
      for (std::uint8_t k = 0; k < more; ++k) {
        const std::uint8_t b = byte(pos + k / 2);
        seq[shared + k] = k % 2 ? b & 0x0F : b >> 4;
      }
      pos += (more + 1u) / 2;
      const int cmp = compare(seq, len, keys, n);
      bit_at_ = pos;
      bit_ = 0;
      for (std::uint8_t w = 0; w < count; ++w) {
        Word word{};
        if (!decode(seq, len, word)) return;
        if (cmp == 0) take(word);
        if (cmp > 0 && w == 0 && len > n && std::equal(keys, keys + n, seq)) {
          *stem = word;
          (*stem)[n] = 0;
          *stem_found = true;
        }
      }
      if (cmp > 0) return;
      pos = bit_at_ + (bit_ != 0 ? 1 : 0);
    }
  }

 private:
  struct Table {
    std::uint8_t n = 0;
    std::array<std::uint16_t, kTableMax> chars{};
  };
  static constexpr std::uint32_t kGroupsPerBlock() { return 64; }

  std::uint8_t byte(std::uint32_t at) {
    if (at < base_ || at >= base_ + have_) {
      base_ = at;
      have_ = c_->database_read(c_, at, window_.data(), kReadWindow);
      if (have_ == 0) {
        good_ = false;
        return 0;
      }
    }
    return window_[at - base_];
  }
  std::uint32_t load32(std::uint32_t at) {
    return byte(at) | byte(at + 1) << 8 | static_cast<std::uint32_t>(byte(at + 2)) << 16 |
           static_cast<std::uint32_t>(byte(at + 3)) << 24;
  }
  std::uint32_t bit() {
    const std::uint32_t b = (byte(bit_at_) >> (7 - bit_)) & 1;
    if (++bit_ == 8) {
      bit_ = 0;
      ++bit_at_;
    }
    return b;
  }
  bool decode(const std::uint8_t* seq, std::uint8_t len, Word& out) {
    for (std::uint8_t k = 0; k < len; ++k) {
      std::uint32_t x;
      if (bit() == 0) {
        x = bit() == 0 ? 2 : 0;
      } else if (bit() == 0) {
        x = 1;
      } else if (bit() == 0) {
        x = 3;
      } else {
        x = 0;
        for (int i = 0; i < 5; ++i) x = x << 1 | bit();
      }
      if (seq[k] >= kKeys || x >= tables_[seq[k]].n) return false;
      out[k] = tables_[seq[k]].chars[x];
    }
    out[len] = 0;
    return good_;
  }
  static int compare(const std::uint8_t* a, std::uint8_t na, const std::uint8_t* b, std::uint8_t nb) {
    for (std::uint8_t i = 0; i < na && i < nb; ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return na == nb ? 0 : na < nb ? -1 : 1;
  }
  int compare_block(std::uint32_t block, const std::uint8_t* keys, std::uint8_t n) {
    const std::uint32_t at = index_at_ + block * 24;
    const std::uint8_t len = std::min<std::uint8_t>(byte(at + 4), T9_WORD_MAX);
    std::uint8_t seq[T9_WORD_MAX];
    for (std::uint8_t k = 0; k < len; ++k) {
      const std::uint8_t b = byte(at + 6 + k / 2);
      seq[k] = k % 2 ? b & 0x0F : b >> 4;
    }
    return compare(seq, len, keys, n);
  }

  T9Context* c_;
  bool ok_ = false, good_ = true;
  std::uint32_t groups_ = 0, blocks_ = 0, index_at_ = 0, groups_at_ = 0;
  std::array<Table, kKeys> tables_{};
  std::array<std::uint8_t, kReadWindow> window_{};
  std::uint32_t base_ = 0, have_ = 0;
  std::uint32_t bit_at_ = 0;
  int bit_ = 0;
};

// ---- user words ----

std::uint16_t user_area(const std::uint8_t* r) {
  const std::uint16_t size = load_le16(r);
  return size == 0 || size > T9_USER_AREA_MAX ? T9_USER_AREA_MAX : size;
}

// Calls take(word, length) for each user word, newest first; stops at a fault.
template <typename Take>
void user_words_each(const std::uint8_t* r, Take take) {
  if (r == nullptr || !t9_user_words_valid(r)) return;
  const std::uint16_t used = load_le16(r + 2);
  for (std::size_t at = 0; at < used;) {
    const std::uint8_t n = r[T9_USER_HEAD + at];
    Word w{};
    for (std::uint8_t i = 0; i < n; ++i) w[i] = load_le16(r + T9_USER_HEAD + at + 1 + 2 * i);
    w[n] = 0;
    take(w, n);
    at += 1 + 2u * n;
  }
}

void user_word_remove(std::uint8_t* r, const Word& word, std::size_t n) {
  std::uint16_t used = load_le16(r + 2), count = load_le16(r + 4);
  std::uint8_t* area = r + T9_USER_HEAD;
  for (std::size_t at = 0; at < used;) {
    const std::uint8_t k = area[at];
    const std::size_t bytes = 1 + 2u * k;
    bool same = k == n;
    for (std::size_t i = 0; same && i < n; ++i) same = load_le16(area + at + 1 + 2 * i) == word[i];
    if (same) {
      std::memmove(area + at, area + at + bytes, used - at - bytes);
      used = static_cast<std::uint16_t>(used - bytes);
      --count;
      std::memset(area + used, 0, bytes);
      break;
    }
    at += bytes;
  }
  store_le16(r + 2, used);
  store_le16(r + 4, count);
}

// The word goes in first; the oldest words make room.
bool user_word_add(std::uint8_t* r, const Word& word, std::size_t n) {
  if (r == nullptr || n == 0 || n > T9_WORD_MAX) return false;
  if (!t9_user_words_valid(r)) t9_user_words_format(r);
  user_word_remove(r, word, n);
  const std::size_t area = user_area(r), bytes = 1 + 2 * n;
  if (bytes > area) return false;
  std::uint16_t used = load_le16(r + 2), count = load_le16(r + 4);
  std::uint8_t* a = r + T9_USER_HEAD;
  while (used + bytes > area) {
    // Drop the last (oldest) word.
    std::size_t at = 0, last = 0;
    while (at < used) {
      last = at;
      at += 1 + 2u * a[at];
    }
    std::memset(a + last, 0, used - last);
    used = static_cast<std::uint16_t>(last);
    --count;
  }
  std::memmove(a + bytes, a, used);
  a[0] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) store_le16(a + 1 + 2 * i, word[i]);
  store_le16(r + 2, static_cast<std::uint16_t>(used + bytes));
  store_le16(r + 4, static_cast<std::uint16_t>(count + 1));
  return true;
}

// ---- the word being built ----

void apply_case(Word& w, std::uint8_t mode) {
  for (std::size_t i = 0; i < T9_WORD_MAX && w[i] != 0; ++i)
    if (mode == kCaseUpper || (mode == kCaseSentence && i == 0)) w[i] = to_upper(w[i]);
}

struct Candidates {
  std::array<Word, T9_CANDIDATES_MAX> words{};
  std::size_t count = 0;
  Word stem{};
  bool stem_found = false;
  void add(Word w, std::uint8_t mode) {
    apply_case(w, mode);
    for (std::size_t i = 0; i < count; ++i)
      if (words[i] == w) return;
    if (count < words.size()) words[count++] = w;
  }
};

void candidates_build(T9Context* c, const State& s, Database& db, Candidates& out) {
  out.count = 0;
  if (s.n == 0) return;
  user_words_each(c->user_words, [&](const Word& w, std::size_t n) {
    if (n != s.n) return;
    for (std::size_t i = 0; i < n; ++i)
      if (db.key_of(w[i]) != s.keys[i]) return;
    out.add(w, s.case_mode);
  });
  db.find(s.keys, s.n, [&](const Word& w) { out.add(w, s.case_mode); }, &out.stem, &out.stem_found);
}

// What the word shows: its candidate, the start of a longer word, or the keys' first letters.
Word shown_word(const State& s, Database& db, const Candidates& cands) {
  if (cands.count > 0) return cands.words[std::min<std::size_t>(s.shown, cands.count - 1)];
  Word w{};
  if (cands.stem_found) {
    w = cands.stem;
  } else {
    for (std::uint8_t i = 0; i < s.n; ++i) w[i] = db.first_letter(s.keys[i]);
    w[s.n] = 0;
  }
  apply_case(w, s.case_mode);
  return w;
}

// Replaces old_n characters at start by the word's n; false when it would not fit.
bool replace(T9Context* c, std::uint16_t start, std::uint16_t old_n, const std::uint16_t* w, std::uint16_t n) {
  if (start > c->length || old_n > c->length - start) return false;
  const std::uint32_t after = static_cast<std::uint32_t>(c->length) - old_n + n;
  if (after > c->maximum) return false;
  std::memmove(c->text + start + n, c->text + start + old_n, (c->length - start - old_n) * sizeof(std::uint16_t));
  if (n > 0) std::memcpy(c->text + start, w, n * sizeof(std::uint16_t));
  c->length = static_cast<std::uint16_t>(after);
  c->text[c->length] = 0;
  return true;
}

void word_show(T9Context* c, State& s, Database& db, std::uint16_t old_n) {
  Candidates cands;
  candidates_build(c, s, db, cands);
  s.count = static_cast<std::uint8_t>(cands.count);
  const Word w = shown_word(s, db, cands);
  replace(c, s.word_start, old_n, w.data(), s.n);
  c->cursor = static_cast<std::uint16_t>(s.word_start + s.n);
  if (c->second != nullptr) {
    std::memcpy(c->second, w.data(), s.n * sizeof(std::uint16_t));
    c->second[s.n] = 0;
  }
  c->candidates = s.count;
}

void word_close(T9Context* c, State& s) {
  s.open = false;
  s.n = 0;
  s.count = 0;
  s.shown = 0;
  c->candidates = 0;
  if (c->second != nullptr) c->second[0] = 0;
}

std::uint16_t key(T9Context* c, State& s, std::uint8_t k) {
  Database db(c);
  if (!s.open) {
    s = State{c->cursor, {}, 0, 0, 0, s.case_mode, true};
  }
  if (s.n >= T9_WORD_MAX || c->length >= c->maximum) return T9_STATUS_REFUSED;
  s.keys[s.n++] = k;
  s.shown = 0;
  word_show(c, s, db, static_cast<std::uint16_t>(s.n - 1));
  return s.count > 0 ? T9_STATUS_DONE : T9_STATUS_UNKNOWN;
}

std::uint16_t insert_char(T9Context* c, State& s, std::uint16_t ch) {
  word_close(c, s);
  if (!replace(c, c->cursor, 0, &ch, 1)) return T9_STATUS_REFUSED;
  ++c->cursor;
  return T9_STATUS_DONE;
}

std::uint16_t action(T9Context* c, State& s, std::uint16_t what) {
  switch (what) {
    case T9_ACTION_NEXT: {
      if (!s.open || s.count <= 1) return T9_STATUS_UNKNOWN;
      Database db(c);
      s.shown = static_cast<std::uint8_t>((s.shown + 1) % s.count);
      word_show(c, s, db, s.n);
      return T9_STATUS_DONE;
    }
    case T9_ACTION_ACCEPT:
      if (c->length >= c->maximum) return T9_STATUS_REFUSED;
      return insert_char(c, s, ' ');
    case T9_ACTION_DELETE: {
      if (s.open && s.n > 0) {
        Database db(c);
        --s.n;
        s.shown = 0;
        if (s.n == 0) {
          replace(c, s.word_start, 1, nullptr, 0);
          c->cursor = s.word_start;
          word_close(c, s);
        } else {
          word_show(c, s, db, static_cast<std::uint16_t>(s.n + 1));
        }
        return T9_STATUS_DONE;
      }
      if (c->cursor == 0 || c->cursor > c->length) return T9_STATUS_REFUSED;
      replace(c, static_cast<std::uint16_t>(c->cursor - 1), 1, nullptr, 0);
      --c->cursor;
      return T9_STATUS_DONE;
    }
    case T9_ACTION_SPELL_KEEP: {
      word_close(c, s);
      std::uint16_t from = std::min(c->cursor, c->length);
      while (from > 0 && !ends_word(c->text[from - 1])) --from;
      const std::size_t n = c->cursor - from;
      if (n == 0 || n > T9_WORD_MAX) return T9_STATUS_REFUSED;
      Database db(c);
      Word w{};
      for (std::size_t i = 0; i < n; ++i) {
        w[i] = c->text[from + i];
        if (db.key_of(w[i]) < 0) return T9_STATUS_REFUSED;
      }
      return user_word_add(c->user_words, w, n) ? T9_STATUS_DONE : T9_STATUS_REFUSED;
    }
    case T9_ACTION_SPELL_DROP:
      word_close(c, s);
      return T9_STATUS_DONE;
    default:
      return T9_STATUS_REFUSED;
  }
}

}  // namespace

std::uint16_t t9_request(T9Request* r, T9Context* c) {
  if (r == nullptr || c == nullptr || c->text == nullptr) return T9_STATUS_REFUSED;
  c->length = std::min(c->length, c->maximum);
  c->cursor = std::min(c->cursor, c->length);
  c->text[c->length] = 0;
  State s = load(c);
  std::uint16_t status = T9_STATUS_DONE;
  switch (r->code) {
    case T9_REQ_START:
      s = State{};
      s.case_mode = kCaseSentence;
      c->fifteen = 15;
      c->candidates = 0;
      if (c->user_words != nullptr && !t9_user_words_valid(c->user_words)) t9_user_words_format(c->user_words);
      break;
    case T9_REQ_STOP:
      word_close(c, s);
      c->fifteen = 0;
      break;
    case T9_REQ_LANGUAGE: {
      word_close(c, s);
      Database db(c);
      if (!db.ok()) status = T9_STATUS_REFUSED;
      break;
    }
    case T9_REQ_CHAR:
      if (r->parameter >= 2 && r->parameter <= 9)
        status = key(c, s, static_cast<std::uint8_t>(r->parameter));
      else if (r->parameter >= 32)
        status = insert_char(c, s, r->parameter);
      else
        status = T9_STATUS_REFUSED;
      break;
    case T9_REQ_ACTION:
      status = action(c, s, r->parameter);
      break;
    case T9_REQ_SETTING:
      switch (r->parameter) {
        case T9_SET_UPPER: s.case_mode = kCaseUpper; break;
        case T9_SET_SENTENCE: s.case_mode = kCaseSentence; break;
        case T9_SET_LOWER: s.case_mode = kCaseLower; break;
        case T9_SET_WORD_END:
        case T9_SET_WORD_END_BLANK: word_close(c, s); break;
        default: break;
      }
      if (s.open && (r->parameter == T9_SET_UPPER || r->parameter == T9_SET_SENTENCE || r->parameter == T9_SET_LOWER)) {
        Database db(c);
        word_show(c, s, db, s.n);
      }
      break;
    case T9_REQ_CLEAR:
      word_close(c, s);
      c->length = 0;
      c->cursor = 0;
      c->text[0] = 0;
      break;
    case T9_REQ_CURSOR:
      word_close(c, s);
      if (r->parameter == T9_CURSOR_TO)
        c->cursor = static_cast<std::uint16_t>(std::min<std::uint32_t>(r->value, c->length));
      else if (r->parameter == T9_CURSOR_LEFT && c->cursor > 0)
        --c->cursor;
      else if (r->parameter == T9_CURSOR_RIGHT && c->cursor < c->length)
        ++c->cursor;
      break;
    default:
      status = T9_STATUS_REFUSED;
  }
  store(c, s);
  return status;
}

T9Word t9_word(const T9Context* c) {
  const State s = load(c);
  if (!s.open) return {c->cursor, 0, 0};
  return {s.word_start, s.n, s.shown};
}

std::size_t t9_candidate(T9Context* c, std::size_t k, std::uint16_t* out) {
  const State s = load(c);
  if (out != nullptr) out[0] = 0;
  if (!s.open || out == nullptr) return 0;
  Database db(c);
  Candidates cands;
  candidates_build(c, s, db, cands);
  if (k >= cands.count) return 0;
  std::memcpy(out, cands.words[k].data(), (s.n + 1u) * sizeof(std::uint16_t));
  return s.n;
}

bool t9_user_words_valid(const std::uint8_t* r) {
  if (r == nullptr || load_le16(r + 6) != T9_USER_MARK) return false;
  const std::uint16_t used = load_le16(r + 2), count = load_le16(r + 4);
  if (used > user_area(r)) return false;
  std::size_t at = 0, words = 0;
  while (at < used) {
    const std::uint8_t n = r[T9_USER_HEAD + at];
    if (n == 0 || n > T9_WORD_MAX) return false;
    at += 1 + 2u * n;
    ++words;
  }
  return at == used && words == count;
}

void t9_user_words_format(std::uint8_t* r) {
  if (r == nullptr) return;
  std::memset(r, 0, T9_USER_RECORD_BYTES);
  store_le16(r, T9_USER_AREA_MAX);
  store_le16(r + 6, T9_USER_MARK);
}
