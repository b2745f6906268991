// The cache server's messages (resource 45): the HTTP loader's lookups, stores and deletions
// and their answers. Byte 0 is the transaction number, echoed in the answer; byte 1 the
// message number. The messages never leave the process: pointers and the words beside them
// are in native order, and what a pointer names is the receiver's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "browser/cache/cache_server.h"

inline constexpr std::uint8_t CACHE_RESOURCE = 45;
inline constexpr std::uint8_t CACHE_SERVER_ID = 77;

enum : std::uint8_t {
  CACHE_MSG_STORE = 0,
  CACHE_MSG_STORE_ANSWER = 1,
  CACHE_MSG_LOOKUP = 2,
  CACHE_MSG_LOOKUP_ANSWER = 3,
  CACHE_MSG_DELETE = 12,
  CACHE_MSG_DELETE_ANSWER = 13,
};

// A store: the URL, header block and body are phone-heap copies.
struct CacheStoreMessage {
  char* url;
  CacheStoreRecord record;  // headers and body point to the copies
};
// A lookup or a deletion (url null: the whole cache).
struct CacheQueryMessage {
  std::uint8_t mode;
  std::uint8_t flags;
  char* url;
};

// New ComMgr messages; null when there is no room (nothing is taken over then).
std::uint8_t* cache_msg_store(std::uint8_t transaction, const CacheStoreMessage& m);
std::uint8_t* cache_msg_query(std::uint8_t number, std::uint8_t transaction, const CacheQueryMessage& m);
std::uint8_t* cache_msg_answer(std::uint8_t number, std::uint8_t transaction, CacheAnswer a);
std::uint8_t* cache_msg_lookup_answer(std::uint8_t transaction, const CacheLookupAnswer& a);

// Readers: false for a message too short for its number.
bool cache_msg_read_store(const std::uint8_t* payload, CacheStoreMessage* out);
bool cache_msg_read_query(const std::uint8_t* payload, CacheQueryMessage* out);
bool cache_msg_read_answer(const std::uint8_t* payload, CacheAnswer* out);
bool cache_msg_read_lookup_answer(const std::uint8_t* payload, CacheLookupAnswer* out);

// A heap copy of bytes (null for none), and an 8-bit copy of a URL.
std::uint8_t* cache_heap_copy(const std::uint8_t* bytes, std::size_t length);
char* cache_heap_url(const char* url);
