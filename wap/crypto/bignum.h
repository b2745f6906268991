// Multi-precision integers for RSA: 32-bit words, least significant first, in phone-heap
// memory that is wiped before it is freed. Montgomery multiplication and sliding-window
// exponentiation. Every call returns a code (BN_OK or one below). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int BN_OK = 0;
inline constexpr int BN_ERR_MEMORY = 256;
inline constexpr int BN_ERR_MISUSE = 260;     // a table set twice, a conversion of an empty value
inline constexpr int BN_ERR_SHORT = 261;      // output too short during conversion
inline constexpr int BN_ERR_EVEN = 263;       // modulus even or divisor zero
inline constexpr int BN_ERR_NOT_BELOW = 264;  // value not below the modulus
inline constexpr int BN_ERR_NEGATIVE = 265;   // subtraction below zero
inline constexpr int BN_ERR_BUFFER = 268;     // output buffer too small

// The words in use are at least 1 and the top one is not zero unless the value is 0. A
// number with capacity 0 is empty (no words yet).
struct BigNum {
  std::uint32_t capacity;
  std::uint32_t used;
  std::uint32_t* words;
};

void bn_init(BigNum* n);
// Wipes and frees the words; the number is empty again.
void bn_free(BigNum* n);
// Room for at least `words` words, keeping the value or not.
int bn_grow(BigNum* n, std::uint32_t words, bool keep);
int bn_set_word(BigNum* n, std::uint32_t value);

int bn_from_bytes(const std::uint8_t* bytes, std::size_t length, BigNum* n);
// Exactly `length` bytes, big-endian, zero-padded on the left.
int bn_to_bytes(const BigNum* n, std::size_t length, std::uint8_t* buffer);

std::uint32_t bn_bits(const BigNum* n);
bool bn_is_zero(const BigNum* n);
int bn_compare(const BigNum* a, const BigNum* b);  // -1, 0, 1
int bn_copy(BigNum* dst, const BigNum* src);
// Results may be one of the operands.
int bn_add(BigNum* r, const BigNum* a, const BigNum* b);
int bn_sub(BigNum* r, const BigNum* a, const BigNum* b);
int bn_mul(BigNum* r, const BigNum* a, const BigNum* b);
int bn_mod(BigNum* r, const BigNum* a, const BigNum* m);
int bn_shift_left_words(BigNum* n, std::uint32_t words);
int bn_shift_right_words(BigNum* n, std::uint32_t words);
int bn_shift_left_bits(BigNum* n, std::uint32_t bits);
int bn_shift_right_bits(BigNum* n, std::uint32_t bits);

// Montgomery form for an odd modulus m of n words: values are held as x * 2^(32n) mod m.
struct BnMont {
  BigNum m;
  std::uint32_t m_inv;  // -m^-1 mod 2^32
};
// -m^-1 mod 2^32 of the modulus' low word; BN_ERR_EVEN for an even modulus.
int bn_mont_setup(const BigNum* modulus, std::uint32_t* m_inv);
int bn_mont_init(BnMont* mont, const BigNum* modulus);
void bn_mont_free(BnMont* mont);
int bn_to_mont(const BnMont* mont, const BigNum* a, BigNum* r);
int bn_mont_mul(const BnMont* mont, const BigNum* a, const BigNum* b, BigNum* r);
int bn_mont_square(const BnMont* mont, const BigNum* a, BigNum* r);
int bn_from_mont(const BnMont* mont, const BigNum* a, BigNum* r);

// Called with the user data before the table is built and before each window; a non-zero
// answer ends the exponentiation with it as the code.
struct BnCancel {
  int (*fn)(void* user);
  void* user;
};
int bn_mod_exp(const BigNum* base, const BigNum* exponent, const BigNum* modulus, BigNum* result,
               const BnCancel* cancel = nullptr);
// The window size the exponentiation uses for an exponent of b bits.
int bn_window_bits(std::uint32_t exponent_bits);
