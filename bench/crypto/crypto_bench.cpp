// The WTLS cryptography's costs: digest and cipher throughput per record size, and the RSA
// operations of a handshake (one encryption, one verification per certificate).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "wap/crypto/hmac_sha1.h"
#include "wap/crypto/rc5.h"
#include "wap/crypto/rsa.h"
#include "wap/crypto/sha1.h"
#include "wap/crypto/wtls_random.h"

namespace {

std::vector<std::uint8_t> bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

void BM_Sha1(benchmark::State& state) {
  auto data = bytes(static_cast<std::size_t>(state.range(0)), 1);
  std::uint8_t out[SHA1_DIGEST_BYTES];
  Sha1Context ctx;
  sha1_init(&ctx);
  for (auto _ : state) {
    sha1_update(&ctx, data.data(), data.size());
    sha1_final(&ctx, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(64)->Arg(1400)->Arg(8192);

void BM_HmacSha1(benchmark::State& state) {
  auto key = bytes(20, 2), data = bytes(static_cast<std::size_t>(state.range(0)), 3);
  std::uint8_t out[HMAC_SHA1_BYTES];
  for (auto _ : state) {
    HmacSha1Context ctx;
    hmac_sha1_init(&ctx, key.data(), key.size());
    hmac_sha1_update(&ctx, data.size(), data.data());
    hmac_sha1_final(&ctx, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HmacSha1)->Arg(64)->Arg(1400);

void BM_Rc5CbcEncrypt(benchmark::State& state) {
  auto key = bytes(16, 4), iv = bytes(8, 5), data = bytes(static_cast<std::size_t>(state.range(0)), 6);
  std::vector<std::uint8_t> out(data.size());
  for (auto _ : state) {
    int n = rc5_cbc_encrypt(32, key.data(), key.size(), iv.data(), data.data(), out.data(), data.size(), 16, out.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rc5CbcEncrypt)->Arg(64)->Arg(1400);

// A random odd modulus of the size asked stands in for a key: the cost does not depend on it.
struct BenchKey {
  std::vector<std::uint8_t> modulus, exponent = {0x01, 0x00, 0x01};
  KeyHandle* handle;
  explicit BenchKey(std::size_t bytes_long) : modulus(bytes(bytes_long, 7)) {
    modulus[0] |= 0x80;
    modulus.back() |= 1;
    handle = rsa_key_public(modulus.data(), modulus.size(), exponent.data(), exponent.size());
  }
  ~BenchKey() { rsa_key_free(handle); }
};

void BM_RsaEncrypt(benchmark::State& state) {
  BenchKey key(static_cast<std::size_t>(state.range(0)));
  auto secret = bytes(20, 8);
  std::vector<std::uint8_t> out(key.modulus.size());
  for (auto _ : state) {
    auto n = rsa_encrypt_public(key.handle, secret.data(), secret.size(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_RsaEncrypt)->Arg(64)->Arg(128)->Arg(256);

void BM_RsaVerify(benchmark::State& state) {
  BenchKey key(static_cast<std::size_t>(state.range(0)));
  auto data = bytes(300, 9), sig = bytes(key.modulus.size(), 10);
  sig[0] = 0;
  for (auto _ : state) {
    bool ok = rsa_verify(key.handle, &sha1_hash_ops, data.data(), data.size(), sig.data(), sig.size());
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_RsaVerify)->Arg(64)->Arg(128)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
  os_heap_init();
  wtls_random_reset();
  wtls_random_seed("bench", 5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
