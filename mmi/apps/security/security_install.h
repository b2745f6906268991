// Start-up of the SIM code and security code applications: their handlers in the application
// table, the SIM answers and timer events they take before the routers, the router's SIM
// requests behind the masked trace, and the events the routers hand on by name. UI task only.
//
// The routers call security_router_call for "ss_request_reset" (the UI's reset to idle, taken
// as its start) and "appl_service_event" (code, a, b): 2900 a code
// string typed in idle (a: the text), 5190 and 5191 the SIM status notes (a: the value).
#pragma once

#include <cstdint>

void security_install();
// True when the name and code are this module's.
bool security_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// Once in the UI's start sequence, after the EEPROM is up: the stored code checked and the
// lock-out continued.
void security_start();
// The UI task's start (its reset to idle): the event hooks again and security_start.
void security_ui_start();
// The whole-emulator tests' security level (the Z7K4_SECURITY_LEVEL seam), since no screen
// reaches the level setting yet: set as the level setting sets it, once, at the first SIM-start
// check of the run; 0 sets nothing.
void security_test_level_set(std::uint16_t level);
// Tests: every screen's state back to its start.
void security_all_reset();
