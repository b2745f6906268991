#include "wap/crypto/bignum.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "wap/crypto/secure_zero.h"

// Words above `used` are kept zero, so an operand can be read past its length as zeros.
// Results are built in a fresh number and swapped in, so a result may be an operand.

namespace {

inline std::uint32_t word(const BigNum* n, std::uint32_t i) { return i < n->used ? n->words[i] : 0; }

void normalize(BigNum* n) {
  while (n->used > 1 && n->words[n->used - 1] == 0) --n->used;
}

void take(BigNum* r, BigNum* t) {
  std::swap(*r, *t);
  bn_free(t);
}

// Room for `words` words, all zero, value 0.
int fresh(BigNum* t, std::uint32_t words) {
  bn_init(t);
  return bn_grow(t, std::max<std::uint32_t>(words, 1), false);
}

}  // namespace

void bn_init(BigNum* n) { *n = BigNum{0, 0, nullptr}; }

void bn_free(BigNum* n) {
  if (n->words != nullptr) {
    secure_zero(n->words, std::size_t{n->capacity} * 4);
    os_mem_free(n->words);
  }
  bn_init(n);
}

int bn_grow(BigNum* n, std::uint32_t words, bool keep) {
  if (words == 0) words = 1;
  if (words <= n->capacity) {
    if (!keep) {
      secure_zero(n->words, std::size_t{n->capacity} * 4);
      n->used = 1;
    }
    return BN_OK;
  }
  if (words > (1u << 20)) return BN_ERR_MEMORY;
  auto* w = static_cast<std::uint32_t*>(os_mem_alloc(std::size_t{words} * 4));
  if (w == nullptr) return BN_ERR_MEMORY;
  std::memset(w, 0, std::size_t{words} * 4);
  std::uint32_t used = 1;
  if (keep && n->words != nullptr) {
    std::memcpy(w, n->words, std::size_t{n->used} * 4);
    used = n->used;
  }
  bn_free(n);
  n->words = w;
  n->capacity = words;
  n->used = used;
  return BN_OK;
}

int bn_set_word(BigNum* n, std::uint32_t value) {
  int r = bn_grow(n, 1, false);
  if (r == BN_OK) n->words[0] = value;
  return r;
}

int bn_from_bytes(const std::uint8_t* bytes, std::size_t length, BigNum* n) {
  if (length > (std::size_t{1} << 20)) return BN_ERR_MEMORY;
  BigNum t;
  int r = fresh(&t, static_cast<std::uint32_t>((length + 3) / 4));
  if (r != BN_OK) return r;
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t bit = 8 * (length - 1 - i);
    t.words[bit / 32] |= std::uint32_t{bytes[i]} << (bit % 32);
  }
  t.used = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((length + 3) / 4));
  normalize(&t);
  take(n, &t);
  return BN_OK;
}

int bn_to_bytes(const BigNum* n, std::size_t length, std::uint8_t* buffer) {
  if (n->capacity == 0) return BN_ERR_MISUSE;
  if ((bn_bits(n) + 7) / 8 > length) return BN_ERR_BUFFER;
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t bit = 8 * (length - 1 - i);
    buffer[i] = bit / 32 < n->used ? static_cast<std::uint8_t>(n->words[bit / 32] >> (bit % 32)) : 0;
  }
  return BN_OK;
}

std::uint32_t bn_bits(const BigNum* n) {
  if (n->capacity == 0) return 0;
  std::uint32_t top = n->words[n->used - 1];
  if (top == 0) return 0;
  return 32 * (n->used - 1) + (32 - static_cast<std::uint32_t>(__builtin_clz(top)));
}

bool bn_is_zero(const BigNum* n) { return bn_bits(n) == 0; }

int bn_compare(const BigNum* a, const BigNum* b) {
  std::uint32_t n = std::max(a->used, b->used);
  for (std::uint32_t i = n; i-- > 0;) {
    std::uint32_t x = word(a, i), y = word(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int bn_copy(BigNum* dst, const BigNum* src) {
  if (dst == src) return BN_OK;
  if (src->capacity == 0) return BN_ERR_MISUSE;
  BigNum t;
  int r = fresh(&t, src->used);
  if (r != BN_OK) return r;
  std::memcpy(t.words, src->words, std::size_t{src->used} * 4);
  t.used = src->used;
  take(dst, &t);
  return BN_OK;
}

int bn_add(BigNum* r, const BigNum* a, const BigNum* b) {
  std::uint32_t n = std::max(a->used, b->used) + 1;
  BigNum t;
  int code = fresh(&t, n);
  if (code != BN_OK) return code;
  std::uint64_t carry = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    carry += std::uint64_t{word(a, i)} + word(b, i);
    t.words[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  t.used = n;
  normalize(&t);
  take(r, &t);
  return BN_OK;
}

int bn_sub(BigNum* r, const BigNum* a, const BigNum* b) {
  if (bn_compare(a, b) < 0) return BN_ERR_NEGATIVE;
  std::uint32_t n = a->used;
  BigNum t;
  int code = fresh(&t, n);
  if (code != BN_OK) return code;
  std::uint64_t borrow = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t d = std::uint64_t{word(a, i)} - word(b, i) - borrow;
    t.words[i] = static_cast<std::uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  t.used = n;
  normalize(&t);
  take(r, &t);
  return BN_OK;
}

int bn_mul(BigNum* r, const BigNum* a, const BigNum* b) {
  std::uint32_t n = a->used + b->used;
  BigNum t;
  int code = fresh(&t, n);
  if (code != BN_OK) return code;
  for (std::uint32_t i = 0; i < a->used; ++i) {
    std::uint64_t carry = 0;
    for (std::uint32_t j = 0; j < b->used; ++j) {
      carry += std::uint64_t{a->words[i]} * b->words[j] + t.words[i + j];
      t.words[i + j] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    t.words[i + b->used] = static_cast<std::uint32_t>(carry);
  }
  t.used = n;
  normalize(&t);
  take(r, &t);
  return BN_OK;
}

int bn_mod(BigNum* r, const BigNum* a, const BigNum* m) {
  if (bn_is_zero(m)) return BN_ERR_EVEN;
  if (a->capacity == 0) return BN_ERR_MISUSE;
  if (bn_compare(a, m) < 0) return bn_copy(r, a);
  const std::uint32_t n = m->used, am = a->used;
  BigNum un, vn;
  int code = fresh(&un, am + 1);
  if (code == BN_OK) code = fresh(&vn, n);
  if (code != BN_OK) {
    bn_free(&un);
    return code;
  }
  // Long division (Knuth's algorithm D) on normalised operands.
  const int s = __builtin_clz(m->words[n - 1]);
  for (std::uint32_t i = n; i-- > 0;) {
    std::uint64_t w = (std::uint64_t{m->words[i]} << s) | (s != 0 && i > 0 ? m->words[i - 1] >> (32 - s) : 0);
    vn.words[i] = static_cast<std::uint32_t>(w);
  }
  un.words[am] = s != 0 ? a->words[am - 1] >> (32 - s) : 0;
  for (std::uint32_t i = am; i-- > 0;) {
    std::uint64_t w = (std::uint64_t{a->words[i]} << s) | (s != 0 && i > 0 ? a->words[i - 1] >> (32 - s) : 0);
    un.words[i] = static_cast<std::uint32_t>(w);
  }
  std::uint32_t* u = un.words;
  const std::uint32_t* v = vn.words;
  constexpr std::uint64_t b = std::uint64_t{1} << 32;
  for (std::uint32_t j = am - n + 1; j-- > 0;) {
    std::uint64_t num = (std::uint64_t{u[j + n]} << 32) | u[j + n - 1];
    std::uint64_t qhat = num / v[n - 1];
    std::uint64_t rhat = num % v[n - 1];
    while (qhat >= b || (n >= 2 && qhat * v[n - 2] > ((rhat << 32) | u[j + n - 2]))) {
      --qhat;
      rhat += v[n - 1];
      if (rhat >= b) break;
    }
    std::int64_t k = 0, t = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint64_t p = qhat * v[i];
      t = static_cast<std::int64_t>(u[i + j]) - k - static_cast<std::int64_t>(p & 0xFFFFFFFFu);
      u[i + j] = static_cast<std::uint32_t>(t);
      k = static_cast<std::int64_t>(p >> 32) - (t >> 32);
    }
    t = static_cast<std::int64_t>(u[j + n]) - k;
    u[j + n] = static_cast<std::uint32_t>(t);
    if (t < 0) {
      std::uint64_t c = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        c += std::uint64_t{u[i + j]} + v[i];
        u[i + j] = static_cast<std::uint32_t>(c);
        c >>= 32;
      }
      u[j + n] = static_cast<std::uint32_t>(u[j + n] + c);
    }
  }
  // The remainder is the low n words of u, shifted back.
  BigNum rem;
  code = fresh(&rem, n);
  if (code == BN_OK) {
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint64_t w = (std::uint64_t{u[i]} >> s) | (s != 0 ? std::uint64_t{u[i + 1]} << (32 - s) : 0);
      rem.words[i] = static_cast<std::uint32_t>(w);
    }
    rem.used = n;
    normalize(&rem);
    take(r, &rem);
  }
  bn_free(&un);
  bn_free(&vn);
  return code;
}

int bn_shift_left_words(BigNum* n, std::uint32_t words) {
  if (n->capacity == 0) return BN_ERR_MISUSE;
  if (words == 0 || bn_is_zero(n)) return BN_OK;
  BigNum t;
  int code = fresh(&t, n->used + words);
  if (code != BN_OK) return code;
  std::memcpy(t.words + words, n->words, std::size_t{n->used} * 4);
  t.used = n->used + words;
  take(n, &t);
  return BN_OK;
}

int bn_shift_right_words(BigNum* n, std::uint32_t words) {
  if (n->capacity == 0) return BN_ERR_MISUSE;
  if (words >= n->used) return bn_set_word(n, 0);
  std::memmove(n->words, n->words + words, std::size_t{n->used - words} * 4);
  std::memset(n->words + n->used - words, 0, std::size_t{words} * 4);
  n->used -= words;
  return BN_OK;
}

int bn_shift_left_bits(BigNum* n, std::uint32_t bits) {
  int code = bn_shift_left_words(n, bits / 32);
  bits %= 32;
  if (code != BN_OK || bits == 0) return code;
  code = bn_grow(n, n->used + 1, true);
  if (code != BN_OK) return code;
  for (std::uint32_t i = n->used + 1; i-- > 0;) {
    std::uint32_t lower = i > 0 ? n->words[i - 1] >> (32 - bits) : 0;
    n->words[i] = (i < n->used ? n->words[i] << bits : 0) | lower;
  }
  ++n->used;
  normalize(n);
  return BN_OK;
}

int bn_shift_right_bits(BigNum* n, std::uint32_t bits) {
  int code = bn_shift_right_words(n, bits / 32);
  bits %= 32;
  if (code != BN_OK || bits == 0) return code;
  for (std::uint32_t i = 0; i < n->used; ++i)
    n->words[i] = (n->words[i] >> bits) | (i + 1 < n->used ? n->words[i + 1] << (32 - bits) : 0);
  normalize(n);
  return BN_OK;
}

int bn_mont_setup(const BigNum* modulus, std::uint32_t* m_inv) {
  if (modulus->capacity == 0) return BN_ERR_MISUSE;
  std::uint32_t m0 = modulus->words[0];
  if ((m0 & 1) == 0) return BN_ERR_EVEN;
  std::uint32_t x = m0;  // right to 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
  *m_inv = 0u - x;
  return BN_OK;
}

int bn_mont_init(BnMont* mont, const BigNum* modulus) {
  bn_init(&mont->m);
  int code = bn_mont_setup(modulus, &mont->m_inv);
  if (code == BN_OK) code = bn_copy(&mont->m, modulus);
  return code;
}

void bn_mont_free(BnMont* mont) {
  bn_free(&mont->m);
  mont->m_inv = 0;
}

int bn_to_mont(const BnMont* mont, const BigNum* a, BigNum* r) {
  if (a->capacity == 0) return BN_ERR_MISUSE;
  if (bn_compare(a, &mont->m) >= 0) return BN_ERR_NOT_BELOW;
  BigNum t;
  bn_init(&t);
  int code = bn_copy(&t, a);
  if (code == BN_OK) code = bn_shift_left_words(&t, mont->m.used);
  if (code == BN_OK) code = bn_mod(&t, &t, &mont->m);
  if (code == BN_OK) take(r, &t);
  else bn_free(&t);
  return code;
}

int bn_mont_mul(const BnMont* mont, const BigNum* a, const BigNum* b, BigNum* r) {
  const std::uint32_t n = mont->m.used;
  const std::uint32_t* m = mont->m.words;
  BigNum t;
  int code = fresh(&t, n + 2);
  if (code != BN_OK) return code;
  std::uint32_t* tw = t.words;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t c = 0;
    const std::uint64_t bi = word(b, i);
    for (std::uint32_t j = 0; j < n; ++j) {
      c += tw[j] + std::uint64_t{word(a, j)} * bi;
      tw[j] = static_cast<std::uint32_t>(c);
      c >>= 32;
    }
    c += tw[n];
    tw[n] = static_cast<std::uint32_t>(c);
    tw[n + 1] = static_cast<std::uint32_t>(c >> 32);
    const std::uint64_t q = static_cast<std::uint32_t>(tw[0] * mont->m_inv);
    c = (tw[0] + q * m[0]) >> 32;
    for (std::uint32_t j = 1; j < n; ++j) {
      c += tw[j] + q * m[j];
      tw[j - 1] = static_cast<std::uint32_t>(c);
      c >>= 32;
    }
    c += tw[n];
    tw[n - 1] = static_cast<std::uint32_t>(c);
    tw[n] = tw[n + 1] + static_cast<std::uint32_t>(c >> 32);
    tw[n + 1] = 0;
  }
  t.used = n + 1;
  normalize(&t);
  if (bn_compare(&t, &mont->m) >= 0) code = bn_sub(&t, &t, &mont->m);
  if (code == BN_OK) take(r, &t);
  else bn_free(&t);
  return code;
}

int bn_mont_square(const BnMont* mont, const BigNum* a, BigNum* r) { return bn_mont_mul(mont, a, a, r); }

int bn_from_mont(const BnMont* mont, const BigNum* a, BigNum* r) {
  BigNum one;
  bn_init(&one);
  int code = bn_set_word(&one, 1);
  if (code == BN_OK) code = bn_mont_mul(mont, a, &one, r);
  bn_free(&one);
  return code;
}

int bn_window_bits(std::uint32_t b) { return b >= 64 ? 4 : b >= 16 ? 3 : b >= 4 ? 2 : 1; }

namespace {

constexpr std::size_t kWindowTableMax = 16;

struct WindowTable {
  std::array<BigNum, kWindowTableMax> entry;
  std::array<bool, kWindowTableMax> computed;
};

// Entries other than 0, 1 and the powers of two come from two computed ones.
int table_entry(const BnMont* mont, WindowTable* table, std::uint32_t index) {
  if (table->computed[index]) return BN_OK;
  std::uint32_t high = 1u << (31 - __builtin_clz(index));
  int code = table_entry(mont, table, index - high);
  if (code == BN_OK) code = bn_mont_mul(mont, &table->entry[high], &table->entry[index - high], &table->entry[index]);
  if (code == BN_OK) table->computed[index] = true;
  return code;
}

}  // namespace

int bn_mod_exp(const BigNum* base, const BigNum* exponent, const BigNum* modulus, BigNum* result,
               const BnCancel* cancel) {
  BnMont mont;
  int code = bn_mont_init(&mont, modulus);
  if (code != BN_OK) {
    bn_mont_free(&mont);
    return code;
  }
  WindowTable table;
  for (auto& e : table.entry) bn_init(&e);
  table.computed.fill(false);
  BigNum acc, one;
  bn_init(&acc);
  bn_init(&one);
  const std::uint32_t bits = bn_bits(exponent);
  const int w = bn_window_bits(bits);
  if (cancel != nullptr && cancel->fn != nullptr) code = cancel->fn(cancel->user);
  if (code == BN_OK) code = bn_set_word(&one, 1);
  if (code == BN_OK) code = bn_to_mont(&mont, &one, &table.entry[0]);
  if (code == BN_OK) code = bn_to_mont(&mont, base, &table.entry[1]);
  if (code == BN_OK) table.computed[0] = table.computed[1] = true;
  for (std::uint32_t p = 2; code == BN_OK && p < (1u << w); p *= 2) {
    code = bn_mont_square(&mont, &table.entry[p / 2], &table.entry[p]);
    table.computed[p] = code == BN_OK;
  }
  if (code == BN_OK) code = bn_copy(&acc, &table.entry[0]);
  for (std::int64_t i = static_cast<std::int64_t>(bits) - 1; code == BN_OK && i >= 0;) {
    if (cancel != nullptr && cancel->fn != nullptr && (code = cancel->fn(cancel->user)) != BN_OK) break;
    const int len = static_cast<int>(std::min<std::int64_t>(w, i + 1));
    std::uint32_t value = 0;
    for (int k = 0; k < len; ++k) {
      const std::uint32_t bit = static_cast<std::uint32_t>(i - k);
      value = (value << 1) | ((word(exponent, bit / 32) >> (bit % 32)) & 1);
    }
    for (int k = 0; code == BN_OK && k < len; ++k) code = bn_mont_square(&mont, &acc, &acc);
    if (code == BN_OK && value != 0) code = table_entry(&mont, &table, value);
    if (code == BN_OK && value != 0) code = bn_mont_mul(&mont, &acc, &table.entry[value], &acc);
    i -= len;
  }
  if (code == BN_OK) code = bn_from_mont(&mont, &acc, result);
  for (auto& e : table.entry) bn_free(&e);
  bn_free(&acc);
  bn_free(&one);
  bn_mont_free(&mont);
  return code;
}
