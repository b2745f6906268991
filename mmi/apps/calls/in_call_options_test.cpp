// The in-call options for scripted call situations: the flags, the offered options in menu
// order with their texts (worked out by hand from the option rules), the line profile's say,
// what each option asks of the call handler, and the members offered for a private talk.
#include "mmi/apps/calls/in_call_options.h"

#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_test_fixture.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

class InCallOptionsTest : public CallListTest {
 protected:
  static std::vector<std::pair<std::uint32_t, std::uint16_t>> offered(const InCallMenu& m) {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> out;
    for (std::size_t i = 0; i < m.count; ++i) out.emplace_back(m.option[i], m.text[i]);
    return out;
  }
};

using Offer = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

TEST_F(InCallOptionsTest, SituationsOfferTheirOptionsInOrder) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> states;  // one call per entry
    bool conference;                   // the active calls are one conference
    std::uint16_t flags;
    Offer want;
  };
  const Case cases[] = {
      {"an active call and a waiting one: answer first, reject second",
       {CALL_ACTIVE, CALL_INCOMING}, false, 11,
       {{ICO_ANSWER, 471}, {ICO_REJECT, 1219}, {ICO_HOLD, 932}, {ICO_NEW_CALL, 1079}, {ICO_END_ACTIVE, 741},
        {ICO_END_ALL, 752}, {ICO_SEND_DTMF, 1296}, {ICO_PHONEBOOK, 1169}, {ICO_MENU, 1049}, {ICO_UNMUTE, 1635}}},
      {"one active call: hold first, new call second",
       {CALL_ACTIVE}, false, 3,
       {{ICO_HOLD, 932}, {ICO_NEW_CALL, 1079}, {ICO_END_ALL, 741}, {ICO_SEND_DTMF, 1296}, {ICO_PHONEBOOK, 1169},
        {ICO_MENU, 1049}, {ICO_UNMUTE, 1635}}},
      {"an active and a held call: swap first, end the active second",
       {CALL_ACTIVE, CALL_HELD}, false, 7,
       {{ICO_SWAP, 1588}, {ICO_END_ACTIVE, 741}, {ICO_CONFERENCE, 947}, {ICO_END_ALL, 752}, {ICO_SEND_DTMF, 1296},
        {ICO_PHONEBOOK, 1169}, {ICO_MENU, 1049}, {ICO_UNMUTE, 1635}}},
      {"a conference alone: hold, new call and the private talk",
       {CALL_ACTIVE, CALL_ACTIVE}, true, 35,
       {{ICO_HOLD, 932}, {ICO_NEW_CALL, 1079}, {ICO_PRIVATE, 1190}, {ICO_END_ALL, 741}, {ICO_SEND_DTMF, 1296},
        {ICO_PHONEBOOK, 1169}, {ICO_MENU, 1049}, {ICO_UNMUTE, 1635}}},
      {"a held call alone: retrieve first, new call second",
       {CALL_HELD}, false, 5,
       {{ICO_RETRIEVE, 1631}, {ICO_NEW_CALL, 1079}, {ICO_END_ALL, 741}, {ICO_PHONEBOOK, 1169}, {ICO_MENU, 1049},
        {ICO_UNMUTE, 1635}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Calls = CallList{};
    UiWords.fill(0);
    std::vector<std::uint8_t> slots;
    for (std::uint8_t state : c.states) slots.push_back(open_call(state));
    if (c.conference) {
      for (std::uint8_t s : slots) call_slot(s)->multiparty = 1;
      call_indicators_refresh();
    }
    EXPECT_EQ(in_call_situation(), c.flags);
    EXPECT_EQ(offered(in_call_options_build(c.flags, nullptr, 0)), c.want);
  }
}

TEST_F(InCallOptionsTest, TheLineProfileAndTheWordsTakeOptionsAway) {
  // Without the line's hold service (byte 6 bit 2) and multiparty (byte 4 bit 2), an active
  // and a held call only keep what needs neither.
  InCallProfile bare;
  EXPECT_EQ(offered(in_call_options_build(7, &bare, 0)),
            (Offer{{ICO_END_ACTIVE, 741}, {ICO_END_ALL, 752}, {ICO_SEND_DTMF, 1296}, {ICO_PHONEBOOK, 1169},
                   {ICO_MENU, 1049}, {ICO_UNMUTE, 1635}}));
  // A data call (UI word 68) sends no DTMF and has no microphone to mute; muted (word 106 = 1)
  // offers mute's other side; the keypad lock (word 135) goes first.
  ui_word(68) = 1;
  ui_word(106) = 1;
  ui_word(135) = 1;
  const Offer got = offered(in_call_options_build(3, nullptr, 0));
  EXPECT_EQ(got, (Offer{{ICO_LOCK_KEYS, 964}, {ICO_HOLD, 932}, {ICO_NEW_CALL, 1079}, {ICO_END_ALL, 741},
                        {ICO_PHONEBOOK, 1169}, {ICO_MENU, 1049}}));
  // The browser's entry needs its connection set's value 3.
  UiWords.fill(0);
  const Offer with_browser = offered(in_call_options_build(3, nullptr, 3));
  EXPECT_NE(std::find(with_browser.begin(), with_browser.end(), std::make_pair(std::uint32_t{ICO_BROWSER}, std::uint16_t{1717})),
            with_browser.end());
}

TEST_F(InCallOptionsTest, OptionsAskTheCallHandler) {
  const std::uint8_t active = open_call(CALL_ACTIVE);
  const std::uint8_t incoming = open_call(CALL_INCOMING);
  ASSERT_EQ(Calls.current, active);
  ASSERT_EQ(Calls.incoming, incoming);
  const struct {
    std::uint32_t option;
    std::uint16_t event;
    std::uintptr_t a, b;
  } cases[] = {
      {ICO_REJECT, CALL_EVENT_OPERATION, 43, incoming}, {ICO_HOLD, CALL_EVENT_OPERATION, CALL_OP_HOLD, 0},
      {ICO_RETRIEVE, CALL_EVENT_OPERATION, CALL_OP_RETRIEVE, 0}, {ICO_SWAP, CALL_EVENT_OPERATION, CALL_OP_SWAP, 0},
      {ICO_ANSWER, CALL_EVENT_OPERATION, CALL_OP_SWAP, 0}, {ICO_END_ACTIVE, CALL_EVENT_OPERATION, 42, 0},
      {ICO_CONFERENCE, CALL_EVENT_OPERATION, CALL_OP_CONFERENCE, 0}, {ICO_END_ALL, CALL_EVENT_OPERATION, 41, 0},
      {ICO_SEND_DTMF, CALL_EVENT_OPERATION, 48, 0}, {ICO_MUTE, CALL_EVENT_OPERATION, 31, 0},
      {ICO_UNMUTE, CALL_EVENT_OPERATION, 32, 0}, {ICO_PHONEBOOK, 713, 0, 0}, {ICO_MENU, 900, 0, 0},
      {ICO_LOCK_KEYS, 1740, 0, 0}, {ICO_NEW_CALL, 1504, 84, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    g_effects = CallEffects{};
    in_call_option_do(c.option);
    ASSERT_EQ(g_effects.events.size(), 1u);
    EXPECT_EQ(g_effects.events[0].code, c.event);
    EXPECT_EQ(g_effects.events[0].a, c.a);
    EXPECT_EQ(g_effects.events[0].b, c.b);
  }
  // A data call waiting: answering it needs a speech line.
  call_slot(incoming)->call_mode = 1;
  g_effects = CallEffects{};
  in_call_option_do(ICO_ANSWER);
  EXPECT_TRUE(g_effects.events.empty());
  ASSERT_EQ(g_effects.notes.size(), 1u);
  EXPECT_EQ(g_effects.notes[0].first, 1184);
}

TEST_F(InCallOptionsTest, OnlyActiveMembersAreOfferedInCallNumberOrder) {
  std::vector<std::uint8_t> slots;
  for (int i = 0; i < 4; ++i) slots.push_back(open_call(CALL_ACTIVE));
  for (std::uint8_t s : slots) call_slot(s)->multiparty = 1;
  call_slot(slots[1])->state = CALL_HELD;  // one member on hold is not offered
  const ConferenceMembers m = conference_members_offered();
  ASSERT_EQ(m.count, 3u);
  std::vector<std::uint8_t> numbers;
  for (std::size_t i = 0; i < m.count; ++i) {
    numbers.push_back(call_slot(m.slot[i])->call_number);
    EXPECT_EQ(Calls.members[m.position[i]], m.slot[i]) << "the position names the member";
  }
  EXPECT_EQ(numbers, (std::vector<std::uint8_t>{call_slot(slots[0])->call_number, call_slot(slots[2])->call_number,
                                                call_slot(slots[3])->call_number}));
  EXPECT_LT(numbers[0], numbers[1]);
  EXPECT_LT(numbers[1], numbers[2]);
}

}  // namespace
