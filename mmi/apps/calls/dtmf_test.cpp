/*
 * Tests the tone queue, the post-dial steps and the redial limit without a screen, by reading the
 * events the code raises. The fixture opens one active call, and the tests play the call server
 * themselves: a character counts as sent when event 5403 is raised, and confirm_all stands for the
 * server's replies.
 */
#include "mmi/apps/calls/dtmf.h"

#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/dial_strings.h"

#include <string>

namespace {

class DtmfTest : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    // The queue and the dial state are globals, so what one test leaves in them would reach the
    // next.
    DtmfRing = DtmfQueue{};
    Dial = DialState{};
    slot_ = open_call(CALL_ACTIVE);
  }
  // The characters handed to the call server (5403), in order.
  static std::string sent() {
    std::string s;
    for (const auto& e : g_effects.events)
      if (e.code == 5403) s += static_cast<char>(e.a);
    return s;
  }
  // The call server confirms each character until the queue is empty.
  static void confirm_all() {
    // A full queue needs 37 rounds, 36 that send and one that finds it empty and sets word 91 to
    // 0; the bound of 100 stops a word that never clears from hanging the test.
    for (int i = 0; i < 100 && ui_word(91) != 0; ++i) dtmf_next_send();
  }
  std::uint8_t slot_ = 0;
};

TEST_F(DtmfTest, DigitsReachTheCallInOrder) {
  for (char c : std::string("12*#9")) dtmf_send(c);
  EXPECT_EQ(sent(), "1") << "one character at a time";
  confirm_all();
  EXPECT_EQ(sent(), "12*#9");
  for (const auto& e : g_effects.events)
    if (e.code == 5403) { EXPECT_EQ(e.b, slot_); }
  EXPECT_TRUE(g_effects.raised(2514));
  EXPECT_EQ(ui_word(91), 0);
}

TEST_F(DtmfTest, AFullQueueDropsNewCharactersAndKeepsTheWaitingOnes) {
  // This first character leaves the queue again at once, so of the 40 typed next 36 fit and 4 are
  // dropped.
  dtmf_send('0');  // sent at once; the queue then takes 36 more
  std::string typed;
  for (int i = 0; i < 40; ++i) typed += static_cast<char>('0' + i % 10);
  for (char c : typed) dtmf_send(c);
  EXPECT_EQ(DtmfRing.waiting, DTMF_QUEUE_CHARS);
  EXPECT_EQ(DtmfRing.dropped, 4u);
  confirm_all();
  EXPECT_EQ(sent(), "0" + typed.substr(0, DTMF_QUEUE_CHARS));
  // The positions wrap over the sent characters.
  for (char c : std::string("5678")) dtmf_send(c);
  confirm_all();
  EXPECT_EQ(sent().substr(sent().size() - 4), "5678");
}

TEST_F(DtmfTest, DataCallsAndBlockedKeysSendNothing) {
  // Word 68 at 1 returns before the tone is raised, so the single 7001 expected below belongs to
  // the blocked '6'.
  ui_word(68) = 1;
  dtmf_send('5');
  ui_word(68) = 0;
  ui_word(91) = 11;
  dtmf_send('6');
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(g_effects.times(7001, 3), 1) << "a blocked key still plays its tone";
}

TEST_F(DtmfTest, PauseThenDigits) {
  dial_text_set(Dial.buffer, "p12");
  post_dial_start(slot_);
  post_dial_step();
  EXPECT_EQ(sent(), "") << "nothing during the pause";
  EXPECT_EQ(ui_word(90), 5);
  ASSERT_EQ(g_effects.times(7002, POST_DIAL_TIMER), 1);
  // This call takes a step itself and sends '1'; the step after it queues '2', and the last one
  // finds the end of the text.
  post_dial_pause_over();
  post_dial_step();
  confirm_all();
  EXPECT_EQ(sent(), "12");
  post_dial_step();
  EXPECT_TRUE(g_effects.raised(2502)) << "the part has ended";
}

std::string g_asked;

TEST_F(DtmfTest, WaitAsksBeforeSending) {
  // The starting value tells a callback that never ran from one that was given an empty text.
  g_asked = "(none)";
  post_dial_confirm_set([](const char* rest) { g_asked = rest; });
  dial_text_set(Dial.buffer, "w34");
  post_dial_start(slot_);
  post_dial_step();
  // The callback is a global in dtmf.cpp and would otherwise stay set for later tests.
  post_dial_confirm_set(nullptr);
  EXPECT_EQ(ui_word(90), 3);
  EXPECT_STREQ(Dial.buffer.data(), "34");
  EXPECT_EQ(g_asked, "34") << "the user is asked about the rest";
  EXPECT_EQ(sent(), "");
}

TEST_F(DtmfTest, RedialLimit) {
  struct Case {
    std::uint8_t count;
    bool automatic;
    std::uint8_t limit;
  } cases[] = {{12, true, 10}, {3, true, 3}, {9, true, 9}, {10, true, 10}, {3, false, 10}};
  // 12 is stored as 10, 9 is the largest count below the maximum, and with automatic redial off
  // the stored 3 is ignored.
  for (const Case& c : cases) {
    redial_attempts_set(c.count);
    EXPECT_EQ(redial_limit(c.automatic), c.limit) << int(c.count);
  }
}

}  // namespace
