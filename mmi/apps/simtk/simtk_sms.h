// SEND SMS: the SMS server's 252-byte submit record made from a command's SMS-SUBMIT TPDU and
// service centre, with the user data packed to 7 bits where the command asks for it. Any
// thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/simtk/simtk_command.h"

inline constexpr std::size_t SIMTK_SMS_RECORD_BYTES = 252;

// Fills record (SIMTK_SMS_RECORD_BYTES, cleared first): type 2, the service centre {octets,
// type, digits} when the command has one (else empty: the server's default), first octet,
// message reference, protocol identifier, coding scheme, user-data length, destination
// {digits, type, digits}, validity period (0, 1 or 7 bytes) and the user data. False, with
// nothing to send, when the TPDU is not an SMS-SUBMIT that reads whole or a field does not
// fit the record (a packed text with a user-data header cannot be packed whole either).
bool simtk_sms_record_build(const SimtkCommand& command, bool pack, std::uint8_t* record);
