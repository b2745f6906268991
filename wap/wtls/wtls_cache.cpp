#include "wap/wtls/wtls_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"
#include "wap/crypto/secure_zero.h"
#include "wap/wtls/wtls_handshake.h"
#include "wap/wtls/wtls_server.h"
#include "wap/wtls/wtls_session.h"

namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPeerFixed = WTLS_PEER_BLOCK_BYTES + WTLS_PEER_KEY_BYTES;
constexpr std::size_t kPeerTail = 3;
constexpr std::size_t kPeerRecordMax = kPeerFixed + 2 * kNameMax + kPeerTail;
constexpr std::size_t kEmptyPeerRecord = WTLS_PEER_BLOCK_BYTES + 31;

const WtlsCacheOps* g_override = nullptr;

bool bearer_compare(const std::uint8_t* a, const std::uint8_t* b) { return wtls_peer_key_equal(a, b); }

// UDP over a data call keeps both caches; SMS and USSD keep none; any other kind resumes
// sessions but keeps no connection state.
constexpr WtlsCacheOps kUdp = {bearer_compare, wtls_state_save, wtls_state_restore, wtls_state_delete};
constexpr WtlsCacheOps kNone = {nullptr, nullptr, nullptr, nullptr};
constexpr WtlsCacheOps kCompareOnly = {bearer_compare, nullptr, nullptr, nullptr};

void free_record(void* p, std::size_t n) {
  secure_zero(p, n);
  os_mem_free(p);
}

// The whole peer record at index into buf (kPeerRecordMax bytes); its length, 0 when it is
// unreadable or malformed.
std::size_t read_peer(std::uint16_t index, std::uint8_t* buf) {
  std::uint32_t size = 0;
  if (pmm_record_size(WTLS_PEER_GROUP, index, &size) != PMM_OK || size < kPeerFixed || size > kPeerRecordMax) return 0;
  if (pmm_record_read(WTLS_PEER_GROUP, index, 0, PMM_TO_END, buf) != PMM_OK) return 0;
  const std::size_t names = buf[WTLS_PB_SUBJECT_LENGTH] + buf[WTLS_PB_ISSUER_LENGTH];
  if (buf[WTLS_PB_FLAGS] & WTLS_PEER_VALID) {
    if (size != kPeerFixed + names + kPeerTail) return 0;
  }
  return size;
}

bool peer_generation(std::uint16_t index, std::uint32_t* generation) {
  std::uint8_t g[4];
  if (pmm_record_read(WTLS_PEER_GROUP, index, WTLS_PB_GENERATION, 4, g) != PMM_OK) return false;
  *generation = load_le32(g);
  return true;
}

bool peer_still_ours(const WtlsConnection* c) {
  std::uint32_t g = 0;
  return c->peer.peer_index != WTLS_NO_INDEX && peer_generation(c->peer.peer_index, &g) && g == c->peer.generation;
}

bool state_matches(const std::uint8_t* rec, std::size_t n, const WtlsConnection* c) {
  WtlsStateKey k{};
  return wtls_state_record_key(rec, n, &k) && k.peer_index == c->peer.peer_index &&
         k.local_port == c->peer.local_port && k.peer_port == c->peer.peer_port &&
         k.peer_generation == c->peer.generation;
}

bool read_state(std::uint16_t index, std::uint8_t rec[WTLS_STATE_RECORD_BYTES]) {
  std::uint32_t size = 0;
  return pmm_record_size(WTLS_STATE_GROUP, index, &size) == PMM_OK && size == WTLS_STATE_RECORD_BYTES &&
         pmm_record_read(WTLS_STATE_GROUP, index, 0, PMM_TO_END, rec) == PMM_OK;
}

}  // namespace

const WtlsCacheOps& wtls_cache_ops(std::uint8_t bearer_kind) {
  if (g_override != nullptr) return *g_override;
  if (bearer_kind == WAP_BEARER_CSD) return kUdp;
  if (bearer_kind == WAP_BEARER_SMS || bearer_kind == WAP_BEARER_USSD || bearer_kind == 4) return kNone;
  return kCompareOnly;
}
void wtls_cache_ops_override(const WtlsCacheOps* ops) { g_override = ops; }

bool wtls_peer_key_equal(const std::uint8_t* a, const std::uint8_t* b) {
  if (a[WTLS_KEY_BEARER] != b[WTLS_KEY_BEARER] || a[WTLS_KEY_ADDRESS_KIND] != b[WTLS_KEY_ADDRESS_KIND] ||
      a[WTLS_KEY_RESERVED] != b[WTLS_KEY_RESERVED]) {
    return false;
  }
  const std::size_t n = std::min<std::size_t>(a[WTLS_KEY_ADDRESS_LENGTH], MSG_PEER_ADDRESS_CAP);
  if (std::memcmp(a + WTLS_KEY_ADDRESS, b + WTLS_KEY_ADDRESS, n) != 0) return false;
  const std::size_t m = std::min<std::size_t>(a[WTLS_KEY_CENTRE] + 1u, MSG_GSM_ADDRESS_BYTES);
  return std::memcmp(a + WTLS_KEY_CENTRE, b + WTLS_KEY_CENTRE, m) == 0;
}

bool wtls_peer_block_valid(const std::uint8_t* block, std::uint32_t now) {
  const std::uint8_t flags = block[WTLS_PB_FLAGS];
  if (!(flags & WTLS_PEER_VALID)) return false;
  if (flags & WTLS_PEER_HAS_CERT) return load_le32(block + WTLS_PB_FROM) <= now && now <= load_le32(block + WTLS_PB_UNTIL);
  return static_cast<std::uint64_t>(load_le32(block + WTLS_PB_CREATED)) <
         static_cast<std::uint64_t>(now) + WTLS_PEER_NO_CERT_SECONDS;
}

void wtls_cache_start() {
  wtls_session_numbers_start();
  wtls_cache_sweep();
}

void wtls_caches_clear() {
  pmm_group_clear(WTLS_STATE_GROUP, nullptr);
  pmm_group_clear(WTLS_PEER_GROUP, nullptr);
}

void wtls_cache_sweep() {
  std::uint16_t count = 0;
  if (pmm_record_count(WTLS_STATE_GROUP, &count) != PMM_OK) {
    wtls_caches_clear();
    return;
  }
  std::vector<std::uint16_t> doomed;
  std::uint16_t i = PMM_NO_INDEX;
  std::uint8_t rec[WTLS_STATE_RECORD_BYTES];
  while (pmm_record_next(WTLS_STATE_GROUP, &i) == PMM_OK && i != PMM_NO_INDEX) {
    WtlsStateKey k{};
    std::uint32_t g = 0;
    if (!read_state(i, rec) || !wtls_state_record_key(rec, sizeof rec, &k) || !peer_generation(k.peer_index, &g) ||
        g != k.peer_generation) {
      doomed.push_back(i);
    }
  }
  secure_zero(rec, sizeof rec);
  for (std::uint16_t d : doomed) pmm_record_delete(WTLS_STATE_GROUP, d, nullptr);
}

void wtls_peer_info_free(WtlsConnection* c) {
  if (c->peer.info == nullptr) return;
  free_record(c->peer.info, sizeof *c->peer.info);
  c->peer.info = nullptr;
}

bool wtls_peer_find(WtlsConnection* c) {
  const WtlsCacheOps& ops = wtls_cache_ops(c->peer.key[WTLS_KEY_BEARER]);
  if (ops.compare == nullptr || c->security == nullptr) return false;
  auto* buf = static_cast<std::uint8_t*>(os_mem_alloc(kPeerRecordMax));
  bool found = false;
  const std::uint32_t now = wtls_time_now();
  std::uint16_t i = PMM_NO_INDEX;
  while (!found && pmm_record_next(WTLS_PEER_GROUP, &i) == PMM_OK && i != PMM_NO_INDEX) {
    const std::size_t n = read_peer(i, buf);
    if (n == 0 || !ops.compare(c->peer.key, buf + WTLS_PEER_BLOCK_BYTES)) continue;
    c->peer.peer_index = i;
    if (!wtls_peer_block_valid(buf, now)) continue;
    const std::uint16_t number = wtls_session_number_next();
    if (!wtls_session_import_numbered(number, buf + WTLS_PB_SESSION) || !wtls_session_attach(c->security, number)) {
      continue;
    }
    c->peer.generation = load_le32(buf + WTLS_PB_GENERATION);
    found = true;
  }
  if (!found) c->peer.peer_index = WTLS_NO_INDEX;
  free_record(buf, kPeerRecordMax);
  return found;
}

void wtls_peer_store(WtlsConnection* c) {
  WtlsPeerInfo* info = c->peer.info;
  if (info == nullptr || c->security == nullptr || c->security->session == nullptr) return;
  WtlsSession* s = c->security->session;
  if (s->number == 0) {
    const std::uint16_t number = wtls_session_number_next();
    if (wtls_session_register(s, number)) s->number = number;
  }
  wtls_session_export(s, info->block + WTLS_PB_SESSION);

  std::uint16_t index = WTLS_NO_INDEX;
  std::uint32_t old_generation = 0;
  if (peer_still_ours(c)) {
    index = c->peer.peer_index;
    old_generation = c->peer.generation;
  } else {
    auto* buf = static_cast<std::uint8_t*>(os_mem_alloc(kPeerRecordMax));
    std::uint16_t kept = WTLS_NO_INDEX, count = 0;
    std::uint32_t kept_time = 0, kept_generation = 0;
    bool reuse = false;
    const std::uint32_t now = wtls_time_now();
    std::uint16_t i = PMM_NO_INDEX;
    while (pmm_record_next(WTLS_PEER_GROUP, &i) == PMM_OK && i != PMM_NO_INDEX) {
      ++count;
      const std::size_t n = read_peer(i, buf);
      const std::uint32_t created = n ? load_le32(buf + WTLS_PB_CREATED) : 0;
      if (kept == WTLS_NO_INDEX || created <= kept_time) {
        kept = i;
        kept_time = created;
        kept_generation = n ? load_le32(buf + WTLS_PB_GENERATION) : 0;
        if (n == 0 || !wtls_peer_block_valid(buf, now)) {
          reuse = true;
          break;
        }
      }
    }
    free_record(buf, kPeerRecordMax);
    if (reuse || count >= WTLS_PEERS_MAX) {
      index = kept;
      old_generation = kept_generation;
    }
  }

  info->block[WTLS_PB_FLAGS] |= WTLS_PEER_VALID;
  const std::uint32_t generation = old_generation + 1;
  store_le32(info->block + WTLS_PB_GENERATION, generation);
  const std::size_t ls = info->block[WTLS_PB_SUBJECT_LENGTH], li = info->block[WTLS_PB_ISSUER_LENGTH];
  const std::size_t n = kPeerFixed + ls + li + kPeerTail;
  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(n));
  std::memcpy(rec, info->block, WTLS_PEER_BLOCK_BYTES);
  std::memcpy(rec + WTLS_PEER_BLOCK_BYTES, c->peer.key, WTLS_PEER_KEY_BYTES);
  std::memcpy(rec + kPeerFixed, info->subject, ls);
  std::memcpy(rec + kPeerFixed + ls, info->issuer, li);
  std::memset(rec + kPeerFixed + ls + li, 0, kPeerTail);
  // The store takes the block and frees it; its copy of the master secret is the record's own.
  if (index == WTLS_NO_INDEX) {
    std::uint16_t added = WTLS_NO_INDEX;
    if (pmm_record_add(WTLS_PEER_GROUP, rec, static_cast<std::uint32_t>(n), &added, nullptr) == PMM_OK) {
      c->peer.peer_index = added;
      c->peer.generation = generation;
    }
    return;
  }
  if (pmm_record_write(WTLS_PEER_GROUP, index, rec, static_cast<std::uint32_t>(n), nullptr) == PMM_OK) {
    c->peer.peer_index = index;
    c->peer.generation = generation;
  }
  wtls_cache_sweep();
}

void wtls_peer_invalidate(WtlsConnection* c) {
  if (peer_still_ours(c)) {
    auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(kEmptyPeerRecord));
    std::memset(rec, 0, kEmptyPeerRecord);
    store_le32(rec + WTLS_PB_GENERATION, c->peer.generation + 1);
    store_le16(rec + WTLS_PB_SUBJECT_CHARSET, 4);
    store_le16(rec + WTLS_PB_ISSUER_CHARSET, 4);
    pmm_record_write(WTLS_PEER_GROUP, c->peer.peer_index, rec, kEmptyPeerRecord, nullptr);
    wtls_peer_info_free(c);
    c->peer.peer_index = WTLS_NO_INDEX;
    c->peer.state_index = WTLS_NO_INDEX;
    wtls_cache_sweep();
    return;
  }
  wtls_peer_info_free(c);
  c->peer.peer_index = WTLS_NO_INDEX;
  c->peer.state_index = WTLS_NO_INDEX;
}

void wtls_state_save(WtlsConnection* c) {
  if (c->security == nullptr || !peer_still_ours(c)) return;
  WtlsStateKey key{wtls_time_now(), c->peer.local_port, c->peer.peer_port, c->peer.generation, c->peer.peer_index};
  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(WTLS_STATE_RECORD_BYTES));
  wtls_state_record_build(c->security, key, rec);
  std::uint8_t old[WTLS_STATE_RECORD_BYTES];
  std::uint16_t index = WTLS_NO_INDEX;
  if (c->peer.state_index != WTLS_NO_INDEX && read_state(c->peer.state_index, old) && state_matches(old, sizeof old, c)) {
    index = c->peer.state_index;
  } else {
    std::uint16_t count = 0;
    if (pmm_record_count(WTLS_STATE_GROUP, &count) == PMM_OK && count >= WTLS_STATES_MAX) {
      std::uint32_t oldest = 0;
      std::uint16_t i = PMM_NO_INDEX;
      while (pmm_record_next(WTLS_STATE_GROUP, &i) == PMM_OK && i != PMM_NO_INDEX) {
        WtlsStateKey k{};
        if (!read_state(i, old) || !wtls_state_record_key(old, sizeof old, &k)) {
          index = i;
          break;
        }
        if (index == WTLS_NO_INDEX || k.time_stored < oldest) {
          index = i;
          oldest = k.time_stored;
        }
      }
    }
  }
  secure_zero(old, sizeof old);
  if (index == WTLS_NO_INDEX) {
    std::uint16_t added = WTLS_NO_INDEX;
    if (pmm_record_add(WTLS_STATE_GROUP, rec, WTLS_STATE_RECORD_BYTES, &added, nullptr) == PMM_OK) {
      c->peer.state_index = added;
    }
    return;
  }
  if (pmm_record_write(WTLS_STATE_GROUP, index, rec, WTLS_STATE_RECORD_BYTES, nullptr) == PMM_OK) {
    c->peer.state_index = index;
  }
}

bool wtls_state_restore(WtlsConnection* c) {
  if (c->security == nullptr || c->peer.peer_index == WTLS_NO_INDEX) return false;
  std::uint8_t rec[WTLS_STATE_RECORD_BYTES];
  bool restored = false;
  std::uint16_t i = PMM_NO_INDEX;
  while (!restored && pmm_record_next(WTLS_STATE_GROUP, &i) == PMM_OK && i != PMM_NO_INDEX) {
    if (!read_state(i, rec) || !state_matches(rec, sizeof rec, c)) continue;
    if (wtls_state_record_restore(c->security, rec, sizeof rec)) {
      c->peer.state_index = i;
      restored = true;
    }
  }
  secure_zero(rec, sizeof rec);
  return restored;
}

void wtls_state_delete(WtlsConnection* c) {
  if (c->peer.state_index == WTLS_NO_INDEX) return;
  std::uint8_t rec[WTLS_STATE_RECORD_BYTES];
  if (peer_still_ours(c) && read_state(c->peer.state_index, rec) && state_matches(rec, sizeof rec, c)) {
    pmm_record_delete(WTLS_STATE_GROUP, c->peer.state_index, nullptr);
  }
  secure_zero(rec, sizeof rec);
  c->peer.state_index = WTLS_NO_INDEX;
}
