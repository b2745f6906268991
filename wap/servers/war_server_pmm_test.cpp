// The persistent browser records server over the real PMM (page files in a temporary folder):
// the read-out skips a 900-byte record and returns an 899-byte one whole, and a write session
// leaves the six groups holding exactly what was written.
#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "platform/objects/objects_test_support.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"
#include "wap/servers/war_server.h"

namespace {

using pmm_test::Bytes;
using objects_test::Probe;

// Filled by record on delivery and cleared at the start of each ask, so it holds only what the
// latest request produced.
std::vector<Bytes> g_replies;
// Copies the payload out at the size the message itself reports, so the bytes can still be
// compared after delivery is over.
void record(Probe*, Object*, std::uint8_t* payload, std::uint16_t) {
  g_replies.emplace_back(payload, payload + ComMgr_MessageSize(payload));
}

// Needs n of at least 1, since the type overwrites the first pattern byte. Different seeds give
// the records different contents, so a mix-up shows.
Bytes rec(std::uint8_t type, std::size_t n, unsigned seed) {
  Bytes b = pmm_test::pattern(n, seed);
  b[0] = type;
  return b;
}

class WarServerPmmTest : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    PmmFixture::SetUp();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    peer_ = objects_test::make_probe();
    peer_.on_receive = record;
    ComMgr_RegisterObject(&peer_.cl.head, 70, 0x50);
    ASSERT_EQ(WARServer_Initialize(0, WAR_OBJECT_ID, WAR_RESOURCE), 0);
  }
  void TearDown() override {
    // Messages still queued are delivered while the registry and router are in place; both are
    // taken down only after that.
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    PmmFixture::TearDown();
  }
  // Sends one request with transaction id 1, delivers it and the reply, then drains the store so
  // that its contents can be checked at once. An empty result means that no reply came.
  Bytes ask(std::uint8_t id, const Bytes& rest) {
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(2 + rest.size()));
    m[0] = 1;
    m[1] = id;
    if (!rest.empty()) std::memcpy(m + 2, rest.data(), rest.size());
    g_replies.clear();
    Object_Send(&war_server()->cl.head, CL_SEND_REQ, obj_word(&peer_.cl.head), obj_word(m), 0);
    ComMgr_DeliverLocalMessages();
    drain();
    return g_replies.empty() ? Bytes{} : g_replies.back();
  }
  Probe peer_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
};

TEST_F(WarServerPmmTest, ReadOutAndWriteBackOverTheStore) {
  for (const WarGroup& g : WAR_GROUP_TABLE) pmm_group_clear(g.group, nullptr);
  drain();
  // After the two id bytes a reply holds group, index, one more byte and a two-byte length; group
  // 0 with index 0xFF and length 0 marks the end.
  EXPECT_EQ(ask(1, {0}), (Bytes{1, 3, 0, 0xFF, 0, 0, 0})) << "an empty store";

  const Bytes big = rec(3, 900, 1), fits = rec(3, 899, 2), mark = rec(1, 30, 3);
  // The 900-byte record sits at the lower index of group 10, so the server must step over it to
  // reach the 899-byte one.
  ASSERT_EQ(pmm_record_write(10, 0, pmm_test::block(big), 900, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_write(10, 1, pmm_test::block(fits), 899, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_write(15, 2, pmm_test::block(mark), 30, nullptr), PMM_OK);
  drain();
  // Group 15 heads the table, so its record comes first although it was written last. The reply is
  // 7 + 30 = 37 bytes.
  Bytes r = ask(1, {0});
  ASSERT_EQ(r.size(), 7u + 30u);
  EXPECT_EQ(Bytes(r.begin() + 7, r.end()), mark);
  r = ask(5, {1});
  ASSERT_EQ(r.size(), 7u + 899u) << "the 900-byte record is skipped";
  EXPECT_EQ(r[2], 10);
  EXPECT_EQ(r[3], 1);
  EXPECT_EQ(load_be16(r.data() + 5), 899);
  EXPECT_EQ(Bytes(r.begin() + 7, r.end()), fits);
  EXPECT_EQ(ask(5, {1}), (Bytes{1, 3, 0, 0xFF, 0, 0, 0}));

  // Write back: flag 0 empties the six groups, then each record lands at its index.
  const Bytes index_rec = rec(3, 15, 4), set_rec = rec(3, 8, 5);
  // Builds group, index and length with the high byte first: index 3 with 8 bytes of data and flag
  // 2 in group 7 becomes 7, 0, 3, 2, 0, 8 and then the data.
  auto write = [&](std::uint8_t group, std::uint16_t index, std::uint8_t flag, const Bytes& data) {
    Bytes q = {group, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index), flag,
               static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    q.insert(q.end(), data.begin(), data.end());
    return ask(2, q);
  };
  EXPECT_EQ(write(6, 0, 0, index_rec), (Bytes{1, 4, 1}));
  EXPECT_EQ(write(7, 3, 2, set_rec), (Bytes{1, 4, 1}));
  // Groups 10 and 15 held records before the session and got none during it, so only the clearing
  // by flag 0 can have emptied them.
  EXPECT_TRUE(group_contents(10).empty());
  EXPECT_TRUE(group_contents(15).empty());
  EXPECT_EQ(group_contents(6), (std::map<std::uint16_t, Bytes>{{0, index_rec}}));
  EXPECT_EQ(group_contents(7), (std::map<std::uint16_t, Bytes>{{3, set_rec}}));
}

}  // namespace
