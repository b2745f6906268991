// Tables of the engine's integer arithmetic, sampled from smooth functions by the build
// (math_tables_main.cpp writes their definitions).
#pragma once

#include <array>
#include <cstdint>

// Leading zero bits of a byte (8 for 0): renormalises sums and differences.
inline constexpr int kLeadingZeroEntries = 256;
extern const std::array<std::uint8_t, kLeadingZeroEntries> kLeadingZeroTable;

// 1 / (1 + (i + 0.5) / 256) in 0.16, the seed of every reciprocal.
inline constexpr int kReciprocalSeedEntries = 256;
extern const std::array<std::uint16_t, kReciprocalSeedEntries> kReciprocalSeedTable;

// 1 / sqrt(m) in 0.16 for m = (1 + (j + 0.5) / 64), doubled when bit 6 of the index is set.
inline constexpr int kRsqrtSeedEntries = 128;
extern const std::array<std::uint16_t, kRsqrtSeedEntries> kRsqrtSeedTable;

// Exact truncating quotients by small divisors: ceil(2^32 / b) for b = 0..63 (0 and 1 unused).
inline constexpr int kSmallDivisorEntries = 64;
extern const std::array<std::uint32_t, kSmallDivisorEntries> kSmallDivisorTable;

// Sampled at i = 0..64 over one octave, for linear interpolation between neighbours:
// 1 / sqrt(1 + i / 64) and 1 / sqrt(2 (1 + i / 64)) in 1.15;
inline constexpr int kOctaveEntries = 65;
extern const std::array<std::uint16_t, kOctaveEntries> kInvSqrtTable;
extern const std::array<std::uint16_t, kOctaveEntries> kInvSqrtOddTable;
// sqrt(1 + i / 64) and sqrt(2 (1 + i / 64)) in 2.14;
extern const std::array<std::uint16_t, kOctaveEntries> kSqrtTable;
extern const std::array<std::uint16_t, kOctaveEntries> kSqrtOddTable;
// log2(1 + i / 64) in 1.15 and 2^(-i / 64) in 1.15.
extern const std::array<std::uint16_t, kOctaveEntries> kLog2Table;
extern const std::array<std::uint16_t, kOctaveEntries> kExp2Table;
