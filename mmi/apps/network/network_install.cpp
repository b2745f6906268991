/*
 * Takes the named router calls of the network applications, passes them to the modules that do the
 * work, and connects those modules at start-up. network_router_call() picks the target by name and
 * returns true when the call is dealt with, or false when others must still see it or the name is
 * unknown. Numbered events come in through service_event() and, for cell broadcast, cb_event(). A
 * home zone request runs over several events and keeps its state in UI words 70 and 71.
 * network_install() resets the modules first, then installs their handlers and hooks.
 */
#include "mmi/apps/network/network_install.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/network/cb_apps.h"
#include "mmi/apps/network/cb_screens.h"
#include "mmi/apps/network/cell_broadcast.h"
#include "mmi/apps/network/homezone.h"
#include "mmi/apps/network/line_settings.h"
#include "mmi/apps/network/mailbox_call.h"
#include "mmi/apps/network/network_select.h"
#include "mmi/apps/network/operator_logo.h"
#include "mmi/apps/network/operator_name.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/apps/network/voice_mail.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/app_services.h"
#include "platform/servers/sim/number_lists.h"
#include "platform/servers/sim/sim_info.h"

namespace {

constexpr std::uint16_t kIdentifierCellInfo = 50, kIdentifierHomeZone = 221;
// Word 70 holds the zone asked about, 0 for none. Word 71 is 1 while the network's answer is
// awaited.
constexpr int kWordInService = 77, kWordEmergency = 66, kWordZone = 70, kWordZoneWaits = 71;
constexpr std::uint16_t kEventNote = 550, kEventNoteRemove = 553;
constexpr std::uint16_t kEventSimStarted = 5005, kEventZoneSearchDone = 2705, kEventZoneCells = 2702;
constexpr std::uint16_t kEventLineOut = 2783, kEventLineOutChanged = 2220;
// The kind goes as the first argument of both the show and the remove event, so a note is taken
// down with the number it was shown with.
constexpr std::uint8_t kNoteInfo = 0, kNoteZone = 2, kNoteZoneSearch = 74;
constexpr std::uint16_t kTextSendingStopped = 1644, kTextZone = 1645, kTextZoneSearch = 1646,
                        kTextZoneUnavailable = 1647;
constexpr std::uint8_t kReportRequester = 0x66;
// The cells record of 2702: a count and entries of {6-bit value, 4 cell bytes}.
constexpr std::size_t kCellEntryBytes = 5;
constexpr std::uint8_t kProfileVoiceMail = 0x40;
constexpr int kConditionFeatureKey = 27, kConditionVoiceMail = 37, kConditionHomeZone = 39;
constexpr std::uint8_t kCbSoftiFirst = 5, kCbSoftiSecond = 4, kCbSoftiBoth = 3;

bool is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

// The count is packed into the event word together with the code and must match the number of
// arguments given, so a caller passing both a and b says 2.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

// Its members may be empty, so each use tests the hook before calling it.
NetworkStartHooks g_start;
bool g_cb_started = false;  // cell broadcast resumes once, after the first SIM start

// The event carries only the pointer to the text; no copy is made here.
void note(std::uint8_t kind, const std::uint8_t* text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text));
}

// Without a hook the answer is false, so the SIM is treated as a new one.
bool last_sim() { return g_start.last_sim != nullptr && g_start.last_sim(); }

// The zone indicator follows the SIM start and line changes on this operator's network only.
void zone_indicator_on_operator() {
  if (plmn_is_mcc_mnc(plmn_home().data(), 234, 33)) zone_indicator_update();
}

// SIM ready: the selection mode, the line, the waiting flags and their icons, the mailbox
// numbers (from the SIM when it holds them).
void network_sim_ready() {
  // Asked once, so the line and the waiting flags are set up from the same answer. The flags are
  // reset before they are read, which keeps an earlier SIM's copy out of the result, and the icons
  // are updated only after the read.
  const bool last = last_sim();
  selection_mode_timer_start(last);
  als_init(last);
  vm_waiting_flags_reset(last);
  vm_waiting_read();
  vm_waiting_indicator_update();
  mailbox_numbers_load();
}

// The zone the user asks about (UI word 70).
void homezone_zone_check() {
  // Ends in one of three ways: the zone is named from the SIM's table, a network search is
  // started, or the zone is reported as not available. The first and the last clear word 70, as
  // the request is then over.
  std::uint8_t raw[SIM_HOMEZONE_PARAMS];
  if (!sim_info_read_homezone_params(raw)) return note(kNoteInfo, text_ref(kTextSendingStopped));
  const HzParams params = hz_params_parse(raw);
  const std::uint16_t zone = ui_word(kWordZone);
  // Zones count from 1, so 0 has to be ruled out before zone - 1 is used as an index.
  if (zone >= 1 && zone <= HZ_ZONES && params.zone[zone - 1u].type != HZ_TYPE_NONE) {
    note(kNoteZone, text_format(text_ref(kTextZone), {static_cast<std::uint32_t>(zone)}));
    ui_word(kWordZone) = 0;
    return;
  }
  // Word 70 keeps its number here, because the report built when the cells arrive needs it. Word
  // 71 marks the search as open, so that homezone_search_done() will act on 2705.
  if (ui_word(kWordInService) == 1 && plmn_is_mcc_mnc(Plmn.serving.data(), 262, 7)) {
    note(kNoteZoneSearch, text_ref(kTextZoneSearch));
    network_plmn_search();
    ui_word(kWordZoneWaits) = 1;
    return;
  }
  note(kNoteInfo, text_ref(kTextZoneUnavailable));
  ui_word(kWordZone) = 0;
}

// The network's search for the zone is over (2705).
void homezone_search_done() {
  // A 2705 that comes when no search is open, for instance after 2702 has already answered it,
  // must not clear a zone asked for since.
  if (ui_word(kWordZoneWaits) != 1) return;
  raise(kEventNoteRemove, 1, kNoteZoneSearch);
  ui_word(kWordZone) = 0;
  ui_word(kWordZoneWaits) = 0;
}

// The network's answer with the zone's cells (2702): status 1 sends the cell report by SMS.
// The record is released here.
void homezone_cache_send(std::uintptr_t status, std::uint8_t* cells) {
  // Cleared before anything can fail, so a 2705 that follows finds no open search whichever way
  // the report ends.
  ui_word(kWordZoneWaits) = 0;
  bool sent = false;
  std::uint8_t raw[SIM_HOMEZONE_PARAMS];
  if (status == 1 && cells != nullptr && sim_info_read_homezone_params(raw)) {
    const HzParams params = hz_params_parse(raw);
    // Entries past the 21 that one SMS takes are never read.
    const std::size_t length = 1 + kCellEntryBytes * std::min<std::size_t>(cells[0], HZ_REPORT_CELLS);
    // The length above covers the count byte and the entries used, 1 + 5 * 8 = 41 bytes for eight
    // cells. The report gets a block of its own, which either passes to the SMS server or is freed
    // here when the build fails.
    auto* record = static_cast<std::uint8_t*>(os_mem_alloc(HZ_REPORT_BYTES));
    if (record != nullptr) {
      sent = homezone_report_build(params, static_cast<std::uint8_t>(ui_word(kWordZone)), cells, length, record);
      if (sent)
        sms_send_ddi(kReportRequester, 0, record);  // the SMS server owns the record now
      else
        os_mem_free(record);
    }
  }
  // One exit for a status other than 1, a null record, unreadable SIM parameters, no memory and a
  // report that could not be built: the waiting note goes and the user is told.
  if (!sent) {
    raise(kEventNoteRemove, 1, kNoteZoneSearch);
    note(kNoteInfo, text_ref(kTextSendingStopped));
    ui_word(kWordZone) = 0;
  }
  // Nothing above returns early, so the record is released exactly once, sent or not.
  os_mem_free(cells);
}

// True means that the event ends here, false that other receivers still get it. The meaning of a
// and b depends on the code: for 2702 they are the status and the cells record, for the SIM's
// answer a is the result.
bool service_event(std::uintptr_t code, std::uintptr_t a, std::uintptr_t b) {
  switch (code) {
    case kEventSimStarted:
      zone_indicator_on_operator();
      // The flag is set before the start and cleared only by network_install(), so a repeated SIM
      // start does not start cell broadcast again.
      if (!g_cb_started) {
        g_cb_started = true;
        cb_start(last_sim());
      }
      return false;  // others act on the SIM start too
    case kEventZoneSearchDone:
      homezone_search_done();
      return true;
    case kEventZoneCells:
      homezone_cache_send(a, reinterpret_cast<std::uint8_t*>(b));
      return true;
    case kEventLineOut:
      raise(kEventLineOutChanged);
      return true;
    case VM_EV_SIM_ANSWER:
      // The same answer serves two readers. While the mailbox numbers are being loaded it belongs
      // to that load and stops here; otherwise it ends a single number read.
      if (ui_word(VM_WORD_SIM_READING) == 1) {
        mailbox_numbers_sim_answer(static_cast<std::uint8_t>(a));
        return true;
      }
      mailbox_sim_result(static_cast<std::uint8_t>(a));
      return false;  // the phonebook's pending request ends on it too
    case CB_EV_NOTE_SHOW:
      raise(APPL_START, 2, APPL_CB_READER, CB_READER_FIRST);
      return true;
    default:
      return false;
  }
}

// High byte first: 0x12 and 0x34 give 0x1234.
std::uint16_t serving_cell() {
  return static_cast<std::uint16_t>(Plmn.serving_cell[0] << 8 | Plmn.serving_cell[1]);
}

// Rule condition 39: the home zone of UI word 70 (0 without the SIM's zone parameters).
std::uint16_t homezone_guard() {
  std::uint8_t raw[SIM_HOMEZONE_PARAMS];
  if (!sim_info_read_homezone_params(raw)) return 0;
  const HzParams params = hz_params_parse(raw);
  return homezone_guard_of(&params, ui_word(kWordZone));
}
// Rule condition 37: voice mail offered on the current line (a SIM without line profiles
// offers it); 27: feature key 11, which this handset does not have.
std::uint16_t voice_mail_guard() { return vm_profile_allows(kProfileVoiceMail) ? 1 : 0; }
std::uint16_t feature_key_11_guard() { return 0; }

// Checks the serving cell against the SIM's zones, if the phone is in service on 262-07 and at
// least one zone has a type. Unreadable parameters or a word 66 other than 0 end it before event
// 3804; otherwise 3804 follows whether or not the cell was checked.
void homezone_check() {
  std::uint8_t raw[SIM_HOMEZONE_PARAMS];
  if (!sim_info_read_homezone_params(raw) || ui_word(kWordEmergency) != 0) return;
  const HzParams params = hz_params_parse(raw);
  bool typed = false;
  for (const HzZone& z : params.zone) typed = typed || z.type != HZ_TYPE_NONE;
  if (ui_word(kWordInService) == 1 && typed && plmn_is_mcc_mnc(Plmn.serving.data(), 262, 7)) {
    // The key is the area code followed by the cell identity, two bytes each, and is set before
    // hz_cell_check() runs.
    Hz.cell_key = {Plmn.serving_lac[0], Plmn.serving_lac[1], Plmn.serving_cell[0], Plmn.serving_cell[1]};
    hz_cell_check(params);
  }
  raise(3804);
}

// Cell information (3166): identifier 50 to the soft indicators, 221 to the home zone.
void cell_info(std::uint8_t* page) {
  if (page != nullptr) {
    const std::uint16_t identifier = static_cast<std::uint16_t>(page[2] << 8 | page[3]);
    const std::uint8_t scheme = page[4];
    if (identifier == kIdentifierCellInfo && (scheme < 0x12 || scheme == 0x20)) {
      // Static, because softi_set() is handed pointers to these arrays and not to a local that
      // would be gone on return. Each has room for the mark and 23 characters.
      static std::array<Ucs2Char, 24> first{}, second{};
      Ucs2Char text[23];
      const std::size_t n = cb_cell_info_text(page, text);
      // The first part takes up to 11 characters and the second the rest: 15 characters are split
      // 11 and 4, while 11 or fewer leave no second part.
      const std::size_t half = n > 11 ? 11 : n;
      auto ref = [](std::array<Ucs2Char, 24>& r, const Ucs2Char* from, std::size_t count) {
        r.fill(0);
        auto* bytes = reinterpret_cast<std::uint8_t*>(r.data());
        // The two mark bytes fill the first 16-bit unit, so the text begins at r[1]. The zeros
        // filled in before end the text.
        bytes[0] = kTextRefMark;
        bytes[1] = kTextRefInline;
        for (std::size_t i = 0; i < count; ++i) r[i + 1] = from[i];
        return static_cast<const void*>(r.data());
      };
      const void* const one[4] = {ref(first, text, half), nullptr, nullptr, nullptr};
      softi_set(kCbSoftiFirst, one);
      if (n > half) {
        const void* const two[4] = {ref(second, text + half, n - half), nullptr, nullptr, nullptr};
        softi_set(kCbSoftiSecond, two);
        softi_set(kCbSoftiBoth, one);
      } else {
        // A short text has no second part, so indicators left from a longer one before it are
        // taken away.
        softi_clear(kCbSoftiSecond);
        softi_clear(kCbSoftiBoth);
      }
    } else if (identifier == kIdentifierHomeZone && scheme == 0) {
      homezone_position_update(page + CB_PAGE_HEAD_BYTES);
    }
  }
  os_mem_free(page);
  // Runs after each cell information event, even one without a page or with an identifier not
  // handled here.
  cb_special_request_send();
}

void cb_announce(std::uint8_t slot) {
  if (slot >= CB_MESSAGE_SLOTS) return;
  CbSlot& s = Cb.slot[slot];
  // The top two bits of the serial number are its geographical scope; 0 stands for immediate
  // display, so such a message skips the reader and the note.
  if ((s.serial >> 14) == 0) {
    if (ui_word(UI_WORD_APPLICATION) == 1) {
      raise(CB_IDLE_FETCH);
    } else {
      // With another application in front the text is still fetched, but only to be released at
      // once.
      os_mem_free(cb_idle_text_next());
    }
    return;
  }
  // The reader is asked only when the message is due and complete. Marking it done keeps a
  // repeated event from announcing it again.
  if (s.display == CB_SHOW_DUE && s.state == CB_COMPLETE && cb_reader_show_new(slot)) {
    s.display = CB_SHOW_DONE;
    return;
  }
  // Reached when the reader did not take the message. Without a subscription it stays due and
  // nothing is shown.
  if (Cb.subscription != 0 && s.display == CB_SHOW_DUE && (s.state == CB_COMPLETE || s.state == CB_READ)) {
    s.display = CB_SHOW_DONE;
    Cb.new_message = true;
    if (g_start.message_alert != nullptr) g_start.message_alert();
    raise(1520, 2, CB_SOFTNOTE, reinterpret_cast<std::uintptr_t>(text_ref_copy(text_ref(602))));
  }
}

bool cb_event(std::uintptr_t code, std::uintptr_t a) {
  switch (code) {
    // cb_page_receive() only borrows the page; it is freed here.
    case CB_EV_PAGE: {
      auto* page = reinterpret_cast<std::uint8_t*>(a);
      cb_page_receive(page);
      os_mem_free(page);
      return true;
    }
    case CB_EV_COMPLETE:
      cb_announce(static_cast<std::uint8_t>(a));
      return true;
    case CB_EV_NEXT:
      cb_announce(Cb.last_slot);
      return true;
    case CB_EV_CELL_INFO:
      cell_info(reinterpret_cast<std::uint8_t*>(a));
      return true;
    case 3802:
      cb_special_request_take(nullptr);
      return true;
    case 3803:
      cb_special_request_send();
      return true;
    case 4010:
      cb_resubscribe();
      return true;
    case NW_EV_CELL_INFO: {
      auto* cell = reinterpret_cast<std::uint8_t*>(a);
      // On a cell information event only the slots still being received are dropped; complete and
      // read messages stay. The cell record is freed after both users below have had it.
      for (std::uint8_t i = 0; i < CB_MESSAGE_SLOTS; ++i)
        if (Cb.slot[i].state == CB_RECEIVING) cb_slot_free(i);
      homezone_cell_set(2, 0, cell);
      zone_cell_info_store(cell);
      os_mem_free(cell);
      return true;
    }
    default:
      return false;
  }
}

// The SIM's message-identifier ranges, while its service table offers the download by cell
// broadcast (byte 6, bits 0 and 1).
bool sim_cb_ranges(CbSimRanges* out) {
  std::array<std::uint8_t, 16> table{};
  // Both bits must be set, so a table byte of 0x01 or 0x02 alone counts as not offered.
  if (sim_info_read_serv_table(table.data()) != SIM_INFO_OK || (table[6] & 0x03) != 0x03) return false;
  std::int16_t raw[CB_SIM_RANGE_WORDS] = {};
  if (sim_info_read_cbmi(raw) != SIM_INFO_OK) return false;
  *out = cb_sim_ranges(raw);
  // The ranges have been written to out by now, but false tells the caller that there are none to
  // use.
  return out->count != 0;
}

// Looks the text up in the language set at the moment of the call, so a later language change
// takes effect without a new install.
const Ucs2Char* ui_text(std::uint16_t id) {
  return static_cast<const Ucs2Char*>(text_resolve(text_ref(id), ui_word(UI_WORD_LANGUAGE), true));
}

}  // namespace

// The three arguments are untyped words; each branch casts them to what its call expects, so the
// caller must pass the matching kind. "return f(), true" runs the call and reports it as taken.
bool network_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (is(name, "plmn_serving_ind")) return plmn_serving_ind(reinterpret_cast<std::uint8_t*>(a)), true;
  if (is(name, "plmn_list_free")) return plmn_list_release(reinterpret_cast<NwPlmnItem*>(a)), true;
  // The two queue calls do no work themselves: they put the pointer into an event, and it is
  // handled when that event is taken from the queue.
  if (is(name, "plmn_ind_queue")) return raise(NW_EV_REGISTRATION, 1, a), true;
  if (is(name, "plmn_list_ind_queue")) return raise(NW_EV_LIST, 1, a), true;
  // Under this name the operator display is shown again; the cell itself is stored in cb_event().
  if (is(name, "homezone_cell_set")) return operator_reshow(), true;
  if (is(name, "operator_name_show") || is(name, "operator_softnote_show")) return no_network_note(), true;
  if (is(name, "operator_logo_received")) return operator_logo_received(reinterpret_cast<std::uint8_t*>(a)), true;
  if (is(name, "operator_logo_send")) return operator_logo_send(), true;
  if (is(name, "homezone_check")) return homezone_check(), true;
  if (is(name, "homezone_zone_check")) return homezone_zone_check(), true;
  if (is(name, "appl_service_event")) return service_event(a, b, c);
  if (is(name, "sim_ready_setup")) {
    network_sim_ready();
    return false;  // the SIM's start is everyone's
  }
  // A line change (2782): the line stored, its indicator, the zone indicator on the operator
  // that has one, and the settings words saved.
  if (is(name, "als_line_store")) {
    als_line_change(static_cast<std::uint8_t>(a));
    zone_indicator_on_operator();
    // Saved once the line's words are all set (UI word 18 follows the line too).
    if (g_start.settings_words_save != nullptr) g_start.settings_words_save();
    return true;
  }
  if (is(name, "als_indicator_update")) return als_indicator_update(), true;
  if (is(name, "mailbox_number_read")) return mailbox_number_read(reinterpret_cast<VmRequest*>(a)), true;
  if (is(name, "mailbox_number_write")) return mailbox_number_write(reinterpret_cast<VmRequest*>(a)), true;
  if (is(name, "cb_event")) return cb_event(a, b);
  if (is(name, "sim_service_table_read")) {
    cb_sim_list_changed();
    return false;  // the service table is others' too
  }
  if (is(name, "msg_list_event")) {
    // Here a is the event code, so the event's own arguments start at b. The third one of 5216
    // does not fit into the call and is read from UiEventArgs, which must still belong to this
    // event.
    switch (a) {
      case 5215:
        cb_page_route(reinterpret_cast<std::uint8_t*>(b));
        return true;
      case 5216:
        cb_subscription_request(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
                                reinterpret_cast<std::uint8_t*>(UiEventArgs.arg[2]));
        return true;
      case 5217:
        cb_subscription_stop(static_cast<std::uint8_t>(b));
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Replaces the whole set, so a hook left out of the new one is switched off. network_install()
// does not touch the hooks, so they may be set before or after it.
void network_start_hooks_set(const NetworkStartHooks& hooks) { g_start = hooks; }

void network_install() {
  plmn_reset();
  operator_show_reset();
  cb_reset();
  hz_reset();
  vm_reset();
  network_select_install();
  line_settings_install();
  mailbox_call_install();
  cb_apps_install();
  // Lets the next SIM start begin cell broadcast again after a new install.
  g_cb_started = false;
  AppServices services;
  services.operator_logo_store = operator_logo_store;
  app_services_set(services);
  CbHooks cb;
  cb.event = [](std::uint16_t code, std::uintptr_t arg) { raise(code, 1, arg); };
  cb.serving_cell = serving_cell;
  cb.softnote_clear = [](std::uint8_t type) { softnote_clear(type, 4); };
  cb.text = ui_text;
  cb.sim_ranges = sim_cb_ranges;
  // The page is only lent to this hook, while simp_cb_download() takes over the block it gets, so
  // a copy is made. Without memory the page is dropped.
  cb.sim_download_page = [](const std::uint8_t* page) {
    auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(CB_PAGE_BYTES));
    if (copy == nullptr) return;
    std::memcpy(copy, page, CB_PAGE_BYTES);
    simp_cb_download(copy);  // the SIM's now
  };
  cb_hooks_set(cb);
  OperatorNameHooks names;
  // Reads the word on each call, so a change of the display mode needs no new hook.
  names.display_mode = [] { return static_cast<std::uint8_t>(ui_word(UI_WORD_DISPLAY_MODE)); };
  operator_name_hooks_set(names);
  // The guards are asked when a rule is evaluated, so their answers follow the current line, zone
  // and SIM data and are not fixed here.
  ui_rule_guard_set(ui_rule_app_guard(kConditionFeatureKey), feature_key_11_guard);
  ui_rule_guard_set(ui_rule_app_guard(kConditionVoiceMail), voice_mail_guard);
  ui_rule_guard_set(ui_rule_app_guard(kConditionHomeZone), homezone_guard);
  LineSettingsHooks lines;
  lines.emergency_number = emergency_number_check;
  line_settings_hooks_set(lines);
}
