// The service inbox over the real PMM in a temporary folder, with a fixed clock and the
// subscribers' notice caught. Documents are built as the decoder's tests show they read.
#include "browser/inbox/inbox_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/inbox/inbox_store.h"
#include "browser/settings/start_url_app.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include <cstring>
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

// The host's clock: 2026-01-10 10:00:00, so the inbox's own time is 12:00:00.
constexpr std::int64_t kHostNow = 1768039200;
// A plain function, because inbox_clock_set takes a function to call. Each call returns the same
// second, so the expiry cases below cannot change outcome with the day the tests run.
std::int64_t fixed_now() { return kHostNow; }

// What one notice said: the item's text, whether the inbox was full at that moment, and whether
// this item was stored. The defaulted comparison lets a test check all three at once.
struct Notice {
  std::string text;
  std::uint16_t full;
  std::uint8_t stored;
  bool operator==(const Notice&) const = default;
};
std::vector<Notice> g_notices;

// Keeps the low byte of each unit, which is enough for the plain ASCII texts used here. A null
// pointer gives an empty string.
std::string narrow(const Ucs2Char* t) {
  std::string s;
  for (; t && *t; ++t) s.push_back(static_cast<char>(*t));
  return s;
}

// The item belongs to the receiver of the notice, so its text is copied out first and the item is
// then freed here.
void on_notice(InboxItem* item, std::uint16_t full, std::uint8_t stored) {
  g_notices.push_back({narrow(item->text), full, stored});
  inbox_item_free(item);
}

// An inline string is the mark 0x03, the characters and a closing zero: "id1" becomes 03 69 64 31
// 00.
Bytes str(const std::string& s) {
  Bytes b{0x03};
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
// Packs two decimal digits into each byte after a mark and a byte count. "20260109000000" has 14
// digits, so it becomes C3 07 20 26 01 09 00 00 00.
Bytes bcd(const std::string& date) {  // "YYYYMMDDhhmmss"
  Bytes b{0xC3, static_cast<std::uint8_t>(date.size() / 2)};
  for (std::size_t i = 0; i + 1 < date.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>((date[i] - '0') << 4 | (date[i + 1] - '0')));
  return b;
}

// The tests fill this by position, so the order of the fields matters: text, href, id, created,
// expires, action. The actions used are 5 for none, 6 low, 7 medium, 8 high and 9 delete; 0 stands
// for an absent action.
struct Sic {
  std::string text, href, id, created, expires;
  std::uint8_t action = 0;
};
// An empty string or a zero action leaves its attribute out of the document altogether instead of
// sending it empty. This is how a case expresses "no created date" or "no si-id".
Bytes document(const Sic& s) {
  Bytes b{0x01, 0x05, 0x04, 0x00, 0x45, 0xC6};
  auto add = [&](const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); };
  if (s.action) b.push_back(s.action);
  if (!s.href.empty()) {
    b.push_back(0x0B);
    add(str(s.href));
  }
  if (!s.id.empty()) {
    b.push_back(0x11);
    add(str(s.id));
  }
  if (!s.created.empty()) {
    b.push_back(0x0A);
    add(bcd(s.created));
  }
  if (!s.expires.empty()) {
    b.push_back(0x10);
    add(bcd(s.expires));
  }
  b.push_back(0x01);
  if (!s.text.empty()) add(str(s.text));
  b.insert(b.end(), {0x01, 0x01});
  return b;
}

// Feeds one document to the inbox. The tests call drain() afterwards, before they look at the
// store or the notices.
void push(const Sic& s) {
  const Bytes d = document(s);
  inbox_push(static_cast<std::uint8_t*>(block(d)), static_cast<std::uint32_t>(d.size()));
}

class InboxTest : public PmmFixture {
 protected:
  // The persistent memory has to be up before the store is initialised. Clock, notice hook and
  // shared state outlive a single test, so they are set afresh here and one test's leftovers
  // cannot reach the next.
  void SetUp() override {
    PmmFixture::SetUp();
    g_notices.clear();
    inbox_clock_set(fixed_now);
    inbox_notify_set(on_notice);
    inbox_shared() = InboxShared{};
    ASSERT_EQ(inbox_store_init(), INBOX_OK);
    drain();
  }
  // The pending item is freed before the shared state is overwritten, since that state holds the
  // pointer to it. The hooks are removed so that nothing calls into this test afterwards.
  void TearDown() override {
    inbox_item_free(inbox_shared().pending);
    inbox_shared() = InboxShared{};
    inbox_notify_set(nullptr);
    inbox_clock_set(nullptr);
    PmmFixture::TearDown();
  }
  // The list as "label/action", in display order.
  std::vector<std::string> listed() {
    // The array ends at the entry whose label is null. Building the list also sweeps out expired
    // items, so calling this can lower count().
    std::vector<std::string> out;
    InboxListEntry* l = inbox_list();
    for (InboxListEntry* e = l; e && e->label; ++e) out.push_back(narrow(e->label) + "/" + std::to_string(e->action));
    inbox_list_free(l);
    return out;
  }
  // Counts what is in the store without sweeping, so an expired item still counts until the list
  // is built.
  std::uint16_t count() {
    std::uint16_t n = 0;
    EXPECT_EQ(inbox_count(&n), INBOX_OK);
    return n;
  }
};

// Expiry counts a day of grace past the expiry date; undated items are never compared.
TEST_F(InboxTest, ExpiryAndValidityDecideWhatIsStored) {
  struct Case {
    const char* what;
    Sic si;
    bool stored;
  };
  // The inbox's time is 2026-01-10 12:00. An expiry of 01-08 12:00 plus a day is 01-09 12:00,
  // already past, so the item is refused; 01-10 00:00 plus a day is 01-11 00:00, still ahead, so
  // it is stored. February 30 makes a created date invalid.
  const Case cases[] = {
      {"expired two days ago", {"a", "", "", "20260101000000", "20260108120000", 8}, false},
      {"expired twelve hours ago", {"b", "", "", "20260101000000", "20260110000000", 8}, true},
      {"expires before it was created", {"c", "", "", "20260105000000", "20260104000000", 8}, false},
      {"invalid created date", {"d", "", "", "20260230000000", "", 8}, false},
      {"no created date, long expired", {"e", "", "", "", "20200101000000", 8}, true},
      {"delete without si-id", {"f", "", "", "", "", 9}, false},
      {"nothing at all", {"", "", "", "", "", 8}, false},
      {"signal-none", {"g", "", "", "", "", 5}, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty store. The notices are cleared only after the drain, so that
    // they hold just what this case's push caused.
    ASSERT_EQ(inbox_store_reset(), INBOX_OK);
    drain();
    g_notices.clear();
    push(c.si);
    drain();
    EXPECT_EQ(count(), c.stored ? 1 : 0) << c.what;
    EXPECT_EQ(g_notices.size(), c.stored ? 1u : 0u) << c.what;
  }
  // The undated, expired one goes at the next sweep (here: the list).
  EXPECT_EQ(count(), 0);
  ASSERT_EQ(inbox_store_reset(), INBOX_OK);
  push({"old", "", "", "", "20200101000000", 8});
  drain();
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(count(), 0);
}

TEST_F(InboxTest, SameSiIdIsDeduplicatedReplacedOrDeleted) {
  // Same si-id and same created date: the second is a duplicate and the first text stays.
  push({"first", "http://a/", "id1", "20260109000000", "", 8});
  push({"first again", "http://a/", "id1", "20260109000000", "", 8});
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"first/8"}));
  // Same si-id with a later created date, 10:00 against 00:00 on January 9, so this one takes the
  // place of the stored item.
  push({"newer", "http://a/", "id1", "20260109100000", "", 8});
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"newer/8"}));
  push({"older", "http://a/", "id1", "20260101000000", "", 8});  // a newer one is kept beside it
  push({"other", "http://b/", "id2", "20260109000000", "", 7});
  // Without si-id the href stands in for it.
  push({"by href", "http://c/", "", "20260109000000", "", 7});
  push({"by href again", "http://c/", "", "20260109000000", "", 7});
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"newer/8", "older/8", "other/7", "by href/7"}));
  // The delete carries no date and removes both items with id1, the newer and the older one. Items
  // under other ids stay.
  push({"", "", "id1", "", "", 9});
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"other/7", "by href/7"}));
}

TEST_F(InboxTest, AFullInboxDropsLowAndReportsHigh) {
  // Nine items leave one place free in an inbox of ten, so the last notice still says not full.
  for (int k = 0; k < 9; ++k) push({"m" + std::to_string(k), "", "", "", "", 7});
  drain();
  EXPECT_EQ(g_notices.back(), (Notice{"m8", 0, 1}));
  push({"tenth", "", "", "", "", 6});  // fills it: low items tell only then
  drain();
  EXPECT_EQ(g_notices.back(), (Notice{"tenth", 1, 1}));
  // The number of notices is remembered because a dropped low item shows only by the absence of a
  // new one.
  const std::size_t seen = g_notices.size();
  push({"low", "", "", "", "", 6});
  drain();
  EXPECT_EQ(g_notices.size(), seen) << "a low item is dropped silently";
  // A high item that finds no room is announced with full 1 and stored 0. It pushes nothing out,
  // so the count stays at the maximum.
  push({"high", "", "", "", "", 8});
  drain();
  EXPECT_EQ(g_notices.back(), (Notice{"high", 1, 0}));
  EXPECT_EQ(count(), INBOX_ITEMS_MAX);
}

TEST_F(InboxTest, TheListShowsHighThenMediumThenLowInArrivalOrder) {
  push({"l1", "", "", "", "", 6});
  push({"m1", "", "", "", "", 7});
  push({"h1", "", "", "", "", 8});
  push({"l2", "", "", "", "", 6});
  push({"h2", "", "", "", "", 8});
  push({"", "http://no.text/path", "", "", "", 7});
  // The label is cut to 20 characters, so 20 of the 30 x's are expected. The missing action comes
  // back as 7, which places the item after the two earlier medium ones.
  push({"", "http://" + std::string(30, 'x'), "", "", "", 0});  // no action: medium
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"h1/8", "h2/8", "m1/7", "no.text/path/7", std::string(20, 'x') + "/7",
                                                "l1/6", "l2/6"}));
}

// The record layout, and texts stored within their limits.
TEST_F(InboxTest, ItemsAreStoredInTheRecordLayout) {
  // The text is 40 characters over the limit of 160. The other fields differ from each other, so
  // that a swapped field would show in the bytes.
  push({std::string(200, 't'), "http://h/", "sid", "20260109102030", "20260201000000", 8});
  drain();
  std::uint16_t head = 0;
  ASSERT_EQ(inbox_head_get(&head), INBOX_OK);
  std::uint32_t size = 0;
  ASSERT_EQ(pmm_record_size(INBOX_GROUP, head, &size), PMM_OK);
  Bytes rec(size);
  ASSERT_EQ(pmm_record_read(INBOX_GROUP, head, 0, static_cast<std::int32_t>(size), rec.data()), PMM_OK);
  // The fixed 20 bytes: no next item, unread, created 9 January 2026 (0x07EA) at 10:20:30, a zero,
  // expires 1 February at midnight, a zero, and the action.
  Bytes want{0xFF, 0xFF, 1, 9, 1, 0x07, 0xEA, 10, 20, 30, 0, 1, 2, 0x07, 0xEA, 0, 0, 0, 0, 8};
  // Two bytes per character, low byte first, then a two-byte terminator.
  auto utf16 = [&](const std::string& s) {
    for (char c : s) want.insert(want.end(), {static_cast<std::uint8_t>(c), 0});
    want.insert(want.end(), {0, 0});
  };
  utf16("http://h/");
  utf16(std::string(160, 't'));
  utf16("sid");
  EXPECT_EQ(rec, want);
  // The 26 is the 20 fixed bytes and three terminators of two bytes each. With 9, 160 and 3
  // characters that makes 26 + 344 = 370.
  EXPECT_EQ(rec.size(), 26u + 2 * (9 + 160 + 3));
}

TEST_F(InboxTest, ArrivalsWhileAnItemIsShownWaitAsOnePending) {
  // While busy, the first arrival is held as the pending item and the second is lost. After the
  // release only "one" is stored.
  inbox_shared().busy = 1;
  push({"one", "", "one", "", "", 8});
  push({"two", "", "two", "", "", 8});
  drain();
  EXPECT_EQ(count(), 0);
  ASSERT_NE(inbox_shared().pending, nullptr);
  inbox_shared().busy = 0;
  inbox_process_pending();
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"one/8"}));
  // With the list open only a delete waits.
  inbox_shared().list_open = 1;
  // This item goes straight into the store although the list is open, while the delete after it is
  // held. The count is therefore 2 until the pending delete is processed.
  push({"three", "", "", "", "", 8});
  push({"", "", "one", "", "", 9});
  drain();
  EXPECT_EQ(count(), 2);
  ASSERT_NE(inbox_shared().pending, nullptr);
  inbox_process_pending();
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"three/8"}));
}

TEST_F(InboxTest, ASwitchedOffInboxStoresNothing) {
  // With the flag at 0 a valid high item is neither stored nor announced.
  ASSERT_EQ(inbox_enabled_set(0), INBOX_OK);
  push({"x", "", "", "", "", 8});
  drain();
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(g_notices.empty());
}

// --- the protocol of resource 77 ----------------------------------------------------------------

struct Reply {
  std::uint8_t id;
  const void* pointer;
};
std::vector<Reply> g_replies;
std::vector<std::string> g_opened;

// Message byte 1 is the reply's id and a pointer may follow from byte 2. It is copied with memcpy
// because that offset need not be aligned for a pointer; a message too short to hold one is
// recorded as null. The message is freed here, but what the pointer refers to is left for the test
// to free.
ObjWord requester(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id == CL_SEND_RESP) {
    auto* m = word_ptr<std::uint8_t>(b);
    const void* p = nullptr;
    if (ComMgr_MessageSize(m) >= 2 + sizeof p) std::memcpy(&p, m + 2, sizeof p);
    g_replies.push_back({m[1], p});
    ComMgr_FreeMessage(m);
  }
  return 0;
}
// The address string belongs to the receiver of STARTURL_OPEN, so it is copied and then released.
ObjWord start_url(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id == STARTURL_OPEN) {
    g_opened.push_back(narrow(word_ptr<Ucs2Char>(b)));
    os_mem_free(word_ptr<void>(b));
  }
  return 0;
}
// The catch-all entry brings every message id to the handler. The descriptors below give 1 as the
// number of entries, leaving out the closing zero entry.
constexpr MessageMapEntry kRequesterMap[] = {{OBJ_CATCH_ALL, requester}, {0, nullptr}};
constexpr MessageMapEntry kStartMap[] = {{OBJ_CATCH_ALL, start_url}, {0, nullptr}};
const ClassDescriptor Requester_Double = {&Requester_Double, &Object_Class, kRequesterMap, 1, sizeof(Object), "ReqD"};
const ClassDescriptor Start_Double = {&Start_Double, &Object_Class, kStartMap, 1, sizeof(Object), "StartD"};

class InboxProtocol : public InboxTest {
 protected:
  // The store is ready before the server is created, and the registry before anything is
  // registered. Creating with object id 0 puts the server under INBOX_SERVER_ID. The requester is
  // not registered; the server gets its address with each request.
  void SetUp() override {
    InboxTest::SetUp();
    g_replies.clear();
    g_opened.clear();
    ComMgr_Init(&reg_);
    requester_.cls = &Requester_Double;
    start_.cls = &Start_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&start_, STARTURL_OBJECT_ID, 0), 0);
    ASSERT_EQ(inbox_server_create(0, 0, 0), 0);
    server_ = ComMgr_ObjectById(INBOX_SERVER_ID);
    ASSERT_NE(server_, nullptr);
  }
  void TearDown() override {
    inbox_reset_off_hook_set(nullptr);
    ComMgr_Exit();
    InboxTest::TearDown();
  }
  // Builds a message of two header bytes, the second being the id, followed by the fields. With
  // key 0 the key is made from the resource in the high byte and the id in the low byte; the
  // factory reset passes its own key instead.
  void request(std::uint8_t id, Bytes fields, std::uint16_t key = 0) {
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(2 + fields.size()));
    m[0] = 7;
    m[1] = id;
    if (!fields.empty()) std::memcpy(m + 2, fields.data(), fields.size());
    Object_Send(server_, CL_RECV_MESSAGE, obj_word(&requester_), obj_word(m), key ? key : (INBOX_RESOURCE << 8 | id));
    drain();
  }
  // Index of the oldest item, since the chain runs in arrival order. The store must not be empty.
  std::uint16_t first() {
    std::uint16_t i = 0;
    EXPECT_EQ(inbox_head_get(&i), INBOX_OK);
    return i;
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object requester_{}, start_{};
  Object* server_ = nullptr;
};

TEST_F(InboxProtocol, ListDetailsOpenAndDeleteAnswerTheRequester) {
  push({"one", "http://one/", "", "", "", 7});
  push({"two", "http://two/", "", "", "", 8});
  drain();
  request(INBOX_MSG_LIST, {});
  ASSERT_EQ(g_replies.size(), 1u);
  EXPECT_EQ(g_replies[0].id, INBOX_MSG_LIST_REPLY);
  auto* list = static_cast<InboxListEntry*>(const_cast<void*>(g_replies[0].pointer));
  ASSERT_NE(list, nullptr);
  // "two" arrived last but is high, so it is listed before the medium "one".
  EXPECT_EQ(narrow(list[0].label), "two");
  EXPECT_EQ(list[0].unread, 1);
  EXPECT_EQ(list[0].has_url, 1);
  inbox_list_free(list);

  const std::uint16_t one = first();
  request(INBOX_MSG_DETAILS, {static_cast<std::uint8_t>(one)});
  auto* item = static_cast<InboxItem*>(const_cast<void*>(g_replies.back().pointer));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(narrow(item->text), "one");
  inbox_item_free(item);
  // Read directly from the store, to show that the read mark was saved and not just set in the
  // reply. The strings of this copy have to be cleared by the test.
  InboxItem stored;
  ASSERT_EQ(inbox_item_read(&stored, one), INBOX_OK);
  EXPECT_EQ(stored.unread, 0) << "details mark the item read";
  inbox_item_clear_strings(&stored);

  // In an open request the item's index comes after a field as wide as a pointer, which is left
  // zero here.
  Bytes open(sizeof(void*), 0);
  open.push_back(static_cast<std::uint8_t>(one));
  request(INBOX_MSG_OPEN, open);
  EXPECT_EQ(g_replies.back().id, INBOX_MSG_OPENED);
  EXPECT_EQ(g_opened, (std::vector<std::string>{"http://one/"}));

  request(INBOX_MSG_DELETE, {static_cast<std::uint8_t>(one)});
  EXPECT_EQ(g_replies.back().id, INBOX_MSG_DELETED);
  EXPECT_EQ(count(), 1);
  // No record has index 0x55, and the requester still gets an answer, with a null pointer.
  request(INBOX_MSG_DETAILS, {0x55});
  EXPECT_EQ(g_replies.back().pointer, nullptr);

  // The factory reset clears the store.
  request(0, {255}, INBOX_FACTORY_RESET_KEY);
  EXPECT_EQ(count(), 0);
  request(INBOX_MSG_LIST, {});
  EXPECT_EQ(g_replies.back().pointer, nullptr);
}

// Global because the hook is a plain function pointer, and a lambda can become one only if it
// captures nothing.
bool g_feature_off = false;

// The factory reset turns the inbox on, or off when the phone's feature asks for it; a
// message without the byte 255 leaves the flag alone.
TEST_F(InboxProtocol, TheFactoryResetSetsTheOnOffFlagFromThePhonesFeature) {
  struct Case {
    bool hooked, feature;
    std::uint8_t before, byte, after;
  };
  // In the first three rows the flag starts at the opposite of the expected value, so a reset that
  // did nothing would fail. In the last row the feature is set, yet the flag has to stay 1.
  const Case cases[] = {
      {false, false, 0, 255, 1},  // no feature hook: on
      {true, false, 0, 255, 1},   // feature clear: on
      {true, true, 1, 255, 0},    // feature set: off
      {true, true, 1, 254, 1},    // not a factory reset
  };
  for (const Case& c : cases) {
    g_feature_off = c.feature;
    inbox_reset_off_hook_set(c.hooked ? +[] { return g_feature_off; } : nullptr);
    ASSERT_EQ(inbox_enabled_set(c.before), INBOX_OK);
    request(0, {c.byte}, INBOX_FACTORY_RESET_KEY);
    // Starts at a value that is never stored, so a read that filled in nothing cannot pass for a
    // result.
    std::uint8_t on = 9;
    EXPECT_EQ(inbox_enabled_get(&on), INBOX_OK);
    EXPECT_EQ(on, c.after) << c.hooked << c.feature << int(c.byte);
  }
}

}  // namespace
}  // namespace pmm_test
