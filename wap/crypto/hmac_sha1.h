// HMAC with SHA-1 (RFC 2104): record MACs and the PRF. The context holds key material and is
// wiped by the final call. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wap/crypto/sha1.h"

inline constexpr std::size_t HMAC_SHA1_BYTES = SHA1_DIGEST_BYTES;

struct HmacSha1Context {
  std::uint8_t inner_key[SHA1_BLOCK_BYTES];
  std::uint8_t outer_key[SHA1_BLOCK_BYTES];
  HashObject hash;
};

void hmac_sha1_init(HmacSha1Context* ctx, const std::uint8_t* key, std::size_t key_length);
void hmac_sha1_update(HmacSha1Context* ctx, std::size_t length, const void* data);
void hmac_sha1_final(HmacSha1Context* ctx, std::uint8_t out[HMAC_SHA1_BYTES]);
