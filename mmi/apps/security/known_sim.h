// The list of the last five SIM cards in the EEPROM, by fingerprint: which SIM is the one
// used last, which are known and which were unlocked with the security code. Applications
// that keep SIM-bound settings ask it at SIM ready. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t KNOWN_SIM_ELEMENTS = 5;
inline constexpr std::size_t SIM_FINGERPRINT_BYTES = 8;
using SimFingerprint = std::array<std::uint8_t, SIM_FINGERPRINT_BYTES>;

inline constexpr std::int32_t KNOWN_SIM_VAR_LIST = 1797;      // 5 elements of 8 bytes, newest first
inline constexpr std::int32_t KNOWN_SIM_VAR_FILLED = 1798;    // 0 until a SIM was added
inline constexpr std::int32_t KNOWN_SIM_VAR_LAST = 1799;      // the SIM used last
inline constexpr std::int32_t KNOWN_SIM_VAR_UNLOCKED = 1800;  // bit i: element i unlocked

// Status bits.
inline constexpr std::uint8_t KNOWN_SIM_LAST = 0x10;
inline constexpr std::uint8_t KNOWN_SIM_LISTED = 0x20;
inline constexpr std::uint8_t KNOWN_SIM_NEVER_FILLED = 0x40;

struct KnownSimHooks {
  // An element of a list variable (index -1: the whole variable).
  bool (*var_read)(std::int32_t id, int index, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*var_write)(std::int32_t id, int index, const std::uint8_t* bytes, std::size_t n) = nullptr;
  // The 9-byte IMSI record; false when it cannot be read.
  bool (*imsi_read)(std::uint8_t out[9]) = nullptr;
  void (*imei_get)(char out16[16]) = nullptr;
};
void known_sim_hooks_set(const KnownSimHooks& hooks);

// The fingerprint of the inserted SIM; false when its IMSI cannot be read.
bool sim_fingerprint_make(SimFingerprint& out);
// The status bits of the inserted SIM (0 without an IMSI), kept for the others below.
std::uint8_t known_sim_status_get();
std::uint8_t known_sim_status();
std::uint8_t known_sim_index();
void known_sim_add();
void known_sim_flags_touch();
// 1 (locked) when the SIM is not in the list or its unlock bit is clear, else 0.
std::uint8_t known_sim_index_get();
void last_sim_store();
bool sim_memory_locked();
// The factory restore: the list as never filled.
void known_sim_list_forget();

void known_sim_reset();
