// The session caches on the PMM's record store: which peer record a store replaces, which
// connection state a save replaces, and what an invalidation sweeps away.
#include "wap/wtls/wtls_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_handshake.h"
#include "wap/wtls/wtls_server.h"
#include "wap/wtls/wtls_session.h"

namespace {

std::int32_t g_clock = 0;

class WtlsCache : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    saved_ = wtls_random_sources();
    g_clock = 0;
    wtls_random_sources().rtc_time_get = [] { return g_clock; };
    wtls_session_numbers_start();
  }
  void TearDown() override {
    for (auto& c : connections_) {
      wtls_peer_info_free(c.get());
      wtls_context_free(c->security);
    }
    connections_.clear();
    wtls_random_sources() = saved_;
    PmmFixture::TearDown();
  }

  // A connection to 10.0.0.<host>:9203 whose session has the given id byte.
  WtlsConnection* connection(std::uint8_t host, std::uint16_t local_port = 49998) {
    auto c = std::make_unique<WtlsConnection>();
    c->security = wtls_context_new();
    WtlsSession* s = c->security->session;
    s->bulk_cipher = 3;
    s->mac_algorithm = 2;
    s->session_id_length = 8;
    std::memset(s->session_id, host, 8);
    std::memset(s->master_secret, 0x40 + host, WTLS_MASTER_SECRET_BYTES);
    c->peer.local_port = local_port;
    c->peer.peer_port = 9203;
    c->peer.key[WTLS_KEY_BEARER] = WAP_BEARER_CSD;
    c->peer.key[WTLS_KEY_ADDRESS_KIND] = 1;
    c->peer.key[WTLS_KEY_ADDRESS_LENGTH] = 4;
    const std::uint8_t a[4] = {10, 0, 0, host};
    std::memcpy(c->peer.key + WTLS_KEY_ADDRESS, a, 4);
    connections_.push_back(std::move(c));
    return connections_.back().get();
  }
  void give_info(WtlsConnection* c) {
    auto* info = static_cast<WtlsPeerInfo*>(os_mem_alloc(sizeof(WtlsPeerInfo)));
    std::memset(info, 0, sizeof *info);
    store_le32(info->block + WTLS_PB_CREATED, wtls_time_now());
    c->peer.info = info;
  }
  void store(WtlsConnection* c) {
    give_info(c);
    wtls_peer_store(c);
    drain();
  }
  // Whether a fresh connection to the host finds a valid peer record.
  bool found(std::uint8_t host) {
    WtlsConnection* c = connection(host);
    return wtls_peer_find(c);
  }
  static std::uint16_t count(std::uint8_t group) {
    std::uint16_t n = 0;
    return pmm_record_count(group, &n) == PMM_OK ? n : 0xFFFF;
  }

  std::vector<std::unique_ptr<WtlsConnection>> connections_;
  WtlsRandomSources saved_{};
};

TEST_F(WtlsCache, TheSixthPeerReplacesTheOldest) {
  for (std::uint8_t host = 1; host <= 6; ++host) {
    g_clock = host * 10;
    store(connection(host));
  }
  EXPECT_EQ(count(WTLS_PEER_GROUP), WTLS_PEERS_MAX);
  EXPECT_FALSE(found(1)) << "the oldest went";
  for (std::uint8_t host = 2; host <= 6; ++host) EXPECT_TRUE(found(host)) << int(host);
}

TEST_F(WtlsCache, AnInvalidRecordIsReusedBeforeTheGroupIsFull) {
  WtlsConnection* first = connection(1);
  store(first);
  g_clock = 10;
  store(connection(2));
  wtls_peer_invalidate(first);
  drain();
  g_clock = 20;
  store(connection(3));
  EXPECT_EQ(count(WTLS_PEER_GROUP), 2u);
  EXPECT_FALSE(found(1));
  EXPECT_TRUE(found(2));
  EXPECT_TRUE(found(3));
}

TEST_F(WtlsCache, TheFoundSessionCarriesTheStoredSecret) {
  store(connection(7));
  WtlsConnection* c = connection(7);
  ASSERT_TRUE(wtls_peer_find(c));
  const WtlsSession* s = c->security->session;
  EXPECT_EQ(s->session_id_length, 8);
  EXPECT_EQ(s->session_id[0], 7);
  EXPECT_EQ(s->master_secret[0], 0x47);
  EXPECT_FALSE(found(8)) << "another address";
}

TEST_F(WtlsCache, TheEleventhStateReplacesTheEarliestAndInvalidationSweeps) {
  WtlsConnection* owner = connection(1);
  store(owner);
  ASSERT_NE(owner->peer.peer_index, WTLS_NO_INDEX);
  for (std::uint16_t i = 0; i < 11; ++i) {
    g_clock = 100 + i;
    WtlsConnection* c = connection(1, static_cast<std::uint16_t>(50000 + i));
    c->peer.peer_index = owner->peer.peer_index;
    c->peer.generation = owner->peer.generation;
    wtls_state_save(c);
    drain();
  }
  EXPECT_EQ(count(WTLS_STATE_GROUP), WTLS_STATES_MAX);
  auto restorable = [&](std::uint16_t port) {
    WtlsConnection* c = connection(1, port);
    c->peer.peer_index = owner->peer.peer_index;
    c->peer.generation = owner->peer.generation;
    return wtls_state_restore(c);
  };
  EXPECT_FALSE(restorable(50000)) << "the earliest was replaced";
  EXPECT_TRUE(restorable(50010));
  EXPECT_TRUE(restorable(50001));

  wtls_peer_invalidate(owner);
  drain();
  EXPECT_EQ(count(WTLS_STATE_GROUP), 0u) << "states of the old generation are swept away";
}

TEST_F(WtlsCache, ThePagesHoldingTheSecretsAreTheOwnersAlone) {
  store(connection(9));
  ASSERT_TRUE(flash_pages_save());
  namespace fs = std::filesystem;
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(e.status().permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << e.path();
  }
  EXPECT_GT(files, 0);
}

TEST_F(WtlsCache, PeerKeysAndValidity) {
  std::uint8_t a[WTLS_PEER_KEY_BYTES] = {8, 1, 4, 10, 0, 0, 1};
  std::uint8_t b[WTLS_PEER_KEY_BYTES] = {8, 1, 4, 10, 0, 0, 1};
  b[10] = 0x55;  // past the address length
  EXPECT_TRUE(wtls_peer_key_equal(a, b));
  b[6] = 2;
  EXPECT_FALSE(wtls_peer_key_equal(a, b));
  std::uint8_t block[WTLS_PEER_BLOCK_BYTES] = {};
  block[WTLS_PB_FLAGS] = WTLS_PEER_VALID;
  store_le32(block + WTLS_PB_CREATED, 1000);
  EXPECT_TRUE(wtls_peer_block_valid(block, 1000));
  store_le32(block + WTLS_PB_CREATED, 1000 + WTLS_PEER_NO_CERT_SECONDS);
  EXPECT_FALSE(wtls_peer_block_valid(block, 1000)) << "created a week or more after now";
  block[WTLS_PB_FLAGS] = 0;
  EXPECT_FALSE(wtls_peer_block_valid(block, 1000 + WTLS_PEER_NO_CERT_SECONDS)) << "not marked valid";
  block[WTLS_PB_FLAGS] = WTLS_PEER_VALID;
  block[WTLS_PB_FLAGS] |= WTLS_PEER_HAS_CERT;
  store_le32(block + WTLS_PB_FROM, 500);
  store_le32(block + WTLS_PB_UNTIL, 900);
  EXPECT_TRUE(wtls_peer_block_valid(block, 900));
  EXPECT_FALSE(wtls_peer_block_valid(block, 901));
  EXPECT_FALSE(wtls_peer_block_valid(block, 499));
}

}  // namespace
