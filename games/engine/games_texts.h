// The games' own data made at build time from data/games: the texts of ids 4000 and up, and
// the pictures (page format, one bit per pixel) by name. UI task.
#pragma once
#include <cstdint>

#include "games/engine/games_scene.h"
#include "platform/lib/ucs2.h"

// An MMI text: ids 4000 and up from the games' table, others from the language package; an
// empty text for an id neither holds.
const Ucs2Char* games_mmi_text(std::uint32_t id);

// A picture of data/games by its file name without ".pbm"; null when there is none.
const GameFrame* games_picture(const char* name);

// The number panel's pictures (always present).
const GameFrame& games_panel_picture();
const GameFrame& games_panel_left();
const GameFrame& games_panel_right();
const GameFrame& games_digit_picture(std::uint32_t digit);
