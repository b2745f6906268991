// Downloaded challenges: a table of received objects through the handler, with the check value
// against Python's binascii.crc_hqx, the acknowledgement addresses, and stored challenges
// handed back after a restart.
#include "games/engine/games_challenge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_test_hooks.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
std::vector<Ucs2Char> wide(const std::string& s) { return std::vector<Ucs2Char>(s.begin(), s.end()); }
std::string narrow(const std::vector<Ucs2Char>& w) { return std::string(w.begin(), w.end()); }

// A challenge body as the games store it: name, challenge id, type byte, the game's data.
Bytes body(std::uint32_t id, std::size_t extra) {
  Bytes b = {1, 0, 'P'};
  // The id goes in most significant byte first: 7 becomes 0, 0, 0, 7. With the name and type byte
  // the body is 8 bytes plus extra.
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  b.push_back(0);
  for (std::size_t i = 0; i < extra; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  return b;
}

// The received object around a body; the check value computed here bit by bit.
std::uint16_t crc_bits(const Bytes& message) {
  // Works byte by byte without games_crc16_step, so an error in the engine's step is not repeated
  // in the expected value.
  std::uint16_t crc = 0;
  for (std::uint8_t byte : message)
    for (int i = 7; i >= 0; --i) {
      const bool top = ((crc >> 15) ^ (byte >> i)) & 1;
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top) crc ^= 0x1021;
    }
  return crc;
}
// The bytes the check covers: all before the check value, an odd last byte led by a zero byte.
Bytes covered(const Bytes& o) {
  Bytes m(o.begin(), o.end() - 2);
  // Matches the engine's feeding of an odd last byte as a 16-bit word: 11 covered bytes become 12,
  // with the zero just before the last.
  if (o.size() % 2 != 0) m.insert(m.end() - 1, 0);
  return m;
}
// n_field lets a test state a false data length while the check value still matches; 0xFFFFFFFF
// means the real size.
Bytes object(std::uint32_t game, std::uint8_t type, const Bytes& data, std::uint32_t n_field = 0xFFFFFFFF) {
  Bytes o(9);
  store_be32(o.data(), game);
  o[4] = type;
  store_be32(o.data() + 5, n_field == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : n_field);
  o.insert(o.end(), data.begin(), data.end());
  o.resize(o.size() + 2);
  // Computed last, because it covers the header fields and data written above; covered() leaves
  // out the two bytes being filled.
  store_be16(o.data() + o.size() - 2, crc_bits(covered(o)));
  return o;
}

TEST(GamesChallengeCrc, AgreesWithPythonOverGeneratedObjects) {
  // The fixed seed gives the same objects in each run.
  std::mt19937 rng(107);
  std::vector<Bytes> objects;
  std::string script = "import binascii\n";
  for (int i = 0; i < 40; ++i) {
    // Lengths run from 11, an object with no data, to 70, so both odd and even ones can occur.
    Bytes o(11 + rng() % 60);
    for (auto& b : o) b = static_cast<std::uint8_t>(rng());
    objects.push_back(o);
    std::string hex;
    char two[3];
    for (auto b : covered(o)) {
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    // crc_hqx uses the same polynomial, and the 0 is the same starting value as the engine's.
    script += "print(binascii.crc_hqx(bytes.fromhex('" + hex + "'), 0))\n";
  }
  // The process id keeps test runs going on at the same time from sharing a script.
  const std::string path = ::testing::TempDir() + "/games_crc_oracle_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  std::fclose(f);
  FILE* p = popen((std::string(Z7K4_PYTHON3) + " " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<unsigned> want;
  unsigned v = 0;
  while (std::fscanf(p, "%u", &v) == 1) want.push_back(v);
  // A non-zero status means the script failed, and its output cannot be used as the reference.
  ASSERT_EQ(pclose(p), 0);
  std::remove(path.c_str());
  ASSERT_EQ(want.size(), objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i)
    EXPECT_EQ(games_challenge_crc(objects[i].data(), objects[i].size()), want[i]) << "length " << objects[i].size();
}

// Nine header bytes, two data bytes and two check bytes make 13. Five words cover bytes 0 to 9, so
// 0xCD at byte 10 is left over and goes in as 0x00CD.
TEST(GamesChallengeCrc, AnOddObjectOf13BytesFeedsItsLastDataByteAsAWord) {
  Bytes o = object(61, 0, {0xAB, 0xCD});
  ASSERT_EQ(o.size(), 13u);
  std::uint16_t crc = 0;
  for (int i = 0; i < 5; ++i) crc = games_crc16_step(crc, load_be16(o.data() + 2 * i), 16);
  crc = games_crc16_step(crc, o[10], 16);
  EXPECT_EQ(games_challenge_crc(o.data(), o.size()), crc);
  EXPECT_EQ(load_be16(o.data() + 11), crc);
  EXPECT_TRUE(games_challenge_valid(o.data(), o.size()));
}

// The answer is joined by '&' after a '?' query and by '?' otherwise. The last source has its mark
// at position 0, which counts as no query.
TEST(GamesChallengeAck, TheThreeQueryForms) {
  const struct {
    const char* source;
    bool success;
    const char* want;
  } cases[] = {
      {"http://s/c.bin?a=1", true, "http://g/igd.wml?a=1&ACK=OK"},
      {"http://s/c.bin", true, "http://g/igd.wml?ACK=OK"},
      {"http://s/c.bin&x=2", true, "http://g/igd.wml&x=2?ACK=OK"},
      {"http://s/c.bin?a=1&b=2", false, "http://g/igd.wml?a=1&b=2&ACK=NOK"},
      {"?a", false, "http://g/igd.wml?ACK=NOK"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(narrow(games_challenge_ack_address(wide("http://g/"), wide(c.source), c.success)), c.want) << c.source;
  EXPECT_EQ(narrow(games_challenge_page_address(wide("http://g/"))), "http://g/igd.wml");
}

auto& g_records = games_test::records();
using games_test::other_game;
// Kept outside the fixture so that the page_load hook, a lambda without captures, can add to it.
std::vector<std::string> g_pages;
int g_stored_seen = 0;

// A game that registers as id 61 with challenge type 0 and a maximum of 400, stores what it
// receives and counts the stored challenges handed back. Other commands simply succeed.
std::uint32_t challenge_game(std::uint32_t command, std::uint32_t, void* data) {
  switch (command) {
    case GAME_CMD_REGISTER: {
      const std::uint16_t type = 0, max = 400;
      return game_register(61, 4007, 0, 0, 0) && game_challenge_types_register(&type, &max, 1) ? 1 : 0;
    }
    case GAME_CMD_CHALLENGE: {
      const auto* r = static_cast<const GameChallengeRecord*>(data);
      return game_challenge_store(r->game_id, r->type, r->length, r->data);
    }
    case GAME_CMD_STORED_CHALLENGE:
      ++g_stored_seen;
      return 1;
    default:
      return 1;
  }
}
// Runs each test on a freshly started engine whose pages are recorded in g_pages. SetUp saves the
// hooks before replacing them, and TearDown releases the engine before putting them back.
class GamesChallenge : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = games_hooks();
    g_pages.clear();
    g_stored_seen = 0;
    games_test::quiet_hooks_install();
    // Set after the quiet hooks are installed, so that these two replace theirs.
    GamesHooks& h = games_hooks();
    h.service_address = [] { return wide("http://g/"); };
    h.page_load = [](const std::vector<Ucs2Char>& a) { g_pages.push_back(narrow(a)); };
    start();
  }
  // Acts as a restart: the engine is released and the directory marked as not loaded, so it must
  // be read from the records again. Records are left alone, which lets a test see what survives.
  void start() {
    games_engine_release();
    GamesDir.loaded = false;
    // challenge_game is fifth, at index 4; stored_size() reads block 4 and depends on this place.
    games_table_set({other_game, other_game, other_game, other_game, challenge_game});
    ASSERT_EQ(games_command(5, 0), 1u);
  }
  void TearDown() override {
    games_engine_release();
    games_menu_free();
    GamesDir.loaded = false;
    games_hooks() = saved_;
  }
  std::uint16_t stored_size() {
    // The directory is freed only if this call loaded it, so one already in use stays.
    const bool loaded = games_dir_load();
    const std::uint16_t n = games_slot_size(games_block_offset(4) + GAMES_BLOCK_CHALLENGES);
    if (loaded) games_dir_free();
    return n;
  }
  GamesHooks saved_;
};

TEST_F(GamesChallenge, ATableOfReceivedObjects) {
  const Bytes good = object(61, 0, body(7, 20));
  Bytes bad_crc = good;
  // Byte 12 is the fourth body byte, inside the checked range, so one flipped bit breaks the
  // match.
  bad_crc[12] ^= 1;
  // 65536 data bytes with a true length field and check value, so only the size limit can refuse
  // it.
  Bytes huge = object(61, 0, Bytes(GAMES_CHALLENGE_DATA_MAX + 1, 0));
  const struct {
    const char* what;
    Bytes o;
    bool ok;
  } cases[] = {
      {"a check value that does not match", bad_crc, false},
      {"a game id no game has", object(99, 0, body(7, 20)), false},
      {"a type the game did not register", object(61, 5, body(7, 20)), false},
      {"shorter than its header", Bytes(good.begin(), good.begin() + 10), false},
      {"a data length past the object", object(61, 0, body(7, 20), 40), false},
      {"a data length above 65535", huge, false},
      {"a good one", good, true},
  };
  // The good object comes last because it leaves a stored challenge behind, while the rows before
  // it expect a stored size of 0.
  for (const auto& c : cases) {
    g_pages.clear();
    // 14 is the length of the source text. The temporary vector lives until the call returns, so
    // its pointer holds throughout.
    games_challenge_handler(wide("http://s/c?q=1").data(), 14, 0, c.o.data(), c.o.size());
    ASSERT_EQ(g_pages.size(), 1u) << c.what;
    EXPECT_EQ(g_pages[0], c.ok ? "http://g/igd.wml?q=1&ACK=OK" : "http://g/igd.wml?q=1&ACK=NOK") << c.what;
    EXPECT_EQ(stored_size(), c.ok ? body(7, 20).size() : 0u) << c.what;
  }
  // Stored challenges reach their game again at the next start.
  start();
  // Only the good object was stored, so the restarted game gets exactly one back.
  EXPECT_EQ(g_stored_seen, 1);
}

// A source address alone brings no acknowledgement, not even a NOK.
TEST_F(GamesChallenge, NoDataNoAnswer) {
  games_challenge_handler(wide("http://s/c").data(), 10, 0, nullptr, 0);
  EXPECT_TRUE(g_pages.empty());
}

}  // namespace
