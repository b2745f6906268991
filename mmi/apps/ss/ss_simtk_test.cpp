// The toolkit's SEND SS and SEND USSD run through the real SS transaction: the command fed as
// the SIM sends it, the request as the SS server sees it, and the network's answer as the
// terminal response the SIM receives.
#include "mmi/apps/ss/ss_simtk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ussd.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/servers/network/ss_sim.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Sent to a command's screen after APPL_ENTER to make it hand the string on to the transaction.
constexpr std::uint16_t EV_ACCEPTED = 1400;

// A flat copy of one terminal response. Of the additional information only the first byte is kept,
// with -1 to tell "none" from a byte of value 0.
struct Answer {
  std::uint8_t type, result;
  int additional;  // -1 none
  Bytes text;
  std::uint8_t dcs;
};
// Everything the replaced hooks record. It is global because the hook lambdas capture nothing, and
// SetUp assigns a fresh one.
struct World {
  std::vector<Answer> answers;
  std::vector<std::string> server;  // what reached the SS server
  std::vector<Bytes> ussd;
  std::uint16_t started = 0;
};
World W;

void install() {
  SimtkHooks t;
  t.respond = [](const SimtkCommand& c, const SimtkResponse& r, bool) {
    W.answers.push_back({c.type, r.result, r.additional_length > 0 ? r.additional[0] : -1,
                         r.text_present ? Bytes(r.text.begin(), r.text.begin() + r.text_length) : Bytes{}, r.text_dcs});
  };
  t.event_raise = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
    // Notes which application the toolkit wants started, so that run() can check it before calling
    // that handler itself. Other events are dropped.
    if (code == APPL_START) W.started = static_cast<std::uint16_t>(a);
  };
  t.current_application = [] { return APPL_IDLE; };
  simtk_hooks_set(t);
  simtk_screens_set(SimtkScreens{});

  SsRequestHooks h;
  h.server_invoke = [](std::uint8_t op, std::uint16_t code, const char*) {
    W.server.push_back("invoke " + std::to_string(op) + " " + std::to_string(code));
  };
  h.server_ussd = [](std::uint8_t op, const std::uint8_t* data, std::uint8_t n, std::uint8_t coding) {
    W.server.push_back("ussd " + std::to_string(op) + " " + std::to_string(coding));
    W.ussd.emplace_back(data, data + n);
  };
  // No screen runs here to take the records, so each is adopted under the type its event code
  // implies and the result is dropped at once.
  h.event_raise = [](std::uint16_t code, std::uintptr_t a, std::uintptr_t) {
    if (code == EV_SS_LONG_RESULT) ss_long_result_adopt(a);
    if (code == EV_SS_SHORT_RESULT || code == EV_SS_RESULT_BROWSER) ss_result_adopt(a);
    if (code == EV_SS_USSD_RECORD || code == EV_SS_USSD_BROWSER) ussd_received_adopt(a);
  };
  h.request_post = ss_request_start;  // as event 5074 would
  ss_request_hooks_set(h);
  ss_parse_hooks_set(SsParseHooks{});
  SsHooks server;
  // Calls the request's start directly where the phone would queue an event, so a SEND USSD has
  // reached the server hook by the time run() returns.
  server.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t type, std::uintptr_t record, std::uintptr_t) {
    if (code == EV_USSD_REQUEST)
      ussd_request_start(static_cast<std::uint8_t>(type), reinterpret_cast<UssdRequestRecord*>(record));
  };
  ss_hooks_set(server);
  // Has to come last: it copies the current request hooks, adds the toolkit's five and sets them
  // again, and writes two fields of the toolkit's hooks. Setting either group afterwards would
  // overwrite the connection.
  ss_simtk_connect();
}

class SsSimtk : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    simtk_reset();
    ss_request_reset();
    ss_requester_set(SS_REQUESTER_NONE);
    // Emptied after the resets, so that anything they report is not counted as an answer of the
    // test.
    W = World{};
    install();
  }
  void TearDown() override {
    simtk_reset();
    ss_request_reset();
    ss_hooks_set(SsHooks{});
    ss_request_hooks_set(SsRequestHooks{});
  }

  // Puts a fixed nine-byte head before the given objects and wraps both in the 0xD0 tag with a
  // one-byte length. With the six bytes of kInterrogateCfu the length is 15 and the whole command
  // 17 bytes.
  static Bytes command(std::uint8_t type, const Bytes& objects) {
    Bytes b = {0x81, 0x03, 0x01, type, 0x00, 0x82, 0x02, 0x81, 0x83};
    b.insert(b.end(), objects.begin(), objects.end());
    Bytes out = {0xD0, static_cast<std::uint8_t>(b.size())};
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  static std::uint16_t event(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code) {
    UiEventArgs = {};
    UiEventArgs.count = 3;
    return handler(code);
  }
  // Feeds the command and lets its screen hand the string on, as the user's acceptance would.
  static void run(std::uint8_t type, const Bytes& objects) {
    const Bytes c = command(type, objects);
    // A failing ASSERT leaves this helper but not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(simtk_command_feed(c.data(), c.size()));
    auto* handler = type == SIMTK_SEND_SS ? simtk_send_ss_handler : simtk_send_ussd_handler;
    ASSERT_EQ(W.started, type == SIMTK_SEND_SS ? SIMTK_APPL_SS : SIMTK_APPL_USSD);
    event(handler, APPL_ENTER);
    event(handler, EV_ACCEPTED);
  }
  // Occupies the transaction with a request of the user, so that a toolkit command that follows is
  // refused. It also leaves an invoke line in W.server.
  static void user_request_pending() {
    SsRequest q;
    ASSERT_TRUE(ss_string_decode("*#21#", &q));
    ss_request_start(SS_REQUESTER_MMI, ss_request_new(q));
    ASSERT_TRUE(ss_pending_get());
  }
};

// "*#21#": the interrogation of unconditional forwarding.
const Bytes kInterrogateCfu = {0x89, 0x04, 0x81, 0xBA, 0x12, 0xFB};
// "*100#" in packed 7-bit, coding scheme 0x0F.
const Bytes kUssd = {0x8A, 0x06, 0x0F, 0xAA, 0x18, 0x0C, 0x36, 0x02};

TEST_F(SsSimtk, SendSsReachesTheServerAndItsResultAnswersTheSimOnce) {
  run(SIMTK_SEND_SS, kInterrogateCfu);
  // 14 is the operation code that ss_simtk_operation_code gives for SS_INTERROGATE, and 21 the
  // service code from the string.
  ASSERT_EQ(W.server, (std::vector<std::string>{"invoke 14 21"}));
  EXPECT_TRUE(W.answers.empty());
  // Plays the network's result. It passes through the hook answer(), which sends the operation
  // code 14 as the one additional byte and then releases the requester.
  ss_result_record_build(SS_INTERROGATE, 21, nullptr);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(W.answers[0].type, SIMTK_SEND_SS);
  EXPECT_EQ(W.answers[0].result, SIMTK_OK);
  EXPECT_EQ(W.answers[0].additional, 14);  // interrogateSS
  EXPECT_EQ(ss_requester_get(), SS_REQUESTER_NONE);
  // A user's request after it is the user's again: its result does not go to the SIM.
  user_request_pending();
  ss_short_answer(5063, 0x12, 0);
  EXPECT_EQ(W.answers.size(), 1u);
}

TEST_F(SsSimtk, SendSsFailuresInTheToolkitsTerms) {
  // before runs ahead of the command and sets the scene; after runs behind it and plays the
  // network or the timer. A refusal needs no after, because the answer is given while the command
  // is being run.
  struct Case {
    const char* what;
    Bytes ss;
    std::function<void()> before, after;
    std::uint8_t result;
    int additional;
  };
  // In the network's error, error_answer() passes the result code and then the error, and 0x12 is
  // what the SIM sees first. The value answer counts as success: SIMTK_OK with the value 0x05.
  const std::vector<Case> cases = {
      {"not a service string", {0x89, 0x03, 0x81, 0x21, 0x43}, [] {}, [] {}, SIMTK_BEYOND_CAPABILITY, -1},
      {"the user's request is pending", kInterrogateCfu, user_request_pending, [] {}, 0x20, 3},
      {"the network's error", kInterrogateCfu, [] {}, [] { ss_short_answer(5063, 0x12, 0); }, 0x34, 0x12},
      {"no answer", kInterrogateCfu, [] {}, ss_request_timeout, 0x21, -1},
      {"a value answer", kInterrogateCfu, [] {}, [] { ss_short_answer(5060, 0x05, 0); }, SIMTK_OK, 0x05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called by hand to give each row a fresh world. The framework's own SetUp and TearDown run
    // around the loop as well, so both must bear being repeated.
    SetUp();
    c.before();
    run(SIMTK_SEND_SS, c.ss);
    c.after();
    ASSERT_EQ(W.answers.size(), 1u);
    EXPECT_EQ(W.answers[0].result, c.result);
    EXPECT_EQ(W.answers[0].additional, c.additional);
    EXPECT_FALSE(simtk_command_pending());
    TearDown();
  }
}

TEST_F(SsSimtk, SendUssdAnsweredWithTheNetworksText) {
  run(SIMTK_SEND_USSD, kUssd);
  ASSERT_EQ(W.server, (std::vector<std::string>{"ussd 3 15"}));
  // The coding byte 0x0F has been split off and appears as the 15 in the server line; the packed
  // text goes through unchanged.
  EXPECT_EQ(W.ussd[0], (Bytes{0xAA, 0x18, 0x0C, 0x36, 0x02}));
  auto m = std::make_unique<UssdNetworkMessage>();
  m->coding = 0x44;
  m->kind = 1;
  m->text = {'O', 'K'};
  // The message is moved into the handler, so m must not be used after this call. Its coding and
  // text come out unconverted in the response.
  ss_ussd_handle(std::move(m), false);
  ASSERT_EQ(W.answers.size(), 1u);
  EXPECT_EQ(W.answers[0].type, SIMTK_SEND_USSD);
  EXPECT_EQ(W.answers[0].result, SIMTK_OK);
  EXPECT_EQ(W.answers[0].text, (Bytes{'O', 'K'}));
  EXPECT_EQ(W.answers[0].dcs, 0x44);
  EXPECT_EQ(ss_requester_get(), SS_REQUESTER_NONE);
  ss_request_timeout();  // nothing is pending any more
  EXPECT_EQ(W.answers.size(), 1u);
}

TEST_F(SsSimtk, SendUssdFailures) {
  struct Case {
    const char* what;
    std::function<void()> before, after;
    std::uint8_t result;
    int additional;
  };
  // These differ from SEND SS: a time-out carries the additional byte 0x00 where SEND SS has none,
  // and a pending user request gives 8 instead of 3.
  const std::vector<Case> cases = {
      {"no answer", [] {}, ss_request_timeout, 0x21, 0x00},
      {"the user's request is pending", user_request_pending, [] {}, 0x20, 8},
      {"the network's USSD error", [] {}, [] { ss_short_answer(5063, 0x22, 0); }, 0x37, 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.before();
    run(SIMTK_SEND_USSD, kUssd);
    c.after();
    ASSERT_EQ(W.answers.size(), 1u);
    EXPECT_EQ(W.answers[0].result, c.result);
    EXPECT_EQ(W.answers[0].additional, c.additional);
    TearDown();
  }
}

TEST_F(SsSimtk, ALateAnswerDoesNotEndTheNextCommand) {
  run(SIMTK_SEND_SS, kInterrogateCfu);
  // The incoming call answers the SIM while the network's request is still under way, which leaves
  // a result to come for a command that is already finished.
  event(simtk_send_ss_handler, SIMTK_EV_INCOMING_CALL);  // answered 0x20/2 before the network
  ASSERT_EQ(W.answers.size(), 1u);
  // Written out in full because command() fixes the qualifier and the devices, which differ here.
  // The 0x0E counts the 14 bytes after it.
  const Bytes display = {0xD0, 0x0E, 0x81, 0x03, 0x01, 0x21, 0x81, 0x82, 0x02, 0x81, 0x02, 0x8D, 0x03, 0x04, 'H', 'i'};
  ASSERT_TRUE(simtk_command_feed(display.data(), display.size()));
  ASSERT_TRUE(simtk_command_pending());
  ss_result_record_build(SS_INTERROGATE, 21, nullptr);
  // The count stays at the incoming call's answer, and the display command stays pending: the late
  // SS result is not taken as its response.
  EXPECT_EQ(W.answers.size(), 1u);
  EXPECT_TRUE(simtk_command_pending());
}

}  // namespace
