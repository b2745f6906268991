/*
 * Checks a downloaded challenge object, passes its body to the game it names and reports the
 * result by loading a page. games_challenge_handler runs the whole path: length and CRC check,
 * games_challenge_receive, then the acknowledgement. Receiving borrows the shared Games.game_index
 * for the dispatch and works on the games directory, so it goes ahead only in the GAMES_MENU
 * state.
 */
#include "games/engine/games_challenge.h"

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kPolynomial = 0x1021;

void append_ascii(std::vector<Ucs2Char>* out, const char* s) {
  for (; *s != 0; ++s) out->push_back(static_cast<Ucs2Char>(static_cast<unsigned char>(*s)));
}

void ack(const std::vector<Ucs2Char>& source, bool success) {
  // Without a source address there is nothing to answer, so no page is loaded.
  if (source.empty()) return;
  games_hooks().page_load(games_challenge_ack_address(games_hooks().service_address(), source, success));
}

}  // namespace

std::uint16_t games_crc16_step(std::uint16_t crc, std::uint16_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    // The bit leaving the register is compared with the next value bit; the polynomial is applied
    // only when they differ. From crc 0, the 16-bit value 1 gives 0x1021.
    const bool top = ((crc >> 15) & 1) != ((value >> i) & 1);
    crc = static_cast<std::uint16_t>(crc << 1);
    if (top) crc ^= kPolynomial;
  }
  return crc;
}

std::uint16_t games_challenge_crc(const std::uint8_t* d, std::size_t length) {
  std::uint16_t crc = 0;
  if (length < GAMES_CHALLENGE_CHECK_BYTES) return crc;
  // For length 13 this takes five words, bytes 0 to 9; byte 10 follows below as 0x00nn, and bytes
  // 11 and 12 are the check value.
  for (std::size_t i = 0; i + 1 < length / 2; ++i) crc = games_crc16_step(crc, load_be16(d + 2 * i), 16);
  if (length % 2 != 0) crc = games_crc16_step(crc, d[length - 3], 16);
  return crc;
}

bool games_challenge_valid(const std::uint8_t* d, std::size_t length) {
  if (d == nullptr || length < GAMES_CHALLENGE_HEADER_BYTES + GAMES_CHALLENGE_CHECK_BYTES) return false;
  const std::uint32_t n = load_be32(d + 5);
  // The minimum length tested above keeps this subtraction from wrapping. A 20-byte object has
  // room for 9 data bytes.
  if (n > GAMES_CHALLENGE_DATA_MAX || n > length - GAMES_CHALLENGE_HEADER_BYTES - GAMES_CHALLENGE_CHECK_BYTES)
    return false;
  return games_challenge_crc(d, length) == load_be16(d + length - GAMES_CHALLENGE_CHECK_BYTES);
}

std::uint32_t games_challenge_receive(const GameChallengeRecord& r) {
  // The list size stands for "not found", and stays so when the game exists but lacks the type.
  std::size_t index = Games.games.size();
  for (std::size_t n = 0; n < Games.games.size(); ++n) {
    const GameRecord& g = *Games.games[n];
    if (g.id != r.game_id) continue;
    for (const auto& t : g.challenge_types)
      if (t.type == r.type) index = n;
    break;
  }
  if (index == Games.games.size() || Games.state != GAMES_MENU) return 0;
  // True only when this call loaded the directory; only then is it stored and freed here.
  const bool loaded = games_dir_load();
  const std::uint8_t keep = Games.game_index;
  Games.game_index = static_cast<std::uint8_t>(index);
  GameChallengeRecord copy = r;
  const std::uint32_t status = games_engine_dispatch(GAME_CMD_CHALLENGE, 0, &copy);
  // Put back whatever the game answered, so the menu's position does not move.
  Games.game_index = keep;
  if (loaded) {
    games_dir_store();
    games_dir_free();
  }
  return status == 1 ? 1 : 0;
}

void games_challenge_handler(const Ucs2Char* source, std::size_t source_length, std::uint32_t,
                             const std::uint8_t* data, std::size_t length) {
  const std::vector<Ucs2Char> kept = source != nullptr ? std::vector<Ucs2Char>(source, source + source_length)
                                                       : std::vector<Ucs2Char>();
  if (data == nullptr || length == 0) return;
  if (!games_challenge_valid(data, length)) {
    ack(kept, false);
    return;
  }
  // The data is copied so the game keeps nothing of the caller's buffer.
  const std::uint32_t n = load_be32(data + 5);
  // r.data points into this copy, which ends with the handler; a game must store what it wants to
  // keep.
  const std::vector<std::uint8_t> body(data + GAMES_CHALLENGE_HEADER_BYTES, data + GAMES_CHALLENGE_HEADER_BYTES + n);
  const GameChallengeRecord r{load_be32(data), data[4], n, body.data()};
  ack(kept, games_challenge_receive(r) == 1);
}

std::vector<Ucs2Char> games_challenge_ack_address(const std::vector<Ucs2Char>& base,
                                                  const std::vector<Ucs2Char>& source, bool success) {
  std::size_t query = 0;
  bool question = false;
  for (std::size_t i = 0; i < source.size(); ++i)
    if (source[i] == '?' || source[i] == '&') {
      query = i;
      question = source[i] == '?';
      break;
    }
  // A mark at position 0 counts as no query: "?a" adds nothing and the answer starts with '?'.
  if (query == 0) question = false;
  std::vector<Ucs2Char> a = base;
  append_ascii(&a, "igd.wml");
  if (query != 0) a.insert(a.end(), source.begin() + static_cast<std::ptrdiff_t>(query), source.end());
  // '&' joins the answer only to a query begun by '?'; after "&x=2" it is still "?ACK=OK".
  append_ascii(&a, question ? (success ? "&ACK=OK" : "&ACK=NOK") : (success ? "?ACK=OK" : "?ACK=NOK"));
  return a;
}

std::vector<Ucs2Char> games_challenge_page_address(const std::vector<Ucs2Char>& base) {
  std::vector<Ucs2Char> a = base;
  append_ascii(&a, "igd.wml");
  return a;
}
