/*
 * Lets the user pick a network by hand or go back to automatic selection, and keeps the serving
 * cell, the zone icon and the cell-broadcast subscription up to date. The handler runs as a chain:
 * a search request, the list that answers it, a choice from the menu built on that list, then the
 * registration result. UI word 102 holds the step reached, and an answer that does not fit the
 * step is passed back for the router to deal with. The lower half is plain functions over the
 * shared records g, g_cb and Plmn. Buffers handed in as indications, requests or pages change
 * owner, so each path has to free them or pass them on once.
 */
#include "mmi/apps/network/network_select.h"

#include <cstring>

#include "mmi/apps/network/cell_broadcast.h"
#include "mmi/apps/network/operator_logo.h"
#include "mmi/apps/network/operator_name.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

constexpr int kWordState = 102, kWordManual = 15, kWordInService = 77;
constexpr std::uint16_t kEventNote = 550, kEventNoteRemove = 551, kEventTone = 400, kEventSetting = 1950;
constexpr std::uint16_t kEventRedraw = 501, kEventHomeZoneCheck = 2706;
constexpr std::uint8_t kNoteInfo = 0, kNoteDone = 3, kNoteHome = 37, kNoteWait = 58;
constexpr std::uint16_t kTextDuringCall = 560, kTextSearching = 1285, kTextRegistering = 1186, kTextHome = 934,
                        kTextOther = 1591, kTextNotRegistered = 1096, kTextNoNetworks = 1106, kTextNoNetwork = 1185;
constexpr std::uint16_t kTextAutomatic = 966, kTextSearch = 1490;
constexpr std::uint8_t kToneNetwork = 13, kToneVolume = 241;
constexpr std::uint16_t kModeTimer = 83, kModeTicks = 2500;
constexpr std::uint8_t kSoftnoteNoNetwork = 8;
constexpr std::uint8_t kZoneStatusItem = 18, kZoneIcon = 20;
constexpr std::uint8_t kCellStateInitial = 3, kCellStateNoNetwork = 4;
constexpr std::uint8_t kListSoftkeys = 94, kListAttribute = 0x10;
constexpr std::uint8_t kCellBroadcastSpecial = 1;

NetworkHooks g_hooks;

// The handler owns the list from the search answer until list_free(). The menu items point into
// it, so the two have to go together.
struct SelectState {
  NwPlmnItem* list = nullptr;  // the ordered copy shown in list menu 10
  std::array<std::uint8_t, 2> zone_lac{};
  PlmnCode zone_plmn = PLMN_UNREAD;
  bool zone_shown = false;
  // The serving-cell record: state, cell identity, location area, PLMN, selection mode.
  std::array<std::uint8_t, 9> cell_record{};
  std::array<Ucs2Char, OPERATOR_NAME_MAX_CHARS + 1> chosen_name{};
};
SelectState g;

// One owner at a time holds the subscription. The special flag is separate from it: stopping the
// subscription leaves the flag set.
struct Bridge {
  std::uint8_t owner = CB_OWNER_NONE;
  std::uint8_t value = 0;
  std::uint8_t* record = nullptr;  // the stored subscription, ours
  bool special = false;
};
Bridge g_cb;

std::uint16_t& state() { return ui_word(kWordState); }

// The count tells how many of the two arguments the event word announces; an event raised with the
// default 0 announces none.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, const std::uint8_t* text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text));
}
void note_remove() { raise(kEventNoteRemove); }

// Each menu item's value is the address of a list node, so the menu is deleted along with the
// list. Clearing the pointer lets the later ways out call this again.
void list_free() {
  plmn_list_free(g.list);
  g.list = nullptr;
  menu_dyn_delete(NETWORK_LIST_MENU);
}

// The first row carries event 0 and does nothing when chosen; the two after it raise the search
// and the automatic events.
const MenuEntry kSelectEntries[] = {
    {text_ref(kTextSearch), 0, MENU_NO_ICON, 0, 0, 0, MENU_NO_ANIMATION},
    {text_ref(kTextSearch), 0, MENU_NO_ICON, NW_EV_SEARCH, 0, 0, MENU_NO_ANIMATION},
    {text_ref(kTextAutomatic), 0, MENU_NO_ICON, NW_EV_AUTOMATIC, 0, 0, MENU_NO_ANIMATION},
};
const MenuDescriptor kSelectMenu = {kSelectEntries, 2, 0, 0, 0, nullptr};

void menu_show() {
  menu_open(&kSelectMenu, 1, 0xFFFF);
  state() = NW_SELECT_MENU;
}

// Leading blanks are not part of a name in the list.
const Ucs2Char* trimmed(const Ucs2Char* s) {
  while (*s == ' ') ++s;
  return s;
}

// The names live as long as the list: one inline reference per item.
std::array<std::array<Ucs2Char, OPERATOR_NAME_MAX_CHARS + 2>, MENU_DYN_ITEMS> g_names{};

}  // namespace

void network_hooks_set(const NetworkHooks& hooks) { g_hooks = hooks; }

// Each hook falls back by itself: one left unset goes to the network server's own request,
// whatever the others are.
void network_plmn_search() { g_hooks.plmn_search ? g_hooks.plmn_search() : nw_plmn_search(); }

// Turns the list into menu items numbered from 1, in list order. The items keep addresses into the
// list and into g_names, so the list must stay allocated while the menu exists, and a rebuild
// overwrites the names of the one before.
void network_list_menu_build(NwPlmnItem* list) {
  menu_dyn_delete(NETWORK_LIST_MENU);
  menu_dyn_create(NETWORK_LIST_MENU, 0, 0, 0, nullptr);
  std::size_t n = 0;
  for (NwPlmnItem* p = list; p != nullptr && n < g_names.size(); p = p->next, ++n) {
    std::uint8_t kind = 0;
    Ucs2Char* name = operator_name_get(p->plmn, &kind);
    auto& ref = g_names[n];
    ref.fill(0);
    // The mark and the inline code are two bytes and fill the first 16-bit unit, so the name
    // starts at ref[1]. "Elisa" takes ref[1] to ref[5] and the zero fill ends it at ref[6]; a name
    // of full length still leaves the last unit zero.
    auto* bytes = reinterpret_cast<std::uint8_t*>(ref.data());
    bytes[0] = kTextRefMark;
    bytes[1] = kTextRefInline;
    const Ucs2Char* t = name != nullptr ? trimmed(name) : nullptr;
    for (std::size_t i = 0; t != nullptr && i < OPERATOR_NAME_MAX_CHARS && t[i] != 0; ++i) ref[i + 1] = t[i];
    os_mem_free(name);
    DynMenuItem item{};
    item.data = bytes;
    item.value = reinterpret_cast<std::uintptr_t>(p);
    item.icon = MENU_NO_ICON;
    item.event = NW_EV_CHOSEN;
    item.softkeys = kListSoftkeys;
    item.flags = kListAttribute;
    // A refused item ends the build: the networks already added stay in the menu and the rest are
    // not offered.
    if (!menu_dyn_item_add(NETWORK_LIST_MENU, static_cast<std::uint8_t>(n + 1), item)) break;
  }
}

// Returning the code itself passes the event on to the router, while UI_EVENT_NONE ends it here.
// For events that carry memory this also settles who frees it.
std::uint16_t network_select_handler(std::uint16_t code) {
  const auto arg = UiEventArgs.arg[0];
  switch (code) {
    case APPL_ENTER:
      softnote_clear(kSoftnoteNoNetwork, 4);
      // The call check comes before the menu, so during a call the screen closes with a note and
      // word 102 is left as it was.
      if (g_hooks.call_active && g_hooks.call_active()) {
        note(kNoteInfo, text_ref(kTextDuringCall));
        return APPL_CLOSE_BACKSTEP;
      }
      menu_show();
      return APPL_HANDLED;
    case NW_EV_SEARCH:
      // Only the idle and menu states start a search, so a second request while one is running, or
      // while the list is shown, is dropped.
      if (state() == NW_SELECT_IDLE || state() == NW_SELECT_MENU) {
        network_plmn_search();
        state() = NW_SELECT_SEARCHING;
        note(kNoteWait, text_ref(kTextSearching));
      }
      return UI_EVENT_NONE;
    case NW_EV_AUTOMATIC:
      // The timer is started for manual selection alone, so it is stopped before the manual word
      // is cleared.
      os_timer_stop(kModeTimer);
      g_hooks.select_auto ? g_hooks.select_auto() : nw_plmn_select_auto();
      ui_word(kWordManual) = 0;
      raise(kEventSetting);
      state() = NW_SELECT_IDLE;
      return APPL_LEAVE_OK;
    // The request gets its own four bytes, three of PLMN and one of status, because the receiver
    // frees them while the list node must survive for a return to the list. A missing item or a
    // failed allocation leaves the state unchanged.
    case NW_EV_CHOSEN: {
      const auto* item = reinterpret_cast<const NwPlmnItem*>(arg);
      if (item == nullptr) return UI_EVENT_NONE;
      auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(4));
      if (copy == nullptr) return UI_EVENT_NONE;
      std::memcpy(copy, item->plmn, 3);
      copy[3] = item->status;
      g_hooks.select_manual ? g_hooks.select_manual(copy) : nw_plmn_select_manual(copy);  // now it frees the copy
      note(kNoteWait, text_ref(kTextRegistering));
      state() = NW_SELECT_REGISTERING;
      return UI_EVENT_NONE;
    }
    case NW_EV_LIST: {
      auto* raw = reinterpret_cast<NwPlmnItem*>(arg);
      if (state() != NW_SELECT_SEARCHING) return code;  // not ours: the router frees it
      note_remove();
      if (raw == nullptr) {
        note(kNoteInfo, text_ref(kTextNoNetworks));
        state() = NW_SELECT_IDLE;
        return APPL_CLOSE_BACKSTEP;
      }
      // Without a complete home code the list is not shown: it is freed here and the screen closes
      // with no note of its own.
      if (!plmn_complete(plmn_home().data())) {
        plmn_list_free(raw);
        state() = NW_SELECT_IDLE;
        return APPL_CLOSE_BACKSTEP;
      }
      // The old list and its menu go first. network_list_order() returns the list that is kept,
      // and the received one is freed straight after, so nothing may hold on to its nodes.
      list_free();
      g.list = network_list_order(raw);
      plmn_list_free(raw);
      network_list_menu_build(g.list);
      menu_dyn_open(NETWORK_LIST_MENU, 1);
      raise(kEventTone, 2, kToneNetwork, kToneVolume);
      raise(kEventRedraw);
      state() = NW_SELECT_LIST;
      return UI_EVENT_NONE;
    }
    case NW_EV_REGISTRATION: {
      const auto* r = reinterpret_cast<const std::uint8_t*>(arg);
      if (r == nullptr || state() == NW_SELECT_SEARCHING || state() == NW_SELECT_LIST || state() == NW_SELECT_MENU)
        return code;
      // Just the answer to a choice made here touches the screen. In any other state, for example
      // after Back has returned to the list, the record is passed on untouched.
      if (state() != NW_SELECT_REGISTERING) return code;
      note_remove();
      raise(kEventRedraw);
      if (r[3] == NW_IND_REGISTERED) {
        ui_word(kWordManual) = 1;
        raise(kEventSetting);
        if (plmn_equal(r, plmn_home().data())) {
          note(kNoteHome, text_ref(kTextHome));
        } else {
          std::uint8_t kind = 0;
          Ucs2Char* name = operator_name_get(r, &kind);
          // The name is copied because its buffer is freed before text_format() reads it. The
          // array has one unit more than the longest name, so the zero fill always ends it.
          g.chosen_name.fill(0);
          for (std::size_t i = 0; name != nullptr && i < OPERATOR_NAME_MAX_CHARS && name[i] != 0; ++i)
            g.chosen_name[i] = name[i];
          os_mem_free(name);
          note(kNoteDone, text_format(text_ref(kTextOther), {g.chosen_name.data()}));
        }
        state() = NW_SELECT_REGISTERED;
        // Leaving goes through the event queue, so the router still gets this record first; the
        // list is freed when APPL_LEAVE_REQ is handled.
        raise(APPL_LEAVE_REQ);
      } else {
        note(kNoteInfo, text_ref(kTextNotRegistered));
        // The list was kept through the registration, so after a refusal the user can choose again
        // without a new search.
        if (g.list != nullptr) menu_dyn_open(NETWORK_LIST_MENU, 1);
        state() = NW_SELECT_LIST;
      }
      return code;  // the router keeps the serving network and frees the record
    }
    // Back undoes one step: from a search to the first menu, from a registration to the list,
    // otherwise out of the screen. The request already sent is not cancelled; its late answer
    // finds another state and is passed on.
    case APPL_BACK:
      note_remove();
      if (state() == NW_SELECT_SEARCHING) {
        menu_show();
        return UI_EVENT_NONE;
      }
      if (state() == NW_SELECT_REGISTERING) {
        if (g.list != nullptr) menu_dyn_open(NETWORK_LIST_MENU, 1);
        state() = NW_SELECT_LIST;
        return UI_EVENT_NONE;
      }
      [[fallthrough]];
    case 5000:
      list_free();
      note_remove();
      state() = NW_SELECT_IDLE;
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      note_remove();
      // Every way out frees the list, whatever the state.
      list_free();
      state() = NW_SELECT_IDLE;
      return APPL_LEAVE_OK;
    // The home code is forgotten together with the list that was built while it was valid, and the
    // event still goes on to others.
    case 1506:
      Plmn.home = PLMN_UNREAD;
      list_free();
      state() = NW_SELECT_IDLE;
      return code;
    case APPL_QUERY:
      return UI_EVENT_NONE;
    default:
      return code;
  }
}

std::uint8_t network_select_state() { return static_cast<std::uint8_t>(state()); }
const NwPlmnItem* network_select_list() { return g.list; }

// Takes over the record and frees it whatever its type. Type 1 stores and shows the network, type
// 4 raises the no-service event and leaves the stored network as it was, and other types change
// nothing.
void plmn_serving_ind(std::uint8_t* record) {
  if (record == nullptr) return;
  if (record[3] == NW_IND_REGISTERED) {
    // This has to be read before plmn_home() is called, since that call may make the home code
    // known; the redraw is then raised just for the first time.
    const bool first = !plmn_complete(Plmn.home.data());
    plmn_home();
    if (first) raise(kEventRedraw);
    std::memcpy(Plmn.serving.data(), record, 3);
    operator_name_show(Plmn.serving.data());
  } else if (record[3] == NW_IND_NO_SERVICE) {
    raise(NW_EV_NO_SERVICE);
  }
  os_mem_free(record);
}

void plmn_list_release(NwPlmnItem* list) { plmn_list_free(list); }

void operator_reshow() {
  if (ui_word(kWordInService) != 0 && plmn_complete(Plmn.serving.data())) operator_name_show(Plmn.serving.data());
}

// The location area is at offset 5 here, unlike the record of homezone_cell_set(), which has it at
// offset 3. The caller keeps the cell record.
void zone_cell_info_store(const std::uint8_t* cell) {
  if (cell == nullptr) return;
  std::memcpy(g.zone_plmn.data(), cell, 3);
  std::memcpy(g.zone_lac.data(), cell + 5, 2);
  zone_indicator_update();
}

void zone_indicator_update() {
  if (ui_word(kWordInService) != 1) return;
  // The zone check of this system finds every cell inside a zone.
  constexpr bool kInsideZone = true;
  if (kInsideZone) {
    status_item_set(kZoneStatusItem, kZoneIcon);
    g.zone_shown = true;
  } else if (g.zone_shown) {
    status_item_clear(kZoneStatusItem);
    g.zone_shown = false;
  }
}

// The incoming record is ordered PLMN, area, cell; cell_record holds them the other way round
// behind the state byte. Input 32 F4 51, 01 02, 03 04 becomes 03 04, 01 02, 32 F4 51 in bytes 1 to
// 7. Byte 8 is refreshed on every call, whatever the type: 2 for manual selection, 1 otherwise.
void homezone_cell_set(std::uint8_t type, std::uint8_t value, const std::uint8_t* record) {
  if (type == 1) g.cell_record[0] = value;
  if (type == 2 && record != nullptr) {
    std::memcpy(Plmn.serving.data(), record, 3);
    std::memcpy(Plmn.serving_lac.data(), record + 3, 2);
    std::memcpy(Plmn.serving_cell.data(), record + 5, 2);
    std::memcpy(g.cell_record.data() + 1, record + 5, 2);
    std::memcpy(g.cell_record.data() + 3, record + 3, 2);
    std::memcpy(g.cell_record.data() + 5, record, 3);
  }
  g.cell_record[8] = ui_word(kWordManual) == 1 ? 2 : 1;
}

std::uint8_t serving_cell_state() { return g.cell_record[0]; }

// Nothing happens while the selection screen is the current application, not even the change of
// the cell state.
void no_network_note() {
  if (ui_word(UI_WORD_APPLICATION) == APPL_NETWORK_SELECT) return;
  raise(kEventTone, 2, kToneNetwork, kToneVolume);
  raise(1520, 2, kSoftnoteNoNetwork, reinterpret_cast<std::uintptr_t>(text_ref(kTextNoNetwork)));
  homezone_cell_set(1, kCellStateNoNetwork, nullptr);
}

// A SIM other than the last one clears the manual word first, so the second test fails and no
// timer starts. With the same SIM a manual choice starts timer 83 with 2500 ticks.
void selection_mode_timer_start(bool last_sim) {
  if (!last_sim) ui_word(kWordManual) = 0;
  if (ui_word(kWordManual) == 1) os_timer_start(kModeTimer, kModeTicks);
}

void cb_bridge_init() {
  os_mem_free(g_cb.record);
  g_cb = Bridge{};
}

// The holder may subscribe again and replaces its own copy; any other owner is refused until the
// holder stops. The caller's record is freed in both cases, and the answer, 0 for taken and 1 for
// refused, is raised for CB_OWNER_CB alone.
void cb_subscription_request(std::uint8_t owner, std::uint8_t value, std::uint8_t* record) {
  const bool taken = g_cb.owner == CB_OWNER_NONE || g_cb.owner == owner;
  if (taken && record != nullptr) {
    g_cb.owner = owner;
    g_cb.value = value;
    os_mem_free(g_cb.record);
    g_cb.record = static_cast<std::uint8_t*>(os_mem_alloc(CB_REQUEST_BYTES));
    if (g_cb.record != nullptr) std::memcpy(g_cb.record, record, CB_REQUEST_BYTES);
  }
  // The SMS server's request does nothing more here: the record is ours to free, in the
  // special-channel phase too (its copy is kept above).
  os_mem_free(record);
  if (owner == CB_OWNER_CB) raise(CB_EV_SUBSCRIBED, 1, taken ? 0 : 1);
}

void cb_subscription_stop(std::uint8_t owner) {
  if (owner != g_cb.owner) return;
  g_cb.owner = CB_OWNER_NONE;
  os_mem_free(g_cb.record);
  g_cb.record = nullptr;
}

// Owns the page and either frees it or hands it on in one event. The special phase is tested
// before the owner, so its pages go out as cell information even when nobody is subscribed.
void cb_page_route(std::uint8_t* page) {
  if (page == nullptr) return;
  if (ui_word(kWordInService) == 0) {
    os_mem_free(page);
    return;
  }
  if (g_cb.special) {
    raise(CB_EV_CELL_INFO, 1, reinterpret_cast<std::uintptr_t>(page));  // now cell broadcast frees it
  } else if (g_cb.owner == CB_OWNER_CB) {
    raise(CB_EV_PAGE, 1, reinterpret_cast<std::uintptr_t>(page));
  } else {
    os_mem_free(page);
  }
}

void cb_special_request_take(std::uint8_t* request) {
  os_mem_free(request);
  g_cb.special = true;
}

void cb_special_request_send() {
  if (!g_cb.special) return;
  // The stored subscription goes to the SMS server again, or reception stops: here both
  // end with the copy freed.
  if (g_cb.record != nullptr) {
    auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(CB_REQUEST_BYTES));
    if (copy != nullptr) std::memcpy(copy, g_cb.record, CB_REQUEST_BYTES);
    os_mem_free(copy);
  }
  g_cb.special = false;
}

std::uint8_t cb_bridge_owner() { return g_cb.owner; }
bool cb_bridge_special() { return g_cb.special; }

// Frees what g and g_cb own before they are overwritten. The hooks and the UI words, word 102
// among them, are not touched.
void network_select_reset() {
  plmn_list_free(g.list);
  g = SelectState{};
  g.cell_record[0] = kCellStateInitial;
  cb_bridge_init();
}

void network_select_install() {
  network_select_reset();
  appl_handler_set(APPL_NETWORK_SELECT, network_select_handler);
}
