#include "mmi/apps/java/java_appl.h"

#include <array>
#include <atomic>
#include <cstring>

#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "host/services/midlet_launch.h"
#include "host/services/shell_services.h"
#include "java/editors/java_editors.h"
#include "java/port/java_msg.h"
#include "mmi/apps/java/java_editors_appl.h"
#include "java/sound/java_sound.h"
#include "java/task/java_task.h"
#include "mmi/apps/java/suite_install.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/ddi.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/ui_key_events.h"
#include "platform/objects/com_mmi_event.h"

namespace {

// Marks a leave request that comes from the end of the machine, not from the user.
constexpr std::uintptr_t kEndMarker = JAVA_LEAVE_MARKER;
// The record of the emulator's shutdown request (its first word 2989).
struct ShutdownRecord {
  std::uint16_t word[8];
};
constexpr ShutdownRecord kShutdownRecord = {{2989, 0, 0, 0, 0, 0, 0, 0}};

constexpr std::uint16_t kUiNoteShow = 550;
constexpr std::uint16_t kNoteOpened = 554;
constexpr std::uint16_t kNoteClosed = 552;
constexpr std::uint16_t kEndKeyEvent = 7002;
constexpr std::uint16_t kAlertKind = 3;
// The SMS parameters record's service-centre field and the longest address the MIDlet reads.
constexpr std::size_t kParamsCentre = 17, kParamsCentreField = 12;
constexpr std::size_t kCentreChars = 21;
constexpr std::uint16_t kSmsServerFirst = 5202, kSmsServerLast = 5235;
constexpr std::uint16_t kNoteTimeout = 1433;
// The network server's indications: service and roaming on and off, registration and lists
// (raw and queued), cell changes.
bool network_indication(std::uint16_t code) {
  return (code >= 5005 && code <= 5008) || code == 5012 || code == 5013 || code == 5017 || code == 5018 ||
         code == 5090 || code == 5091;
}
static_assert(SMS_ADDRESS_TEXT > kCentreChars, "the address text holds the longest centre");

std::atomic<bool> g_running{false};
JavaApplState g_st;
JavaApplHooks g_hooks;
std::string g_installed_path;
std::u16string g_start_path;
std::string g_start_argument;
bool g_hooks_added = false;

// The alert application's state.
std::string g_alert_text;
bool g_alert_vm_ended = false;

constexpr std::size_t kKeyNumbers = 27;
constexpr std::array<int, kKeyNumbers> kJavaKeyCodes = {
    0,   '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '#', '*', 0,
    -10, -11, 0,   0,   0,   0,   0,   0,   0,   -1,  -2,  -6,  -7};

std::uint16_t hook_sms_sent(std::uint16_t code) {
  router_call("java_sms_send_result", 1);
  return code;
}
std::uint16_t hook_sms_failed(std::uint16_t code) {
  router_call("java_sms_send_result", 0);
  return code;
}
std::uint16_t hook_call_state(std::uint16_t code) {
  const std::uintptr_t state = UiEventArgs.arg[0];
  if (state == 4 || state == 9) {
    if (g_hooks.call_indicator) g_hooks.call_indicator(false);
    g_st.end_key_exits = true;
  } else if (state == 6) {
    if (g_hooks.call_indicator) g_hooks.call_indicator(true);
    g_st.end_key_exits = false;
  }
  return code;
}
std::uint16_t hook_vm_ended(std::uint16_t code) {
  g_st.exit_code = static_cast<int>(static_cast<std::intptr_t>(UiEventArgs.arg[0]));
  const auto* text = reinterpret_cast<const char*>(UiEventArgs.arg[1]);
  g_st.exit_text = text ? text : "";
  g_st.pending_exit = true;
  UiEventArgs.arg[0] = kEndMarker;
  return APPL_LEAVE_REQ;
}
// The SMS server's parameters record: the service centre's address becomes text (none when
// empty) for the Java SMS back end; the record is released here.
std::uint16_t hook_sc_address(std::uint16_t) {
  auto* record = reinterpret_cast<std::uint8_t*>(UiEventArgs.arg[0]);
  std::array<char, SMS_ADDRESS_TEXT> text{};
  if (record != nullptr) {
    const std::uint8_t* field = record + kParamsCentre;
    // The SIM keeps the centre as text; a field in the address coding starts with its length.
    if (field[0] >= 0x20) {
      for (std::size_t n = 0; n < kParamsCentreField && field[n] != 0; ++n) text[n] = static_cast<char>(field[n]);
    } else {
      sms_sc_address_to_text(field, text.data());
    }
    os_mem_free(record);
  }
  text[kCentreChars] = 0;
  router_call("java_sms_sc_address", reinterpret_cast<std::uintptr_t>(text[0] != 0 ? text.data() : nullptr));
  return UI_EVENT_NONE;
}
std::uint16_t hook_sc_request(std::uint16_t code) {
  router_call("java_sms_sc_request", UiEventArgs.arg[0] == 0 ? 0 : 1);
  return UI_EVENT_NONE;
}

constexpr std::array<UiEventHookEntry, 6> kHooks = {{
    {JAVA_HOOK_SMS_SENT, UI_HOOK_BEFORE_APPL, hook_sms_sent},
    {JAVA_HOOK_SMS_FAILED, UI_HOOK_BEFORE_APPL, hook_sms_failed},
    {JAVA_HOOK_CALL_STATE, UI_HOOK_BEFORE_APPL, hook_call_state},
    {JAVA_EVENT_VM_ENDED, UI_HOOK_BEFORE_APPL, hook_vm_ended},
    {JAVA_HOOK_SC_ADDRESS, UI_HOOK_BEFORE_APPL, hook_sc_address},
    {JAVA_HOOK_SC_REQUEST, UI_HOOK_BEFORE_APPL, hook_sc_request},
}};

void hooks_remove() {
  if (!g_hooks_added) return;
  ui_event_hooks_remove(kHooks.data(), kHooks.size());
  g_hooks_added = false;
}

void end_report() {
  java_screen_hide();
  g_st.pending_exit = false;
  g_st.last_exit_code = g_st.exit_code;
  if (g_st.exit_code != 0 && g_st.exit_code != JAVA_EXIT_NONE)
    EmulatorInfo("Java reported an error\nError num: %d\nError text: %s", g_st.exit_code, g_st.exit_text.c_str());
  ui_event_raise(ui_event_word(APPL_LEAVE_REQ, 1), kEndMarker);
}

bool tck_run() { return command_line().tck_cldc || command_line().tck_midp; }

// The start from the shell or a menu; the path is a phone-heap block the application owns.
std::uint16_t enter() {
  if (UiEventArgs.count < 2) return APPL_HANDLED;
  auto* path = reinterpret_cast<char*>(UiEventArgs.arg[1]);
  const auto* agent = reinterpret_cast<const char*>(UiEventArgs.arg[2]);
  const std::string host_path = path ? path : "";
  if (path) os_mem_free(path);
  UiEventArgs.arg[1] = 0;
  const std::string class_name = ShellClassName();
  EsimTrace("JavaAppl: run %s class %s%s%s", path ? host_path.c_str() : "(none)", class_name.c_str(),
            agent ? " agent " : "", agent ? agent : "");
  int result = 1;
  if (tck_run()) {
    if (path) result = suite_install_from_host(host_path, false, nullptr);
    if (result >= 1) {
      if (command_line().tck_midp) {
        const std::u16string agent_path = JAVA_AGENT_PATH;
        java_vm_start_request(&agent_path, agent);
      } else {
        java_vm_start_request(nullptr, nullptr);
      }
    }
  } else if (MidletLaunched()) {
    if (!path) return APPL_HANDLED;
    g_installed_path = host_path;
    result = suite_install_from_host(host_path, true, agent);
  } else if (path) {
    // A start from the Java menus: the path is the store's, 8-bit.
    std::u16string p;
    for (char c : host_path) p.push_back(static_cast<unsigned char>(c));
    java_vm_start_request(&p, agent);
  }
  if (result < 1) {
    java_end_notify();
    UiEventArgs.arg[0] = kEndMarker;
    return APPL_LEAVE_REQ;
  }
  return APPL_HANDLED;
}

std::uint16_t leave_request() {
  const std::uintptr_t a = UiEventArgs.arg[0];
  if (g_st.pending_exit) {
    end_report();
    return UI_EVENT_NONE;
  }
  if (a == kEndMarker) {
    java_end_notify();
    java_screen_hide();
    hooks_remove();
    g_running = false;
    return APPL_LEAVE_OK;
  }
  if (a == reinterpret_cast<std::uintptr_t>(&kShutdownRecord)) {
    // The emulator is closing: the MIDlet ends as by End, before the forced stop.
    java_msg_send(JAVA_MSG_EXIT);
    return UI_EVENT_NONE;
  }
  java_screen_show();
  return UI_EVENT_NONE;
}

}  // namespace

void java_appl_install() {
  g_running = false;
  g_st = JavaApplState{};
  appl_handler_set(JAVA_APPL, java_appl_handler);
  appl_handler_set(JAVA_ALERT_APPL, java_alert_appl_handler);
  java_editors_appl_install();
}

void java_appl_hooks_set(const JavaApplHooks& hooks) { g_hooks = hooks; }
const JavaApplState& java_appl_state() { return g_st; }
bool java_appl_running() { return g_running; }

void java_end_notify() {
  g_installed_path.clear();
  java_running_clear();
  // Also after a failed install: the shell's launch flags must clear, or its loops stall.
  g_running = false;
  EsimTrace("JavaAppl: the MIDlet ended");
  ShellJavaExitClose();
}

void java_vm_start_request(const std::u16string* path, const char* argument) {
  g_running = true;
  java_running_set();
  g_st.exit_code = JAVA_EXIT_NONE;
  g_st.exit_text.clear();
  g_st.pending_exit = false;
  if (!g_hooks_added) {
    ui_event_hooks_add(kHooks.data(), kHooks.size());
    g_hooks_added = true;
  }
  if (g_hooks.overlays_clear) g_hooks.overlays_clear();
  const bool call = g_hooks.call_present && g_hooks.call_present();
  if (g_hooks.call_indicator) g_hooks.call_indicator(call);
  g_st.end_key_exits = !call;
  g_st.screen_hidden = false;
  java_screen_show();
  g_st.keys_to_objects = false;
  g_start_argument = argument ? argument : "";
  if (path) {
    g_start_path = *path;
    java_msg_send(JAVA_MSG_START_MIDLET, 0, reinterpret_cast<std::uintptr_t>(g_start_path.data()),
                  argument ? reinterpret_cast<std::uintptr_t>(g_start_argument.c_str()) : 0);
  } else {
    java_msg_send(JAVA_MSG_START_AGENT);
  }
}

void java_screen_hide() {
  if (!g_st.screen_hidden) {
    g_st.screen_hidden = true;
    if (g_hooks.screen_push) g_hooks.screen_push();
  }
  g_st.java_screen_shown = false;
  ui_java_screen = false;
  win_show(WIN_JAVA_KVM_ACTION, nullptr);
  win_invalidate_all();
  win_layout();
}

void java_screen_show() {
  static const std::uint8_t kEmpty[2] = {0, 0};
  win_show(WIN_JAVA_KVM_ACTION, kEmpty);
  win_layout();
  g_st.java_screen_shown = true;
  ui_java_screen = true;
  if (g_st.screen_hidden) {
    g_st.screen_hidden = false;
    if (g_hooks.screen_pop) g_hooks.screen_pop();
  }
}

int java_key_code(int key) {
  if (key < 0 || static_cast<std::size_t>(key) >= kKeyNumbers) return 0;
  return kJavaKeyCodes[static_cast<std::size_t>(key)];
}

int java_key_send(int state, int key) {
  const int code = java_key_code(key);
  if (code == 0) return 0;
  if (key == KEY_END) {
    if (state != 0 || !g_st.end_key_exits) return 0;
    ui_event_post(ui_event_word(kEndKeyEvent, 2), 126, 62);
    java_msg_send(JAVA_MSG_EXIT);
    return 1;
  }
  java_msg_send(JAVA_MSG_KEY, java_msg_pack(static_cast<std::uint16_t>(state), static_cast<std::int16_t>(code)));
  return 1;
}

void java_alert_show(const char* text) {
  if (java_running_get()) {
    ui_event_raise(ui_event_word(kUiNoteShow, 2), kAlertKind, reinterpret_cast<std::uintptr_t>(text));
    return;
  }
  ui_event_post(ui_event_word(APPL_START, 2), JAVA_ALERT_APPL, reinterpret_cast<std::uintptr_t>(text));
}

void java_ui_force_stop() {
  EsimTrace("JavaAppl: forced stop");
  hooks_remove();
  java_end_notify();
  g_running = false;
}

void java_stop_request() {
  ui_event_post(ui_event_word(APPL_LEAVE_REQ, 1), reinterpret_cast<std::uintptr_t>(&kShutdownRecord));
}

std::uint16_t java_appl_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      return enter();
    case UI_KEY_DOWN:
    case UI_KEY_UP:
      if (g_st.keys_to_objects) {
        router_call("browser_key_forward", code, arg[0]);
        return UI_EVENT_NONE;
      }
      return java_key_send(code == UI_KEY_DOWN ? 0 : 1, static_cast<int>(arg[0])) ? UI_EVENT_NONE : code;
    case 202:
    case 870:
    case 871:
    case 890:
    case 891:
      return UI_EVENT_NONE;
    case kNoteOpened:
    case APPL_START:
      java_screen_hide();
      return code;
    case kNoteClosed:
    case kNoteTimeout:
    case APPL_CONSUMED:
      // A note ends on a key (552) or on its time-out (1433), which closes it without a 552:
      // either way the MIDlet's screen comes back, and the time-out goes on to close the note.
      java_screen_show();
      return code;
    case 2606:
      if (arg[0] == 1) java_screen_hide();
      return code;
    case 400:
    case 401:
    case 412:
      // The sound natives' tone requests go on to the routers, which hand them to the tone
      // player; the object world's entry would end them here.
      return code;
    case 1350:
      if (arg[1] != 14) return code;
      java_sound_tone_done(0);
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      return leave_request();
    case APPL_RESUME:
      if (g_st.pending_exit)
        end_report();
      else
        java_screen_show();
      return APPL_HANDLED;
    case 1985:
      java_screen_hide();
      scr_guard_on();
      g_st.keys_to_objects = true;
      return code;
    case 1986:
      scr_guard_off();
      java_screen_show();
      g_st.keys_to_objects = false;
      return code;
    case JAVA_EVENT_VM_ENDED: {
      g_st.exit_code = static_cast<int>(static_cast<std::intptr_t>(arg[0]));
      const auto* text = reinterpret_cast<const char*>(arg[1]);
      g_st.exit_text = text ? text : "";
      end_report();
      return UI_EVENT_NONE;
    }
    case JAVA_EVENT_ALERT:
      java_alert_show(reinterpret_cast<const char*>(arg[0]));
      return UI_EVENT_NONE;
    case 5320:
      if (g_hooks.call_indicator) g_hooks.call_indicator(true);
      return code;
    case 5321:
      if (g_hooks.call_indicator) g_hooks.call_indicator(false);
      return code;
    case 1506:
      return code;
    default:
      // The SMS server's requests and indications go on to the routers, which hand them to the
      // server: a MIDlet's messages arrive, leave and ask for the service centre that way.
      if (code >= kSmsServerFirst && code <= kSmsServerLast) return code;
      // The network's service, registration and cell indications too: a MIDlet running while
      // the handset registers must not leave it out of service.
      if (network_indication(code)) return code;
      return ComMgr_HandleMmiEvent(code, UiEventArgs.count, arg.data());
  }
}

// The alert application shows its text in a confirmation query until the user closes it.
std::uint16_t java_alert_appl_handler(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      const auto* text = reinterpret_cast<const char*>(arg[1]);
      g_alert_text = text ? text : "";
      g_alert_vm_ended = false;
      router_call("java_alert_query_open", reinterpret_cast<std::uintptr_t>(g_alert_text.c_str()), 4);
      return APPL_HANDLED;
    }
    case 1410:
    case 1411:
      router_call("java_alert_query_open", reinterpret_cast<std::uintptr_t>(g_alert_text.c_str()), code == 1410 ? 0 : 4);
      return UI_EVENT_NONE;
    case 1400:
    case 1515:
      return 1515;
    case APPL_RESUME:
      return APPL_HANDLED;
    case JAVA_EVENT_VM_ENDED:
      g_alert_vm_ended = true;
      router_call("java_alert_query_open", reinterpret_cast<std::uintptr_t>(g_alert_text.c_str()), 4);
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      g_alert_text.clear();
      if (g_alert_vm_ended) ui_event_post(ui_event_word(JAVA_EVENT_VM_ENDED, 2), 0, 0);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}
