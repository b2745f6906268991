#include "wap/crypto/hmac_sha1.h"

#include <cstring>

#include "wap/crypto/secure_zero.h"

void hmac_sha1_init(HmacSha1Context* ctx, const std::uint8_t* key, std::size_t key_length) {
  std::uint8_t hashed[SHA1_DIGEST_BYTES];
  if (key_length > SHA1_BLOCK_BYTES) {
    hash_object_init(&ctx->hash, &sha1_hash_ops);
    hash_object_update(&ctx->hash, key, key_length);
    hash_object_final(&ctx->hash, hashed);
    key = hashed;
    key_length = SHA1_DIGEST_BYTES;
  }
  std::memset(ctx->inner_key, 0, sizeof ctx->inner_key);
  if (key_length != 0) std::memcpy(ctx->inner_key, key, key_length);
  for (std::size_t i = 0; i < SHA1_BLOCK_BYTES; ++i) {
    ctx->outer_key[i] = ctx->inner_key[i] ^ 0x5C;
    ctx->inner_key[i] ^= 0x36;
  }
  secure_zero(hashed, sizeof hashed);
  hash_object_init(&ctx->hash, &sha1_hash_ops);
  hash_object_update(&ctx->hash, ctx->inner_key, SHA1_BLOCK_BYTES);
}

void hmac_sha1_update(HmacSha1Context* ctx, std::size_t length, const void* data) {
  hash_object_update(&ctx->hash, data, length);
}

void hmac_sha1_final(HmacSha1Context* ctx, std::uint8_t out[HMAC_SHA1_BYTES]) {
  std::uint8_t inner[SHA1_DIGEST_BYTES];
  hash_object_final(&ctx->hash, inner);
  hash_object_init(&ctx->hash, &sha1_hash_ops);
  hash_object_update(&ctx->hash, ctx->outer_key, SHA1_BLOCK_BYTES);
  hash_object_update(&ctx->hash, inner, sizeof inner);
  hash_object_final(&ctx->hash, out);
  secure_zero(inner, sizeof inner);
  secure_zero(ctx, sizeof *ctx);
}
