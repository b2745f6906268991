// The code applications over the real SIM simulation and query editor: events the handlers
// raise run in turn, SIM requests go to the simulation and its answers come back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/apps/security/pin_apps.h"
#include "mmi/apps/security/security_install.h"
#include "mmi/apps/security/security_prompts.h"
#include "mmi/apps/security/security_test_fakes.h"
#include "mmi/apps/security/sim_codes.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

std::vector<std::uint16_t> g_posted;  // SIM answers waiting, as posted
// Runs parallel to g_posted: entry n is the first argument of event n, so the two are pushed,
// erased and cleared together.
std::vector<std::uintptr_t> g_posted_result;
// Kept outside the fixture because emergency_dial is a plain function pointer, and a lambda stored
// in one cannot capture.
std::vector<std::string> g_dialled;

// Stands in for the UI task: run is the event loop, step the routing in front of the applications,
// and deliver the manager that enters, closes and resumes them. The current application and its
// parents are tracked in current and stack.
class SecurityApps : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    win_reset();
    ui_services() = ui_services_default();
    UiWords = {};
    UiEventArgs = {};
    // Empties the ring, so that events left by an earlier test do not run in this one.
    while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
    }
    security_fake_install(fake);
    sim_image_reset();
    sim_sim_reset();
    sim_image = sim_default_image();
    // With both fields set to 1 the simulated SIM asks for its PIN at start-up, which is where the
    // PIN request tests begin.
    sim_image[sim_field::PIN_FUNCTIONS] = 1;
    sim_image[sim_field::PIN_REQUEST] = 1;
    SimHooks sh;
    // Answers are collected here and not put in the ring, so run decides when each one arrives.
    // Only the first argument, the result, is kept.
    sh.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
      g_posted.push_back(code);
      g_posted_result.push_back(a);
    };
    sim_hooks_set(sh);
    g_posted.clear();
    g_posted_result.clear();
    g_dialled.clear();
    sim_codes_reset();
    pin_apps_reset();
    security_prompts_reset();
    // The request number is the event's distance from EV_PIN_VERIFY. Only verify, change and
    // unblock reach the simulation; another request is dropped and gets no answer.
    sim_request_forward_set([](std::size_t request, std::uintptr_t a, std::uintptr_t b) {
      const auto* x = reinterpret_cast<const char*>(a);
      const auto* y = reinterpret_cast<const char*>(b);
      switch (request) {
        case 0: sim_pin_verify_start(x); break;
        case 1: sim_pin_change_start(x, y); break;
        case 4: sim_unblock_start(x, y); break;
        default: break;
      }
    });
    PinAppHooks ph;
    ph.emergency_number = [](const char* d) { return std::strcmp(d, "112") == 0; };
    ph.emergency_dial = [](const char* d) { g_dialled.emplace_back(d); };
    // Comes after pin_apps_reset, which would clear the hooks again. The timer, service table and
    // PIN2 hooks stay unset.
    pin_app_hooks_set(ph);
    idle_digits = {};
  }
  void TearDown() override {
    query_close();
    sim_codes_reset();
    pin_apps_reset();
    security_prompts_reset();
    security_reset();
    known_sim_reset();
    sim_sim_reset();
    sim_image_reset();
    win_reset();
    ui_services() = ui_services_default();
    PhoneHeapDestroy();
  }

  // Gives one event to the current application, then what it raised and the SIM answered,
  // until nothing is left. Application starts switch the current application.
  std::uint16_t run(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    UiEventArgs = {3, {a, b, c}};
    std::uint16_t answer = step(code);
    // The limit turns a handler that keeps raising events into a test failure instead of an
    // endless loop.
    for (int guard = 0; guard < 100; ++guard) {
      std::uint16_t next = ui_event_ring_next();
      // The ring is emptied before a SIM answer is taken, and answers come one at a time, so
      // everything an answer raises has run before the next one.
      if (next == UI_QUEUE_EMPTY) {
        if (g_posted.empty()) return answer;
        next = g_posted.front();
        UiEventArgs = {1, {g_posted_result.front(), 0, 0}};
        g_posted.erase(g_posted.begin());
        g_posted_result.erase(g_posted_result.begin());
      }
      // Records only what follows from the event given to run; that event itself is not in the
      // list, so seen does not find it.
      raised.push_back(next);
      if (next == EV_NOTE_SHOW) note_kinds.push_back(UiEventArgs.arg[0]);
      answer = step(next);
    }
    ADD_FAILURE() << "events kept coming";
    return answer;
  }
  // One event through what stands before the application, the application and the router's
  // SIM requests.
  std::uint16_t step(std::uint16_t next) {
    // Relies on the request events being numbered in a row, since the difference is used as the
    // request number. Their arguments are still pointers to the code buffers.
    if (next >= EV_PIN_VERIFY && next <= EV_PIN2_UNBLOCK) {
      sim_request_masked(next - EV_PIN_VERIFY, UiEventArgs.arg[0], UiEventArgs.arg[1]);
      return next;
    }
    // A start that arrives as an event puts the current application on the stack. A handler that
    // returns APPL_START with its own number is entered again by reenter_while_asked, and the
    // stack stays as it is.
    if (next == APPL_START) {
      stack.push_back(current);
      current = static_cast<std::uint16_t>(UiEventArgs.arg[0]);
      return deliver(APPL_ENTER);
    }
    // The SIM word is updated and the codes are wiped before the application gets the answer;
    // pin_request_handler depends on that order when it restarts.
    if (next >= 5040 && next <= 5045) {
      sim_state_from_answer(next, static_cast<std::uint8_t>(UiEventArgs.arg[0]));
      code_buffers_wipe();
    }
    // These events end here and reach no application; tests look for them in raised and
    // note_kinds.
    if (next == EV_ERROR_SIGNAL || next == EV_NOTE_SHOW || next == EV_SIM_CHECK || next == EV_SIM_CHECK_DONE)
      return next;
    return deliver(next);
  }
  // As the manager: an application that starts itself is entered again.
  std::uint16_t reenter_while_asked(std::uint16_t r) {
    for (int guard = 0; guard < 20 && r == APPL_START && UiEventArgs.arg[0] == current; ++guard)
      r = ApplTable[current].handler(APPL_REENTER);
    return r;
  }
  std::uint16_t deliver(std::uint16_t code) {
    if (current == 0) return code;
    std::uint16_t r = reenter_while_asked(ApplTable[current].handler(code));
    // Loops because the parent may itself close when it is resumed.
    while (current != 0 && (r == APPL_CLOSE_DONE || r == APPL_CLOSE || r == APPL_CLOSE_BACKSTEP)) {
      closed.push_back(current);
      // Read before UiEventArgs is filled for the resume. This is the slot where pin2_result puts
      // its result, and the parent finds it in the same place.
      const std::uintptr_t value = UiEventArgs.arg[2];
      current = stack.empty() ? 0 : stack.back();
      if (!stack.empty()) stack.pop_back();
      if (current != 0) {
        UiEventArgs = {3, {r == APPL_CLOSE_DONE ? APPL_RESUME_DONE : APPL_RESUME_EXIT, 0, value}};
        r = reenter_while_asked(ApplTable[current].handler(APPL_RESUME));
      }
    }
    return r;
  }
  // Types into the open query and ends it as the query editor does: its completion event.
  void type(const char* text) {
    // Writes straight into the editor's buffer without key events, so nothing here limits the
    // length: the text and its terminator have to fit.
    std::uint8_t* buffer = query_text_get();
    ASSERT_NE(buffer, nullptr) << "no query open for " << text;
    std::memcpy(buffer, text, std::strlen(text) + 1);
    const std::uint16_t step = query_descriptor_get() == nullptr ? 0 : completion();
    run(step);
  }
  // The PIN request's queries complete with their step as the event; for other applications a test
  // can set expected_completion.
  std::uint16_t completion() const { return current == APPL_PIN_REQUEST ? code_query_step() : expected_completion; }
  bool seen(std::uint16_t code) const {
    for (auto c : raised)
      if (c == code) return true;
    return false;
  }
  bool buffers_empty() const {
    // Looks at every byte and not just the first, so digits left behind a terminator are found
    // too.
    for (const SimCodeBuffer* b : {&code_buffer_old, &code_buffer_new, &code_buffer_verify})
      for (std::uint8_t c : *b)
        if (c != 0) return false;
    return true;
  }

  SecurityFake fake;
  std::uint16_t current = 0;
  std::uint16_t expected_completion = QUERY_EVENT_COMPLETE;
  // These fill up over a whole test, so a test that checks for a later event clears them first.
  std::vector<std::uint16_t> stack, raised, closed;
  std::vector<std::uintptr_t> note_kinds;
};

void install_apps() {
  appl_handler_set(APPL_PIN_REQUEST, pin_request_handler);
  appl_handler_set(APPL_CODE_AT_SIM_START, security_code_at_start_handler);
  appl_handler_set(APPL_SIM_START_CHECK, sim_start_check_handler);
  appl_handler_set(APPL_CODE_PROMPT, security_code_prompt_handler);
}

TEST_F(SecurityApps, ThreeWrongPinsLeadToThePukAndThePukWithANewPinTypedTwiceReachesTheReadySim) {
  install_apps();
  current = APPL_IDLE;
  run(EV_ANSWER_SIM_INIT, sim_init_status_read());
  ASSERT_EQ(ui_word(UI_WORD_SIM), SIM_STATE_PIN);
  ASSERT_EQ(current, APPL_PIN_REQUEST);
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(code_query_step(), STEP_PIN);
  EXPECT_NE(query_descriptor_get()->flags7 & QUERY_F7_MASKED, 0) << "digits shown as stars";
  EXPECT_NE(query_descriptor_get()->flags8 & QUERY_F8_DIGITS_ONLY, 0);
  type("095");
  EXPECT_TRUE(seen(EV_ERROR_SIGNAL)) << "a 3-digit PIN is never sent";
  EXPECT_FALSE(seen(EV_PIN_VERIFY));
  // The third wrong PIN blocks it: the answer sets SIM_STATE_PUK, and the restarted request opens
  // the PUK query.
  for (int i = 0; i < 3; ++i) type("1111");
  // Each wrong PIN gets a timed error note (kind 4 would be the wait note, which never goes).
  EXPECT_EQ(note_kinds, std::vector<std::uintptr_t>(3, NOTE_KIND_ERROR));
  EXPECT_EQ(ui_word(UI_WORD_SIM), SIM_STATE_PUK);
  EXPECT_EQ(code_query_step(), STEP_PUK);
  // Cleared because "095" has already raised EV_ERROR_SIGNAL; the check below has to see the one
  // for the short PUK.
  raised.clear();
  type("9081726");
  EXPECT_EQ(code_query_step(), STEP_PUK) << "a PUK has 8 digits";
  EXPECT_TRUE(seen(EV_ERROR_SIGNAL));
  type("90817263");
  EXPECT_EQ(code_query_step(), STEP_NEW_PIN);
  type("4321");
  EXPECT_EQ(code_query_step(), STEP_VERIFY_PIN);
  type("4322");
  EXPECT_EQ(code_query_step(), STEP_NEW_PIN) << "codes that differ: the new PIN again";
  // The PUK is not typed again after the mismatch, so the unblocking succeeds only if
  // code_buffer_old has kept it.
  type("4321");
  type("4321");
  EXPECT_EQ(ui_word(UI_WORD_SIM), SIM_STATE_READY);
  EXPECT_TRUE(seen(EV_SIM_CHECK));
  EXPECT_EQ(closed.back(), APPL_PIN_REQUEST);
  EXPECT_EQ(sim_text(sim_field::PIN, 8), "4321");
  EXPECT_TRUE(buffers_empty());
}

TEST_F(SecurityApps, TheRightPinReachesTheReadySimAndTheBuffersAreEmptyAfterIt) {
  install_apps();
  current = APPL_IDLE;
  run(EV_ANSWER_SIM_INIT, sim_init_status_read());
  type("0958");
  EXPECT_EQ(ui_word(UI_WORD_SIM), SIM_STATE_READY);
  EXPECT_TRUE(seen(EV_SIM_CHECK));
  EXPECT_TRUE(buffers_empty());
  EXPECT_EQ(sim_image[sim_field::PIN_COUNT], 0);
}

TEST_F(SecurityApps, TheEmergencyNumberIsDialledFromThePinRequestAndTheRequestComesBackAfterTheCall) {
  install_apps();
  current = APPL_IDLE;
  run(EV_ANSWER_SIM_INIT, sim_init_status_read());
  // A digit key in the empty query: the digits as in idle.
  run(EV_KEY_EMPTY_QUERY);
  ASSERT_EQ(ui_word(UI_WORD_PIN_SUBSTATE), 1);
  // Put straight into idle_digits, the buffer the digits mode edits; the call key then leads to
  // sub-state 2, which dials from it.
  std::strcpy(reinterpret_cast<char*>(idle_digits.data()), "112");
  run(EV_CALL_KEY);
  ASSERT_EQ(g_dialled.size(), 1u);
  EXPECT_EQ(g_dialled[0], "112");
  for (std::uint8_t c : idle_digits) EXPECT_EQ(c, 0);
  // Nothing here sets the emergency-call word, so the call's end leads straight back to the PIN
  // query.
  run(EV_CALL_ENDED);
  EXPECT_EQ(ui_word(UI_WORD_PIN_SUBSTATE), 0);
  EXPECT_EQ(code_query_step(), STEP_PIN);
  EXPECT_TRUE(query_is_open());
  // Digits that are no emergency number: a note, and the PIN request again.
  run(EV_CALL_KEY);
  std::strcpy(reinterpret_cast<char*>(idle_digits.data()), "113");
  run(APPL_REENTER);
  EXPECT_EQ(g_dialled.size(), 1u);
  EXPECT_EQ(ui_word(UI_WORD_PIN_SUBSTATE), 0);
}

TEST_F(SecurityApps, TheCallKeyAtThePinQueryDialsWhatWasTypedOnlyWhenItIsAnEmergencyNumber) {
  struct {
    const char* typed;
    bool dialled;
  } cases[] = {{"112", true}, {"0958", false}};  // 0958 is the SIM's PIN
  bool first = true;
  for (auto c : cases) {
    // False only on the first pass, whose SetUp has already run; the second case gets a fresh
    // phone and SIM.
    if (!std::exchange(first, false)) {
      TearDown();
      SetUp();
    }
    // SetUp does not touch these fixture members, so they would carry over from the first case.
    stack.clear();
    closed.clear();
    note_kinds.clear();
    install_apps();
    current = APPL_IDLE;
    run(EV_ANSWER_SIM_INIT, sim_init_status_read());
    ASSERT_EQ(code_query_step(), STEP_PIN) << c.typed;
    const std::uint8_t attempts = sim_image[sim_field::PIN_COUNT];
    // Typed but not completed: the digits are in the query's buffer when the call key comes, and
    // no STEP_PIN event is sent.
    std::strcpy(reinterpret_cast<char*>(query_text_get()), c.typed);
    raised.clear();
    run(EV_CALL_KEY);
    EXPECT_EQ(g_dialled, c.dialled ? std::vector<std::string>{c.typed} : std::vector<std::string>{}) << c.typed;
    EXPECT_FALSE(seen(EV_PIN_VERIFY)) << c.typed << ": the SIM never sees it as a PIN";
    EXPECT_EQ(sim_image[sim_field::PIN_COUNT], attempts) << c.typed;
    EXPECT_TRUE(buffers_empty()) << c.typed;
    for (std::uint8_t d : idle_digits) EXPECT_EQ(d, 0) << c.typed;
    if (c.dialled) {
      EXPECT_EQ(ui_word(UI_WORD_PIN_SUBSTATE), 2);
      // The call's end comes while the calls still mark the emergency call: the request
      // waits in its emergency-call mode until no call is left.
      ui_word(UI_WORD_EMERGENCY_CALL) = 3;
      run(EV_CALL_ENDED);
      EXPECT_FALSE(query_is_open()) << "the call is not over yet";
      // Cleared before EV_NO_CALLS, which restarts the request only when the word is 0.
      ui_word(UI_WORD_EMERGENCY_CALL) = 0;
      run(EV_NO_CALLS);
    } else {
      EXPECT_EQ(note_kinds, std::vector<std::uintptr_t>{NOTE_KIND_ERROR}) << "not an emergency number";
    }
    EXPECT_EQ(ui_word(UI_WORD_PIN_SUBSTATE), 0) << c.typed;
    EXPECT_TRUE(query_is_open()) << c.typed << ": the PIN request again";
    EXPECT_EQ(code_query_step(), STEP_PIN) << c.typed;
  }
}

TEST_F(SecurityApps, ASecondSimAtLevel57AsksForTheSecurityCodeAndTheRightOneReachesIdle) {
  install_apps();
  ASSERT_TRUE(security_code_set("12345"));
  ui_word(UI_WORD_SECURITY_LEVEL) = SECURITY_LEVEL_NEW_SIM;
  security_check_word_store();
  current = APPL_IDLE;
  run(APPL_START, APPL_SIM_START_CHECK);
  EXPECT_EQ(current, APPL_IDLE) << "the first SIM fills the list without a code";
  EXPECT_TRUE(seen(EV_SIM_CHECK_DONE));
  // Changing one byte of the IMSI is enough to make the SIM count as a different one.
  fake.imsi[8] = 0x77;  // another SIM
  raised.clear();
  run(APPL_START, APPL_SIM_START_CHECK);
  ASSERT_EQ(current, APPL_CODE_AT_SIM_START);
  ASSERT_TRUE(query_is_open());
  // 112 and the call key dial it from the request.
  std::strcpy(reinterpret_cast<char*>(query_text_get()), "112");
  run(EV_CALL_KEY);
  ASSERT_EQ(g_dialled.size(), 1u);
  EXPECT_TRUE(emergency_call_started());
  run(EV_CALL_ENDED);
  ASSERT_TRUE(query_is_open()) << "the request comes back after the call";
  // The wrong code leaves the request open and counts one attempt; the right code below sets the
  // counter back to 0.
  type("54321");
  EXPECT_EQ(current, APPL_CODE_AT_SIM_START);
  EXPECT_EQ(security_attempts_get(), 1);
  type("12345");
  EXPECT_EQ(current, APPL_IDLE);
  EXPECT_TRUE(seen(EV_SIM_CHECK_DONE));
  EXPECT_EQ(security_attempts_get(), 0);
  // The second SIM is known now.
  raised.clear();
  run(APPL_START, APPL_SIM_START_CHECK);
  EXPECT_EQ(current, APPL_IDLE);
}

TEST_F(SecurityApps, TheSimStartCheckTakesTheScreenOnlyWhenItAsksForTheCode) {
  install_apps();
  ASSERT_TRUE(security_code_set("12345"));
  ui_word(UI_WORD_SECURITY_LEVEL) = SECURITY_LEVEL_NEW_SIM;
  security_check_word_store();
  // The first SIM fills the list: done at once, so application 256 is never started over
  // whatever the user has opened.
  EXPECT_FALSE(sim_start_check_run());
  EXPECT_EQ(ui_event_ring_next(), EV_SIM_CHECK_DONE);
  EXPECT_EQ(UiEventArgs.arg[0], APPL_SIM_START_CHECK);
  // Empties the ring, so that events of the first check are not taken for those of the second.
  while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
  }
  // Another SIM: the check asks, and application 256 starts the request without a check of
  // its own (which would count the SIM twice).
  const std::uint8_t first = fake.imsi[8];
  fake.imsi[8] = 0x77;
  EXPECT_TRUE(sim_start_check_run());
  // Drops what the check raised; application 256 is started by hand below, after the IMSI has been
  // put back.
  while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
  }
  current = APPL_IDLE;
  fake.imsi[8] = first;  // a second check would now ask nothing
  run(APPL_START, APPL_SIM_START_CHECK);
  EXPECT_EQ(current, APPL_CODE_AT_SIM_START);
  EXPECT_FALSE(seen(EV_SIM_CHECK_DONE));
}

TEST_F(SecurityApps, RemoteRequestsUseTheKeypadsCounterAndABusyOneRefusesTheNext) {
  // Static so that the lambda below can use it without a capture; it outlives the test, hence the
  // clear.
  static std::vector<std::uint8_t> replies;
  replies.clear();
  SecurityPromptHooks h;
  h.remote_reply = [](std::uint8_t r) { replies.push_back(r); };
  security_prompt_hooks_set(h);
  ASSERT_TRUE(security_code_set("12345"));
  // Five wrong codes reach the lock-out, so the right code that follows gets the same reply, 136,
  // until the attempts are cleared.
  for (int i = 0; i < 5; ++i) remote_security_change(1, "00000", "11111");
  EXPECT_EQ(replies, std::vector<std::uint8_t>(5, 136));
  remote_security_change(1, "12345", "11111");
  EXPECT_EQ(replies.back(), 136) << "the lock-out holds for the PC link too";
  security_attempts_clear();
  remote_security_change(1, "12345", "1111");
  EXPECT_EQ(replies.back(), 125) << "a 4-digit new code cannot be stored";
  remote_security_change(1, "12345", "11111");
  EXPECT_EQ(replies.back(), 1);
  // A PIN change on its way: a second request waits for nothing and is refused.
  ui_word(UI_WORD_SIM) = SIM_STATE_READY;
  // No event loop runs here, so the request stays on its way until remote_security_result is
  // called by hand; until then the second one gets 129.
  remote_security_change(2, "0958", "4444");
  EXPECT_EQ(remote_security_busy(), 1);
  remote_security_change(2, "0958", "4444");
  EXPECT_EQ(replies.back(), 129);
  remote_security_result(UI_SIM_PIN_CHANGE_OK);
  EXPECT_EQ(replies.back(), UI_SIM_PIN_CHANGE_OK);
  EXPECT_EQ(remote_security_busy(), 0);
  // The SIM ready: a request for a code the state does not want is refused.
  remote_security_request(2, "0958", nullptr);
  EXPECT_EQ(replies.back(), 139);
}

}  // namespace
