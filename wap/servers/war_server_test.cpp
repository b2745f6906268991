// The persistent browser records server against an in-memory store: a peer double walks the
// six groups and writes them back, and each reply is compared with the store.
#include "wap/servers/war_server.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using objects_test::Probe;

// Records by group, then by index. The ordered inner map is what lets next find the following
// index with upper_bound.
std::map<std::uint8_t, std::map<std::uint16_t, Bytes>> g_store;
std::vector<std::uint8_t> g_cleared;
std::vector<Bytes> g_replies;

// Follows the store's contract: 0xFFFF asks for the first record, any other value for the first
// one above it, and 0xFFFF comes back when none is left. With indexes 0 and 2 the walk gives 0, 2,
// 0xFFFF.
int next(std::uint8_t g, std::uint16_t* i) {
  const auto& m = g_store[g];
  auto it = *i == 0xFFFF ? m.begin() : m.upper_bound(*i);
  *i = it == m.end() ? 0xFFFF : it->first;
  return 0;
}
// The at call throws for an index that does not exist, so a request for a missing record fails the
// test instead of creating one.
int size(std::uint8_t g, std::uint16_t i, std::uint32_t* s) {
  *s = static_cast<std::uint32_t>(g_store[g].at(i).size());
  return 0;
}
int read(std::uint8_t g, std::uint16_t i, std::uint32_t n, void* out) {
  std::memcpy(out, g_store[g].at(i).data(), n);
  return 0;
}
// Takes over the block as the real store does, so it must free it here; otherwise the heap
// comparison in TearDown would fail.
int write(std::uint8_t g, std::uint16_t i, void* d, std::uint32_t n) {
  auto* b = static_cast<std::uint8_t*>(d);
  g_store[g][i] = Bytes(b, b + n);
  os_mem_free(d);
  return 0;
}
// Logs the group as well, so a test can check both which groups were cleared and in what order.
int clear(std::uint8_t g) {
  g_store[g].clear();
  g_cleared.push_back(g);
  return 0;
}

void record(Probe*, Object*, std::uint8_t* payload, std::uint16_t) {
  g_replies.emplace_back(payload, payload + ComMgr_MessageSize(payload));
}

Bytes rec(std::uint8_t type, std::size_t n) {
  Bytes b(n, 0x5A);
  b[0] = type;
  return b;
}

class WarServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override {
    g_store.clear();
    g_cleared.clear();
    g_replies.clear();
    // Taken before the messages and objects of the test are set up, as the level the heap must be
    // back at in TearDown.
    heap_free_ = PhoneHeapBytesFree();
    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    peer_ = objects_test::make_probe();
    peer_.on_receive = record;
    ComMgr_RegisterObject(&peer_.cl.head, 70, 0x50);
    // war_store answers a reference, so the assignment below swaps the doubles in for the server;
    // the saved copy is put back in TearDown.
    saved_ = war_store();
    war_store() = WarStore{next, size, read, write, clear};
    ASSERT_EQ(WARServer_Initialize(0, WAR_OBJECT_ID, WAR_RESOURCE), 0);
  }
  void TearDown() override {
    war_store() = saved_;
    ComMgr_DeliverLocalMessages();
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    // Comes last because queued messages and captured objects hold heap blocks until the steps
    // above have let them go.
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released";
  }
  // A request of the id (1, 2 or 5) with the bytes after tid and id; answers the reply.
  Bytes ask(std::uint8_t id, const Bytes& rest, std::uint8_t tid = 7) {
    std::uint8_t* m = ComMgr_AllocMessage(2 + rest.size());
    m[0] = tid;
    m[1] = id;
    if (!rest.empty()) std::memcpy(m + 2, rest.data(), rest.size());
    // Cleared before sending, so a request that gets no answer gives an empty result and not the
    // reply to an earlier one.
    g_replies.clear();
    Object_Send(&war_server()->cl.head, CL_SEND_REQ, obj_word(&peer_.cl.head), obj_word(m), 0);
    ComMgr_DeliverLocalMessages();
    return g_replies.empty() ? Bytes{} : g_replies.back();
  }
  // Always states the true data length; the test of a short request builds its bytes by hand
  // instead.
  Bytes write_req(std::uint8_t group, std::uint16_t index, std::uint8_t flag, const Bytes& data) {
    Bytes r = {group, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index), flag,
               static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    r.insert(r.end(), data.begin(), data.end());
    return ask(2, r);
  }

  Probe peer_{};
  WarStore saved_{};
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
  std::size_t heap_free_ = 0;
};

// Both constants start with 7, the default transaction id of ask, and 3, the id of a read reply.
const Bytes kEnd = {7, 3, 0, 0xFF, 0, 0, 0};
const Bytes kRefused = {7, 3, 4, 5, 0, 0, 0};

TEST_F(WarServerTest, AReadWalksTheSixGroupsInOrderAndSkipsRecordsOf900BytesOrMore) {
  EXPECT_EQ(ask(1, {0}), kEnd) << "an empty store ends at once";
  EXPECT_EQ(ask(1, {1}), kRefused) << "a continue after the end";

  // Filled out of table order on purpose: the read must give groups 15, 7 and 10, not 7, 10 and
  // 15, and must pass over index 0 of group 7 for its size.
  g_store[7][0] = rec(3, 900);
  g_store[7][2] = rec(3, 899);
  g_store[15][4] = rec(1, 10);
  g_store[10][1] = rec(3, 3);
  g_store[99][0] = rec(3, 3);  // not one of the six
  const struct {
    std::uint8_t flag;
    std::uint8_t group, index;
    std::size_t length;
  } steps[] = {{0, 15, 4, 10}, {1, 7, 2, 899}, {1, 10, 1, 3}};
  for (const auto& s : steps) {
    // Flag 0 goes out with id 1 and starts the walk; the later steps use id 5 with flag 1 to
    // continue it.
    const Bytes r = ask(s.flag == 0 ? 1 : 5, {s.flag});
    ASSERT_EQ(r.size(), 7 + s.length);
    EXPECT_EQ(r[1], 3);
    EXPECT_EQ(r[2], s.group);
    EXPECT_EQ(r[3], s.index);
    EXPECT_EQ(r[4], 1);
    EXPECT_EQ(load_be16(r.data() + 5), s.length);
    EXPECT_EQ(Bytes(r.begin() + 7, r.end()), g_store[s.group][s.index]);
  }
  // A continue is accepted under id 1 as well as under id 5.
  EXPECT_EQ(ask(1, {1}), kEnd);
  EXPECT_EQ(ask(1, {1}), kRefused) << "the end reset the session";
  // Flag 2 sends the next and ends the session.
  ask(1, {0});
  // The record of group 10 is still unread at this point, so the refusal that follows comes from
  // the ended session and not from running out of records.
  EXPECT_EQ(ask(1, {2})[2], 7);
  EXPECT_EQ(ask(1, {1}), kRefused);
}

TEST_F(WarServerTest, AWriteSessionEmptiesTheSixGroupsFirstAndChecksEachRecord) {
  g_store[8][3] = rec(3, 4);
  g_store[99][0] = rec(3, 3);
  // The first record is refused (wrong type byte), yet the six groups are emptied.
  EXPECT_EQ(write_req(15, 0, 0, rec(3, 5)), (Bytes{7, 4, 0}));
  // The groups are cleared in table order, with 15 ahead of 6.
  EXPECT_EQ(g_cleared, (std::vector<std::uint8_t>{15, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(g_store[8].empty());
  EXPECT_EQ(g_store[99].size(), 1u) << "other groups stay";
  const struct {
    std::uint8_t group;
    std::uint16_t index;
    std::uint8_t flag;
    Bytes data;
    std::uint8_t ok;
  } rows[] = {
      {15, 2, 1, rec(1, 40), 1}, {9, 39, 1, rec(3, 899), 1}, {9, 1, 1, rec(1, 4), 0},
      {11, 0, 1, rec(3, 4), 0},  {6, 0, 2, rec(3, 15), 1},
  };
  // The refused rows fail for a type byte that does not fit group 9 and for a group outside the
  // table. The rows after them still succeed, so a refusal does not end the session.
  for (const auto& row : rows) {
    EXPECT_EQ(write_req(row.group, row.index, row.flag, row.data), (Bytes{7, 4, row.ok}));
    if (row.ok) {
      EXPECT_EQ(g_store[row.group][row.index], row.data);
    }
  }
  EXPECT_EQ(write_req(15, 3, 1, rec(1, 4)), (Bytes{7, 4, 0})) << "the session ended with flag 2";
  // A request shorter than its length field changes nothing, not even with flag 0.
  g_cleared.clear();
  // The length field says 20 but only 2 data bytes follow.
  EXPECT_EQ(ask(2, {15, 0, 0, 0, 0, 20, 1, 2}), (Bytes{7, 4, 0}));
  EXPECT_TRUE(g_cleared.empty());
  // What remains is the record that the first row stored at index 2.
  EXPECT_EQ(g_store[15].size(), 1u);
}

}  // namespace
