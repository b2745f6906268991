// SHA-1 (FIPS 180-1) with a three-call interface, and the hash objects through which the WTLS
// code handles digests generically. No state beyond the caller's context; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SHA1_DIGEST_BYTES = 20;
inline constexpr std::size_t SHA1_BLOCK_BYTES = 64;

struct Sha1Context {
  std::uint32_t h[5];
  std::uint32_t count_high;  // message length in bytes, high word
  std::uint32_t count_low;
  std::uint8_t block[SHA1_BLOCK_BYTES];
};

void sha1_init(Sha1Context* ctx);
void sha1_update(Sha1Context* ctx, const void* data, std::size_t length);
// Writes the digest and initialises the context again, ready for the next message.
void sha1_final(Sha1Context* ctx, std::uint8_t out[SHA1_DIGEST_BYTES]);

// The compression of one 64-byte block; update and final take it as a parameter.
using DigestCompressFn = void (*)(std::uint32_t state[5], const std::uint8_t block[SHA1_BLOCK_BYTES]);
void sha1_compress(std::uint32_t state[5], const std::uint8_t block[SHA1_BLOCK_BYTES]);
void digest_update(Sha1Context* ctx, const void* data, std::size_t length, DigestCompressFn compress);
void digest_final(Sha1Context* ctx, std::uint8_t out[SHA1_DIGEST_BYTES], DigestCompressFn compress);

// A digest's operations; each answers true.
struct HashOps {
  bool (*init)(void* ctx);
  bool (*update)(void* ctx, const void* data, std::size_t length);
  bool (*final)(void* ctx, std::uint8_t* out);
  std::size_t digest_size;
};
extern const HashOps sha1_hash_ops;

struct HashObject {
  const HashOps* ops;
  Sha1Context ctx;  // SHA-1 is the only digest
};

// A cleared object from the phone heap, freed with mem_free.
HashObject* hash_object_new();
// A new object with the same state (an intermediate digest while hashing goes on).
HashObject* hash_object_copy(const HashObject* object);
void hash_object_init(HashObject* object, const HashOps* ops);
void hash_object_update(HashObject* object, const void* data, std::size_t length);
// Finishes into out, reports the digest size, and clears the context (the operations stay).
void hash_object_final(HashObject* object, std::uint8_t* out, std::size_t* digest_length = nullptr);
