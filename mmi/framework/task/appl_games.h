// What the framework needs of the built-in games: the handlers of applications 153 to 171
// (the games menu and the games' screens). Each takes a UI event (arguments in UiEventArgs)
// and the application codes, answers APPL_LEAVE_REQ with APPL_LEAVE_OK to let the manager
// switch, and returns the events it does not handle unchanged, UI_EVENT_NONE included.
#pragma once
#include <array>
#include <cstdint>

#include "mmi/framework/task/appl_manager.h"

inline constexpr std::uint16_t APPL_GAMES_FIRST = 153;
inline constexpr std::uint16_t APPL_GAMES_LAST = 171;
inline constexpr std::size_t APPL_GAMES_COUNT = APPL_GAMES_LAST - APPL_GAMES_FIRST + 1;

using ApplGamesHandlers = std::array<ApplHandler, APPL_GAMES_COUNT>;

// The games put their handlers in at start-up (null entries keep the stand-in). UI task or
// start-up.
void appl_games_register(const ApplGamesHandlers& handlers);
