// The service inbox over the real PMM in a temporary folder, with a fixed clock and the
// subscribers' notice caught. Documents are built as the decoder's tests show they read.
#include "browser/inbox/inbox_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/inbox/inbox_store.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

// The host's clock: 2026-01-10 10:00:00, so the inbox's own time is 12:00:00.
constexpr std::int64_t kHostNow = 1768039200;
std::int64_t fixed_now() { return kHostNow; }

struct Notice {
  std::string text;
  std::uint16_t full;
  std::uint8_t stored;
  bool operator==(const Notice&) const = default;
};
std::vector<Notice> g_notices;

std::string narrow(const Ucs2Char* t) {
  std::string s;
  for (; t && *t; ++t) s.push_back(static_cast<char>(*t));
  return s;
}

void on_notice(InboxItem* item, std::uint16_t full, std::uint8_t stored) {
  g_notices.push_back({narrow(item->text), full, stored});
  inbox_item_free(item);
}

Bytes str(const std::string& s) {
  Bytes b{0x03};
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes bcd(const std::string& date) {  // "YYYYMMDDhhmmss"
  Bytes b{0xC3, static_cast<std::uint8_t>(date.size() / 2)};
  for (std::size_t i = 0; i + 1 < date.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>((date[i] - '0') << 4 | (date[i + 1] - '0')));
  return b;
}

struct Sic {
  std::string text, href, id, created, expires;
  std::uint8_t action = 0;
};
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

void push(const Sic& s) {
  const Bytes d = document(s);
  inbox_push(static_cast<std::uint8_t*>(block(d)), static_cast<std::uint32_t>(d.size()));
}

class InboxTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_notices.clear();
    inbox_clock_set(fixed_now);
    inbox_notify_set(on_notice);
    inbox_shared() = InboxShared{};
    ASSERT_EQ(inbox_store_init(), INBOX_OK);
    drain();
  }
  void TearDown() override {
    inbox_item_free(inbox_shared().pending);
    inbox_shared() = InboxShared{};
    inbox_notify_set(nullptr);
    inbox_clock_set(nullptr);
    PmmFixture::TearDown();
  }
  // The list as "label/action", in display order.
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    InboxListEntry* l = inbox_list();
    for (InboxListEntry* e = l; e && e->label; ++e) out.push_back(narrow(e->label) + "/" + std::to_string(e->action));
    inbox_list_free(l);
    return out;
  }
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
  push({"first", "http://a/", "id1", "20260109000000", "", 8});
  push({"first again", "http://a/", "id1", "20260109000000", "", 8});
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"first/8"}));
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
  push({"", "", "id1", "", "", 9});
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"other/7", "by href/7"}));
}

TEST_F(InboxTest, AFullInboxDropsLowAndReportsHigh) {
  for (int k = 0; k < 9; ++k) push({"m" + std::to_string(k), "", "", "", "", 7});
  drain();
  EXPECT_EQ(g_notices.back(), (Notice{"m8", 0, 1}));
  push({"tenth", "", "", "", "", 6});  // fills it: low items tell only then
  drain();
  EXPECT_EQ(g_notices.back(), (Notice{"tenth", 1, 1}));
  const std::size_t seen = g_notices.size();
  push({"low", "", "", "", "", 6});
  drain();
  EXPECT_EQ(g_notices.size(), seen) << "a low item is dropped silently";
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
  push({"", "http://" + std::string(30, 'x'), "", "", "", 0});  // no action: medium
  drain();
  EXPECT_EQ(listed(), (std::vector<std::string>{"h1/8", "h2/8", "m1/7", "no.text/path/7", std::string(20, 'x') + "/7",
                                                "l1/6", "l2/6"}));
}

// The record layout, and texts stored within their limits.
TEST_F(InboxTest, ItemsAreStoredInTheRecordLayout) {
  push({std::string(200, 't'), "http://h/", "sid", "20260109102030", "20260201000000", 8});
  drain();
  std::uint16_t head = 0;
  ASSERT_EQ(inbox_head_get(&head), INBOX_OK);
  std::uint32_t size = 0;
  ASSERT_EQ(pmm_record_size(INBOX_GROUP, head, &size), PMM_OK);
  Bytes rec(size);
  ASSERT_EQ(pmm_record_read(INBOX_GROUP, head, 0, static_cast<std::int32_t>(size), rec.data()), PMM_OK);
  Bytes want{0xFF, 0xFF, 1, 9, 1, 0x07, 0xEA, 10, 20, 30, 0, 1, 2, 0x07, 0xEA, 0, 0, 0, 0, 8};
  auto utf16 = [&](const std::string& s) {
    for (char c : s) want.insert(want.end(), {static_cast<std::uint8_t>(c), 0});
    want.insert(want.end(), {0, 0});
  };
  utf16("http://h/");
  utf16(std::string(160, 't'));
  utf16("sid");
  EXPECT_EQ(rec, want);
  EXPECT_EQ(rec.size(), 26u + 2 * (9 + 160 + 3));
}

TEST_F(InboxTest, ArrivalsWhileAnItemIsShownWaitAsOnePending) {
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
  ASSERT_EQ(inbox_enabled_set(0), INBOX_OK);
  push({"x", "", "", "", "", 8});
  drain();
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(g_notices.empty());
}

}  // namespace
}  // namespace pmm_test
