// The PMM's fatal error screen.
#pragma once

#include <cstdint>

// Draws the text on the LCD (cleared first, lines of 16 characters from y = 7 in steps of 7);
// the display layer fills this in at start-up. Fiber thread.
using PmmFatalScreenFn = void (*)(const char* text);
void pmm_fatal_screen_set(PmmFatalScreenFn draw);

// Shows the text (on the LCD and on standard error) and, for code 20, stops the PMM for good
// (every call answers 11) and parks the calling task on a wait that the shutdown ends.
void pmm_fatal_error(std::uint16_t code, const char* text);
