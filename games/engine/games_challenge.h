// Downloaded challenges (content type 0x101): the check of the received object, its hand-over to
// the game it names, and the acknowledgement page for the games service. UI task.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t GAMES_CONTENT_TYPE = 0x101;
inline constexpr std::size_t GAMES_CHALLENGE_HEADER_BYTES = 9;
inline constexpr std::size_t GAMES_CHALLENGE_CHECK_BYTES = 2;
inline constexpr std::uint32_t GAMES_CHALLENGE_DATA_MAX = 65535;

// One CRC step: the low `bits` bits of value, most significant first (polynomial 0x1021).
std::uint16_t games_crc16_step(std::uint16_t crc, std::uint16_t value, int bits);
// The check value of an object of length L: its 16-bit words before the last two bytes, and a
// last odd byte as a word of its own.
std::uint16_t games_challenge_crc(const std::uint8_t* data, std::size_t length);
// Whether the object's length fields fit and its check value matches.
bool games_challenge_valid(const std::uint8_t* data, std::size_t length);

// The content-download handler: checks the object, hands it to its game and answers the
// service. The caller keeps and frees the data.
void games_challenge_handler(const Ucs2Char* source, std::size_t source_length, std::uint32_t unused,
                             const std::uint8_t* data, std::size_t length);
// Request 2: the checked record to its game; 1 when the game took it.
struct GameChallengeRecord;
std::uint32_t games_challenge_receive(const GameChallengeRecord& record);
// The acknowledgement page's address for the kept source address.
std::vector<Ucs2Char> games_challenge_ack_address(const std::vector<Ucs2Char>& base,
                                                  const std::vector<Ucs2Char>& source, bool success);
// The challenge page of the games service (menu entry type 20).
std::vector<Ucs2Char> games_challenge_page_address(const std::vector<Ucs2Char>& base);
