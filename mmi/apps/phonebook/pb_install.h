// The phonebook's part of the routers: the store's start-up and the calls by name. UI task.
#pragma once

#include <cstdint>

// The routers' list loading (events 304 and 6001): the store started, the collation loaded.
void phonebook_start();
// Start-up: the phonebook's screens into the application table.
void phonebook_install();
// The routers call this for:
//   "pb_store_request" (code, a, b): 670, 671, 680-684 (pb_store_request);
//   "pb_list_open" (list, view): events 640-642;
//   "pb_list_open_other": event 643, the missed calls seen;
//   "pb_namelist_reset": the open name list emptied;
//   the remote requests of pb_requests.h by their own names (1890, 1891, 5126, 5127, 5131,
//     5132, 5330, 5332, 5333), the requester first;
//   "pb_sim_speed_dials_reset": a SIM inserted.
// False for any other name.
bool phonebook_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
