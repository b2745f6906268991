// Start-up of the network and line applications, and the routers' calls into them by name:
//   "plmn_serving_ind" (record), "plmn_list_free" (list), "plmn_ind_queue" and
//   "plmn_list_ind_queue" (re-raised as 5012 and 5013), "homezone_cell_set" (4006: the
//   operator shown again), "operator_name_show" (4000, timer 83) and "operator_softnote_show"
//   (4005): the no-network note; "operator_logo_received" and "operator_logo_send";
//   "homezone_check"; "cb_event" (3165-3167, 3186, 3802, 3803, 4010: `cb_resubscribe`, 5090) and
//   "msg_list_event" for the SMS server's cell-broadcast events 5215-5217; "homezone_zone_check"
//   (2703) and, as service events, the zone search's end (2705) and its cells (2702), 2783 (on
//   as 2220) and the SIM start (5005, where cell broadcast starts once); "sim_ready_setup" (5110), "als_line_store" and "als_indicator_update" (2782);
//   "mailbox_number_read" and "mailbox_number_write" (3210, 3211); "sim_service_table_read"
//   (5123: cell broadcast's SIM identifiers) and, as a service event, 3175 (the new-message
//   note's Show: the reader).
// UI task only.
#pragma once
#include <cstdint>

// What the start-up asks of other modules; unset, every SIM counts as a new one.
struct NetworkStartHooks {
  bool (*last_sim)() = nullptr;  // the inserted SIM is the one used last
  void (*message_alert)() = nullptr;  // the message alert tone, for a new cell-broadcast message
  void (*settings_words_save)() = nullptr;  // the UI settings words (variable 1794), after a line change
};
void network_start_hooks_set(const NetworkStartHooks& hooks);

bool network_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// Applications 56, 60-62, 78, 94 and 105 into the table, the logo store for the platform, cell
// broadcast's and the mailbox's hooks.
void network_install();
