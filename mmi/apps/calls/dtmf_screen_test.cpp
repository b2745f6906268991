// The post-dial part under the UI task's chain with the real rules, application manager,
// routers and query editor: the continuation hands the part to the DTMF screen, which sends
// one character for each tone the network reports sent, pauses at 'p', asks at 'w', and
// leaves the idle screen current once the part is done or the call is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/calls_install.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/dtmf.h"
#include "mmi/apps/calls/dtmf_screen.h"
#include "mmi/apps/phonebook/pb_app_fixture.h"

namespace {

using pb_app_test::PbApps;

std::string g_sent;                                       // the characters of 5403, in order
std::vector<std::pair<std::uint16_t, std::uint16_t>> g_timers;  // (timer, ticks) started

class DtmfScreen : public PbApps {
 protected:
  void SetUp() override {
    PbApps::SetUp();
    g_sent.clear();
    g_timers.clear();
    Calls = CallList{};
    Dial = DialState{};
    DtmfRing = DtmfQueue{};
    PostDialState = PostDial{};
    call_ui_hooks_set({});
    RouterTargets& t = router_targets();
    t.call_server = [](const char* name, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
      if (std::string(name) == "cs_dtmf_send") g_sent += static_cast<char>(a);
    };
    t.os_timer_start = [](std::uint16_t id, std::uint16_t ticks) { g_timers.emplace_back(id, ticks); };
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      if (!calls_router_call(name, a, b, c)) phonebook_router_call(name, a, b, c);
    });
    dtmf_screens_install();
    slot_ = call_slot_alloc();
    call_number_assign(slot_);
    call_state_set(slot_, CALL_ACTIVE, 0);
    run(2622);
  }
  void TearDown() override {
    post_dial_confirm_set(nullptr);
    PbApps::TearDown();
  }
  std::uint8_t slot_ = 0;
};

// One step of a case: what happens, then what has been sent so far (null: not checked).
struct Step {
  // T timer 61 expires, S the network reports a tone sent, L left softkey, B back, R the user
  // releases the call, E the call ends
  char what;
  const char* sent;
};
struct Case {
  const char* number;
  std::vector<Step> steps;
  const char* sent;  // at the end
};

TEST_F(DtmfScreen, ThePartIsSentOneToneAtATime) {
  const Case cases[] = {
      // The pause: nothing before timer 61 has run 2.5 s, then 1 once the first is reported.
      {"5552229992511p12", {{'T', ""}, {'T', "1"}, {'S', "12"}, {'S', "12"}}, "12"},
      {"555p1p2", {{'T', ""}, {'T', "1"}, {'S', "1"}, {'T', "12"}, {'S', "12"}}, "12"},
      {"555p", {{'T', ""}, {'T', ""}}, ""},
      // The wait: the rest is asked about, and only Send lets it go.
      {"555w34", {{'T', ""}, {'T', ""}, {'L', ""}, {'T', "3"}, {'S', "34"}, {'S', "34"}}, "34"},
      {"555w34", {{'T', ""}, {'B', ""}, {'T', ""}}, ""},
      {"555p1w2", {{'T', ""}, {'T', "1"}, {'S', "1"}, {'L', "1"}, {'T', "12"}, {'S', "12"}}, "12"},
      // The call ends during the pause: nothing more goes.
      {"555p12", {{'T', ""}, {'E', ""}, {'T', ""}, {'S', ""}}, ""},
      {"555p12", {{'T', ""}, {'R', ""}, {'T', ""}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    if (&c != cases) {  // a fresh bench for every case
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(dial_text_set(Dial.last_number, c.number));
    run(EV_POST_DIAL_START, slot_);
    ASSERT_EQ(current(), APPL_DTMF_SCREEN) << "the continuation hands the part to the DTMF screen";
    for (const Step& s : c.steps) {
      SCOPED_TRACE(std::string("after ") + s.what);
      switch (s.what) {
        case 'T': run(2800); break;
        case 'S': run(5010); break;
        case 'L': select(); break;
        case 'B': back(); break;
        case 'R':
          call_release(slot_, 0);
          run(2622);
          break;
        case 'E':
          call_state_set(slot_, 0, 0);
          call_slot_free(slot_);
          run(5004, 16, 0, CALL_ACTIVE);
          break;
        default: FAIL() << "no such step";
      }
      if (s.sent != nullptr) {
        EXPECT_EQ(g_sent, s.sent);
      }
    }
    EXPECT_EQ(g_sent, c.sent);
    EXPECT_EQ(current(), APPL_IDLE) << "both screens are gone";
    EXPECT_EQ(appl_history.depth, 0);
    EXPECT_EQ(ui_word(90), 0);
    EXPECT_FALSE(query_is_open());
  }
}

TEST_F(DtmfScreen, ThePauseRunsTimer61ForTwoAndAHalfSeconds) {
  ASSERT_TRUE(dial_text_set(Dial.last_number, "555p1"));
  run(EV_POST_DIAL_START, slot_);
  run(2800);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> want = {{61, 8}, {61, 104}};
  EXPECT_EQ(g_timers, want) << "a short wait before the first step, then the pause";
  EXPECT_EQ(ui_word(90), 5);
}

TEST_F(DtmfScreen, TheConfirmationShowsTheRestAndSendsItAsEdited) {
  ASSERT_TRUE(dial_text_set(Dial.last_number, "555w34"));
  run(EV_POST_DIAL_START, slot_);
  run(2800);
  ASSERT_TRUE(query_is_open());
  EXPECT_STREQ(reinterpret_cast<const char*>(query_text_get()), "34");
  EXPECT_EQ(ui_word(90), 3);
  type(u"9");
  select();
  EXPECT_FALSE(query_is_open());
  run(2800);
  run(5010);
  EXPECT_EQ(g_sent, "9");
  EXPECT_EQ(current(), APPL_IDLE);
}

// A last number emptied before the connect (a toolkit call's end does so) leaves nothing to play.
TEST_F(DtmfScreen, NoPartLeavesTheContinuationAtOnce) {
  run(EV_POST_DIAL_START, slot_);
  EXPECT_EQ(current(), APPL_IDLE);
  run(2800);
  EXPECT_EQ(g_sent, "");
}

// A location after '+': the number stored there, or at the speed-dial key, is played in its
// place; one that cannot be read ends the part with a note saying why.
TEST_F(DtmfScreen, ALocationAfterAPlusPlaysTheNumberStoredThere) {
  struct PlusCase {
    const char* number;
    const char* sent;
    std::uint16_t note;  // 0: none
  };
  const PlusCase cases[] = {
      {"555+12", "4711", 0},   // SIM location 12
      {"555+5", "4711", 0},    // key 5 points at it
      {"555+6", "", 1257},     // key 6 at an entry without a number
      {"555+7", "", 1107},     // key 7 at an empty location
      {"555+8", "", 743},      // key 8 is not set
      {"555+48", "", 1253},    // an empty SIM location
      {"555+1234", "", 1253},  // more than a location's digits
      {"555+#1", "", 1253},
  };
  for (const PlusCase& c : cases) {
    SCOPED_TRACE(c.number);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    put(PB_MEM_SIM, 12, "4711", u"Anna");
    put(PB_MEM_PHONE, 3, "", u"Bo");
    ASSERT_TRUE(pb_speed_dial_set(5, PB_MEM_SIM, 12));
    ASSERT_TRUE(pb_speed_dial_set(6, PB_MEM_PHONE, 3));
    ASSERT_TRUE(pb_speed_dial_set(7, PB_MEM_SIM, 40));
    ASSERT_TRUE(pb_speed_dial_set(8, 0, 0));
    ui_word(95) = 6;  // the SIM ready: "+..." is a part to play
    ASSERT_TRUE(dial_text_set(Dial.last_number, c.number));
    run(EV_POST_DIAL_START, slot_);
    ASSERT_EQ(current(), APPL_DTMF_SCREEN);
    static std::vector<std::uint16_t> noted;
    noted.clear();
    CallUiHooks hooks;
    hooks.note_text = [](std::uint16_t text, std::uint8_t) { noted.push_back(text); };
    call_ui_hooks_set(hooks);
    run(2800);  // the '+' step
    EXPECT_EQ(noted, c.note == 0 ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{c.note});
    run(2800);
    for (int i = 0; i < 6; ++i) run(5010);
    EXPECT_EQ(g_sent, c.sent);
    EXPECT_EQ(current(), APPL_IDLE);
    EXPECT_EQ(ui_word(90), 0);
  }
}

}  // namespace
