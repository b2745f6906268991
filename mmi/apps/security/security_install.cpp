/*
 * Connects the security applications to the rest of the UI. Installation fills the application
 * table, adds the event hooks and puts the masked request function in front of the router's SIM
 * target. After that, a SIM answer passes sim_answer_hook before the current application sees it,
 * while the lock-out timer and the SIM check are taken before the routers. Events handed on by
 * name come in through security_router_call, whose reset case starts the module again.
 */
#include "mmi/apps/security/security_install.h"

#include <array>
#include <cstring>
#include <utility>

#include "mmi/apps/security/known_sim.h"
#include "mmi/apps/security/pin_apps.h"
#include "mmi/apps/security/security_code.h"
#include "mmi/apps/security/security_prompts.h"
#include "mmi/apps/security/sim_codes.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"

namespace {

constexpr std::uint16_t EV_STATUS_NOTE_A = 5190, EV_STATUS_NOTE_B = 5191;
std::uint16_t g_test_level = 0;

bool answer_event(std::uint16_t code) {
  return (code >= EV_ANSWER_PIN_VERIFY && code <= EV_ANSWER_UNBLOCK) ||
         (code >= EV_ANSWER_PIN2_VERIFY && code <= EV_ANSWER_PIN2_UNBLOCK);
}

// Before the current application: the SIM state follows the answer, and the codes of a
// request are gone once it is answered.
std::uint16_t sim_answer_hook(std::uint16_t code) {
  // The order matters: the SIM state is brought up to date first, so a remote requester that gets
  // its reply already finds the new state. The codes are wiped last.
  const auto result = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
  sim_state_from_answer(code, result);
  if (answer_event(code)) {
    // State 1 means a remote request waits for this answer. An answer to a request from the keypad
    // finds another state and sends no reply.
    if (remote_security_busy() == 1) remote_security_result(result);
    code_buffers_wipe();
  }
  return code;
}

// Before the routers start application 256: only a SIM that needs the code gets the screen.
std::uint16_t sim_check_hook(std::uint16_t code) {
  // The test level goes in at the check, after the first start's factory settings.
  if (g_test_level != 0) security_level_set(std::exchange(g_test_level, std::uint16_t{0}));
  // UI_EVENT_NONE replaces the event when no code is needed. sim_start_check_run has then already
  // reported the check as done.
  return sim_start_check_run() ? code : UI_EVENT_NONE;
}

std::uint16_t lockout_end_hook(std::uint16_t code) {
  security_attempts_clear();
  return code;
}

// The SIM answers run before the application, so it sees the new SIM state. The other two run
// before the routers, which lets sim_check_hook stop application 256 from starting.
constexpr std::array<UiEventHookEntry, 11> kHooks = {{
    {EV_ANSWER_SIM_INIT, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_PIN_VERIFY, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_PIN_CHANGE, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_PIN_OFF, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_PIN_ON, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_UNBLOCK, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_PIN2_VERIFY, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_PIN2_CHANGE, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {EV_ANSWER_PIN2_UNBLOCK, UI_HOOK_BEFORE_APPL, sim_answer_hook},
    {SECURITY_TIMER_EVENT, UI_HOOK_BEFORE_ROUTERS, lockout_end_hook},
    {EV_SIM_CHECK, UI_HOOK_BEFORE_ROUTERS, sim_check_hook},
}};

struct Row {
  std::uint16_t application;
  ApplHandler handler;
};
constexpr std::array<Row, 10> kApplications = {{
    {APPL_CODE_PROMPT, security_code_prompt_handler},
    {APPL_CODE_CHANGE, security_code_change_handler},
    {APPL_PIN_REQUEST, pin_request_handler},
    {APPL_PIN_CHANGE, pin_change_handler},
    {APPL_PIN_ONOFF, pin_request_onoff_handler},
    {APPL_PIN2_VERIFY, pin2_verify_handler},
    {APPL_PIN2_CHANGE, pin2_change_handler},
    {APPL_LEVEL_SETTING, security_level_handler},
    {APPL_CODE_AT_SIM_START, security_code_at_start_handler},
    {APPL_SIM_START_CHECK, sim_start_check_handler},
}};

}  // namespace

void security_install() {
  for (const Row& r : kApplications) appl_handler_set(r.application, r.handler);
  ui_event_hooks_add(kHooks.data(), kHooks.size());
  RouterTargets& t = router_targets();
  // A second call must not make the masked function its own forward target, because it would then
  // call itself without end. The old target is saved before it is replaced.
  if (t.sim_security != sim_request_masked) {
    sim_request_forward_set(t.sim_security);
    t.sim_security = sim_request_masked;
  }
}

void security_ui_start() {
  // The UI task's start empties the hook list: ours go in again.
  ui_event_hooks_remove(kHooks.data(), kHooks.size());
  // Removing before adding keeps the entries single, even if the list was not emptied.
  ui_event_hooks_add(kHooks.data(), kHooks.size());
  security_start();
}

// Held until sim_check_hook takes it and puts 0 back, so one call sets the level once.
void security_test_level_set(std::uint16_t level) { g_test_level = level; }

// True tells the caller the event is used up. The name must not be null, as strcmp reads it.
bool security_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
  // Sent once in the UI's reset to idle, which is its start sequence; others take it too.
  if (std::strcmp(name, "ss_request_reset") == 0) {
    security_ui_start();
    return false;
  }
  // For this name a is the event code and b its value: a text pointer for EV_CODE_STRING, a number
  // cut to eight bits for the status notes.
  if (std::strcmp(name, "appl_service_event") != 0) return false;
  switch (a) {
    case EV_CODE_STRING:
      code_string_handle(reinterpret_cast<const char*>(b));
      return true;
    case EV_STATUS_NOTE_A:
      sim_status_note_a(static_cast<std::uint8_t>(b));
      return true;
    case EV_STATUS_NOTE_B:
      sim_status_note_b(static_cast<std::uint8_t>(b));
      return true;
    default:
      return false;
  }
}

void security_start() {
  security_code_validate();
  security_lockout_resume();
}

void security_all_reset() {
  // After this the event hooks are out, and security_install or security_ui_start has to add them
  // again.
  ui_event_hooks_remove(kHooks.data(), kHooks.size());
  g_test_level = 0;
  security_reset();
  known_sim_reset();
  sim_codes_reset();
  pin_apps_reset();
  security_prompts_reset();
}
