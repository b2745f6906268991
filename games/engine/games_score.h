// High scores for the games service: the 28-byte score record with its SHA-1 check value, its
// base-36 text and the high-score page address. UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lib/ucs2.h"

inline constexpr std::size_t GAMES_SCORE_RECORD_BYTES = 28;
inline constexpr std::size_t GAMES_SCORE_CHECKED_BYTES = 24;
inline constexpr std::size_t GAMES_SCORE_KEY_MAX = 169;

// The base-36 digits of a little-endian number of n bytes, least significant first ("0" for 0).
std::string games_base36(const std::uint8_t* bytes, std::size_t n);
// The check value over the record's first 24 bytes, the service id's low bytes and the key.
std::uint32_t games_score_check(const std::uint8_t* record, const std::vector<Ucs2Char>& service_id,
                                const std::string& key);
// The record of six values (the byte value keeps its low 8 bits) and its check value.
std::array<std::uint8_t, GAMES_SCORE_RECORD_BYTES> games_score_record(const std::vector<Ucs2Char>& service_id,
                                                                      const std::array<std::uint32_t, 6>& values,
                                                                      const std::string& key);
// base "hss.wml?CNID=" id "&DataSize=" NN "&Data=" text.
std::vector<Ucs2Char> games_score_address(const std::vector<Ucs2Char>& base, const std::vector<Ucs2Char>& service_id,
                                          const std::string& text);
// The service id of the settings record (up to 10 characters; empty when none or unreadable).
std::vector<Ucs2Char> games_service_id();
