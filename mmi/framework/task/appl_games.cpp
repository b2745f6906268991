#include "mmi/framework/task/appl_games.h"

void appl_games_register(const ApplGamesHandlers& handlers) {
  for (std::size_t i = 0; i < APPL_GAMES_COUNT; ++i)
    appl_handler_set(static_cast<std::uint16_t>(APPL_GAMES_FIRST + i), handlers[i]);
}
