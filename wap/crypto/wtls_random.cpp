#include "wap/crypto/wtls_random.h"

#include <sys/random.h>

#include <array>
#include <cstring>
#include <ctime>

#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"
#include "wap/crypto/rc5.h"
#include "wap/crypto/secure_zero.h"
#include "wap/crypto/sha1.h"

namespace {

// Added to DT before each block: odd, with bits spread over all eight bytes, so that DT never
// repeats within 2^64 blocks.
constexpr std::array<std::uint8_t, 8> kDtStep = {0x9E, 0x37, 0x79, 0xB9, 0x7F, 0x4A, 0x7C, 0x15};
constexpr std::uint32_t kGeneratorRounds = 16;

struct Generator {
  std::uint8_t k[16];
  Rc5Key key;
  std::uint8_t v[8];
  std::uint8_t dt[8];
  std::uint8_t o[8];
  std::size_t position;
};
Generator g_gen;

void seed_digest(const std::uint8_t prefix[4], const void* x, std::size_t length, std::uint8_t out[20]) {
  Sha1Context ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, prefix, 4);
  sha1_update(&ctx, g_gen.k, sizeof g_gen.k);
  sha1_update(&ctx, g_gen.v, sizeof g_gen.v);
  sha1_update(&ctx, g_gen.dt, sizeof g_gen.dt);
  sha1_update(&ctx, x, length);
  sha1_final(&ctx, out);
}

void next_block() {
  unsigned carry = 0;
  for (int i = 7; i >= 0; --i) {
    unsigned sum = g_gen.dt[i] + kDtStep[static_cast<std::size_t>(i)] + carry;
    g_gen.dt[i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  std::uint8_t i_block[8], x[8];
  rc5_encrypt_block(&g_gen.key, g_gen.dt, i_block);
  for (int n = 0; n < 8; ++n) x[n] = i_block[n] ^ g_gen.v[n];
  rc5_encrypt_block(&g_gen.key, x, g_gen.o);
  for (int n = 0; n < 8; ++n) x[n] = g_gen.o[n] ^ i_block[n];
  rc5_encrypt_block(&g_gen.key, x, g_gen.v);
  g_gen.position = 0;
  secure_zero(i_block, sizeof i_block);
  secure_zero(x, sizeof x);
}

std::int32_t clock_not_set() { return 0x7FFFFFFF; }
std::uint16_t monotonic_counter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000u);
}
std::uint16_t no_reading(std::uint16_t) { return 0; }

void seed_counter() {
  std::uint8_t b[2];
  store_be16(b, wtls_random_sources().timer_counter());
  wtls_random_seed(b, sizeof b);
}

}  // namespace

WtlsRandomSources wtls_random_sources_default() { return {clock_not_set, monotonic_counter, no_reading}; }

WtlsRandomSources& wtls_random_sources() {
  static WtlsRandomSources sources = wtls_random_sources_default();
  return sources;
}

void wtls_random_reset() {
  secure_zero(&g_gen, sizeof g_gen);
  g_gen.key.rounds = kGeneratorRounds;
  g_gen.position = 9;
}

void wtls_random_seed(const void* bytes, std::size_t length) {
  static constexpr std::uint8_t kPrefix1[4] = {0x55, 0x55, 0xAA, 0xAA};
  static constexpr std::uint8_t kPrefix2[4] = {0xAA, 0xAA, 0x55, 0x55};
  std::uint8_t h1[20], h2[20];
  seed_digest(kPrefix1, bytes, length, h1);
  seed_digest(kPrefix2, bytes, length, h2);
  std::memcpy(g_gen.k, h1, 16);
  rc5_key_setup(&g_gen.key, g_gen.k, sizeof g_gen.k, kGeneratorRounds);
  std::memcpy(g_gen.v, h2, 8);
  std::memcpy(g_gen.dt, h2 + 8, 8);
  g_gen.position = 8;
  secure_zero(h1, sizeof h1);
  secure_zero(h2, sizeof h2);
}

void wtls_random_bytes(std::uint8_t* buffer, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    if (g_gen.position >= 8) next_block();
    buffer[n] = g_gen.o[g_gen.position++];
  }
}

void wtls_random_start() {
  wtls_random_reset();
  // The clock and record addresses are guessable; the operating system's bytes are not.
  std::uint8_t os_bytes[WTLS_RANDOM_OS_BYTES] = {};
  std::size_t got = 0;
  while (got < sizeof os_bytes) {
    ssize_t n = getrandom(os_bytes + got, sizeof os_bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  wtls_random_seed(os_bytes, sizeof os_bytes);
  secure_zero(os_bytes, sizeof os_bytes);

  std::uint8_t clock[4];
  store_be32(clock, static_cast<std::uint32_t>(wtls_random_sources().rtc_time_get()));
  wtls_random_seed(clock, sizeof clock);

  std::uint8_t values[4 * WTLS_RANDOM_RECORD_VALUES] = {};
  std::size_t count = 0;
  for (std::uint8_t group : {std::uint8_t{79}, std::uint8_t{82}, std::uint8_t{81}, std::uint8_t{10}}) {
    std::uint16_t index = PMM_NO_INDEX;
    while (count < WTLS_RANDOM_RECORD_VALUES && pmm_record_next(group, &index) == PMM_OK && index != PMM_NO_INDEX) {
      std::uint8_t handle = 0;
      if (pmm_read_open(group, index, &handle) != PMM_OK) continue;
      const std::uint8_t* data = nullptr;
      std::uint32_t length = 0;
      PmmResult r = pmm_read_next(handle, &data, &length);
      pmm_read_close(handle);
      if (r != PMM_OK && r != PMM_LAST_PIECE) continue;
      store_be32(values + 4 * count++, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)));
    }
  }
  wtls_random_seed(values, 4 * count);
}

void wtls_random_event() { seed_counter(); }

void wtls_random_event_reading() {
  std::uint8_t b[4];
  store_be16(b, wtls_random_sources().platform_reading_get(2));
  store_be16(b + 2, wtls_random_sources().timer_counter());
  wtls_random_seed(b, sizeof b);
}
