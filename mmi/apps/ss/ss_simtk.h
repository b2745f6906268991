// The SIM toolkit's SEND SS and SEND USSD through the SS transaction: the toolkit's strings go
// in as requesters 3 (SS) and 4 (USSD), and every end of the transaction, refusals included,
// comes back as the toolkit's terminal response. UI task only.
#pragma once

#include <cstdint>

// Fills in the toolkit's SS and USSD hooks and the transaction's toolkit hooks; after both
// modules have their other hooks.
void ss_simtk_connect();
// The network's operation code (GSM 09.02) of a transaction operation, 0 for none.
std::uint8_t ss_simtk_operation_code(std::uint8_t operation);
