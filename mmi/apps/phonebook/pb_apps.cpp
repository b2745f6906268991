// The phonebook's own screens: own numbers (3), memory status (4), the search field in idle
// (5), saving an entry (6), erasing (106), the recent-call list view (110), picking an entry
// for an editor (111), finding (116), adding (117), the memory choice (125) and the personal
// tone (172). UI task only.
#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_namelist.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/apps/tones/tone_settings.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

// Events these screens receive or raise. A handler returns the code itself when it passes an event
// on, and an APPL_ value when it has consumed it or wants the screen closed.
constexpr std::uint16_t EV_SELECT = 840, EV_NEXT = 870, EV_PREVIOUS = 871, EV_OPTIONS = 2450, EV_ITEM = 905,
                        EV_HIGHLIGHT = 908, EV_LIST_NEXT = 600, EV_LIST_PREVIOUS = 601, EV_LIST_FAILED = 612, EV_LIST_STEPPED = 617,
                        EV_LIST_PICKED = 716, EV_SAVE_TYPED = 622, EV_REFRESH = 860, EV_CLEAR = 862,
                        EV_IDLE_RESET = 1402, EV_CALL = 1010, EV_END_KEY = 851, EV_SEARCH_END = 609,
                        EV_NAME_MODE = 812, EV_NUMBER_MODE = 813, EV_TONE_CHOSEN = 450, EV_STOP = 5000,
                        EV_CALL_KEY = 880, EV_CALL_KEY_2 = 1827, EV_FIND_DETAILS = 712, EV_FIND_TONE = 715,
                        EV_FIND_EDIT = 720, EV_FIND_SEARCH = 713, EV_ERASE_CONFIRM = 604, EV_ERASE_ABORT = 681,
                        EV_OWN_ADD = 3400, EV_OWN_CHECK = 3403, EV_OWN_WRITTEN = 3404, EV_OWN_SHOW = 3405,
                        EV_OWN_MENU = 3406, EV_REFRESH_MARK = 630, EV_STATUS_CLEAR = 1304, EV_LIST_CLOSE = 301;
// Start reasons read by pb_add_appl: 51 keeps the number already in the current entry, 1 takes the
// digits typed in idle, and other values start with an empty number.
constexpr std::uintptr_t kFromListSave = 51, kFromIdle = 1;
// With this word at kLockedByCode and PB_WORD_SIM_DEFAULT at 1, status_show refuses the phone
// memory.
constexpr int kWordLocked = 44;
constexpr std::uint16_t kLockedByCode = 36;
constexpr std::uint8_t kOptionsMenu = 25, kMemoryMenu = 31;
constexpr std::uint8_t kSimNumberDigits = 20;
// Marks a list without a recorded call time; call_time_show tests for it before doing any
// arithmetic.
constexpr std::int32_t kClockUnset = 0x7FFFFFFF;  // ten BCD bytes of an own-number record

// The index is not checked. On APPL_ENTER the values given to pb_start are read from 1 upwards, so
// pb_start(APPL_PB_ADD, 51) arrives as arg(1) == 51, while other events carry their first value in
// arg(0).
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }
// The entry shared by all these screens. One screen hands its entry to the next by leaving it
// here, and editors and name lists are given pointers straight into it.
PbCurrentEntry& cur() { return pb_current(); }
bool unavailable() { return ui_word(PB_WORD_UNAVAILABLE) == 1; }
bool sim_ready() { return ui_word(PB_WORD_SIM_STATE) == 2; }
bool fdn_on() { return ui_word(PB_WORD_FDN_SECOND) == 1 && ui_word(PB_WORD_FDN_ONLY) == 0; }
// A range test, so the memory ids of the call lists have to stay contiguous from PB_MEM_DIALLED to
// PB_MEM_MISSED.
bool is_list(std::uint8_t memory) { return memory >= PB_MEM_DIALLED && memory <= PB_MEM_MISSED; }
// Empties both texts but keeps memory and location, so the entry's place is still known
// afterwards.
void entry_clear() {
  cur().number[0] = 0;
  cur().name[0] = 0;
}
// Shows the note and yields the closing result, so a handler can refuse in a single return
// statement.
std::uint16_t refuse(std::uint16_t text) {
  pb_note(PB_NOTE_PLAIN, text);
  return APPL_CLOSE_BACKSTEP;
}
void editors_close() {
  query_close();
  if (editor_is_open()) editor_close(0);
}
MenuEntry item(std::uint16_t text, std::uintptr_t value, std::uint16_t event, std::uint16_t softkeys = 74) {
  return {text_ref(text), value, MENU_NO_ICON, event, softkeys, 0, MENU_NO_ANIMATION};
}
// Value-initialised first, so the fields not set here are zero.
DynMenuItem dyn_item(std::uint16_t text, std::uintptr_t value, std::uint16_t event, std::uint32_t softkeys) {
  DynMenuItem d{};
  d.data = text_ref(text);
  d.value = value;
  d.icon = MENU_NO_ICON;
  d.event = event;
  d.softkeys = softkeys;
  return d;
}
// An inline reference of 8-bit text, for the windows.
const std::uint8_t* inline_number(const char* number) {
  // The buffer is static: the reference holds until the next call, which overwrites it. After the
  // two mark bytes each digit takes two bytes, low byte first, so "12" becomes mark, inline, '1',
  // 0, '2', 0. The zero fill supplies both the high bytes and the terminator.
  alignas(2) static std::array<std::uint8_t, 2 * PB_NUMBER_CHARS + 4> b{};
  b.fill(0);
  b[0] = kTextRefMark;
  b[1] = kTextRefInline;
  for (std::size_t i = 0; number[i] != 0 && i < PB_NUMBER_MAX; ++i) b[2 + 2 * i] = static_cast<std::uint8_t>(number[i]);
  return b.data();
}

// --- 3: own numbers ---

struct OwnState {
  // PB_OWN_NONE means that no record is chosen, and a search for the next one then starts from the
  // beginning.
  std::uint8_t index = PB_OWN_NONE;
  // 0 while a record is only being shown; the step keys move between records in that stage alone.
  std::uint8_t stage = 0;  // 1 name, 2 number
};
OwnState own;

// Reads the record afresh into the current entry and returns to stage 0, so a completion event
// from the query opened here is passed on and not taken as a step of adding.
std::uint16_t own_show() {
  pb_own_number_read(own.index, cur().number, cur().name);
  cur().memory = PB_MEM_OWN;
  cur().location = own.index;
  own.stage = 0;
  pb_number_query_open(cur().number, PB_NUMBER_MAX);
  pb_raise(EV_REFRESH_MARK, 1, 1);
  pb_raise(EV_STATUS_CLEAR, 1, 4);
  return APPL_HANDLED;
}

bool own_can_add() {
  return !pb_imsi_operator_a() && pb_own_number_free() != PB_OWN_NONE;
}

}  // namespace

// Entering shows the first record, or starts adding when there is none. Adding runs from name to
// number to check to write, with own.stage marking the field being typed and the check and the
// write result travelling as events of their own.
std::uint16_t pb_own_numbers_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (pb_imsi_operator_a()) ui_services().softkey_set_show(17);
      own.index = pb_own_number_next(PB_OWN_NONE);
      if (own.index == PB_OWN_NONE) {
        if (!own_can_add()) return refuse(1157);
        pb_raise(EV_OWN_ADD);
      } else {
        pb_raise(EV_OWN_SHOW);
      }
      return APPL_HANDLED;
    case EV_NEXT:
    case EV_PREVIOUS:
      // While a name or number is being typed, the step keys belong to the editor and are passed
      // on.
      if (own.stage != 0) return code;
      own.index = code == EV_NEXT ? pb_own_number_next(own.index) : pb_own_number_prev(own.index);
      // Past the last record the shown number stays up and the index becomes PB_OWN_NONE, so the
      // next EV_NEXT searches from the start, as entering does.
      return own.index == PB_OWN_NONE ? APPL_HANDLED : own_show();
    case EV_OWN_SHOW: return own_show();
    case EV_OWN_MENU: return APPL_HANDLED;
    case EV_OWN_ADD:
      // EV_OWN_ADD is handled independently of APPL_ENTER, so the room for a record is tested here
      // as well.
      if (!own_can_add()) return refuse(1157);
      own.index = pb_own_number_free();
      entry_clear();
      own.stage = 1;
      pb_raise(EV_NAME_MODE);
      pb_name_editor_open(cur().name, pb_own_number_name_length());
      return APPL_HANDLED;
    case EDITOR_EVENT_COMPLETE:
      // The name editor and the number query finish with the same event, and only the stage tells
      // them apart.
      if (own.stage == 1) {
        own.stage = 2;
        pb_number_query_open(cur().number, kSimNumberDigits);
        return APPL_HANDLED;
      }
      if (own.stage == 2) {
        pb_raise(EV_OWN_CHECK);
        return APPL_HANDLED;
      }
      return code;
    case EV_OWN_CHECK:
      // A refused field is opened again with its text kept. Results 2 and 4 concern the number and
      // leave the stage at 2, so the next completion checks again; result 3 concerns the name and
      // goes back to stage 1, after which the number is asked for once more.
      switch (pb_own_number_check(cur().number, cur().name)) {
        case 2:
          pb_note(PB_NOTE_PLAIN, 1282);
          pb_number_query_open(cur().number, kSimNumberDigits);
          return APPL_HANDLED;
        case 3:
          pb_note_number(PB_NOTE_PLAIN, 1263, pb_own_number_name_length());
          own.stage = 1;
          pb_name_editor_open(cur().name, pb_own_number_name_length());
          return APPL_HANDLED;
        case 4:
          pb_note_number(PB_NOTE_PLAIN, 1273, kSimNumberDigits - 1);
          pb_number_query_open(cur().number, kSimNumberDigits);
          return APPL_HANDLED;
        default: break;
      }
      own.stage = 0;
      // The write happens while the arguments are evaluated, and its result reaches EV_OWN_WRITTEN
      // as arg(0).
      pb_raise(EV_OWN_WRITTEN, 1, pb_own_number_write(own.index, cur().number, cur().name));
      return APPL_HANDLED;
    case EV_OWN_WRITTEN: {
      if (arg(0) != PB_OK) {
        pb_write_error_note(static_cast<std::uint8_t>(arg(0)), PB_MEM_OWN);
        return APPL_CLOSE_BACKSTEP;
      }
      // Saving with both fields empty clears the record, which gets a different text from an
      // ordinary save.
      const bool emptied = cur().number[0] == 0 && cur().name[0] == 0;
      pb_note(PB_NOTE_SAVED, emptied ? 1250 : 1280);
      // Goes on to the record after the one written, and leaves the screen when there is none.
      own.index = pb_own_number_next(own.index);
      if (own.index == PB_OWN_NONE) return APPL_BACK;
      return own_show();
    }
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 4: memory status ---

namespace {
constexpr std::uintptr_t kItemPhone = 104, kItemSim = 105;
// The first row carries value 0 and no event; pb_memory_status_appl passes a highlight of it on,
// as it acts only on 104 and 105.
const std::array<MenuEntry, 3> status_items = {item(1161, 0, MENU_EVENT_NONE), item(1163, kItemPhone, EV_ITEM, 14),
                                               item(1307, kItemSim, EV_ITEM, 14)};
const MenuDescriptor status_menu = {status_items.data(), 2, MENU_A_LIST_VIEW, MENU_B_REPORT_HIGHLIGHT, 0, nullptr};

// A refused memory shows a note and leaves the current entry's memory as it was. For the SIM row
// the fixed-dialling memory takes the SIM's place when PB_WORD_FDN_ONLY is set.
void status_show(std::uintptr_t which) {
  if (which == kItemPhone) {
    if (ui_word(kWordLocked) == kLockedByCode && ui_word(PB_WORD_SIM_DEFAULT) == 1) {
      pb_note(PB_NOTE_PLAIN, 1113);
      return;
    }
    cur().memory = PB_MEM_PHONE;
  } else {
    if (!sim_ready()) {
      pb_note(PB_NOTE_PLAIN, 1115);
      return;
    }
    cur().memory = ui_word(PB_WORD_FDN_ONLY) != 0 ? PB_MEM_FDN : PB_MEM_SIM;
  }
  pb_memory_status_show(cur().memory);
}
}  // namespace

std::uint16_t pb_memory_status_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (unavailable()) return refuse(1114);
      menu_open(&status_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    // Highlighting a row already shows its status, and selecting it repeats the same step.
    case EV_HIGHLIGHT:
    case EV_ITEM:
      if (arg(0) != kItemPhone && arg(0) != kItemSim) return code;
      status_show(arg(0));
      return APPL_HANDLED;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 5: the search field in idle ---

std::uint16_t pb_search_field_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // The name is opened only in letter mode, then a number if there is one. With neither,
      // EV_NAME_MODE is raised and its case below opens the name editor.
      if (cur().name[0] != 0 && ui_word(UI_WORD_LETTERS) == 1)
        pb_name_editor_open(cur().name, PB_NAME_FIELD);
      else if (cur().number[0] != 0)
        pb_number_query_open(cur().number, PB_NUMBER_MAX);
      else
        pb_raise(EV_NAME_MODE);
      return APPL_HANDLED;
    case EV_NAME_MODE:
      pb_name_editor_open(cur().name, PB_NAME_FIELD);
      // The event is passed on after the editor opens, so later handlers still see the change of
      // mode.
      return code;
    case EV_NUMBER_MODE:
      pb_number_query_open(cur().number, PB_NUMBER_MAX);
      return code;
    case EV_SAVE_TYPED:
      // Nothing has to be copied: the editors of this screen work directly on the current entry,
      // which the save screen reads.
      pb_start(APPL_PB_SAVE, PB_SAVE_NEW);
      return APPL_HANDLED;
    case EV_NEXT:
    case EV_PREVIOUS:
      // The step is raised as a list event, and this screen then leaves.
      pb_raise(code == EV_NEXT ? EV_LIST_NEXT : EV_LIST_PREVIOUS);
      return APPL_LEAVE_OK;
    case EV_REFRESH:
    case EV_IDLE_RESET:
      pb_post_refresh();
      return code;
    case EV_CLEAR:
      entry_clear();
      return APPL_HANDLED;
    // Without a number the call event is swallowed; with one it is passed on.
    case EV_CALL: return cur().number[0] != 0 ? code : APPL_HANDLED;
    case EV_END_KEY:
      pb_raise(EV_SEARCH_END);
      return APPL_LEAVE_OK;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 6: save an entry ---

namespace {

constexpr std::uint16_t kPromptChars = 4;

struct SaveState {
  // Taken from the start arguments. In PB_SAVE_REPLACE mode flag 1 stores the entry as a new one,
  // while flag 0 moves it and empties the place it came from.
  std::uintptr_t mode = PB_SAVE_NEW, flag = 0;
  std::uint8_t memory = PB_MEM_PHONE;
  std::uint16_t location = 0;
  // Where the entry was when saving began. A memory or location of 0 means it has no place to be
  // moved from.
  std::uint8_t from_memory = 0;
  std::uint16_t from_location = 0;
  bool confirming = false;  // an occupied location asked to be replaced
  // The location prompt: up to three digits and the '?' that asks about them.
  std::array<char, kPromptChars + 1> text{};
  QueryDescriptor confirm{};
  std::array<char, 2> confirm_text{};
};
SaveState save;

// The location offered, asked as "N?"; the first digit typed takes its place.
void save_prompt_text() {
  pb_location_text(save.location, save.text.data());
  // The bound is the room left less the terminator: "12" in the 5-byte buffer leaves 5 - 2 - 1 =
  // 2. A text that fills the buffer keeps its digits and goes without the mark.
  std::strncat(save.text.data(), "?", save.text.size() - std::strlen(save.text.data()) - 1);
}

// Entries counted as new are asked about at any occupied location, even the one they were read
// from.
bool save_is_new() { return save.mode == PB_SAVE_NEW || (save.mode == PB_SAVE_REPLACE && save.flag == 1); }

void save_prompt() {
  // Cleared before the query opens, since the completion event is shared with the replace question
  // and this flag decides its meaning.
  save.confirming = false;
  save_prompt_text();
  QueryDescriptor& q = save.confirm;
  q = {};
  q.max_length = kPromptChars;
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = EV_SELECT;
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_DIGITS_ONLY;
  q.softkeys_empty = 74;
  query_open_ex(reinterpret_cast<std::uint8_t*>(save.text.data()), &q, QUERY_EVENT_COMPLETE);
}

// Asks whether the occupied location may be overwritten. The question has its own small buffer, so
// the location typed into save.text survives and save_write parses it again after the answer.
void replace_ask() {
  save.confirming = true;
  QueryDescriptor& q = save.confirm;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  q.accept_event = EV_SELECT;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = 74;
  q.prompt = text_ref(1275);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  save.confirm_text.fill(0);
  query_open_ex(reinterpret_cast<std::uint8_t*>(save.confirm_text.data()), &q, QUERY_EVENT_COMPLETE);
}

// Accepts digits with at most one '?' at the very end: "12?" gives 12, while "1?2", "?" and an
// empty text fail. The output is written only on success, after the range test that precedes the
// narrowing cast.
bool save_location_parse(std::uint16_t* location) {
  const char* t = save.text.data();
  if (t[0] == 0 || t[0] == '?') return false;
  unsigned v = 0;
  for (const char* p = t; *p != 0; ++p) {
    if (*p == '?' && p[1] == 0) break;  // the prompt's mark, left as offered
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
  }
  if (v > 0xFFFF || pb_location_invalid(save.memory, static_cast<std::uint16_t>(v))) return false;
  *location = static_cast<std::uint16_t>(v);
  return true;
}

// Stores the entry at the typed location. An unusable location brings the prompt back, and an
// occupied one may first lead to replace_ask, whose answer calls this again with confirmed set.
std::uint16_t save_write(bool confirmed) {
  std::uint16_t location = 0;
  if (!save_location_parse(&location)) {
    pb_note(PB_NOTE_PLAIN, 1253);
    save_prompt();
    return APPL_HANDLED;
  }
  const bool same = save.from_memory == save.memory && save.from_location == location;
  const bool occupied = pb_location_state(save.memory, location) == PB_OK;
  // Saving an edited entry of phone location 5 back to 5 goes straight through, but saving it to
  // an occupied 7 asks first. PB_SAVE_EXISTING never asks, because the caller has already picked
  // the entry to overwrite.
  if (occupied && !confirmed && (save_is_new() || !same) && save.mode != PB_SAVE_EXISTING) {
    save.location = location;
    replace_ask();
    return APPL_HANDLED;
  }
  // A move takes the entry's tone along; it is read before the old location is emptied.
  const bool moving = save.mode == PB_SAVE_REPLACE && save.flag == 0 && !same && !is_list(save.from_memory) &&
                      save.from_memory != 0 && save.from_location != 0;
  std::uint8_t tone = 0;
  // pb_tone_read leaves its result in PB_WORD_TONE, so it is copied out at once.
  if (moving) {
    pb_tone_read(save.from_memory, save.from_location);
    tone = static_cast<std::uint8_t>(ui_word(PB_WORD_TONE));
  }
  // The new place is written before the old one is emptied, so a failed write leaves the original
  // entry untouched.
  const std::uint8_t r = pb_entry_write(save.memory, location, cur().number, cur().name);
  if (r != PB_OK) {
    editors_close();
    pb_write_error_note(r, save.memory);
    // Tells the screen that resumes which field to reopen; pb_add_appl reads this value on
    // APPL_RESUME.
    UiEventArgs.arg[0] = (r == PB_BAD_NUMBER || r == PB_SIM_TOO_LONG) ? PB_RESUME_NUMBER_AGAIN : PB_RESUME_NAME_AGAIN;
    return APPL_CLOSE;
  }
  if (moving) {
    // An empty number with a null name is how an entry is erased.
    pb_entry_write(save.from_memory, save.from_location, "", nullptr);
    if (tone != PB_TONE_NONE) pb_tone_write(save.memory, location, tone);
  }
  cur().memory = save.memory;
  cur().location = static_cast<std::uint8_t>(location);
  // The location prompt goes with the screen; left open it would stay over idle.
  editors_close();
  // The occupied flag was read before the write; afterwards the location would count as used in
  // either case.
  pb_note(PB_NOTE_SAVED, occupied ? 1276 : 1280);
  return APPL_CLOSE_DONE;
}

}  // namespace

std::uint16_t pb_save_location() { return save.location; }

std::uint16_t pb_save_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      if (unavailable()) return refuse(1114);
      // Starts from a clean state, then notes the entry's origin before a target memory is chosen.
      save = SaveState{};
      save.mode = arg(1);
      save.flag = arg(2);
      save.from_memory = cur().memory;
      save.from_location = cur().location;
      const bool edited = save.mode == PB_SAVE_EDITED || save.mode == PB_SAVE_REPLACE;
      // An edited entry stays in its own memory. One from a call list, or with memory 0, has no
      // directory to return to and goes to the default memory.
      if (save.mode == PB_SAVE_EXISTING || (edited && !is_list(cur().memory) && cur().memory != 0))
        save.memory = cur().memory;
      else
        save.memory = pb_default_memory();
      // Only an existing entry or a move is offered its present location, and only if that is
      // valid in the target memory. Other saves are offered the first free one.
      const bool keep = save.mode == PB_SAVE_EXISTING || (save.mode == PB_SAVE_REPLACE && save.flag == 0);
      if (keep && save.memory == save.from_memory && !pb_location_invalid(save.memory, cur().location)) {
        save.location = cur().location;
      } else {
        const std::uint8_t r = pb_free_location_first(save.memory, &save.location);
        if (r == PB_SIM_NOT_READY) return refuse(fdn_on() ? 582 : 1281);
        // No free location: the text depends on whether the phone or another memory is full.
        if (r != PB_OK) {
          pb_note(PB_NOTE_WARNING, save.memory == PB_MEM_PHONE ? 1164 : 1321);
          return APPL_CLOSE_BACKSTEP;
        }
      }
      save_prompt();
      return APPL_HANDLED;
    }
    case EV_NEXT:
    case EV_PREVIOUS:
      // The replace question is about one fixed location, so stepping is swallowed until it is
      // answered.
      if (save.confirming) return APPL_HANDLED;
      // Direction 1 steps forward and 2 back. If no other free location is found, the prompt stays
      // as it is.
      if (pb_free_location_step(code == EV_NEXT ? 1 : 2, save.memory, &save.location) == PB_OK) {
        save_prompt_text();
        // The open query works on save.text itself, so after the rewrite only the cursor and a
        // redraw are needed.
        query_cursor_set(static_cast<std::uint16_t>(std::strlen(save.text.data())));
        pb_raise(QUERY_EVENT_REDRAW);
      }
      return APPL_HANDLED;
    case EV_SELECT:
    case QUERY_EVENT_COMPLETE:
      // The same keys answer both queries: during the replace question they mean consent,
      // otherwise they submit the location.
      if (save.confirming) return save_write(true);
      return save_write(false);
    case 810: return APPL_HANDLED;
    case MENU_EVENT_BACK:
      // Going back from the question returns to the prompt with the refused location offered
      // again, since save_write stored it in save.location.
      if (save.confirming) {
        save_prompt();
        return APPL_HANDLED;
      }
      return code;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 106: erase ---

namespace {
struct EraseState {
  Ucs2Char name[PB_NAME_CHARS] = {};
  char number[PB_NUMBER_CHARS] = {};
};
EraseState erase;

std::uint16_t list_empty_text(std::uint8_t memory) {
  switch (memory) {
    case PB_MEM_DIALLED: return 971;
    case PB_MEM_RECEIVED: return 1214;
    case PB_MEM_MISSED: return 1057;
    default: return 1162;
  }
}

// Erases the current entry and chooses the note by what is left in its memory.
std::uint16_t erase_now() {
  const std::uint8_t memory = cur().memory, location = cur().location;
  const std::uint8_t r = pb_entry_write(memory, location, "", nullptr);
  editors_close();
  if (r != PB_OK) {
    pb_write_error_note(r, memory);
    return APPL_CLOSE_BACKSTEP;
  }
  // A call list also keeps an order of its entries, so the erased one has to be taken out of that
  // too.
  if (is_list(memory)) pb_list_remove(memory, location);
  bool empty = !pb_memory_has_entries(memory);
  // Phone and SIM count as one directory: erasing the last phone entry reports it empty only when
  // the SIM has none either. A call list is judged by itself.
  if (memory == PB_MEM_PHONE) empty = empty && !pb_memory_has_entries(PB_MEM_SIM);
  if (memory == PB_MEM_SIM) empty = empty && !pb_memory_has_entries(PB_MEM_PHONE);
  if (empty) {
    entry_clear();
    pb_note(PB_NOTE_DONE, list_empty_text(memory));
  } else {
    pb_note(PB_NOTE_DONE, 616);
  }
  ui_word(PB_WORD_STATE) = 6;
  return APPL_CLOSE_DONE;
}
}  // namespace

std::uint16_t pb_erase_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (unavailable()) return refuse(1114);
      // In this mode only phone entries may be erased.
      if (fdn_on() && cur().memory != PB_MEM_PHONE) return refuse(582);
      // The entry is shown, not edited: the editors work on copies.
      ucs2_strcpy(erase.name, cur().name);
      std::strcpy(erase.number, cur().number);
      // A named entry is shown by its name, and one without a name by its number.
      if (erase.name[0] != 0)
        pb_name_editor_open(erase.name, PB_NAME_FIELD);
      else
        pb_number_query_open(erase.number, PB_NUMBER_MAX);
      return APPL_HANDLED;
    case EV_SELECT:
    case EV_ERASE_CONFIRM:
    case EDITOR_EVENT_COMPLETE: return erase_now();
    // Nothing has been written at this point, so closing the editors is enough to abandon the
    // erase.
    case EV_ERASE_ABORT:
    case EV_IDLE_RESET:
      editors_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 110: the dialled, received and missed lists ---

namespace {
// The title array has two units more than this, one for the reference marks in front and one for
// the terminator.
constexpr std::size_t kListTitleChars = 20;

struct ListViewState {
  std::uint8_t list = PB_MEM_DIALLED;
  NameListDescriptor d{};
  std::array<std::uint8_t, 3> saved{};
  std::array<Ucs2Char, kListTitleChars + 2> title{};  // an inline text reference
};
ListViewState lv;

std::uint16_t list_title_text(std::uint8_t list) {
  switch (list) {
    case PB_MEM_RECEIVED: return 1215;
    case PB_MEM_MISSED: return 1058;
    default: return 723;
  }
}

// The header: the list's title with the entry's place in the list, the most recent first.
void list_title_show() {
  if (!ui_language_shows_header()) return;
  // Positions count from 0 and the header from 1, so position 0 is shown as 1.
  text_format(text_ref(list_title_text(lv.list)), {static_cast<std::uint32_t>(pb_list_position(lv.list)) + 1});
  const Ucs2Char* title = text_format_result();
  lv.title.fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(lv.title.data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  // Text starts at unit 1 because the two mark bytes fill unit 0. At most units 1 to 20 are used,
  // which leaves the last one zero.
  for (std::size_t i = 0; title[i] != 0 && i < kListTitleChars; ++i) lv.title[i + 1] = title[i];
  status_item_set(STATUS_KIND_HEADER, reinterpret_cast<std::uintptr_t>(lv.title.data()));
}

// Opens the list with pointers into the current entry, so stepping changes that entry in place. It
// serves both entry and resume, and hence sets up the whole descriptor each time.
void list_view_open() {
  NameListDescriptor& d = lv.d;
  d = {};
  d.view = 1;
  d.order = 1;
  d.name = cur().name;
  d.number = cur().number;
  d.location = &cur().location;
  d.memory = &cur().memory;
  d.softkeys = 82;
  d.page_rows = 1;
  d.flags = 2;
  d.fail_event = UI_EVENT_NONE;
  d.saved = lv.saved.data();
  d.title = list_title_text(lv.list);
  cur().memory = lv.list;
  // A list steps along its own order, as a search does.
  ui_word(PB_WORD_SEARCH) = 1;
  pb_namelist_open(&d, 1, 0, 0);
  list_title_show();
}

// The time of day of the list's last call; the clock's seconds count from midnight.
void call_time_show() {
  const std::int32_t t = pb_list_last_time(lv.list);
  // An unset or negative time, or an empty list, gets a note instead of a time worked out from it.
  if (t == kClockUnset || t < 0 || pb_list_count(lv.list) == 0) {
    pb_note(PB_NOTE_PLAIN, 1560);
    return;
  }
  // For t = 90061 the day part is 3661, which gives hour 1 and minute 61 % 60 = 1.
  const auto day = static_cast<std::uint32_t>(t % 86400);
  pb_note_numbers(PB_NOTE_INFO, 1561, day / 3600, day / 60 % 60);
}

void list_options_open() {
  // The items depend on the entry, so the old menu is deleted and built again at each opening.
  menu_dyn_delete(kOptionsMenu);
  const bool number = cur().number[0] != 0, name = cur().name[0] != 0;
  const std::uint8_t* header = number ? inline_number(cur().number) : text_ref(1553);
  if (!menu_dyn_create(kOptionsMenu, MENU_A_LIST_VIEW, 0, 0, header)) return;
  std::uint8_t at = 0;
  // The position advances only when an item is added, so left-out items make no gaps: without a
  // number, 1558 sits at 0 and 1554 at 1. The values are those switched on in the EV_ITEM case of
  // pb_list_view_appl.
  auto add = [&](std::uint16_t text, std::uintptr_t value) {
    menu_dyn_item_add(kOptionsMenu, at++, dyn_item(text, value, EV_ITEM, 74));
  };
  if (number) add(1556, 9);
  add(1558, 1);
  if (number) {
    add(1555, 5);
    add(1557, 2);
  }
  add(1554, 3);
  // Only for an entry that has both, where the number is shown on request.
  if (number && name) add(1559, 4);
  menu_dyn_open(kOptionsMenu, 1);
}
}  // namespace

std::uint16_t pb_list_view_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      lv = ListViewState{};
      // A start value that is not a call list falls back to the dialled list.
      lv.list = is_list(static_cast<std::uint8_t>(arg(1))) ? static_cast<std::uint8_t>(arg(1)) : PB_MEM_DIALLED;
      list_view_open();
      return APPL_HANDLED;
    case EV_NEXT:
    case EV_PREVIOUS:
      // Stepping is left to the name list, whose EV_LIST_STEPPED then refreshes the view and the
      // position in the title.
      pb_raise(code == EV_NEXT ? EV_LIST_NEXT : EV_LIST_PREVIOUS);
      return APPL_HANDLED;
    case EV_LIST_STEPPED:
      pb_view_update(PB_OK, cur().memory, cur().location);
      list_title_show();
      return code;
    case EV_LIST_FAILED:
      pb_status_note(0, static_cast<std::uint8_t>(arg(0)), lv.list);
      return APPL_CLOSE_BACKSTEP;
    case EV_CALL_KEY:
    case EV_CALL_KEY_2: return APPL_LEAVE_OK;
    case EV_OPTIONS:
      list_options_open();
      return APPL_HANDLED;
    case EV_ITEM:
      // The options menu is put away before the chosen action opens anything of its own.
      menu_deactivate();
      switch (arg(0)) {
        case 1:
          call_time_show();
          break;
        case 2: pb_start(APPL_PB_ADD, kFromListSave); break;
        case 3: pb_start(APPL_PB_ERASE); break;
        case 4: win_show(WIN_DETAIL_NAME, inline_number(cur().number)); break;
        case 5: pb_number_query_open(cur().number, PB_NUMBER_MAX); break;
        case 9: pb_start(APPL_PB_MESSAGE, reinterpret_cast<std::uintptr_t>(cur().number), 3); break;
        default: return code;
      }
      return APPL_HANDLED;
    case APPL_RESUME:
      // The entry just handled may have been the last one. An empty list closes the screen, and
      // otherwise the list is opened anew.
      if (!pb_memory_has_entries(lv.list)) return APPL_CLOSE_DONE;
      list_view_open();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 111: pick an entry into an editor ---

namespace {
// What the caller had open when it asked for a pick.
enum class PickCaller : std::uint8_t { kNone, kQuery, kEditor };

struct PickState {
  // The current entry before the pick. The name list writes through pointers into it while
  // browsing, so the caller's values have to be put back from here.
  PbCurrentEntry kept{};
  NameListDescriptor d{};
  std::array<std::uint8_t, 3> saved{};
  PickCaller caller = PickCaller::kNone;
  bool picked = false;             // the caller's editor is open again with the entry
};
PickState pick;

// The caller's editor or number query opened again, holding the entry picked: the number
// within the query's length, the name within the editor's.
void pick_caller_reopen() {
  switch (pick.caller) {
    case PickCaller::kQuery: {
      query_reopen();
      const QueryDescriptor* q = query_descriptor_get();
      std::uint8_t* text = query_text_get();
      // When the query edits the current entry's number directly, the picked number is already in
      // place and there is nothing to copy.
      if (q == nullptr || text == nullptr || text == reinterpret_cast<std::uint8_t*>(cur().number)) break;
      // Bounded by the caller's own limit: with max_length 3, "12345" is cut to "123", and the
      // terminator is written after it.
      const std::size_t most = std::min<std::size_t>(q->max_length, PB_NUMBER_MAX);
      std::size_t n = 0;
      for (; cur().number[n] != 0 && n < most; ++n) text[n] = static_cast<std::uint8_t>(cur().number[n]);
      text[n] = 0;
      query_cursor_set(static_cast<std::uint16_t>(n));
      pb_raise(QUERY_EVENT_REDRAW);
      break;
    }
    case PickCaller::kEditor:
      editor_reopen(EDITOR_EVENT_COMPLETE);
      // The text is set only if the reopening really left an editor open.
      if (editor_is_open())
        editor_text_set(cur().name, ucs2_strlen(cur().name), static_cast<std::uint16_t>(PB_NAME_CHARS));
      break;
    case PickCaller::kNone: break;
  }
}
}  // namespace

// Lends the caller a list to choose from. A pick reopens the caller's editor with the entry in it;
// the completion of that editor then restores the current entry, is raised again for the caller,
// and ends this screen.
std::uint16_t pb_pick_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      pick = PickState{};
      // Saved before the list is opened, since stepping overwrites the current entry.
      pick.kept = cur();
      // The caller's editor was closed as this screen started; the mode its keys were in
      // tells which it was, the name editor or the number query.
      if (ui_word(PB_WORD_ORDER_MODE) == 1)
        pick.caller = editor_text_get() != nullptr ? PickCaller::kEditor : PickCaller::kNone;
      else
        pick.caller = query_text_get() != nullptr ? PickCaller::kQuery : PickCaller::kNone;
      NameListDescriptor& d = pick.d;
      d = {};
      d.view = 1;
      d.order = 2;
      d.name = cur().name;
      d.number = cur().number;
      d.location = &cur().location;
      d.memory = &cur().memory;
      d.softkeys = 74;
      d.page_rows = 1;
      d.flags = 3;
      d.saved = pick.saved.data();
      editors_close();
      pb_namelist_open(&d, 0, 0, 0);
      // Raised after opening, so that the list steps to an entry.
      pb_raise(EV_NEXT);
      return APPL_HANDLED;
    }
    case EV_LIST_PICKED:
      pb_namelist_close();
      pick_caller_reopen();
      // From here on a completion event is the caller's; before a pick, or with no caller editor,
      // it is passed on.
      pick.picked = pick.caller != PickCaller::kNone;
      return APPL_HANDLED;
    case EDITOR_EVENT_COMPLETE: {
      if (!pick.picked) return code;
      // The caller's editor is done: the caller takes its completion, with the entry in its
      // own buffer and the current entry as it was before the pick.
      const PbCurrentEntry chosen = cur();
      // Restoring would also wipe the picked text when the caller edits the current entry itself.
      // The two tests below detect that by comparing buffers and copy just the edited field back.
      cur() = pick.kept;
      if (pick.caller == PickCaller::kQuery && query_text_get() == reinterpret_cast<std::uint8_t*>(cur().number))
        std::memcpy(cur().number, chosen.number, sizeof cur().number);
      if (pick.caller == PickCaller::kEditor && editor_text_get() == cur().name)
        std::memcpy(cur().name, chosen.name, sizeof cur().name);
      // Raised anew because this screen has consumed the original event and is about to leave.
      pb_raise(code, 1, arg(0));
      return APPL_LEAVE_OK;
    }
    case EV_SELECT:
    case APPL_LEAVE_REQ:
      // Leaving without a completed pick hides the list and puts back the entry the caller had.
      pb_namelist_hide();
      cur() = pick.kept;
      return APPL_LEAVE_OK;
    case EV_LIST_FAILED:
      cur() = pick.kept;
      pb_status_note(0, static_cast<std::uint8_t>(arg(0)), cur().memory);
      return APPL_CLOSE_BACKSTEP;
    case APPL_BACK:
      pb_namelist_hide();
      return APPL_CLOSE_BACKSTEP;
    default: return code;
  }
}

// --- 116: find ---

namespace {
struct FindState {
  NameListDescriptor d{};
  std::array<std::uint8_t, 3> saved{};
  bool editing = false;  // the search text's editor is open
  // Kept apart from the current entry's name, which both the search and the list write to.
  Ucs2Char text[PB_NAME_CHARS] = {};
};
FindState find;

constexpr std::uint16_t kCharsetWord = 181;  // the keypad's character set

void find_descriptor(std::uintptr_t start) {
  NameListDescriptor& d = find.d;
  d = {};
  d.view = 4;
  d.order = 2;
  d.name = cur().name;
  d.number = cur().number;
  d.location = &cur().location;
  d.memory = &cur().memory;
  d.page_rows = PB_PAGE_ROWS;
  d.flags = 3;
  d.close_event = EV_LIST_CLOSE;
  d.saved = find.saved.data();
  const bool fdn = ui_word(PB_WORD_FDN_ONLY) != 0;
  const bool by_setting = ui_word(PB_WORD_VIEW_SETTING) == 1;
  // Four softkey sets, chosen by fixed dialling and the view setting; start values 6 and 8
  // override the choice below.
  d.softkeys = fdn ? (by_setting ? 82 : 72) : (by_setting ? 85 : 71);
  if (start == 6) {
    d.softkeys = 139;
    d.title = 865;
  } else if (start == 8) {
    d.softkeys = 92;
    d.view = 5;
  }
}

// Opens the list at the first name that begins with the text, or at the first name.
std::uint16_t find_list_open(const Ucs2Char* text) {
  // Cleared before the list opens, because pb_find_appl passes the step keys on only when no
  // search text is being edited.
  find.editing = false;
  if (editor_is_open()) editor_close(0);
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
  if (text != nullptr && text[0] != 0) {
    // A hit fills in number and name as well as the place, so the list can open exactly on the
    // entry found.
    const std::uint8_t r = pb_name_search(text, &memory, &location, 1, cur().number, cur().name);
    if (r != PB_OK) {
      pb_status_note(0, r, cur().memory);
      return APPL_CLOSE_BACKSTEP;
    }
    cur().memory = memory;
    cur().location = static_cast<std::uint8_t>(location);
    find.saved = {2, PB_OK, 0};
    pb_namelist_open(&find.d, 4, 0, 0);
    pb_view_update(PB_OK, cur().memory, cur().location);
    return APPL_HANDLED;
  }
  // Fixed-dialling entries count only while PB_WORD_FDN_ONLY is set.
  if (!pb_memory_has_entries(PB_MEM_PHONE) && !pb_memory_has_entries(PB_MEM_SIM) &&
      !(ui_word(PB_WORD_FDN_ONLY) != 0 && pb_memory_has_entries(PB_MEM_FDN))) {
    pb_status_note(0, PB_NONE_USED, PB_MEM_PHONE);
    return APPL_CLOSE_BACKSTEP;
  }
  // Clears the place and the name, so the list is not opened on an entry left from before.
  cur().memory = 0;
  cur().location = 0;
  cur().name[0] = 0;
  find.saved = {};
  pb_namelist_open(&find.d, 4, 0, 0);
  pb_view_update(PB_OK, cur().memory, cur().location);
  return APPL_HANDLED;
}

// Ends the search and puts the character set word back to 1, undoing what entering may have chosen
// for the language.
std::uint16_t find_close() {
  pb_namelist_reset();
  ui_word(kCharsetWord) = 1;
  return APPL_CLOSE_BACKSTEP;
}
}  // namespace

std::uint16_t pb_find_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      if (unavailable()) return refuse(1114);
      find = FindState{};
      const std::uintptr_t start = arg(1);
      find_descriptor(start);
      // Three languages select their own character set; for the others the word stays as it is.
      switch (ui_word(UI_WORD_LANGUAGE)) {
        case 25: ui_word(kCharsetWord) = 4; break;
        case 16: ui_word(kCharsetWord) = 5; break;
        case 48: ui_word(kCharsetWord) = 6; break;
        default: break;
      }
      // Start 1 searches for the current name, while 2 and 10 open the list from its beginning.
      // Other values open an empty editor for the search text.
      if (start == 1 || start == 2 || start == 10) {
        ucs2_strncpy(find.text, cur().name, PB_NAME_CHARS - 1);
        return find_list_open(start == 1 ? find.text : nullptr);
      }
      find.editing = true;
      find.text[0] = 0;
      pb_name_editor_open(find.text, PB_NAME_FIELD);
      return APPL_HANDLED;
    }
    case EDITOR_EVENT_COMPLETE:
    case EV_FIND_SEARCH:
      if (!find.editing) return code;
      return find_list_open(find.text);
    case EV_NEXT:
    case EV_PREVIOUS:
      // While the editor is open a step key skips the search and opens the list at its first name.
      // After that the keys are passed on.
      if (!find.editing) return code;
      find_list_open(nullptr);
      return APPL_HANDLED;
    case EV_FIND_DETAILS:
    case EV_OPTIONS: pb_start(APPL_PB_OPTIONS); return APPL_HANDLED;
    case EV_FIND_TONE: pb_start(APPL_PB_TONE); return APPL_HANDLED;
    case EV_FIND_EDIT: pb_start(APPL_PB_EDIT, 0); return APPL_HANDLED;
    case EV_LIST_STEPPED:
      pb_view_update(PB_OK, cur().memory, cur().location);
      return code;
    case EV_LIST_FAILED:
      pb_status_note(0, static_cast<std::uint8_t>(arg(0)), cur().memory);
      return find_close();
    case APPL_BACK: return find_close();
    case APPL_RESUME:
      if (!pb_memory_has_entries(PB_MEM_PHONE) && !pb_memory_has_entries(PB_MEM_SIM)) return find_close();
      // Only this byte is set again; the other two keep what the list left there.
      find.saved[1] = PB_OK;
      pb_namelist_open(&find.d, 4, 0, 0);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      ui_word(kCharsetWord) = 1;
      return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 117: add an entry ---

namespace {
// 0 means neither field is being typed, and a completion event is then passed on.
std::uint8_t add_stage = 0;  // 1 name, 2 number

// Goes back to the name with both texts kept. The length allowed follows the default memory.
std::uint16_t add_name_again() {
  add_stage = 1;
  pb_name_editor_open(cur().name, pb_name_editor_length(pb_default_memory()));
  return APPL_HANDLED;
}

// Checks what was typed and starts the save screen, either for an entry that already has this name
// or for a new one. Each refusal goes back to the name editor.
std::uint16_t add_check() {
  editors_close();
  add_stage = 0;
  if (!sim_alpha_fits(PB_NAME_FIELD, cur().name, nullptr, nullptr) && !pb_name_blank(cur().name)) {
    pb_write_error_note(PB_NAME_TOO_LONG, PB_MEM_PHONE);
    return add_name_again();
  }
  // A name made only of blanks counts as none, so the next test catches it when the number is
  // missing too.
  if (pb_name_blank(cur().name)) cur().name[0] = 0;
  if (cur().name[0] == 0 && cur().number[0] == 0) {
    pb_note(PB_NOTE_WARNING, 1040);
    return add_name_again();
  }
  // Trimmed before the lookup, so the name compared is the one that will be stored.
  pb_name_trim(cur().name);
  if (cur().name[0] != 0)
    for (std::uint8_t memory : {PB_MEM_PHONE, PB_MEM_SIM}) {
      std::uint16_t location = 0;
      // The phone is searched before the SIM, so a name held in both updates the phone's entry.
      // The existing mode then offers that entry's location and overwrites it without asking.
      if (pb_find_by_name(memory, cur().name, &location) == PB_OK) {
        cur().memory = memory;
        cur().location = static_cast<std::uint8_t>(location);
        pb_start(APPL_PB_SAVE, PB_SAVE_EXISTING);
        return APPL_HANDLED;
      }
    }
  cur().memory = pb_default_memory();
  cur().location = 0;
  pb_start(APPL_PB_SAVE, PB_SAVE_NEW);
  return APPL_HANDLED;
}
}  // namespace

std::uint16_t pb_add_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (fdn_on() && pb_default_memory() == PB_MEM_SIM) return refuse(582);
      if (unavailable()) return refuse(1114);
      if (arg(1) == kFromIdle) {
        // The digits typed in idle become the number.
        std::size_t n = 0;
        // Stops at the number's limit, the end of the idle buffer or its first zero, whichever
        // comes first.
        for (; n < PB_NUMBER_MAX && n < idle_digits.size() && idle_digits[n] != 0; ++n)
          cur().number[n] = static_cast<char>(idle_digits[n]);
        cur().number[n] = 0;
      } else if (arg(1) != kFromListSave) {
        cur().number[0] = 0;
      }
      cur().name[0] = 0;
      return add_name_again();
    case EDITOR_EVENT_COMPLETE:
      if (add_stage == 1) {
        // The stage moves on before the query opens, so the next completion is taken as the
        // number's.
        add_stage = 2;
        pb_number_query_open(cur().number, PB_NUMBER_MAX);
        return APPL_HANDLED;
      }
      if (add_stage == 2) return add_check();
      return code;
    case APPL_RESUME:
      // The reason is what save_write put in arg(0) after a failed write; a back step from the
      // save screen also returns to the name, and other results end the adding.
      if (arg(0) == PB_RESUME_NAME_AGAIN) return add_name_again();
      if (arg(0) == PB_RESUME_NUMBER_AGAIN) {
        add_stage = 2;
        pb_number_query_open(cur().number, PB_NUMBER_MAX);
        return APPL_HANDLED;
      }
      return arg(0) == APPL_RESUME_BACKSTEP ? add_name_again() : APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      add_stage = 0;
      return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 125: the memory to save into ---

namespace {
std::uint16_t memory_chosen(std::uint8_t memory) {
  cur().memory = memory;
  std::uint16_t location = 0;
  // The result is not needed here: the save screen looks for a free location again and shows the
  // note if there is none.
  pb_free_location_first(memory, &location);
  cur().location = static_cast<std::uint8_t>(location);
  pb_start(APPL_PB_SAVE, PB_SAVE_EDITED);
  return APPL_HANDLED;
}
}  // namespace

std::uint16_t pb_memory_choice_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      std::uint16_t l = 0;
      // Only the results matter; the location found is discarded and looked up again in
      // memory_chosen.
      const bool phone_room = pb_free_location_first(PB_MEM_PHONE, &l) == PB_OK;
      const bool sim_room = sim_ready() && pb_free_location_first(PB_MEM_SIM, &l) == PB_OK;
      // The user is asked only when the start argument requests it and both memories have room.
      // Otherwise the default memory is taken.
      if (arg(1) != 0 && phone_room && sim_room) {
        menu_dyn_delete(kMemoryMenu);
        if (!menu_dyn_create(kMemoryMenu, MENU_A_LIST_VIEW, 0, 0, text_ref(1118))) return APPL_CLOSE_BACKSTEP;
        menu_dyn_item_add(kMemoryMenu, 0, dyn_item(1245, 19, EV_ITEM, 75));
        menu_dyn_item_add(kMemoryMenu, 1, dyn_item(1242, 16, EV_ITEM, 75));
        menu_dyn_open(kMemoryMenu, 1);
        return APPL_HANDLED;
      }
      // A SIM that is not ready sends the entry to the phone even when the SIM is the default.
      const bool phone = pb_default_memory() == PB_MEM_PHONE || !sim_ready();
      return memory_chosen(phone ? PB_MEM_PHONE : PB_MEM_SIM);
    }
    case EV_ITEM:
      if (arg(0) != 16 && arg(0) != 19) return code;
      menu_deactivate();
      // 19 is the SIM item and 16 the phone item, as set when the menu was built.
      return memory_chosen(arg(0) == 19 ? PB_MEM_SIM : PB_MEM_PHONE);
    case APPL_RESUME: return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

// --- 172: the personal tone ---

namespace {
// The block returned by tone_list_build. It is owned here until tone_end or pb_apps_reset frees
// it, and null means there is nothing to free.
std::uint8_t* tone_names = nullptr;
// Stops the sound and puts the menu away before the names are freed. Clearing the pointer makes a
// second call harmless for the block.
void tone_end() {
  if (pb_app_hooks().tone_stop) pb_app_hooks().tone_stop();
  menu_deactivate();
  tone_names_free();
  if (tone_names != nullptr) os_mem_free(tone_names);
  tone_names = nullptr;
}
}  // namespace

std::uint16_t pb_tone_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // Puts the entry's tone into PB_WORD_TONE before the list is built.
      pb_tone_read(cur().memory, cur().location);
      tone_names = tone_list_build(TONE_LIST_OPEN | TONE_LIST_ATTR_B | TONE_LIST_ADD_16,
                                   static_cast<std::uint8_t>(PB_WORD_TONE + 9), EV_TONE_CHOSEN);
      return APPL_HANDLED;
    case EV_HIGHLIGHT:
      // Highlighting a tone plays it as a preview, if a player has been hooked in.
      if (pb_app_hooks().tone_play) pb_app_hooks().tone_play(static_cast<std::uint8_t>(arg(0)));
      return APPL_HANDLED;
    case EV_TONE_CHOSEN:
      // The only place where the choice is stored; leaving or stopping ends the list with the old
      // tone kept.
      pb_tone_write(cur().memory, cur().location, static_cast<std::uint8_t>(arg(0)));
      tone_end();
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
    case EV_STOP:
      tone_end();
      return APPL_LEAVE_OK;
    default: return code;
  }
}

// Returns the screens to their start state, hooks included. The tone block is freed directly and
// not through tone_end, so no menu is touched.
void pb_apps_reset() {
  pb_current() = PbCurrentEntry{};
  pb_location_label_clear();
  pb_app_hooks_set({});
  own = OwnState{};
  save = SaveState{};
  erase = EraseState{};
  lv = ListViewState{};
  pick = PickState{};
  find = FindState{};
  add_stage = 0;
  if (tone_names != nullptr) os_mem_free(tone_names);
  tone_names = nullptr;
  pb_entry_screens_reset();
}
