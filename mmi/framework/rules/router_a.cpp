// Router A: the framework's own services (tones, notes, indicators, softkeys, menus,
// windows, status area, timers and lights) and some clock and alarm events. UI task.
#include "mmi/framework/rules/router.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/dev_requests.h"
#include "mmi/framework/rules/router_args.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/status/tone_latch.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

using namespace router_detail;

namespace {

constexpr std::uint16_t KEY_END = 15;
constexpr std::uint8_t POWER_STATE_ALARM = 7;

// Framework state set again after a reset and after a language change.
void language_setup() {
  keypad_charset_select(KEYPAD_SET_LANGUAGE);
  lang_script_select();
  router_call("display_mode_from_language");
}

void clear_tone_latch() { raise(TONE_LATCH_REQUEST, 2, 0, 255); }

}  // namespace

std::uint16_t event_router_a(std::uint16_t code) {
  RouterTargets& t = router_targets();
  switch (code) {
    case UI_KEY_DOWN: {
      const std::uint8_t kind = t.softnote_kind();
      if ((kind == 23 || kind == 24) && byte(1) == KEY_END) raise(1224);
      break;
    }
    case UI_KEY_UP:
      if (ui_word(86) == 1) {
        router_call("tone_play", 0, 0, 3);
        ui_word(86) = 0;
      }
      break;
    case 202:
    case 203:
      raise(APPL_CLOSE_TO, 3, 3, APPL_IDLE, code == 203 ? 1 : 0);
      raise(code == 202 ? 211 : 212, 1, byte(1));
      break;
    case UI_RESET_IDLE:
      router_call("indicators_reset");
      menu_dyn_reset();
      language_setup();
      break;
    case 303:
      t.dev_request_22();
      break;
    case 304:
      router_call("settings_validate");
      router_call("profile_current_apply");
      router_call("tones_init");
      clear_tone_latch();
      router_call("softnote_reset");
      t.pb_lists_load();
      router_call("call_meters_clear");
      router_call("call_list_clear");
      router_call("menus_prepare");
      // The applications' power-up round: from application 0 the 1506 walk makes every
      // application current in turn, each resets its own state, and idle ends it (303).
      ui_word(UI_WORD_APPLICATION) = 0;
      raise(1506);
      break;
    case 400:
      router_call("tone_play", 0, arg(2), arg(1));
      break;
    case 401:
      router_call("tone_stop", 0, arg(1));
      ui_word(119) = 0;
      break;
    case 402:
    case TONE_LATCH_REQUEST:
      tone_request_latch(code, arg16(1), arg16(2));
      break;
    case 403:
      router_call("tone_channel_enable", arg(1));
      break;
    case 404:
      router_call("tone_channel_disable", arg(1));
      break;
    case 405:
      router_call("tone_channel_volume", arg(1), arg(2));
      break;
    case 406:
      raise(409);
      break;
    case 409:
      if (ui_word(-8) == 4 && ui_word(-5) == 0) router_call("status_item_set", 0, 35);
      break;
    case 410:
    case 411:
      clear_tone_latch();
      router_call("tone_play", 0, 241, code == 410 ? 6 : 13);
      break;
    case 412:
      router_call("tone_play", arg(1), arg(2), arg(3));
      break;
    case 413:
      router_call("tone_stop", arg(1), arg(2));
      break;
    case 424:
      router_call("ui_ringing_volume_apply");
      break;
    case 461:
      router_call("ui_alert_setting_refresh");
      break;
    case 550:
    case 556:
      if (code == 556) ui_event_post(ui_event_word(7005, 0));
      router_call("note_show", byte(1), arg(2));
      break;
    case 551:
      router_call("indicator_refresh");
      break;
    case 552:
      router_call("note_close");
      break;
    case 553:
      router_call("note_remove", byte(1));
      break;
    case 561:
      router_call("profile_current_sync", 0);
      break;
    case 565:
      router_call("profile_select", byte(1));
      break;
    case 570:
      router_call("softi_set", byte(1), arg(2), arg(3));
      break;
    case 571:
      router_call("softi_clear", byte(1));
      break;
    case 573:
      router_call("softi_mode_set", byte(1), byte(2));
      break;
    case 572:
    case 574:
      router_call("indicator_update", code);
      break;
    case 605:
      start(108);
      break;
    case 606:
      start(109);
      break;
    case 607:
      start(106);
      break;
    case 608:
      start(6, arg(1));
      break;
    case 620:
    case 627:
      raise(642);
      start(6, 0);
      break;
    case 625:
      router_call("pb_post_refresh");
      break;
    case 640:
      router_call("pb_list_open", 4, 10);
      break;
    case 641:
      router_call("pb_list_open", 5, 10);
      break;
    case 642:
      router_call("pb_list_open", 6, 5);
      break;
    case 643:
      router_call("pb_list_open_other");
      break;
    case 680:
      router_call("dial_string_classify", arg(1));
      router_call("pb_store_request", code, arg(1), arg(2));
      break;
    case 671:
      router_call("pb_missed_count_show");
      break;
    case 670:
    case 681:
    case 682:
    case 684:
      router_call("pb_store_request", code, arg(1), arg(2));
      break;
    case 690:
      start(18, arg(1));
      break;
    case 711:
      start(19);
      break;
    case 713:
      start(118);
      break;
    case 714:
      start(19, 2);
      break;
    case 719:
      start(116, 6);
      break;
    case 840:
      if (appl_current() == APPL_IDLE) {
        ui_services().status_mode_set(9);
        start(117, 1);
      }
      break;
    case 851:
      router_call("pb_post_refresh");
      router_call("dialled_digits_check");
      break;
    case 861:
      raise(862);
      break;
    case 882: {
      const std::uint16_t current = appl_current();
      if (current != APPL_IDLE) raise(APPL_CLOSE_TO, 3, 3, APPL_IDLE, 0);
      if (current != Router.last_882_application)
        raise(882);
      else
        raise(UI_KEY_DOWN, 1, KEY_END);
      Router.last_882_application = current;
      break;
    }
    case 890:
      router_call("softnote_current_clear");
      softkey_press(0);
      break;
    case 891:
      softkey_press(1);
      break;
    case 892:
      softkey_set_show(byte(1));
      break;
    case 900:
    case 901:
    case 902:
      menu_leave_refresh();
      break;
    case 903:
      menu_open(reinterpret_cast<const MenuDescriptor*>(arg(1)), 0xF001, 0xFFFF);
      break;
    case 904:
      ui_services().menu_deactivate();
      break;
    case 916:
      menu_dyn_open(byte(1), 1);
      break;
    case 921:
      menu_activate();
      break;
    case 930:
      router_call("language_choice", arg(1));
      language_setup();
      win_invalidate_all();
      menu_activate();
      router_call("profile_indicator_show");
      break;
    case 1224:
    case 1226:
    case 1236:
    case 1237:
      router_call("countdown_event", code);
      break;
    case 1300:
      win_show(byte(1), reinterpret_cast<const void*>(arg(2)));
      break;
    case 1301:
      win_show(byte(1), nullptr);
      break;
    case 1302:
      router_call("disp_light_request", byte(1));
      break;
    case 1303:
      router_call("status_item_set", byte(1), arg(2));
      break;
    case 1304:
      router_call("status_item_clear", byte(1));
      break;
    case 1305:
      router_call("status_item_flag_set", byte(1), byte(2));
      break;
    case 1402:
      router_call("idle_digits_clear");
      router_call("pb_namelist_reset");
      break;
    case 1403:
      router_call("rtc_format_set", 0x20);
      router_call("profile_indicator_show");
      if (ui_services().power_state() == POWER_STATE_ALARM) {
        appl_current_set(APPL_IDLE);
        raise(APPL_LEAVE_REQ);
        ui_event_post(ui_event_word(1730, 1), t.rtc_time_get());
        ui_event_post(ui_event_word(1435, 0));
      }
      break;
    case 1424:
      router_call("editor_open", arg(1), arg(2));
      break;
    case 1428:
      if (byte(1) == 1) router_call("query_cursor_set", arg(2));
      break;
    case 1433:  // the note's time-out (timer 49)
      router_call("note_close");
      break;
    case 1445:
      win_cursor_blink(2);
      break;
    case 1447:
      router_call("anim_step");
      break;
    case 1506:
      if (ui_word(UI_WORD_APPLICATION) < ROUTER_APPL_LAST) {
        ui_word(UI_WORD_APPLICATION) = static_cast<std::uint16_t>(ui_word(UI_WORD_APPLICATION) + 1);
        raise(1506);
      } else {
        appl_current_set(APPL_IDLE);
        raise(303);
      }
      break;
    case 1515:
      raise(APPL_BACK);
      break;
    case 1520:
      router_call("softnote_set", arg(1), arg(2));
      break;
    case 1521:
      router_call("softnote_clear", arg(1), static_cast<std::uint8_t>(arg(1) >> 8));
      break;
    case 1523:
      router_call("softnote_unlock");
      router_call("softnote_show");
      break;
    case 1622:
    case 1724: case 1725: case 1726: case 1727: case 1728: case 1729: case 1730: case 1731:
    case 1732: case 1733: case 1734: case 1735: case 1736: case 1737: case 1738:
    case 1760:
    case 1762: case 1763: case 1764: case 1765: case 1766: case 1767:
    case 1842:
      router_call("clock_event", code);
      if (code == 1728) router_call("status_item_clear", 23);
      if (code == 1762) start(181);
      if (code == 1842) t.sim_write();  // after the clock's settings
      break;
    case 1872:
    case 1873:
    case 1874:
    case 1881:
      router_call("welcome_event", code);
      break;
    case 1940:
      t.dev_request_6();
      break;
    case 1949:
      t.dev_request_11();
      break;
    case 1942:
      router_call("product_info_note");
      break;
    case 7002:
      t.os_timer_start(arg16(1), arg16(2));
      break;
    case 7003:
      t.os_timer_stop(arg16(1));
      break;
    case 7004:
      dev_lights_on();
      break;
    case 7005:
      dev_lights_off();
      break;
    case 7006:
      t.os_timer_stop(ROUTER_LIGHTS_TIMER);
      dev_lights_blink();
      break;
    case 7007:
      dev_lights_1off_2on();
      break;
    case 7008:
      dev_lights_2off_1on();
      break;
    default:
      break;
  }
  return code;
}
