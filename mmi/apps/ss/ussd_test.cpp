/*
 * Checks the USSD text codings and the request flow built on them. The first tests pack and decode
 * texts, against fixed octets and against python3-gammu run as a separate process, and try each
 * coding at its limit. The flow tests start requests, feed in network messages and look at what
 * comes out through hooks: raised events, terminal responses, timers and server calls. Raised
 * events carry raw pointers to records, so a test either adopts a record and clears the list, or
 * leaves it for TearDown to free.
 */
#include "mmi/apps/ss/ussd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "mmi/apps/ss/ss_request.h"
#include "platform/kernel/os_mem.h"

namespace {

// Widens byte by byte, so only ASCII gives the intended characters.
std::vector<Ucs2Char> u(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }
std::string hex(const std::uint8_t* b, std::size_t n) {
  std::string s;
  // Two hex digits and the closing zero that snprintf writes.
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", b[i]);
    s += two;
  }
  return s;
}
// Neither the copy nor the cast checks the size: bytes has to fit the record's text array.
UssdReceived received(std::uint8_t coding, const std::vector<std::uint8_t>& bytes) {
  UssdReceived r;
  r.coding = coding;
  r.length = static_cast<std::uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), r.text.begin());
  return r;
}

// What python3-gammu packs for each text: "~" stands for the carriage return.
std::vector<std::pair<std::string, std::string>> gammu_pack(const std::vector<std::string>& texts) {
  std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_USSD_GAMMU_SCRIPT;
  // Single quotes keep the shell from expanding "*", "$" and "#" in the texts. A text with an
  // apostrophe of its own would break the command.
  for (const auto& t : texts) command += " '" + t + "'";
  // Error output joins the pipe. Without its "D " lines it adds no pairs, so a failed script shows
  // up as a wrong count in the caller.
  command += " 2>&1";
  std::vector<std::pair<std::string, std::string>> out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[512];
  std::string packed;
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s == "done") break;
    // The script answers each text with two lines: the packed octets in hex, held in packed, then
    // "D " and the decoded text, which completes the pair.
    if (s.rfind("D ", 0) == 0) out.emplace_back(packed, s.substr(2));
    else packed = s;
  }
  pclose(pipe);
  return out;
}

TEST(UssdPacking, PublishedExampleAndCarriageReturnFill) {
  UssdRequestRecord r;
  // The GSM 03.38 example: "hellohello" in nine octets.
  ASSERT_TRUE(ussd_record_make(USSD_KIND_NEW, u("hellohello").data(), 10, USSD_CODING_DEFAULT, &r));
  // 10 x 7 = 70 bits fill nine octets but for two bits, too few to be read as another character,
  // so no filler is needed.
  EXPECT_EQ(hex(r.data.data(), r.length), "e8329bfd4697d9ec37");
  // Seven characters leave seven spare bits: a carriage return (0x0D) fills them.
  ASSERT_TRUE(ussd_record_make(USSD_KIND_NEW, u("1234567").data(), 7, USSD_CODING_DEFAULT, &r));
  // 7 x 7 = 49 bits leave seven of the 56 free. The filler sits above the last bit of "7", and
  // 0x0D shifted left by one is the final 0x1a.
  EXPECT_EQ(hex(r.data.data(), r.length), "31d98c56b3dd1a");
  ASSERT_TRUE(ussd_record_make(USSD_KIND_NEW, u("12345678").data(), 8, USSD_CODING_DEFAULT, &r));
  // Eight characters fill the seven octets exactly. The last octet, 0x70, is "8" (0x38) shifted
  // left by one, in the place the filler took above.
  EXPECT_EQ(hex(r.data.data(), r.length), "31d98c56b3dd70");
}

// Every length from 1 to 24 against gammu's packer: equal octets, and for a count of 8k+7 equal
// to gammu's packing of the text with a carriage return added; decoding gives the text back.
TEST(UssdPacking, MatchesGammuPackerAndDecodesBack) {
  // "@" and "$" have codes in the default alphabet that differ from ASCII, so the character
  // mapping is tested along with the packing.
  const std::string alphabet = "*#0123456789abcdefghijklmnopqrstuvwxyzABC@$";
  std::vector<std::string> texts, sent;
  for (std::size_t n = 1; n <= 24; ++n) {
    std::string t;
    // The step of 7 through 43 characters never repeats one within a text, and n shifts the start:
    // length 1 gives "#", length 2 gives "07".
    for (std::size_t i = 0; i < n; ++i) t += alphabet[(i * 7 + n) % alphabet.size()];
    texts.push_back(t);
    // Applies to lengths 7, 15 and 23. With 15 characters, 105 bits leave seven of 112 free, and
    // the added return fills just those, so the octet count stays 14.
    sent.push_back(n % 8 == 7 ? t + "~" : t);
  }
  const auto oracle = gammu_pack(sent);
  // Has to stop the test, because the loop below indexes oracle by the position in texts.
  ASSERT_EQ(oracle.size(), texts.size()) << "python3-gammu did not answer";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const auto text = u(texts[i]);
    UssdRequestRecord r;
    ASSERT_TRUE(ussd_record_make(USSD_KIND_NEW, text.data(), text.size(), USSD_CODING_DEFAULT, &r));
    EXPECT_EQ(hex(r.data.data(), r.length), oracle[i].first);
    // Gammu's own decoding must give back what was sent, which also shows that the answers are
    // paired with the right texts.
    EXPECT_EQ(oracle[i].second, sent[i]);
    std::vector<Ucs2Char> back;
    // The decoder has to drop the filler at lengths 7, 15 and 23, or the text would come back one
    // character longer.
    ASSERT_TRUE(ussd_text_decode(received(0x0F, {r.data.begin(), r.data.begin() + r.length}), &back));
    EXPECT_EQ(back, text);
  }
}

TEST(UssdDecoding, CodingsAndTheFinalCarriageReturn) {
  struct Row {
    const char* name;
    std::uint8_t coding;
    std::vector<std::uint8_t> bytes;
    // The expected return value. It can be true with an empty text, as in the row where 0x11 lacks
    // its language bytes.
    bool shown;
    std::vector<Ucs2Char> text;
  };
  const Row rows[] = {
      {"UCS-2", 0x48, {0x04, 0x1F, 0x00, 0x41}, true, {0x041F, 'A'}},
      {"UCS-2 of the general group", 0x58, {0x00, 0x42}, true, {'B'}},
      {"UCS-2 after two language bytes", 0x11, {0x65, 0x0E, 0x04, 0x1F, 0x00, 0x41}, true, {0x041F, 'A'}},
      {"0x11 without its language bytes", 0x11, {0x65}, true, {}},
      {"8-bit data", 0x44, {'H', 'i'}, false, {}},
      {"unknown scheme", 0x90, {'H', 'i'}, false, {}},
      // 7 octets carry 8 septets: the eighth is the padding carriage return
      {"padding dropped", 0x0F, {0x31, 0xd9, 0x8c, 0x56, 0xb3, 0xdd, 0x1a}, true, u("1234567")},
      // 6 octets (gammu's packing of "12345\r"): a carriage return there is the text's own
      {"own carriage return kept", 0x0F, {0x31, 0xd9, 0x8c, 0x56, 0x6b, 0x00}, true, u("12345\r")},
      {"default of the 0x40 group", 0x40, {0xe8, 0x32, 0x9b, 0xfd, 0x46, 0x97, 0xd9, 0xec, 0x37}, true, u("hellohello")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Ucs2Char> text;
    EXPECT_EQ(ussd_text_decode(received(row.coding, row.bytes), &text), row.shown);
    // After a refusal the output text is left unchecked.
    if (row.shown) {
      EXPECT_EQ(text, row.text);
    }
  }
  // A length byte past the record is held to the record's 160 octets (182 septets).
  UssdReceived r;
  r.coding = 0x0F;
  r.length = 255;
  std::vector<Ucs2Char> text;
  ASSERT_TRUE(ussd_text_decode(r, &text));
  // 160 octets are 1280 bits, which hold 182 whole septets with six bits left over.
  EXPECT_EQ(text.size(), USSD_UNPACKED_MAX);
}

TEST(UssdAlphabet, CodingAndEntryLimits) {
  struct Row {
    std::vector<Ucs2Char> text;
    std::uint8_t coding;
    bool fits;
  };
  // Builds n copies of c followed by tail, so one character at the end can change the coding of
  // the whole text.
  auto repeat = [](std::size_t n, Ucs2Char c, std::vector<Ucs2Char> tail = {}) {
    std::vector<Ucs2Char> v(n, c);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  const Row rows[] = {
      {repeat(182, 'a'), USSD_CODING_DEFAULT, true},
      {repeat(183, 'a'), USSD_CODING_DEFAULT, false},
      {repeat(181, 'a', {'['}), USSD_CODING_DEFAULT, false},  // the extension takes two septets
      {repeat(180, 'a', {'['}), USSD_CODING_DEFAULT, true},
      {repeat(80, 'a', {0xE9}), USSD_CODING_8BIT, true},
      {repeat(81, 'a', {0xE9}), USSD_CODING_8BIT, false},  // the 'é' changes the coding past its limit
      {repeat(39, 'a', {0x3A9}), USSD_CODING_UCS2, true},
      {repeat(40, 'a', {0x3A9}), USSD_CODING_UCS2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.size());
    // The choice looks at characters, not at length: 183 times "a" still gets the default coding
    // and is then refused for its size.
    const std::uint8_t coding = ussd_alphabet_choose(row.text.data(), row.text.size());
    EXPECT_EQ(coding, row.coding);
    EXPECT_EQ(ussd_text_fits(row.text.data(), row.text.size()), row.fits);
    UssdRequestRecord r;
    // Must agree with ussd_text_fits on every row, so a text accepted by one is never refused by
    // the other.
    EXPECT_EQ(ussd_record_make(USSD_KIND_REPLY, row.text.data(), row.text.size(), coding, &r), row.fits);
    if (row.fits) {
      // With the closing zero counted, the longest 8-bit text takes 81 + 1 = 82 octets and the
      // longest UCS-2 text (40 + 1) x 2 = 82, while 182 septets take 160.
      EXPECT_LE(r.length, USSD_DATA_MAX);
    }
  }
  // UCS-2 goes big-endian with its zero character counted; 8-bit with its zero byte.
  UssdRequestRecord r;
  const Ucs2Char omega[] = {0x3A9, 'a'};
  ASSERT_TRUE(ussd_record_make(USSD_KIND_REPLY, omega, 2, USSD_CODING_UCS2, &r));
  // The two literals join into six octets: 03a9, 0061 and the zero character 0000.
  EXPECT_EQ(hex(r.data.data(), r.length), "03a9006100" "00");
  const Ucs2Char e[] = {0xE9};
  ASSERT_TRUE(ussd_record_make(USSD_KIND_REPLY, e, 1, USSD_CODING_8BIT, &r));
  EXPECT_EQ(hex(r.data.data(), r.length), "e900");
  // A null text of length 0 is valid and gets no filler; the dialogue code sends this form as its
  // release.
  ASSERT_TRUE(ussd_record_make(USSD_KIND_REPLY, nullptr, 0, USSD_CODING_DEFAULT, &r));
  EXPECT_EQ(r.length, 0);
}

// ---- the request start and the network's messages ----

struct Seen {
  std::uint16_t event;
  // The event's first argument, for record events a pointer that whoever handles the event has to
  // free, or 0.
  std::uintptr_t arg;
};
std::vector<Seen>* g_seen;
std::vector<std::vector<std::uint8_t>>* g_responses;
std::map<std::uint16_t, int>* g_timers;
int g_server_calls = 0;

class UssdFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { os_heap_init(); }
  void SetUp() override {
    g_seen = &seen;
    g_responses = &responses;
    g_timers = &timers;
    g_server_calls = 0;
    SsRequestHooks h;
    h.event_raise = [](std::uint16_t code, std::uintptr_t a, std::uintptr_t) { g_seen->push_back({code, a}); };
    h.timer_start = [](std::uint16_t id, std::uint16_t t) { (*g_timers)[id] = t; };
    h.timer_stop = [](std::uint16_t id) { g_timers->erase(id); };
    h.server_ussd = [](std::uint8_t, const std::uint8_t*, std::uint8_t, std::uint8_t) { ++g_server_calls; };
    // Only the response octets are kept; the second buffer and the last argument are ignored.
    h.simtk_terminal_response = [](const std::uint8_t* r, std::size_t n, const std::uint8_t*, std::size_t, std::uint8_t) {
      g_responses->emplace_back(r, r + n);
    };
    ss_request_hooks_set(h);
    ss_request_reset();
    ss_requester_set(SS_REQUESTER_NONE);
  }
  void TearDown() override {
    // Frees the records no test has taken. A test that adopts one itself must clear seen first, or
    // it would be freed twice.
    for (const Seen& s : seen) {
      if (s.event == EV_SS_USSD_RECORD || s.event == EV_SS_USSD_BROWSER) ussd_received_adopt(s.arg);
      if (s.event == EV_SS_SHORT_RESULT || s.event == EV_SS_RESULT_BROWSER) ss_result_adopt(s.arg);
    }
    ss_request_reset();
    ss_request_hooks_set({});
  }
  static void start(std::uint8_t requester, const char* text) {
    UssdRequestRecord r;
    const auto t = u(text);
    // A failed assertion here returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(ussd_record_make(USSD_KIND_NEW, t.data(), t.size(), USSD_CODING_DEFAULT, &r));
    ussd_request_start(requester, ussd_record_new(r));
  }
  std::vector<Seen> seen;
  std::vector<std::vector<std::uint8_t>> responses;
  std::map<std::uint16_t, int> timers;
};

TEST_F(UssdFlowTest, SecondRequestIsRefusedToItsOwnRequester) {
  start(SS_REQUESTER_MMI, "*100#");
  ASSERT_TRUE(ss_pending_get());
  EXPECT_EQ(timers.at(SS_ANSWER_TIMER), SS_ANSWER_TICKS);
  EXPECT_EQ(g_server_calls, 1);
  // While the first request is pending, each requester is refused in its own way: the SIM toolkit
  // by a terminal response, the browser by its own event, the MMI by a short result.
  start(SS_REQUESTER_SIMTK_USSD, "*101#");
  start(SS_REQUESTER_BROWSER, "*102#");
  start(SS_REQUESTER_MMI, "*103#");
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0][0], 32);
  EXPECT_EQ(responses[0][2], 8);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, EV_SS_RESULT_BROWSER);
  // Only looks at the result; the pointer stays in seen for TearDown to free.
  EXPECT_EQ(reinterpret_cast<SsResult*>(seen[0].arg)->requester, SS_REQUESTER_BROWSER);
  EXPECT_EQ(seen[1].event, EV_SS_SHORT_RESULT);
  EXPECT_EQ(reinterpret_cast<SsResult*>(seen[1].arg)->code, SS_RESULT_BUSY);
  // The first transaction is untouched: still pending, its requester and timer kept.
  EXPECT_TRUE(ss_pending_get());
  EXPECT_EQ(ss_requester_get(), SS_REQUESTER_MMI);
  EXPECT_EQ(timers.at(SS_ANSWER_TIMER), SS_ANSWER_TICKS);
  // Still 1: none of the three refused requests reached the server.
  EXPECT_EQ(g_server_calls, 1);
  // With no network answer the time-out ends it.
  ss_request_timeout();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(reinterpret_cast<SsResult*>(seen[2].arg)->code, SS_RESULT_TIMEOUT);
  EXPECT_FALSE(ss_pending_get());
}

TEST_F(UssdFlowTest, NetworkMessagesBecomeRecordsByKind) {
  struct Row {
    std::uint8_t coding, kind;
    std::uint16_t event;
    std::uint8_t record_kind, requester;
  };
  const Row rows[] = {
      {0x0F, 1, EV_SS_USSD_RECORD, USSD_RX_END, 0},
      {0x0F, 2, EV_SS_USSD_RECORD, USSD_RX_ASKS_REPLY, 0},
      {0x0F, 0, EV_SS_USSD_RECORD, USSD_RX_NOTIFICATION, 0},
      {0xE0, 1, EV_SS_USSD_BROWSER, USSD_RX_END, SS_REQUESTER_BROWSER},
  };
  for (const Row& row : rows) {
    seen.clear();
    // Each row starts as the MMI, so the browser requester in the last row comes from coding 0xE0
    // and not from the request.
    start(SS_REQUESTER_MMI, "*100#");
    auto m = std::make_unique<UssdNetworkMessage>();
    m->coding = row.coding;
    m->kind = row.kind;
    m->text = {0xe8, 0x32, 0x9b, 0xfd, 0x46, 0x97, 0xd9, 0xec, 0x37};
    ss_ussd_handle(std::move(m), false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, row.event);
    auto r = ussd_received_adopt(seen[0].arg);
    // The record now belongs to r, so its pointer must not stay in the list for TearDown.
    seen.clear();
    EXPECT_EQ(r->kind, row.record_kind);
    EXPECT_EQ(r->requester, row.requester);
    EXPECT_EQ(r->length, 9);
    // The network's message ends the pending state and its timer for every kind, even one that
    // asks for a reply.
    EXPECT_FALSE(ss_pending_get());
    EXPECT_EQ(timers.count(SS_ANSWER_TIMER), 0u);
    ss_requester_set(SS_REQUESTER_NONE);
  }
  // The network ends the dialogue: an empty 3030 for the MMI.
  start(SS_REQUESTER_MMI, "*100#");
  ss_ussd_handle(nullptr, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, EV_SS_USSD_RECORD);
  // Argument 0 is what ussd_received_take later gets as a null record.
  EXPECT_EQ(seen[0].arg, 0u);
  EXPECT_FALSE(ss_pending_get());
}

TEST_F(UssdFlowTest, PackFlagPacksTheReceivedText) {
  auto m = std::make_unique<UssdNetworkMessage>();
  m->coding = 0x44;
  m->kind = 2;
  m->text = {'h', 'e', 'l', 'l', 'o', 'h', 'e', 'l', 'l', 'o'};
  ss_ussd_handle(std::move(m), true);
  ASSERT_EQ(seen.size(), 1u);
  auto r = ussd_received_adopt(seen[0].arg);
  seen.clear();
  // The flag also replaces the coding: ten octets marked 0x44 arrive as nine packed ones marked as
  // default.
  EXPECT_EQ(r->coding, USSD_CODING_DEFAULT);
  EXPECT_EQ(hex(r->text.data(), r->length), "e8329bfd4697d9ec37");
}

TEST_F(UssdFlowTest, RepliesGoOutPackedAndAnEmptyEntrySendsNothing) {
  std::vector<UssdRequestRecord> posted;
  // The hook's lambda cannot capture the local vector, but it can use a static pointer to it.
  static std::vector<UssdRequestRecord>* p;
  p = &posted;
  UssdHooks h;
  h.request_post = [](UssdRequestRecord* r) {
    // Copied before the free, since the checks run after all records are gone.
    p->push_back(*r);
    ussd_record_free(r);
  };
  ussd_hooks_set(h);
  ASSERT_TRUE(ussd_send(USSD_KIND_REPLY, nullptr, 0, USSD_CODING_DEFAULT));
  const auto text = u("12");
  ASSERT_TRUE(ussd_send(USSD_KIND_REPLY, text.data(), text.size(), USSD_CODING_DEFAULT));
  // The reply entry: empty sends nothing; the coding follows the text.
  ussd_reply_submit(nullptr, 0, true);
  const Ucs2Char omega[] = {0x3A9};
  ussd_reply_submit(omega, 1, true);
  const Ucs2Char e[] = {0xE9};
  ussd_reply_submit(e, 1, true);
  // TearDown does not reset these hooks, and p points to a vector that ends with this test.
  ussd_hooks_set({});
  // Five calls but four records: the empty entry posted nothing.
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0].length, 0);  // the release
  EXPECT_EQ(posted[1].kind, USSD_KIND_REPLY);
  // "1" is 0x31 and "2" is 0x32. The low bit of "2" is 0, so the first octet stays 0x31, and the
  // other six bits make 0x19.
  EXPECT_EQ(hex(posted[1].data.data(), posted[1].length), "3119");
  EXPECT_EQ(posted[2].coding, USSD_CODING_UCS2);
  EXPECT_EQ(posted[3].coding, USSD_CODING_8BIT);
  EXPECT_EQ(hex(posted[3].data.data(), posted[3].length), "e900");
}

}  // namespace
