// A stand-in for the games in tests: every game screen keeps to the handler contract and
// records what it received.
#pragma once
#include <cstdint>
#include <vector>

#include "mmi/framework/task/appl_games.h"
#include "mmi/framework/task/ui_event.h"

namespace appl_games_double {

struct Received {
  std::uint16_t application;
  std::uint16_t code;
  std::uintptr_t arg1;
};

inline std::vector<Received>& received() {
  static std::vector<Received> log;
  return log;
}

template <std::uint16_t N>
std::uint16_t handler(std::uint16_t code) {
  received().push_back({N, code, UiEventArgs.arg[0]});
  switch (code) {
    case APPL_ENTER:
    case APPL_RESUME:
    case APPL_REENTER:
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

template <std::size_t... I>
constexpr ApplGamesHandlers make(std::index_sequence<I...>) {
  return {&handler<static_cast<std::uint16_t>(APPL_GAMES_FIRST + I)>...};
}

// Registers the double for every game application and clears the log.
inline void install() {
  received().clear();
  appl_games_register(make(std::make_index_sequence<APPL_GAMES_COUNT>{}));
}

}  // namespace appl_games_double
