#include "wap/crypto/wtls_prf.h"

#include <algorithm>
#include <cstring>

#include "wap/crypto/hmac_sha1.h"
#include "wap/crypto/secure_zero.h"

void wtls_prf(std::size_t secret_length, const std::uint8_t* secret, std::size_t label_length, const void* label,
              std::size_t seed_length, const std::uint8_t* seed, std::size_t output_length, std::uint8_t* output) {
  HmacSha1Context ctx;
  std::uint8_t a[HMAC_SHA1_BYTES];
  std::uint8_t block[HMAC_SHA1_BYTES];
  // A(1) = HMAC(secret, label || seed)
  hmac_sha1_init(&ctx, secret, secret_length);
  hmac_sha1_update(&ctx, label_length, label);
  hmac_sha1_update(&ctx, seed_length, seed);
  hmac_sha1_final(&ctx, a);
  std::size_t done = 0;
  while (done < output_length) {
    hmac_sha1_init(&ctx, secret, secret_length);
    hmac_sha1_update(&ctx, sizeof a, a);
    hmac_sha1_update(&ctx, label_length, label);
    hmac_sha1_update(&ctx, seed_length, seed);
    hmac_sha1_final(&ctx, block);
    std::size_t take = std::min(output_length - done, sizeof block);
    std::memcpy(output + done, block, take);
    done += take;
    if (done < output_length) {
      hmac_sha1_init(&ctx, secret, secret_length);
      hmac_sha1_update(&ctx, sizeof a, a);
      hmac_sha1_final(&ctx, a);
    }
  }
  secure_zero(a, sizeof a);
  secure_zero(block, sizeof block);
}
