// RC5-32 (RFC 2040): the block cipher of WTLS records and of the random generator, and its CBC
// mode. Expanded keys and CBC contexts hold key material: wipe them (rc5_key_wipe,
// rc5_cbc_finish) before they are dropped. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t RC5_MAX_ROUNDS = 255;
inline constexpr std::size_t RC5_MAX_KEY_BYTES = 255;
// S holds 2r + 2 words.
inline constexpr std::size_t RC5_MAX_TABLE_WORDS = 2 * RC5_MAX_ROUNDS + 2;
inline constexpr std::size_t RC5_BLOCK_BYTES = 8;

struct Rc5Key {
  std::uint32_t rounds;
  std::array<std::uint32_t, RC5_MAX_TABLE_WORDS> s;
};

// Codes of the expanded key and the CBC context.
inline constexpr int RC5_OK = 0;
inline constexpr int RC5_PARTIAL_BLOCK = 6;   // finished with a partial block left
inline constexpr int RC5_BAD_KEY = 9;         // key of 256 bytes or more, or 256 rounds or more
inline constexpr int RC5_OUTPUT_SHORT = 10;
inline constexpr int RC5_BAD_MODE = 11;

int rc5_key_setup(Rc5Key* key, const std::uint8_t* key_bytes, std::size_t key_length, std::uint32_t rounds);
void rc5_key_wipe(Rc5Key* key);
void rc5_encrypt_block(const Rc5Key* key, const std::uint8_t in[8], std::uint8_t out[8]);
void rc5_decrypt_block(const Rc5Key* key, const std::uint8_t in[8], std::uint8_t out[8]);

// CBC over an expanded key. Hold-back mode 0 delivers every block at once; 1 and 2 keep the
// last 1 or 9 bytes of output until more input arrives or the context finishes.
struct Rc5CbcContext {
  std::uint8_t chain[8];
  std::uint8_t iv[8];
  std::uint8_t partial[8];
  std::size_t partial_length;
  int hold_back_mode;
  bool decrypt;
  std::uint8_t held[24];
  std::size_t held_length;
  Rc5Key key;
};

int rc5_cbc_init(Rc5CbcContext* ctx, bool decrypt, const std::uint8_t* key, std::size_t key_length,
                 std::uint32_t rounds, const std::uint8_t iv[8], int hold_back_mode);
// Takes length bytes; writes whole blocks (less what is held back) to out and their count to
// *written. RC5_OUTPUT_SHORT when out_room is too small for them (nothing is consumed then).
int rc5_cbc_update(Rc5CbcContext* ctx, const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                   std::size_t out_room, std::size_t* written);
// Delivers what was held back and wipes the context; RC5_PARTIAL_BLOCK when input is left over.
int rc5_cbc_finish(Rc5CbcContext* ctx, std::uint8_t* out, std::size_t out_room, std::size_t* written);

// One-shot CBC as the record layer calls it: the output length, or a negative code.
inline constexpr int RC5_CBC_ENCRYPT_LENGTH = -3;  // not a multiple of 8, or output too small
inline constexpr int RC5_CBC_DECRYPT_LENGTH = -2;
inline constexpr int RC5_CBC_WORD_SIZE = -4;       // only 32-bit words
inline constexpr int RC5_CBC_KEY = -5;             // key refused
int rc5_cbc_encrypt(int word_size, const std::uint8_t* key, std::size_t key_length, const std::uint8_t iv[8],
                    const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint32_t rounds,
                    std::size_t out_room);
int rc5_cbc_decrypt(int word_size, const std::uint8_t* key, std::size_t key_length, const std::uint8_t iv[8],
                    const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint32_t rounds,
                    std::size_t out_room);
