// The proactive commands of a SIM that the simulation does not carry: read from a text file
// (the Z7K4_SIMTK seam) and handed to the intake one at a time, the first once the SIM is
// ready and each next one after the handset has answered the one before, as a SIM sends them.
// UI task only, except the load at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// One command per line in hexadecimal (blanks allowed between bytes); '#' starts a comment.
// False with the line number in *bad_line when a line is not whole bytes of hex or passes
// the longest command.
bool simtk_feed_parse(std::string_view text, std::vector<std::vector<std::uint8_t>>* out, std::size_t* bad_line);
void simtk_feed_load(std::vector<std::vector<std::uint8_t>> commands);
// The SIM is ready: the first command goes.
void simtk_feed_start();
// The handset answered: the next command goes (raised as the SIM server's event).
void simtk_feed_next();
std::size_t simtk_feed_left();
void simtk_feed_reset();
