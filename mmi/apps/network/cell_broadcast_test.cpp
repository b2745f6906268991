/*
 * Builds cell broadcast pages byte by byte, feeds them to cb_page_receive and checks the slots in
 * Cb, the pool of free pages, the events raised and the text read back. The fixture resets the
 * module, installs recording hooks and then subscribes, in that order, since a page outside the
 * subscription is dropped before it reaches a slot. Tests that reset again midway therefore
 * subscribe again too. Reading a text is itself a step in several tests: it turns a complete
 * message into a read one, which may give way to a new message. The SIM range tests at the end
 * work on plain values without the fixture.
 */
#include "mmi/apps/network/cell_broadcast.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"

namespace {

// GSM 03.41 pages written by a packer of our own: septets into octets, least significant
// bit first, the rest of the 93 characters filled with carriage returns.
std::vector<std::uint8_t> pack7(const std::string& text) {
  // Characters go in with their ASCII codes, so texts must keep to those with the same code in the
  // GSM alphabet, such as letters, digits and the space.
  std::string s = text;
  s.resize(93, '\r');
  std::vector<std::uint8_t> out(82, 0);
  for (std::size_t i = 0; i < s.size(); ++i)
    for (int b = 0; b < 7; ++b)
      if ((static_cast<unsigned char>(s[i]) >> b) & 1) {
        // Character i starts at bit 7 * i, so characters straddle octets: "one" gives 0x6F, then
        // 0x77, which holds the upper six bits of 'n' and the lowest two of 'e'. The 93 characters
        // fill 651 of the 656 bits and the last five stay zero.
        const std::size_t bit = 7 * i + b;
        if (bit / 8 < out.size()) out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
      }
  return out;
}

// Serial and identifier go high byte first. The parameter has the page number in its high four
// bits and the total in the low four, so 0x23 is page 2 of 3. Six head bytes and 82 of content
// make the 88 that cb_page_receive expects.
std::vector<std::uint8_t> page(std::uint16_t identifier, std::uint8_t parameter, const std::string& text,
                               std::uint16_t serial = 0x0010, std::uint8_t scheme = 0x0F) {
  std::vector<std::uint8_t> p = {static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(serial),
                                 static_cast<std::uint8_t>(identifier >> 8), static_cast<std::uint8_t>(identifier),
                                 scheme, parameter};
  const auto content = pack7(text);
  p.insert(p.end(), content.begin(), content.end());
  return p;
}

// The content has room for 41 characters, or 40 after the two language bytes; the final resize
// cuts off anything longer. Shorter texts are filled with UCS2 carriage returns.
std::vector<std::uint8_t> ucs2_page(std::uint16_t identifier, std::uint8_t scheme, const std::u16string& text,
                                    bool language) {
  std::vector<std::uint8_t> p = {0, 0x10, static_cast<std::uint8_t>(identifier >> 8),
                                 static_cast<std::uint8_t>(identifier), scheme, 0x11};
  if (language) p.insert(p.end(), {'e', 'n'});
  for (char16_t c : text) p.insert(p.end(), {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  while (p.size() < CB_PAGE_BYTES) p.insert(p.end(), {0x00, 0x0D});
  p.resize(CB_PAGE_BYTES);
  return p;
}

// Characters from 128 up become '?', so a comparison shows that such a character arrived but not
// which one. Null gives an empty string.
std::string narrow(const Ucs2Char* s) {
  std::string out;
  for (std::size_t i = 0; s != nullptr && s[i] != 0; ++i) out += static_cast<char>(s[i] < 128 ? s[i] : '?');
  return out;
}

struct Raised {
  std::uint16_t code;
  std::uintptr_t arg;
};
// Global because the hooks are plain function pointers: a lambda converted to one cannot capture
// the fixture.
std::vector<Raised> g_raised;
std::uint16_t g_cell = 0x1234;

class CellBroadcastTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PhoneHeapCreate(); }
  void SetUp() override {
    cb_reset();
    g_raised.clear();
    // Tests change the serving cell, so each starts again from the same one.
    g_cell = 0x1234;
    CbHooks hooks;
    hooks.event = [](std::uint16_t code, std::uintptr_t arg) { g_raised.push_back({code, arg}); };
    hooks.serving_cell = [] { return g_cell; };
    cb_hooks_set(hooks);
    subscribe({50, 100, 101, 102, 103, 104, 105, 200});
  }
  // Takes the recording lambdas out again, so nothing run later adds to g_raised through them.
  void TearDown() override { cb_hooks_set({}); }
  // The request bytes are thrown away; what counts is that cb_request_build also remembers the
  // identifiers as the current subscription.
  static void subscribe(const std::vector<std::uint16_t>& ids) {
    std::uint8_t request[CB_REQUEST_BYTES];
    cb_request_build(ids.data(), ids.size(), nullptr, 0, request);
  }
  static std::uint8_t receive(const std::vector<std::uint8_t>& p) { return cb_page_receive(p.data()); }
  // Has the side effect of cb_message_text: a complete slot is CB_READ afterwards. Some tests call
  // it for that alone.
  static std::string text(std::uint8_t slot, bool title = false) {
    std::vector<Ucs2Char> out(CB_TEXT_CHARS + 1);
    cb_message_text(slot, title, out.data());
    return narrow(out.data());
  }
  static std::size_t completions() {
    std::size_t n = 0;
    for (const Raised& r : g_raised) n += r.code == CB_EV_COMPLETE;
    return n;
  }
};

TEST_F(CellBroadcastTest, PagesOutOfOrderCompleteOnTheLast) {
  const std::uint8_t s = receive(page(100, 0x13, "one "));
  ASSERT_NE(s, CB_NO_PAGE);
  EXPECT_EQ(receive(page(100, 0x33, "three")), s);
  // Pages 1 and 3 of 3 are in, so page 2 still holds the message back although the last page has
  // arrived.
  EXPECT_EQ(Cb.slot[s].state, CB_RECEIVING);
  EXPECT_EQ(completions(), 0u);
  EXPECT_EQ(receive(page(100, 0x23, "two ")), s);
  EXPECT_EQ(Cb.slot[s].state, CB_COMPLETE);
  ASSERT_EQ(completions(), 1u);
  EXPECT_EQ(g_raised.back().arg, s);
  EXPECT_EQ(text(s), "one two three");  // page order, each page's trailing carriage returns dropped
  EXPECT_EQ(Cb.slot[s].state, CB_READ);
}

TEST_F(CellBroadcastTest, ARepeatedPageStartsTheMessageAnew) {
  const std::uint8_t s = receive(page(100, 0x13, "a"));
  receive(page(100, 0x23, "b"));
  EXPECT_EQ(receive(page(100, 0x23, "B")), s);
  EXPECT_EQ(Cb.slot[s].received, 0b010);  // only the repeated page is kept
  EXPECT_EQ(cb_free_pages(), CB_PAGE_SLOTS - 3);  // the old pages went back to the pool
  // Page 1 was dropped with the restart, so pages 2 and 3 are not enough; it has to come once more
  // before the message completes.
  receive(page(100, 0x33, "C"));
  EXPECT_EQ(completions(), 0u);
  receive(page(100, 0x13, "A"));
  EXPECT_EQ(completions(), 1u);
  EXPECT_EQ(text(s), "ABC");
}

TEST_F(CellBroadcastTest, PageParameters) {
  struct Case {
    std::uint8_t parameter;
    bool taken;
    bool complete;
  };
  const Case cases[] = {
      {0x00, true, true},   // page 1 of 1
      {0x10, true, true},   // a total of 0 counts as 1 of 1
      {0x01, true, true},   // a page number of 0 as well
      {0x11, true, true},   {0x12, true, false}, {0x22, true, false},
      {0x32, false, false},  // page 3 of 2
      {0xF1, false, false},  {0xFF, true, false},
  };
  // A fresh module for each case, so that a slot left by one parameter cannot affect the next.
  for (const Case& c : cases) {
    cb_reset();
    subscribe({100});
    const std::uint8_t s = receive(page(100, c.parameter, "x"));
    EXPECT_EQ(s != CB_NO_PAGE, c.taken) << int(c.parameter);
    // CB_NO_PAGE is 99, far beyond the five slots, and must not be used as an index.
    if (s != CB_NO_PAGE) {
      EXPECT_EQ(Cb.slot[s].state == CB_COMPLETE, c.complete) << int(c.parameter);
    }
  }
}

TEST_F(CellBroadcastTest, PagesThatAreNotForUsAreDropped) {
  EXPECT_EQ(receive(page(999, 0x11, "not subscribed")), CB_NO_PAGE);
  // Identifier 100 is subscribed, so here it is the coding scheme that gets the page refused: 0x44
  // and 0xF4 both mean 8-bit data.
  EXPECT_EQ(receive(page(100, 0x11, "8-bit data", 0x10, 0x44)), CB_NO_PAGE);
  EXPECT_EQ(receive(page(100, 0x11, "class 8-bit", 0x10, 0xF4)), CB_NO_PAGE);
  EXPECT_EQ(completions(), 0u);
  EXPECT_EQ(cb_free_pages(), CB_PAGE_SLOTS);
}

TEST_F(CellBroadcastTest, ASixthMessageWaitsForARead) {
  // Five one-page messages fill the five slots, all complete and unread, so none can give way to
  // the sixth.
  for (std::uint16_t id = 100; id < 105; ++id) ASSERT_NE(receive(page(id, 0x11, "m")), CB_NO_PAGE);
  EXPECT_EQ(receive(page(105, 0x11, "sixth")), CB_NO_PAGE);
  text(2);  // reading one lets it give way
  const std::uint8_t s = receive(page(105, 0x11, "sixth"));
  EXPECT_EQ(s, 2);
  EXPECT_EQ(text(s), "sixth");
  EXPECT_EQ(Cb.slot[s].arrival, 6);  // one more than the highest complete one (5)
}

TEST_F(CellBroadcastTest, AFullPagePool) {
  // Eight pages of 8 complete the first message; six pages of 7 leave the second one short. The
  // second holds seven pages from the pool, including the one still to come, so 8 + 7 uses up all
  // fifteen.
  for (unsigned p = 1; p <= 8; ++p) receive(page(100, static_cast<std::uint8_t>(p << 4 | 8), "a"));
  for (unsigned p = 1; p <= 6; ++p) receive(page(101, static_cast<std::uint8_t>(p << 4 | 7), "b"));
  EXPECT_EQ(cb_free_pages(), 0u);
  EXPECT_EQ(receive(page(102, 0x13, "c")), CB_NO_PAGE);  // the complete message is not read yet
  EXPECT_EQ(Cb.slot[0].state, CB_COMPLETE);
  text(0);
  const std::uint8_t s = receive(page(102, 0x13, "c"));
  ASSERT_NE(s, CB_NO_PAGE);  // the read message gave way
  EXPECT_EQ(Cb.slot[0].state == CB_FREE || s == 0, true);
  // The read message gave back 8 pages and the new one reserved 3.
  EXPECT_EQ(cb_free_pages(), 8u - 3u);
  EXPECT_EQ(Cb.slot[1].state, CB_RECEIVING);  // the message still arriving keeps its pages
  // With fewer pages free than the total, only as many as are free are expected.
  receive(page(103, 0x1F, "d"));
  // Page 1 of 15 arrives with five pages free, so five are reserved and page 6 is then refused.
  const std::uint8_t d = Cb.last_slot;
  EXPECT_EQ(Cb.slot[d].reserved, 5);
  EXPECT_EQ(receive(page(103, 0x6F, "d6")), CB_NO_PAGE);
}

TEST_F(CellBroadcastTest, TextsByScheme) {
  // The name uses all ten characters, and the number is the identifier in decimal digits, which is
  // how the title is found for identifier 200.
  Cb.topics[0].name = {'W', 'e', 'a', 't', 'h', 'e', 'r', 'N', 'o', 'w', 0};
  Cb.topics[0].number = {'2', '0', '0', 0};
  std::uint8_t s = receive(page(200, 0x11, "Sunny"));
  EXPECT_EQ(text(s, true), "WeatherNow:\nSunny");
  cb_reset();
  subscribe({100, 101});
  s = receive(ucs2_page(100, 0x11, u"Caf\u00e9", true));
  EXPECT_EQ(text(s), "Caf?");  // the language indication is not text
  s = receive(ucs2_page(101, 0x48, u"UCS2", false));
  EXPECT_EQ(text(s), "UCS2");
}

TEST_F(CellBroadcastTest, IdleTextIsTheLastCellWideMessageOfThisCell) {
  // With no message received there is no idle text.
  EXPECT_EQ(cb_idle_text_next(), nullptr);
  receive(page(100, 0x11, "first", 0x0010));
  receive(page(101, 0x11, "wide", 0x4010));  // scope 1: not for the idle screen
  receive(page(102, 0x11, "second", 0x0020));
  // The page that follows is received in another cell, so its message stays out once the serving
  // cell is back to 0x1234.
  g_cell = 0x9999;
  receive(page(103, 0x11, "other cell", 0x0030));
  g_cell = 0x1234;
  Ucs2Char* t = cb_idle_text_next();
  ASSERT_NE(t, nullptr);
  // The later of the two eligible messages wins, followed by the CB_IDLE_PAD spaces. The caller
  // owns the returned text and frees it.
  EXPECT_EQ(narrow(t), "second" + std::string(30, ' '));
  os_mem_free(t);
  // Slot 0 is read although the text came from slot 2, while the two messages that were passed
  // over stay complete.
  EXPECT_EQ(Cb.slot[0].state, CB_READ);  // a complete one became read
  EXPECT_EQ(Cb.slot[1].state, CB_COMPLETE);
  EXPECT_EQ(Cb.slot[3].state, CB_COMPLETE);
}

TEST_F(CellBroadcastTest, LanguageChoice) {
  struct Case {
    std::uint16_t ticked, kept;
  };
  const Case cases[] = {
      {0, 1},                    // none means all
      {1 | 0x0006, 1},           // all clears the others
      {0b11111100, 0b00111100},  // six ticked, the first four kept
      {0x2002, 0x2002},
      {0xC000 | 0x0004, 0x0004},  // bits beyond the table are not languages
  };
  for (const Case& c : cases) EXPECT_EQ(cb_language_bits_settle(c.ticked), c.kept) << c.ticked;
  std::uint8_t codes[CB_REQUEST_LANGUAGES] = {};
  // Six bits are set without settling them first, so the limit of four is kept by
  // cb_language_codes itself. The codes follow bit order, bits 2 to 5, and are not sorted.
  ASSERT_EQ(cb_language_codes(0b11111100, codes), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(codes, codes + 4), (std::vector<std::uint8_t>{10, 6, 7, 5}));
  EXPECT_EQ(cb_language_codes(1, codes), 0u);
}

TEST_F(CellBroadcastTest, SubscriptionRequestLayout) {
  const std::uint16_t ids[] = {0x8032, 0x0101, 50};
  const std::uint8_t languages[] = {1, 2, 3, 4, 5};
  // Three head bytes, 48 high bytes from 3, 48 low bytes from 51 and four languages from 99 make
  // 103. An identifier is thus split: 0x0101 is at 4 and 52.
  std::uint8_t r[CB_REQUEST_BYTES];
  cb_request_build(ids, 3, languages, 5, r);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 4);
  EXPECT_EQ(r[3], 0x00);  // high bytes masked with 0x7F
  EXPECT_EQ(r[4], 0x01);
  EXPECT_EQ(r[51], 0x32);
  EXPECT_EQ(r[52], 0x01);
  EXPECT_EQ(r[53], 50);
  EXPECT_EQ(std::vector<std::uint8_t>(r + 99, r + 103), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(cb_identifier_subscribed(0x0101));
  // 100 was in the fixture's subscription: a new request replaces the remembered identifiers and
  // does not add to them.
  EXPECT_FALSE(cb_identifier_subscribed(100));
}

TEST_F(CellBroadcastTest, CellInformationLosesControlCharacters) {
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the A
  // and B would become part of the escapes. The space is dropped from the result as well.
  const auto p = page(50, 0x11, "Zone\x0d" "A\x0a" "B C");
  Ucs2Char out[23];
  cb_cell_info_text(p.data(), out);
  EXPECT_EQ(narrow(out), "ZoneABC");
}


TEST(CbSimRangesTest, TheSimsRangesAreReadWithinTheirWords) {
  struct Case {
    const char* what;
    std::array<std::int16_t, CB_SIM_RANGE_WORDS> raw;
    std::vector<std::uint16_t> ids;
  };
  // A count of 9 is cut to the two pairs that five words can hold, and a bad first pair does not
  // stop the second from being used.
  const Case cases[] = {
      {"no range", {0, -1, -1, -1, -1}, {}},
      {"one range", {1, 7, 9, -1, -1}, {7, 8, 9}},
      {"two ranges", {2, 7, 7, 20, 21}, {7, 20, 21}},
      {"a count past the words", {9, 7, 7, 20, 20}, {7, 20}},
      {"a negative count", {-1, 7, 7, 20, 20}, {}},
      {"a range of -1", {2, -1, -1, 30, 30}, {30}},
      {"reversed bounds", {1, 9, 7, -1, -1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CbSimRanges r = cb_sim_ranges(c.raw.data());
    std::vector<std::uint16_t> out(48);
    out.resize(cb_sim_ranges_list(r, out.data(), out.size()));
    EXPECT_EQ(out, c.ids);
    for (std::uint16_t id : c.ids) EXPECT_TRUE(cb_sim_ranges_hold(r, id));
    EXPECT_FALSE(cb_sim_ranges_hold(r, 6));
  }
  // The SIM's sample: one range, 100 to 999, listed only as far as the room goes.
  const std::int16_t sample[CB_SIM_RANGE_WORDS] = {1, 100, 999, -1, -1};
  const CbSimRanges r = cb_sim_ranges(sample);
  std::uint16_t out[3];
  // The room cuts the list to 100, 101 and 102, while cb_sim_ranges_hold still covers the whole
  // range, both bounds included.
  EXPECT_EQ(cb_sim_ranges_list(r, out, 3), 3u);
  EXPECT_EQ(out[2], 102);
  EXPECT_TRUE(cb_sim_ranges_hold(r, 999));
  EXPECT_FALSE(cb_sim_ranges_hold(r, 1000));
}

std::vector<std::uint16_t> g_downloaded;

TEST_F(CellBroadcastTest, APageOfTheSimsIdentifiersGoesToTheSim) {
  // Starts from the fixture's hooks, so the event and serving cell hooks stay in place.
  CbHooks hooks = cb_hooks();
  hooks.sim_ranges = [](CbSimRanges* out) {
    const std::int16_t raw[CB_SIM_RANGE_WORDS] = {1, 100, 150, -1, -1};
    *out = cb_sim_ranges(raw);
    return true;
  };
  hooks.sim_download_page = [](const std::uint8_t* p) { g_downloaded.push_back(static_cast<std::uint16_t>(p[2] << 8 | p[3])); };
  cb_hooks_set(hooks);
  g_downloaded.clear();
  // Both identifiers are subscribed, but 100 lies in the SIM's range 100 to 150: its page goes to
  // the hook and takes no slot.
  EXPECT_EQ(receive(page(100, 0x11, "to the SIM")), CB_NO_PAGE);
  EXPECT_NE(receive(page(200, 0x11, "to the user")), CB_NO_PAGE);
  EXPECT_EQ(g_downloaded, std::vector<std::uint16_t>{100});
}

}  // namespace
