/*
 * Checks dial requests, call records, slot opening, the call list snapshot and call control by
 * what they leave behind: raised events, notes and the Dial state. Numbers in records are compared
 * with a second, independent BCD encoder. Dial and the hooks are global, so SetUp resets them, and
 * the tests that loop over cases with hooks or events run it again for each case. No call server
 * takes the raised records here, so each test frees those it finds.
 */
#include "mmi/apps/calls/call_requests.h"

#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/dial_strings.h"
#include "platform/kernel/os_mem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The called-party BCD number as GSM 04.08 lays it out: type byte, digits low semi-octet
// first, 0xF filler; the length byte counts the type byte and the digit bytes.
std::vector<std::uint8_t> bcd_reference(const std::string& number) {
  // "0401112222" gives 06 81 40 10 11 22 22: six bytes follow the length, and each pair is
  // swapped. A single "5" gives 02 81 F5, with the filler in the high half. A leading + only
  // changes the type to 0x91. The input may hold digits alone after it, as * or # would come out
  // as a wrong value.
  std::string digits = number;
  std::uint8_t type = 0x81;
  if (!digits.empty() && digits[0] == '+') {
    type = 0x91;
    digits.erase(0, 1);
  }
  std::vector<std::uint8_t> out = {0, type};
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const std::uint8_t lo = static_cast<std::uint8_t>(digits[i] - '0');
    const std::uint8_t hi = i + 1 < digits.size() ? static_cast<std::uint8_t>(digits[i + 1] - '0') : 0xF;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  out[0] = static_cast<std::uint8_t>(out.size() - 1);
  return out;
}

const std::uint8_t* number_of(const std::uint8_t* record) {
  // The result points into the record's block and is valid only until the record is freed.
  const std::uint8_t* p = nullptr;
  std::memcpy(&p, record + CCR_NUMBER, sizeof p);
  return p;
}

class CallRequestsTest : public CallListTest {
 protected:
  // Loops over cases call this directly as well. Without it, state from one case, such as the last
  // number or the raised events, would reach the next.
  void SetUp() override {
    CallListTest::SetUp();
    Dial = DialState{};
    dial_hooks_set(DialHooks{});
  }
  // The record of the 2762 (30, record) the request raised, or null.
  std::uint8_t* raised_record() const {
    // Returns the first match, so a second request within one case would not be seen. The event's
    // b is the pointer itself, not a copy.
    for (const auto& e : g_effects.events)
      if (e.code == 2762 && e.a == 30) return reinterpret_cast<std::uint8_t*>(e.b);
    return nullptr;
  }
};

TEST_F(CallRequestsTest, RecordsCarryTheNumberAsBcd) {
  // An even count, an odd count behind a +, a single digit and the longest text allowed, so the
  // filler and both type bytes are covered.
  for (const std::string& number : std::vector<std::string>{"0401112222", "+441234567", "5", std::string(32, '9')}) {
    std::uint8_t* r = call_create_record_build(number.c_str(), 2, 1, -2, 1, 4);
    ASSERT_NE(r, nullptr) << number;
    const auto want = bcd_reference(number);
    EXPECT_EQ(std::vector<std::uint8_t>(number_of(r), number_of(r) + want.size()), want) << number;
    EXPECT_EQ(r[CCR_TYPE], 2);
    EXPECT_EQ(r[CCR_IDENTITY], 1);
    EXPECT_EQ(r[CCR_LINE], 4);
    EXPECT_EQ(r[CCR_GROUP] | r[CCR_GROUP + 1] << 8, 0xFFFE) << "-2, little-endian";
    std::uint8_t* copy = call_create_record_copy(r);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(number_of(copy), number_of(r)) << "a deep copy";
    EXPECT_EQ(std::memcmp(number_of(copy), number_of(r), CALL_NUMBER_BUFFER), 0);
    call_create_record_free(copy);
    call_create_record_free(r);
  }
  // One digit over the limit is refused by length. In "12p3" the length is fine, but the builder
  // does not cut post-dial parts, so the p reaches the encoder and the number is refused.
  EXPECT_EQ(call_create_record_build(std::string(33, '9').c_str(), 2, 0, -1, 1, 3), nullptr);
  EXPECT_EQ(call_create_record_build("12p3", 2, 0, -1, 1, 3), nullptr);
}

TEST_F(CallRequestsTest, TypedNumberBecomesTheLastNumber) {
  dial_text_set(Dial.buffer, "0401112222");
  call_dial_request(CALL_DIAL_TYPED);
  std::uint8_t* r = raised_record();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[CCR_TYPE], 2);
  EXPECT_EQ(r[CCR_LINE], 3);
  EXPECT_STREQ(Dial.last_number.data(), "0401112222");
  EXPECT_EQ(dial_last_number_exists(), 21);
  call_create_record_free(r);
}

TEST_F(CallRequestsTest, IdentityPrefixesAndPostDialPartsOfANumber) {
  struct Case {
    const char* number;
    std::uint8_t identity;
    const char* dialled;
  } cases[] = {{"*31#0401112222", 1, "0401112222"}, {"#31#0401112222", 2, "0401112222"},
               {"0401112222p12", 7, "0401112222"}, {"+44123w9", 7, "+44123"}};
  for (const Case& c : cases) {
    SetUp();
    // 7 is none of the values a prefix can set, so finding it in the record proves that the stored
    // word was passed through.
    ui_word(18) = 7;  // the stored identity choice
    dial_text_set(Dial.number, c.number);
    call_dial_request(CALL_DIAL_NUMBER);
    std::uint8_t* r = raised_record();
    ASSERT_NE(r, nullptr) << c.number;
    EXPECT_EQ(r[CCR_IDENTITY], c.identity) << c.number;
    const auto want = bcd_reference(c.dialled);
    EXPECT_EQ(std::vector<std::uint8_t>(number_of(r), number_of(r) + want.size()), want) << c.number;
    call_create_record_free(r);
  }
}

// A typed location: its stored number goes round as a typed number again (1010), so the rules
// judge it; a stored number that is itself a location is dialled as it is, so a location can
// never send the request round for good; an empty location is an empty number.
TEST_F(CallRequestsTest, ALocationTypedInIdleDialsTheNumberStoredThere) {
  struct Case {
    const char* typed;
    bool again;           // 1010 raised with the stored number in the buffer
    const char* buffer;   // dial_buffer afterwards
    const char* dialled;  // the record's number, or null for none
  } cases[] = {
      {"5#", true, "0401112222", nullptr},
      {"5", true, "0401112222", nullptr},
      {"6", true, "*#21#", nullptr},  // a network string: the rules hand it on
      {"7", false, "2", "2"},         // holds "2", itself a location
      {"8", false, "8", nullptr},     // empty
      {"45", false, "45", "45"},      // not a location
  };
  for (const Case& c : cases) {
    SetUp();
    ui_word(UI_WORD_APPLICATION) = 1;
    DialHooks h;
    // 0 means a location: one digit from 2 to 9, alone or followed by #. "45" fails on its second
    // character and is dialled as an ordinary number.
    h.location_parse = [](const char* text) -> std::uint8_t {
      return std::strlen(text) <= 2 && text[0] >= '2' && text[0] <= '9' && (text[1] == 0 || text[1] == '#')
                 ? 0
                 : PB_NO_LOCATION;
    };
    // Only 5, 6 and 7 hold something. For "8" the hook returns false, which ends the request with
    // a note and the typed text still in the buffer.
    h.location_number = [](const char* text, char* out, std::size_t cap) {
      const char* stored = text[0] == '5' ? "0401112222" : text[0] == '6' ? "*#21#" : text[0] == '7' ? "2" : nullptr;
      if (stored == nullptr) return false;
      std::snprintf(out, cap, "%s", stored);
      return true;
    };
    dial_hooks_set(h);
    dial_text_set(Dial.buffer, c.typed);
    call_dial_request(CALL_DIAL_BUFFER);
    // Going round and building a record exclude each other: "5" raises 1010 and no record, while
    // "7" becomes "2" and is dialled at once.
    EXPECT_EQ(g_effects.times(1010, 0), c.again ? 1 : 0) << c.typed;
    EXPECT_STREQ(Dial.buffer.data(), c.buffer) << c.typed;
    std::uint8_t* r = raised_record();
    if (c.dialled == nullptr) {
      EXPECT_EQ(r, nullptr) << c.typed;
    } else {
      ASSERT_NE(r, nullptr) << c.typed;
      const auto want = bcd_reference(c.dialled);
      EXPECT_EQ(std::vector<std::uint8_t>(number_of(r), number_of(r) + want.size()), want) << c.typed;
      call_create_record_free(r);
    }
    const bool empty = std::string(c.typed) == "8";
    EXPECT_EQ(g_effects.notes.size(), empty ? 1u : 0u) << c.typed;
    if (empty) {
      EXPECT_EQ(g_effects.notes[0].first, 1107);
    }
  }
}

TEST_F(CallRequestsTest, ANumberThatCannotBeEncodedRestoresTheBuffer) {
  dial_text_set(Dial.last_number, "0401112222");
  Dial.last_number_exists = true;
  // Dialling Dial.number does not touch the last number, so the buffer must end up with the
  // earlier "0401112222" and not with "p".
  dial_text_set(Dial.number, "p");
  call_dial_request(CALL_DIAL_NUMBER);
  EXPECT_EQ(raised_record(), nullptr);
  ASSERT_EQ(g_effects.notes.size(), 1u);
  EXPECT_EQ(g_effects.notes[0].first, 1107);
  EXPECT_STREQ(Dial.buffer.data(), "0401112222");
}

TEST_F(CallRequestsTest, OutgoingSlotAndSnapshot) {
  std::uint8_t* r = call_create_record_build("0401112222", 2, 0, -1, 1, 3);
  const Ucs2Char name[] = {u'A', u'n', u'n', u'a', 0};
  ASSERT_TRUE(call_outgoing_slot_open(r, name));
  // The slot number is written into the caller's record, which still belongs to the test and is
  // freed below.
  const std::uint8_t slot = r[CCR_SLOT];
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(Calls.outgoing_pending, slot);
  EXPECT_EQ(call_slot(slot)->state, CALL_DIALLING);
  EXPECT_STREQ(Dial.dialled.data(), "0401112222");
  EXPECT_EQ(ui_word(66), 3);

  std::uint8_t* snap = call_list_snapshot();
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(os_mem_block_size(CALL_SNAPSHOT_SIZE) >= CALL_SNAPSHOT_SIZE, true);
  // count; slot, call number, order, state, previous state, cause, mode, free age, multiparty
  const std::uint8_t head[] = {1, slot, 1, 1, CALL_DIALLING, 0, 0, 0, 1, 0};
  EXPECT_EQ(std::memcmp(snap, head, sizeof head), 0);
  // The last two zeros are the terminator. They come from the block's zero fill, as the copy stops
  // at the end of the name.
  const std::uint8_t name_le[] = {'A', 0, 'n', 0, 'n', 0, 'a', 0, 0, 0};
  EXPECT_EQ(std::memcmp(snap + 1 + 9, name_le, sizeof name_le), 0);
  // The leading 1 skips the count byte; 31 is 9 head bytes plus 11 name places of two bytes.
  EXPECT_EQ(snap[1 + 31], 1) << "has name";
  os_mem_free(snap);
  call_create_record_free(r);

  // Together with the slot opened above, these use up the supply, so the next request gets slot 0
  // and the note. The refused record still has to be freed here.
  for (int i = 0; i < 3; ++i) call_slot_alloc();
  std::uint8_t* full = call_create_record_build("1", 2, 0, -1, 1, 3);
  EXPECT_FALSE(call_outgoing_slot_open(full, nullptr));
  EXPECT_EQ(g_effects.notes.back().first, 562);
  call_create_record_free(full);
}

TEST_F(CallRequestsTest, CallControlPassesCallsAndHandsTheRestOn) {
  std::uint8_t* r = call_create_record_build("0401112222", 2, 0, -1, 1, 3);
  CallControlRequest call;
  call.kind = CC_KIND_CALL;
  call.key = 9;
  call.data = r;
  ASSERT_TRUE(call_control_request(call));
  ASSERT_EQ(g_effects.events.back().code, 6028);
  EXPECT_EQ(g_effects.events.back().a, 9u);
  auto* copy = reinterpret_cast<std::uint8_t*>(g_effects.events.back().b);
  EXPECT_NE(copy, r) << "the caller keeps its record";
  call_create_record_free(copy);
  call_create_record_free(r);

  // Static, because a lambda that becomes a plain function pointer cannot capture locals but may
  // use a static one.
  static std::uint8_t forwarded_source = 0;
  SimCallControlHooks hooks;
  hooks.ss_request_forward = [](std::uint8_t* request, char* text, std::uint8_t source) {
    forwarded_source = source;
    EXPECT_STREQ(text, "*#21#");
    // Byte 49 is the last of the 50 copied when data_size is left at 0, so this shows that the
    // whole request came across.
    EXPECT_EQ(request[49], 0x5A);
    // The hook owns both copies, hence the frees here; the caller's ss array and text are
    // untouched.
    os_mem_free(request);
    os_mem_free(text);
  };
  sim_call_control_hooks_set(hooks);
  std::uint8_t ss[CC_SS_REQUEST_SIZE] = {};
  ss[49] = 0x5A;
  CallControlRequest sreq;
  sreq.kind = CC_KIND_SS;
  sreq.source = 3;
  sreq.data = ss;
  sreq.text = "*#21#";
  EXPECT_TRUE(call_control_request(sreq));
  EXPECT_EQ(forwarded_source, 3);
  sreq.kind = 9;
  EXPECT_FALSE(call_control_request(sreq));
  // The table is global and would otherwise keep this test's hook for the tests that follow.
  sim_call_control_hooks_set(SimCallControlHooks{});
}

}  // namespace
