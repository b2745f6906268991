// The predictive text kit on the database the build makes, against a reference written here
// from the word list and the key lists of the English texts: the candidates of each key
// sequence and their order and case, the text the kit keeps through its edits, spelled-in
// words and the user-word record's checks.
#include "port/t9_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

std::u32string utf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

bool boundary(char32_t c) {
  return c >= 8192 || c <= 64 || c == 92 || c == 95 || (c >= 160 && c <= 191) || (c >= 3584 && c <= 3675);
}

std::u16string upper(std::u16string w, bool first_only) {
  for (std::size_t i = 0; i < w.size() && (!first_only || i == 0); ++i)
    w[i] = static_cast<char16_t>(std::towupper(static_cast<wint_t>(w[i])));
  return w;
}

// The reference: every word of the list whose characters are all letters of some key.
struct Reference {
  std::map<char32_t, int> key_of;
  std::map<char32_t, bool> capital;
  std::map<std::string, std::vector<std::u16string>> lower_words, capital_words;

  Reference() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::ifstream texts(std::string(Z7K4_SOURCE_DIR) + "/data/texts/en.txt");
    std::map<int, std::u32string> lists;
    for (std::string line; std::getline(texts, line);) {
      const int id = std::atoi(line.c_str());
      if (id >= 1608 && id <= 1627) lists[id] = utf8(line.substr(line.find(' ') + 1));
    }
    for (int k = 0; k < 10; ++k) {
      for (char32_t c : lists[1609 + 2 * k])
        if (!boundary(c) && !key_of.count(c)) key_of[c] = k, capital[c] = false;
      for (char32_t c : lists[1608 + 2 * k])
        if (!boundary(c) && !key_of.count(c)) key_of[c] = k, capital[c] = true;
    }
    std::ifstream list(Z7K4_WORD_LIST);
    std::map<std::u32string, bool> seen;
    for (std::string line; std::getline(list, line);) {
      const std::u32string w = utf8(line);
      if (w.empty() || w.size() > 32 || seen.count(w)) continue;
      std::string keys;
      bool caps = false;
      for (char32_t c : w) {
        if (!key_of.count(c)) {
          keys.clear();
          break;
        }
        keys += static_cast<char>('0' + key_of[c]);
        caps |= capital[c];
      }
      if (keys.empty()) continue;
      seen[w] = true;
      (caps ? capital_words : lower_words)[keys].push_back(std::u16string(w.begin(), w.end()));
    }
  }
  // The candidates in the kit's case: 1 sentence, 2 lower, 3 upper.
  std::vector<std::u16string> candidates(const std::string& keys, int mode) const {
    std::vector<std::u16string> out;
    for (const auto* m : {&lower_words, &capital_words}) {
      auto it = m->find(keys);
      if (it == m->end()) continue;
      for (std::u16string w : it->second) {
        if (mode != 2) w = upper(w, mode == 1);
        if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
      }
    }
    return out;
  }
  // A sequence that is only the start of longer words, and the first of those.
  bool any_longer(const std::string& keys) const {
    for (const auto* m : {&lower_words, &capital_words}) {
      auto it = m->lower_bound(keys);
      if (it != m->end() && it->first.compare(0, keys.size(), keys) == 0 && it->first != keys) return true;
    }
    return false;
  }
};

const Reference& reference() {
  static const Reference r;
  return r;
}

std::vector<std::uint8_t>& database() {
  static std::vector<std::uint8_t> db = [] {
    std::ifstream in(Z7K4_WORD_DATABASE_EN, std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
  }();
  return db;
}

std::uint32_t read_db(T9Context*, std::uint32_t offset, void* buffer, std::uint32_t length) {
  const auto& db = database();
  if (buffer == nullptr || offset >= db.size()) return 0;
  const std::uint32_t n = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(db.size() - offset));
  std::memcpy(buffer, db.data() + offset, n);
  return n;
}

class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(database().size(), 1000u) << Z7K4_WORD_DATABASE_EN;
    start(100);
  }
  void start(std::uint16_t maximum) {
    text.assign(maximum + 1u, 0);
    second.assign(maximum + 1u, 0);
    c = {};
    c.text = text.data();
    c.second = second.data();
    c.maximum = maximum;
    c.user_words = user.data();
    c.database_read = read_db;
    EXPECT_EQ(ask(T9_REQ_START, 1), 0);
    EXPECT_EQ(ask(T9_REQ_LANGUAGE, 34), 0);
  }
  std::uint16_t ask(std::uint16_t code, std::uint16_t parameter, std::uint32_t value = 0) {
    T9Request r{code, parameter, 0, value, nullptr};
    return t9_request(&r, &c);
  }
  std::uint16_t keys(const std::string& k) {
    std::uint16_t status = 0;
    for (char d : k) status = ask(T9_REQ_CHAR, static_cast<std::uint16_t>(d - '0'));
    return status;
  }
  std::u16string shown() const { return std::u16string(reinterpret_cast<const char16_t*>(c.text), c.length); }
  std::vector<std::u16string> candidates() {
    std::vector<std::u16string> out;
    std::array<std::uint16_t, T9_WORD_MAX + 1> w{};
    for (std::size_t k = 0; t9_candidate(&c, k, w.data()) != 0; ++k)
      out.emplace_back(reinterpret_cast<const char16_t*>(w.data()));
    return out;
  }

  std::vector<std::uint16_t> text, second;
  std::array<std::uint8_t, T9_USER_RECORD_BYTES> user{};
  T9Context c{};
};

TEST_F(Kit, CandidatesAreTheListsWordsOfTheSequenceInOrderAndCase) {
  const char* sequences[] = {"4663", "2", "43556", "227", "7664", "26", "843", "9673", "5683", "22737", "3333333",
                             "99999999", "2222222222"};
  for (const char* seq : sequences) {
    for (int mode : {2, 1, 3}) {
      ask(T9_REQ_CLEAR, 22);
      ask(T9_REQ_SETTING, mode == 1 ? T9_SET_SENTENCE : mode == 2 ? T9_SET_LOWER : T9_SET_UPPER);
      const std::uint16_t status = keys(seq);
      const auto expected = reference().candidates(seq, mode);
      EXPECT_EQ(candidates(), expected) << seq << " case " << mode;
      EXPECT_EQ(status, expected.empty() ? T9_STATUS_UNKNOWN : T9_STATUS_DONE) << seq;
      EXPECT_EQ(c.candidates, expected.size()) << seq;
      if (expected.empty()) {
        EXPECT_EQ(shown().size(), std::strlen(seq)) << "one character a key: " << seq;
        continue;
      }
      // Stepping shows each in turn and comes back to the first.
      for (std::size_t k = 0; k <= expected.size(); ++k) {
        EXPECT_EQ(shown(), expected[k % expected.size()]) << seq << " step " << k;
        ask(T9_REQ_ACTION, T9_ACTION_NEXT);
      }
    }
  }
}

TEST_F(Kit, ASequenceThatOnlyBeginsLongerWordsShowsOneOfThemsStart) {
  ask(T9_REQ_SETTING, T9_SET_LOWER);
  // "7764" begins "program" and more, and no word of its own.
  ASSERT_TRUE(reference().candidates("7764", 2).empty());
  ASSERT_TRUE(reference().any_longer("7764"));
  EXPECT_EQ(keys("7764"), T9_STATUS_UNKNOWN);
  EXPECT_TRUE(candidates().empty());
  const std::u16string s = shown();
  ASSERT_EQ(s.size(), 4u);
  std::string k;
  for (char16_t ch : s) k += static_cast<char>('0' + reference().key_of.at(ch));
  EXPECT_EQ(k, "7764") << "the shown start types the same keys";
}

TEST_F(Kit, EditsKeepTheTextAndRefuseWhatDoesNotFit) {
  ask(T9_REQ_SETTING, T9_SET_LOWER);
  const auto good = reference().candidates("4663", 2);
  const auto an = reference().candidates("26", 2);
  keys("4663");
  ask(T9_REQ_ACTION, T9_ACTION_NEXT);
  EXPECT_EQ(ask(T9_REQ_ACTION, T9_ACTION_ACCEPT), 0);
  keys("26");
  EXPECT_EQ(shown(), good[1] + u" " + an[0]);
  EXPECT_EQ(t9_word(&c).length, 2);
  ask(T9_REQ_ACTION, T9_ACTION_DELETE);  // the word's last key
  EXPECT_EQ(shown(), good[1] + u" " + reference().candidates("2", 2)[0]);
  ask(T9_REQ_ACTION, T9_ACTION_DELETE);
  ask(T9_REQ_ACTION, T9_ACTION_DELETE);  // then the blank
  EXPECT_EQ(shown(), good[1]);
  EXPECT_EQ(c.cursor, good[1].size());
  ask(T9_REQ_CURSOR, T9_CURSOR_TO, 0);
  keys("2");
  EXPECT_EQ(shown(), reference().candidates("2", 2)[0] + good[1]) << "a word at the cursor";
  EXPECT_EQ(c.cursor, 1);
  ask(T9_REQ_CURSOR, T9_CURSOR_RIGHT);
  ask(T9_REQ_ACTION, T9_ACTION_DELETE);
  EXPECT_EQ(shown(), reference().candidates("2", 2)[0] + good[1].substr(1));
  ask(T9_REQ_CLEAR, 22);
  EXPECT_EQ(c.length, 0);
  EXPECT_EQ(ask(T9_REQ_ACTION, T9_ACTION_DELETE), T9_STATUS_REFUSED) << "nothing to delete";

  start(5);
  ask(T9_REQ_SETTING, T9_SET_LOWER);
  keys("4663");
  EXPECT_EQ(ask(T9_REQ_ACTION, T9_ACTION_ACCEPT), 0);
  EXPECT_EQ(ask(T9_REQ_CHAR, 2), T9_STATUS_REFUSED) << "the text is full";
  EXPECT_EQ(ask(T9_REQ_ACTION, T9_ACTION_ACCEPT), T9_STATUS_REFUSED);
  EXPECT_EQ(c.length, 5);
  EXPECT_EQ(text[5], 0) << "nothing past the maximum";
}

TEST_F(Kit, ASpelledWordIsOfferedFirstFromTheUserWords) {
  ask(T9_REQ_SETTING, T9_SET_LOWER);
  for (char16_t ch : std::u16string(u"hmod")) ask(T9_REQ_CHAR, ch);
  EXPECT_EQ(ask(T9_REQ_ACTION, T9_ACTION_SPELL_KEEP), 0);
  ask(T9_REQ_ACTION, T9_ACTION_ACCEPT);
  for (char16_t ch : std::u16string(u"zzyzxq")) ask(T9_REQ_CHAR, ch);
  EXPECT_EQ(ask(T9_REQ_ACTION, T9_ACTION_SPELL_KEEP), 0);
  ask(T9_REQ_ACTION, T9_ACTION_ACCEPT);
  keys("4663");
  auto expected = reference().candidates("4663", 2);
  expected.insert(expected.begin(), u"hmod");
  EXPECT_EQ(candidates(), expected);
  ask(T9_REQ_ACTION, T9_ACTION_ACCEPT);
  EXPECT_EQ(keys("999997"), T9_STATUS_DONE) << "a sequence no list word has";
  EXPECT_EQ(candidates(), std::vector<std::u16string>{u"zzyzxq"});
  EXPECT_TRUE(t9_user_words_valid(user.data()));
  // The same record in a new run.
  start(100);
  ask(T9_REQ_SETTING, T9_SET_LOWER);
  keys("4663");
  EXPECT_EQ(candidates().front(), u"hmod");
}

TEST_F(Kit, TheUserWordRecordIsCheckedAndAnUnusableOneFormatted) {
  struct Case {
    const char* what;
    std::uint16_t size, used, count, mark;
    bool valid;
  };
  const Case cases[] = {
      {"fresh", 2000, 0, 0, T9_USER_MARK, true},
      {"size 0 reads as 2000", 0, 9, 1, T9_USER_MARK, true},
      {"reset record: offset 6 = 15", 0, 0, 0, 15, false},
      {"mark 0", 2000, 0, 0, 0, false},
      {"mark 0xFFFF", 2000, 0, 0, 0xFFFF, false},
      {"used past the area", 10, 11, 1, T9_USER_MARK, false},
      {"count disagrees", 2000, 9, 2, T9_USER_MARK, false},
  };
  for (const Case& k : cases) {
    user.fill(0);
    user[0] = k.size & 0xFF, user[1] = k.size >> 8;
    user[2] = k.used & 0xFF, user[3] = k.used >> 8;
    user[4] = k.count & 0xFF, user[5] = k.count >> 8;
    user[6] = k.mark & 0xFF, user[7] = k.mark >> 8;
    if (k.used == 9) {
      user[12] = 4;
      const char16_t w[] = u"hmod";
      for (int i = 0; i < 4; ++i) user[13 + 2 * i] = static_cast<std::uint8_t>(w[i]);
    }
    EXPECT_EQ(t9_user_words_valid(user.data()), k.valid) << k.what;
    start(100);
    EXPECT_TRUE(t9_user_words_valid(user.data())) << k.what;
    if (!k.valid) {
      EXPECT_EQ(user[0] | user[1] << 8, 2000) << k.what;
    }
    ask(T9_REQ_SETTING, T9_SET_LOWER);
    keys("4663");
    EXPECT_EQ(candidates().front() == u"hmod", k.used == 9 && k.valid) << k.what;
  }
  // Words fill the area: the oldest go, nothing is written past the record.
  user.fill(0);
  t9_user_words_format(user.data());
  start(100);
  for (int i = 0; i < 300; ++i) {
    const std::u16string w = u"zzz" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                             std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
    for (char16_t ch : w) ask(T9_REQ_CHAR, ch);
    ask(T9_REQ_ACTION, T9_ACTION_SPELL_KEEP);
    ask(T9_REQ_CLEAR, 22);
  }
  EXPECT_TRUE(t9_user_words_valid(user.data()));
  EXPECT_LE(user[2] | user[3] << 8, 2000);
}

}  // namespace
