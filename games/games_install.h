// Puts the games together at start-up: the game table (Link5 and stand-ins for the games not
// built yet, which register their names and menus so the games menu shows all five) and the
// Games application's handlers. Start-up, before the UI task runs.
#pragma once

void games_install();
