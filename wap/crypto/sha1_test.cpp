#include "wap/crypto/sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/os_mem.h"
#include "wap/crypto/be32_words.h"
#include "wap/crypto/crypto_test_support.h"

namespace crypto_test {
namespace {

std::string digest_of(const Bytes& m, std::size_t piece) {
  Sha1Context ctx;
  sha1_init(&ctx);
  for (std::size_t i = 0; i < m.size(); i += piece) sha1_update(&ctx, m.data() + i, std::min(piece, m.size() - i));
  std::uint8_t out[SHA1_DIGEST_BYTES];
  sha1_final(&ctx, out);
  return to_hex(out, sizeof out);
}

TEST(Sha1, PublishedExamples) {
  struct Case {
    std::string message;
    std::size_t repeat;
    const char* digest;
  };
  const Case cases[] = {
      {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const Case& c : cases) {
    Bytes m;
    for (std::size_t i = 0; i < c.repeat; ++i) m.insert(m.end(), c.message.begin(), c.message.end());
    EXPECT_EQ(digest_of(m, m.empty() ? 1 : m.size()), c.digest) << c.message.substr(0, 10);
  }
}

TEST(Sha1, PiecesAgreeWithOpensslDgst) {
  Scratch dir;
  std::mt19937 rng(180);
  for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 128u, 1000u, 4097u}) {
    Bytes m = random_bytes(rng, length);
    std::string path = dir.write("m", m);
    std::string want = run("openssl dgst -sha1 -r " + path).substr(0, 40);
    ASSERT_EQ(want.size(), 40u) << "openssl dgst gave no digest";
    for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{65}, std::max<std::size_t>(1, length)}) {
      EXPECT_EQ(digest_of(m, piece), want) << "length " << length << " piece " << piece;
    }
  }
}

TEST(Sha1, FinalLeavesTheContextReady) {
  Sha1Context ctx;
  sha1_init(&ctx);
  std::uint8_t out[SHA1_DIGEST_BYTES];
  sha1_update(&ctx, "garbage before", 14);
  sha1_final(&ctx, out);
  sha1_update(&ctx, "abc", 3);
  sha1_final(&ctx, out);
  EXPECT_EQ(to_hex(out, sizeof out), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(HashObject, CopyTakesAnIntermediateDigestWhileHashingGoesOn) {
  HashObject* h = hash_object_new();
  ASSERT_NE(h, nullptr);
  hash_object_init(h, &sha1_hash_ops);
  hash_object_update(h, "ab", 2);
  HashObject* copy = hash_object_copy(h);
  std::uint8_t out[SHA1_DIGEST_BYTES];
  std::size_t size = 0;
  hash_object_update(copy, "c", 1);
  hash_object_final(copy, out, &size);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(to_hex(out, sizeof out), "a9993e364706816aba3e25717850c26c9cd0d89d");
  hash_object_update(h, "cdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 54);
  hash_object_final(h, out);
  EXPECT_EQ(to_hex(out, sizeof out), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(h->ops, &sha1_hash_ops);  // the operations stay for the next message
  mem_free(h);
  mem_free(copy);
}

TEST(Be32Words, MostSignificantByteFirstBothWays) {
  const std::uint32_t words[2] = {0x01020304u, 0xA0B0C0D0u};
  std::uint8_t bytes[8];
  be32_store_words(bytes, words, 2);
  EXPECT_EQ(to_hex(bytes, 8), "01020304a0b0c0d0");
  std::uint32_t back[2] = {};
  be32_load_words(back, 2, bytes);
  EXPECT_EQ(back[0], words[0]);
  EXPECT_EQ(back[1], words[1]);
}

}  // namespace
}  // namespace crypto_test
