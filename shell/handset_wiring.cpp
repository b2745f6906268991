#include "shell/handset_wiring.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <chrono>

#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_startup.h"
#include "host/esim/funct_keyb.h"
#include "host/services/direct_http.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "host/services/midlet_launch.h"
#include "host/services/shell_files.h"
#include "host/services/shell_rtc.h"
#include "host/services/shell_services.h"
#include "host/services/testsound.h"
#include "shell/java_runtime_vm.h"
#include "games/engine/games_challenge.h"
#include "games/engine/games_hooks.h"
#include "games/games_install.h"
#include "gfx3d/effects/ss3d.h"
#include "mmi/apps/common/app_helpers.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/apps/location_recall.h"
#include "port/http_client.h"
#include "java/net/java_net.h"
#include "java/port/java_msg.h"
#include "java/port/java_loading.h"
#include "java/commands/java_commands.h"
#include "java/screen/java_screen.h"
#include "java/port/java_port.h"
#include "java/sound/java_device.h"
#include "java/sound/java_sound.h"
#include "java/sms/java_sms.h"
#include "java/sms/java_sms_push.h"
#include "java/suite/suite_folder.h"
#include "java/task/java_task.h"
#include "java/download/content_download.h"
#include "java/ota/ota_install.h"
#include "mmi/apps/browser/browser_launcher.h"
#include "mmi/apps/browser/browser_session.h"
#include "mmi/apps/download/download_encoders.h"
#include "mmi/apps/download/download_screen.h"
#include "mmi/apps/download/download_views.h"
#include "mmi/apps/download/service_urls.h"
#include "mmi/apps/java/java_appl.h"
#include "mmi/apps/java/java_menus.h"
#include "mmi/apps/java/java_push_appl.h"
#include "mmi/apps/java/suite_install.h"
#include "mmi/apps/pictures/pe_editor.h"
#include "mmi/apps/profiles/profile_apps.h"
#include "mmi/apps/profiles/picture_store.h"
#include "mmi/apps/profiles/profiles.h"
#include "mmi/apps/profiles/profile_received.h"
#include "mmi/apps/network/cb_apps.h"
#include "mmi/apps/network/cb_idle.h"
#include "mmi/apps/standby/picture_gallery.h"
#include "mmi/apps/standby/saver3d_apps.h"
#include "mmi/apps/standby/saver3d_preview.h"
#include "mmi/apps/standby/saver3d_store.h"
#include "mmi/apps/standby/saver_settings.h"
#include "mmi/apps/standby/welcome.h"
#include "mmi/apps/tones/composer_keys.h"
#include "mmi/apps/tones/ringtone_notes.h"
#include "mmi/apps/tones/ringtone_text.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/apps/tones/tone_composer.h"
#include "mmi/apps/tones/tone_settings.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/apps/simtk/simtk_call.h"
#include "mmi/apps/simtk/simtk_feed.h"
#include "mmi/apps/simtk/simtk_screens.h"
#include "mmi/apps/simtk/simtk_sms.h"
#include "mmi/apps/ss/ss_simtk.h"
#include "mmi/apps/messages/msg_templates.h"
#include "mmi/apps/settings/calc_app.h"
#include "mmi/apps/settings/ftd.h"
#include "mmi/apps/settings/menu_availability.h"
#include "mmi/apps/settings/settings_apps.h"
#include "mmi/apps/settings/menu_values.h"
#include "mmi/apps/settings/settings_defaults.h"
#include "platform/pmm/app_services.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/apps/settings/settings_restore.h"
#include "mmi/apps/settings/voice_tags.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/dev_requests.h"
#include "mmi/framework/gfx/disp_drv.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_text.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/apps/content/content_store.h"
#include "mmi/apps/messages/msg_record.h"
#include "mmi/apps/content/content_viewers.h"
#include "mmi/apps/content/msg_alert.h"
#include "mmi/apps/content/sms_arrival.h"
#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/apps/clock/clock_apps.h"
#include "mmi/apps/clock/countdown.h"
#include "mmi/apps/clock/clock_format.h"
#include "mmi/apps/clock/reminder_view.h"
#include "mmi/apps/clock/reminders.h"
#include "mmi/apps/clock/stopwatch.h"
#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_install.h"
#include "mmi/apps/ss/ss_builders.h"
#include "mmi/apps/ss/ss_install.h"
#include "mmi/apps/phonebook/pb_lookup.h"
#include "mmi/apps/phonebook/pb_namelist.h"
#include "mmi/apps/phonebook/pb_recall.h"
#include "mmi/apps/phonebook/pb_store.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "platform/servers/sim/number_lists.h"
#include "mmi/apps/calls/call_control_ss.h"
#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_requests.h"
#include "mmi/apps/calls/call_timers.h"
#include "mmi/apps/calls/call_cost_apps.h"
#include "mmi/apps/calls/call_meter_apps.h"
#include "mmi/apps/calls/calls_install.h"
#include "mmi/apps/calls/call_redial.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/dtmf.h"
#include "mmi/apps/messages/messages_install.h"
#include "mmi/apps/security/known_sim.h"
#include "mmi/apps/security/pin_apps.h"
#include "mmi/apps/security/security_code.h"
#include "mmi/apps/security/security_install.h"
#include "mmi/apps/security/security_prompts.h"
#include "mmi/apps/security/sim_codes.h"
#include "mmi/apps/network/mailbox_call.h"
#include "mmi/apps/network/network_install.h"
#include "mmi/apps/network/operator_features.h"
#include "mmi/apps/network/operator_logo.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/apps/network/voice_mail.h"
#include "mmi/apps/messages/msg_chat.h"
#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/messages/msg_settings.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/notes/notes_install.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/menu/menu.h"
#include "browser/app/browser_app.h"
#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/download_page.h"
#include "browser/image/image_decoders.h"
#include "browser/image/picture_viewer.h"
#include "host/comm/browser_manager.h"
#include "browser/cache/cache_object.h"
#include "browser/loader/http_request.h"
#include "browser/loader/loader_server.h"
#include "browser/loader/loader_wsp_hooks.h"
#include "browser/script/script_server.h"
#include "browser/settings/browser_set_query.h"
#include "browser/settings/browser_set_services.h"
#include "browser/settings/browser_sett.h"
#include "browser/settings/security_details.h"
#include "browser/settings/setting_sender.h"
#include "browser/settings/settings_creators.h"
#include "browser/bookmarks/bookmarks_creators.h"
#include "browser/bookmarks/wap_conn_stores.h"
#include "browser/inbox/inbox_creators.h"
#include "browser/inbox/inbox_server.h"
#include "host/services/browser_services.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/status/tone_latch.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/asic.h"
#include "platform/drivers/audio_server.h"
#include "platform/drivers/ddi.h"
#include "platform/drivers/dsp_if.h"
#include "platform/drivers/energy.h"
#include "platform/drivers/hw_services.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/esim_bind.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/kelox.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/drivers/power_up.h"
#include "platform/drivers/rtc.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/drivers/stopwatch.h"
#include "platform/drivers/tone_task.h"
#include "platform/fs/pmm_file.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_tick.h"
#include "platform/objects/com_hosts.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_router.h"
#include "platform/objects/obj_trace.h"
#include "platform/link/bus.h"
#include "platform/link/link.h"
#include "platform/router/router.h"
#include "platform/service/pc_link.h"
#include "platform/service/pc_service.h"
#include "platform/objects/wmls_task.h"
#include "platform/lib/date_time.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_record.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_tasks.h"
#include "platform/servers/calls/call_control.h"
#include "platform/servers/calls/call_server.h"
#include "platform/servers/calls/partner_sim.h"
#include "platform/servers/network/nw_sim.h"
#include "platform/servers/sim/number_lists.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"
#include "shell/sms/sms_send_sim.h"
#include "shell/sms/sms_test_files.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_id.h"
#include "objui/menus/menus_start.h"
#include "objui/panels/objui_start.h"
#include "objui/services/indicator.h"
#include "objui/services/number_capture.h"
#include "objui/services/services_start.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_co.h"
#include "wap/wsp/wsp_server.h"
#include "wap/wdp/sckt_server.h"
#include "wap/servers/session_server.h"
#include "wap/servers/ss_server.h"
#include "wap/servers/wap_conn_server.h"
#include "wap/servers/war_server.h"
#include "wap/wdp/wdp_csd.h"
#include "wap/wdp/wdp_sms.h"
#include "browser/sms/sms_message.h"
#include "browser/sms/sms_server.h"
#include "wap/wdp/wdp_server.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_server.h"
#include "wap/wtp/wtp_server.h"

namespace {

constexpr std::uint8_t kCompactionTask = 11;
constexpr std::uint8_t kWriterTask = 12;
constexpr std::uint8_t kWmlsTask = 13;
constexpr std::uint16_t kDspModeSetting = 1025;

std::atomic<bool> g_pc_test_link{false};

// A text for one of the simulation's trace-window ports.
void window_port_write(const char* port, const char* text) {
  const std::size_t index = hw_port_index(port);
  const auto length = static_cast<std::uint16_t>(std::strlen(text) + 1);
  HWOutput(static_cast<EsimHandle>(index + 1), &length, text);
}

// The first language-package chunk of a tag, for the PC test link: the word after its
// 20-byte head's tag, the 8 bytes after that, and the 16-byte records behind the head.
bool package_chunk(std::uint32_t tag, PcChunk* out) {
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = ppm_chunk_next(&package, nullptr, tag, 0);
  if (chunk == nullptr) return false;
  const std::uint32_t length = ppm_chunk_length(chunk);
  if (length < PPM_CHUNK_HEAD_BYTES + 8) return false;
  out->kind = load_le32(chunk + 12);
  std::memcpy(out->after.data(), chunk + 16, out->after.size());
  out->records = chunk + PPM_CHUNK_HEAD_BYTES;
  out->record_count = (length - PPM_CHUNK_HEAD_BYTES) / 16;
  return true;
}

// The PC test link's service task: entered always, resumed only with the "PcTestLink" setting.
void wire_pc_service(PowerHooks& power) {
  os_task_entry_set(PC_SERVICE_TASK, service_task);
  PcServiceHooks service;
  service.lcd_clear = lcd_clear;
  service.string_draw = scr_string_draw;
  service.display_update = dev_display_update_req;
  service.page_read = scr_page_read;
  service.chunk_first = package_chunk;
  service.phone_restart = phone_restart;
  service.phone_reset = phone_reset;
  service.disp_test_pattern = [](std::uint8_t pattern) { disp_test_pattern(pattern); };
  service.disp_test_end = disp_test_end;
  pc_service_hooks_set(service);
  power.pc_link_flags = [] { return g_pc_test_link.load() ? pc_service_flags() : std::uint8_t{0}; };
  power.pc_link_start = [] {
    if (!g_pc_test_link.load()) return;
    EsimTrace("phone_power_up: resume task %d\n", PC_SERVICE_TASK);
    os_task_resume(PC_SERVICE_TASK);
  };
}

// The hardware side: the simulated ASIC and DSP, the energy side of the device task, the
// hardware services, the stopwatch and charge-unit counters, and the message router with its
// links (the driver task 3 behind the cable and infrared link has no body: its ring fills and
// the link's frames are then dropped as on a line).
void wire_hardware(DevHooks& dev, PowerHooks& power, OsPlatformHooks& hooks) {
  AsicHooks asic;
  asic.keyboard = hw_kbd_key_int;
  asic.power = rtc_irq_notify;
  asic.dsp = dsp_irq_service;
  asic_hooks_set(asic);

  HwServiceHooks hw;
  hw.ee_read = ee_read;
  hw.ee_write = ee_write;
  hw.vibra = ShellVibra;
  hw.window_write = window_port_write;
  hw_services_hooks_set(hw);

  EnergyHooks energy;
  energy.ui_event = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b) {
    ui_event_post(ui_event_word(code, count), a, b, 0);
  };
  energy_hooks_set(energy);

  dev.adc_read = adc_read;
  dev.charger_detect = charger_detect;
  dev.charger_state_update = charger_state_update;
  dev.charger_monitor_start = charger_monitor_start;
  dev.acc_adc_read = acc_adc_read;
  dev.acc_set = acc_set;
  dev.vibra_recompensate = vibra_recompensate;

  power.selftest_run = selftest_run;
  power.startup_word_set = [](std::uint16_t w) { ee_startup_word_set(w); };
  power.audio_dsp_start = dsp_if_start;
  power.router_start = router_start;
  power.hw_idle_poll = hw_idle_poll;
  power.battery_adc = [] { return adc_read(ADC_BATTERY); };

  dev.stopwatch_reset = hw_stopwatch_reset;
  dev.stopwatch_key_armed = hw_stopwatch_key_armed;
  dev.stopwatch_key_capture = hw_stopwatch_key_capture;
  dev.stopwatch_key_confirm = hw_stopwatch_key_confirm;
  dev.stopwatch_key_bounce = hw_stopwatch_key_bounce;
  power.hw_counters_clear = hw_counters_clear;
  hooks.hw_timer_tick = hw_counter_tick;

  RouterHooks router;
  link_router_hooks_fill(router);
  router.lcd_clear = lcd_clear;
  router.peer_calls_allowed = [] { return g_pc_test_link.load(); };
  router_hooks_set(router);
  ComMgr_SetRouter(router_commgr());
  os_task_entry_set(ROUTER_TASK, router_task);
  os_task_entry_set(LINK_TASK, link_task);
  wire_pc_service(power);
}

// LCD refresh thread: the frame goes to the display port, whose handler hands it on to the
// user interfaces.
void write_display_port(const std::uint8_t* frame, std::uint16_t length_word) {
  static const EsimHandle display = static_cast<EsimHandle>(hw_port_index("DISP_ROW0") + 1);
  HWOutput(display, &length_word, frame);
}

void report_error(const char* text) { EmulatorErrorText(text); }
void report_info(const char* text) { EmulatorInfoText(text); }

// The clock's settings: fields of the settings structure 1027.
bool rtc_setting_read(std::uint16_t field, std::uint8_t* bytes, std::size_t n) {
  return ee_var_read(bytes, n, RTC_SETTINGS_STRUCT, {EE_PATH_FIELD, field, 0});
}
bool rtc_setting_write(std::uint16_t field, const std::uint8_t* bytes, std::size_t n) {
  return ee_var_write(bytes, n, RTC_SETTINGS_STRUCT, {EE_PATH_FIELD, field, 0});
}

// The clock painters and the routers read the phone's clock.
DateTime clock_now() {
  DateTime d{2050, 1, 1, 0, 0, 0};
  const std::int32_t t = rtc_time_get();
  if (t != RTC_NONE) datetime_add_seconds(&d, t);
  return d;
}

// The real-time clock on the controller block: the tick, the device task and the shell's
// clock glue.
void wire_rtc(DevHooks& dev, OsPlatformHooks& hooks) {
  RtcHooks rtc;
  rtc.setting_read = rtc_setting_read;
  rtc.setting_write = rtc_setting_write;
  rtc.ui_event_post = ui_event_post;
  rtc.elapsed_ms = ShellRtcElapsed;
  rtc.shell_reset = ShellRtcReset;
  rtc.shell_alarm_update = ShellRtcAlarmUpdate;
  // The simulated DSP counts no reference (0): the calibration waits and retries.
  rtc_hooks_set(rtc);
  kelox_write_notify_set(rtc_irq_notify);

  dev.clock_message = [](std::uint16_t m) { rtc_dev_message(m); };
  dev.clock_alarm_expiry = rtc_alarm_expire;
  dev.clock_reminder_arm = rtc_reminder_arm;
  dev.clock_reminder_pending = rtc_ack_pending;
  dev.clock_alarm_marker = rtc_marker;
  dev.clock_second_marker = rtc_alarm_state;
  dev.clock_alarm_start_flags = rtc_alarm_start_flags;
  dev.clock_calibration_store = rtc_calibration_store;
  dev.clock_alarm_check = rtc_alarm_check;
  // The power controller's status service (message 81) serves every pending status bit.
  dev.irq_status_check = dev_irq_status_check;

  hooks.rtc_reg_write = kelox_reg_set;
  hooks.rtc_second_advance = rtc_second_tick;
  hooks.rtc_rollover = rtc_tick_check;
  hooks.rtc_alarm = rtc_alarm_check;
  hooks.flag_block_save = rtc_hw_save;

  ShellRtcPorts ports;
  ports.reg_read = hw_reg_read;
  ports.reg_write = hw_reg_write;
  ports.tick_count = os_tick_count;
  ports.tick_count_reset = os_tick_count_reset;
  ports.alarm_countdown_set = os_rtc_alarm_countdown_set;
  ports.rtc_time_set = rtc_time_set;
  ports.speed = [] { return static_cast<int>(os_speed()); };
  ports.time_of_day = [] { return rtc_time_of_day(rtc_time_get()); };
  ShellRtcSetPorts(ports);

  painter_clock_source_set(clock_now);
  router_targets().rtc_time_get = [] { return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(rtc_time_get())); };
}

// Set while a command from the FUNCTIONKEY port runs as an interrupt on the fiber thread.
bool g_funct_key_interrupt = false;

// The function keys' phone side, by name. Calls of modules not built yet do nothing.
std::uintptr_t funct_keyb_phone_call(const char* name, std::uintptr_t a, std::uintptr_t b) {
  const std::string_view n = name;
  const auto code = static_cast<std::uint8_t>(a);
  if (n == "pmm_record_count") {
    // In an interrupt (a command from the FUNCTIONKEY port) the manager's semaphore cannot
    // be waited for: the manager counts as not answering.
    if (g_funct_key_interrupt) return 1;
    return pmm_record_count(static_cast<std::uint8_t>(a), reinterpret_cast<std::uint16_t*>(b));
  }
  if (n == "op_logo_record_zero") {
    if (g_funct_key_interrupt) return 1;
    void* block = os_mem_alloc(b);
    if (!block) return 1;
    std::memset(block, 0, b);
    // Record 0 of a group of one fixed record.
    const auto group = static_cast<std::uint8_t>(a);
    std::uint8_t ticket = 0;
    return pmm_record_write(group, 0, block, static_cast<std::uint32_t>(b), &ticket);
  }
  if (n == "sim_init_status_read") return sim_init_status_read();
  if (n == "ui_sim_init_status") ui_sim_init_status(code);
  else if (n == "ui_sim_info_init_status") ui_sim_info_init_status(code);
  else if (n == "ui_sim_scm_init_status") ui_sim_scm_init_status(code);
  else if (n == "ui_sim_fdn_init_status") ui_sim_fdn_init_status(code);
  else if (n == "ui_sim_error") ui_sim_error(code);
  else if (n == "ui_sim_removed_indication") ui_sim_removed_indication();
  else if (n == "ui_second_sim_removed") ui_second_sim_removed();
  else if (n == "sim_info_numbers_init") sim_info_numbers_init();
  else if (n == "sim_scm_init") sim_scm_init();
  else if (n == "sim_fdn_init") sim_fdn_init();
  else if (n == "sim_sms_init") sim_sms_init();
  else if (n == "sms_test_roaming_toggle") sms_test_roaming_toggle();
  else if (n == "sms_test_repeat_set") sms_test_repeat_set(a != 0);
  else if (n == "ui_function_key_38") ui_function_key_38();
  else if (n == "ui_function_key_39") ui_function_key_39();
  else if (n == "sim_pin2_state_set") sim_pin2_state = code;
  else if (n == "ui_nw_service_on_indication") ui_nw_service_on_indication();
  else if (n == "ui_nw_service_off_indication") ui_nw_service_off_indication();
  else if (n == "ui_nw_roaming_on_indication") ui_nw_roaming_on_indication();
  else if (n == "ui_nw_roaming_off_indication") ui_nw_roaming_off_indication();
  else if (n == "ui_nw_plmn_info_indication") {
    auto* record = static_cast<std::uint8_t*>(os_mem_alloc_nowait(4));
    if (record) std::memcpy(record, reinterpret_cast<const void*>(a), 4);
    ui_nw_plmn_info_indication(record);
  } else if (n == "nw_signal_rssi_set") {
    nw_signal_rssi_set(static_cast<std::int8_t>(static_cast<std::intptr_t>(a)));
  } else if (n == "battery_level_scroll") {
    battery_level_scroll();
  }
  return 0;
}

// The clock and its timers: the real-time clock, their EEPROM variables (the reminder slots
// are an array of 12-byte elements), PMM groups 138 and 139, the kernel timers and the
// hardware stopwatch; the clock's soft notes carry a copy of their 8-bit text.
bool clock_var_read(std::int32_t id, std::uint8_t* bytes, std::size_t n) {
  if (id != VAR_REMINDER_SLOTS) return ee_var_read(bytes, n, id);
  for (std::size_t i = 0; i < n / REMINDER_SLOT_BYTES; ++i)
    if (!ee_var_read(bytes + i * REMINDER_SLOT_BYTES, REMINDER_SLOT_BYTES, id, {EE_PATH_INDEX, static_cast<std::uint16_t>(i), 0}))
      return false;
  return true;
}
bool clock_var_write(std::int32_t id, const std::uint8_t* bytes, std::size_t n) {
  if (id != VAR_REMINDER_SLOTS) return ee_var_write(bytes, n, id);
  for (std::size_t i = 0; i < n / REMINDER_SLOT_BYTES; ++i)
    if (!ee_var_write(bytes + i * REMINDER_SLOT_BYTES, REMINDER_SLOT_BYTES, id, {EE_PATH_INDEX, static_cast<std::uint16_t>(i), 0}))
      return false;
  return true;
}

// The soft-note types of the clock's notes.
std::uint8_t clock_softnote_type(ClockNote note) {
  switch (note) {
    case ClockNote::alarm_expired: return 1;
    case ClockNote::alarm_expired_pending: return 2;
    case ClockNote::calendar_note: return 3;
    case ClockNote::countdown_elapsed: return 23;
    case ClockNote::countdown_continue: return 24;
    case ClockNote::network_time: return 35;
    case ClockNote::alarm_snooze: return 7;
    default: return SOFTNOTE_NONE;
  }
}

void wire_clock() {
  ClockHooks clock;
  clock.rtc_time_get = rtc_time_get;
  clock.rtc_time_set = rtc_time_set;
  clock.rtc_date_set = rtc_date_set;
  clock.rtc_stop = rtc_stop;
  clock.rtc_start = rtc_start;
  clock.rtc_alarm_set = rtc_alarm_set;
  clock.rtc_alarm_clear = rtc_alarm_clear;
  clock.rtc_format_set = rtc_format_set;
  clock.rtc_format_get = rtc_format_get;
  clock.var_read = clock_var_read;
  clock.var_write = clock_var_write;
  clock.group_read = [](std::uint16_t group, std::uint16_t record, std::uint8_t* bytes, std::size_t n) {
    return pmm_record_read(static_cast<std::uint8_t>(group), record, 0, static_cast<std::int32_t>(n), bytes) == PMM_OK;
  };
  clock.group_write = [](std::uint16_t group, std::uint16_t record, const std::uint8_t* bytes, std::size_t n) {
    void* block = os_mem_alloc(static_cast<std::uint32_t>(n));
    if (block == nullptr) return false;
    std::memcpy(block, bytes, n);
    std::uint8_t ticket = 0;
    // The store takes the block.
    return pmm_record_write(static_cast<std::uint8_t>(group), record, block, static_cast<std::uint32_t>(n), &ticket) == PMM_OK;
  };
  clock.timer_start = os_timer_start;
  clock.timer_stop = [](std::uint16_t id) { os_timer_stop(id); };
  clock.status_item_show = status_item_set;
  clock.status_item_remove = status_item_clear;
  clock.note_show = [](ClockNote note, const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    void* block = os_mem_alloc(static_cast<std::uint32_t>(n));
    if (block == nullptr) return;
    std::memcpy(block, text, n);
    softnote_set(clock_softnote_type(note), block);  // the slot owns the copy
  };
  clock.note_clear = [](ClockNote note) {
    const std::uint8_t type = clock_softnote_type(note);
    if (type != SOFTNOTE_NONE) softnote_clear(type, 0);  // NONE would clear every slot
  };
  clock.note_current = [] {
    const std::uint16_t current = softnote_current_or_none();
    for (auto n : {ClockNote::alarm_expired, ClockNote::alarm_expired_pending, ClockNote::calendar_note,
                   ClockNote::countdown_elapsed, ClockNote::countdown_continue, ClockNote::network_time})
      if (clock_softnote_type(n) == current) return n;
    return ClockNote::none;
  };
  clock.event_post = [](std::uint16_t code, unsigned count, std::uintptr_t first) {
    ui_event_post(ui_event_word(code, count), first);
  };
  clock.stopwatch_counter = hw_stopwatch_read;
  clock.stopwatch_state = hw_stopwatch_state_get;
  clock.stopwatch_command = [](std::uint8_t command) {
    switch (command) {
      case STOPWATCH_RUN: hw_stopwatch_run(0); break;
      case STOPWATCH_HALT: hw_stopwatch_halt(); break;
      case STOPWATCH_CLEAR: hw_stopwatch_clear(); break;
      case STOPWATCH_KEY_ARM: hw_stopwatch_key_enable(); break;
      case STOPWATCH_KEY_DISARM: hw_stopwatch_key_disable(); break;
      default: break;
    }
  };
  clock.power_alarm = [] { return dev_power_state_get() == 7; };  // up only for the alarm
  clock.device_request = [](std::uint8_t request) { request == 6 ? dev_request_6() : dev_request_7(); };
  clock.content_send = [](const std::uint8_t* data, std::uint16_t length, std::uint16_t port) {
    return msg_content_send(data, length, port, 0);
  };
  // The language's 8-bit texts; a few at once, since a caller may hold two.
  clock.text = [](std::uint16_t id) -> const char* {
    static std::array<std::array<std::uint8_t, TEXT_LOCAL_BYTES>, 4> ring;
    static std::size_t next = 0;
    auto& out = ring[next++ % ring.size()];
    const std::uint8_t* t = text_resolve_local(text_ref(id), text_language());
    if (t == nullptr) return nullptr;
    std::size_t n = 0;
    for (; n + 1 < out.size() && t[n] != 0; ++n) out[n] = t[n];
    out[n] = 0;
    return reinterpret_cast<const char*>(out.data());
  };
  clock.settings_save = [] { ui_settings_save(); };
  clock_hooks_set(clock);
  reminders_install();
  clock_apps_install();
}

// Where the applications reach each other: profiles and composed tunes leave through the
// messages sender, and the composer reads and writes tunes with the ringing-tone codec.
// A received calendar note as a reminder of the clock: its day, its alarm and its text behind
// the charset byte.
void reminder_of_note(const CalendarNoteRecord& note, ReminderHead* head, ReminderText* text) {
  const std::int32_t alarm = note.alarm == VCAL_NO_TIME ? REMINDER_ALARM_NONE : note.alarm;
  *head = {clock_day_of(note.start != VCAL_NO_TIME ? note.start : alarm), alarm, 0};
  *text = {};
  const std::size_t length = std::min(std::strlen(note.text), REMINDER_TEXT_BYTES - 1);
  text->bytes[0] = note.charset;
  std::memcpy(text->bytes.data() + 1, note.text, length);
  text->length = length + 1;
}

void wire_content_roads() {
  ProfileSender sender;
  sender.busy = sms_busy;
  sender.send = [](std::uint8_t* message, std::size_t length, std::uint16_t port) {
    if (length > 0xFFFF || !msg_content_send(message, static_cast<std::uint16_t>(length), port, 0)) return false;
    os_mem_free(message);  // the sender took a copy
    return true;
  };
  profile_sender_set(sender);
  composer_encoder_set([](const char* text, unsigned instructions, unsigned tempo, std::uint8_t* out, std::size_t size,
                          std::size_t* length, const char* title) {
    if (instructions > 0xFFFF || size < ringtone_ota_size(static_cast<std::uint16_t>(instructions))) return false;
    std::uint16_t n = 0;
    ringtone_text_to_ota(text, static_cast<std::uint16_t>(instructions), static_cast<std::uint8_t>(tempo), out, &n, title);
    *length = n;
    return true;
  });
  ComposerAppHooks composer;
  composer.ota_to_text = [](const std::uint8_t* stream, std::size_t length, char* text, std::uint16_t* tempo,
                            char* title) {
    // The codec writes a longer text than the composer keeps: cut at the composer's size.
    static std::array<char, RINGTONE_TEXT_SIZE> full;
    Ucs2String wide = nullptr;
    full.fill(0);
    ui_word(UI_WORD_TEXT_NOTES) = 0;  // the codec counts the notes it writes there
    if (!ringtone_ota_to_text(stream, full.data(), tempo, &wide, length)) return false;
    const std::size_t cut = std::min<std::size_t>(std::strlen(full.data()), COMPOSER_TEXT_BYTES - 1);
    std::memcpy(text, full.data(), cut);
    text[cut] = 0;
    std::size_t k = 0;
    for (; wide != nullptr && wide[k] != 0 && k < 15; ++k) title[k] = wide[k] < 256 ? static_cast<char>(wide[k]) : '?';
    title[k] = 0;
    os_mem_free(wide);
    return true;
  };
  composer.sms_raw_send = [](const std::uint8_t* data, std::size_t length) {
    return length <= 0xFFFF && sms_raw_send(static_cast<std::uint16_t>(length), data);
  };
  composer_app_hooks_set(composer);
  // The received content's details name the sender from the phonebook and read the time as
  // the message lists do; its viewers save into the operator logo store and the reminders.
  ContentStoreHooks store;
  store.pb_name_by_number = [](const char* number) -> Ucs2Char* {
    std::array<Ucs2Char, PB_NAME_CHARS> name{};
    if (pb_name_by_number(number, name.data()) != 1 || name[0] == 0) return nullptr;
    const std::size_t n = ucs2_strlen(name.data());
    auto* copy = static_cast<Ucs2Char*>(os_mem_alloc(static_cast<std::uint32_t>((n + 1) * sizeof(Ucs2Char))));
    if (copy != nullptr) std::memcpy(copy, name.data(), (n + 1) * sizeof(Ucs2Char));
    return copy;
  };
  store.msg_time_text = [](const std::uint8_t* stamp, Ucs2Char* text) { msg_time_text(text, stamp); };
  content_store_hooks_set(store);
  ContentViewerHooks viewers;
  viewers.operator_logo_store = operator_logo_store;
  viewers.reminder_add = [](const CalendarNoteRecord* note) {
    if (reminder_index().count >= REMINDERS_MAX) return 1;
    ReminderHead head{};
    ReminderText text{};
    reminder_of_note(*note, &head, &text);
    return reminder_add(0, head, text) ? 0 : 2;
  };
  // Shown as the reminder viewer shows a stored one.
  viewers.reminder_show = [](const CalendarNoteRecord* note) {
    ReminderHead head{};
    ReminderText text{};
    reminder_of_note(*note, &head, &text);
    reminder_view_items_show(head, text);
  };
  viewers.reminder_hide = reminder_view_items_clear;
  content_viewer_hooks_set(viewers);
}

// The messages application: its screens, the persistent groups of its templates, the clock,
// the tone player and the PC link's reply. The message alert comes with the SMS arrival checks.
void wire_messages() {
  MsgHooks h;
  h.tone_request = [](std::uint16_t tone, std::uint8_t volume) { tone_play(nullptr, volume, static_cast<std::uint8_t>(tone)); };
  h.clock_now = clock_time_now;
  h.group_read = [](std::uint8_t group, std::uint16_t index, std::uint8_t* out, std::size_t n) {
    return pmm_record_read(group, index, 0, static_cast<std::int32_t>(n), out) == PMM_OK;
  };
  h.group_write = [](std::uint8_t group, std::uint16_t index, const std::uint8_t* in, std::size_t n) {
    void* block = os_mem_alloc(static_cast<std::uint32_t>(n));
    if (block == nullptr) return false;
    std::memcpy(block, in, n);
    std::uint8_t ticket = 0;
    return pmm_record_write(group, index, block, static_cast<std::uint32_t>(n), &ticket) == PMM_OK;  // the store takes it
  };
  h.pc_text_entry_reply = pc_text_entry_reply;
  h.alert_tone = msg_alert_tone_play;
  h.setting_read = [](std::uint16_t id, std::uint8_t* out, std::size_t n) { return ee_var_read(out, n, id); };
  h.setting_write = [](std::uint16_t id, const std::uint8_t* in, std::size_t n) { return ee_var_write(in, n, id); };
  msg_hooks_set(h);
  messages_install();
  wire_content_roads();
}

// Network and lines: the operator name and logo, network selection, home zone, cell
// broadcast, the voice mailbox and the lines; the routers reach them by name (router_calls).
void wire_network() {
  network_install();
  NetworkStartHooks start;
  start.last_sim = [] { return (known_sim_status() & KNOWN_SIM_LAST) != 0; };
  start.message_alert = msg_alert_tone_play;
  start.settings_words_save = [] { ui_settings_save(); };  // the words of variable 1794 among them
  network_start_hooks_set(start);
  // The menus' availability words: the SIM's line services and the current line's profile.
  MenuAvailabilityHooks availability;
  availability.parts_clear = network_menu_availability;
  availability.simtk_menu_set = simtk_menu_present;
  menu_availability_hooks_set(availability);
}

// The routers' clock and countdown events. The reminder index is read at the first one,
// once the EEPROM is up.
bool clock_router_call(const char* name, std::uintptr_t a) {
  static bool reminders_loaded = false;
  const auto& args = UiEventArgs.arg;
  if (std::strcmp(name, "clock_event") == 0) {
    if (!reminders_loaded) {
      reminders_loaded = true;
      reminder_index_load();
    }
    switch (a) {
      case EV_CLOCK_TICK: clock_minute_tick(rtc_time_get()); break;
      case RTC_UI_ALARM: alarm_rang(rtc_time_get()); break;
      case EV_STATUS_CLOCK: clock_status_show(reinterpret_cast<const char*>(args[0])); break;
      case EV_ALARM_SNOOZE: case EV_ALARM_STOP: case EV_ALARM_RING_OUT: case EV_ALARM_SNOOZE_STOP:
        alarm_ring_event(static_cast<std::uint16_t>(a));
        break;
      case 1763: case 1764: reminder_alert_dismiss(); break;
      case 1842:
        // Power-down: the clock's settings are saved before the handset goes off.
        reminder_alert_dismiss();
        ui_settings_save();
        break;
      // The remote link's read and delete of reminder n; its replies go nowhere here.
      // An n past the ten is none (not cut to a byte that names another).
      case 1766: {
        ReminderReply reply{};
        if (args[0] < REMINDERS_MAX) (void)reminder_read_request(static_cast<std::uint8_t>(args[0]), &reply);
        break;
      }
      case 1767:
        if (args[0] < REMINDERS_MAX) (void)reminder_delete(static_cast<std::uint8_t>(args[0]), true);
        break;
      case EV_REMINDER_ALERT_END: reminder_alert_timeout(); break;
      default: break;
    }
    return true;
  }
  // The phone is ready (1403): the clock's minute ticks are asked for.
  if (std::strcmp(name, "rtc_format_set") == 0) {
    rtc_format_set(static_cast<std::uint8_t>(a));
    return true;
  }
  if (std::strcmp(name, "countdown_expired") == 0) {
    countdown_expired();
    return true;
  }
  if (std::strcmp(name, "stopwatch_refresh") == 0) {
    stopwatch_refresh();
    return true;
  }
  if (std::strcmp(name, "net_time_apply") == 0) {
    net_time_apply();
    return true;
  }
  if (std::strcmp(name, "countdown_event") == 0) {
    switch (a) {
      case 1224: countdown_stop(); break;
      case 1236: countdown_start(static_cast<std::uint8_t>(args[0]), static_cast<std::uint32_t>(args[1])); break;
      case 1237: countdown_next_interval(); break;
      case EV_COUNTDOWN_ALERT_END: countdown_alert_end(); break;
      default: break;
    }
    return true;
  }
  return false;
}

std::uint16_t g_saver_3d_item = 0;  // Z7K4_SCREEN_SAVER_3D, 0 when unset

// The 3D saver seam's words outlast the profile's start-up.
void saver_3d_seam_apply() {
  if (g_saver_3d_item == 0) return;
  ui_word(177) = 2;
  ui_word(178) = g_saver_3d_item;
  // The active words the idle screen reads (the profile's bytes 12 and 13).
  ui_word(profile_setting_word(ProfileActiveSetting[PB_SAVER_3D])) = 2;
  ui_word(profile_setting_word(ProfileActiveSetting[PB_SAVER_3D_ITEM])) = g_saver_3d_item;
}

// The routers' calls by name that reach the notes, the tone player and the SMS server; the
// others have no module yet.
void router_calls(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (simtk_router_call(name, a, b, c)) return;
  if (std::strcmp(name, "sim_ready_setup") == 0) simtk_feed_start();  // and on to the others
  if (std::strcmp(name, "idle_digits_clear") == 0) return idle_digits_clear();
  if (notes_router_call(name, a, b, c)) return;
  if (security_router_call(name, a, b, c)) return;
  if (calls_router_call(name, a, b, c)) return;
  if (settings_router_call(name, a, b, c)) {
    if (std::strcmp(name, "settings_factory_restore") == 0) saver_3d_seam_apply();
    return;
  }
  if (phonebook_router_call(name, a, b, c)) return;
  if (ss_router_call(name, a, b, c)) return;
  if (std::strcmp(name, "ota_install_abandon") == 0) return ota_reset();
  if (std::strcmp(name, "java_sms_send_result") == 0) return sms_send_result(a != 0);
  if (std::strcmp(name, "java_sms_sc_address") == 0) return sms_smsc_set(reinterpret_cast<const char*>(a));
  if (std::strcmp(name, "java_sms_sc_request") == 0) return sms_smsc_set(nullptr);
  if (std::strcmp(name, "appl_service_event") == 0 && a == SMS_PUSH_NOTICE_EVENT)
    return softnote_set(SMS_PUSH_SOFTNOTE, reinterpret_cast<void*>(b));
  if (clock_router_call(name, a)) return;
  if (std::strcmp(name, "welcome_event") == 0) return welcome_event(static_cast<std::uint16_t>(a));
  if (messages_router_call(name, a, b, c)) return;
  if (network_router_call(name, a, b, c)) return;
  if (profiles_router_call(name, a, b, c)) {
    if (std::strcmp(name, "profile_current_apply") == 0) saver_3d_seam_apply();
    return;
  }
  if (tone_settings_router_call(name, a, b, c) || composer_router_call(name, a, b, c)) return;
  auto record = reinterpret_cast<ToneRecord*>(a);
  if (std::strcmp(name, "tone_play") == 0)
    tone_play(record, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c));
  else if (std::strcmp(name, "tone_stop") == 0)
    tone_stop(record, static_cast<std::uint8_t>(b));
  else if (std::strcmp(name, "tone_channel_enable") == 0)
    tone_channel_enable(static_cast<std::uint8_t>(a));
  else if (std::strcmp(name, "tone_channel_disable") == 0)
    tone_channel_disable(static_cast<std::uint8_t>(a));
  else if (std::strcmp(name, "tone_channel_volume") == 0)
    tone_channel_volume(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
  else if (std::strcmp(name, "tones_init") == 0)
    tone_init(false);
  else
    sms_server_call(name, a, b, c);
}

// The tone player, the audio server and the sound output. The DSP's register interface, the
// vibra and the lights are not simulated yet: writes are taken, the link is up, nothing moves.
void wire_sound(OsPlatformHooks& hooks) {
  os_task_entry_set(TONE_TASK, tone_task);
  os_task_entry_set(AUDIO_TASK, audio_task);
  ToneHooks tone;
  tone.dsp_tone_play = dsp_tone_play;
  tone.dsp_dtmf_play = dsp_dtmf_play;
  tone.dsp_tone_off = dsp_tone_off;
  tone.ui_event_post = ui_event_post;
  tone.ui_word_get = [](int n) { return ui_word(n); };
  tone.ui_word_set = [](int n, std::uint16_t v) { ui_word(n) = v; };
  tone.lights_update = dev_lights_update_req;
  AudioHooks audio;
  audio.setting_read = [](std::uint16_t id, std::uint8_t* bytes, std::size_t n) { return ee_var_read(bytes, n, id); };
  audio.testsound_tone = testsound_tone;
  audio.audio_window = [](const char* text) { EsimTrace("%s", text); };
  audio.dsp_audio_reg_set = dsp_audio_reg_set;
  audio.dsp_link_up = dsp_link_up;
  audio.asic_audio_output = [](bool on) {
    asic_reg_set(ASIC_AUDIO_OUT, static_cast<std::uint8_t>(on ? asic_reg(ASIC_AUDIO_OUT) | 0x03 : asic_reg(ASIC_AUDIO_OUT) & ~0x03));
  };
  audio.clock_mode = [] { return asic_reg(ASIC_CLOCK_MODE); };
  audio_hooks_set(audio);
  DspHooks dsp;
  // The audio server prints the path itself after its writes, under its own lock.
  dsp.mode_setting = [] {
    std::uint8_t b[2] = {};
    return ee_var_read(b, sizeof b, kDspModeSetting) ? static_cast<std::uint16_t>(b[0] | b[1] << 8) : std::uint16_t{0};
  };
  dsp_hooks_set(dsp);
  tone.vibra = [](bool on) { on ? vibra_on() : vibra_off(); };
  profile_tone_hooks_fill(&tone);
  tone_hooks_set(tone);
  tone_latch_play_set([](const void* record, std::uint8_t volume, std::uint16_t id) {
    tone_play(static_cast<ToneRecord*>(const_cast<void*>(record)), volume, static_cast<std::uint8_t>(id));
  });
  router_call_sink_set(router_calls);
  hooks.testsound_on = testsound_on;
  hooks.testsound_off = testsound_off;
}

// The 3D screen saver on the idle screen, its items from the gallery of persistent group 140.
// Until the profiles keep the saver's settings, Z7K4_SCREEN_SAVER_3D=N turns the saver on
// with the shortest time-out and gallery item N as the 3D saver (a test seam).
void wire_saver_3d() {
  Ss3dServices saver;
  // The gallery's store writes the factory items at its first read.
  saver.item_get = saver3d_engine_item_get;
  saver.item_free = saver3d_engine_item_free;
  ss3d_services_set(saver);
  IdleHooks idle;
  idle.saver_on = profile_saver_on;
  // Screens no menu entry reaches are started once, the first time the idle screen is entered
  // (test seams): Z7K4_PICTURE_SHOW=N (0-13) shows stored picture N with its options
  // (application 206), "list" opens the picture list (199) and "editor" the picture editor's
  // start menu (237); Z7K4_APPL_START=N starts application N (1-65535) without arguments.
  // The picture list and the stored picture's screen (picture_viewer.h's names clash here).
  constexpr std::uintptr_t kPictureList = 199, kStoredPicture = 206;
  static std::array<std::uintptr_t, 3> first_start{};  // application, arguments; 0: none
  if (const char* shown = std::getenv("Z7K4_PICTURE_SHOW"); shown != nullptr && *shown != '\0') {
    char* end = nullptr;
    const long n = std::strtol(shown, &end, 10);
    if (std::strcmp(shown, "list") == 0 || std::strcmp(shown, "editor") == 0)
      first_start = {shown[0] == 'l' ? kPictureList : APPL_PE_START_MENU, 0, 0};
    else if (end != shown && *end == '\0' && n >= 0 && n < PICTURE_STORE_COUNT)
      first_start = {kStoredPicture, 0, static_cast<std::uintptr_t>(n)};
    else
      std::fprintf(stderr, "Z7K4_PICTURE_SHOW: %s is not a stored picture (0-%d), \"list\" or \"editor\"\n", shown,
                   PICTURE_STORE_COUNT - 1);
  }
  if (const char* appl = std::getenv("Z7K4_APPL_START"); appl != nullptr && *appl != '\0') {
    char* end = nullptr;
    const long n = std::strtol(appl, &end, 10);
    if (*end == '\0' && n >= 1 && n <= 0xFFFF)
      first_start = {static_cast<std::uintptr_t>(n), 0, 0};
    else
      std::fprintf(stderr, "Z7K4_APPL_START: %s is not an application number (1-65535)\n", appl);
  }
  if (first_start[0] != 0)
    idle.saver_on = [] {
      if (first_start[0] != 0 &&
          ui_event_post(ui_event_word(APPL_START, 3), first_start[0], first_start[1], first_start[2]) != 0)
        first_start = {};
      return g_saver_3d_item != 0 || profile_saver_on();
    };
  idle.saver_timeout = profile_saver_timeout;
  // A 3D saver that failed to start goes off in the active profile's record: through the
  // edited copy when that is the active profile (stored and applied as the profile screens
  // do), else in the record alone, so the profile being edited keeps its own choice.
  idle.saver_3d_off = [] {
    const std::uint16_t active = ui_word(UI_WORD_PROFILE_ACTIVE);
    if (active >= PROFILE_COUNT) return;
    if (ui_word(UI_WORD_PROFILE_FOCUS) == active) {
      ui_word(ProfileEditWord[PB_SAVER_3D]) = 1;
      profile_store_edited();
      return;
    }
    Profiles[active][PB_SAVER_3D] = 1;
    profiles_save();
  };
  idle.acc_kind = acc_kind_get;
  // The digits' tail as a number of its own for the emergency test.
  idle.emergency_number = [](const std::uint8_t* digits, std::size_t length) {
    std::array<char, IDLE_DIGITS_MAX + 1> number{};
    if (length > IDLE_DIGITS_MAX) return false;
    std::memcpy(number.data(), digits, length);
    return emergency_number_check(number.data());
  };
  idle.saver_3d_start = ss3d_start;
  idle.saver_3d_frame = [] { return ss3d_next_frame().bitmap; };
  idle.saver_3d_stop = ss3d_stop;
  idle.picture_load = ui_picture_load;
  // The stored pictures 0-7 as well as the profiles' pictures.
  idle.picture_build = gallery_picture_build;
  idle.profile_picture = [] {
    const std::uint16_t n = ui_word(UI_WORD_PROFILE_ACTIVE);
    return n < PROFILE_COUNT ? ProfileTable[n].slot : std::uint8_t{0};
  };
  idle.clock_seconds = rtc_time_get;
  // The calls: the softkeys by the call state, the digits typed during a call as DTMF.
  idle.call_list_query = [](int k) { return static_cast<int>(call_list_query(static_cast<std::uint8_t>(k))); };
  idle.dtmf_key_send = [](std::uint8_t character) {
    std::uint8_t slot = 0;
    if (call_list_query(16, &slot) != 0) dtmf_send(static_cast<char>(character));
  };
  idle.dtmf_queue_clear = dtmf_queue_clear;
  // The call states the idle softkeys follow: a call in states 2-5, a held call, an incoming one.
  idle.call_slot = [](int which) {
    for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
      const UiCallSlot* s = call_slot(n);
      if (s == nullptr || s->used == 0) continue;
      const std::uint8_t state = s->state & static_cast<std::uint8_t>(~CALL_STATE_NO_REFRESH);
      const bool match = which == 0   ? state >= CALL_DIALLING && state <= CALL_ACTIVE
                         : which == 1 ? state == CALL_HELD
                                      : state == CALL_INCOMING;
      if (match) return n;
    }
    return std::uint8_t{0};
  };
  // The line may be chosen when the SIM offers both lines and the current line's profile
  // does not lock the choice.
  idle.line_choice_allowed = [] {
    std::uint32_t services = 0;
    std::array<std::uint16_t, 10> profile{};
    if (!sim_info_read_line_services(&services) || ((services >> 16) & 3u) != 3u) return false;
    if (!sim_info_read_line_profile(static_cast<std::uint8_t>(ui_word(45)), profile.data())) return false;
    return (profile[3] & 4u) == 0;  // bit 2 of byte 6
  };
  // The cell-broadcast text scrolled in idle.
  idle.cb_text_next = cb_idle_text_next;
  const char* item = std::getenv("Z7K4_SCREEN_SAVER_3D");
  const int n = item != nullptr ? std::atoi(item) : 0;
  if (n >= 1 && n <= SAVER3D_ITEMS) {
    g_saver_3d_item = static_cast<std::uint16_t>(n);
    if (first_start[0] == 0) idle.saver_on = [] { return true; };
    idle.saver_timeout = [] { return std::uint8_t{0}; };
  }
  idle_hooks_set(idle);
}

// The games draw their numbers from the C library's generator, which other parts of the
// handset share at times of their own; Z7K4_GAMES_SEED=N gives the games a generator of
// their own started at N, so a game's food and enemies come the same every run (a test seam).
void wire_games() {
  games_install();
  const char* seed = std::getenv("Z7K4_GAMES_SEED");
  if (seed == nullptr || *seed == '\0') return;
  static std::minstd_rand generator;
  generator.seed(static_cast<std::minstd_rand::result_type>(std::strtoul(seed, nullptr, 10)));
  games_hooks().random = [] { return static_cast<std::uint32_t>(generator() & 0x7FFFFFFF); };
}

std::string g_games_score_key;

// The UI's reset clears the settings words; the profile's 3D saver words are put back as the
// profile would load them.
void settings_restore_with_saver() {
  settings_restore_ui();
  saver_3d_seam_apply();
}

// The calls: the call list and the call events in front of the routers, the dialler's view
// of the phonebook and of the emergency numbers, and the hidden service codes (settings).
DialServiceCodes g_service_codes;

void wire_calls() {
  calls_install();
  DialHooks dial;
  dial.name_by_number = [](const char* number, Ucs2Char* name) {
    std::array<Ucs2Char, PB_NAME_CHARS> found{};
    if (pb_name_by_number(number, found.data()) != 1) return false;
    for (std::size_t i = 0; i < CALL_NAME_CHARS && found[i] != 0; ++i) name[i] = found[i];
    name[CALL_NAME_CHARS] = 0;
    return true;
  };
  dial.emergency_number = emergency_number_check;
  dial.location_parse = pb_dial_location_parse;
  dial.location_number = pb_dial_location_number;
  dial_hooks_set(dial);
  dial_service_codes_set(g_service_codes);
  RedialHooks redial;
  redial.product_feature = [](unsigned key) { return ui_feature_get(key); };
  redial_hooks_set(redial);
  CallEventHooks events;
  events.name_by_number = dial.name_by_number;
  events.idle_digits_clear = idle_digits_clear;
  // A toolkit call's end (connected, released, refused) answers the SIM's SET UP CALL.
  events.toolkit_result = simtk_call_result;
  events.ciphering_icon = [](std::uint8_t flag) { call_status_icon_set(flag); };
  call_event_hooks_set(events);
  SimCallControlHooks control;
  control.ss_request_forward = call_control_ss_forward;
  sim_call_control_hooks_set(control);
  CallTimerHooks timers;
  timers.var_read = [](std::uint16_t id, std::uint8_t element, std::uint8_t* bytes, std::size_t n) {
    return ee_var_read(bytes, n, id, {EE_PATH_INDEX, element});
  };
  timers.var_write = [](std::uint16_t id, std::uint8_t element, const std::uint8_t* bytes, std::size_t n) {
    return ee_var_write(bytes, n, id, {EE_PATH_INDEX, element});
  };
  timers.timer_start = os_timer_start;
  timers.timer_stop = [](std::uint16_t id) { os_timer_stop(id); };
  // Timer 113 counts down from its length: the ticks gone are the free-running count.
  timers.timer_113 = [] {
    return static_cast<std::uint16_t>(0xFFFF - os_timer_remaining(TIMER_CALLS_FREE_RUNNING));
  };
  timers.trace = [](const char* line) { EsimTrace("%s", line); };
  call_timer_hooks_set(timers);
  // Advice of charge: the unit counter is the hardware's counter 1, the calls' unit timers the
  // kernel's 72-75.
  AocHooks aoc;
  aoc.counter_start = aoc_timer_start;
  aoc.counter_value = aoc_timer_value;
  aoc.unit_timer_start = [](std::uint8_t index, std::uint16_t ticks) { os_timer_start(72 + index, ticks); };
  aoc.unit_timer_stop = [](std::uint8_t index) { os_timer_stop(72 + index); };
  aoc.var_read = timers.var_read;
  aoc.var_write = timers.var_write;
  aoc.last_sim = [] { return (known_sim_status() & KNOWN_SIM_LAST) != 0; };
  aoc_hooks_set(aoc);
  // A number chosen from a card's list (the browser has closed by then) is a component's
  // call: the request and its number are phone-heap blocks the call request frees.
  bcallback_set_dial_hook([](const char* number) {
    const std::size_t n = std::strlen(number) + 1;
    auto* dial = static_cast<CallComponentDial*>(os_mem_alloc(sizeof(CallComponentDial)));
    if (dial == nullptr) return;
    new (dial) CallComponentDial{};
    dial->number = static_cast<char*>(os_mem_alloc(static_cast<std::uint32_t>(n)));
    if (dial->number == nullptr) {
      os_mem_free(dial);
      return;
    }
    std::memcpy(dial->number, number, n);
    if (!ui_event_raise(ui_event_word(EV_DIAL, 2), CALL_DIAL_COMPONENT, reinterpret_cast<std::uintptr_t>(dial))) {
      os_mem_free(dial->number);
      os_mem_free(dial);
    }
  });
}

// The SIM application toolkit: its applications and screens, the UI task's services, and the
// neighbours it reaches: SET UP CALL through the calls' dial request (an emergency number as
// typed in idle, any other as a toolkit call the calls answer), SEND SS and SEND USSD through
// the SS module, SEND SMS through the SMS server. Z7K4_SIMTK=FILE feeds proactive commands
// (hex, one a line) after SIM ready, as the SIM simulation carries none (a test seam); lines
// appended to FILE later are read with the partner buttons and go after the others.
std::uint8_t g_simtk_tone = 0;
std::string g_simtk_file;
std::streamoff g_simtk_read = 0;  // PartnerTask's thread once the start-up read is done
std::size_t g_simtk_lines = 0;    // lines read so far, for the number of a bad one

void wire_simtk() {
  SimtkHooks h;
  h.event_raise = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    ui_event_raise(ui_event_word(code, count), a, b, c);
  };
  h.timer_start = os_timer_start;
  h.timer_stop = [](std::uint16_t id) { os_timer_stop(id); };
  h.current_application = appl_current;
  h.ui_word_get = [](int n) { return ui_word(n); };
  h.ui_word_set = [](int n, std::uint16_t v) { ui_word(n) = v; };
  h.emergency_number = emergency_number_check;
  h.call_setup = [](const char* number, const Ucs2Char* alpha, std::uint8_t redial_attempts) {
    if (emergency_number_check(number)) {
      dial_text_set(Dial.buffer, number);
      ui_event_raise(ui_event_word(EV_DIAL, 1), CALL_DIAL_TYPED);
      return;
    }
    CallToolkitDial* dial = simtk_call_dial_new(number, alpha);
    if (dial == nullptr) {
      simtk_setup_call_answer(SIMTK_BUSY, 0);
      return;
    }
    if (redial_attempts > 0) redial_attempts_set(redial_attempts);
    ui_event_raise(ui_event_word(EV_DIAL, 2), CALL_DIAL_SIM_TOOLKIT, reinterpret_cast<std::uintptr_t>(dial));
  };
  h.tone_play = [](std::uint8_t tone) {
    g_simtk_tone = tone;
    tone_play(nullptr, TONE_DEFAULT_WARNING_VOLUME, tone);
  };
  h.tone_stop = [] { tone_stop(nullptr, g_simtk_tone); };
  h.answered = simtk_feed_next;
  // SEND SMS: the network simulation's copy, then the SMS server as the toolkit's requester,
  // which answers the SIM itself (its time-out is timer 109).
  h.sms_send = [](const SimtkCommand& c, bool pack) {
    auto* record = static_cast<std::uint8_t*>(os_mem_alloc(SIMTK_SMS_RECORD_BYTES));
    if (record == nullptr) return false;
    if (!simtk_sms_record_build(c, pack, record)) {
      os_mem_free(record);
      return false;
    }
    simtk_sms_flags_set(simtk_busy_flags(), false);
    ShellSmsSend(record);
    sms_send_ddi(SMS_SIMTK, 0, record);  // the server owns the record now
    return true;
  };
  // The main menu's SIM services entry shows the SIM's title while it has a menu.
  h.menu_availability_update = [] {
    menu_availability_update();  // the entry itself comes and goes with the SIM's menu
    auto& text = MenuSimServicesText;
    text.fill(0);
    text[0] = kTextRefMark;
    if (!simtk_menu_present()) {
      text[1] = 1349 >> 8;
      text[2] = 1349 & 0xFF;
      return;
    }
    text[1] = kTextRefInline;
    const Ucs2Char* title = simtk_menu_title();
    for (std::size_t i = 0; title[i] != 0 && 2 + 2 * (i + 1) < text.size(); ++i)
      std::memcpy(&text[2 + 2 * i], &title[i], sizeof(Ucs2Char));
  };
  simtk_hooks_set(h);
  simtk_screens_set(simtk_screens_framework());
  simtk_install();
  ss_simtk_connect();  // SEND SS and SEND USSD through the SS module (wired before)
  const char* file = std::getenv("Z7K4_SIMTK");
  if (file == nullptr || *file == '\0') return;
  std::ifstream in(file, std::ios::binary);
  const std::string text = in.is_open() ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
  if (!in.is_open()) {
    std::fprintf(stderr, "Z7K4_SIMTK: cannot read %s\n", file);
    return;
  }
  std::vector<std::vector<std::uint8_t>> commands;
  std::size_t bad_line = 0;
  if (!simtk_feed_parse(text, &commands, &bad_line)) {
    std::fprintf(stderr, "Z7K4_SIMTK: %s line %zu is not a command in hexadecimal\n", file, bad_line);
    return;
  }
  simtk_feed_load(std::move(commands));
  g_simtk_file = file;
  g_simtk_read = static_cast<std::streamoff>(text.size());
  g_simtk_lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++g_simtk_lines;
}

// Whole lines appended to the feed's file since the last look go to the UI task as one
// phone-heap text; a batch with a bad line is reported and dropped. Once the SIM is ready.
void simtk_feed_poll() {
  std::ifstream in(g_simtk_file, std::ios::binary);
  if (!in.is_open()) return;
  in.seekg(g_simtk_read);
  std::string text(std::istreambuf_iterator<char>(in), {});
  const std::size_t end = text.rfind('\n');
  if (end == std::string::npos) return;  // no line has ended yet
  text.resize(end + 1);
  g_simtk_read += static_cast<std::streamoff>(text.size());
  const std::size_t first_line = g_simtk_lines;
  g_simtk_lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::vector<std::vector<std::uint8_t>> commands;
  std::size_t bad_line = 0;
  if (!simtk_feed_parse(text, &commands, &bad_line)) {
    std::fprintf(stderr, "Z7K4_SIMTK: %s line %zu is not a command in hexadecimal\n", g_simtk_file.c_str(),
                 first_line + bad_line);
    return;
  }
  auto* copy = static_cast<char*>(os_mem_alloc(text.size() + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  OsIntLevelScope level;
  if (ui_event_post(ui_event_word(SIMTK_EV_FEED_LINES, 1), reinterpret_cast<std::uintptr_t>(copy)) == 0)
    os_mem_free(copy);
}

// The settings' factory values, their check and restore and the setting query, reaching the
// applications that own the restored data.
void wire_settings() {
  SettingsHooks h;
  h.security_record_valid = security_code_form_check;
  h.security_record_factory = security_code_factory_reset;
  h.security_check_refresh = security_check_word_store;
  h.profiles_save = profiles_save;
  h.profiles_load = profiles_load;
  h.profiles_factory_reset = profiles_factory_reset;
  h.profile_setting_get = profile_setting_get;
  h.alarm_time_clear = [] { alarm_time_set(0); };
  h.status_item_remove = status_item_clear;
  h.cell_broadcast_reset = cb_factory_reset;
  h.personal_tones_clear = [] {
    for (std::uint8_t slot = 0; slot < PERSONAL_TONE_SLOTS; ++slot)
      personal_tone_write(slot, nullptr, 0, PERSONAL_TONE_FLAGS_NEW);
  };
  h.countdown_reset = countdown_reset;
  h.templates_reset = [] {
    templates_reset();
    short_texts_reset();
  };
  h.chat_nickname_reset = chat_nickname_reset;
  h.clock_time = rtc_time_get;
  h.pb_tones_clear = [] { pb_tones_clear(1); };
  h.pb_phone_clear = [] { pb_list_clear(1); };
  h.stopwatch_reset = stopwatch_reset;
  h.pictures_factory_restore = [] { pictures_factory_restore(); };
  h.pb_lists_clear_all = pb_lists_clear_all;
  h.operator_logo_store = [](const std::uint8_t* record) {
    if (app_services().operator_logo_store) app_services().operator_logo_store(record);
  };
  h.clock_alarm_clear = [] { alarm_time_set(CLOCK_UNSET); };
  h.phone_mode_normal = phone_mode_normal;
  h.pc_link_reply = [](std::uint8_t* block, std::size_t) { os_mem_free(block); };
  settings_hooks_set(h);
  ProfileHooks profiles;
  profiles.settings_save = [] { ui_settings_save(); };
  profiles.picture_message_read = [](std::uint8_t n) { return picture_read(n); };
  profile_hooks_set(profiles);
  ui_rule_guard_set(ui_rule_app_guard(4), phone_mode_normal_guard);
  // Voice dialling; the SIM's fingerprint comes with the security-code application.
  VoiceTagHooks tags;
  tags.entry_read = [](std::uint8_t memory, std::uint8_t location, char* number, Ucs2Char* name) {
    return pb_entry_read(memory, location, number, name) == PB_OK;
  };
  // What a recognised name dials goes where the dial event looks.
  tags.dial_number_set = [](const char* number) { dial_text_set(Dial.buffer, number); };
  voice_tag_hooks_set(tags);
  voice_tags_install();
  // The field test reports to the print port and the trace, and shows its line in its window
  // over idle and its number in the status line.
  FieldTestHooks ftd;
  ftd.print = [](const char* name) { mosim_print(1, "%s", reinterpret_cast<std::uintptr_t>(name), std::strlen(name)); };
  ftd.trace = [](const char* line) { EsimTrace("%s", line); };
  ftd.timer_start = [](std::uint16_t id, std::uint16_t ticks) { router_targets().os_timer_start(id, ticks); };
  ftd.line_show = ftd_line_window_show;
  ftd.number_show = ftd_number_status_show;
  field_test_hooks_set(ftd);
  field_test_install();
  SettingsAppHooks apps;
  apps.tones_reinit = [] { tone_init(false); };
  apps.alert_setting_refresh = ui_alert_setting_refresh;
  apps.pb_list_clear = pb_list_clear;
  apps.pb_missed_seen = pb_missed_seen;
  settings_app_hooks_set(apps);
  settings_apps_install();
  // The calculator's rows in its number window, the quick conversion's in the message window.
  CalcAppHooks calc;
  calc.rows_show = calc_rows_window_show;
  calc.softkeys_show = [](std::uint8_t set) {
    if (set != 0) ui_services().softkey_set_show(set);
  };
  calc.conversion_rows_show = calc_conversion_window_show;
  calc.screen_close = calc_screen_window_close;
  calc_app_hooks_set(calc);
  calc_apps_install();
  MenuValueHooks values;
  values.volume_level = audio_volume_get;
  values.call_timer_seconds = call_timer_shown_seconds;
  values.call_cost_text = aoc_menu_cost_text;
  values.product_record_read = [](std::uint8_t record, char* out, std::size_t capacity) {
    return product_record_read(record, out, capacity) == 0;
  };
  menu_value_hooks_set(values);
  CallMeterAppHooks meters;
  meters.product_record_read = product_record_read;
  meters.product_record_write = product_record_write;
  meters.ui_settings_save = [] { ui_settings_save(); };
  call_meter_app_hooks_set(meters);
  CallCostAppHooks costs;
  costs.ui_settings_save = [] { ui_settings_save(); };
  call_cost_app_hooks_set(costs);
}

// The MMI on top of the device task: its UI task, display driver, rules and texts.
// The SIM codes and the handset's security code: the EEPROM settings and the raw EEPROM for
// the factory code and the key record, timer 58, the IMEI and IMSI, the SIM's service table
// and PIN2 state, and the emergency call through the calls' dial request.
void wire_security() {
  SecurityHooks s;
  s.var_read = [](std::int32_t id, std::uint8_t* b, std::size_t n) { return ee_var_read(b, n, id); };
  s.var_write = [](std::int32_t id, const std::uint8_t* b, std::size_t n) { return ee_var_write(b, n, id); };
  s.ee_read = [](std::uint16_t a, std::uint8_t* b, std::size_t n) { return ee_read(a, b, static_cast<std::uint16_t>(n)); };
  s.ee_write = [](std::uint16_t a, const std::uint8_t* b, std::size_t n) {
    return ee_write(a, b, static_cast<std::uint16_t>(n));
  };
  s.timer_start = os_timer_start;
  s.imei_get = hw_imei_get;
  s.event_raise = [](std::uint16_t code, std::uintptr_t a) { ui_event_raise(ui_event_word(code, 1), a); };
  security_hooks_set(s);
  KnownSimHooks k;
  k.var_read = [](std::int32_t id, int index, std::uint8_t* b, std::size_t n) {
    if (index < 0) return ee_var_read(b, n, id);
    return ee_var_read(b, n, id, {EE_PATH_INDEX, static_cast<std::uint16_t>(index)});
  };
  k.var_write = [](std::int32_t id, int index, const std::uint8_t* b, std::size_t n) {
    if (index < 0) return ee_var_write(b, n, id);
    return ee_var_write(b, n, id, {EE_PATH_INDEX, static_cast<std::uint16_t>(index)});
  };
  k.imsi_read = [](std::uint8_t out[9]) { return sim_info_read_imsi(out) == SIM_INFO_OK; };
  k.imei_get = hw_imei_get;
  known_sim_hooks_set(k);
  PinAppHooks p;
  p.emergency_number = [](const char* digits) { return router_targets().emergency_number_check(digits); };
  // The calls' dial request for a typed number, as from idle: the calling screen over the
  // request, the call slot and the call server's set-up.
  p.emergency_dial = [](const char* digits) {
    dial_text_set(Dial.buffer, digits);
    ui_event_raise(ui_event_word(EV_DIAL, 1), CALL_DIAL_TYPED);
  };
  p.timer_start = os_timer_start;
  p.timer_stop = [](std::uint16_t id) { os_timer_stop(id); };
  p.service_table = [](std::uint8_t* record) { return sim_info_read_serv_table(record) == SIM_INFO_OK; };
  p.pin2_status = [](std::uint8_t* state) { return sim_info_pin2_status(state) == SIM_INFO_OK; };
  pin_app_hooks_set(p);
  SecurityPromptHooks prompts;
  prompts.pb_lists_clear_all = pb_lists_clear_all;
  prompts.ui_settings_save = [] { ui_settings_save(); };
  security_prompt_hooks_set(prompts);
  // Whole-emulator tests reach a security level through this seam alone.
  if (const char* level = std::getenv("Z7K4_SECURITY_LEVEL"); level != nullptr && *level != '\0')
    security_test_level_set(static_cast<std::uint16_t>(std::strtoul(level, nullptr, 10)));
  SimInfoHooks info;
  info.ui_feature_get = [](unsigned feature) { return ui_feature_get(feature) != 0; };
  sim_info_hooks_set(info);
  security_install();
}

// The supplementary services and USSD: typed and built strings pass the SIM's call control of
// the calls application.
// Application 81 without an argument forwards to the mailbox number, which the voice mailbox
// service reads (3210) into the screen's buffer.
void wire_ss() {
  ss_install(call_control_ss);
  static_assert(SS_MAILBOX_NUMBER_BYTES >= VM_NUMBER_BYTES, "the mailbox number fits the screen's buffer");
  SsMailboxHooks mailbox;
  mailbox.number_request = [](bool line2, char* number) {
    static VmRequest request;
    request = {};
    request.line2 = line2 ? 1 : 0;
    request.number = number;
    ui_event_raise(ui_event_word(VM_EV_READ, 1), reinterpret_cast<std::uintptr_t>(&request));
  };
  mailbox.operator_b = imsi_operator_b;
  mailbox.number_cut = [](char* number) { number_cut_at_suffix(number); };
  ss_mailbox_hooks_set(mailbox);
}

void wire_mmi(OsPlatformHooks& hooks, PowerHooks& power) {
  os_task_entry_set(UI_TASK, ui_task);
  UiServices services = ui_services_platform();
  services.rules_run = ui_rules_run;
  services.settings_restore_ui = settings_restore_with_saver;
  ui_services() = services;
  softkey_services_install(ui_services());
  tone_latch_services_install(ui_services());
  status_services_install(ui_services());
  StatusHooks status;
  status.image_width = ui_image_width;
  status.language_shows_header = ui_language_shows_header;
  status_hooks_set(status);
  router_services_install(ui_services());
  painters_install(WinPainterTable);
  query_services_install(ui_services());
  editor_services_install(ui_services());
  menu_services_install(ui_services());
  MenuHooks menus;
  menus.availability_update = menu_availability_update;
  // The message settings show their own values; the other entries' come from the settings.
  menus.value_text_show = [](std::uint16_t event, std::uintptr_t value) {
    if (!option_value_show(event, value) && !warranty_value_show(event, value)) menu_value_text_show(event, value);
  };
  menu_hooks_set(menus);
  multitap_guards_install();
  // The phonebook's name list: stage 8 of the chain, closed by the application manager.
  ui_services().pb_namelist_event = pb_namelist_event;
  ui_services().pb_namelist_close = pb_namelist_close;
  ui_services().pb_namelist_scroll = pb_namelist_scroll;
  NameListHooks name_list;
  name_list.softkeys_show = [](std::uint8_t set) { ui_services().softkey_set_show(set); };
  name_list.status_mode_set = [](std::uint16_t mode) { ui_services().status_mode_set(mode); };
  name_list.post_refresh = pb_post_refresh;
  pb_namelist_hooks_set(name_list);
  // The phonebook's screens, "Names" in idle (713) opening its menu (118).
  phonebook_install();
  notes_install();
  router_targets().softnote_kind = [] { return static_cast<std::uint8_t>(softnote_current_or_none()); };
  idle_install();
  wire_saver_3d();
  // The greeting at power-up, the welcome note's editor and the PC link's welcome records.
  WelcomeHooks welcome;
  welcome.sim_welcome_message = [](char out[21]) { sim_info_read_welcome_message(out); };
  // The PIN request and the SIM-start check come before the greeting's items.
  welcome.wait_for_sim_check = true;
  welcome_hooks_set(welcome);
  welcome_install();
  greeting_install();
  saver3d_preview_install();
  // The 3D gallery's screens, the picture gallery and the saver settings of the profiles.
  saver3d_apps_install();
  gallery_install();
  SaverSettingsHooks saver_settings;
  saver_settings.phone_feature_33 = [] { return games_hooks().feature_get(33); };
  saver_settings_hooks_set(saver_settings);
  saver_settings_install();
  profiles_install();
  profile_apps_install();
  // The viewers of received content and of a received profile.
  content_viewers_install();
  profile_received_install();
  wire_settings();
  // The picture editor and its tools (the picture message screens are not built yet).
  pictures_install();
  ToneAppHooks tone_apps;
  tone_apps.profile_store_edited = profile_store_edited;
  tone_app_hooks_set(tone_apps);
  tone_apps_install();
  // The composer's codecs and its SMS sender come with the messages (wire_content_roads).
  tone_composer_install();
  location_recall_install();
  java_appl_install();
  browser_session_install();
  // Settings and bookmarks leave through the messages sender as content for the push port;
  // the sender asks for the number. The document goes with the request (freed by the sender).
  BrowserSessionHooks session;
  session.send_start = [](bool settings, std::uint8_t* document, std::uint16_t length) {
    constexpr std::uint16_t kPushPort = 49999;
    auto* request = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
    auto* content = static_cast<MsgContentRecord*>(os_mem_alloc(sizeof(MsgContentRecord)));
    if (request == nullptr || content == nullptr) {
      os_mem_free(request);
      os_mem_free(content);
      os_mem_free(document);
      return false;
    }
    *content = {};
    content->text = document;
    content->sending = text_ref(settings ? 1969 : 1915);
    content->sent = text_ref(settings ? 1970 : 1916);
    content->failed = text_ref(settings ? 1971 : 1929);
    content->destination_port = kPushPort;
    content->length = length;
    content->ports = 1;
    *request = {length, content, MSG_SEND_CONTENT_6, SMS_CODING_8BIT};
    return msg_send_start(nullptr, request);
  };
  // The session starts the SIM toolkit's text and input screens over its page.
  session.simtk_start = simtk_browser_start;
  browser_session_hooks_set(session);
  browser_launcher_install();
  // The Java menu's download entry opens the browser settings' download page.
  BrowserLauncherHooks launcher;
  launcher.download_page = browser_download_page_get;
  browser_launcher_hooks_set(launcher);
  java_menus_install();
  java_push_appl_install();
  wire_games();
  wire_clock();
  wire_messages();
  wire_security();
  wire_ss();
  wire_calls();
  wire_network();
  wire_simtk();
  menu_availability_update();  // no SIM menu yet

  KbdHooks kbd;
  kbd.ui_event_post = ui_event_post;
  kbd.stopwatch_capture_enable = [](bool on) { on ? hw_stopwatch_key_enable() : hw_stopwatch_key_disable(); };
  kbd_hooks_set(kbd);

  DevHooks dev;
  dev.ui_event_post = ui_event_post;
  dev.ui_init = dev_ui_init;
  dev.lcd_refresh = [] {
    lcd_refresh();
    return disp_blink_pixels_any();
  };
  dev.light_update = [] {
    light_update();
    return light_blinking_any();
  };
  // A blink tick: the display takes the device task's new phase, and one pass sends the LCD
  // again (the blink plane's pixels shown only in phase 1) or applies the blinking lights.
  dev.blink_pass = [](bool lcd, bool phase) {
    if ((disp_blink_phase() != 0) != phase) disp_blink_toggle();
    disp_blink_pass_begin();
    if (lcd)
      lcd_refresh();
    else
      light_update();
    disp_blink_stop();
  };
  dev.light_states_clear = light_states_clear;
  dev.disp_test_pattern = [](std::uint8_t pattern) { disp_test_pattern(pattern); };
  dev.disp_test_end = disp_test_end;
  dev.screen_clear = lcd_clear;
  dev.field_bar_draw = dev_rf_bar_update;
  dev.battery_bar_draw = dev_battery_bar_update;
  dev.bars_erase = [] {
    disp_battery_bar_erase();
    disp_signal_bar_erase();
    dev_battery_bar_forget();
    dev_rf_bar_forget();
  };
  // The animation's level is the device task's; the real level is drawn again after it.
  dev.charge_anim_step = [](std::uint8_t level) {
    disp_battery_bar_draw(level);
    dev_battery_bar_forget();
  };
  dev.cc_phone_on = cs_register;
  wire_rtc(dev, hooks);
  wire_hardware(dev, power, hooks);
  dev_hooks_set(dev);

  DispDevice display;
  display.power_state = [] { return static_cast<int>(dev_power_state_get()); };
  display.display_update_req = dev_display_update_req;
  display.light_output = dev_light_intensity_set;
  display.battery_bars = dev_battery_percent_bars;
  display.signal_bars = nw_signal_bars_get;
  disp_device_set(display);
  gfx_power_state_source_set(dev_power_state_get);

  TextHooks text;
  text.text_record = ppm_text_record;
  text.text_record_next = ppm_text_record_next;
  text.codepage_record = ppm_codepage_record;
  text.ui_word_get = [](int n) { return ui_word(n); };
  text.ui_word_set = [](int n, std::uint16_t v) { ui_word(n) = v; };
  text_hooks_set(text);
  ppm_report_set(report_info);

  // The object layer's traces (registrations, refusals) go to the trace file.
  obj_trace_sink_set([](const char* line) { EsimTrace("%s", line); });
  // The object UI toolkit: the MessageParser builds its root panel and output device.
  objui_start();
  // The menu tree first: the menu server takes it when it is created.
  menus_start();
  objui_services_start();
  // The indicator line's text-entry layout is told to the Java port's flag.
  indicator_text_entry_hooks_set({text_entry_flag_set, text_entry_flag_clear});
}

// A shell thread's start of the Java application: the path goes over as a phone-heap copy,
// which the application releases.
bool java_appl_start(const char* text, const char* agent) {
  const std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(os_mem_alloc(n));
  if (copy == nullptr) return false;
  std::memcpy(copy, text, n);
  OsIntLevelScope level;
  if (ui_event_post(ui_event_word(APPL_START, 3), kJavaApplication, reinterpret_cast<std::uintptr_t>(copy),
                    reinterpret_cast<std::uintptr_t>(agent)) != 0)
    return true;
  os_mem_free(copy);
  return false;
}

// The WML browser in the UI task: its card renderer and loader server, the options word in
// its persistent record, its connection settings, and the session application that hosts it.
void wire_browser() {
  com_ui_creator_set("BrowserApp", browser_create);
  com_ui_creator_set("PictureViewer", picture_viewer_create);
  BrowserNeighbours n;
  n.options_read = [](std::uint16_t* word) {
    std::uint8_t b[2] = {};
    if (pmm_record_read(BROWSER_OPTIONS_GROUP, 0, 0, 2, b) != PMM_OK) return false;
    *word = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
  };
  n.options_write = [](std::uint16_t word) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
    return pmm_record_write(BROWSER_OPTIONS_GROUP, 0, b, 2, nullptr) == PMM_OK;
  };
  // Notes go up as UI_NOTE_SHOW (event 550) with the note kind and the text reference.
  n.note_show = [](std::uint8_t kind, const std::uint8_t* text) {
    ui_event_raise(ui_event_word(550, 2), kind, reinterpret_cast<std::uintptr_t>(text));
  };
  n.ui_event_post = [](std::uint16_t event) { ui_event_post(ui_event_word(event, 0)); };
  // A page's CA certificate goes to the certificate manager, which shows it before anything
  // is stored.
  n.certificate_show = certificates_show_session;
  // Ringing tones, pictures and the rest of the handset's content go to the content download,
  // which stores the bytes it is given; the address stays here.
  n.download_content_handler = [](Ucs2Char* url, std::uint32_t type, std::uint8_t* data, std::uint16_t length) {
    content_received(url, type, data, length);
    os_mem_free(url);
  };
  // Java descriptors and archives go to the installer, the games' data to their challenge
  // handler, each as the content dispatch table names it; the data is theirs, the address stays.
  const ContentHandler dispatched = [](Ucs2Char* url, std::uint32_t type, std::uint8_t* data, std::uint16_t length) {
    if (const DownloadHandler h = download_handler_of(type))
      h(url, type, data, length);
    else
      os_mem_free(data);
    os_mem_free(url);
  };
  n.java_descriptor_download = dispatched;
  n.java_archive_download = dispatched;
  n.games_data_import = dispatched;
  n.settings_entry_clear = browser_sett_entry_clear;
  n.session_menu_suppressed = [] { return session_menu_suppress() != 0; };
  // The reply to an install-notify report is the installer's, never shown.
  n.java_notify_url_matches = ota_is_notify_reply;
  n.java_notify_url_clear = ota_notify_forget;
  browser_neighbours_set(n);
  // The loader server fetches through the WAP stack, or with Z7K4_WSP_FAKE=DIR from the files
  // of DIR through the fake WSP service (whole-emulator runs without a gateway), which also
  // pushes the files of DIR/push once after start-up.
  LoaderServerSettings loader;
  if (const char* folder = std::getenv("Z7K4_WSP_FAKE")) {
    loader.fake_folder = folder;
    loader.fake_push_object = PUSHAPP_OBJECT_ID;  // pushes from DIR/push go to the dispatcher
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      std::fprintf(stderr, "Z7K4_WSP_FAKE: %s is not a folder; every page will be missing\n", folder);
  }
  loader.identity.ui_language = [] { return ui_word(UI_WORD_LANGUAGE); };
  loader.identity.user_agent = user_agent_get;
  loader.security = {details_set, details_reason, details_question_text, details_text};
  // Each primitive the fake is sent goes to standard error as one line: id, transaction, URL,
  // the header block in hex and, for a method with a body, the body in hex.
  loader.fake_sent = [](const WspPrimitive& p) {
    const auto hex_of = [](const ByteBuffer& bytes) {
      std::string hex;
      for (std::uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
      }
      return hex;
    };
    const std::string headers = hex_of(p.headers), body = hex_of(p.body);
    std::fprintf(stderr, "wsp-fake: id %u transaction %u url %s headers %s%s%s\n", p.id, p.transaction,
                 p.url.empty() ? "-" : p.url.c_str(), headers.empty() ? "-" : headers.c_str(),
                 body.empty() ? "" : " body ", body.c_str());
  };
  loader_server_configure(loader);
  com_ui_creator_set("LoaderServer", loader_server_create);
  com_ui_creator_set("CacheServer", cache_server_create);
  // The WMLScript task's one object; the browser's creator makes its side, the script handler.
  wmls_script_server_creator_set(script_server_create);
  BrowserServices services = browser_services();
  // On the UI task: BrowserApp is one of its objects.
  services.app_exists = [] { return browser_app()->cl.head.cls != nullptr; };
  // Both run on the packet thread: the page goes to the UI task as a start of the session
  // application, which hands it to the browser there (a start while it is current opens the
  // page in the browser shown). A block the event could not carry is freed.
  services.session_start = [](std::uint16_t* url) {
    return ui_event_post(ui_event_word(APPL_START, 3), kBrowserSessionApplication, BROWSER_SESSION_WITH_URL,
                         reinterpret_cast<std::uintptr_t>(url)) != 0;
  };
  services.open_url = [](std::uint16_t* url) {
    if (!browser_services().session_start(url)) os_mem_free(url);
  };
  // The connection sets in persistent memory; the settings application's creator makes the
  // factory sets at the first start. A set sent to another phone goes to the browser session
  // (event 5259), which hands it to the messages sender.
  browser_set_services_fill(services);
  com_ui_creator_set("BrowserSett", browser_sett_create);
  com_ui_creator_set("StartUrlApp", start_url_app_create);
  // The certificate manager: the trusted list from the settings' security entry, and the CA
  // certificates pages deliver.
  com_ui_creator_set("Certificates", certificates_create);
  // Bookmarks, pushes and the service inbox.
  com_ui_creator_set("BookmarksApp", bookmarks_app_create);
  com_ui_creator_set("PushApp", push_app_create);
  com_ui_creator_set("INBOXServer", inbox_server_create);
  com_ui_creator_set("InboxSettings", inbox_settings_create);
  com_ui_creator_set("URLFromSMS", url_from_sms_create);
  com_ui_creator_set("CUI", cui_create);
  com_ui_creator_set("inboxApplication", inbox_app_create);
  // Phone feature 41: the service inbox starts off after a factory reset.
  inbox_reset_off_hook_set([] { return ui_feature_get(41) != 0; });
  // Pushed connection settings: soft notification slot 22 with text 1908 (the slot owns its
  // copy of the text) and the message alert tone.
  browser_sett_received_notify_set([] {
    constexpr std::uint8_t kSlot = 22, kToneMessage = 6;
    ui_event_raise(ui_event_word(1521, 1), kSlot);
    if (std::uint8_t* copy = text_ref_copy(text_ref(1908)))
      ui_event_raise(ui_event_word(1520, 2), kSlot, reinterpret_cast<std::uintptr_t>(copy));
    ui_event_raise(ui_event_word(400, 1), kToneMessage);
  });
  browser_services_set(services);
  BrowserManagerHooks hooks = CBrowserManager::instance().hooks();
  hooks.int_level_raise = os_int_level_raise;
  hooks.int_level_lower = os_int_level_lower;
  CBrowserManager::instance().set_hooks(hooks);
}

void wire_wap_connection_set() {
  WspBrowserServices b;
  b.session_mode_get = [] { return int{browser_settings::browser_set_session_mode_get()}; };
  b.security_get = [] { return browser_settings::browser_set_secure_get() ? 1 : 0; };
  b.bearer_changed = [](std::uint8_t mode, std::uint8_t* opened_for_real, std::uint8_t* changed) {
    return int{browser_settings::browser_set_first_use(mode, opened_for_real, changed)};
  };
  b.bearer_load = [](WspBearerSettings* out) {
    return int{browser_settings::browser_set_bearer_address_fill(out, browser_settings::browser_set_session_mode_get())};
  };
  wsp_browser() = b;
}

// The Java task and its port: the machine's wait lets the simulated hardware run, the task
// reads the suites' permissions through the manager's files, and the shutdown stops a MIDlet.
// Downloaded content: the browser's picture decoders convert GIF and WBMP content. The
// browser's requests, its session's questions and the hand-over to the content applications
// are wired when they exist.
// A phone-heap copy of a UCS-2 text (null when memory ran out or for null).
Ucs2Char* ucs2_heap_copy(const Ucs2Char* s) {
  if (s == nullptr) return nullptr;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((ucs2_strlen(s) + 1u) * sizeof(Ucs2Char)));
  if (out != nullptr) ucs2_strcpy(out, s);
  return out;
}

void wire_downloads() {
  DownloadServices& d = download_services();
  d.gif_size = gif_size;
  d.gif_decode = download_gif_decode;
  d.wbmp_size = wbmp_size;
  d.wbmp_decode = download_wbmp_decode;
  // The browser session releases the display for the content screens and asks the
  // installer's questions; the Java menus' browser starts go to the launcher with a UCS-2 copy
  // of the address.
  d.wap_screen_release = [] { wap_screen_release(false); };
  // A picture a content descriptor meant as an operator logo or a picture message is
  // re-encoded by the OTA bitmap encoders, which read the converted picture's page format.
  d.logo_encode = download_logo_encode;
  d.picture_message_encode = download_picture_message_encode;
  // A stored record goes to the application of its kind through the session's content events.
  d.content_type_event_post = [](DownloadRecord* record) {
    if (content_type_event_post(record, record->type_code) != 0) download_record_free(&record);
  };
  ota_services().event = [](std::uint16_t code, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    ui_event_raise(ui_event_word(code, 3), a, b, c);
  };
  // The installer's archive fetch and its status reports go through the browser shown, which
  // takes a copy of the address over; the archive comes back through the content dispatch.
  ota_services().open_url = [](const Ucs2Char* address, OtaJarRequest* request) {
    // The wait note's title ("Downloading" and the suite's name) as an inline text: the note
    // copies it when it opens, and the browser may keep the request waiting, so it stays here.
    static std::array<std::uint8_t, 2 + 2 * (OTA_JAR_TITLE_CHARS + 1)> title{};
    title.fill(0);
    title[0] = 4;
    title[1] = 255;
    if (request != nullptr)
      for (std::size_t i = 0; i < OTA_JAR_TITLE_CHARS && request->title[i] != 0; ++i) {
        title[2 + 2 * i] = static_cast<std::uint8_t>(request->title[i]);
        title[3 + 2 * i] = static_cast<std::uint8_t>(request->title[i] >> 8);
      }
    Ucs2Char* url = ucs2_heap_copy(address);
    if (url == nullptr) return;
    if (browser_app()->cl.head.cls == nullptr) {
      EsimTrace("OTA: no browser to fetch the archive");
      os_mem_free(url);
      return;
    }
    Object_Send2(&browser_app()->cl.head, BROWSER_OPEN_URL, obj_word(url),
                 request != nullptr && title[2] != 0 ? obj_word(title.data()) : 0);
  };
  ota_services().http_post = [](const Ucs2Char* address, const OtaPostRecord* post) {
    if (browser_app()->cl.head.cls == nullptr) {
      EsimTrace("OTA: no browser to post the status");
      return;
    }
    // The browser's loader copies the request; the address is the browser's from here on.
    HttpRequest* request = http_request_new(0, post->method);
    Ucs2Char* url = ucs2_heap_copy(address);
    const auto copy = [](const std::uint8_t* bytes, std::uint32_t n) {
      auto* out = n != 0 ? static_cast<std::uint8_t*>(os_mem_alloc(n)) : nullptr;
      if (out != nullptr) std::memcpy(out, bytes, n);
      return out;
    };
    if (request != nullptr) {
      request->headers = copy(post->headers, post->headers_length);
      request->header_length = request->headers != nullptr ? static_cast<std::uint16_t>(post->headers_length) : 0;
      request->body = copy(post->body, post->body_length);
      request->body_length = request->body != nullptr ? static_cast<std::uint16_t>(post->body_length) : 0;
    }
    if (request == nullptr || url == nullptr || (post->headers_length != 0 && request->headers == nullptr) ||
        (post->body_length != 0 && request->body == nullptr)) {
      post_data_free(request);
      os_mem_free(url);
      return;
    }
    Object_Send2(&browser_app()->cl.head, BROWSER_POST, obj_word(url), obj_word(request));
    post_data_free(request);
  };
  suite_browser_start_sink_set([](int kind, char* address) {
    std::uint16_t* url = nullptr;
    if (address != nullptr) {
      const std::size_t n = std::strlen(address);
      url = static_cast<std::uint16_t*>(os_mem_alloc((n + 1) * sizeof(std::uint16_t)));
      if (url != nullptr) {
        for (std::size_t i = 0; i < n; ++i) url[i] = static_cast<unsigned char>(address[i]);
        url[n] = 0;
      }
      os_mem_free(address);
    }
    if (!ui_event_raise(ui_event_word(APPL_START, 3), BROWSER_LAUNCH_APPL_ID, static_cast<std::uintptr_t>(kind),
                        reinterpret_cast<std::uintptr_t>(url)))
      os_mem_free(url);
  });
  // The content services, their shortcuts and the descriptor download screen.
  service_urls_install();
  download_screen_install();
  download_views_install();
  // Game challenges (code 257) go to the games' handler, which checks, stores and acknowledges.
  d.games_challenge_download = [](const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes,
                                  std::uint32_t length) {
    games_challenge_handler(address, address != nullptr ? ucs2_strlen(address) : 0, code, bytes, length);
    os_mem_free(bytes);
  };
}

// MIDlets' messages: sent through the messages module's Java road (which lets only the send
// the user agreed to pass), received from the content dispatcher for ports no handset decoder
// claims.
void wire_java_sms() {
  JavaSmsHooks h = java_sms_hooks();
  h.send = [](const char* to, const void* data, std::uint16_t n, std::uint16_t dport, std::uint16_t sport,
              std::uint8_t alphabet) {
    const std::uint8_t coding = alphabet == SMS_FILE_GSM    ? SMS_CODING_GSM
                                : alphabet == SMS_FILE_UCS2 ? SMS_CODING_UCS2
                                                            : SMS_CODING_8BIT;
    return java_sms_send(to, data, n, dport, sport, coding);
  };
  h.port_is_free = sms_port_is_free;
  h.smsc_request = [] { sms_request_5223_ddi(SMS_PARAMS_ALTERNATE, 1); };
  java_sms_hooks_set(h);
  MsgSenderHooks sender;
  sender.java_sms_permitted = sms_java_send_permitted;
  sender.pb_namelist_open = pb_namelist_pick_open;
  msg_sender_hooks_set(sender);
  ChatHooks chat;
  chat.number_query_open = pb_namelist_number_query_open;
  chat_hooks_set(chat);
  // Push: the notice goes up as event 1892, which the routers turn into soft note 41.
  SmsPushHooks push;
  push.notice = [](std::uint8_t* text) {
    status_item_set(SMS_PUSH_STATUS_ITEM, SMS_PUSH_STATUS_VALUE);
    if (!ui_event_raise(ui_event_word(SMS_PUSH_NOTICE_EVENT, 1), reinterpret_cast<std::uintptr_t>(text)))
      os_mem_free(text);
  };
  push.notice_clear = [] {
    softnote_clear(SMS_PUSH_SOFTNOTE, 0);
    status_item_clear(SMS_PUSH_STATUS_ITEM);
  };
  push.alert_tone = msg_alert_tone_play;
  sms_push_hooks_set(push);
  suite_push_reload_hook_set(sms_push_reload_mark);
  ota_services().sms_push_owner = sms_push_owner;
  ota_services().push_reload = sms_push_reload_mark;
}

int java_sms_port_receive(const SmsPortMessage& m) {
  std::array<char, SMS_ADDRESS_TEXT> from{}, centre{};
  if (m.originator != nullptr) sms_tp_address_to_text(m.originator, from.data());
  if (m.centre != nullptr) sms_sc_address_to_text(m.centre, centre.data());
  return sms_java_arrival(m.destination, m.content, m.length, from.data(), centre.data(), m.source, m.alphabet) ? 1 : 0;
}

void wire_java(OsPlatformHooks& hooks) {
  wire_downloads();
  wire_java_sms();
  os_task_entry_set(JAVA_TASK, java_task);
  JavaPortHooks port;
  port.hw_idle_poll = hw_idle_poll;
  port.screen_create = [] {
    java_screen_softkeys_set(java_suite_settings().softkeys.current != 0);
    java_screen_create();
  };
  port.screen_free = java_screen_free;
  // The current screen's commands sit on the soft keys; their presses become command events.
  port.command_reset = java_commands_reset;
  port.command_list_free = java_commands_free;
  port.command_key = [](JavaNativeEvent* e) { java_command_key(e); };
  port.loading_screen = java_loading_screen;
  port.host_sleep_1ms = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  // Sounds go through the ringing-tone converter; the run's end gives the alerts and lights back.
  port.sound_gain_load = java_sound_init_gain;
  port.sound_restore = java_sound_release;
  port.device_restore = java_device_restore;
  port.sms_release = java_sms_release;
  port.http_close = java_net_close_all;
  java_sound_converter_set(ringtone_to_notes);
  java_port_hooks_set(port);
  JavaTaskHooks task;
  task.suite_netaccess_get = suite_netaccess_get;
  task.ui_language = [] { return static_cast<int>(ui_word(41)); };
  java_task_hooks_set(task);
  // The device side asks for the running suite by its folder.
  java_suite_name_source_set([] { return java_suite_folder().c_str(); });
  // The call state comes from the call application once it exists: until then no call.
  JavaApplHooks appl;
  appl.screen_push = [] { java_screen_push(); };
  appl.screen_pop = java_screen_pop;
  appl.call_indicator = [](bool on) {
    if (on)
      java_overlay_show(JAVA_OVERLAY_CALL);
    else
      java_overlay_hide(JAVA_OVERLAY_CALL);
  };
  appl.overlays_clear = java_overlay_clear;
  java_appl_hooks_set(appl);
  // Suites named by an address are fetched whole; only a 200 answer counts.
  suite_download_set([](const std::string& url, std::string* body) {
    port::HttpRequest request;
    request.url = url;
    request.max_body_bytes = SUITE_SOURCE_MAX;
    port::HttpResponse response;
    std::string err;
    if (!port::http_request(request, &response, &err) || response.status != 200 || response.body_truncated) {
      EsimTrace("JavaAppl: download of %s failed: %s", url.c_str(), err.empty() ? response.status_line.c_str() : err.c_str());
      return false;
    }
    body->assign(response.body.begin(), response.body.end());
    return true;
  });
  hooks.java_started = java_appl_running;
  hooks.java_stop_request = java_stop_request;
  hooks.java_ui_force_stop = java_ui_force_stop;
}

// Z7K4_PARTNER_BUTTONS=FILE stands in for the Call window's partner buttons, which this shell
// does not have (a test seam): every '1' or '2' appended to FILE presses that partner's call
// button once, as PartnerTask next looks (every 300 ms). Blanks and line ends are skipped.
std::string g_partner_buttons_file;
std::streamoff g_partner_buttons_read = 0;  // PartnerTask's thread only

void partner_buttons_poll() {
  std::ifstream in(g_partner_buttons_file, std::ios::binary);
  if (!in.is_open()) return;  // not written yet
  in.seekg(g_partner_buttons_read);
  char c = 0;
  while (in.get(c)) {
    ++g_partner_buttons_read;
    if (c == '1' || c == '2')
      partner_button_press(static_cast<std::size_t>(c - '1'));
    else if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
      std::fprintf(stderr, "Z7K4_PARTNER_BUTTONS: '%c' names no partner (1 or 2)\n", c);
  }
}

// Z7K4_SMS_TEST_PORTS=FILE stands in for the external tool that drives the SMS test ports (a
// test seam): each line "PORT NAME" appended to FILE writes NAME into SMS_FILE_NAME and then
// writes PORT, one of the SMS test ports, whose handler reads that test file. Polled with the
// partner buttons; a line counts once it ends.
std::string g_sms_ports_file;
std::streamoff g_sms_ports_read = 0;  // PartnerTask's thread only
constexpr const char* kSmsTestPorts[] = {"SMS_CB_MESSAGE_STR",      "SMS_MT_STR",       "SMS_READ_TEXTFILE",
                                         "SMS_SEND_ERROR_STR",      "SMS_SEND_ACK_STR", "UI_SIMP_DOWNLOAD_STATUS_STR",
                                         "SMS_RECEIVE_ACK_DDI_STR", "SMS_RECEIVE_ERROR_DDI_STR"};

void sms_test_port_write(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string port = line.substr(0, space), name = space == std::string::npos ? "" : line.substr(space + 1);
  bool known = false;
  for (const char* p : kSmsTestPorts) known = known || port == p;
  const std::size_t name_port = hw_port_index("SMS_FILE_NAME"), test_port = hw_port_index(port.c_str());
  if (!known || name.empty() || name.size() > 255 || test_port >= hw_port_count() || name_port >= hw_port_count()) {
    std::fprintf(stderr, "Z7K4_SMS_TEST_PORTS: \"%s\" is not \"PORT FILE\" with an SMS test port\n", line.c_str());
    return;
  }
  const std::uint16_t length = static_cast<std::uint16_t>(name.size());
  HWOutput(static_cast<EsimHandle>(name_port + esim_hw_handle_base()), &length, name.data());
  const std::uint16_t none = 0;
  HWOutput(static_cast<EsimHandle>(test_port + esim_hw_handle_base()), &none, nullptr);
}

void sms_test_ports_poll() {
  std::ifstream in(g_sms_ports_file, std::ios::binary);
  if (!in.is_open()) return;
  in.seekg(g_sms_ports_read);
  std::string line;
  char c = 0;
  while (in.get(c)) {
    if (c != '\n') {
      line += c;
      continue;
    }
    g_sms_ports_read += static_cast<std::streamoff>(line.size() + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) sms_test_port_write(line);
    line.clear();
  }
}

void test_files_poll() {
  if (!g_partner_buttons_file.empty()) partner_buttons_poll();
  if (!g_sms_ports_file.empty()) sms_test_ports_poll();
  // The feed's file is known once the SIM is ready: it was read before the tasks ran.
  if (simtk_feed_started() && !g_simtk_file.empty()) simtk_feed_poll();
}

void wire_partner_buttons() {
  const char* buttons = std::getenv("Z7K4_PARTNER_BUTTONS");
  if (buttons != nullptr && *buttons != '\0') g_partner_buttons_file = buttons;
  const char* ports = std::getenv("Z7K4_SMS_TEST_PORTS");
  if (ports != nullptr && *ports != '\0') g_sms_ports_file = ports;
  // The toolkit's feed is wired later; its lines are looked for once it is loaded.
  const char* simtk = std::getenv("Z7K4_SIMTK");
  const bool simtk_feed = simtk != nullptr && *simtk != '\0';
  if (!g_partner_buttons_file.empty() || !g_sms_ports_file.empty() || simtk_feed) partner_button_poll_set(test_files_poll);
}

}  // namespace

void handset_wire(EsimConfig& config, int speed, bool pc_test_link) {
  g_pc_test_link = pc_test_link;
  // The relay's completion callback runs on its worker: a post from there comes from outside.
  DirectHttpSetInterruptHooks(os_int_level_raise, os_int_level_lower);
  static VmJavaRuntime java;
  JavaRuntimeSet(&java);
  os_speed_set(speed);
  lcd_frame_writer_set(write_display_port);

  // Persistent memory: started by the power-on, saved by the shutdown.
  pmm_report_set(report_error, report_info);
  os_task_entry_set(kCompactionTask, pmm_compact_task);
  os_task_entry_set(kWriterTask, pmm_write_task);
  os_task_entry_set(kWmlsTask, wmls_task);
  PowerHooks power;
  power.flash_init = [] { dev_flash_init(); };
  power.eeprom_init = ee_init;
  // The phone feature record (EEPROM address 336) into the applications' copy.
  power.feature_record_load = [] {
    std::uint8_t record[4] = {};
    if (feature_record_read(record)) ui_feature_record_copy(record);
  };
  power.pmm_init = pmm_init;
  power.pmm_busy = pmm_busy;
  power.flash_pending = flash_erase_pending;
  power.close_main_window = [] { ShellCloseMainWindow(); };
  power.gfx_init = gfx_init;
  power.audio_server_start = audio_server_init;
  power.gsm_table_lookup = sms_charset_init;
  sms_charset_source_set(ppm_gsm_table_record);
  // The clock controller's register block and the PC's time at every power-up.
  power.rtc_hw_start = [] {
    asic_init();
    rtc_hw_start();
  };
  power.rtc_settings_load = [] { rtc_load(); };
  // A new EEPROM page first gets the PC test link's first-start reset requests.
  power.power_up_clock_start = [] {
    pc_first_start();
    ShellRtcInit();
    rtc_start();
    // Test seam: a handset whose clock was never set (every start here takes the PC's time).
    if (const char* unset = std::getenv("Z7K4_CLOCK_UNSET"); unset != nullptr && *unset != '\0') rtc_stop();
  };
  power.ui_reset_idle = ui_reset_idle;
  // The file store: repaired and its default folders made before the UI, Java and WMLScript
  // tasks run; the RAM drive starts empty with the process.
  power.file_system_start = pmm_file_system_start;

  // The SIM: loaded at the hardware start, answering the MMI by events.
  sim_file_dir_set(ShellWorkingDirectory());
  hw_sim_set_sim_loader(sim_read);
  SimHooks sim;
  sim.ui_event_post = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    ui_event_post(ui_event_word(code, count), a, b, c);
  };
  sim.pc_status_note = pc_status_note;
  // The phonebook's caches from the SIM's phonebook start, its name decoder and numbers.
  sim.pb_sim_key_set = pb_sim_key_set;
  sim.pb_fdn_key_set = pb_fdn_key_set;
  sim.sim_alpha_decode = sim_alpha_decode;
  sim.pb_number_normalize = pb_number_normalize;
  sim.call_timers_print = call_timers_print;
  sim_hooks_set(sim);
  router_targets().pb_lists_load = phonebook_start;

  // The driver interface posts its indications and the SMS requests to the UI task.
  DdiHooks ddi;
  ddi.ui_event_post = sim.ui_event_post;
  ddi.ui_state_reset = ui_state_reset;
  ddi.profile_active_record = profile_active_record;
  ddi.profile_setting_get = [](std::uint8_t profile, std::uint8_t setting) { return profile_setting_get(profile, setting); };
  ddi_hooks_set(ddi);

  // The SMS server in the UI task: the routers' calls reach it by name (router_calls), it
  // answers with events raised in the same task.
  SmsServerHooks sms;
  sms.ui_event_raise = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    ui_event_raise(ui_event_word(code, count), a, b, c);
  };
  sms.ui_word_get = [](int n) { return ui_word(n); };
  // UI word 95: 6 once the SIM is ready; before, index requests answer as failed.
  sms.sms_application_state = [] { return ui_word(95); };
  // The phone's answers to a received SMS go to the network's side, the call server, which
  // tells the SMS test files (their repeat mode) in turn.
  sms.cs_sms_indicate_mt_ack = [](std::uint8_t* record) { cs_sms_indicate_mt_ack(record); };
  sms.cs_sms_indicate_mt_error = [](std::uint8_t* record) {
    // {cause_type, cause}: the call server's error form, a block of its own.
    auto* error = static_cast<CsSmsError*>(os_mem_alloc(sizeof(CsSmsError)));
    if (error != nullptr) *error = CsSmsError{record[0], record[1]};
    os_mem_free(record);
    cs_sms_indicate_mt_error(error);
  };
  // The handlers of received content: the indication check first, then the WAP datagrams,
  // the content messages and the chat replies; what none takes the server stores.
  sms.mwi_discard_check = [](std::uint8_t* copy) { return sms_indication_receive(copy) == 1; };
  sms.mwi_store_check = sms_mwi_check;
  sms.decoders = {[](std::uint8_t* copy) { return sms_wap_datagram_receive(copy) == 1; },
                  [](std::uint8_t* copy) { return sms_content_message_receive(copy) == 1; },
                  [](std::uint8_t* copy) { return chat_reply_check(copy) == 1; }};
  sms_server_hooks_set(sms);
  SmsArrivalHooks arrival;
  // A WAP datagram goes to the object world's SMS server as the phone server's indication of
  // a received message (the record's first 178 bytes are its layout); the server's client for
  // port-addressed messages hands it to the WDP server (resource 38).
  arrival.wap_datagram_deliver = [](const std::uint8_t* r) {
    Object* server = sms_server_object();
    if (server == nullptr) return false;
    std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(SMS_RAW_MESSAGE));
    std::memcpy(m, r, SMS_RAW_MESSAGE);
    m[0] = 0;
    m[1] = SMS_PHONE_INDICATION;
    Object_Send(server, CL_SEND_WITH_RESOURCE, 0, SMS_PHONE_RESOURCE, reinterpret_cast<ObjWord>(m));
    return true;
  };
  arrival.java_sms_receive = java_sms_port_receive;
  arrival.chat_partner_number = chat_partner_number;
  arrival.waiting_indication_update = vm_waiting_from_sms;
  sms_arrival_hooks_set(arrival);
  // What the handset sends becomes the desk's next SMS file; the SMS test ports read files.
  sms_send_hooks_set([](const std::uint8_t* submit) { ShellSmsSend(submit); });
  sms_test_files_bind();

  // Calls: the call-control, partner and network tasks of the OS simulation, and the call
  // server's indications as MMI events (posted from cc_task's thread).
  cc_bind();
  partner_bind();
  wire_partner_buttons();
  nw_bind();
  CallServerHooks calls;
  calls.ui_event_post = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    ui_event_post(ui_event_word(code, count), a, b, c);
  };
  // The call ids are the call list's slots.
  calls.call_slot_alloc = call_slot_alloc;
  calls.call_ui_accepts_call = call_ui_accepts_call;
  calls.sms_test_mt_acked = sms_test_mt_acked;
  calls.sms_test_mt_rejected = sms_test_mt_rejected;
  cs_hooks_set(calls);
  FunctKeybHooks keys;
  keys.phone_call = funct_keyb_phone_call;
  // The operator-logo waits: the phone task that runs the command sleeps, so the persistent
  // memory's writer gets to store the record; a waker thread resumes it.
  keys.sleep_ms = [](unsigned ms) {
    if (g_funct_key_interrupt || !os_on_fiber_thread()) return;
    const std::uint8_t task = os_current_task();
    std::thread([task, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      os_interrupt_call([](std::uintptr_t t) { os_task_resume(static_cast<std::uint8_t>(t)); }, task);
    }).detach();
    os_task_suspend(task);
  };
  funct_keyb_hooks_set(keys);
  // A function key arrives on cc_task's thread; the command runs on the phone fiber thread.
  CallControlHooks control;
  control.sim_action = [](std::uint8_t command) {
    os_interrupt_call(
        [](std::uintptr_t n) {
          g_funct_key_interrupt = true;
          funct_keyb_command(static_cast<int>(n));
          g_funct_key_interrupt = false;
        },
        command);
  };
  // The registration's answer reaches the network simulation on the phone fiber thread, which
  // reads the SIM's home network there.
  control.service_state = [](bool on) {
    os_interrupt_call([](std::uintptr_t state) { nw_service_state_set(state != 0); }, on ? 1u : 0u);
  };
  cc_hooks_set(control);

  MidletLaunchPorts launch;
  launch.java_appl_start = java_appl_start;
  launch.pmm_busy = pmm_busy;
  launch.shutting_down = ShuttingDown;
  launch.phone_up = PhoneUp;
  launch.tone_silence = [] { testsound_tone(0, 0); };
  MidletLaunchSetPorts(launch);

  // The WAP stack's objects in the UI task, WSP over WTP over WTLS or WDP with its circuit-data bearer
  // over the UDP socket bearer; the browser's connection set is still a double.
  com_ui_creator_set("ScktWSServer", ScktWSServer_Initialize);
  com_ui_creator_set("WDPServer", WDPServer_Initialize);
  // Received SMS of the object world: the phone's SMS server has answered the network for
  // what it hands over, so the messages' own answers only trace.
  com_ui_creator_set("SMSServer", SMSServer_Initialize);
  wdp_csd_install();
  wdp_sms_install();
  // WTLS between WTP and WDP for the secure ports; its WTLS time comes from the phone clock.
  wtls_random_sources().rtc_time_get = rtc_time_get;
  com_ui_creator_set("WTLSServer", WTLSServer_Initialize);
  com_ui_creator_set("WTPServer", WTPServer_Initialize);
  wtp_machines().initiator = wtp_mo_state_machine;
  wtp_machines().responder = wtp_no_state_machine;
  wsp_co_install();
  com_ui_creator_set("WSPServer", WSPServer_Initialize);
  com_ui_creator_set("SessionServer", SessionServer_Initialize);
  com_ui_creator_set("WARServer", WARServer_Initialize);
  com_ui_creator_set("SS_Server", SS_Server_Initialize);
  // A peer reads and changes the browser's bookmarks and connection sets through it.
  browser_wap_conn_stores_install();
  com_ui_creator_set("WAP_CONNServer", WAP_CONNServer_Initialize);
  wire_wap_connection_set();
  // After the connection set: it replaces the whole record the loader's hooks are part of.
  loader_wsp_hooks_install();
  wire_browser();

  OsPlatformHooks hooks;
  wire_java(hooks);
  wire_mmi(hooks, power);
  wire_sound(hooks);
  power_hooks_set(power);

  hooks.pmm_busy = pmm_busy;
  hooks.flash_lock_final = flash_lock_final;
  hooks.flash_pages_save = [] { flash_pages_save(); };
  hooks.sim_image_save = sim_write_changed;
  phone_handset_bind(config, hooks);
}

void handset_service_codes(const std::string& warranty, const std::string& operator_screen,
                           const std::string& clock_stop) {
  g_service_codes = DialServiceCodes{warranty, operator_screen, clock_stop};
  dial_service_codes_set(g_service_codes);
}

void handset_games_score_key(const std::string& key) {
  g_games_score_key = key.substr(0, 169);
  games_hooks().score_key = [] { return g_games_score_key; };
}
