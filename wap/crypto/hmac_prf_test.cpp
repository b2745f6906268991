#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/core_names.h>

#include <string>

#include "wap/crypto/crypto_test_support.h"
#include "wap/crypto/hmac_sha1.h"
#include "wap/crypto/wtls_prf.h"

namespace crypto_test {
namespace {

Bytes ours(const Bytes& key, const Bytes& data) {
  HmacSha1Context ctx;
  hmac_sha1_init(&ctx, key.data(), key.size());
  // Two pieces: the MAC of a record is fed header and body separately.
  std::size_t half = data.size() / 2;
  hmac_sha1_update(&ctx, half, data.data());
  hmac_sha1_update(&ctx, data.size() - half, data.data() + half);
  Bytes out(HMAC_SHA1_BYTES);
  hmac_sha1_final(&ctx, out.data());
  return out;
}

Bytes openssl_hmac(const Bytes& key, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &n);
  out.resize(n);
  return out;
}

Bytes openssl_p_sha1(const Bytes& secret, const std::string& label, const Bytes& seed, std::size_t n) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  Bytes s(label.begin(), label.end());
  s.insert(s.end(), seed.begin(), seed.end());
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<std::uint8_t*>(secret.data()), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, s.data(), s.size()),
      OSSL_PARAM_construct_end(),
  };
  Bytes out(n);
  int ok = EVP_KDF_derive(ctx, out.data(), n, params);
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  if (ok != 1) out.clear();
  return out;
}

TEST(HmacSha1, Rfc2202Vectors) {
  struct Case {
    Bytes key;
    Bytes data;
    const char* mac;
  };
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const Case cases[] = {
      {Bytes(20, 0x0b), text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {text("Jefe"), text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0c), text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xaa), text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xaa), text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_hex(ours(c.key, c.data)), c.mac);
}

TEST(HmacSha1, LongKeysAreHashedFirst) {
  std::mt19937 rng(2104);
  Bytes key = random_bytes(rng, 100);
  Bytes data = random_bytes(rng, 77);
  Sha1Context ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, key.data(), key.size());
  Bytes hashed(SHA1_DIGEST_BYTES);
  sha1_final(&ctx, hashed.data());
  EXPECT_EQ(ours(key, data), ours(hashed, data));
  EXPECT_EQ(ours(key, data), openssl_hmac(key, data));
}

TEST(HmacSha1, RandomKeysAndMessagesAgreeWithOpenssl) {
  std::mt19937 rng(5);
  for (int i = 0; i < 200; ++i) {
    Bytes key = random_bytes(rng, rng() % 130);
    Bytes data = random_bytes(rng, rng() % 300);
    ASSERT_EQ(to_hex(ours(key, data)), to_hex(openssl_hmac(key, data))) << "key " << key.size() << " data " << data.size();
  }
}

TEST(HmacSha1, FinalWipesTheKeyMaterial) {
  HmacSha1Context ctx;
  const std::uint8_t key[] = {1, 2, 3};
  hmac_sha1_init(&ctx, key, sizeof key);
  std::uint8_t out[HMAC_SHA1_BYTES];
  hmac_sha1_final(&ctx, out);
  const auto* p = reinterpret_cast<const std::uint8_t*>(&ctx);
  EXPECT_TRUE(std::all_of(p, p + sizeof ctx, [](std::uint8_t b) { return b == 0; }));
}

TEST(WtlsPrf, EqualsPSha1OfOpenssl) {
  std::mt19937 rng(3);
  const char* labels[] = {"master secret", "client write key", "server write IV", "client finished", "x"};
  for (int i = 0; i < 60; ++i) {
    Bytes secret = random_bytes(rng, 1 + rng() % 90);
    std::string label = labels[i % 5];
    Bytes seed = random_bytes(rng, rng() % 70);
    std::size_t n = 1 + rng() % 130;
    Bytes out(n);
    wtls_prf(secret.size(), secret.data(), label.size(), label.data(), seed.size(), seed.data(), n, out.data());
    Bytes want = openssl_p_sha1(secret, label, seed, n);
    ASSERT_FALSE(want.empty()) << "OpenSSL's TLS1-PRF refused the parameters";
    ASSERT_EQ(to_hex(out), to_hex(want)) << "secret " << secret.size() << " seed " << seed.size() << " n " << n;
  }
}

TEST(WtlsPrf, ShortOutputIsThePrefixAndTheSecretMayBeEmpty) {
  const std::string label = "client expansion";
  const Bytes seed = hex("000102030405060708090a0b0c0d0e0f");
  Bytes forty(40), twentyfive(25);
  wtls_prf(0, nullptr, label.size(), label.data(), seed.size(), seed.data(), 40, forty.data());
  wtls_prf(0, nullptr, label.size(), label.data(), seed.size(), seed.data(), 25, twentyfive.data());
  EXPECT_EQ(Bytes(forty.begin(), forty.begin() + 25), twentyfive);
  // The empty secret, worked by hand from HMAC: A(1) = HMAC("", S), out = HMAC("", A(1) || S).
  Bytes s(label.begin(), label.end());
  s.insert(s.end(), seed.begin(), seed.end());
  Bytes a1 = openssl_hmac({}, s);
  Bytes first = a1;
  first.insert(first.end(), s.begin(), s.end());
  EXPECT_EQ(Bytes(forty.begin(), forty.begin() + 20), openssl_hmac({}, first));
}

}  // namespace
}  // namespace crypto_test
