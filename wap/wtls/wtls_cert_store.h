// The trusted-certificate store in persistent group 106, and the certificate requests of
// the Certificates application (decode, store, list, read, delete) as functions that fill
// the answer's record. The WTLS layer entity serves the primitives through
// wtls_certstore_ops. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pmm/pmm_groups.h"
#include "wap/primitives/layer_primitives.h"
#include "wap/wtls/wtls_cert.h"

inline constexpr std::uint8_t WTLS_CERT_GROUP = 106;
// Record: key-id length (16 bits, 4), certificate length (16 bits), key id, the certificate;
// numbers least significant byte first.
inline constexpr std::size_t WTLS_CERT_KEY_ID_BYTES = 4;
inline constexpr std::size_t WTLS_CERT_RECORD_HEADER = 4 + WTLS_CERT_KEY_ID_BYTES;

// The message ids of the requests and answers are the layer primitives'.

// The two bytes of a failure answer: {reason, 66}.
inline constexpr std::uint8_t WTLS_CERT_FAIL_UNDECODABLE = 72;
inline constexpr std::uint8_t WTLS_CERT_FAIL_STORE_FULL = 76;
inline constexpr std::uint8_t WTLS_CERT_FAIL_STORE_ERROR = 71;  // any other record-store error
inline constexpr std::uint8_t WTLS_CERT_FAIL_SECOND = 66;

// The first 4 bytes of the SHA-1 digest of the identifier's text name (of the empty string
// when it is not a text identifier).
void wtls_cert_key_id(const WtlsIdentifier* id, std::uint8_t out[WTLS_CERT_KEY_ID_BYTES]);

// Calls fn for every readable, well-formed record in store order with its certificate bytes
// (valid during the call) until fn answers true. Malformed records are skipped. PMM_OK, or
// the record store's error.
using WtlsCertVisitFn = bool (*)(void* user, std::uint16_t index, const std::uint8_t key_id[WTLS_CERT_KEY_ID_BYTES],
                                 const std::uint8_t* cert, std::size_t cert_length);
PmmResult wtls_certstore_walk(WtlsCertVisitFn fn, void* user);

// Called after the trusted set changed (a store or a delete): the session caches are cleared.
void wtls_certstore_trust_hook_set(void (*hook)());

// The answer of 62 (63) and of 70 (71, where `stored` is not sent).
struct WtlsCertInfo {
  std::uint16_t subject_charset;
  std::uint32_t not_before;
  std::uint32_t not_after;
  std::uint8_t stored;
  std::uint8_t subject_length;
  std::uint8_t subject[255];
  std::uint8_t fingerprint_length;
  char fingerprint[WTLS_FINGERPRINT_CHARS];
};

// One entry of the list answer (69), 260 bytes.
struct WtlsCertListEntry {
  std::uint16_t index;
  std::uint16_t subject_charset;
  std::uint8_t name_length;
  std::uint8_t name[255];
};
static_assert(sizeof(WtlsCertListEntry) == 260);

// Each answers the id of the answer message. The certificate bytes stay the caller's.
std::uint8_t wtls_cert_info_request(const std::uint8_t* bytes, std::uint16_t length, WtlsCertInfo* info,
                                    std::uint8_t fail[2]);
std::uint8_t wtls_cert_store_request(const std::uint8_t* bytes, std::uint16_t length, std::uint8_t fail[2]);
// *entries is a new phone-heap array the requester frees (null when *count is 0).
std::uint8_t wtls_cert_list_request(std::uint8_t* count, WtlsCertListEntry** entries);
std::uint8_t wtls_cert_read_request(std::uint16_t index, WtlsCertInfo* info);
std::uint8_t wtls_cert_delete_request(std::uint16_t index);
// Factory reset: the group is cleared.
void wtls_cert_store_clear();

struct WtlsCertStoreOps {
  std::uint8_t (*decode)(const std::uint8_t* bytes, std::uint16_t length, WtlsCertInfo* info, std::uint8_t fail[2]);
  std::uint8_t (*store)(const std::uint8_t* bytes, std::uint16_t length, std::uint8_t fail[2]);
  std::uint8_t (*list)(std::uint8_t* count, WtlsCertListEntry** entries);
  std::uint8_t (*read)(std::uint16_t index, WtlsCertInfo* info);
  std::uint8_t (*remove)(std::uint16_t index);
  void (*clear)();
};
extern const WtlsCertStoreOps wtls_certstore_ops;
