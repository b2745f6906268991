// The SS bridge: the object world's supplementary-services server (SS_Server, resource 6) runs
// its operations and USSD strings through this module's transaction as requester 7, and gets
// the answers back as the events it reads (3025 USSD, 3027 short result, 3028 long result).
// UI task only.
#pragma once

#include <cstdint>

#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ss_string.h"
#include "wap/servers/ss_server.h"

inline constexpr std::uint16_t EV_SS_RESULT_BROWSER_LONG = 3028;

// The server's operation record as a request: operation, code, basic service in its byte;
// info type 1 the forwarded-to number (type of number and BCD digits, its length in the byte
// after it) with the subaddress, its length and the no-reply time in the 23-byte block; info
// type 2 the password; 3 the old, new and repeated passwords. False when a field does not hold
// (a length past its field, a password that is not 4 digits, an unknown info type).
bool ss_bridge_request(const SsOperation& op, SsRequest* request);

// A long result as the server's result record: type 1 the status byte (0 for a plain
// acknowledgement), 2 the count and the list (basic services, or 35-byte forwarding entries for
// a forwarding list), 4 status and value, 5 the four data bytes.
SsResultRecord ss_bridge_result_record(const SsLongResult& result);

// Fills `ss_module()` and the transaction's long-result hook, and puts the event hooks in.
void ss_bridge_install();
// The UI task's start empties the hook list: puts the bridge's hooks in again.
void ss_bridge_hooks_add();
