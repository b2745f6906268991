// The Games application: states 153 to 171 of the MMI's state table, which show the games
// menus, the play, title and record screens, instructions, choosers and the games settings,
// and drive the engine through games_command and games_request. It owns the game tick (MMI
// timer 55) and the vibration timer (57). UI task.
#pragma once
#include <array>
#include <cstdint>

#include "mmi/framework/task/appl_games.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t GAMES_INTERRUPT_TIMER = 50;
inline constexpr std::uint16_t GAMES_INTERRUPT_TICKS = 125;
inline constexpr std::size_t GAMES_TITLE_CHARS = 44;

struct GamesApplState {
  std::uint8_t kind = 0;
  std::array<Ucs2Char, GAMES_TITLE_CHARS + 1> title{};
  std::uint8_t action = 0;
  std::uint8_t page = 0;
  bool page_shown = false;
  bool screen = false;
  bool web = false;
  bool java_opened = false;
  std::uint16_t key_mode = 0;
  std::uint8_t level_shown = 1;
  bool key_ended = false;
  bool level_key_scroll = false;
  bool chosen = false;  // a chooser took an entry
};
extern GamesApplState GamesAppl;

// The handlers of states 153 to 171, in order.
const ApplGamesHandlers& games_appl_handlers();
// The game kind of a position in the game list.
std::uint8_t games_kind_of_position(std::uint8_t position);
// The key map of the play screen: a game key index, or -1 for a code the game never sees.
int games_key_index(std::uintptr_t code);
void games_appl_reset();
