// The screens that act on one entry once it is found: editing (109), the save-changes
// choice (114), the phonebook menu with its letter search (118), the entry's options (119),
// a sub-menu (120), the speed dials (123) and picking an entry for a menu action (124).
// UI task only.
#include <array>
#include <cstring>

#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_copy.h"
#include "mmi/apps/phonebook/pb_namelist.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

// Several of these events reach more than one screen with different meanings, so the handlers
// check their stage or menu state first. EV_ITEM carries the chosen item's value in arg(0).
constexpr std::uint16_t EV_SELECT = 840, EV_NEXT = 870, EV_ITEM = 905, EV_HIGHLIGHT = 908, EV_OPTIONS = 2450,
                        EV_CALL = 1010, EV_CALL_KEY = 880, EV_CALL_KEY_2 = 1827, EV_NAME_EDITOR = 814,
                        EV_NUMBER_QUERY = 815, EV_REPLACE = 1710, EV_SAVE_NEW = 1711, EV_REFRESH = 860,
                        EV_KEEP = 607, EV_TYPED = 203, EV_KEY_DOWN = 200, EV_LIST_FAILED = 612,
                        EV_PICK_ERASE = 710, EV_SPEED_PICK = 715, EV_REFRESH_MARK = 630, EV_BACK_KEY = 1515;
// The search item's value in the phonebook menu. EV_HIGHLIGHT brings the same value back in
// arg(0), which is how the menu knows that the cursor is on the search.
constexpr std::uintptr_t kSearchItem = 116;
// Stepping stays within these keys. Key 1 is only the starting point before the first step.
constexpr std::uint8_t kSpeedFirst = 2, kSpeedLast = 9;

// Reads the shared event arguments live, not a copy, so a value needed after this event must be
// stored, as the sub-menu does.
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }
PbCurrentEntry& cur() { return pb_current(); }
bool unavailable() { return ui_word(PB_WORD_UNAVAILABLE) == 1; }
bool sim_ready() { return ui_word(PB_WORD_SIM_STATE) == 2; }
// Both words count: the second must be 1 while the "only" word is 0.
bool fdn_on() { return ui_word(PB_WORD_FDN_SECOND) == 1 && ui_word(PB_WORD_FDN_ONLY) == 0; }
// A range test, so it relies on the call lists' memory numbers lying together between these two.
bool is_list(std::uint8_t memory) { return memory >= PB_MEM_DIALLED && memory <= PB_MEM_MISSED; }
// Shows the note and yields the handler's result, so a screen can refuse with a single return.
std::uint16_t refuse(std::uint16_t text) {
  pb_note(PB_NOTE_PLAIN, text);
  return APPL_CLOSE_BACKSTEP;
}
// The query is closed whether or not one is open, the text editor only when it is.
void editors_close() {
  query_close();
  if (editor_is_open()) editor_close(0);
}
MenuEntry item(std::uint16_t text, std::uintptr_t value, std::uint16_t event, std::uint16_t softkeys = 74) {
  return {text_ref(text), value, MENU_NO_ICON, event, softkeys, 0, MENU_NO_ANIMATION};
}
// The number query's length for an entry's memory.
std::uint16_t number_length(std::uint8_t memory) { return memory == PB_MEM_PHONE ? 31 : PB_NUMBER_MAX; }

// --- 109: edit ---

struct EditState {
  // Taken on entry, because both editors work directly in the current entry. The save-changes
  // choice also compares against this name.
  Ucs2Char name[PB_NAME_CHARS] = {};  // the entry as it was
  char number[PB_NUMBER_CHARS] = {};
  // The name editor and the number query report completion with the same event, so the stage tells
  // which one ended. At 0 there is nothing to restore.
  std::uint8_t stage = 0;  // 1 name, 2 number, 3 the save-changes menu
};
// Shared with the save-changes screen (114), which reads the old name from here.
EditState edit;

// Entry 0 is the heading: it has no event, and the descriptor's count leaves it out (three
// entries, count 2). The other menus here are built the same way.
const std::array<MenuEntry, 3> edit_items = {item(1541, 0, MENU_EVENT_NONE), item(1542, 2, EV_ITEM),
                                             item(1543, 3, EV_ITEM)};
const MenuDescriptor edit_menu = {edit_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};

// Puts back the name and number only; the memory and location are not part of the kept copy.
void edit_restore() {
  ucs2_strcpy(cur().name, edit.name);
  std::strcpy(cur().number, edit.number);
}
std::uint16_t edit_name_open() {
  edit.stage = 1;
  pb_name_editor_open(cur().name, pb_name_editor_length(cur().memory));
  return APPL_HANDLED;
}
// The stage is set before the query opens, so its completion is taken as the number's and not the
// name's.
std::uint16_t edit_number_open() {
  edit.stage = 2;
  pb_number_query_open(cur().number, number_length(cur().memory));
  return APPL_HANDLED;
}

// Ends the edit in one of three ways. Both fields empty: the old entry returns and the name editor
// opens again. Name changed, as "Anna" to "Anne": the replace-or-new menu. Name unchanged, as
// "Anna" with 123 made 999: saved in place without asking.
std::uint16_t edit_done() {
  editors_close();
  // A name of blanks becomes a truly empty one, so that "  " with no number counts as both emptied
  // in the next test.
  if (pb_name_blank(cur().name)) cur().name[0] = 0;
  if (cur().name[0] == 0 && cur().number[0] == 0) {
    // Must come before the name editor reopens, since the editor starts from the current entry's
    // name.
    edit_restore();
    pb_note(PB_NOTE_WARNING, 1040);
    return edit_name_open();
  }
  if (ucs2_strcmp(cur().name, edit.name) != 0) {
    edit.stage = 3;
    menu_open(&edit_menu, 1, 0xFFFF);
    return APPL_HANDLED;
  }
  pb_start(APPL_PB_SAVE, PB_SAVE_REPLACE, 0);
  return APPL_HANDLED;
}

}  // namespace

// Name editor, number query, then edit_done, each step begun by the completion of the one before.
// The save runs as an application of its own, and its outcome comes back as APPL_RESUME with the
// reason in arg(0).
std::uint16_t pb_edit_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // Only entries of the fixed-dialling memory are refused; others can still be edited while it
      // is on.
      if (fdn_on() && cur().memory == PB_MEM_FDN) return refuse(582);
      // The copy must be taken before either editor opens, as typing changes the current entry
      // itself.
      ucs2_strcpy(edit.name, cur().name);
      std::strcpy(edit.number, cur().number);
      // An argument of 2 goes straight to the number; anything else starts with the name.
      return arg(1) == 2 ? edit_number_open() : edit_name_open();
    case EV_NAME_EDITOR: return edit_name_open();
    case EV_NUMBER_QUERY: return edit_number_open();
    case EDITOR_EVENT_COMPLETE:
      if (edit.stage == 1) return edit_number_open();
      if (edit.stage == 2) return edit_done();
      return code;
    case EV_ITEM:
      // Item events count only while the save-changes menu is up; otherwise they are passed on.
      if (edit.stage != 3) return code;
      menu_deactivate();
      if (arg(0) == 2) {
        pb_start(APPL_PB_SAVE, PB_SAVE_REPLACE, 0);
        return APPL_HANDLED;
      }
      if (arg(0) == 3) {
        std::uint16_t location = 0;
        // Saving as new goes to the SIM, or to the fixed-dialling memory when that word is not 0,
        // even if the entry came from the phone.
        const std::uint8_t memory = ui_word(PB_WORD_FDN_ONLY) != 0 ? PB_MEM_FDN : PB_MEM_SIM;
        // If the target memory already holds the edited name, the current entry is pointed at that
        // location and the save is started as one over an existing entry. Only an unknown name is
        // saved as new.
        if (pb_find_by_name(memory, cur().name, &location) == PB_OK) {
          cur().memory = memory;
          cur().location = static_cast<std::uint8_t>(location);
          pb_start(APPL_PB_SAVE, PB_SAVE_EXISTING);
        } else {
          pb_start(APPL_PB_SAVE, PB_SAVE_NEW);
        }
        return APPL_HANDLED;
      }
      return code;
    case EV_CALL_KEY:
    case EV_CALL_KEY_2:
      // Without a number the key is swallowed and the editor stays. Otherwise either call key goes
      // on as EV_CALL_KEY, with the name emptied first, and the screens close down to idle.
      if (cur().number[0] == 0) return APPL_HANDLED;
      pb_post_refresh();
      ui_word(PB_WORD_SEARCH) = 1;
      cur().name[0] = 0;
      pb_raise(EV_CALL_KEY);
      // The close takes its reason and its target from the shared arguments, so they are filled
      // last, after the raise.
      UiEventArgs.arg = {APPL_RESUME_EXIT, APPL_IDLE, 0};
      return APPL_CLOSE_TO;
    case APPL_RESUME:
      // The save can send the user back to the field that needs changing: the number query for one
      // reason, the name editor for a step back or a name problem. Reasons not listed close the
      // screen.
      if (arg(0) == APPL_RESUME_DONE) return APPL_CLOSE_DONE;
      if (arg(0) == PB_RESUME_NUMBER_AGAIN) return edit_number_open();
      if (arg(0) == APPL_RESUME_BACKSTEP || arg(0) == PB_RESUME_NAME_AGAIN) return edit_name_open();
      return APPL_CLOSE;
    case APPL_LEAVE_REQ:
      // Backing out keeps the entry as it was.
      if (edit.stage != 0) edit_restore();
      // With the stage back at 0, a second leave request does not write the old text over the
      // current entry again.
      edit.stage = 0;
      return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 114: save changes ---

namespace {
// Both choices have the value 0 and differ by their event, so the handler looks at the code and
// not at arg(0).
const std::array<MenuEntry, 3> changes_items = {item(1541, 0, MENU_EVENT_NONE), item(1542, 0, EV_REPLACE),
                                                item(1543, 0, EV_SAVE_NEW)};
const MenuDescriptor changes_menu = {changes_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
}  // namespace

// Asks only when there is a real choice. An unchanged name, an entry from a call list, or one with
// neither name nor number goes straight to the save. The old name is the one kept by the edit
// screen, so that copy must still belong to this entry.
std::uint16_t pb_save_changes_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (ucs2_strcmp(cur().name, edit.name) == 0 || is_list(cur().memory) ||
          (cur().name[0] == 0 && cur().number[0] == 0)) {
        pb_start(APPL_PB_SAVE, PB_SAVE_REPLACE, 0);
        return APPL_HANDLED;
      }
      menu_open(&changes_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case EV_REPLACE:
    case EV_SAVE_NEW:
      menu_deactivate();
      // Both choices start the save in its replace mode; the last argument, 1 or 0, is what sets
      // "save as new" apart.
      pb_start(APPL_PB_SAVE, PB_SAVE_REPLACE, code == EV_SAVE_NEW ? 1 : 0);
      return APPL_HANDLED;
    case EV_REFRESH: return APPL_BACK;
    case APPL_RESUME: return APPL_CLOSE;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 118: the phonebook menu ---

namespace {
// Apart from the heading and the search, each value is the number of the application that
// MENU_EVENT_START is to start.
const std::array<MenuEntry, 8> book_items = {
    item(1508, 0, MENU_EVENT_NONE),
    item(1544, kSearchItem, MENU_EVENT_START),
    item(1545, APPL_PB_ADD, MENU_EVENT_START),
    item(1554, APPL_PB_PICK_ACTION, MENU_EVENT_START),
    item(1568, APPL_PB_COPY, MENU_EVENT_START),
    item(1569, APPL_PB_SPEED_DIALS, MENU_EVENT_START),
    item(1449, APPL_PB_OWN_NUMBERS, MENU_EVENT_START),
    item(1161, APPL_PB_MEMORY_STATUS, MENU_EVENT_START),
};
// Reporting the highlight is what lets the handler follow the cursor; without it, letters would go
// on searching after the cursor had left the search item.
const MenuDescriptor book_menu = {book_items.data(), 7, MENU_A_LIST_VIEW, MENU_B_REPORT_HIGHLIGHT, 0, nullptr};
// True while the cursor is on the search item. It is also set by hand whenever the menu opens,
// because the menu opens at item 1, the search.
bool search_highlighted = false;

// The letter search needs a phonebook to search in.
bool memories_ready() {
  // Comes first, so a SIM that is not ready refuses the search even when the phone memory has
  // names, and its note wins when both checks would fail.
  if (!sim_ready()) {
    pb_note(PB_NOTE_WARNING, 1281);
    return false;
  }
  // One entry in either memory is enough.
  if (!pb_memory_has_entries(PB_MEM_PHONE) && !pb_memory_has_entries(PB_MEM_SIM)) {
    pb_note(PB_NOTE_WARNING, 1248);
    return false;
  }
  return true;
}
// The search opens at the first name with the letter (a code-page character).
std::uint16_t letter_search(std::uint8_t letter) {
  // The letter is left in the current name as a one-character string, and also goes to the find
  // screen in its code-page form.
  cur().name[0] = local_char_to_ucs2(letter);
  cur().name[1] = 0;
  menu_deactivate();
  pb_start(APPL_PB_FIND, 1, letter);
  return APPL_HANDLED;
}
}  // namespace

// Letters count as a search only while the search item is highlighted. Elsewhere in the menu, keys
// and typed characters are passed on by returning their code.
std::uint16_t pb_menu_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // The hook is optional. It runs before the menu opens, so that the menu can take up what it
      // changed.
      if (pb_app_hooks().menu_availability_update) pb_app_hooks().menu_availability_update();
      search_highlighted = true;
      menu_open(&book_menu, 1, 0xFFFF);
      pb_post_refresh();
      return APPL_HANDLED;
    case EV_HIGHLIGHT:
      // Only noted here; the event itself is passed on.
      search_highlighted = arg(0) == kSearchItem;
      return code;
    case EV_KEY_DOWN: {
      if (!search_highlighted || arg(0) < 1 || arg(0) > 10) return code;
      if (!memories_ready()) return APPL_HANDLED;
      // A number key searches by its first letter, not by the menu's number shortcut.
      const std::uint8_t* letters = multitap_list(static_cast<std::uint8_t>(arg(0)), true);
      // A key without letters keeps its ordinary use in the menu. Key 3, with D E F, goes on to
      // search for D.
      if (letters == nullptr || letters[0] == 0) return code;
      return letter_search(letters[0]);
    }
    case EV_TYPED:
      if (!search_highlighted) return code;
      if (!memories_ready()) return APPL_HANDLED;
      return letter_search(static_cast<std::uint8_t>(arg(0)));
    case APPL_RESUME:
      // The menu reopens at the search item, whatever item was used before.
      search_highlighted = true;
      menu_open(&book_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 119: an entry's options ---

namespace {
// The values are matched in the handler's EV_ITEM switch and do not follow the order on the
// screen, so items can be moved but not renumbered on one side only.
const std::array<MenuEntry, 7> options_items = {item(1506, 0, MENU_EVENT_NONE), item(1552, 1, EV_ITEM),
                                                item(1554, 2, EV_ITEM),         item(1568, 4, EV_ITEM),
                                                item(1548, 6, EV_ITEM),         item(1556, 8, EV_ITEM),
                                                item(1562, 7, EV_ITEM)};
const MenuDescriptor options_menu = {options_items.data(), 6, MENU_A_LIST_VIEW, 0, 0, nullptr};
// The application last started from here, so that the resume can tell an erase from the others.
std::uint16_t options_child = 0;
// The query works on this copy, so the current entry's number is not touched by it.
std::array<char, PB_NUMBER_CHARS> options_number{};

// The number goes up first and the menu over it. The mark's second value is 0 for a phone entry
// and 1 for one from another memory.
void options_open() {
  std::strcpy(options_number.data(), cur().number);
  pb_number_query_open(options_number.data(), PB_NUMBER_MAX);
  pb_raise(EV_REFRESH_MARK, 1, cur().memory != PB_MEM_PHONE);
  menu_open(&options_menu, 1, 0xFFFF);
}
// The child is noted before it starts, as its result is judged by that number on resume.
std::uint16_t options_start(std::uint16_t application, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  options_child = application;
  menu_deactivate();
  pb_start(application, a, b);
  return APPL_HANDLED;
}
}  // namespace

std::uint16_t pb_options_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (unavailable()) return refuse(1114);
      options_child = 0;
      options_open();
      return APPL_HANDLED;
    case EV_CALL:
      // With no number to call, the note is shown and the options stay open. Otherwise the call
      // event is raised anew while this screen leaves.
      if (cur().number[0] == 0) {
        pb_note(PB_NOTE_ERROR, 1107);
        return APPL_HANDLED;
      }
      pb_raise(EV_CALL);
      return APPL_LEAVE_OK;
    case EV_ITEM:
      switch (arg(0)) {
        case 1: return options_start(APPL_PB_EDIT);
        case 2: return options_start(APPL_PB_ERASE);
        case 4: return options_start(APPL_PB_COPY);
        case 6: return options_start(APPL_PB_TONE);
        case 7: return options_start(APPL_PB_CARD, 0);
        // A pointer to the current entry's number, not a copy, so the entry must stay as it is
        // while the message screen uses it.
        case 8: return options_start(APPL_PB_MESSAGE, reinterpret_cast<std::uintptr_t>(cur().number), 3);
        case 254:
        case 255: return options_start(arg(0) == 254 ? 189 : 190, cur().memory, cur().location);
        default: return code;
      }
    case EV_OPTIONS:
      // Only the menu is opened again; the number beneath it and the mark are not set anew.
      menu_open(&options_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case APPL_RESUME:
      switch (arg(0)) {
        case APPL_RESUME_DONE:
          // The idle digits alone: raising 1402 would also empty the list the user goes back to.
          if (options_child == APPL_PB_ERASE) router_call("idle_digits_clear");
          return APPL_CLOSE_DONE;
        // Stepping back from a child rebuilds the whole view from the current entry, which picks
        // up an edited number.
        case APPL_RESUME_BACKSTEP: options_open(); return APPL_HANDLED;
        case APPL_RESUME_EXIT: return APPL_LEAVE_OK;
        case APPL_RESUME_FORCED:
          UiEventArgs.arg[0] = APPL_RESUME_FORCED;
          return APPL_CLOSE;
        default: options_open(); return APPL_HANDLED;
      }
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 120: a sub-menu ---

namespace {
// Kept because the event arguments are shared and do not outlast the event: the menu descriptor's
// address, then the number passed on when it opens.
std::uintptr_t submenu_args[2] = {};
}

std::uint16_t pb_submenu_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      submenu_args[0] = arg(1);
      submenu_args[1] = arg(2);
      // No menu opens without a descriptor or while the word is 2, but the application still
      // starts. A second argument of 0 becomes 0xFFFF, the value the other menus pass.
      if (ui_word(PB_WORD_FDN_ONLY) != 2 && submenu_args[0] != 0)
        menu_open(reinterpret_cast<const MenuDescriptor*>(submenu_args[0]), 1,
                  static_cast<std::uint16_t>(submenu_args[1] != 0 ? submenu_args[1] : 0xFFFF));
      return APPL_HANDLED;
    // Consumed here, so the event goes no further.
    case EV_KEEP: return APPL_CONSUMED;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    case APPL_BACK: return APPL_CLOSE_BACKSTEP;
    default: return code;
  }
}

// --- 123: speed dials ---

namespace {
struct SpeedState {
  std::uint8_t key = 1;
  // The select and back events are shared by the four views, and this decides what they mean.
  std::uint8_t stage = 0;  // 0 the key shown, 1 the menu, 2 the list, 3 the clear question
  // The screen uses the current entry as working space for names and for the list's choice, so the
  // caller's entry is kept here and put back on the way out.
  PbCurrentEntry kept{};
  // Held in static storage, like the query descriptor and the buffers, because the list and the
  // query work through pointers to them after the opening function has returned.
  NameListDescriptor d{};
  std::array<std::uint8_t, 3> saved{};
  std::array<char, PB_NUMBER_CHARS> shown{};
  QueryDescriptor ask{};
  std::array<char, 2> ask_text{};
  std::array<Ucs2Char, 24> title{};  // an inline text reference
};
SpeedState speed;

// Choosing an entry has its own event, while the other two items share EV_ITEM and are told apart
// by the values 1 and 3.
const std::array<MenuEntry, 4> speed_items = {item(1569, 0, MENU_EVENT_NONE), item(1559, 1, EV_ITEM),
                                              item(1563, 2, EV_SPEED_PICK), item(1564, 3, EV_ITEM)};
const MenuDescriptor speed_menu = {speed_items.data(), 3, MENU_A_LIST_VIEW, 0, 0, nullptr};

// The key's title and its entry's number (or nothing).
void speed_show() {
  speed.stage = 0;
  std::uint8_t memory = 0, location = 0;
  // Cleared first, so that a key without an entry shows nothing instead of the previous key's
  // number.
  speed.shown.fill(0);
  cur().name[0] = 0;
  // Reading a key can succeed and still give memory 0, which means that no entry is assigned; both
  // tests are needed.
  if (pb_speed_dial_get(speed.key, &memory, &location) && memory != 0)
    pb_entry_read(memory, location, speed.shown.data(), cur().name);
  // The title, "Speed dial N", as the query's prompt (the format buffer is shared).
  text_format(text_ref(918), {static_cast<std::uint32_t>(speed.key)});
  // Points into the shared format buffer, so the text is copied out before anything else can
  // format over it.
  const Ucs2Char* title = text_format_result();
  speed.title.fill(0);
  // The first character holds the mark and the inline kind, so the text itself begins at index 1.
  speed.title[0] = kTextRefMark | (kTextRefInline << 8);
  // With 24 places the last i is 21, written to index 22. Index 23 keeps its zero as the
  // terminator, and a longer title is cut to 22 characters.
  for (std::size_t i = 0; title[i] != 0 && i + 2 < speed.title.size(); ++i) speed.title[i + 1] = title[i];
  pb_number_query_open(speed.shown.data(), PB_NUMBER_MAX, reinterpret_cast<const std::uint8_t*>(speed.title.data()));
}

// The list reports its highlighted entry by writing through these pointers, so on select the
// choice is simply what the current entry holds.
void speed_list_open() {
  speed.stage = 2;
  NameListDescriptor& d = speed.d;
  d = {};
  d.view = 2;
  d.order = 2;
  d.name = cur().name;
  d.number = cur().number;
  d.location = &cur().location;
  d.memory = &cur().memory;
  d.softkeys = 74;
  d.page_rows = PB_PAGE_ROWS;
  d.flags = 2;
  d.saved = speed.saved.data();
  // Memory 0 stands for no choice: if the list fills nothing in, a select assigns nothing.
  cur().memory = 0;
  cur().location = 0;
  cur().name[0] = 0;
  speed.saved = {};
  // The key's number query is still open from speed_show and has to go before the list takes over.
  editors_close();
  pb_namelist_open(&d, 4, 0, 0);
}

void speed_clear_ask() {
  speed.stage = 3;
  QueryDescriptor& q = speed.ask;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  // Accepting sends EV_SELECT and completion sends QUERY_EVENT_COMPLETE; the handler treats both
  // as yes.
  q.accept_event = EV_SELECT;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = 74;
  q.prompt = text_ref(1538);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  // The question uses the query editor, which needs a text buffer although no answer is typed;
  // zeroed, it starts empty.
  speed.ask_text.fill(0);
  editors_close();
  query_open_ex(reinterpret_cast<std::uint8_t*>(speed.ask_text.data()), &q, QUERY_EVENT_COMPLETE);
}
}  // namespace

// Keeps the last key shown after the screen has closed, until it is entered again or the screens
// are reset.
std::uint8_t pb_speed_dials_key() { return speed.key; }

// The key view is the base. The menu leads from it to the list or the clear question, and each of
// these ends in speed_show, which reads the key again and returns to stage 0.
std::uint16_t pb_speed_dials_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      speed = SpeedState{};
      // Follows the reset, which would otherwise wipe the kept entry.
      speed.kept = cur();
      speed.key = 1;
      // Going through the ordinary step from key 1 opens the screen at key 2, already shown.
      pb_raise(EV_NEXT);
      return APPL_HANDLED;
    case EV_NEXT:
    case 871:
      // Keys are stepped only in the key view, and wrap: after 9 comes 2, and before 2 comes 9.
      // Event 871 is the step back.
      if (speed.stage != 0) return code;
      if (code == EV_NEXT)
        speed.key = speed.key >= kSpeedLast ? kSpeedFirst : static_cast<std::uint8_t>(speed.key + 1);
      else
        speed.key = speed.key <= kSpeedFirst ? kSpeedLast : static_cast<std::uint8_t>(speed.key - 1);
      speed_show();
      return APPL_HANDLED;
    case EV_OPTIONS:
      // While this word is not 0, the code check is started in place of the menu.
      if (ui_word(PB_WORD_FDN_ONLY) != 0) {
        pb_start(APPL_PB_CODE_CHECK);
        return APPL_HANDLED;
      }
      speed.stage = 1;
      menu_open(&speed_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case EV_ITEM:
      if (speed.stage != 1) return code;
      menu_deactivate();
      if (arg(0) == 1) {
        speed_show();
        return APPL_HANDLED;
      }
      if (arg(0) == 3) {
        speed_clear_ask();
        return APPL_HANDLED;
      }
      return code;
    case EV_SPEED_PICK:
      if (speed.stage != 1) return code;
      menu_deactivate();
      speed_list_open();
      return APPL_HANDLED;
    case EV_SELECT:
    case QUERY_EVENT_COMPLETE:
      if (speed.stage == 2) {
        pb_namelist_close();
        // Other memories, and the 0 set when the list opened, assign nothing. A valid choice
        // simply overwrites what the key held.
        if (cur().memory == PB_MEM_PHONE || cur().memory == PB_MEM_SIM) {
          pb_speed_dial_set(speed.key, cur().memory, cur().location);
          pb_note_number(PB_NOTE_INFO, 474, speed.key);
        }
        speed_show();
        return APPL_HANDLED;
      }
      if (speed.stage == 3) {
        query_close();
        // Memory 0 and location 0 mark the key as unassigned, which speed_show then shows as an
        // empty number.
        pb_speed_dial_set(speed.key, 0, 0);
        pb_note_number(PB_NOTE_DONE, 1540, speed.key);
        speed_show();
        return APPL_HANDLED;
      }
      return code;
    case EV_LIST_FAILED:
      if (speed.stage != 2) return code;
      pb_namelist_close();
      // The list's failure comes as a status in arg(0) and is turned into a note; the user lands
      // back on the key and its assignment is unchanged.
      pb_status_note(0, static_cast<std::uint8_t>(arg(0)), PB_MEM_PHONE);
      speed_show();
      return APPL_HANDLED;
    case EV_BACK_KEY:
    case APPL_BACK:
      if (speed.stage == 2) pb_namelist_close();
      if (speed.stage == 1) menu_deactivate();
      // From the menu, list or question, back returns to the key; only from the key view does it
      // leave the screen.
      if (speed.stage != 0) {
        speed_show();
        return APPL_HANDLED;
      }
      cur() = speed.kept;
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      // A leave can come without a back, so the caller's entry is put back here as well.
      cur() = speed.kept;
      return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 124: pick an entry for a menu action ---

namespace {
struct PickActionState {
  NameListDescriptor d{};
  std::array<std::uint8_t, 3> saved{};
};
PickActionState pick_action;

// The entry is not cleared here, so the callers must empty it and the saved bytes before opening.
void pick_action_open(std::uint8_t start) {
  NameListDescriptor& d = pick_action.d;
  d = {};
  d.view = 2;
  d.order = 2;
  d.name = cur().name;
  d.number = cur().number;
  d.location = &cur().location;
  d.memory = &cur().memory;
  d.softkeys = 93;
  d.page_rows = PB_PAGE_ROWS;
  d.flags = 2;
  d.saved = pick_action.saved.data();
  d.title = 867;
  pb_namelist_open(&d, start, 0, 0);
}
}  // namespace

// The list writes the highlighted entry into the current entry, and the erase screen then works on
// that. Afterwards the list opens again, so several entries can be handled in turn.
std::uint16_t pb_pick_action_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (!pb_memory_has_entries(PB_MEM_PHONE) && !pb_memory_has_entries(PB_MEM_SIM)) {
        pb_status_note(0, PB_NONE_USED, PB_MEM_PHONE);
        return APPL_CLOSE_BACKSTEP;
      }
      cur().memory = 0;
      cur().location = 0;
      cur().name[0] = 0;
      pick_action.saved = {};
      pick_action_open(4);
      return APPL_HANDLED;
    case EV_PICK_ERASE:
      // Closing the list leaves the current entry as picked, which is what the erase acts on.
      pb_namelist_close();
      pb_start(APPL_PB_ERASE);
      return APPL_HANDLED;
    case APPL_RESUME:
      // Checked again, because the erase may have removed the last entry; then there is nothing
      // left to list.
      if (!pb_memory_has_entries(PB_MEM_PHONE) && !pb_memory_has_entries(PB_MEM_SIM)) return APPL_CLOSE_DONE;
      if (arg(0) == APPL_RESUME_DONE || arg(0) == APPL_RESUME_BACKSTEP) {
        cur().memory = 0;
        cur().location = 0;
        cur().name[0] = 0;
        // The saved bytes are zeroed as on entry, so nothing kept from before the erase is used
        // for the new list.
        pick_action.saved = {};
        pick_action_open(4);
        return APPL_HANDLED;
      }
      return APPL_CLOSE;
    case EV_LIST_FAILED:
    case APPL_BACK:
      pb_namelist_reset();
      pb_namelist_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- start-up ---

void phonebook_apps_install() {
  // Ties each application number to its handler. The menus above start screens by number alone, so
  // a screen added to a menu needs its line here too.
  appl_handler_set(APPL_PB_OWN_NUMBERS, pb_own_numbers_appl);
  appl_handler_set(APPL_PB_MEMORY_STATUS, pb_memory_status_appl);
  appl_handler_set(APPL_PB_SEARCH_FIELD, pb_search_field_appl);
  appl_handler_set(APPL_PB_SAVE, pb_save_appl);
  appl_handler_set(APPL_PB_ERASE, pb_erase_appl);
  appl_handler_set(APPL_PB_LIST_VIEW, pb_list_view_appl);
  appl_handler_set(APPL_PB_PICK, pb_pick_appl);
  appl_handler_set(APPL_PB_FIND, pb_find_appl);
  appl_handler_set(APPL_PB_ADD, pb_add_appl);
  appl_handler_set(APPL_PB_MEMORY_CHOICE, pb_memory_choice_appl);
  appl_handler_set(APPL_PB_TONE, pb_tone_appl);
  appl_handler_set(APPL_PB_EDIT, pb_edit_appl);
  appl_handler_set(APPL_PB_SAVE_CHANGES, pb_save_changes_appl);
  appl_handler_set(APPL_PB_MENU, pb_menu_appl);
  appl_handler_set(APPL_PB_OPTIONS, pb_options_appl);
  appl_handler_set(APPL_PB_SUBMENU, pb_submenu_appl);
  appl_handler_set(APPL_PB_SPEED_DIALS, pb_speed_dials_appl);
  appl_handler_set(APPL_PB_PICK_ACTION, pb_pick_action_appl);
}

void pb_entry_screens_reset() {
  // Stage 0 also means that a later leave request will not restore an old entry's text.
  edit = EditState{};
  // Drops the kept entry and the open view as well, and puts the key back to 1.
  speed = SpeedState{};
  search_highlighted = false;
  options_child = 0;
}
