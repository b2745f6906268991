// The session caches in persistent memory: peer records in group 105 (gateway, certificate
// summary, session with its master secret) and connection states in group 124 (a released
// connection's record state). Record-store errors make an operation do nothing; a record that
// fails its checks is treated as absent. UI task. No function here traces a secret.
#pragma once

#include <cstdint>

struct WtlsConnection;

inline constexpr std::uint8_t WTLS_PEER_GROUP = 105;
inline constexpr std::uint8_t WTLS_STATE_GROUP = 124;
inline constexpr std::uint16_t WTLS_PEERS_MAX = 5;
inline constexpr std::uint16_t WTLS_STATES_MAX = 10;
// A peer record without certificate information stays valid this long after its creation.
inline constexpr std::uint32_t WTLS_PEER_NO_CERT_SECONDS = 604800;

// Peer-block offsets and flags.
inline constexpr std::size_t WTLS_PB_GENERATION = 0, WTLS_PB_CREATED = 4, WTLS_PB_FROM = 8, WTLS_PB_UNTIL = 12,
                             WTLS_PB_SUBJECT_CHARSET = 16, WTLS_PB_ISSUER_CHARSET = 18, WTLS_PB_SUBJECT_LENGTH = 20,
                             WTLS_PB_ISSUER_LENGTH = 21, WTLS_PB_FLAGS = 22, WTLS_PB_TWO = 23, WTLS_PB_KEY_SIZE = 24,
                             WTLS_PB_PRINT_LENGTH = 25, WTLS_PB_PRINT = 26, WTLS_PB_SESSION = 66;
inline constexpr std::uint8_t WTLS_PEER_VALID = 0x04;
inline constexpr std::uint8_t WTLS_PEER_HAS_CERT = 0x02;

// The operations of one bearer kind; a missing one means the kind does not use that cache.
struct WtlsCacheOps {
  bool (*compare)(const std::uint8_t* a, const std::uint8_t* b);
  void (*save)(WtlsConnection* c);
  bool (*restore)(WtlsConnection* c);
  void (*del)(WtlsConnection* c);
};
// The table for a bearer kind (replaceable as a whole, for tests).
const WtlsCacheOps& wtls_cache_ops(std::uint8_t bearer_kind);
void wtls_cache_ops_override(const WtlsCacheOps* ops);  // nullptr: the built-in tables

bool wtls_peer_key_equal(const std::uint8_t* a, const std::uint8_t* b);
bool wtls_peer_block_valid(const std::uint8_t* block, std::uint32_t now);

void wtls_cache_start();
bool wtls_peer_find(WtlsConnection* c);
void wtls_peer_store(WtlsConnection* c);
void wtls_peer_invalidate(WtlsConnection* c);
void wtls_state_save(WtlsConnection* c);
bool wtls_state_restore(WtlsConnection* c);
void wtls_state_delete(WtlsConnection* c);
void wtls_caches_clear();
void wtls_cache_sweep();
// Frees peer information, wiping the session it holds.
void wtls_peer_info_free(WtlsConnection* c);
