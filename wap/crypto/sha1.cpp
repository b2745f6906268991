#include "wap/crypto/sha1.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "wap/crypto/be32_words.h"
#include "wap/crypto/secure_zero.h"

namespace {

inline std::uint32_t rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void sha1_init(Sha1Context* ctx) {
  ctx->h[0] = 0x67452301u;
  ctx->h[1] = 0xEFCDAB89u;
  ctx->h[2] = 0x98BADCFEu;
  ctx->h[3] = 0x10325476u;
  ctx->h[4] = 0xC3D2E1F0u;
  ctx->count_high = 0;
  ctx->count_low = 0;
  std::memset(ctx->block, 0, sizeof ctx->block);
}

// The eighty rounds are written out: W is kept as a ring of sixteen words.
#define SHA1_W(t) (w[(t) & 15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define SHA1_F0(b, c, d) (((b) & (c)) | (~(b) & (d)))
#define SHA1_F1(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F2(b, c, d) (((b) & (c)) | ((b) & (d)) | ((c) & (d)))
#define SHA1_R(a, b, c, d, e, f, k, wt) \
  do {                                  \
    e += rol(a, 5) + f(b, c, d) + (k) + (wt); \
    b = rol(b, 30);                     \
  } while (0)
#define SHA1_R0(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_F0, 0x5A827999u, w[t])
#define SHA1_R0X(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_F0, 0x5A827999u, SHA1_W(t))
#define SHA1_R1(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_F1, 0x6ED9EBA1u, SHA1_W(t))
#define SHA1_R2(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_F2, 0x8F1BBCDCu, SHA1_W(t))
#define SHA1_R3(a, b, c, d, e, t) SHA1_R(a, b, c, d, e, SHA1_F1, 0xCA62C1D6u, SHA1_W(t))
#define SHA1_FIVE(R, t)          \
  R(a, b, c, d, e, (t));         \
  R(e, a, b, c, d, (t) + 1);     \
  R(d, e, a, b, c, (t) + 2);     \
  R(c, d, e, a, b, (t) + 3);     \
  R(b, c, d, e, a, (t) + 4)

void sha1_compress(std::uint32_t state[5], const std::uint8_t block[SHA1_BLOCK_BYTES]) {
  std::uint32_t w[16];
  be32_load_words(w, 16, block);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  SHA1_FIVE(SHA1_R0, 0);
  SHA1_FIVE(SHA1_R0, 5);
  SHA1_FIVE(SHA1_R0, 10);
  SHA1_R0(a, b, c, d, e, 15);
  SHA1_R0X(e, a, b, c, d, 16);
  SHA1_R0X(d, e, a, b, c, 17);
  SHA1_R0X(c, d, e, a, b, 18);
  SHA1_R0X(b, c, d, e, a, 19);
  SHA1_FIVE(SHA1_R1, 20);
  SHA1_FIVE(SHA1_R1, 25);
  SHA1_FIVE(SHA1_R1, 30);
  SHA1_FIVE(SHA1_R1, 35);
  SHA1_FIVE(SHA1_R2, 40);
  SHA1_FIVE(SHA1_R2, 45);
  SHA1_FIVE(SHA1_R2, 50);
  SHA1_FIVE(SHA1_R2, 55);
  SHA1_FIVE(SHA1_R3, 60);
  SHA1_FIVE(SHA1_R3, 65);
  SHA1_FIVE(SHA1_R3, 70);
  SHA1_FIVE(SHA1_R3, 75);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  secure_zero(w, sizeof w);
}

void digest_update(Sha1Context* ctx, const void* data, std::size_t length, DigestCompressFn compress) {
  if (length == 0) return;
  auto p = static_cast<const std::uint8_t*>(data);
  std::size_t used = ctx->count_low % SHA1_BLOCK_BYTES;
  std::uint32_t before = ctx->count_low;
  ctx->count_low += static_cast<std::uint32_t>(length);
  ctx->count_high += static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) >> 32);
  if (ctx->count_low < before) ++ctx->count_high;
  if (used != 0) {
    std::size_t take = SHA1_BLOCK_BYTES - used;
    if (length < take) {
      std::memcpy(ctx->block + used, p, length);
      return;
    }
    std::memcpy(ctx->block + used, p, take);
    compress(ctx->h, ctx->block);
    p += take;
    length -= take;
  }
  for (; length >= SHA1_BLOCK_BYTES; p += SHA1_BLOCK_BYTES, length -= SHA1_BLOCK_BYTES) compress(ctx->h, p);
  if (length != 0) std::memcpy(ctx->block, p, length);
}

void digest_final(Sha1Context* ctx, std::uint8_t out[SHA1_DIGEST_BYTES], DigestCompressFn compress) {
  std::size_t used = ctx->count_low % SHA1_BLOCK_BYTES;
  std::uint32_t bits_high = (ctx->count_high << 3) | (ctx->count_low >> 29);
  std::uint32_t bits_low = ctx->count_low << 3;
  ctx->block[used++] = 0x80;
  if (used > SHA1_BLOCK_BYTES - 8) {
    std::memset(ctx->block + used, 0, SHA1_BLOCK_BYTES - used);
    compress(ctx->h, ctx->block);
    used = 0;
  }
  std::memset(ctx->block + used, 0, SHA1_BLOCK_BYTES - 8 - used);
  std::uint32_t length_words[2] = {bits_high, bits_low};
  be32_store_words(ctx->block + SHA1_BLOCK_BYTES - 8, length_words, 2);
  compress(ctx->h, ctx->block);
  be32_store_words(out, ctx->h, 5);
  secure_zero(ctx, sizeof *ctx);
  sha1_init(ctx);
}

void sha1_update(Sha1Context* ctx, const void* data, std::size_t length) {
  digest_update(ctx, data, length, sha1_compress);
}

void sha1_final(Sha1Context* ctx, std::uint8_t out[SHA1_DIGEST_BYTES]) { digest_final(ctx, out, sha1_compress); }

namespace {

bool ops_init(void* ctx) {
  sha1_init(static_cast<Sha1Context*>(ctx));
  return true;
}
bool ops_update(void* ctx, const void* data, std::size_t length) {
  sha1_update(static_cast<Sha1Context*>(ctx), data, length);
  return true;
}
bool ops_final(void* ctx, std::uint8_t* out) {
  sha1_final(static_cast<Sha1Context*>(ctx), out);
  return true;
}

}  // namespace

const HashOps sha1_hash_ops = {ops_init, ops_update, ops_final, SHA1_DIGEST_BYTES};

HashObject* hash_object_new() {
  auto* object = static_cast<HashObject*>(os_mem_alloc(sizeof(HashObject)));
  if (object != nullptr) std::memset(object, 0, sizeof *object);
  return object;
}

HashObject* hash_object_copy(const HashObject* object) {
  HashObject* copy = hash_object_new();
  if (copy != nullptr) std::memcpy(copy, object, sizeof *copy);
  return copy;
}

void hash_object_init(HashObject* object, const HashOps* ops) {
  std::memset(object, 0, sizeof *object);
  object->ops = ops;
  ops->init(&object->ctx);
}

void hash_object_update(HashObject* object, const void* data, std::size_t length) {
  object->ops->update(&object->ctx, data, length);
}

void hash_object_final(HashObject* object, std::uint8_t* out, std::size_t* digest_length) {
  object->ops->final(&object->ctx, out);
  if (digest_length != nullptr) *digest_length = object->ops->digest_size;
  secure_zero(&object->ctx, sizeof object->ctx);
}
