// Network selection (application 78), the registration and list indications of the network
// server, the zone indicator and the owner of the SMS server's cell-broadcast subscription.
// UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/servers/network/nw_sim.h"

inline constexpr std::uint16_t APPL_NETWORK_SELECT = 78;
inline constexpr std::uint8_t NETWORK_LIST_MENU = 10;

// Events.
inline constexpr std::uint16_t NW_EV_SEARCH = 4002, NW_EV_AUTOMATIC = 4003, NW_EV_CHOSEN = 4004;
inline constexpr std::uint16_t NW_EV_NO_SERVICE = 4005, NW_EV_RESHOW = 4006, NW_EV_MODE_TIMER = 4000;
inline constexpr std::uint16_t NW_EV_REGISTRATION = 5012, NW_EV_LIST = 5013;
inline constexpr std::uint16_t NW_EV_CELL_INFO = 5090, NW_EV_CELL_LOST = 5091;

// Indication record types of 5012.
inline constexpr std::uint8_t NW_IND_REGISTERED = 1, NW_IND_NO_SERVICE = 4;

// Screen states (UI word 102).
enum NwSelectState : std::uint8_t {
  NW_SELECT_IDLE = 0,
  NW_SELECT_SEARCHING = 1,
  NW_SELECT_LIST = 2,
  NW_SELECT_MENU = 3,
  NW_SELECT_REGISTERING = 4,
  NW_SELECT_REGISTERED = 5,
};

// What the screen asks of other modules; unset: no call, the network server's own requests.
struct NetworkHooks {
  bool (*call_active)() = nullptr;
  void (*plmn_search)() = nullptr;
  void (*select_manual)(std::uint8_t* plmn_record) = nullptr;
  void (*select_auto)() = nullptr;
};
void network_hooks_set(const NetworkHooks& hooks);
// The network server's search (through the hook when set).
void network_plmn_search();

std::uint16_t network_select_handler(std::uint16_t code);
std::uint8_t network_select_state();
const NwPlmnItem* network_select_list();

// The network server's indications (router B): 5012, 5013, 5017, 5018 and 4006.
void plmn_serving_ind(std::uint8_t* record);
void plmn_list_release(NwPlmnItem* list);
void operator_reshow();

// The zone indicator: the serving network and location area of a cell record (5090).
void zone_cell_info_store(const std::uint8_t* cell);
void zone_indicator_update();
// The serving cell (homezone_cell_set): type 1 the cell state, type 2 a cell record.
void homezone_cell_set(std::uint8_t type, std::uint8_t value, const std::uint8_t* record);
std::uint8_t serving_cell_state();
// The no-network note (4005, timer 83).
void no_network_note();
void selection_mode_timer_start(bool last_sim);

// The cell-broadcast subscription bridge.
inline constexpr std::uint8_t CB_OWNER_NONE = 'd', CB_OWNER_CB = 'f';
inline constexpr std::uint16_t CB_EV_SUBSCRIBED = 3182;
void cb_bridge_init();
void cb_subscription_request(std::uint8_t owner, std::uint8_t value, std::uint8_t* record);
void cb_subscription_stop(std::uint8_t owner);
// A received page (5215): handed on as 3166 (cell information) or 3167, or dropped.
void cb_page_route(std::uint8_t* page);
void cb_special_request_take(std::uint8_t* request);
void cb_special_request_send();
std::uint8_t cb_bridge_owner();
bool cb_bridge_special();

void network_select_reset();
// Start-up: application 78 into the application table.
void network_select_install();
