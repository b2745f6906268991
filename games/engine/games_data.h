// The tables tools/games/gamesdata_gen.py writes from data/games (texts_en.txt, *.pbm).
#pragma once
#include <cstddef>
#include <cstdint>

#include "games/engine/games_scene.h"
#include "platform/lib/ucs2.h"

// Pairs a text id with its UCS-2 string.
struct GamesTextRow {
  std::uint32_t id;
  const Ucs2Char* text;
};
struct GamesPictureRow {
  const char* name;
  GameFrame frame;
};
extern const GamesTextRow kGamesTexts[];
// The array is declared without a bound, so code that includes this header needs the count to know
// where it ends.
extern const std::size_t kGamesTextCount;
extern const GamesPictureRow kGamesPictures[];
extern const std::size_t kGamesPictureCount;
