// The calls' places in the rule engine's guard table (13-23: the dialler and the call
// handler), the END-key guard that ends every call, and the SEND key typed in idle. UI task.
#pragma once

#include <cstdint>

// Guard 13: the class of dial_buffer.
std::uint16_t dial_buffer_classify();
// Guard 22: whether fixed dialling lets dial_buffer through.
std::uint16_t dial_buffer_fdn_allowed();
// Guards 20 and 21: a call on line 1 or 2.
std::uint16_t line1_call_guard();
std::uint16_t line2_call_guard();
// Guard 23 (event 2605): releases every call; 1, so the event continues.
std::uint16_t calls_end_all();
// A used slot in a state other than idle.
bool calls_exist();

// SEND pressed in idle (a key message, before the rules): while calls exist a SEND string is
// carried out and the key consumed (220); otherwise the typed digits become dial_buffer for
// the rows that dial it. Any other event passes unchanged.
std::uint16_t calls_send_key_hook(std::uint16_t code);
// UI task: idle's digits changed; the serial-number and software-version codes show their
// notes at once and clear the digits.
std::uint16_t calls_service_code_hook(std::uint16_t code);

// Puts the places 13-18 and 20-23 into the guard table; calls_guards_remove empties them.
void calls_guards_install();
void calls_guards_remove();
