// The SIM code applications: the PIN/PUK request while the SIM is not ready (64), change PIN
// (65), PIN request on/off (66), the PIN2 check for PIN2-protected functions (67) and change
// PIN2 (68). UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t APPL_PIN_REQUEST = 64, APPL_PIN_CHANGE = 65, APPL_PIN_ONOFF = 66,
                               APPL_PIN2_VERIFY = 67, APPL_PIN2_CHANGE = 68;

// UI words.
inline constexpr int UI_WORD_SIM = 95;            // 4 PUK, 5 PIN, 6 ready, others SIM problems
inline constexpr int UI_WORD_PIN_SUBSTATE = 101;  // 0 code query, 1 digits, 2 emergency call
inline constexpr int UI_WORD_EMERGENCY_CALL = 66;
inline constexpr int UI_WORD_PIN_LOCKED = 99;     // PIN changes not allowed
inline constexpr int UI_WORD_MENU_SELECTION = 63;
inline constexpr std::uint16_t SIM_STATE_PUK = 4, SIM_STATE_PIN = 5, SIM_STATE_READY = 6;

inline constexpr std::uint16_t PIN_DIGITS_TIMER = 50;
inline constexpr std::uint16_t PIN_DIGITS_TICKS = 208;  // about 5 s without a key

// Events.
inline constexpr std::uint16_t EV_KEY_PRESS = 200, EV_KEY = 202, EV_KEY_EMPTY_QUERY = 860, EV_CALL_KEY = 880,
                               EV_CLEAR_KEY = 881, EV_DIGITS_ENDED = 840, EV_DIGITS_TIMEOUT = 1435,
                               EV_DIGITS_STOP = 1948, EV_SIM_CHECK = 1509, EV_PIN_DIGITS = 1515,
                               EV_CALL_ACTIVE = 5002, EV_CALL_ENDED = 5003, EV_CALL_RELEASED = 5004,
                               EV_DIAL = 2606, EV_SIM_CHECK_DONE = 1416, EV_NO_CALLS = 2624;

// What the applications reach of modules not written here; unset entries do nothing.
struct PinAppHooks {
  bool (*emergency_number)(const char* digits) = nullptr;
  // Dials the emergency number typed (the call application's dial request).
  void (*emergency_dial)(const char* digits) = nullptr;
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
  void (*timer_stop)(std::uint16_t id) = nullptr;
  // The SIM's service table (at least 7 bytes) and PIN2 state; false when not readable.
  bool (*service_table)(std::uint8_t* record) = nullptr;
  bool (*pin2_status)(std::uint8_t* state) = nullptr;
};
void pin_app_hooks_set(const PinAppHooks& hooks);
const PinAppHooks& pin_app_hooks();

std::uint16_t pin_request_handler(std::uint16_t code);
std::uint16_t pin_change_handler(std::uint16_t code);
std::uint16_t pin_request_onoff_handler(std::uint16_t code);
std::uint16_t pin2_verify_handler(std::uint16_t code);
std::uint16_t pin2_change_handler(std::uint16_t code);

// The SIM state word from the SIM's answers (start-up, PIN and PUK); starts the PIN request
// when the SIM asks for a code and the SIM-start check when it is ready.
void sim_state_from_answer(std::uint16_t event, std::uint8_t result);

void pin_apps_reset();
