// The call costs' screens: the costs menu, resetting the costs, the price per unit and the
// cost limit. They change the SIM's meters and react to its answers. UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t APPL_CALL_COSTS = 24, APPL_COSTS_RESET = 25, APPL_PRICE_PER_UNIT = 26,
                               APPL_COST_LIMIT = 27;

struct CallCostAppHooks {
  void (*ui_settings_save)() = nullptr;
};
void call_cost_app_hooks_set(const CallCostAppHooks& hooks);

std::uint16_t call_costs_handler(std::uint16_t code);
std::uint16_t costs_reset_handler(std::uint16_t code);
std::uint16_t price_per_unit_handler(std::uint16_t code);
std::uint16_t cost_limit_handler(std::uint16_t code);
void call_cost_apps_install();
