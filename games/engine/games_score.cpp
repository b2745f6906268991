#include "games/engine/games_score.h"

#include <algorithm>

#include "games/engine/games_api.h"
#include "port/byte_order.h"
#include "wap/crypto/be32_words.h"
#include "wap/crypto/sha1.h"

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 36;
constexpr std::size_t kServiceIdAt = 4;

int digit_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// a += b, both least significant digit first.
void add_digits(std::string* a, const std::string& b) {
  int carry = 0;
  const std::size_t n = std::max(a->size(), b.size());
  a->resize(n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    const int v = digit_value((*a)[i]) + (i < b.size() ? digit_value(b[i]) : 0) + carry;
    (*a)[i] = kDigits[v % kBase];
    carry = v / kBase;
  }
  if (carry != 0) a->push_back('1');
}

void append_ascii(std::vector<Ucs2Char>* out, const char* s) {
  for (; *s != 0; ++s) out->push_back(static_cast<Ucs2Char>(static_cast<unsigned char>(*s)));
}

}  // namespace

std::string games_base36(const std::uint8_t* bytes, std::size_t n) {
  std::string sum = "0", power = "1";
  for (std::size_t i = 0; i < n; ++i)
    for (int bit = 0; bit < 8; ++bit) {
      if ((bytes[i] >> bit) & 1) add_digits(&sum, power);
      const std::string p = power;
      add_digits(&power, p);
    }
  return sum;
}

std::uint32_t games_score_check(const std::uint8_t* record, const std::vector<Ucs2Char>& service_id,
                                const std::string& key) {
  Sha1Context ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, record, GAMES_SCORE_CHECKED_BYTES);
  for (Ucs2Char c : service_id) {
    const auto low = static_cast<std::uint8_t>(c & 0xFF);
    sha1_update(&ctx, &low, 1);
  }
  const std::size_t key_length = std::min(key.find('\0'), std::min(key.size(), GAMES_SCORE_KEY_MAX));
  sha1_update(&ctx, key.data(), key_length);
  std::uint8_t digest[SHA1_DIGEST_BYTES];
  sha1_final(&ctx, digest);
  std::uint32_t word = 0;
  be32_load_words(&word, 1, digest);
  return word;
}

std::array<std::uint8_t, GAMES_SCORE_RECORD_BYTES> games_score_record(const std::vector<Ucs2Char>& service_id,
                                                                      const std::array<std::uint32_t, 6>& values,
                                                                      const std::string& key) {
  std::array<std::uint8_t, GAMES_SCORE_RECORD_BYTES> r{};
  // Fields in order: game code, byte value, score, values 4 to 6.
  const std::array<std::uint32_t, 6> fields = {values[0], values[2] & 0xFF, values[1], values[3], values[4], values[5]};
  for (std::size_t i = 0; i < fields.size(); ++i) store_le32(r.data() + 4 * i, fields[i]);
  store_le32(r.data() + GAMES_SCORE_CHECKED_BYTES, games_score_check(r.data(), service_id, key));
  return r;
}

std::vector<Ucs2Char> games_score_address(const std::vector<Ucs2Char>& base, const std::vector<Ucs2Char>& service_id,
                                          const std::string& text) {
  std::vector<Ucs2Char> a = base;
  append_ascii(&a, "hss.wml?CNID=");
  a.insert(a.end(), service_id.begin(), service_id.end());
  append_ascii(&a, "&DataSize=");
  std::string size = std::to_string(text.size());
  if (size.size() < 2) size.insert(size.begin(), '0');
  append_ascii(&a, size.c_str());
  append_ascii(&a, "&Data=");
  append_ascii(&a, text.c_str());
  return a;
}

std::vector<Ucs2Char> games_service_id() {
  std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
  std::vector<Ucs2Char> id;
  if (!games_settings_read(&s)) return id;
  for (std::size_t i = 0; i < GAMES_SERVICE_ID_CHARS && kServiceIdAt + 2 * i + 1 < s.size(); ++i) {
    const Ucs2Char c = load_le16(s.data() + kServiceIdAt + 2 * i);
    if (c == 0) break;
    id.push_back(c);
  }
  return id;
}
