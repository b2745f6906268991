// The connection-settings server against in-memory stores: a peer double sends requests to
// resource 63, a WSP double on resource 41 sees the re-initialisation, and one table holds
// the requests and the replies they must get.
#include "wap/servers/wap_conn_server.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "wap/primitives/wsp_primitives.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

// The two probes' object ids. Got::to holds one of them, which is how a test tells a reply to the
// peer from a message to WSP.
constexpr std::uint8_t kPeer = 70, kWsp = 108;

struct Got {
  std::uint8_t to;
  Bytes payload;
};
std::vector<Got> g_got;  // in arrival order, over both probes
// Both probes share this handler, so g_got also shows the order between them. It sends nothing
// back: the WSP double never confirms an initialisation, and the server has to finish closing
// without one.
void record(Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  g_got.push_back({self->cl.object_id, Bytes(payload, payload + ComMgr_MessageSize(payload))});
  // The init request is unpacked and freed again so that nothing it carries stays on the heap that
  // TearDown measures. FREE runs only after a successful UNPACK.
  if (self->cl.object_id == kWsp && key == 0x3F01) {
    WSPInitReq r{};
    if (WSPInitReq::UNPACK(payload, &r)) WSPInitReq::FREE(&r);
  }
}

// The stores.
struct Store {
  // Sorted by record index, so a record's position is its rank: once record 3 of 0 to 13 is
  // deleted, position 3 holds index 4.
  std::map<std::uint16_t, std::pair<WapConnText, WapConnText>> bookmarks;
  // Only bookmark_lock looks at this; settings_lock always succeeds. A request answered with
  // WAP_CONN_BUSY was therefore stopped at the bookmark store.
  bool busy = false;
  std::uint8_t active = 0;
  std::array<WapConnSet, 5> sets{};
  std::array<WapConnBearer, 40> bearers{};
  int resets = 0;
} g;

// The table takes plain function pointers, so the lambdas can capture nothing and all state sits
// in the global g. The two startup entries stay null.
WapConnStores doubles() {
  WapConnStores s;
  s.bookmark_lock = [] { return !g.busy; };
  s.bookmark_unlock = [] {};
  s.bookmark_count = [](std::uint16_t* n) {
    *n = static_cast<std::uint16_t>(g.bookmarks.size());
    return 0;
  };
  // The range check must come first, because advancing an iterator past the end of the map is
  // undefined.
  s.bookmark_at = [](std::uint16_t position, std::uint16_t* index) {
    if (position >= g.bookmarks.size()) return 1;
    auto it = g.bookmarks.begin();
    std::advance(it, position);
    *index = it->first;
    return 0;
  };
  s.bookmark_position = [](std::uint16_t index, std::uint16_t* position) {
    auto it = g.bookmarks.find(index);
    if (it == g.bookmarks.end()) return 1;
    *position = static_cast<std::uint16_t>(std::distance(g.bookmarks.begin(), it));
    return 0;
  };
  // at() throws for an index that is not in the map, so the server has to establish that a record
  // exists before it reads it.
  s.bookmark_read = [](std::uint16_t index, WapConnText* a, WapConnText* b) {
    *a = g.bookmarks.at(index).first;
    *b = g.bookmarks.at(index).second;
    return 0;
  };
  // A new record gets the highest index plus one, or 0 in an empty store: with 0 to 13 present it
  // gets 14. A gap left by a deletion further down is not filled.
  s.bookmark_add = [](const WapConnText& a, const WapConnText& b, std::uint16_t* index) {
    *index = static_cast<std::uint16_t>(g.bookmarks.empty() ? 0 : g.bookmarks.rbegin()->first + 1);
    g.bookmarks[*index] = {a, b};
    return 0;
  };
  s.bookmark_replace = [](std::uint16_t index, const WapConnText& a, const WapConnText& b) {
    g.bookmarks[index] = {a, b};
    return 0;
  };
  // erase returns the number of records removed, 1 or 0, which is turned round here into the
  // stores' 0 for success.
  s.bookmark_delete = [](std::uint16_t index) { return g.bookmarks.erase(index) ? 0 : 1; };
  s.bookmarks_reset = [] { ++g.resets; };
  s.settings_lock = [] { return true; };
  s.settings_unlock = [] {};
  s.active_get = [](std::uint8_t* set) {
    *set = g.active;
    return 0;
  };
  s.active_put = [](std::uint8_t set) {
    g.active = set;
    return 0;
  };
  s.set_read = [](std::uint8_t set, WapConnSet* out) {
    *out = g.sets[set];
    return 0;
  };
  s.set_write = [](std::uint8_t set, const WapConnSet& in) {
    g.sets[set] = in;
    return 0;
  };
  // Set n's slots own settings 8n..8n+3 and 8n+4..8n+7.
  s.field_index = [](std::uint8_t set, std::uint8_t slot, std::uint8_t n) {
    // Set 1, slot 1, field 3 gives 8 + 4 + 3 = 15. The largest result, for set 4, is 32 + 4 + 3 =
    // 39, the last bearer setting.
    return static_cast<std::uint8_t>(set * 8 + slot * 4 + n);
  };
  // Settings 0-3 of a set are data calls, 4 SMS, 5 USSD, 6 of kind 2, 7 a data call.
  s.field_kind = [](std::uint8_t index) -> std::uint8_t {
    const std::uint8_t k = index % 8;
    // Kind 2 is none of the three named store kinds, so settings 6, 14 and so on exercise the
    // server's refusal of a kind it does not handle.
    return k < 4 || k == 7 ? WAP_CONN_KIND_DATA : k == 5 ? WAP_CONN_KIND_USSD : k == 6 ? 2 : WAP_CONN_KIND_SMS;
  };
  s.bearer_read = [](std::uint8_t index, WapConnBearer* out) {
    *out = g.bearers[index];
    return 0;
  };
  s.bearer_write = [](std::uint8_t index, const WapConnBearer& in) {
    g.bearers[index] = in;
    return 0;
  };
  s.settings_reset = [] { ++g.resets; };
  return s;
}

// The count is in characters, not bytes: "A" becomes 1, 0, 'A'. It fits one byte, so a text here
// may have at most 255 characters, and plain ASCII is assumed because the high byte is fixed at 0.
Bytes text(const std::string& s) {
  Bytes b{static_cast<std::uint8_t>(s.size())};
  for (char c : s) b.insert(b.end(), {0, static_cast<std::uint8_t>(c)});
  return b;
}
// A date block is the block kind 128 and seven bytes, the year high byte first: 2005 is 0x07D5 and
// travels as 7, 0xD5. With year 0 the other fields keep their values, so date(0) differs from
// kEmptyDate.
Bytes date(std::uint16_t year) {
  return {128, static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(year), 12, 31, 23, 59, 59};
}
// The date block the server puts in its own replies, whatever date was written before.
const Bytes kEmptyDate = {128, 0, 0, 0, 0, 0, 0, 0};
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class WapConnServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    g = Store{};
    // One below WAP_CONN_BOOKMARKS_MAX, so the first added bookmark fits and the second is
    // refused.
    for (std::uint16_t i = 0; i < 14; ++i) g.bookmarks[i] = {u"Site", u"http://x/"};
    g.bearers[4].kind = WAP_CONN_KIND_SMS;
    g.bearers[4].centre = u"+447785016005";
    g.bearers[4].server = u"1234";
    g.bearers[1].kind = WAP_CONN_KIND_DATA;
    g.bearers[1].options = {1, 0, 2, 1};
    g.bearers[1].gateway = u"10.0.0.1";
    g.bearers[2].options = {0, 0, 3, 1};  // a stored option out of range
    g_got.clear();
    // Measured before ComMgr_Init and compared after ComMgr_Exit, so whatever the manager, the
    // server and the messages take in between must have been given back.
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    for (Probe* p : {&peer_, &wsp_}) {
      *p = objects_test::make_probe();
      p->on_receive = record;
    }
    ComMgr_RegisterObject(&peer_.cl.head, kPeer, 0x50);
    ComMgr_RegisterObject(&wsp_.cl.head, kWsp, WSP_RESOURCE);
    wap_conn_stores() = doubles();
    ASSERT_EQ(WAP_CONNServer_Initialize(0, WAP_CONN_OBJECT_ID, WAP_CONN_RESOURCE), 0);
  }
  void TearDown() override {
    // Messages still queued hold heap blocks, so they are delivered before the balance is checked.
    // The bound of 100 rounds keeps objects that go on answering each other from hanging the test.
    for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
    // Back to unset entries, so that no later user of the global table reaches these doubles.
    wap_conn_stores() = WapConnStores{};
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  // Sends one request in the peer's name and returns all that both probes received because of it.
  // g_got is cleared first, so the result holds nothing from earlier requests. The message is not
  // freed here; it belongs to the receiving side once sent.
  std::vector<Got> ask(const Bytes& request) {
    g_got.clear();
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(request.size()));
    std::memcpy(m, request.data(), request.size());
    Object_Send(&wap_conn_server()->cl.head, CL_SEND_REQ, obj_word(&peer_.cl.head), obj_word(m), 0);
    for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
    return g_got;
  }

  Probe peer_{}, wsp_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

// The rows run in order on one session and one store, so a row may rest on those before it: the
// open lets the later requests in, and the 15th bookmark must be stored before the next add can
// meet the limit. Replies repeat the request's first byte, except those to the early close and the
// second open, which carry 0 there.
TEST_F(WapConnServerTest, RequestsAndTheirReplies) {
  // In a bookmark write, index 0xFFFF asks for a new record and a known index replaces that
  // record. The date rows bracket the accepted years: 1990 is refused, while 2005, 2090 and the
  // year 0 pass.
  const struct {
    const char* name;
    Bytes request;
    Bytes reply;
  } rows[] = {
      {"bookmark read before open", {3, 0x06, 0, 0}, {3, 0x08, WAP_CONN_NO_SESSION}},
      {"close before open", {3, 0x03}, {0, 0x05, 0}},
      {"open", {4, 0x00}, {4, 0x01, 1}},
      {"double open", {5, 0x00}, {0, 0x02, 1, 1}},
      {"bookmark read", {6, 0x06, 0, 2}, cat({{6, 0x07, 0, 2}, text("Site"), text("http://x/"), {1}, kEmptyDate})},
      {"bookmark read past the list", {6, 0x06, 0, 20}, {6, 0x08, WAP_CONN_INVALID}},
      {"bookmark read cut short", {6, 0x06, 0}, {6, 0x08, WAP_CONN_INVALID}},
      {"15th bookmark added", cat({{7, 0x09, 0xFF, 0xFF}, text("New"), text("http://n/"), {1}, date(2005)}),
       {7, 0x0A, 0, 14, 0, 14}},
      {"16th bookmark refused", cat({{8, 0x09, 0xFF, 0xFF}, text("More"), text("http://m/"), {1}, date(2005)}),
       {8, 0x0B, WAP_CONN_REFUSED}},
      {"bookmark write in 1990", cat({{9, 0x09, 0, 1}, text("Old"), text("http://o/"), {1}, date(1990)}),
       {9, 0x0B, WAP_CONN_BAD_DATE}},
      {"bookmark write with two blocks", cat({{9, 0x09, 0, 1}, text("A"), text("B"), {2}, date(2000), date(2000)}),
       {9, 0x0B, WAP_CONN_BAD_DATE}},
      {"bookmark replaced", cat({{9, 0x09, 0, 1}, text("A"), text("B"), {1}, date(0)}), {9, 0x0A, 0, 1, 0, 1}},
      {"delete of an unknown record", {10, 0x0C, 0, 99}, {10, 0x0E, WAP_CONN_INVALID}},
      {"delete", {10, 0x0C, 0, 3}, {10, 0x0D}},
      {"active set", {11, 0x0F}, {11, 0x10, 0}},
      {"select set 5", {12, 0x12, 5}, {12, 0x14, WAP_CONN_INVALID}},
      {"bearer read of index 40", {13, 0x1B, 40}, {13, 0x1D, WAP_CONN_INVALID}},
      {"bearer read of an SMS setting", {13, 0x1B, 4},
       cat({{13, 0x1C, 1, WAP_CONN_BLOCK_SMS}, text("+447785016005"), text("1234")})},
      {"bearer read of a data call", {13, 0x1B, 1},
       cat({{13, 0x1C, 1, WAP_CONN_BLOCK_DATA, 1, 0, 2, 1}, text(""), text("10.0.0.1"), text(""), text("")})},
      {"bearer read with a stored option out of range", {13, 0x1B, 2}, {13, 0x1D, WAP_CONN_NOT_ALLOWED}},
      {"bearer read of a kind-2 setting", {13, 0x1B, 6}, {13, 0x1D, WAP_CONN_NOT_ALLOWED}},
      {"bearer write of the wrong kind", cat({{14, 0x1E, 4, 2, WAP_CONN_BLOCK_USSD, 1}, text("1"), text("2"), date(0)}),
       {14, 0x20, WAP_CONN_NOT_ALLOWED}},
      {"bearer write with option 3", cat({{14, 0x1E, 1, 2, WAP_CONN_BLOCK_DATA, 0, 0, 3, 1}, text(""), text(""),
                                         text(""), text(""), date(0)}),
       {14, 0x20, WAP_CONN_NOT_ALLOWED}},
      {"bearer write without a date", cat({{14, 0x1E, 4, 1, WAP_CONN_BLOCK_SMS}, text("1"), text("2")}),
       {14, 0x20, WAP_CONN_BAD_DATE}},
      {"bearer write of a centre past 21 characters",
       cat({{14, 0x1E, 4, 2, WAP_CONN_BLOCK_SMS}, text("1234567890123456789012"), text("2"), date(0)}),
       {14, 0x20, WAP_CONN_REFUSED}},
      {"bearer write", cat({{14, 0x1E, 4, 2, WAP_CONN_BLOCK_SMS}, text("+4477"), text("99"), date(2090)}),
       {14, 0x1F}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto got = ask(row.request);
    // A row without exactly one message ends the test here, which keeps got[0] valid and spares
    // the later rows a state they do not expect.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, row.reply);
  }
  // Fourteen at the start, plus record 14, minus record 3. Every refused write must have left the
  // count alone.
  EXPECT_EQ(g.bookmarks.size(), 14u) << "one added, one deleted";
  EXPECT_EQ(g.bearers[4].centre, u"+4477");
  EXPECT_EQ(g.bookmarks.at(1).first, u"A");
}

TEST_F(WapConnServerTest, ClosingASessionThatChangedTheActiveSetInitialisesWspFirst) {
  ask({1, 0x00});
  ask({2, 0x12, 3});
  EXPECT_EQ(g.active, 3);
  const auto got = ask({3, 0x03});
  // The shared arrival list proves the order: WSP is told to initialise before the peer learns
  // that the session is closed.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].to, kWsp);
  EXPECT_EQ(got[0].payload[1], WSP_INIT_REQ);
  EXPECT_EQ(got[1].to, kPeer);
  EXPECT_EQ(got[1].payload, (Bytes{3, 0x04}));
  // A session without changes closes without it.
  ask({4, 0x00});
  // A single message also shows that the note of a change does not outlive its session; otherwise
  // the set selected in the first one would make WSP initialise again.
  const auto quiet = ask({5, 0x03});
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_EQ(quiet[0].to, kPeer);
}

TEST_F(WapConnServerTest, BusyStoresAndTheFactoryReset) {
  ask({1, 0x00});
  g.busy = true;
  EXPECT_EQ(ask({2, 0x0F})[0].payload, (Bytes{2, 0x11, WAP_CONN_BUSY}));
  g.busy = false;
  // Connection sets: a slot index that is not the slot's own is refused; a good one written.
  EXPECT_EQ(ask(cat({{3, 0x18, 1}, text("Set"), text("http://h/"), {1, 1, 20, 0, 1}, date(0)}))[0].payload,
            (Bytes{3, 0x1A, WAP_CONN_INVALID}));
  // Set 1 owns settings 8 to 11 in slot 0 and 12 to 15 in slot 1, so the 1 and 20 above belong to
  // other sets. Here 9 and 14 are both the slots' own, and only the kind of 14 can cause the
  // refusal.
  EXPECT_EQ(ask(cat({{3, 0x18, 1}, text("Set"), text("http://h/"), {1, 9, 14, 1, 1}, date(0)}))[0].payload,
            (Bytes{3, 0x1A, WAP_CONN_INVALID}))
      << "setting 14 is not a data call";
  EXPECT_EQ(ask(cat({{3, 0x18, 1}, text("Set"), text("http://h/"), {1, 9, 15, 1, 1}, date(0)}))[0].payload,
            (Bytes{3, 0x19}));
  EXPECT_EQ(g.sets[1].name, u"Set");
  const auto read = ask({4, 0x15, 1});
  // For each slot the reply gives the current setting, a count of 4 and the four settings the slot
  // owns: 9 with 8 to 11, then 15 with 12 to 15.
  EXPECT_EQ(read[0].payload, cat({{4, 0x16}, text("Set"), text("http://h/"), {1, 9, 4, 8, 9, 10, 11, 15, 4, 12, 13, 14, 15, 1, 1}, kEmptyDate}));

  // The factory-reset broadcast (key 0x3001) acts only with 0xFF in byte 2.
  Probe reset = objects_test::make_probe();
  ComMgr_RegisterObject(&reset.cl.head, 72, 0x30);
  // The sender was registered after SetUp, so the subscriptions are brought up to date before its
  // first message. Its resource 0x30 and the message's byte 1 make up the key 0x3001.
  ComMgr_UpdateSubscriptions();
  // Had the message with 0x00 acted as well, resets would reach 4 instead of 2.
  for (std::uint8_t b2 : {0x00, 0xFF}) {
    std::uint8_t* m = ComMgr_AllocMessage(3);
    m[0] = 0;
    m[1] = 1;
    m[2] = b2;
    ComMgr_SendToObject(&reset.cl.head, m);
    ComMgr_DeliverLocalMessages();
  }
  EXPECT_EQ(g.resets, 2) << "bookmarks and settings, once";
  // The probe is a local and is gone before TearDown runs, so it must leave the registry here.
  ComMgr_UnregisterObject(&reset.cl.head);
}

}  // namespace
