// The SIM's call control in the form the supplementary services ask for it: their parsed
// request goes through call_control_request (kinds 3 and 4) and, once let through, on to
// their transaction. UI task only.
#pragma once

#include <cstdint>
#include <string>

#include "mmi/apps/ss/ss_string.h"

// False when the call control refused or could not copy the request.
bool call_control_ss(std::uint8_t kind, std::uint8_t source, const std::string& text, const SsRequest& request);
// The call control's forward to the transaction (SimCallControlHooks.ss_request_forward):
// takes the copies, wipes the request's passwords and frees both.
void call_control_ss_forward(std::uint8_t* request, char* text, std::uint8_t source);
