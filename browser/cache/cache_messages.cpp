/*
 * Packs the cache's stores, queries and answers into ComMgr messages and unpacks them again, using
 * one set of byte offsets for both directions. The builders get zeroed messages from alloc(), and
 * the readers check the size with sized() before touching any field. Pointers travel as plain
 * values, so a message carries the address of a heap block and not its bytes. The two copy helpers
 * at the end make such blocks.
 */
#include "browser/cache/cache_messages.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"

namespace {

// The offsets depend on the pointer size. With 4-byte pointers a store has its URL at 4, lengths
// at 8 and 10, headers at 12, body at 16, times at 20, 24 and 28, lock at 32 and status at 33, 34
// bytes in all; with 8-byte pointers it is 46 bytes.
constexpr std::size_t P = sizeof(void*);
// Store: mode, http flag, then the URL and the record's fields.
constexpr std::size_t kStoreUrl = 4, kStoreHeaderLength = kStoreUrl + P, kStoreBodyLength = kStoreHeaderLength + 2,
                      kStoreHeaders = kStoreBodyLength + 2, kStoreBody = kStoreHeaders + P, kStoreRequestTime = kStoreBody + P,
                      kStoreReplyTime = kStoreRequestTime + 4, kStoreExpiry = kStoreReplyTime + 4, kStoreLock = kStoreExpiry + 4,
                      kStoreStatus = kStoreLock + 1, kStoreSize = kStoreStatus + 1;
constexpr std::size_t kQueryUrl = 4, kQuerySize = kQueryUrl + P;
// The short answer: transaction, number, result and code, one byte each.
constexpr std::size_t kAnswerSize = 4;
// The long answer, sent only when a lookup finds something. With 8-byte pointers headers are at 8,
// body at 16 and status at 24, giving 25 bytes.
constexpr std::size_t kFoundHeaderLength = 4, kFoundBodyLength = 6, kFoundHeaders = 8, kFoundBody = kFoundHeaders + P,
                      kFoundStatus = kFoundBody + P, kFoundSize = kFoundStatus + 1;

// Copies bytes because the offsets are not aligned: an 8-byte pointer sits at offset 4. The type
// of v decides how many bytes are written, so get() must name a type of the same width.
template <typename T>
void put(std::uint8_t* m, std::size_t at, T v) {
  std::memcpy(m + at, &v, sizeof v);
}
template <typename T>
T get(const std::uint8_t* m, std::size_t at) {
  T v;
  std::memcpy(&v, m + at, sizeof v);
  return v;
}

// Zeroing the message means that a byte no builder sets reads as 0.
std::uint8_t* alloc(std::size_t size, std::uint8_t number, std::uint8_t transaction) {
  std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(size));
  if (!m) return nullptr;
  std::memset(m, 0, size);
  m[0] = transaction;
  m[1] = number;
  return m;
}

// Accepts longer messages as well; only a null or too short one is refused.
bool sized(const std::uint8_t* m, std::size_t size) { return m && ComMgr_MessageSize(m) >= size; }

}  // namespace

// The lock byte is not filled in and stays 0. When this returns null, the URL, headers and body
// still belong to the caller.
std::uint8_t* cache_msg_store(std::uint8_t transaction, const CacheStoreMessage& s) {
  std::uint8_t* m = alloc(kStoreSize, CACHE_MSG_STORE, transaction);
  if (!m) return nullptr;
  const CacheStoreRecord& r = s.record;
  m[2] = r.mode;
  m[3] = r.http_flag;
  put(m, kStoreUrl, s.url);
  put(m, kStoreHeaderLength, r.header_length);
  put(m, kStoreBodyLength, r.body_length);
  put(m, kStoreHeaders, r.headers);
  put(m, kStoreBody, r.body);
  put(m, kStoreRequestTime, r.request_time);
  put(m, kStoreReplyTime, r.reply_time);
  put(m, kStoreExpiry, r.expiry);
  m[kStoreStatus] = r.status;
  return m;
}

// Hands out the pointers found in the message without copying what they name. On false, out is
// left as it was.
bool cache_msg_read_store(const std::uint8_t* m, CacheStoreMessage* out) {
  if (!sized(m, kStoreSize)) return false;
  CacheStoreRecord& r = out->record;
  r.mode = m[2];
  r.http_flag = m[3];
  out->url = get<char*>(m, kStoreUrl);
  r.header_length = get<std::uint16_t>(m, kStoreHeaderLength);
  r.body_length = get<std::uint16_t>(m, kStoreBodyLength);
  r.headers = get<const std::uint8_t*>(m, kStoreHeaders);
  r.body = get<const std::uint8_t*>(m, kStoreBody);
  r.request_time = get<std::uint32_t>(m, kStoreRequestTime);
  r.reply_time = get<std::uint32_t>(m, kStoreReplyTime);
  r.expiry = get<std::uint32_t>(m, kStoreExpiry);
  r.status = m[kStoreStatus];
  return true;
}

// Lookups and deletions share this layout; only the number tells them apart.
std::uint8_t* cache_msg_query(std::uint8_t number, std::uint8_t transaction, const CacheQueryMessage& q) {
  std::uint8_t* m = alloc(kQuerySize, number, transaction);
  if (!m) return nullptr;
  m[2] = q.mode;
  m[3] = q.flags;
  put(m, kQueryUrl, q.url);
  return m;
}

bool cache_msg_read_query(const std::uint8_t* m, CacheQueryMessage* out) {
  if (!sized(m, kQuerySize)) return false;
  out->mode = m[2];
  out->flags = m[3];
  out->url = get<char*>(m, kQueryUrl);
  return true;
}

std::uint8_t* cache_msg_answer(std::uint8_t number, std::uint8_t transaction, CacheAnswer a) {
  std::uint8_t* m = alloc(kAnswerSize, number, transaction);
  if (!m) return nullptr;
  m[2] = a.result;
  // A code counts only with a failure, so success is sent with 0 whatever the caller passed.
  m[3] = a.result == CACHE_DONE ? 0 : a.code;
  return m;
}

bool cache_msg_read_answer(const std::uint8_t* m, CacheAnswer* out) {
  if (!sized(m, kAnswerSize)) return false;
  *out = CacheAnswer{m[2], m[3]};
  return true;
}

std::uint8_t* cache_msg_lookup_answer(std::uint8_t transaction, const CacheLookupAnswer& a) {
  // A failed lookup goes out in the short form, so a receiver must look at the result before it
  // expects lengths and pointers.
  if (a.result != CACHE_DONE) return cache_msg_answer(CACHE_MSG_LOOKUP_ANSWER, transaction, {a.result, a.code});
  std::uint8_t* m = alloc(kFoundSize, CACHE_MSG_LOOKUP_ANSWER, transaction);
  if (!m) return nullptr;
  m[2] = CACHE_DONE;
  put(m, kFoundHeaderLength, a.header_length);
  put(m, kFoundBodyLength, a.body_length);
  put(m, kFoundHeaders, a.headers);
  put(m, kFoundBody, a.body);
  m[kFoundStatus] = a.status;
  return m;
}

// Starts from a not-found answer, so out is usable even when this returns false. A result other
// than CACHE_DONE is reported as CACHE_FAILED with the sender's code.
bool cache_msg_read_lookup_answer(const std::uint8_t* m, CacheLookupAnswer* out) {
  *out = CacheLookupAnswer{CACHE_FAILED, CACHE_ERR_NOT_FOUND, 0, 0, nullptr, nullptr, 0};
  if (!sized(m, kAnswerSize)) return false;
  if (m[2] != CACHE_DONE) {
    out->code = m[3];
    return true;
  }
  // A message that claims success must have the long form: one of 4 bytes with CACHE_DONE returns
  // false.
  if (!sized(m, kFoundSize)) return false;
  out->result = CACHE_DONE;
  out->code = 0;
  out->header_length = get<std::uint16_t>(m, kFoundHeaderLength);
  out->body_length = get<std::uint16_t>(m, kFoundBodyLength);
  out->headers = get<std::uint8_t*>(m, kFoundHeaders);
  out->body = get<std::uint8_t*>(m, kFoundBody);
  out->status = m[kFoundStatus];
  return true;
}

std::uint8_t* cache_heap_copy(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes || length == 0) return nullptr;
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(static_cast<std::uint32_t>(length)));
  // Null here means no room, which a caller cannot tell from the null for empty input.
  if (p) std::memcpy(p, bytes, length);
  return p;
}

char* cache_heap_url(const char* url) {
  if (!url) return nullptr;
  // Includes the closing zero: "abc" takes 4 bytes.
  const std::size_t n = std::strlen(url) + 1;
  auto* p = static_cast<char*>(os_mem_alloc(static_cast<std::uint32_t>(n)));
  if (p) std::memcpy(p, url, n);
  return p;
}
