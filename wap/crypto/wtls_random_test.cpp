#include "wap/crypto/wtls_random.h"

#include <crypto++/rc5.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "wap/crypto/crypto_test_support.h"

namespace crypto_test {
namespace {

// The generator's construction written again over OpenSSL's SHA-1 and Crypto++'s RC5.
class ReferenceGenerator {
 public:
  explicit ReferenceGenerator(const Bytes& step) : step_(step) {}
  void seed(const Bytes& x) {
    auto digest = [&](std::initializer_list<std::uint8_t> prefix) {
      Bytes in(prefix);
      in.insert(in.end(), k_.begin(), k_.end());
      in.insert(in.end(), v_.begin(), v_.end());
      in.insert(in.end(), dt_.begin(), dt_.end());
      in.insert(in.end(), x.begin(), x.end());
      Bytes out(20);
      SHA1(in.data(), in.size(), out.data());
      return out;
    };
    Bytes h1 = digest({0x55, 0x55, 0xAA, 0xAA}), h2 = digest({0xAA, 0xAA, 0x55, 0x55});
    k_.assign(h1.begin(), h1.begin() + 16);
    v_.assign(h2.begin(), h2.begin() + 8);
    dt_.assign(h2.begin() + 8, h2.begin() + 16);
    position_ = 8;
  }
  std::uint8_t next() {
    if (position_ >= 8) {
      unsigned carry = 0;
      for (int i = 7; i >= 0; --i) {
        unsigned s = dt_[i] + step_[i] + carry;
        dt_[i] = static_cast<std::uint8_t>(s);
        carry = s >> 8;
      }
      CryptoPP::RC5::Encryption rc5(k_.data(), k_.size(), 16);
      Bytes i_block(8), x(8);
      rc5.ProcessBlock(dt_.data(), i_block.data());
      for (int n = 0; n < 8; ++n) x[n] = i_block[n] ^ v_[n];
      rc5.ProcessBlock(x.data(), o_.data());
      for (int n = 0; n < 8; ++n) x[n] = o_[n] ^ i_block[n];
      rc5.ProcessBlock(x.data(), v_.data());
      position_ = 0;
    }
    return o_[position_++];
  }

 private:
  Bytes step_;
  Bytes k_ = Bytes(16), v_ = Bytes(8), dt_ = Bytes(8), o_ = Bytes(8);
  std::size_t position_ = 9;
};

Bytes draw(std::size_t n) {
  Bytes b(n);
  wtls_random_bytes(b.data(), n);
  return b;
}

TEST(WtlsRandom, FollowsTheX917Construction) {
  // The DT step is the generator's own constant.
  const Bytes step = hex("9e3779b97f4a7c15");
  ReferenceGenerator ref(step);
  wtls_random_reset();
  for (const Bytes& seed : {hex("00112233"), hex(""), hex("ffee"), Bytes(100, 0x5a)}) {
    wtls_random_seed(seed.data(), seed.size());
    ref.seed(seed);
    Bytes got = draw(21);  // two whole blocks and part of a third
    Bytes want(21);
    for (auto& b : want) b = ref.next();
    ASSERT_EQ(to_hex(got), to_hex(want)) << "after seed " << to_hex(seed);
  }
}

TEST(WtlsRandom, SameSeedsSameBytesAndEverySeedMovesItOn) {
  auto run_with = [](std::initializer_list<Bytes> seeds) {
    wtls_random_reset();
    for (const Bytes& s : seeds) wtls_random_seed(s.data(), s.size());
    return draw(64);
  };
  Bytes a = run_with({hex("01"), hex("0203")});
  EXPECT_EQ(a, run_with({hex("01"), hex("0203")}));
  EXPECT_NE(a, run_with({hex("0203"), hex("01")}));
  EXPECT_NE(a, run_with({hex("01"), hex("0204")}));
  Bytes before = draw(16);
  wtls_random_event();
  EXPECT_NE(before, draw(16));
}

TEST(WtlsRandom, StartUpDrawsOnTheOperatingSystem) {
  wtls_random_start();
  Bytes a = draw(32);
  wtls_random_start();
  Bytes b = draw(32);
  EXPECT_NE(a, b) << "two start-ups gave the same stream: the seed is guessable";
}

TEST(WtlsRandom, ReadingEventMixesReadingTwoAndTheCounter) {
  WtlsRandomSources saved = wtls_random_sources();
  std::uint16_t asked = 0;
  static std::uint16_t* asked_at = nullptr;
  asked_at = &asked;
  wtls_random_sources().platform_reading_get = [](std::uint16_t key) -> std::uint16_t {
    *asked_at = key;
    return 0x1234;
  };
  wtls_random_sources().timer_counter = []() -> std::uint16_t { return 0xABCD; };
  wtls_random_reset();
  wtls_random_event_reading();
  Bytes got = draw(16);
  wtls_random_reset();
  Bytes x = hex("1234abcd");
  wtls_random_seed(x.data(), x.size());
  EXPECT_EQ(got, draw(16));
  EXPECT_EQ(asked, 2);
  wtls_random_reset();
  wtls_random_event();
  got = draw(8);
  wtls_random_reset();
  x = hex("abcd");
  wtls_random_seed(x.data(), x.size());
  EXPECT_EQ(got, draw(8));
  wtls_random_sources() = saved;
}

}  // namespace
}  // namespace crypto_test
