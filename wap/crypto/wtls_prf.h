// The WTLS pseudo-random function, P_SHA-1 over label || seed: master secret, key blocks and
// finished messages. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The secret may be empty. Working values are wiped; the output is the caller's to wipe.
void wtls_prf(std::size_t secret_length, const std::uint8_t* secret, std::size_t label_length, const void* label,
              std::size_t seed_length, const std::uint8_t* seed, std::size_t output_length, std::uint8_t* output);
