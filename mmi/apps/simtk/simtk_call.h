// SET UP CALL handed to the calls: the dial request of kind 5 (a SIM toolkit call) built
// from the toolkit's number and alpha. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/calls/call_requests.h"
#include "mmi/apps/simtk/simtk_command.h"
#include "platform/lib/ucs2.h"

// The calling screen's name of a toolkit call: the alpha's first characters.
inline constexpr std::size_t SIMTK_CALL_NAME_CHARS = 16;
// The user cleared the call, or the network released it, before it connected.
inline constexpr std::uint8_t SIMTK_CALL_CLEARED = 0x23;

// A phone-heap request {number, name} the calls take over and free: the name is the alpha
// cut to SIMTK_CALL_NAME_CHARS, and marked valid only when the alpha has text. Null when
// the number is empty or the heap is out.
CallToolkitDial* simtk_call_dial_new(const char* number, const Ucs2Char* alpha);
// Frees a request nobody took.
void simtk_call_dial_free(CallToolkitDial* dial);
// The calls' end of a toolkit call (their result and the network's cause) as the SIM's
// answer: 0x00 and 0x23 carry no additional byte, the others the cause.
void simtk_call_result(std::uint8_t result, std::uint8_t cause);
