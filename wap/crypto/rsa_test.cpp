#include "wap/crypto/rsa.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/sha.h>

#include <functional>
#include <memory>
#include <string>

#include "wap/crypto/crypto_test_support.h"
#include "wap/crypto/wtls_random.h"

namespace crypto_test {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
BnPtr bn_new() { return BnPtr(BN_new(), &BN_free); }

Bytes bn_bytes(const BIGNUM* n, std::size_t length = 0) {
  Bytes b(length ? length : static_cast<std::size_t>(BN_num_bytes(n)));
  BN_bn2binpad(n, b.data(), static_cast<int>(b.size()));
  return b;
}
BnPtr bn_of(const Bytes& b) { return BnPtr(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr), &BN_free); }

struct Ours {
  BigNum n;
  Ours() { bn_init(&n); }
  explicit Ours(const Bytes& b) {
    bn_init(&n);
    EXPECT_EQ(bn_from_bytes(b.data(), b.size(), &n), BN_OK);
  }
  ~Ours() { bn_free(&n); }
  Bytes bytes() const {
    Bytes b((bn_bits(&n) + 7) / 8);
    EXPECT_EQ(bn_to_bytes(&n, b.size(), b.data()), BN_OK);
    return b;
  }
};

TEST(BigNum, ArithmeticAgreesWithOpensslBignum) {
  std::mt19937 rng(1);
  BN_CTX* ctx = BN_CTX_new();
  for (int i = 0; i < 400; ++i) {
    Bytes a = random_bytes(rng, 1 + rng() % 300), m = random_bytes(rng, 1 + rng() % 140);
    if (i % 7 == 0) m.assign(4 + rng() % 8, 0xFF);  // all-ones divisors stress the quotient estimate
    if (i % 11 == 0) a.insert(a.begin(), 3, 0);  // leading zero bytes
    m.back() |= (i % 3 == 0) ? 0 : 1;
    auto A = bn_of(a), M = bn_of(m), R = bn_new();
    if (BN_is_zero(M.get())) continue;
    Ours oa(a), om(m), r;
    BN_mod(R.get(), A.get(), M.get(), ctx);
    ASSERT_EQ(bn_mod(&r.n, &oa.n, &om.n), BN_OK);
    ASSERT_EQ(to_hex(r.bytes()), to_hex(bn_bytes(R.get()))) << "mod, case " << i;
    BN_mul(R.get(), A.get(), M.get(), ctx);
    ASSERT_EQ(bn_mul(&r.n, &oa.n, &om.n), BN_OK);
    ASSERT_EQ(to_hex(r.bytes()), to_hex(bn_bytes(R.get()))) << "mul, case " << i;
    BN_add(R.get(), A.get(), M.get());
    ASSERT_EQ(bn_add(&r.n, &oa.n, &om.n), BN_OK);
    ASSERT_EQ(to_hex(r.bytes()), to_hex(bn_bytes(R.get()))) << "add, case " << i;
    if (BN_cmp(A.get(), M.get()) >= 0) {
      BN_sub(R.get(), A.get(), M.get());
      ASSERT_EQ(bn_sub(&r.n, &oa.n, &om.n), BN_OK);
      ASSERT_EQ(to_hex(r.bytes()), to_hex(bn_bytes(R.get()))) << "sub, case " << i;
    } else {
      EXPECT_EQ(bn_sub(&r.n, &oa.n, &om.n), BN_ERR_NEGATIVE);
    }
    std::uint32_t s = rng() % 100;
    BN_lshift(R.get(), A.get(), static_cast<int>(s));
    ASSERT_EQ(bn_copy(&r.n, &oa.n), BN_OK);
    ASSERT_EQ(bn_shift_left_bits(&r.n, s), BN_OK);
    ASSERT_EQ(to_hex(r.bytes()), to_hex(bn_bytes(R.get()))) << "shift left " << s;
    BN_rshift(R.get(), A.get(), static_cast<int>(s));
    ASSERT_EQ(bn_copy(&r.n, &oa.n), BN_OK);
    ASSERT_EQ(bn_shift_right_bits(&r.n, s), BN_OK);
    ASSERT_EQ(to_hex(r.bytes()), to_hex(bn_bytes(R.get()))) << "shift right " << s;
    EXPECT_EQ(bn_bits(&oa.n), static_cast<std::uint32_t>(BN_num_bits(A.get())));
  }
  BN_CTX_free(ctx);
}

TEST(BigNum, ModularExponentiationAgreesWithOpenssl) {
  std::mt19937 rng(2);
  BN_CTX* ctx = BN_CTX_new();
  // Exponent sizes cover every window size: 1 to 3 bits, 4 to 15, 16 to 63, 64 and more.
  for (std::size_t exp_bytes : {1u, 1u, 2u, 3u, 8u, 9u, 64u, 128u}) {
    for (std::size_t mod_bytes : {1u, 4u, 5u, 64u, 128u, 256u}) {
      Bytes m = random_bytes(rng, mod_bytes), e = random_bytes(rng, exp_bytes), b = random_bytes(rng, mod_bytes);
      m[0] |= 0x80;
      m.back() |= 1;
      b[0] &= 0x7F;
      if (exp_bytes == 1) e[0] &= (rng() % 2) ? 0x07 : 0x0F;
      auto M = bn_of(m), E = bn_of(e), B = bn_of(b), R = bn_new();
      BN_mod_exp(R.get(), B.get(), E.get(), M.get(), ctx);
      Ours om(m), oe(e), ob(b), r;
      ASSERT_EQ(bn_mod_exp(&ob.n, &oe.n, &om.n, &r.n), BN_OK);
      Bytes got(mod_bytes);
      ASSERT_EQ(bn_to_bytes(&r.n, mod_bytes, got.data()), BN_OK);
      ASSERT_EQ(to_hex(got), to_hex(bn_bytes(R.get(), mod_bytes))) << "exponent " << to_hex(e) << " modulus bytes " << mod_bytes;
    }
  }
  BN_CTX_free(ctx);
}

TEST(BigNum, CancelEndsTheExponentiationWithItsCode) {
  Ours m(hex("c5")), e(hex("ffffffffffffffffff")), b(hex("11")), r;
  int calls = 0;
  BnCancel cancel = {[](void* user) { return ++*static_cast<int*>(user) == 3 ? 77 : 0; }, &calls};
  EXPECT_EQ(bn_mod_exp(&b.n, &e.n, &m.n, &r.n, &cancel), 77);
  EXPECT_EQ(calls, 3);
}

// A key made with OpenSSL's prime generator, and signing with the private exponent done by
// OpenSSL's bignum arithmetic: any block can be signed, well-formed or not.
struct TestKey {
  Bytes n, e, d;
  explicit TestKey(int bits, unsigned long exponent = 65537) {
    BN_CTX* ctx = BN_CTX_new();
    auto p = bn_new(), q = bn_new(), N = bn_new(), phi = bn_new(), p1 = bn_new(), q1 = bn_new(), E = bn_new(),
         D = bn_new();
    BN_set_word(E.get(), exponent);
    do {
      BN_generate_prime_ex(p.get(), bits / 2, 0, nullptr, nullptr, nullptr);
      BN_generate_prime_ex(q.get(), bits - bits / 2, 0, nullptr, nullptr, nullptr);
      BN_mul(N.get(), p.get(), q.get(), ctx);
      BN_sub(p1.get(), p.get(), BN_value_one());
      BN_sub(q1.get(), q.get(), BN_value_one());
      BN_mul(phi.get(), p1.get(), q1.get(), ctx);
    } while (BN_num_bits(N.get()) != bits || BN_mod_inverse(D.get(), E.get(), phi.get(), ctx) == nullptr);
    n = bn_bytes(N.get());
    e = bn_bytes(E.get());
    d = bn_bytes(D.get());
    BN_CTX_free(ctx);
  }
  Bytes private_op(const Bytes& block) const {
    BN_CTX* ctx = BN_CTX_new();
    auto B = bn_of(block), N = bn_of(n), D = bn_of(d), R = bn_new();
    BN_mod_exp(R.get(), B.get(), D.get(), N.get(), ctx);
    BN_CTX_free(ctx);
    return bn_bytes(R.get(), n.size());
  }
};

Bytes sha1_of(const Bytes& data) {
  Bytes d(20);
  SHA1(data.data(), data.size(), d.data());
  return d;
}

bool verify(const TestKey& key, const Bytes& data, const Bytes& sig, int* code = nullptr) {
  KeyHandle* h = rsa_key_public(key.n.data(), key.n.size(), key.e.data(), key.e.size());
  EXPECT_NE(h, nullptr);
  bool ok = rsa_verify(h, &sha1_hash_ops, data.data(), data.size(), sig.data(), sig.size(), code);
  rsa_key_free(h);
  return ok;
}

TEST(Rsa, SignatureBlocksByForm) {
  const TestKey key(512);
  const std::size_t k = key.n.size();
  const Bytes data = {'s', 'i', 'g', 'n', 'e', 'd'};
  const Bytes digest = sha1_of(data);
  auto block = [&](std::size_t ffs, const Bytes& tail, std::uint8_t type = 1) {
    Bytes b = {0x00, type};
    b.insert(b.end(), ffs, 0xFF);
    b.push_back(0x00);
    b.insert(b.end(), tail.begin(), tail.end());
    b.insert(b.begin() + 2, k - b.size(), 0xFF);  // pad to k with more 0xFF bytes
    return b;
  };
  Bytes longer = digest, shorter(digest.begin(), digest.end() - 1), other = digest;
  longer.insert(longer.begin(), 0x00);
  other[5] ^= 1;
  Bytes no_separator(k, 0xFF);
  no_separator[0] = 0;
  no_separator[1] = 1;
  std::copy(digest.begin(), digest.end(), no_separator.end() - 20);
  struct Case {
    const char* what;
    Bytes block;
    bool valid;
  };
  const Case cases[] = {
      {"well-formed", block(0, digest), true},
      {"recovered data of 21 bytes", block(0, longer), false},
      {"recovered data of 19 bytes", block(0, shorter), false},
      {"another digest", block(0, other), false},
      {"block type 2", block(0, digest, 2), false},
      {"no zero separator", no_separator, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.block.size(), k) << c.what;
    EXPECT_EQ(verify(key, data, key.private_op(c.block)), c.valid) << c.what;
  }
  // No 0xFF bytes at all between 0x01 and 0x00: a modulus of 23 bytes leaves no room for them.
  const TestKey tiny(184, 3);
  ASSERT_EQ(tiny.n.size(), 23u);
  Bytes b = {0x00, 0x01, 0x00};
  b.insert(b.end(), digest.begin(), digest.end());
  EXPECT_TRUE(verify(tiny, data, tiny.private_op(b)));
}

class RsaWithOpenssl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new Scratch;
    for (int bits : {1024, 2048}) {
      std::string pem = dir_->file("key" + std::to_string(bits) + ".pem");
      int status = -1;
      run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) + " -out " + pem, &status);
      ASSERT_EQ(status, 0) << "openssl genpkey failed";
      std::string modulus = run("openssl rsa -in " + pem + " -noout -modulus");
      ASSERT_EQ(modulus.rfind("Modulus=", 0), 0u) << modulus;
      keys_.push_back({pem, hex(modulus.substr(8, bits / 4)), hex("010001")});
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    keys_.clear();
  }
  struct Key {
    std::string pem;
    Bytes n, e;
  };
  static KeyHandle* handle(const Key& key) { return rsa_key_public(key.n.data(), key.n.size(), key.e.data(), key.e.size()); }
  static inline Scratch* dir_ = nullptr;
  static inline std::vector<Key> keys_;
};

TEST_F(RsaWithOpenssl, OurBlockType2EncryptionDecryptsWithPkeyutl) {
  std::mt19937 rng(1);
  wtls_random_reset();
  wtls_random_seed("rsa", 3);
  for (const Key& key : keys_) {
    KeyHandle* h = handle(key);
    ASSERT_NE(h, nullptr);
    const std::size_t k = key.n.size();
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{48}, k - 11}) {
      Bytes message = random_bytes(rng, length), out(k);
      ASSERT_EQ(rsa_encrypt_public(h, message.data(), length, out.data(), out.size()), k);
      dir_->write("c.bin", out);
      int status = -1;
      run("openssl pkeyutl -decrypt -inkey " + key.pem + " -in " + dir_->file("c.bin") + " -out " + dir_->file("p.bin"),
          &status);
      EXPECT_EQ(status, 0) << "pkeyutl refused our block, length " << length;
      EXPECT_EQ(dir_->read("p.bin"), message) << "length " << length;
    }
    rsa_key_free(h);
  }
}

TEST_F(RsaWithOpenssl, SignaturesByPkeyutlVerifyAndOneByteChangesDoNot) {
  std::mt19937 rng(9);
  for (const Key& key : keys_) {
    Bytes data = random_bytes(rng, 300);
    dir_->write("d.bin", sha1_of(data));
    int status = -1;
    run("openssl pkeyutl -sign -inkey " + key.pem + " -in " + dir_->file("d.bin") + " -out " + dir_->file("s.bin"), &status);
    ASSERT_EQ(status, 0);
    Bytes sig = dir_->read("s.bin");
    ASSERT_EQ(sig.size(), key.n.size());
    KeyHandle* h = handle(key);
    EXPECT_TRUE(rsa_verify(h, &sha1_hash_ops, data.data(), data.size(), sig.data(), sig.size()));
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, sig.size() / 2, sig.size() - 1}) {
      Bytes bad = sig;
      bad[at] ^= 0x01;
      EXPECT_FALSE(rsa_verify(h, &sha1_hash_ops, data.data(), data.size(), bad.data(), bad.size())) << "byte " << at;
    }
    Bytes changed = data;
    changed[7] ^= 0x80;
    EXPECT_FALSE(rsa_verify(h, &sha1_hash_ops, changed.data(), changed.size(), sig.data(), sig.size()));
    EXPECT_FALSE(rsa_verify(h, &sha1_hash_ops, data.data(), data.size(), sig.data(), sig.size() - 1));
    rsa_key_free(h);
  }
}

TEST_F(RsaWithOpenssl, RawExponentiationAgreesWithPkeyutlWithoutPadding) {
  std::mt19937 rng(4);
  for (const Key& key : keys_) {
    for (int i = 0; i < 3; ++i) {
      Bytes base = random_bytes(rng, key.n.size());
      base[0] &= 0x3F;
      dir_->write("b.bin", base);
      int status = -1;
      run("openssl pkeyutl -encrypt -inkey " + key.pem + " -pkeyopt rsa_padding_mode:none -in " + dir_->file("b.bin") +
              " -out " + dir_->file("r.bin"),
          &status);
      ASSERT_EQ(status, 0);
      Ours b(base), e(key.e), m(key.n), r;
      ASSERT_EQ(bn_mod_exp(&b.n, &e.n, &m.n, &r.n), BN_OK);
      Bytes got(key.n.size());
      ASSERT_EQ(bn_to_bytes(&r.n, got.size(), got.data()), BN_OK);
      EXPECT_EQ(to_hex(got), to_hex(dir_->read("r.bin")));
    }
  }
}

TEST_F(RsaWithOpenssl, EdgeCases) {
  const Key& key = keys_[0];  // 1024 bits
  Bytes even = key.n;
  even.back() &= 0xFE;
  const Bytes huge(257, 0xFF);
  // Each case runs one operation and reports {result, code}.
  struct Case {
    const char* what;
    std::function<std::pair<long, int>()> run;
    long result;
    int code;
  };
  auto encrypt = [](const Bytes& n, const Bytes& e, std::size_t length, std::size_t room) {
    KeyHandle* h = rsa_key_public(n.data(), n.size(), e.data(), e.size());
    Bytes data(length, 0x42), out(room + 1);
    int code = -1;
    long r = rsa_encrypt_public(h, data.data(), length, out.data(), room, &code);
    rsa_key_free(h);
    return std::pair<long, int>(r, code);
  };
  auto exp = [](const Bytes& b, const Bytes& e, const Bytes& m) {
    Ours ob(b), oe(e), om(m), r;
    int code = bn_mod_exp(&ob.n, &oe.n, &om.n, &r.n);
    return std::pair<long, int>(code == BN_OK && r.bytes() == b ? 1 : 0, code);
  };
  const Case cases[] = {
      {"1024 bits take 117 bytes", [&] { return encrypt(key.n, key.e, 117, 128); }, 128, 0},
      {"but not 118", [&] { return encrypt(key.n, key.e, 118, 128); }, 0, RSA_ERR_GENERAL},
      {"output room below k", [&] { return encrypt(key.n, key.e, 117, 127); }, 0, RSA_ERR_OUTPUT_SHORT},
      {"even modulus, mapped", [&] { return encrypt(even, key.e, 10, 128); }, 0, RSA_ERR_EVEN_MODULUS},
      {"even modulus", [&] { return exp(hex("02"), key.e, even); }, 0, BN_ERR_EVEN},
      {"base not below the modulus", [&] { return exp(key.n, key.e, key.n); }, 0, BN_ERR_NOT_BELOW},
      {"exponent 1 gives the base", [&] { return exp(hex("0123456789abcdef0123"), hex("01"), key.n); }, 1, BN_OK},
      {"0x0100 into 1 byte", [&] {
         Ours big(hex("0100"));
         std::uint8_t one = 0;
         return std::pair<long, int>(0, bn_to_bytes(&big.n, 1, &one));
       }, 0, BN_ERR_BUFFER},
      {"verification of a modulus above 256 bytes", [&] {
         KeyHandle* h = rsa_key_public(huge.data(), huge.size(), key.e.data(), key.e.size());
         Bytes sig(257, 1);
         int code = -1;
         bool ok = rsa_verify(h, &sha1_hash_ops, sig.data(), 4, sig.data(), sig.size(), &code);
         rsa_key_free(h);
         return std::pair<long, int>(ok, code);
       }, 0, RSA_ERR_MODULUS_TOO_LONG},
  };
  for (const Case& c : cases) {
    auto [result, code] = c.run();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
  EXPECT_EQ(bn_window_bits(1), 1);
  const std::pair<int, int> mapped[] = {{256, 128}, {263, 7}, {268, 10}, {257, 5}, {264, 5}, {267, 5}, {269, 269}, {0, 0}};
  for (auto [from, to] : mapped) EXPECT_EQ(rsa_map_code(from), to) << from;
}

TEST(RsaKeyObject, CodesOfTheKeyMachinery) {
  const Bytes n = hex("00c5"), e = hex("03"), zero = hex("0000");
  int code = 0;
  EXPECT_EQ(rsa_key_public(zero.data(), zero.size(), e.data(), e.size(), &code), nullptr);
  EXPECT_EQ(code, KEY_ERR_COMPONENT_MISSING);
  KeyObject* object = key_object_new();
  void* info = nullptr;
  EXPECT_EQ(key_object_get_info(object, &key_info_rsa_public, &info), KEY_ERR_NO_INFO);
  RsaPublicKeyData data = {{n.data(), n.size()}, {e.data(), e.size()}};
  ASSERT_EQ(key_object_set_info(object, &key_info_rsa_public, &data), 0);
  EXPECT_EQ(key_object_set_info(object, &key_info_rsa_public, &data), KEY_ERR_INFO_SET);
  ASSERT_EQ(key_object_get_info(object, &key_info_rsa_public, &info), 0);
  const auto* stored = static_cast<RsaPublicKeyData*>(info);
  EXPECT_EQ(stored->modulus.length, 1u);  // the leading zero is dropped
  EXPECT_EQ(stored->modulus.data[0], 0xC5);
  const KeyInfoType other = {nullptr, nullptr};
  EXPECT_EQ(key_object_get_info(object, &other, &info), KEY_ERR_TYPE_NOT_HELD);
  // Many blocks: the memory list grows past its first ten entries.
  for (int i = 0; i < 25; ++i) ASSERT_EQ(key_object_alloc(object, 8, &info), 0);
  KeyObject copy = *object;  // a copy is not the object: its self pointer differs
  EXPECT_EQ(key_object_alloc(&copy, 8, &info), KEY_ERR_INVALID);
  key_object_free(object);
  KeyHandle wrong = {15, nullptr};
  EXPECT_EQ(rsa_encrypt_public(&wrong, n.data(), 0, nullptr, 0, &code), 0);
  EXPECT_EQ(code, RSA_ERR_WRONG_KEY);
}

}  // namespace
}  // namespace crypto_test
