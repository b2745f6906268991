#include "wap/crypto/rc5.h"

#include <algorithm>
#include <cstring>

#include "port/byte_order.h"
#include "wap/crypto/secure_zero.h"

namespace {

constexpr std::uint32_t kP32 = 0xB7E15163u;
constexpr std::uint32_t kQ32 = 0x9E3779B9u;

inline std::uint32_t rotl(std::uint32_t x, std::uint32_t n) {
  n &= 31;
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}
inline std::uint32_t rotr(std::uint32_t x, std::uint32_t n) {
  n &= 31;
  return n == 0 ? x : (x >> n) | (x << (32 - n));
}

}  // namespace

int rc5_key_setup(Rc5Key* key, const std::uint8_t* key_bytes, std::size_t key_length, std::uint32_t rounds) {
  if (key_length > RC5_MAX_KEY_BYTES || rounds > RC5_MAX_ROUNDS) return RC5_BAD_KEY;
  std::array<std::uint32_t, (RC5_MAX_KEY_BYTES + 3) / 4> l{};
  std::size_t c = std::max<std::size_t>(1, (key_length + 3) / 4);
  for (std::size_t i = key_length; i-- > 0;) l[i / 4] = (l[i / 4] << 8) + key_bytes[i];
  std::size_t t = 2 * rounds + 2;
  key->rounds = rounds;
  key->s[0] = kP32;
  for (std::size_t i = 1; i < t; ++i) key->s[i] = key->s[i - 1] + kQ32;
  std::uint32_t a = 0, b = 0;
  std::size_t i = 0, j = 0;
  for (std::size_t k = 0; k < 3 * std::max(t, c); ++k) {
    a = key->s[i] = rotl(key->s[i] + a + b, 3);
    b = l[j] = rotl(l[j] + a + b, a + b);
    i = (i + 1) % t;
    j = (j + 1) % c;
  }
  secure_zero(l.data(), sizeof l);
  return RC5_OK;
}

void rc5_key_wipe(Rc5Key* key) { secure_zero(key, sizeof *key); }

void rc5_encrypt_block(const Rc5Key* key, const std::uint8_t in[8], std::uint8_t out[8]) {
  std::uint32_t a = load_le32(in) + key->s[0];
  std::uint32_t b = load_le32(in + 4) + key->s[1];
  for (std::uint32_t r = 1; r <= key->rounds; ++r) {
    a = rotl(a ^ b, b) + key->s[2 * r];
    b = rotl(b ^ a, a) + key->s[2 * r + 1];
  }
  store_le32(out, a);
  store_le32(out + 4, b);
}

void rc5_decrypt_block(const Rc5Key* key, const std::uint8_t in[8], std::uint8_t out[8]) {
  std::uint32_t a = load_le32(in);
  std::uint32_t b = load_le32(in + 4);
  for (std::uint32_t r = key->rounds; r >= 1; --r) {
    b = rotr(b - key->s[2 * r + 1], a) ^ a;
    a = rotr(a - key->s[2 * r], b) ^ b;
  }
  store_le32(out, a - key->s[0]);
  store_le32(out + 4, b - key->s[1]);
}

namespace {

constexpr std::size_t hold_back_bytes(int mode) { return mode == 1 ? 1 : mode == 2 ? 9 : 0; }

void cbc_block(Rc5CbcContext* ctx, const std::uint8_t in[8], std::uint8_t out[8]) {
  std::uint8_t x[8];
  if (ctx->decrypt) {
    rc5_decrypt_block(&ctx->key, in, x);
    for (int i = 0; i < 8; ++i) x[i] ^= ctx->chain[i];
    std::memcpy(ctx->chain, in, 8);
    std::memcpy(out, x, 8);
  } else {
    for (int i = 0; i < 8; ++i) x[i] = in[i] ^ ctx->chain[i];
    rc5_encrypt_block(&ctx->key, x, ctx->chain);
    std::memcpy(out, ctx->chain, 8);
  }
  secure_zero(x, sizeof x);
}

}  // namespace

int rc5_cbc_init(Rc5CbcContext* ctx, bool decrypt, const std::uint8_t* key, std::size_t key_length,
                 std::uint32_t rounds, const std::uint8_t iv[8], int hold_back_mode) {
  std::memset(ctx, 0, sizeof *ctx);
  if (hold_back_mode < 0 || hold_back_mode > 2) return RC5_BAD_MODE;
  int r = rc5_key_setup(&ctx->key, key, key_length, rounds);
  if (r != RC5_OK) return r;
  std::memcpy(ctx->iv, iv, 8);
  std::memcpy(ctx->chain, iv, 8);
  ctx->decrypt = decrypt;
  ctx->hold_back_mode = hold_back_mode;
  return RC5_OK;
}

int rc5_cbc_update(Rc5CbcContext* ctx, const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                   std::size_t out_room, std::size_t* written) {
  *written = 0;
  std::size_t keep = hold_back_bytes(ctx->hold_back_mode);
  std::size_t blocks = (ctx->partial_length + length) / RC5_BLOCK_BYTES;
  std::size_t total = ctx->held_length + blocks * RC5_BLOCK_BYTES;
  std::size_t deliver = total > keep ? total - keep : 0;
  if (deliver > out_room) return RC5_OUTPUT_SHORT;
  while (length > 0) {
    std::size_t take = std::min(length, RC5_BLOCK_BYTES - ctx->partial_length);
    std::memcpy(ctx->partial + ctx->partial_length, in, take);
    ctx->partial_length += take;
    in += take;
    length -= take;
    if (ctx->partial_length < RC5_BLOCK_BYTES) break;
    cbc_block(ctx, ctx->partial, ctx->held + ctx->held_length);
    ctx->held_length += RC5_BLOCK_BYTES;
    ctx->partial_length = 0;
    if (ctx->held_length > keep) {
      std::size_t n = ctx->held_length - keep;
      std::memcpy(out + *written, ctx->held, n);
      *written += n;
      std::memmove(ctx->held, ctx->held + n, keep);
      ctx->held_length = keep;
    }
  }
  return RC5_OK;
}

int rc5_cbc_finish(Rc5CbcContext* ctx, std::uint8_t* out, std::size_t out_room, std::size_t* written) {
  *written = 0;
  int r = ctx->partial_length != 0 ? RC5_PARTIAL_BLOCK : RC5_OK;
  if (r == RC5_OK && ctx->held_length > out_room) r = RC5_OUTPUT_SHORT;
  if (r == RC5_OK && ctx->held_length != 0) {
    std::memcpy(out, ctx->held, ctx->held_length);
    *written = ctx->held_length;
  }
  secure_zero(ctx, sizeof *ctx);
  return r;
}

namespace {

int cbc_one_shot(bool decrypt, int word_size, const std::uint8_t* key, std::size_t key_length,
                 const std::uint8_t iv[8], const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                 std::uint32_t rounds, std::size_t out_room) {
  int length_code = decrypt ? RC5_CBC_DECRYPT_LENGTH : RC5_CBC_ENCRYPT_LENGTH;
  if (word_size != 32) return RC5_CBC_WORD_SIZE;
  if (length % RC5_BLOCK_BYTES != 0 || out_room < length || length > 0x7FFFFFF8u) return length_code;
  Rc5CbcContext ctx;
  if (rc5_cbc_init(&ctx, decrypt, key, key_length, rounds, iv, 0) != RC5_OK) {
    secure_zero(&ctx, sizeof ctx);
    return RC5_CBC_KEY;
  }
  std::size_t written = 0, tail = 0;
  int r = rc5_cbc_update(&ctx, in, length, out, out_room, &written);
  if (r == RC5_OK) r = rc5_cbc_finish(&ctx, out + written, out_room - written, &tail);
  else secure_zero(&ctx, sizeof ctx);
  return r == RC5_OK ? static_cast<int>(written + tail) : length_code;
}

}  // namespace

int rc5_cbc_encrypt(int word_size, const std::uint8_t* key, std::size_t key_length, const std::uint8_t iv[8],
                    const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint32_t rounds,
                    std::size_t out_room) {
  return cbc_one_shot(false, word_size, key, key_length, iv, in, out, length, rounds, out_room);
}

int rc5_cbc_decrypt(int word_size, const std::uint8_t* key, std::size_t key_length, const std::uint8_t iv[8],
                    const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint32_t rounds,
                    std::size_t out_room) {
  return cbc_one_shot(true, word_size, key, key_length, iv, in, out, length, rounds, out_room);
}
