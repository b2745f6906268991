// Writes one language's predictive-text word database from a word list (one UTF-8 word a
// line), mapping each letter to its key through the language's own multi-tap lists (texts
// 1608-1627 of its text file), so that predictive and multi-tap input agree. Run by the build.
//
//   z7k4_worddb OUT TEXTS CODEPAGE WORDLIST
//
// Words are left out when a character is on no key or ends a word (digits, punctuation, the
// apostrophe of possessives), or when they are longer than 32 characters.
//
// Candidate order (the list has no frequencies): for one key sequence, words all in lower case
// first, then words with capitals; within each, the word list's own order.
//
// Format (little-endian):
//   0   "Z7WD", 16-bit version 1, 16-bit groups per block
//   8   32-bit group count, 32-bit block count, 32-bit offset of the block index, 32-bit
//       offset of the groups
//   24  the letter tables, keys 0-9: a count byte n, then n UCS-2 characters (the key's
//       lower-case list, then the characters of its upper-case list not yet in it); a
//       letter is stored as its index in its key's table
//   block index: per block 24 bytes: 32-bit offset of its first group (from the groups'
//       start), the sequence's length, a zero byte, its digits one per nibble (high first,
//       16 bytes), 2 zero bytes
//   groups, ascending by key sequence (compared as digit strings): the count of leading
//       digits shared with the previous group's sequence (0 at a block's first), the count of
//       further digits, the word count, the further digits one per nibble (high first), then
//       the words' letters as a bit stream (most significant bit first, padded to a byte):
//       index 2 "00", 0 "01", 1 "10", 3 "110", any other "111" and 5 bits.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kFirstKeyText = 1608;  // key 0 upper, key 0 lower, key 1 upper, ...
constexpr std::size_t kMaxWord = 32;
constexpr std::uint32_t kBlockGroups = 64;
constexpr std::size_t kMaxIndex = 31;
constexpr std::size_t kMaxWordsPerSequence = 255;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "z7k4_worddb: %s\n", what.c_str());
  std::exit(1);
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool utf8_decode(const std::string& s, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size()) return false;
      c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += extra + 1;
  }
  return true;
}

// The characters that end a word.
bool ends_word(char32_t c) {
  return c >= 8192 || c <= 64 || c == 92 || c == 95 || (c >= 160 && c <= 191) || (c >= 3584 && c <= 3675);
}

// Texts 1608-1627 of a text file ("ID TEXT", "\n" and "\\" escapes).
std::array<std::u32string, 20> key_texts(const std::string& path) {
  std::array<std::u32string, 20> t;
  std::array<bool, 20> seen{};
  for (const auto& line : read_lines(path)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    const int id = std::atoi(line.substr(0, space).c_str());
    if (id < kFirstKeyText || id >= kFirstKeyText + 20) continue;
    std::string raw = space == std::string::npos ? "" : line.substr(space + 1), text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        const char e = raw[++i];
        text += e == 'n' ? '\n' : e;
      } else {
        text += raw[i];
      }
    }
    if (!utf8_decode(text, t[id - kFirstKeyText])) fail("bad UTF-8 in " + line);
    seen[id - kFirstKeyText] = true;
  }
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) fail("text " + std::to_string(kFirstKeyText + i) + " (a key's letters) is missing in " + path);
  return t;
}

struct Word {
  std::u32string text;
  std::string keys;
  bool capitals;
  std::size_t order;
};

struct Bits {
  std::vector<std::uint8_t> bytes;
  int used = 8;
  void put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> used);
      ++used;
    }
  }
};

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) fail("usage: z7k4_worddb OUT TEXTS CODEPAGE WORDLIST");
  const auto texts = key_texts(argv[2]);
  // The code page: every letter of the lists must be one of its characters.
  std::map<char32_t, bool> in_codepage;
  for (const auto& line : read_lines(argv[3])) {
    unsigned byte = 0, ucs = 0;
    if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%x %x", &byte, &ucs) != 2) continue;
    in_codepage[ucs] = true;
  }

  // Each key's table: lower list, then the upper list's new characters.
  std::array<std::u32string, 10> table;
  std::map<char32_t, std::pair<int, std::size_t>> letter;  // key, index
  for (int k = 0; k < 10; ++k) {
    for (const std::u32string* list : {&texts[2 * k + 1], &texts[2 * k]})
      for (char32_t c : *list) {
        if (!in_codepage.count(c)) fail("a key's letter is not in the code page");
        if (table[k].find(c) == std::u32string::npos) table[k].push_back(c);
      }
    if (table[k].size() > kMaxIndex) fail("key " + std::to_string(k) + " has more than 31 characters");
    for (std::size_t i = 0; i < table[k].size(); ++i)
      if (!ends_word(table[k][i]) && !letter.count(table[k][i])) letter[table[k][i]] = {k, i};
  }

  std::vector<Word> words;
  std::map<std::u32string, bool> seen;
  std::size_t n_read = 0;
  std::u32string w;
  for (const auto& line : read_lines(argv[4])) {
    ++n_read;
    if (line.empty() || !utf8_decode(line, w) || w.size() > kMaxWord || seen.count(w)) continue;
    std::string keys;
    bool capitals = false, ok = true;
    for (char32_t c : w) {
      const auto it = letter.find(c);
      if (it == letter.end()) {
        ok = false;
        break;
      }
      keys.push_back(static_cast<char>('0' + it->second.first));
      capitals |= it->second.second >= texts[2 * it->second.first + 1].size();
    }
    if (!ok) continue;
    seen[w] = true;
    words.push_back({w, keys, capitals, words.size()});
  }
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    if (a.keys != b.keys) return a.keys < b.keys;
    if (a.capitals != b.capitals) return !a.capitals;
    return a.order < b.order;
  });

  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'Z', '7', 'W', 'D'});
  put16(out, 1);
  put16(out, kBlockGroups);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (const auto& t : table) {
    out.push_back(static_cast<std::uint8_t>(t.size()));
    for (char32_t c : t) put16(out, static_cast<std::uint32_t>(c));
  }

  std::vector<std::uint8_t> index, groups;
  std::uint32_t group_count = 0;
  std::string previous;
  for (std::size_t i = 0; i < words.size();) {
    std::size_t j = i;
    while (j < words.size() && words[j].keys == words[i].keys) ++j;
    if (j - i > kMaxWordsPerSequence) fail("more than 255 words for one key sequence");
    const std::string& seq = words[i].keys;
    std::size_t shared = 0;
    if (group_count % kBlockGroups == 0) {
      put32(index, static_cast<std::uint32_t>(groups.size()));
      index.push_back(static_cast<std::uint8_t>(seq.size()));
      index.push_back(0);
      std::array<std::uint8_t, 16> digits{};
      for (std::size_t k = 0; k < seq.size(); ++k)
        digits[k / 2] |= static_cast<std::uint8_t>((seq[k] - '0') << (k % 2 ? 0 : 4));
      index.insert(index.end(), digits.begin(), digits.end());
      put16(index, 0);
    } else {
      while (shared < seq.size() && shared < previous.size() && seq[shared] == previous[shared]) ++shared;
    }
    groups.push_back(static_cast<std::uint8_t>(shared));
    groups.push_back(static_cast<std::uint8_t>(seq.size() - shared));
    groups.push_back(static_cast<std::uint8_t>(j - i));
    Bits digits;
    for (std::size_t k = shared; k < seq.size(); ++k) digits.put(static_cast<std::uint32_t>(seq[k] - '0'), 4);
    groups.insert(groups.end(), digits.bytes.begin(), digits.bytes.end());
    Bits letters;
    for (std::size_t k = i; k < j; ++k)
      for (char32_t c : words[k].text) {
        const std::size_t x = letter.at(c).second;
        if (x == 2) letters.put(0, 2);
        else if (x == 0) letters.put(1, 2);
        else if (x == 1) letters.put(2, 2);
        else if (x == 3) letters.put(6, 3);
        else {
          letters.put(7, 3);
          letters.put(static_cast<std::uint32_t>(x), 5);
        }
      }
    groups.insert(groups.end(), letters.bytes.begin(), letters.bytes.end());
    previous = seq;
    ++group_count;
    i = j;
  }
  const std::uint32_t blocks = (group_count + kBlockGroups - 1) / kBlockGroups;
  set32(out, 8, group_count);
  set32(out, 12, blocks);
  set32(out, 16, static_cast<std::uint32_t>(out.size()));
  out.insert(out.end(), index.begin(), index.end());
  set32(out, 20, static_cast<std::uint32_t>(out.size()));
  out.insert(out.end(), groups.begin(), groups.end());

  std::ofstream o(argv[1], std::ios::binary);
  o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!o) fail(std::string("cannot write ") + argv[1]);
  std::printf("z7k4_worddb: %zu of %zu words, %u key sequences, %zu bytes\n", words.size(), n_read, group_count,
              out.size());
  return 0;
}
