/*
 * Drives the supplementary-service transaction from outside and checks what it reports, with a
 * fake answering for the server, the timer, the SIM and the screens. The hooks write into one
 * Fake, and the tests read outcomes, server operations and running timers from it. Requests mostly
 * enter as typed strings through start, answers through ss_result_record_build, and time through
 * step. The indicator and notification tests then call the update and show functions themselves,
 * because no screen runs here. The fixture installs the hooks before it resets the transaction,
 * and resets again before it takes them away.
 */
#include "mmi/apps/ss/ss_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"

namespace {

// What the transaction did, in the order it did it.
struct Outcome {
  std::uint16_t event;  // 3032, 3033, 3027; 1 for a SIM toolkit terminal response
  std::uint8_t requester;
  std::uint8_t code;  // short result code, long result kind, or the terminal response's result
};

// Holds what the hooks were told and the values they give back. Nothing expires by itself: a timer
// stays in the map until step runs it down or timer_stop erases it.
struct Fake {
  std::map<std::uint16_t, int> timers;  // running timers and their ticks left
  std::vector<Outcome> outcomes;
  std::vector<std::string> server;  // operations sent to the SS server
  std::vector<std::unique_ptr<SsLongResult>> longs;
  std::vector<std::unique_ptr<SsNotification>> notes_in;
  std::vector<std::pair<int, int>> notes;  // kind, text
  std::map<std::uint8_t, std::uintptr_t> status;
  // False makes the read of the SIM's forwarding flags fail, so the indicator has to come from
  // setting 1855.
  bool sim_has_flags = true;
  std::uint8_t sim_flags = 0x55;
  std::uint8_t setting_1855[2] = {};
  std::uint8_t simtk_flags = 0;
};
// The hooks are plain function pointers, so their lambdas cannot capture the fixture and reach it
// through this pointer. TearDown sets it back to null.
Fake* fake = nullptr;

SsRequestHooks fake_hooks() {
  SsRequestHooks h;
  h.server_invoke = [](std::uint8_t op, std::uint16_t code, const char* pw) {
    // Takes exactly four password characters and does not look for a terminator; a null password
    // adds nothing. *33*1234# is logged as "invoke 12 33 1234", *21# as "invoke 12 21".
    fake->server.push_back("invoke " + std::to_string(op) + " " + std::to_string(code) + (pw ? " " + std::string(pw, 4) : ""));
  };
  h.server_register = [](std::uint16_t code, const SsRequest&) { fake->server.push_back("register " + std::to_string(code)); };
  h.server_register_password = [](std::uint16_t code, const SsRequest& r) {
    // Index 1 is the second password typed: **03*330*1111*2222*2222# logs 2222, not 1111.
    fake->server.push_back("password " + std::to_string(code) + " " + std::string(r.passwords[1].data(), 4));
  };
  h.timer_start = [](std::uint16_t id, std::uint16_t ticks) { fake->timers[id] = ticks; };
  h.timer_stop = [](std::uint16_t id) { fake->timers.erase(id); };
  h.event_raise = [](std::uint16_t code, std::uintptr_t a, std::uintptr_t) {
    if (code == EV_SS_LONG_RESULT) {
      // The argument carries ownership of the record. It is adopted here and kept in longs, so a
      // test can still look inside it after the event.
      auto r = ss_long_result_adopt(a);
      fake->outcomes.push_back({code, r->requester, r->kind});
      fake->longs.push_back(std::move(r));
    } else if (code == EV_SS_SHORT_RESULT || code == EV_SS_RESULT_BROWSER) {
      auto r = ss_result_adopt(a);
      fake->outcomes.push_back({code, r->requester, r->code});
    } else if (code == EV_SS_NOTIFICATION) {
      fake->notes_in.emplace_back(reinterpret_cast<SsNotification*>(a));
    }
  };
  h.simtk_flags = [] { return fake->simtk_flags; };
  h.simtk_terminal_response = [](const std::uint8_t* r, std::size_t, const std::uint8_t*, std::size_t, std::uint8_t) {
    // The hook is not told the requester, so the outcome is booked to requester 3 by hand. r[0] is
    // the general result, for example 32 when another request is pending.
    fake->outcomes.push_back({1, SS_REQUESTER_SIMTK_SS, r[0]});
  };
  h.setting_read = [](std::uint16_t id, std::uint8_t* b, std::size_t n) {
    // Any other setting, such as the forwarding number 1862, fails to read.
    if (id != SS_SETTING_FORWARD_BITS || n != 2) return false;
    std::memcpy(b, fake->setting_1855, 2);
    return true;
  };
  h.setting_write = [](std::uint16_t id, const std::uint8_t* b, std::size_t n) {
    if (id == SS_SETTING_FORWARD_BITS && n == 2) std::memcpy(fake->setting_1855, b, 2);
    return true;
  };
  h.sim_cf_flags_read = [](std::uint8_t* f) {
    *f = fake->sim_flags;
    return fake->sim_has_flags;
  };
  h.sim_cf_flags_write = [](std::uint8_t f) { fake->sim_flags = f; };
  h.status_item_set = [](std::uint8_t item, std::uintptr_t v) { fake->status[item] = v; };
  h.status_item_clear = [](std::uint8_t item) { fake->status.erase(item); };
  h.note_show = [](std::uint8_t kind, std::uint16_t text, std::uint16_t) { fake->notes.push_back({kind, text}); };
  return h;
}

class SsRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { os_heap_init(); }
  void SetUp() override {
    fake = &f;
    // Hooks first, then the reset, so whatever the reset stops or reports lands in this test's
    // Fake.
    ss_request_hooks_set(fake_hooks());
    ss_request_reset();
    ss_requester_set(SS_REQUESTER_NONE);
    // Word 121 chooses between one line (0) and two in the indicator tests.
    ui_word(121) = 0;
    ui_word(45) = 0;
    ui_word(67) = 0;
  }
  void TearDown() override {
    // The reset has to run while fake still points at the fixture, because the hooks dereference
    // that pointer.
    ss_request_reset();
    ss_request_hooks_set({});
    fake = nullptr;
  }
  // A failed decode ends this helper but not the calling test. The heap copy of the request passes
  // to ss_request_start, which frees it.
  static void start(std::uint8_t requester, const char* text) {
    SsRequest r;
    ASSERT_TRUE(ss_string_decode(text, &r)) << text;
    ss_request_start(requester, ss_request_new(r));
  }
  // The UI task's tick: expiries reach the transaction as event 3034.
  void step(int ticks) {
    auto it = f.timers.find(SS_ANSWER_TIMER);
    if (it == f.timers.end()) return;
    it->second -= ticks;
    if (it->second <= 0) {
      // The entry goes before the time-out is handled: a timer_stop from the handler would erase
      // it and leave the iterator dangling. Expiry is at zero or below, so 1250 ticks in one step
      // are enough.
      f.timers.erase(it);
      ss_request_timeout();
    }
  }
  // The simulation's interrogation answer for a forwarding code (form 3).
  static std::uint8_t* forward_answer(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> entries) {
    // ss_result_record_build frees the record, so it must come from the phone heap. 490 bytes hold
    // the 4-byte head and 13 entries of 37 bytes (485); a fourteenth would run past the end.
    auto* a = static_cast<std::uint8_t*>(os_mem_alloc_nowait(490));
    std::memset(a, 0, 490);
    a[2] = 3;
    a[3] = static_cast<std::uint8_t>(entries.size());
    std::size_t i = 0;
    for (auto [status, service] : entries) {
      // Entry i starts at 4 + 37 * i, so the second is at byte 41. Status comes first, then the
      // basic service, and the ten digits start at byte 3 of the entry.
      std::uint8_t* e = a + 4 + 37 * i++;
      e[0] = status;
      e[1] = service;
      std::memcpy(e + 3, "0401112233", 10);
      e[36] = 30;
    }
    return a;
  }
  Fake f;
};

// Walks a row through a whole transaction: one server operation, the pending flag, a full
// 30-second timer, then abandonment. By the table, * gives operation 12, # 13, ## 11 and *# 14,
// while a forwarding string with a number goes to server_register instead.
TEST_F(SsRequestTest, RequestsGoToTheServerByCodeAndOperation) {
  struct Row {
    const char* text;
    const char* server;  // empty: refused with code 10
  };
  const Row rows[] = {
      {"*21#", "invoke 12 21"},         {"#21#", "invoke 13 21"},          {"**21*0401#", "register 21"},
      {"##002#", "invoke 11 2"},        {"*#61#", "invoke 14 61"},         {"*33*1234#", "invoke 12 33 1234"},
      {"#330*9876#", "invoke 13 330 9876"}, {"*#35#", "invoke 14 35"},    {"*43#", "invoke 12 43"},
      {"*#43#", "invoke 14 43"},        {"*#77#", "invoke 14 77"},         {"**03*330*1111*2222*2222#", "password 330 2222"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    f.server.clear();
    start(SS_REQUESTER_MMI, row.text);
    ASSERT_EQ(f.server.size(), 1u);
    EXPECT_EQ(f.server[0], row.server);
    EXPECT_TRUE(ss_pending_get());
    EXPECT_EQ(f.timers.at(SS_ANSWER_TIMER), SS_ANSWER_TICKS);
    // Answers are matched by service code. 999 belongs to no row, so the transaction must stay
    // pending.
    ss_result_record_build(1, 999, nullptr);  // another code's answer: dropped
    EXPECT_TRUE(ss_pending_get());
    // Abandoning stops the timer and reports nothing, which is why outcomes is still empty after
    // the last row. It also frees the transaction for the next row.
    ss_request_abandon(SS_REQUESTER_MMI);
    EXPECT_FALSE(ss_pending_get());
    EXPECT_EQ(f.timers.count(SS_ANSWER_TIMER), 0u);
  }
  EXPECT_TRUE(f.outcomes.empty());
}

TEST_F(SsRequestTest, UnsupportedRequestIsRefusedWithoutTimer) {
  SsRequest r;
  r.operation = SS_REGISTER;
  // Code 43 itself is supported, as *43# and *#43# show above; it is the pairing with registration
  // that gets refused. The refusal comes back at once as a short result and leaves nothing
  // pending.
  r.code = 43;
  ss_request_start(SS_REQUESTER_MMI, ss_request_new(r));
  ASSERT_EQ(f.outcomes.size(), 1u);
  EXPECT_EQ(f.outcomes[0].event, EV_SS_SHORT_RESULT);
  EXPECT_EQ(f.outcomes[0].code, SS_RESULT_UNSUPPORTED);
  EXPECT_FALSE(ss_pending_get());
  EXPECT_TRUE(f.timers.empty());
  EXPECT_TRUE(f.server.empty());
}

// Two requesters, the user (1) and the SIM toolkit's SEND SS (3), interleaved with answers,
// time-outs on the stepped tick and late answers, against a model of one transaction at a time.
TEST_F(SsRequestTest, ModelOfTwoRequestersOnTheSteppedTick) {
  struct Pending {
    std::uint8_t requester;
    std::uint16_t code;
    int ticks_left;
  };
  // The two requesters use different service codes, 21 and 43, so a late answer can be told apart
  // from the other requester's pending one.
  const std::pair<std::uint8_t, const char*> requesters[] = {{SS_REQUESTER_MMI, "*#21#"}, {SS_REQUESTER_SIMTK_SS, "*#43#"}};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    ss_request_reset();
    f.timers.clear();
    f.outcomes.clear();
    std::optional<Pending> model;
    std::vector<std::uint16_t> timed_out;  // codes whose answers may still come late
    std::map<std::uint8_t, int> requests, results;
    for (int i = 0; i < 400; ++i) {
      const std::size_t before = f.outcomes.size();
      std::vector<Outcome> expect;
      switch (rng() % 4) {
        case 0: {  // a request
          const auto& [who, text] = requesters[rng() % 2];
          ++requests[who];
          start(who, text);
          // A request during a pending one is refused and leaves the first untouched, timer
          // included. The refusal takes the requester's own path: terminal response 32 for the SIM
          // toolkit, short result 9 for the user.
          if (model)
            expect.push_back(who == SS_REQUESTER_SIMTK_SS ? Outcome{1, who, 32} : Outcome{EV_SS_SHORT_RESULT, who, SS_RESULT_BUSY});
          else
            model = Pending{who, static_cast<std::uint16_t>(who == SS_REQUESTER_MMI ? 21 : 43), SS_ANSWER_TICKS};
          break;
        }
        case 1:  // the network answers the pending request
          if (!model) break;
          // Code 21 is answered with a record and becomes a forwarding list; code 43 has a null
          // record and becomes a bare acknowledgement.
          ss_result_record_build(5, model->code, model->code == 21 ? forward_answer({{5, 11}}) : nullptr);
          expect.push_back({EV_SS_LONG_RESULT, model->requester,
                            static_cast<std::uint8_t>(model->code == 21 ? SS_LONG_FORWARD_LIST : SS_LONG_ACK)});
          model.reset();
          break;
        case 2: {  // a late answer of a transaction that timed out
          if (timed_out.empty()) break;
          const std::uint16_t code = timed_out[rng() % timed_out.size()];
          // Answers carry a code but no transaction number. If *#21# timed out and was asked
          // again, the old answer would complete the new request, so the model leaves that case
          // out.
          if (model && model->code == code) break;  // indistinguishable from the pending one's
          ss_result_record_build(5, code, nullptr);
          break;
        }
        default: {  // time passes
          // At most 699 ticks pass at once, so a request needs at least two such steps to run out
          // of its 1250.
          const int ticks = static_cast<int>(rng() % 700);
          step(ticks);
          // The model counts down by the same ticks as step. The subtraction sits behind the check
          // of model, so idle time counts for nothing.
          if (model && (model->ticks_left -= ticks) <= 0) {
            expect.push_back({EV_SS_SHORT_RESULT, model->requester, SS_RESULT_TIMEOUT});
            timed_out.push_back(model->code);
            model.reset();
          }
        }
      }
      std::vector<Outcome> got(f.outcomes.begin() + static_cast<std::ptrdiff_t>(before), f.outcomes.end());
      ASSERT_EQ(got.size(), expect.size()) << "step " << i;
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].event, expect[k].event) << "step " << i;
        EXPECT_EQ(got[k].requester, expect[k].requester) << "step " << i;
        EXPECT_EQ(got[k].code, expect[k].code) << "step " << i;
      }
      ASSERT_EQ(ss_pending_get(), model.has_value()) << "step " << i;
      // The timer runs exactly while a transaction is pending; a timer left behind could end a
      // later request too early.
      ASSERT_EQ(f.timers.count(SS_ANSWER_TIMER) == 1, model.has_value()) << "step " << i;
      if (model) {
        ASSERT_EQ(ss_requester_get(), model->requester);
      }
    }
    // A request may still be pending after the last round. A full time-out gives it its result, so
    // that the totals can match.
    step(SS_ANSWER_TICKS);
    for (const Outcome& o : f.outcomes) ++results[o.requester];
    EXPECT_EQ(results, requests);  // exactly one result per request
  }
}

// Takes typed requests through their answers to the SIM flags, setting 1855 and the status item.
// An interrogation goes by the entries in the answer, a registration or deactivation by the
// request and the number of lines.
TEST_F(SsRequestTest, ForwardingIndicatorFollowsAnswers) {
  struct Row {
    const char* text;
    std::uint8_t type;
    std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> entries;  // answer list, or none
    bool two_lines;
    std::uint8_t sim_before, sim_after;
    std::uintptr_t item;  // 0: none
  };
  const Row rows[] = {
      // forwarding list with an active voice entry, asked for basic service 11: line 1
      {"*#21**11#", 5, {{5, 11}}, false, 0x55, 0x5A, 22},
      // the same answer for basic service 20 (data) changes nothing
      {"*#21**20#", 5, {{5, 11}}, false, 0x55, 0x55, 0},
      // an inactive entry (status 4) turns line 1 off
      {"*#21#", 5, {{4, 11}}, false, 0x5A, 0x55, 0},
      // deactivation of all forwarding, basic service 0: both lines off
      {"#002#", 2, {}, true, 0xAA, 0x55, 0},
      // activation of all forwarding changes nothing
      {"*002#", 1, {}, true, 0x55, 0x55, 0},
      {"**21*0401#", 3, {}, true, 0x55, 0xAA, 38},
      {"**21*0401#", 3, {}, false, 0x55, 0x5A, 22},
      // line 2 only (basic service 89, two lines)
      {"**21*0401*89#", 3, {}, true, 0x55, 0xA5, 37},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ui_word(121) = row.two_lines ? 1 : 0;
    f.sim_flags = row.sim_before;
    // Starts the setting in agreement with the SIM flags: 0x5A gives 1, 0xAA gives 3 and 0x55
    // gives 0.
    f.setting_1855[0] = ((row.sim_before & 0x0F) == 0xA ? 1 : 0) | ((row.sim_before >> 4) == 0xA ? 2 : 0);
    f.status.clear();
    start(SS_REQUESTER_MMI, row.text);
    SsRequest q;
    ss_string_decode(row.text, &q);
    ss_result_record_build(row.type, q.code, row.entries.size() ? forward_answer(row.entries) : nullptr);
    ASSERT_FALSE(f.longs.empty());
    // The result screen makes these two calls in the same order. The indicator is drawn from the
    // stored flags, so the update has to come first.
    ss_forward_flags_update(*f.longs.back());
    ss_forward_indicator_show();
    EXPECT_EQ(f.sim_flags, row.sim_after);
    EXPECT_EQ(f.setting_1855[0] & 1, (row.sim_after & 0x0F) == 0xA ? 1 : 0);
    if (row.item) {
      EXPECT_EQ(f.status.at(SS_STATUS_ITEM_FORWARD), row.item);
    } else {
      EXPECT_EQ(f.status.count(SS_STATUS_ITEM_FORWARD), 0u);
    }
  }
}

TEST_F(SsRequestTest, IndicatorFromSettingWithoutSimFlags) {
  f.sim_has_flags = false;
  const struct {
    std::uint8_t bits;
    bool two_lines;
    bool shown;
  } rows[] = {{0, false, false}, {1, false, true}, {2, false, false}, {2, true, true}, {3, true, true}};
  for (const auto& r : rows) {
    f.setting_1855[0] = r.bits;
    ui_word(121) = r.two_lines;
    ss_forward_indicator_show();
    EXPECT_EQ(f.status.count(SS_STATUS_ITEM_FORWARD), r.shown ? 1u : 0u) << int(r.bits);
  }
}

TEST_F(SsRequestTest, NotificationsShowNotesAndIndicator) {
  // Builds a zero-filled 72-byte record: presence mask in bytes 0-3, code in 4-5, both low byte
  // first, then status and notification bits. Mask 0x3 announces code and status, 0x4 the bits
  // alone.
  auto bytes = [](std::uint32_t present, std::uint16_t code, std::uint8_t status, std::uint8_t bits) {
    std::vector<std::uint8_t> b(SS_NOTIFICATION_BYTES);
    b[0] = present & 0xFF, b[1] = present >> 8 & 0xFF, b[2] = present >> 16 & 0xFF, b[3] = present >> 24;
    b[4] = code & 0xFF, b[5] = code >> 8, b[6] = status, b[7] = bits;
    return b;
  };
  const struct {
    std::vector<std::uint8_t> record;
    int kind, text;
    bool indicator;
  } rows[] = {
      {bytes(0x3, 21, 1, 0), 3, 940, true},   // forwarding active: note and line 1
      {bytes(0x3, 21, 0, 0), -1, 0, false},   // not active: no note, no indicator
      {bytes(0x3, 61, 1, 0), 3, 1536, false}, // conditional: the erase of 21 leaves it off
      {bytes(0x1, 33, 0, 0), 3, 551, false},  // barring, status absent counts as active
      {bytes(0x4, 0, 0, 2), 3, 558, false},
      {bytes(0x4, 0, 0, 1), 3, 737, false},
      {bytes(0x80, 0, 0, 0), 37, 630, false},
  };
  for (const auto& r : rows) {
    f.notes.clear();
    f.status.clear();
    f.sim_flags = 0x55;
    ss_notify_post(r.record.data(), r.record.size());
    ASSERT_EQ(f.notes_in.size(), 1u);
    ss_notify_show(*f.notes_in[0]);
    // Emptied for the next row, which again expects exactly one notification.
    f.notes_in.clear();
    if (r.kind < 0) {
      EXPECT_TRUE(f.notes.empty());
    } else {
      ASSERT_EQ(f.notes.size(), 1u);
      EXPECT_EQ(f.notes[0], std::make_pair(r.kind, r.text));
    }
    EXPECT_EQ(f.status.count(SS_STATUS_ITEM_FORWARD), r.indicator ? 1u : 0u) << r.text;
  }
}

TEST_F(SsRequestTest, SimtkSendUssdGetsTerminalResponseWithLastText) {
  std::vector<std::uint8_t> response, text;
  SsRequestHooks h = fake_hooks();
  // The replacement hook cannot capture locals either, so it reaches the two vectors through
  // static pointers, set again on each run.
  static std::vector<std::uint8_t>* resp_p;
  static std::vector<std::uint8_t>* text_p;
  resp_p = &response;
  text_p = &text;
  h.simtk_terminal_response = [](const std::uint8_t* r, std::size_t n, const std::uint8_t* t, std::size_t tn, std::uint8_t) {
    resp_p->assign(r, r + n);
    text_p->assign(t, t + tn);
  };
  ss_request_hooks_set(h);
  const std::uint8_t last[] = {'O', 'K'};
  ss_ussd_last_text_set(last, 2, 15);
  struct Row {
    std::uint8_t g, b, sent_g, count, extra;
  };
  // General result 0 is sent as 55 or 33, depending on the additional value (34 or 7). 18 drops
  // the additional value, 32 keeps it, and 40 sends one additional byte of 0 in place of the 9.
  const Row rows[] = {{0, 34, 55, 1, 34}, {0, 7, 33, 1, 7}, {18, 9, 18, 0, 0}, {32, 8, 32, 1, 8}, {40, 9, 40, 1, 0}};
  for (const Row& r : rows) {
    ss_requester_set(SS_REQUESTER_SIMTK_USSD);
    ss_pending_set(true);
    simtk_ss_result(r.g, r.b);
    ASSERT_EQ(response.size(), SIMTK_RESPONSE_BYTES);
    EXPECT_EQ(response[0], r.sent_g);
    EXPECT_EQ(response[1], r.count);
    EXPECT_EQ(response[2], r.extra);
    EXPECT_EQ(text, std::vector<std::uint8_t>(last, last + 2));
    EXPECT_EQ(ss_requester_get(), SS_REQUESTER_NONE);
    // 32 is the answer to a request refused while another is pending, so it must not end that
    // other transaction. The other results do end it.
    EXPECT_EQ(ss_pending_get(), r.g == 32);
  }
  // Not the requester: nothing goes to the SIM toolkit.
  response.clear();
  ss_requester_set(SS_REQUESTER_MMI);
  simtk_ss_result(0, 1);
  EXPECT_TRUE(response.empty());
}

}  // namespace

namespace {

// Where the lambdas below log their calls; it points at a vector local to the loop, so it is valid
// during one row.
std::vector<std::string>* g_forwarded;

// A parsed request handed on: the SIM toolkit's sources become requester 3, and the toolkit's
// SEND SS that keeps the user informed (bit 1 of its flag byte) opens the result screen.
TEST(SsRequestForward, RequesterAndTheResultScreenBySource) {
  // This test does not use the fixture, so it prepares the heap itself.
  os_heap_init();
  const struct {
    const char* name;
    std::uint8_t source, flags;
    std::vector<std::string> want;
  } rows[] = {
      {"typed", 1, 0x02, {"post 1"}},
      {"the SIM toolkit informing", 3, 0x0A, {"post 3", "start 79 3"}},
      {"the SIM toolkit without its note", 3, 0x08, {"post 3"}},
      {"the toolkit's other source", 5, 0x0A, {"post 3"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> lines;
    g_forwarded = &lines;
    static std::uint8_t flags;
    // 0x0A has bit 1 set and 0x08 has not. The typed row sets bit 1 too, but source 1 must not
    // open the screen, and neither must source 5.
    flags = row.flags;
    SsRequestHooks h;
    h.simtk_flags = [] { return flags; };
    h.request_post = [](std::uint8_t requester, SsRequest* r) {
      g_forwarded->push_back("post " + std::to_string(requester));
      // The posted request belongs to the receiver, so the hook has to free it.
      ss_request_free(r);
    };
    h.event_raise = [](std::uint16_t code, std::uintptr_t a, std::uintptr_t b) {
      if (code == 1504) g_forwarded->push_back("start " + std::to_string(a) + " " + std::to_string(b));
    };
    ss_request_hooks_set(h);
    SsRequest r;
    ASSERT_TRUE(ss_string_decode("*#21#", &r));
    ss_request_forward(r, row.source);
    // Compares the order as well: the request is posted before the result screen is started.
    EXPECT_EQ(lines, row.want);
  }
  ss_request_hooks_set({});
}

}  // namespace
