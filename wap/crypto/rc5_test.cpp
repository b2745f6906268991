#include "wap/crypto/rc5.h"

#include <crypto++/modes.h>
#include <crypto++/rc5.h>
#include <gtest/gtest.h>

#include "wap/crypto/crypto_test_support.h"

namespace crypto_test {
namespace {

TEST(Rc5Cbc, Rfc2040Vectors) {
  struct Case {
    std::uint32_t rounds;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {0, "00", "0000000000000000", "0000000000000000", "7a7bba4d79111d1e"},
      {0, "00", "0000000000000000", "ffffffffffffffff", "797bba4d78111d1e"},
      {0, "00", "0000000000000001", "0000000000000000", "7a7bba4d79111d1f"},
      {0, "00", "0102030405060708", "1020304050607080", "8b9ded91ce7794a6"},
      {1, "11", "0000000000000000", "0000000000000000", "2f759fe7ad86a378"},
      {2, "00", "0000000000000000", "0000000000000000", "dca2694bf40e0788"},
      {2, "00000000", "0000000000000000", "0000000000000000", "dca2694bf40e0788"},
      {8, "00", "0102030405060708", "1020304050607080", "9646fb77638f9ca8"},
      {12, "00", "0102030405060708", "1020304050607080", "b2b3209db6594da4"},
      {16, "00", "0102030405060708", "1020304050607080", "545f7f32a5fc3836"},
      {12, "01020304", "0000000000000000", "ffffffffffffffff", "fc586f92f7080934"},
      {16, "01020304", "0000000000000000", "ffffffffffffffff", "cf270ef9717ff7c4"},
      {12, "0102030405060708", "0102030405060708", "1020304050607080", "921f12485373b4f7"},
      {12, "01020304050607081020304050607080", "0102030405060708", "1020304050607080", "294ddb46b3278d60"},
      {16, "01020304050607081020304050607080", "0102030405060708", "1020304050607080", "dad6bda9dfe8f7e8"},
      {12, "0102030405", "0000000000000000", "ffffffffffffffff", "97e0787837ed317f"},
      // Two blocks chained: the second vector's IV is the first one's ciphertext.
      {8, "0102030405", "0000000000000000", "ffffffffffffffff0808080808080808", "7875dbf6738c64788f34c3c681c99695"},
  };
  for (const Case& c : cases) {
    Bytes key = hex(c.key), iv = hex(c.iv), plain = hex(c.plain), out(plain.size()), back(plain.size());
    int n = rc5_cbc_encrypt(32, key.data(), key.size(), iv.data(), plain.data(), out.data(), plain.size(), c.rounds,
                            out.size());
    EXPECT_EQ(n, static_cast<int>(plain.size()));
    EXPECT_EQ(to_hex(out), c.cipher) << "rounds " << c.rounds << " key " << c.key;
    n = rc5_cbc_decrypt(32, key.data(), key.size(), iv.data(), out.data(), back.data(), out.size(), c.rounds,
                        back.size());
    EXPECT_EQ(n, static_cast<int>(plain.size()));
    EXPECT_EQ(back, plain);
  }
}

TEST(Rc5Cbc, RandomKeysIvsAndBodiesAgreeWithCryptopp) {
  std::mt19937 rng(2040);
  for (int i = 0; i < 300; ++i) {
    std::uint32_t rounds = (i % 2) ? 16 : 12;
    Bytes key = random_bytes(rng, i < 200 ? 16 : 1 + rng() % 64);
    Bytes iv = random_bytes(rng, 8);
    Bytes body = random_bytes(rng, 8 * (rng() % 40));
    Bytes ours(body.size()), theirs(body.size());
    ASSERT_EQ(rc5_cbc_encrypt(32, key.data(), key.size(), iv.data(), body.data(), ours.data(), body.size(), rounds,
                              ours.size()),
              static_cast<int>(body.size()));
    CryptoPP::RC5::Encryption block(key.data(), key.size(), rounds);
    CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(block, iv.data());
    if (!body.empty()) cbc.ProcessData(theirs.data(), body.data(), body.size());
    ASSERT_EQ(to_hex(ours), to_hex(theirs)) << "case " << i;

    Bytes back(body.size()), theirs_back(body.size());
    ASSERT_EQ(rc5_cbc_decrypt(32, key.data(), key.size(), iv.data(), ours.data(), back.data(), ours.size(), rounds,
                              back.size()),
              static_cast<int>(body.size()));
    CryptoPP::RC5::Decryption dblock(key.data(), key.size(), rounds);
    CryptoPP::CBC_Mode_ExternalCipher::Decryption dcbc(dblock, iv.data());
    if (!body.empty()) dcbc.ProcessData(theirs_back.data(), ours.data(), ours.size());
    ASSERT_EQ(back, body);
    ASSERT_EQ(theirs_back, body);
  }
}

TEST(Rc5Cbc, RefusalsByCode) {
  Bytes key(16, 7), iv(8, 1), in(24, 3), out(24);
  struct Case {
    const char* what;
    bool decrypt;
    int word_size;
    std::size_t key_length;
    std::size_t length;
    std::uint32_t rounds;
    std::size_t room;
    int code;
  };
  Bytes long_key(256, 1);
  const Case cases[] = {
      {"body not a multiple of 8", false, 32, 16, 23, 16, 24, RC5_CBC_ENCRYPT_LENGTH},
      {"body not a multiple of 8", true, 32, 16, 17, 16, 24, RC5_CBC_DECRYPT_LENGTH},
      {"output too small", false, 32, 16, 24, 16, 16, RC5_CBC_ENCRYPT_LENGTH},
      {"output too small", true, 32, 16, 24, 16, 16, RC5_CBC_DECRYPT_LENGTH},
      {"64-bit words", false, 64, 16, 24, 16, 24, RC5_CBC_WORD_SIZE},
      {"256 rounds", false, 32, 16, 24, 256, 24, RC5_CBC_KEY},
      {"256-byte key", true, 32, 256, 24, 12, 24, RC5_CBC_KEY},
  };
  for (const Case& c : cases) {
    const std::uint8_t* k = c.key_length > 16 ? long_key.data() : key.data();
    int r = c.decrypt ? rc5_cbc_decrypt(c.word_size, k, c.key_length, iv.data(), in.data(), out.data(), c.length,
                                        c.rounds, c.room)
                      : rc5_cbc_encrypt(c.word_size, k, c.key_length, iv.data(), in.data(), out.data(), c.length,
                                        c.rounds, c.room);
    EXPECT_EQ(r, c.code) << c.what << (c.decrypt ? " (decrypt)" : " (encrypt)");
  }
  Rc5Key expanded;
  EXPECT_EQ(rc5_key_setup(&expanded, long_key.data(), 255, 255), RC5_OK);
  EXPECT_EQ(rc5_key_setup(&expanded, long_key.data(), 256, 12), RC5_BAD_KEY);
}

TEST(Rc5Cbc, ContextBuffersPartialBlocksAndHoldsBack) {
  std::mt19937 rng(11);
  Bytes key = random_bytes(rng, 16), iv = random_bytes(rng, 8), body = random_bytes(rng, 40);
  Bytes whole(40);
  ASSERT_EQ(rc5_cbc_encrypt(32, key.data(), 16, iv.data(), body.data(), whole.data(), 40, 12, 40), 40);
  for (int mode : {0, 1, 2}) {
    Rc5CbcContext ctx;
    ASSERT_EQ(rc5_cbc_init(&ctx, false, key.data(), 16, 12, iv.data(), mode), RC5_OK);
    Bytes out(64);
    std::size_t at = 0, n = 0;
    // Pieces of 3, 13 and 24 bytes; after 16 bytes two blocks exist, less what is held back.
    ASSERT_EQ(rc5_cbc_update(&ctx, body.data(), 3, out.data(), out.size(), &n), RC5_OK);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(rc5_cbc_update(&ctx, body.data() + 3, 13, out.data(), out.size(), &n), RC5_OK);
    EXPECT_EQ(n, mode == 0 ? 16u : mode == 1 ? 15u : 7u) << "mode " << mode;
    at += n;
    ASSERT_EQ(rc5_cbc_update(&ctx, body.data() + 16, 24, out.data() + at, out.size() - at, &n), RC5_OK);
    at += n;
    ASSERT_EQ(rc5_cbc_finish(&ctx, out.data() + at, out.size() - at, &n), RC5_OK);
    at += n;
    out.resize(at);
    EXPECT_EQ(out, whole) << "mode " << mode;
  }
  Rc5CbcContext ctx;
  EXPECT_EQ(rc5_cbc_init(&ctx, false, key.data(), 16, 12, iv.data(), 3), RC5_BAD_MODE);
  ASSERT_EQ(rc5_cbc_init(&ctx, false, key.data(), 16, 12, iv.data(), 0), RC5_OK);
  std::uint8_t small[8];
  std::size_t n = 0;
  EXPECT_EQ(rc5_cbc_update(&ctx, body.data(), 16, small, sizeof small, &n), RC5_OUTPUT_SHORT);
  ASSERT_EQ(rc5_cbc_update(&ctx, body.data(), 5, small, sizeof small, &n), RC5_OK);
  EXPECT_EQ(rc5_cbc_finish(&ctx, small, sizeof small, &n), RC5_PARTIAL_BLOCK);
  const auto* p = reinterpret_cast<const std::uint8_t*>(&ctx);
  EXPECT_TRUE(std::all_of(p, p + sizeof ctx, [](std::uint8_t b) { return b == 0; })) << "key material left";
}

}  // namespace
}  // namespace crypto_test
