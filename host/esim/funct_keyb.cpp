#include "host/esim/funct_keyb.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "host/esim/esim_hw.h"
#include "host/esim/esim_startup.h"
#include "host/services/esim_trace.h"

namespace {
constexpr std::uint16_t kOpLogoGroup = 137;
constexpr std::uint32_t kOpLogoRecord = 136;
constexpr unsigned kPmmWaitMs = 500;

struct SimCode {
  std::uint8_t code;
  const char* name;
};
constexpr std::array<SimCode, 21> kSimCodes = {{
    {1, "UI_SIM_INIT_OK"},
    {114, "UI_SIM_PIN_VERIFY_REQUIRED "},
    {115, "UI_SIM_PIN_REQUIRED"},
    {103, "UI_SIM_BLOCKED"},
    {104, "UI_SIM_PERMANENTLY_BLOCKED"},
    {116, "UI_SIM_DISCONNECTED"},
    {0, "UI_SIM_INIT_NOT_OK "},
    {117, "UI_SIM_REJECTED "},
    {100, "UI_SIM_PIN_VERIFY_OK "},
    {101, "UI_SIM_WRONG_OLD_PIN "},
    {102, "UI_SIM_PIN_DISABLED "},
    {105, "UI_SIM_COMMUNICATION_ERROR "},
    {106, "UI_SIM_UPDATE_IMPOSSIBLE "},
    {108, "UI_SIM_PIN_CHANGE_OK "},
    {112, "UI_SIM_UNBLOCKING_OK "},
    {113, "UI_SIM_WRONG_UNBLOCKING_KEY "},
    {111, "UI_SIM_PIN_ENABLE_OK "},
    {109, "UI_SIM_PIN_DISABLE_OK "},
    {110, "UI_SIM_PIN_DISABLING_NOT_ALLOWED "},
    {107, "UI_SIM_NO_SECRET_CODE_IN_SIM "},
    {124, "UI_SIM_INFO_INIT_OK "},
}};

constexpr std::array<const char*, 13> kSimCalls = {
    "ui_sim_init_status",        "ui_sim_pin_verify_status",  "ui_sim_pin_change_status",
    "ui_sim_pin_disable_status", "ui_sim_pin_enable_status",  "ui_sim_unblock_status",
    "ui_sim_pin2_verify_status", "ui_sim_pin2_change_status", "ui_sim_pin2_unblock_status",
    "ui_sim_removed_indication", "ui_second_sim_removed",     "ui_sim_error",
    "ui_sim_info_init_status"};

constexpr std::array<const char*, 5> kPin2Names = {"SIM_INFO_NO_PIN2", "SIM_INFO_PIN2_VERIFY_REQUIRED",
                                                   "SIM_INFO_PIN2_VERIFY_OK", "SIM_INFO_PIN2_BLOCKED",
                                                   "SIM_INFO_PIN2_PERM_BLOCKED"};

constexpr std::array<int, 5> kScrollLevels = {-100, -94, -89, -84, -79};

struct State {
  std::uint8_t charger = 0;
  std::uint8_t use_mode = 0;
  std::uint8_t ignition = 0;
  std::uint8_t hook = 1;
  std::uint8_t headset = 1;
  std::uint8_t headset_button = 1;
  std::uint8_t data_connection = 0;
  std::uint8_t ir_link = 0;
  std::uint8_t bus_media = 0;
  std::uint8_t data_acc = 0;
  std::uint8_t pin2 = 0;
  std::uint8_t sim_status = 124;
  std::uint8_t sim_call = 0;
  int level = -100;
  bool roaming = true;
  bool sms_repeat = false;
  std::uint8_t sim_init_result = 0;
  std::string text;
};
// Commands run one at a time on the phone fiber thread; the lock keeps tests and the status
// window's reads whole.
std::recursive_mutex g_mutex;
State g_state;
FunctKeybHooks g_hooks;
std::atomic<bool> g_init_done{false};

std::uintptr_t phone(const char* name, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  return g_hooks.phone_call ? g_hooks.phone_call(name, a, b) : 0;
}
void wait_pmm() {
  if (g_hooks.sleep_ms) g_hooks.sleep_ms(kPmmWaitMs);
}

void write_text() {
  const std::size_t index = hw_port_index("TEXTUAL_OUTPUT_WINDOW");
  if (index >= hw_port_count()) return;
  const std::uint16_t length = static_cast<std::uint16_t>(g_state.text.size());
  HWOutput(static_cast<EsimHandle>(index + esim_hw_handle_base()), &length, g_state.text.data());
}

// The operator-logo record's count; false when the manager does not answer.
bool op_logo_count(std::uint16_t* count) {
  const std::uintptr_t answer = phone("pmm_record_count", kOpLogoGroup, reinterpret_cast<std::uintptr_t>(count));
  return answer == 0;  // PMM_OK
}

void command_8() {
  std::uint16_t count = 0;
  bool answered = op_logo_count(&count);
  if (answered && count == 0) {
    phone("op_logo_record_zero", kOpLogoGroup, kOpLogoRecord);
    wait_pmm();
    answered = op_logo_count(&count);
  }
  if (!answered || count == 0) {
    EsimTrace("PMM not ready yet\n");
    return;
  }
  const auto result = static_cast<std::uint8_t>(phone("sim_init_status_read"));
  g_state.sim_init_result = result;
  phone("ui_sim_init_status", result);
  if (result == 1) {
    phone("ui_sim_info_init_status", 124);
    phone("sim_info_numbers_init");
    g_state.text = "SIM INFO INIT OK";
  } else {
    phone("ui_sim_scm_init_status", 121);
    g_state.text = "SIM SCM INIT NOT AVAIL";
  }
}

void command_14() {
  const std::uint8_t code = g_state.sim_status;
  const std::uint8_t sel = g_state.sim_call;
  auto pin2 = [&](std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> map) {
    for (const auto& [c, s] : map)
      if (c == code) {
        g_state.pin2 = s;
        phone("sim_pin2_state_set", s);
      }
  };
  switch (sel) {
    case 0: case 1: phone("ui_sim_init_status", code); break;
    case 2: case 3: case 4: case 5: case 6: phone(kSimCalls[sel - 1], code); break;
    case 7: phone(kSimCalls[6], code); pin2({{100, 2}, {103, 3}, {107, 0}}); break;
    case 8: phone(kSimCalls[7], code); pin2({{103, 3}, {107, 0}, {108, 2}}); break;
    case 9: phone(kSimCalls[8], code); pin2({{103, 3}, {104, 4}, {107, 0}, {112, 2}}); break;
    case 10: phone("ui_sim_removed_indication"); break;
    case 11: phone("ui_second_sim_removed"); break;
    case 12: phone("ui_sim_error", code); break;
    case 13: phone("ui_sim_info_init_status", code); phone("sim_scm_init"); break;
    default: break;
  }
}

void scroll() {
  std::size_t i = 0;
  while (i < kScrollLevels.size() && kScrollLevels[i] != g_state.level) ++i;
  const int next = i + 1 < kScrollLevels.size() ? kScrollLevels[i + 1] : -100;
  if (g_state.level == -100 && next != -100) {
    phone("ui_nw_service_on_indication");
    static constexpr std::uint8_t kHome[4] = {0x42, 0xF4, 0x50, 1};
    static constexpr std::uint8_t kRoaming[4] = {0x42, 0xF4, 0x19, 1};
    if (g_state.roaming) {
      phone("ui_nw_roaming_off_indication");
      phone("ui_nw_plmn_info_indication", reinterpret_cast<std::uintptr_t>(kHome));
      g_state.roaming = false;
    } else {
      phone("ui_nw_roaming_on_indication");
      phone("ui_nw_plmn_info_indication", reinterpret_cast<std::uintptr_t>(kRoaming));
      g_state.roaming = true;
    }
  }
  if (next == -100) {
    phone("ui_nw_service_off_indication");
    phone("ui_nw_roaming_off_indication");
  }
  g_state.level = next;
  phone("nw_signal_rssi_set", static_cast<std::uintptr_t>(static_cast<std::intptr_t>(next - 1)));
}

void run(int n) {
  State& s = g_state;
  switch (n) {
    case 0: case 1:
      if (s.charger) phone("ui_acc_charger_removed_indication"); else phone("ui_acc_charger_connected_indication", 1);
      s.charger = !s.charger;
      s.text = s.charger ? "Charger connected" : "Charger removed";
      break;
    case 2: {
      static constexpr std::array<const char*, 10> kModes = {
          "Use mode = PORTABLE", "Use mode = CAR VQD2, HOOK OFF, IGN OFF", "Use mode = CAR VQD2, HOOK ON, IGN OFF",
          "Use mode = CAR VQD2, HOOK OFF, IGN ON", "Use mode = CAR VQD2, HOOK ON, IGN ON", "Use mode = PORTABLE",
          "Use mode = CAR VQD1", "Use mode = PORTABLE", "Use mode = HEADSET", "Use mode = PORTABLE"};
      const std::uint8_t before = s.use_mode;
      if (before >= 1 && before <= 4)
        phone("ui_acc_car_kit2_indication", (before - 1) & 1, (before - 1) >> 1);
      else if (before == 6)
        phone("ui_acc_car_kit1_indication", 1);
      else if (before == 8)
        phone("ui_acc_headset_connected_indication");
      else
        phone("ui_acc_portable_indication");
      s.text = kModes[before % kModes.size()];
      s.use_mode = static_cast<std::uint8_t>((before + 1) % 10);
      break;
    }
    case 3:
      s.ignition = !s.ignition;
      s.text = s.ignition ? "IGN ON" : "IGN OFF";
      break;
    case 4:
      phone(s.hook ? "ui_acc_hook_off_indication" : "ui_acc_hook_on_indication");
      s.text = s.hook ? "HOOK OFF" : "HOOK ON";
      s.hook = !s.hook;
      break;
    case 5:
      phone(s.headset ? "ui_acc_headset_connected_indication" : "ui_acc_headset_removed_indication");
      s.text = s.headset ? "HEADSET CONNECTED" : "HEADSET REMOVED";
      s.headset = !s.headset;
      break;
    case 6:
      phone(s.headset_button ? "ui_acc_headset_button_down_indication" : "ui_acc_headset_button_up_indication");
      s.text = s.headset_button ? "HEADSET BUTTON DOWN" : "HEADSET BUTTON UP";
      s.headset_button = !s.headset_button;
      break;
    case 7: {
      std::uint16_t count = 0;
      if (op_logo_count(&count)) {
        EsimTrace("Resetting Operator logo!!!\n");
        phone("op_logo_record_zero", kOpLogoGroup, kOpLogoRecord);
        wait_pmm();
        EsimTrace("Operator logo reset!!!\n");
      }
      break;
    }
    case 8: command_8(); break;
    case 9:
      phone("sim_scm_init");
      phone("ui_sim_scm_init_status", 119);
      s.text = "SIM SCM INIT OK";
      break;
    case 10:
      phone("sim_fdn_init");
      phone("ui_sim_fdn_init_status", 157);
      s.text = " SIM FDN INIT OK";
      break;
    case 11:
      if (s.pin2 > 4) {
        s.pin2 = 0;
        s.text = "SIM INFO PIN2 Status ERROR";
      } else {
        s.pin2 = static_cast<std::uint8_t>((s.pin2 + 1) % 5);
        s.text = kPin2Names[s.pin2];
      }
      phone("sim_pin2_state_set", s.pin2);
      break;
    case 12: {
      std::size_t i = 0;
      while (i < kSimCodes.size() && kSimCodes[i].code != s.sim_status) ++i;
      const SimCode& next = i < kSimCodes.size() ? kSimCodes[(i + 1) % kSimCodes.size()] : kSimCodes.back();
      s.sim_status = next.code;
      s.text = next.name;
      break;
    }
    case 13:
      s.sim_call = static_cast<std::uint8_t>(s.sim_call >= 13 ? 1 : s.sim_call + 1);
      s.text = kSimCalls[s.sim_call - 1];
      break;
    case 14: command_14(); break;
    case 16:
      phone(s.data_connection ? "ui_data_connection_on_indication" : "ui_data_connection_off_indication");
      s.text = s.data_connection ? "Data connection ON" : "Data connection OFF";
      s.data_connection = !s.data_connection;
      break;
    case 17: {
      static constexpr std::array<const char*, 3> kIr = {"IrLinkStatus = INACTIVE", "IrLinkStatus = PENDING",
                                                         "IrLinkStatus = ACTIVE"};
      s.text = kIr[s.ir_link % 3];
      s.ir_link = static_cast<std::uint8_t>((s.ir_link + 1) % 3);
      break;
    }
    case 18: scroll(); s.text = "Net Service Scroll"; break;
    case 19: phone("sms_test_roaming_toggle"); s.text = "Net Roam Toggle"; break;
    case 20: phone("sim_sms_init"); s.text = "SMS Initializations"; break;
    case 21:
      s.sms_repeat = !s.sms_repeat;
      phone("sms_test_repeat_set", s.sms_repeat);
      s.text = s.sms_repeat ? "SMS MT iteration is ON" : "SMS MT iteration is OFF";
      break;
    case 22: phone("ui_function_key_38"); s.text = "Net Cell Select"; break;
    case 23: phone("ui_function_key_39"); s.text = "Net Cell changed!"; break;
    case 24: s.text = "SMS CB Routing message!"; break;
    case 25: {
      static constexpr std::array<const char*, 4> kMedia = {"QBusMedia = UI_MEDIA_QBUS", "QBusMedia = UI_MEDIA_QBUSIR",
                                                            "QBusMedia = UI_MEDIA_IRDA", "QBusMedia = DISCONNECTED"};
      s.text = kMedia[s.bus_media % 4];
      s.bus_media = static_cast<std::uint8_t>((s.bus_media + 1) % 4);
      break;
    }
    case 26: {
      static constexpr std::array<const char*, 3> kAcc = {"DataAcc = PIRATE / NO_COMPAT", "DataAcc = PIRATE / FAILED",
                                                          "DataAcc = ORVEL"};
      s.text = kAcc[s.data_acc % 3];
      s.data_acc = static_cast<std::uint8_t>((s.data_acc + 1) % 3);
      break;
    }
    case 27: break;
    case 28: phone("picture_store_reset"); s.text = "GSM Reset"; break;
    case 29: s.text = "Purify API not active"; break;
    case 31:
      phone("battery_level_scroll");
      phone("dev_battery_bar_update");
      s.text = "Battery Bar Scroll";
      break;
    default: s.text.clear(); break;
  }
}
}  // namespace

void funct_keyb_hooks_set(const FunctKeybHooks& hooks) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_hooks = hooks;
}

void funct_keyb_command(int n) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (n < 0 || n >= FUNCT_KEYB_COMMANDS) n = FUNCT_KEYB_COMMANDS;  // empty text
  run(n);
  write_text();
}

void net_service_scroll() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  scroll();
}

void funct_keyb_sim_init() {
  if (g_init_done.exchange(true)) return;
  funct_keyb_command(8);
  funct_keyb_command(9);
  PhoneUpSet();
}

std::string funct_keyb_text() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_state.text;
}

std::uint8_t funct_keyb_sim_status_code() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_state.sim_status;
}

void funct_keyb_reset() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_state = State{};
  g_init_done = false;
}
