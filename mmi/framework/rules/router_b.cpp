// Router B: the applications' services and the platform's indications (SMS, calls, SIM,
// phonebook, supplementary services, audio, accessories). UI task.
#include <algorithm>
#include <array>

#include "host/esim/funct_keyb.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/router_args.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/status/tone_latch.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"

using namespace router_detail;

namespace {

struct CodeRange {
  std::uint16_t first, last;
};
// Every code router B handles, ascending.
constexpr std::size_t ROUTER_B_RANGES = 202;
constexpr std::array<CodeRange, ROUTER_B_RANGES> RouterBCodes = {{
    {200, 200},
    {302, 302},
    {304, 304},
    {433, 433},
    {470, 472},
    {563, 563},
    {564, 564},
    {568, 568},
    {575, 575},
    {604, 604},
    {610, 610},
    {660, 660},
    {713, 713},
    {860, 860},
    {930, 930},
    {1000, 1000},
    {1001, 1001},
    {1220, 1220},
    {1306, 1306},
    {1315, 1315},
    {1350, 1350},
    {1403, 1403},
    {1416, 1416},
    {1436, 1436},
    {1461, 1461},
    {1506, 1506},
    {1509, 1509},
    {1522, 1522},
    {1701, 1701},
    {1706, 1706},
    {1729, 1729},
    {1840, 1840},
    {1842, 1842},
    {1845, 1845},
    {1890, 1893},
    {1903, 1908},
    {1911, 1911},
    {1912, 1912},
    {1941, 1941},
    {1948, 1948},
    {1950, 1950},
    {2000, 2000},
    {2201, 2201},
    {2202, 2202},
    {2206, 2206},
    {2207, 2207},
    {2211, 2214},
    {2220, 2220},
    {2224, 2224},
    {2230, 2230},
    {2231, 2231},
    {2240, 2240},
    {2241, 2241},
    {2250, 2250},
    {2264, 2264},
    {2400, 2400},
    {2500, 2500},
    {2504, 2504},
    {2505, 2505},
    {2606, 2606},
    {2611, 2611},
    {2622, 2622},
    {2624, 2624},
    {2627, 2627},
    {2628, 2628},
    {2630, 2630},
    {2632, 2632},
    {2640, 2640},
    {2680, 2680},
    {2681, 2681},
    {2702, 2702},
    {2703, 2703},
    {2705, 2705},
    {2706, 2706},
    {2724, 2724},
    {2746, 2746},
    {2751, 2753},
    {2760, 2760},
    {2782, 2784},
    {2801, 2801},
    {2802, 2802},
    {2805, 2808},
    {2817, 2817},
    {2818, 2818},
    {2900, 2900},
    {2906, 2906},
    {2916, 2916},
    {3000, 3005},
    {3011, 3011},
    {3014, 3014},
    {3015, 3015},
    {3017, 3017},
    {3020, 3020},
    {3021, 3021},
    {3023, 3023},
    {3025, 3025},
    {3030, 3034},
    {3050, 3050},
    {3100, 3100},
    {3103, 3103},
    {3113, 3115},
    {3130, 3130},
    {3152, 3152},
    {3156, 3156},
    {3158, 3158},
    {3159, 3159},
    {3165, 3167},
    {3175, 3175},
    {3186, 3186},
    {3210, 3210},
    {3211, 3211},
    {3213, 3213},
    {3216, 3216},
    {3272, 3272},
    {3350, 3353},
    {3527, 3527},
    {3528, 3528},
    {3802, 3802},
    {3803, 3803},
    {4000, 4000},
    {4005, 4005},
    {4006, 4006},
    {4010, 4010},
    {4500, 4503},
    {5005, 5005},
    {5007, 5007},
    {5008, 5008},
    {5012, 5012},
    {5013, 5013},
    {5017, 5017},
    {5018, 5018},
    {5040, 5044},
    {5047, 5047},
    {5060, 5066},
    {5068, 5068},
    {5069, 5069},
    {5074, 5076},
    {5090, 5090},
    {5091, 5091},
    {5093, 5093},
    {5101, 5101},
    {5110, 5110},
    {5112, 5114},
    {5116, 5118},
    {5120, 5123},
    {5126, 5128},
    {5130, 5132},
    {5140, 5140},
    {5170, 5170},
    {5171, 5171},
    {5180, 5183},
    {5190, 5190},
    {5191, 5191},
    {5202, 5204},
    {5209, 5213},
    {5215, 5219},
    {5221, 5235},
    {5240, 5240},
    {5241, 5241},
    {5300, 5302},
    {5304, 5304},
    {5307, 5307},
    {5310, 5310},
    {5311, 5311},
    {5330, 5333},
    {5350, 5350},
    {5400, 5404},
    {5410, 5410},
    {5412, 5412},
    {5420, 5420},
    {5421, 5421},
    {5423, 5423},
    {5426, 5426},
    {5500, 5508},
    {6000, 6000},
    {6001, 6001},
    {6003, 6005},
    {6007, 6010},
    {6012, 6014},
    {6016, 6018},
    {6020, 6020},
    {6021, 6021},
    {6024, 6024},
    {6026, 6026},
    {6029, 6029},
    {6036, 6036},
    {6037, 6037},
    {6039, 6039},
    {6300, 6300},
    {6411, 6413},
    {6520, 6522},
    {6540, 6542},
    {6557, 6559},
    {6577, 6579},
    {6620, 6622},
    {6701, 6701},
    {6703, 6703},
    {6710, 6710},
    {6835, 6835},
    {6850, 6850},
    {6851, 6851},
    {7500, 7500}
}};

// What the status bars show while shown by the router (a bar's window only needs content).
constexpr std::uint8_t BAR_CONTENT = 1;

bool between(std::uint16_t code, std::uint16_t first, std::uint16_t last) { return code >= first && code <= last; }

void release(std::uintptr_t block) { router_targets().mem_free(reinterpret_cast<void*>(block)); }

// The rows that are one call by name with the event's arguments.
struct NamedRow {
  std::uint16_t code;
  const char* name;
};
constexpr std::size_t ROUTER_B_NAMED = 69;
constexpr std::array<NamedRow, ROUTER_B_NAMED> RouterBNamed = {{
    {1220, "countdown_expired"},       {6300, "stopwatch_refresh"},
    {6850, "net_time_apply"},
    {1890, "pb_write_request"},        {1891, "pb_read_request"},
    {1905, "audio_volume_up"},         {1906, "audio_volume_down"},
    {2504, "cs_dtmf_send_next"},       {2505, "dtmf_queue_clear"},
    {2703, "homezone_zone_check"},     {2706, "homezone_check"},
    {3034, "ss_request_timeout"},      {3050, "msg_sms_text_received"},
    {3210, "mailbox_number_read"},     {3211, "mailbox_number_write"},
    {4000, "operator_name_show"},      {4005, "operator_softnote_show"},
    {4006, "homezone_cell_set"},       {5012, "plmn_serving_ind"},
    {5013, "plmn_list_free"},          {5017, "plmn_ind_queue"},
    {5018, "plmn_list_ind_queue"},     {5126, "pb_read_request_end"},
    {5127, "pb_write_request_end"},    {5131, "pb_request_clear"},
    {5132, "pb_request_free"},         {5202, "sms_index_reset"},
    {5203, "sms_storage_ind"},         {5204, "sms_delete_result"},
    {5209, "sms_memory_status_set"},   {5210, "sms_memory_status_reset"},
    {5211, "sms_store_request"},       {5212, "sms_read_req"},
    {5213, "sms_delete_req"},          {5218, "sms_submit"},
    {5219, "sms_mt_receive"},          {5221, "sms_memory_available_check"},
    {5222, "sms_memory_full_set"},     {5223, "sms_params_read_req"},
    {5224, "sms_params_write_req"},    {5225, "sms_read_result"},
    {5226, "sms_store_result"},        {5227, "sms_status_set_result"},
    {5228, "sms_params_read_result"},  {5229, "sms_params_write_result"},
    {5230, "sms_scan_start"},          {5231, "sms_mt_ack"},
    {5232, "sms_mt_reject"},           {5233, "sms_submit_done"},
    {5234, "sms_submit_result"},       {5235, "sms_index_reply"},
    {5330, "pb_memory_status_request"}, {5331, "short_code_request"},
    {5332, "pb_speed_dial_request"},   {5333, "pb_speed_dial_set_request"},
    {5401, "cs_call_answer"},          {5402, "cs_call_release"},
    {5403, "cs_dtmf_send"},            {5404, "cs_dtmf_stop"},
    {5410, "cs_call_terminate"},       {5412, "cs_call_retrieve"},
    {5420, "cs_split_conference"},     {5421, "cs_build_conference"},
    {5423, "cs_call_swap"},            {5426, "cs_call_hold"},
    {6005, "simtk_setup_menu"},        {6007, "simtk_command_start"},
    {6024, "simtk_command_run"},       {6039, "simtk_sms_send_timeout"},
}};

// Applications started by one event, with an argument where the row gives one.
struct StartRow {
  std::uint16_t code;
  std::uint16_t application;
  int argument;  // -1 none, 0 argument 1 of the event, else that constant
};
constexpr std::size_t ROUTER_B_STARTS = 16;
constexpr std::array<StartRow, ROUTER_B_STARTS> RouterBStarts = {{
    {610, 107, -1}, {660, 3, -1},   {1000, 14, -1},  {1509, 256, -1}, {1701, 10, -1}, {2680, 105, -1},
    {2746, 83, -1}, {3527, 91, -1}, {5240, 30, -1},  {6835, 188, -1}, {2500, 15, 0},  {2632, 22, 0},
    {3011, 79, 2},  {3021, 113, 0}, {3100, 29, 0},   {3528, 19, 3},
}};

constexpr std::uint16_t SIM_SECURITY_FIRST = 5500;

bool ss_code(std::uint16_t c) {
  return between(c, 3000, 3005) || c == 3014 || c == 3015 || between(c, 3020, 3025) || c == 3030 || c == 3031 ||
         between(c, 5060, 5076);
}

}  // namespace

bool router_b_handles(std::uint16_t code) {
  const auto it = std::lower_bound(RouterBCodes.begin(), RouterBCodes.end(), code,
                                   [](const CodeRange& r, std::uint16_t c) { return r.last < c; });
  return it != RouterBCodes.end() && code >= it->first;
}

std::uint16_t event_router_b(std::uint16_t code) {
  if (!router_b_handles(code)) return code;
  RouterTargets& t = router_targets();
  for (const StartRow& r : RouterBStarts)
    if (r.code == code) {
      if (r.argument < 0)
        start(r.application);
      else
        start(r.application, r.argument == 0 ? arg(1) : static_cast<std::uintptr_t>(r.argument));
      return code;
    }
  for (const NamedRow& r : RouterBNamed)
    if (r.code == code) {
      if (between(code, 5400, 5426))
        t.call_server(r.name, arg(1), arg(2), arg(3));
      else
        router_call(r.name, arg(1), arg(2), arg(3));
      return code;
    }
  if (between(code, SIM_SECURITY_FIRST, 5508)) {
    t.sim_security(code - SIM_SECURITY_FIRST, arg(1), arg(2));
    return code;
  }
  if (ss_code(code)) {
    router_call("ss_event", code, arg(1), arg(2));
    return code;
  }
  switch (code) {
    case UI_KEY_DOWN:
      ui_word(85) = static_cast<std::uint16_t>(arg(1));
      if (Router.note_removal_pending) {
        t.os_timer_stop(ROUTER_NOTE_REMOVAL_TIMER);
        router_call("note_remove", 81);
        router_call("note_remove", 82);
        Router.note_removal_pending = false;
      }
      break;
    case UI_RESET_IDLE:
      router_call("sms_client_init");
      router_call("ss_request_reset");
      t.sim_read();
      break;
    case 304:
      ui_services().status_mode_set(8);
      break;
    case 433:
      router_call("tone_channel_volume", 3, ui_word(-6));
      router_call("tone_channel_volume", 2, ui_word(-6));
      break;
    case 470:
    case 471:
    case 472:
      tone_event(code);
      break;
    case 563:
    case 564:
    case 568:
      router_call("profile_activate", code, arg(1));
      router_call("menu_dyn_delete_free");
      router_call("profile_menu_build");
      break;
    case 1001:
      router_call("pb_list_open", 4, 4);
      raise(1188, 1, 6);
      break;
    case 1306:
      router_call("volume_note_show");
      break;
    case 1315:
      win_cursor_blink(2);
      break;
    case 1403:
      ui_word(142) = 1;
      win_show(WIN_RF_BAR, &BAR_CONTENT);
      raise(6701, 1, arg(1));
      raise(630, 1, arg(1));
      // A MIDlet must not start before the power-up has switched the display on: until then
      // text draws nothing and its pictures never reach the LCD.
      if (power_display_on(t.power_state()))
        t.kvm_start();
      else
        Router.kvm_start_waits = true;
      break;
    case 1903: case 1904: case 1907: case 1908: case 1911: case 1912:
      router_call("audio_request", code, arg(1), arg(2));
      break;
    case 1941:
      router_call("audio_request", code, arg(1), arg(2));
      t.dev_request_7();
      break;
    case 1948:
      router_call("hw_imei_get");
      router_call("idle_digits_clear");
      router_call("imei_note_show");
      break;
    case 2211: case 2212: case 2213: case 2214:
      router_call("call_type_flags_update", byte(1), byte(2));
      break;
    case 2400:
      router_call("settings_factory_restore", byte(1), arg(2) & 0xFFFF);
      break;
    case 2606:
      win_show(WIN_RF_BAR, &BAR_CONTENT);
      win_show(WIN_BATTERY_BAR, &BAR_CONTENT);
      break;
    case 2611:
      router_call("dev_lights_blink");
      if (t.profile_current() == 2) router_call("tone_play", 0, 241, 42);
      break;
    case 2624:
      raise(2781);
      if (appl_current() != APPL_IDLE) {
        win_show(WIN_RF_BAR, nullptr);
        win_show(WIN_BATTERY_BAR, nullptr);
      }
      break;
    case 2782:
      router_call("als_line_store", arg(1));
      router_call("als_indicator_update");
      router_call("menu_availability_update");
      break;
    case 2906: case 2916: case 3033: case 5047: case 5130:
      router_call("note_constant_show", code);
      break;
    case 3032: case 3115: case 3272:
      release(arg(1));
      break;
    case 3113: case 3114: case 3130: case 3152: case 3156: case 3158:
      router_call("msg_event", code, arg(1), arg(2));
      break;
    case 3159:
      router_call("softnote_clear", 16, 4);
      break;
    case 3165: case 3166: case 3167: case 3186: case 3802: case 3803: case 4010: case 5090:
      router_call("cb_event", code, arg(1), arg(2));
      break;
    case 3350: case 3351: case 3352: case 3353:
      router_call("field_test_event", code, arg(1));
      break;
    case 5110:
      router_call("sim_ready_setup");
      break;
    case 5123:
      router_call("fdn_status_read", byte(1));
      router_call("sim_service_table_read");
      break;
    case 5215: case 5216: case 5217:
      router_call("msg_list_event", code, arg(1), arg(2));
      break;
    case 5302:
      router_call("dial_number_copy", arg(1));
      t.emergency_number_check(reinterpret_cast<const char*>(arg(1)));
      router_call("call_setup");
      break;
    case 5400:
      t.call_server("cs_call_create", arg(1), 0, 0);
      release(arg(1));
      break;
    case 6000:
      router_call("sms_client_init");
      router_call("sms_flags_set");
      break;
    case 6001:
      t.pb_lists_load();
      break;
    case 6003:
      router_call("sms_memory_status_reply");
      break;
    case 6008: case 6009: case 6010: case 6012: case 6013: case 6014: case 6016: case 6017:
    case 6018: case 6020: case 6021: case 6026: case 6029:
      router_call("simtk_command", code, arg(1), arg(2));
      break;
    case 6520:
      router_call("operator_logo_received", arg(1));
      break;
    case 6521:
      router_call("operator_logo_send", arg(1));
      break;
    case 6701:
    case 6703:
      router_call("accessory_profile_copy", code);
      raise(501);
      break;
    case 6710:
      start(116, 8);
      break;
    case 7500:
      router_call("call_timer_wrap");
      break;
    case 1845:
      router_call("appl_service_event", code, arg(1), arg(2));
      funct_keyb_sim_init();
      if (Router.kvm_start_waits) {
        Router.kvm_start_waits = false;
        t.kvm_start();
      }
      break;
    default:
      // A listed code whose handling belongs to an application not built yet.
      router_call("appl_service_event", code, arg(1), arg(2));
      break;
  }
  return code;
}
