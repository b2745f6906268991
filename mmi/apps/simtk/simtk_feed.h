// The proactive commands of a SIM that the simulation does not carry: read from a text file
// (the Z7K4_SIMTK seam) and handed to the intake one at a time, the first once the SIM is
// ready and each next one after the handset has answered the one before, as a SIM sends them.
// Lines appended to the file while the handset runs come after the others (simtk_feed_append),
// so a run can hold a command back until the screen it wants is up.
// UI task only, except the load at start-up and simtk_feed_started.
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
// The event that carries lines appended to the file to the UI task: its argument is a
// phone-heap copy of whole lines with a terminating zero, which the feed reads, appends and
// releases. Taken in front of the rules once the SIM is ready.
inline constexpr std::uint16_t SIMTK_EV_FEED_LINES = 6019;
// Commands appended to the file: they go after those before, each once the one before has
// been answered; when the feed has nothing on its way (it ran dry) the first goes at once.
void simtk_feed_append(std::vector<std::vector<std::uint8_t>> commands);
// Whether the SIM is ready (appended lines are read only from then on); any thread.
bool simtk_feed_started();
std::size_t simtk_feed_left();
void simtk_feed_reset();
