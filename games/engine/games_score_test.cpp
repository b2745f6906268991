// The score record, its check value and base-36 text against Python's hashlib and integers,
// and the submission's page address and its refusals.
#include "games/engine/games_score.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>

#include "games/engine/games_api.h"
#include "games/engine/games_hooks.h"

namespace {

std::vector<Ucs2Char> wide(const std::string& s) { return std::vector<Ucs2Char>(s.begin(), s.end()); }
std::string narrow(const std::vector<Ucs2Char>& w) { return std::string(w.begin(), w.end()); }

TEST(GamesScore, Base36OfSmallNumbers) {
  const struct {
    std::uint8_t byte0;
    const char* text;
  } cases[] = {{0, "0"}, {37, "11"}, {35, "z"}, {36, "01"}, {1, "1"}};
  for (const auto& c : cases) {
    std::array<std::uint8_t, GAMES_SCORE_RECORD_BYTES> r{};
    r[0] = c.byte0;
    EXPECT_EQ(games_base36(r.data(), r.size()), c.text) << int(c.byte0);
  }
}

TEST(GamesScore, TheByteValueKeepsItsLowBitsAndTheSizeHasTwoDigits) {
  const auto r = games_score_record(wide("abc"), {20, 77, 0x1FF, 4, 5, 6}, "k");
  EXPECT_EQ(r[4], 0xFF);
  EXPECT_EQ(r[5], 0);
  EXPECT_EQ(r[8], 77);
  EXPECT_EQ(narrow(games_score_address(wide("http://g/"), wide("ID"), std::string(9, 'a'))),
            "http://g/hss.wml?CNID=ID&DataSize=09&Data=aaaaaaaaa");
  EXPECT_EQ(narrow(games_score_address(wide("http://g/"), wide("ID"), std::string(43, 'b'))),
            "http://g/hss.wml?CNID=ID&DataSize=43&Data=" + std::string(43, 'b'));
}

// Random records: the text Python makes from the same values, id and key.
TEST(GamesScore, RandomRecordsAgreeWithPython) {
  std::mt19937 rng(108);
  const std::string key = "test-key-of-the-service";
  struct Case {
    std::string id;
    std::array<std::uint32_t, 6> v;
  };
  std::vector<Case> cases;
  std::string script =
      "import hashlib, struct\n"
      "D = '0123456789abcdefghijklmnopqrstuvwxyz'\n"
      "def b36(n):\n"
      "  s = ''\n"
      "  while True:\n"
      "    s += D[n % 36]; n //= 36\n"
      "    if n == 0: return s\n"
      "def text(idv, v):\n"
      "  rec = struct.pack('<6I', v[0], v[2] & 0xFF, v[1], v[3], v[4], v[5])\n"
      "  d = hashlib.sha1(rec + idv.encode('latin-1') + b'" + key + "').digest()\n"
      "  rec += struct.pack('<I', struct.unpack('>I', d[:4])[0])\n"
      "  return b36(int.from_bytes(rec, 'little'))\n";
  for (int i = 0; i < 40; ++i) {
    Case c;
    const int n = 1 + static_cast<int>(rng() % 10);
    for (int k = 0; k < n; ++k) c.id.push_back(static_cast<char>('0' + rng() % 43));
    for (auto& x : c.v) x = static_cast<std::uint32_t>(rng());
    if (i == 0) c.v = {0, 0, 0, 0, 0, 0};
    script += "print(text('" + c.id + "', [";
    for (auto x : c.v) script += std::to_string(x) + ",";
    script += "]))\n";
    cases.push_back(c);
  }
  const std::string path = ::testing::TempDir() + "/games_score_oracle_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  std::fclose(f);
  FILE* p = popen((std::string(Z7K4_PYTHON3) + " " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> want;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    want.push_back(s);
  }
  ASSERT_EQ(pclose(p), 0);
  std::remove(path.c_str());
  ASSERT_EQ(want.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto r = games_score_record(wide(cases[i].id), cases[i].v, key);
    EXPECT_EQ(games_base36(r.data(), r.size()), want[i]) << "case " << i;
  }
}

std::map<std::uint16_t, std::vector<std::uint8_t>> g_records;
std::vector<std::vector<Ucs2Char>> g_pages;
std::string g_key;

class GamesScoreSubmit : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = games_hooks();
    g_records.clear();
    g_pages.clear();
    g_key = "k";
    GamesHooks& h = games_hooks();
    h.record_read = [](std::uint16_t i, std::uint8_t* out, std::size_t max, std::size_t* size) {
      auto it = g_records.find(i);
      if (it == g_records.end()) return false;
      *size = it->second.size();
      if (*size <= max) std::copy(it->second.begin(), it->second.end(), out);
      return true;
    };
    h.record_write = [](std::uint16_t i, const std::uint8_t* d, std::size_t n) {
      g_records[i].assign(d, d + n);
      return true;
    };
    h.feature_get = [](std::uint8_t) { return static_cast<std::uint8_t>('1'); };
    h.score_key = [] { return g_key; };
    h.service_address = [] { return wide("http://games/"); };
    h.page_open = [](const std::vector<Ucs2Char>& a) { g_pages.push_back(a); };
    GamesDir.loaded = false;
  }
  void TearDown() override {
    games_dir_free();
    GamesDir.loaded = false;
    games_hooks() = saved_;
  }
  void service_id(const std::string& id) {
    ASSERT_TRUE(games_dir_load());
    std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
    s[0] = s[1] = 1;
    for (std::size_t i = 0; i < id.size(); ++i) s[4 + 2 * i] = static_cast<std::uint8_t>(id[i]);
    ASSERT_TRUE(games_settings_write(s));
    games_dir_store();
    games_dir_free();
  }
  GamesHooks saved_;
};

TEST_F(GamesScoreSubmit, OpensTheHighScorePageWithTheRecordsText) {
  service_id("ab12");
  EXPECT_EQ(game_score_submit(20, 150, 1, 3, 9, 77), 1u);
  ASSERT_EQ(g_pages.size(), 1u);
  const auto r = games_score_record(wide("ab12"), {20, 150, 1, 3, 9, 77}, "k");
  const std::string text = games_base36(r.data(), r.size());
  const std::string size = (text.size() < 10 ? "0" : "") + std::to_string(text.size());
  EXPECT_EQ(narrow(g_pages[0]), "http://games/hss.wml?CNID=ab12&DataSize=" + size + "&Data=" + text);
}

TEST_F(GamesScoreSubmit, NothingIsSentWithoutAKeyAServiceIdOrTheNetworkFeatures) {
  service_id("ab12");
  g_key.clear();
  EXPECT_EQ(game_score_submit(20, 150, 1, 3, 9, 77), 1u) << "the game carries on";
  g_key = "k";
  games_hooks().feature_get = [](std::uint8_t) { return static_cast<std::uint8_t>('0'); };
  EXPECT_EQ(game_score_submit(20, 150, 1, 3, 9, 77), 1u);
  games_hooks().feature_get = [](std::uint8_t) { return static_cast<std::uint8_t>('1'); };
  service_id("");
  EXPECT_EQ(game_score_submit(20, 150, 1, 3, 9, 77), 1u);
  EXPECT_TRUE(g_pages.empty());
}

}  // namespace
