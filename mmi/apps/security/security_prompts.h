// The screens that ask for the security code: the code prompt (8), the request at SIM start
// with emergency calls (97), changing the code (9), the security level behind the code (95)
// and the SIM-start check (256); and the PC link's requests that check or change the codes.
// UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t APPL_CODE_PROMPT = 8, APPL_CODE_CHANGE = 9, APPL_LEVEL_SETTING = 95,
                               APPL_CODE_AT_SIM_START = 97, APPL_SIM_START_CHECK = 256;
// What a prompt leaves in the third argument slot when the code was right.
inline constexpr std::uintptr_t SECURITY_PROMPT_OK = 32;
inline constexpr std::size_t SECURITY_ENTRY_MAX = 10;

struct SecurityPromptHooks {
  // The phonebook store's clearing of the number lists.
  void (*pb_lists_clear_all)() = nullptr;
  // Saves the UI setting words (the security level among them).
  void (*ui_settings_save)() = nullptr;
  // The remote requester's reply path.
  void (*remote_reply)(std::uint8_t result) = nullptr;
};
void security_prompt_hooks_set(const SecurityPromptHooks& hooks);

std::uint16_t security_code_prompt_handler(std::uint16_t code);    // 8
std::uint16_t security_code_at_start_handler(std::uint16_t code);  // 97
std::uint16_t security_code_change_handler(std::uint16_t code);    // 9
std::uint16_t security_level_handler(std::uint16_t code);          // 95
std::uint16_t sim_start_check_handler(std::uint16_t code);         // 256
// The SIM-start check before its screen: true when the code must be asked (application 256
// then asks without checking again); otherwise the check is reported done at once, so that a
// SIM that needs nothing never takes the user's screen away.
bool sim_start_check_run();
bool emergency_call_started();
// Sets the security level (17, 36 or 57; any other value keeps the level), stores its check
// word and saves the UI setting words, as the level setting does.
void security_level_set(std::uint16_t level);

// Remote requests; each answers through the reply path.
void remote_security_setting(std::uint8_t type, std::uint8_t kind, const char* code);
void remote_security_change(std::uint8_t kind, const char* old_code, const char* new_code);
void remote_security_request(std::uint8_t kind, const char* code, const char* new_code);
void remote_security_state();
void remote_security_result(std::uint8_t result);
// 0 idle, 1 busy, 2 done.
std::uint8_t remote_security_busy();

void security_prompts_reset();
