// The SS bridge end to end in one test thread: an object asks the real SS_Server (resource 6),
// which runs the request through the real transaction and the network simulation; the UI
// task's part is the event ring drained through the bridge's hooks and the SS router calls.
#include "mmi/apps/ss/ss_bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/ss/ss_install.h"
#include "mmi/apps/ss/ussd.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "platform/servers/network/ss_sim.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

constexpr std::uint8_t kRequester = 70, kSubscriber = 71, kWdp = 104;
constexpr std::uint16_t kBrowserSession = 138;

// One message as a probe received it. `record` copies the bytes, so the tests can compare them
// after the delivery is over.
struct Got {
  std::uint8_t to;
  Bytes payload;
};
// These are globals because the hooks below are lambdas without captures and have nowhere else to
// leave what they saw. SetUp resets all four before each test.
std::vector<Got> g_got;
std::vector<std::string> g_server_timer;
std::map<std::uint8_t, std::uintptr_t> g_status_items;
std::uint8_t g_sim_flags = 0x55;

void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t) {
  g_got.push_back({self->cl.object_id, Bytes(payload, payload + ComMgr_MessageSize(payload))});
}

// The list closes with 0 and the list of lists with null. The subscriber sees what the server
// publishes through this filter, while the requester probe registers none.
constexpr std::uint16_t kResults[] = {COMMGR_KEY_LIST, 0x0602, 0x0603, 0x0605, 0x0608, 0};
constexpr const std::uint16_t* kSubscriberFilters[] = {kResults, nullptr};

// The heap lasts for the whole suite, while the registry, hooks and server are set up anew for
// each test. A test sends with `request`, reads the immediate answer with `to`, then calls `run`
// to let the UI task's events produce the later one.
class SsBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    g_got.clear();
    g_server_timer.clear();
    g_status_items.clear();
    g_sim_flags = 0x55;
    // Taken before the test allocates anything, so that TearDown can compare it with what is free
    // at the end.
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    const struct {
      Probe* p;
      std::uint8_t id, resource;
    } probes[] = {{&requester_, kRequester, 0x50}, {&subscriber_, kSubscriber, 0x51}, {&wdp_, kWdp, 0x26}};
    // The probe is filled first and given its receiver before it is registered, since `make_probe`
    // overwrites the whole object.
    for (const auto& pr : probes) {
      *pr.p = objects_test::make_probe();
      pr.p->on_receive = record;
      ComMgr_RegisterObject(&pr.p->cl.head, pr.id, pr.resource);
    }
    ComMgr_SetFilterList(&subscriber_.cl.head, kSubscriberFilters);

    // Emptying the hook list has to come before `ss_install`, or the hooks just put in would be
    // lost. The loop after it drops events an earlier test left in the ring, which would otherwise
    // be answered in this one.
    ui_event_hooks_init();
    while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
    }
    ss_install(nullptr);
    // What stands outside the transaction here: the kernel timer, settings, notes, the SIM.
    SsRequestHooks h = ss_request_hooks();
    // No timer runs here, so a request never times out by itself. The USSD test calls the time-out
    // handler directly instead.
    h.timer_start = [](std::uint16_t, std::uint16_t) {};
    h.timer_stop = [](std::uint16_t) {};
    h.setting_read = [](std::uint16_t, std::uint8_t*, std::size_t) { return false; };
    h.setting_write = [](std::uint16_t, const std::uint8_t*, std::size_t) { return false; };
    // The flags live in `g_sim_flags`, so a later read sees what the module wrote and a test can
    // check the change.
    h.sim_cf_flags_read = [](std::uint8_t* f) {
      *f = g_sim_flags;
      return true;
    };
    h.sim_cf_flags_write = [](std::uint8_t f) { g_sim_flags = f; };
    h.status_item_set = [](std::uint8_t item, std::uintptr_t v) { g_status_items[item] = v; };
    h.status_item_clear = [](std::uint8_t item) { g_status_items.erase(item); };
    h.note_show = nullptr;
    h.note_remove = nullptr;
    ss_request_hooks_set(h);
    UssdHooks u;
    // The request starts at once inside the post, without a mailbox in between.
    u.request_post = [](UssdRequestRecord* r) { ussd_request_start(SS_REQUESTER_MMI, r); };
    ussd_hooks_set(u);
    // The simulation's answers go into the UI task's event ring, as its mailbox would.
    SsHooks sim;
    // The ring carries two arguments and the simulation gives three, so an answer event packs the
    // first two into one: a = 5 and b = 2 become 5 + 512 = 517, and c goes second. For other
    // events a and b pass unchanged and c is dropped.
    sim.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      ui_event_raise(ui_event_word(code, 2), code == SS_ANSWER_EVENT ? (a | b << 8) : a, code == SS_ANSWER_EVENT ? c : b);
    };
    ss_hooks_set(sim);

    // Starts and stops are logged as text, so a test can check their order as well as the
    // duration. The first callback hands out 9 as the timer.
    ss_timer() = SsTimer{[](Object*) -> std::uint16_t { return 9; },
                         [](std::uint16_t, std::uint16_t t) { g_server_timer.push_back("start " + std::to_string(t)); },
                         [](std::uint16_t) { g_server_timer.push_back("stop"); }, [](std::uint16_t) {}};
    ASSERT_EQ(SS_Server_Initialize(0, SS_OBJECT_ID, SS_RESOURCE), 0);
    // Runs after the probes, the filter list and the server are all registered, so the
    // subscriptions take each of them in.
    ComMgr_UpdateSubscriptions();
  }
  // Events still in the ring are run first, while the hooks and the server can still take them and
  // release what they carry. The resets follow, and the heap is compared last, after the registry
  // has closed.
  void TearDown() override {
    run();
    ss_request_reset();
    SS_Server_Reset();
    ss_module() = SsModule{};
    ss_request_hooks_set({});
    ss_hooks_set({});
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  static void deliver() {
    // A delivered message can cause another, so this repeats until a round delivers nothing. The
    // limit of 100 keeps two objects that answer each other without end from hanging the test.
    for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  // The UI task's share: each raised event through the hooks before the routers, then the
  // SS router's call, as the event chain runs it with no application in front.
  static void run() {
    // Handles at most 50 events, including those raised while earlier ones are handled.
    for (int i = 0; i < 50; ++i) {
      std::uint16_t code = ui_event_ring_next();
      if (code == UI_QUEUE_EMPTY) break;
      // The browser session in front hands these to the object world itself.
      if (appl_current() == kBrowserSession && code >= 3025 && code <= 3029)
        ComMgr_HandleMmiEvent(code, UiEventArgs.count, UiEventArgs.arg.data());
      code = ui_event_hooks_run(code, UI_HOOK_BEFORE_ROUTERS);
      // A hook that returns 220 keeps the event from the SS router. Any other code goes on,
      // possibly changed by the hook, with the first two arguments.
      if (code != 220) ss_router_call("ss_event", code, UiEventArgs.arg[0], UiEventArgs.arg[1]);
      // Messages caused by this event arrive before the next event is taken, so the order seen by
      // the probes follows the order of events.
      deliver();
    }
    deliver();
  }
  // Sends the bytes to the server as a request from `from`, or from the requester probe when it is
  // null. It delivers messages but runs no UI events, so afterwards `g_got` holds just the
  // immediate answer.
  void request(const Bytes& b, Probe* from = nullptr) {
    g_got.clear();
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(b.size()));
    std::memcpy(m, b.data(), b.size());
    Object_Send(&ss_server()->cl.head, CL_SEND_REQ, obj_word(&(from ? from : &requester_)->cl.head), obj_word(m), 0);
    deliver();
  }
  static std::vector<Bytes> to(std::uint8_t id) {
    std::vector<Bytes> out;
    for (const Got& g : g_got)
      if (g.to == id) out.push_back(g.payload);
    return out;
  }
  // Message 1: operation, code, basic service, info type and its fields.
  static Bytes operation(std::uint8_t tid, std::uint8_t op, std::uint16_t code, std::uint8_t bs, std::uint8_t info,
                         const Bytes& fields = {}) {
    // The code takes two bytes, high byte first: 330 is 0x014A and goes out as 0x01, 0x4A.
    Bytes b = {tid, SS_MSG_OPERATION, op, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), bs, info};
    b.insert(b.end(), fields.begin(), fields.end());
    return b;
  }

  Probe requester_{}, subscriber_{}, wdp_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

TEST_F(SsBridgeTest, AnInterrogationComesBackAsTheNetworksForwardingList) {
  request(operation(5, SS_INTERROGATE, 21, 0, 0));
  ASSERT_EQ(to(kSubscriber).size(), 1u);
  EXPECT_EQ(to(kSubscriber)[0], (Bytes{5, SS_MSG_ACCEPTED, 0}));
  // The acceptance says only that the request has started. The network's answer still waits in the
  // event ring until `run` takes it.
  EXPECT_TRUE(ss_pending_get());
  EXPECT_EQ(ss_requester_get(), SS_REQUESTER_BROWSER);
  g_got.clear();
  run();

  const auto results = to(kSubscriber);
  ASSERT_EQ(results.size(), 1u) << "message 2 is published";
  const Bytes& m = results[0];
  // Nine bytes come before the list: the eight compared next and the count. The message has room
  // for the full number of entries even when fewer are used.
  ASSERT_GE(m.size(), 9u + 35u * SS_FORWARD_ENTRIES);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 8), (Bytes{5, SS_MSG_RESULT, SS_INTERROGATE, 0, 21, 0, 0, 2}));
  // The simulation's own record, read here without the module.
  std::uint8_t* sample = ss_interrogation_record(21);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(m[8], sample[3]) << "one entry per basic service";
  for (std::size_t i = 0; i < sample[3]; ++i) {
    SCOPED_TRACE(i);
    // The two records differ in start and stride: entries begin at byte 4 in the sample and at
    // byte 9 in the message, so the second message entry starts at 9 + 35 = 44.
    const std::uint8_t* want = sample + 4 + i * SS_FORWARD_ENTRY;
    const std::uint8_t* got = m.data() + 9 + i * 35;
    EXPECT_EQ(got[0], want[1]) << "basic service";
    // Service and status stand in opposite order in the two records, and just the low four bits of
    // the sample's status are carried over.
    EXPECT_EQ(got[1], want[0] & 0x0F) << "status";
    // The digits come back in BCD, the 0xF filler after them.
    char digits[40] = {};
    std::size_t n = 0;
    // Nine bytes hold at most 18 digits, which is why the expected number is cut to 18 below.
    for (std::size_t k = 0; k < 9 && n < 18; ++k) {
      for (int half = 0; half < 2; ++half) {
        // The low half comes first: 0x21 gives 1, then 2.
        const int d = half == 0 ? got[2 + k] & 0xF : got[2 + k] >> 4;
        // This leaves only the inner loop. The bytes after it are still visited, but filler adds
        // no digits.
        if (d == 0xF) break;
        digits[n++] = static_cast<char>('0' + d);
      }
    }
    std::string expect(reinterpret_cast<const char*>(want + 3));
    // The digits carry no plus sign, so it is taken off the expected text before the comparison.
    if (!expect.empty() && expect[0] == '+') expect.erase(0, 1);
    EXPECT_EQ(std::string(digits), expect.substr(0, 18));
  }
  // The sample is a heap block owned by the test. Kept, it would fail the heap comparison in
  // TearDown.
  mem_free(sample);
  EXPECT_FALSE(ss_pending_get());
  // The server's own timer starts once with the request and is stopped by the result.
  EXPECT_EQ(g_server_timer, (std::vector<std::string>{"start 1250", "stop"}));
}

TEST_F(SsBridgeTest, OperationsWithTheirFieldsAndAnswers) {
  const Bytes pw = {'1', '2', '3', '4'};
  Bytes number(44, 0);  // 20-byte number, its length, subaddress 21, its length, no-reply time
  // After the type-of-number byte 0x91, each byte holds two digits, low half first: 0x94 is 4 then
  // 9, 0x21 is 1 then 2.
  const std::uint8_t bcd[] = {0x91, 0x94, 0x21, 0x43, 0x65};  // +49123456
  std::memcpy(number.data(), bcd, sizeof bcd);
  // The length counts the type byte too: one byte and four bytes of digits make 5.
  number[20] = sizeof bcd;
  number[43] = 20;
  const struct {
    const char* name;
    Bytes request;
    Bytes published;  // the answer published after the network's; empty: none
    Bytes to_wdp;     // the status sent to the WDP entity; empty: none
    std::uint8_t sim_flags;
  } rows[] = {
      {"activating barring with the password: an acknowledgement",
       operation(6, SS_ACTIVATE, 33, 0, 2, pw), {6, SS_MSG_RESULT, SS_ACTIVATE, 0, 33, 0, 0, 1, 0}, {}, 0x55},
      {"registering forwarding to a number lights line 1", operation(7, SS_REGISTER, 21, 11, 1, number),
       {7, SS_MSG_RESULT, SS_REGISTER, 0, 21, 11, 0, 1, 0}, {}, 0x5A},
      {"a password that is not four digits is refused", operation(8, SS_ACTIVATE, 33, 0, 2, {'1', '2', 'a', '4'}), {},
       {8, SS_MSG_STATUS, 1, SS_RESULT_UNSUPPORTED, 0, 0}, 0x55},
      {"a number longer than its field is refused",
       [&] {
         Bytes n = number;
         // One more than the 20 bytes the field has, the smallest length that must be refused.
         n[20] = 21;
         return operation(9, SS_REGISTER, 21, 11, 1, n);
       }(),
       {}, {9, SS_MSG_STATUS, 1, SS_RESULT_UNSUPPORTED, 0, 0}, 0x55},
      {"an operation the code does not have", operation(10, SS_REGISTER, 43, 0, 0), {},
       {10, SS_MSG_STATUS, 1, SS_RESULT_UNSUPPORTED, 0, 0}, 0x55},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The registration row changes the flags, so each row starts from 0x55 again.
    g_sim_flags = 0x55;
    request(row.request);
    ASSERT_EQ(to(kSubscriber).size(), 1u);
    // A request with bad fields is accepted as well. Its refusal comes later through the events,
    // as a status to the WDP entity and not to the subscriber.
    EXPECT_EQ(to(kSubscriber)[0], (Bytes{row.request[0], SS_MSG_ACCEPTED, 0}));
    g_got.clear();
    run();
    const auto pub = to(kSubscriber), wdp = to(kWdp);
    // Nine bytes reach up to the status of a plain acknowledgement. The minimum keeps the copy
    // inside a shorter message.
    EXPECT_EQ(pub.empty() ? Bytes{} : Bytes(pub[0].begin(), pub[0].begin() + std::min<std::size_t>(pub[0].size(), 9)),
              row.published);
    EXPECT_EQ(wdp.empty() ? Bytes{} : wdp[0], row.to_wdp);
    EXPECT_EQ(g_sim_flags, row.sim_flags);
    // A refused request must free the transaction too, or the next row would be answered as busy.
    EXPECT_FALSE(ss_pending_get());
  }
  ASSERT_EQ(g_status_items.count(SS_STATUS_ITEM_FORWARD), 1u) << "the registration showed the indicator";
  EXPECT_EQ(g_status_items[SS_STATUS_ITEM_FORWARD], 22u);
}

// Calls the conversion directly, without server or events, and checks it by turning the request
// back into its dialled string.
TEST_F(SsBridgeTest, TheOperationsStringAndItsFields) {
  const Bytes pw = {'1', '2', '3', '4'};
  Bytes number(44, 0);
  const std::uint8_t bcd[] = {0x91, 0x94, 0x21, 0x43, 0x65};
  std::memcpy(number.data(), bcd, sizeof bcd);
  number[20] = sizeof bcd;
  // Old, new and repeated password, four characters each with nothing between them.
  Bytes passwords = {'1', '1', '1', '1', '2', '2', '2', '2', '2', '2', '2', '2'};
  const struct {
    const char* name;
    std::uint8_t op, info;
    std::uint16_t code;
    std::uint8_t bs;
    Bytes fields;
    const char* string;  // null: refused
  } rows[] = {
      {"interrogation", SS_INTERROGATE, 0, 21, 0, {}, "*#21#"},
      {"barring with its password", SS_ACTIVATE, 2, 33, 0, pw, "*33*1234#"},
      {"forwarding to a number", SS_REGISTER, 1, 21, 0, number, "**21*+49123456#"},
      {"the password change", SS_REGISTER_PASSWORD, 3, 330, 0, passwords, "*03*330*1111*2222*2222#"},
      {"a password with a letter", SS_ACTIVATE, 2, 33, 0, {'1', 'x', '3', '4'}, nullptr},
      {"an unknown info type", SS_ACTIVATE, 7, 33, 0, {}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SsOperation op;
    op.operation = row.op;
    op.code = row.code;
    op.byte = row.bs;
    op.info_type = row.info;
    if (row.info == 1) {
      // The 44 bytes divide into 20 for the number, 1 for its length and 23 for the block. The
      // last of these, the no-reply time, is 0 here, and the expected string has no time field.
      std::memcpy(op.number.data(), row.fields.data(), 20);
      op.number_byte = row.fields[20];
      std::memcpy(op.block.data(), row.fields.data() + 21, 23);
    } else if (!row.fields.empty()) {
      std::memcpy(op.values.data(), row.fields.data(), row.fields.size());
    }
    SsRequest q;
    ASSERT_EQ(ss_bridge_request(op, &q), row.string != nullptr);
    if (row.string) EXPECT_EQ(ss_request_to_string(q), row.string);
    else EXPECT_EQ(q.passwords[0], (std::array<char, 4>{})) << "nothing of a refused password is kept";
  }
}

TEST_F(SsBridgeTest, UssdFromTheWdpEntityEndsWithTheModulesTimeOut) {
  // "*100#" packed 7-bit.
  request({7, SS_MSG_USSD, 0x0F, USSD_KIND_NEW, 5, 0xAA, 0x18, 0x0C, 0x36, 0x02}, &wdp_);
  // Five characters of 7 bits take 35 bits, hence the five bytes sent. The acceptance goes to the
  // WDP probe, which asked.
  ASSERT_EQ(to(kWdp).size(), 1u);
  EXPECT_EQ(to(kWdp)[0], (Bytes{7, SS_MSG_ACCEPTED, 1}));
  EXPECT_TRUE(ss_pending_get());
  EXPECT_EQ(ss_requester_get(), SS_REQUESTER_BROWSER);
  run();
  // Drops whatever came while the string was on its way, so the status checked below can only stem
  // from the time-out.
  g_got.clear();
  // No network answers USSD here: timer 85 runs out (event 3034).
  ASSERT_TRUE(ss_router_call("ss_request_timeout", 0, 0, 0));
  run();
  ASSERT_EQ(to(kWdp).size(), 1u);
  EXPECT_EQ(to(kWdp)[0], (Bytes{7, SS_MSG_STATUS, 1, SS_RESULT_TIMEOUT, 0, 0}));
  EXPECT_FALSE(ss_pending_get());
}

TEST_F(SsBridgeTest, TheNetworksBrowserUssdReachesTheWdpEntity) {
  auto m = std::make_unique<UssdNetworkMessage>();
  m->coding = 0xE4;  // the browser's dialogue
  m->kind = 1;       // the answer that ends the dialogue
  m->text = {'o', 'k'};
  // Ownership of the message moves into the module. No request comes before it: the network opens
  // this exchange.
  ss_ussd_handle(std::move(m), false);
  run();
  const auto wdp = to(kWdp);
  ASSERT_EQ(wdp.size(), 1u);
  // The size is the same however short the text is. The length byte, 2 here, tells how much of it
  // counts.
  ASSERT_EQ(wdp[0].size(), 2u + 164u);
  EXPECT_EQ(Bytes(wdp[0].begin(), wdp[0].begin() + 8),
            (Bytes{253, SS_MSG_USSD_RESULT, SS_REQUESTER_BROWSER, 0xE4, USSD_RX_END, 2, 'o', 'k'}));
}

TEST_F(SsBridgeTest, WhereverTheUserIsTheAnswerReachesTheServerOnce) {
  // With the browser session in front, `run` hands the event to the object world and also passes
  // it through the hooks. Exactly one status must come out on both paths.
  for (const std::uint16_t front : {std::uint16_t{1}, kBrowserSession}) {
    SCOPED_TRACE(front);
    ui_word(UI_WORD_APPLICATION) = front;
    request(operation(12, SS_ACTIVATE, 33, 0, 2, {'1', '2', '3', '#'}));
    g_got.clear();
    run();
    ASSERT_EQ(to(kWdp).size(), 1u);
    EXPECT_EQ(to(kWdp)[0], (Bytes{12, SS_MSG_STATUS, 1, SS_RESULT_UNSUPPORTED, 0, 0}));
  }
  // The word outlives the fixture, so a later test would otherwise still find the browser in
  // front.
  ui_word(UI_WORD_APPLICATION) = 0;
}

TEST_F(SsBridgeTest, ABusyModuleRefusesTheServersRequest) {
  // Stands for a request already running. The server then answers with a busy status at once, with
  // no acceptance and no event needed.
  ss_pending_set(true);
  request(operation(11, SS_INTERROGATE, 21, 0, 0));
  ASSERT_EQ(to(kSubscriber).size(), 1u);
  EXPECT_EQ(to(kSubscriber)[0], (Bytes{11, SS_MSG_STATUS, 1, SS_CODE_BUSY, 0, 0}));
  ss_pending_set(false);
}

}  // namespace
