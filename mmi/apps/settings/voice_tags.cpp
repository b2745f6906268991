/*
 * Lets the user dial by a spoken name and record, play, change or delete the voice tags of
 * phonebook entries. Application handlers send numbered requests to a speech engine through a
 * hook, return at once, and go on when the engine's answer arrives as an event. A stored table
 * ties each tag slot to an entry's memory and location; engine tag numbers are the slot plus one.
 * The add and edit screens share one edit state and the helpers for recorded, stored and deleted
 * answers, while dialling keeps its recognised tag separately. Each screen's entry code must run
 * before its answers are handled.
 */
#include "mmi/apps/settings/voice_tags.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteInfo = 2;
constexpr std::uint8_t kNoteListen = 33;
constexpr std::uint8_t kNoteFailed = 36;
constexpr std::uint8_t kNotePlaying = 55;
constexpr int kWordNetworkService = 77;

constexpr std::uint16_t kTextListTitle = 926;
constexpr std::uintptr_t kReasonExit = 3;

VoiceTagHooks g_hooks;
VoiceTagTable g_list_table{};  // application 191's copy

// A phone-heap inline text reference of a UCS-2 text; null when the heap refuses.
std::uint8_t* inline_copy(const Ucs2Char* text, std::size_t length) {
  // A text of 5 characters takes 14 bytes: 10 for the text, 2 for the terminator written below and
  // 2 spare. The block belongs to the caller; for list items vtag_list_build() and
  // dyn_list_release() free it.
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(2 * length + 4));
  if (p == nullptr) return nullptr;
  std::memcpy(p, text, 2 * length);
  p[2 * length] = 0;
  p[2 * length + 1] = 0;
  return text_make_inline(p);
}

// The softkeys of a list item by list mode. This code builds its lists with mode 0, which gives
// 133, and mode 1, which has no case of its own and gets the default 74.
std::uint32_t list_softkeys(std::uint8_t mode) {
  switch (mode) {
    case 0: return 133;
    case 2: return 134;
    case 3: return 135;
    case 4: return 136;
    default: return 74;
  }
}

bool any_used(const VoiceTagTable& table) {
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (vtag_slot_used(table, k)) return true;
  return false;
}

// Shared by both ways out of the tag list: the engine is stopped and the list with its heap texts
// is given back before the leave is granted.
std::uint16_t list_leave() {
  if (g_hooks.engine_request != nullptr) g_hooks.engine_request(true, 0);
  dyn_list_release(VTAG_LIST);
  return APPL_LEAVE_OK;
}

// The note is raised as an event with its kind and text, not shown here. note_remove() takes the
// kind, so a note that must be taken down later needs a kind of its own, as listening and playing
// have.
void note(std::uint8_t kind, std::uint16_t text) {
  ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// Sends a request with the stop flag off. A tag number from 1 to 8 names a tag, 0 starts listening
// or stores a recording depending on the step the screen is in, and 255 plays the last recording.
// Without the hook nothing is sent, and no answer should be expected.
void engine(std::uint8_t x) {
  if (g_hooks.engine_request != nullptr) g_hooks.engine_request(false, x);
}
void engine_stop() {
  if (g_hooks.engine_request != nullptr) g_hooks.engine_request(true, 0);
}

}  // namespace

// A slot counts as used by its memory byte alone; the location byte is not looked at. The slot
// must be below VTAG_SLOTS, as there is no range check here.
bool vtag_slot_used(const VoiceTagTable& table, std::size_t slot) {
  const std::uint8_t memory = table[vtag_ref_at(slot)];
  return memory == VTAG_MEMORY_PHONE || memory == VTAG_MEMORY_SIM;
}

// Returns the first matching slot, or VTAG_SLOTS when there is none, so callers must compare
// before they use it as an index. The used check comes first, so a cleared slot does not match a
// search for memory 0.
std::size_t vtag_slot_find(const VoiceTagTable& table, std::uint8_t memory, std::uint8_t location) {
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (vtag_slot_used(table, k) && table[vtag_ref_at(k)] == memory && table[vtag_ref_at(k) + 1] == location) return k;
  return VTAG_SLOTS;
}

bool vtag_exists(const VoiceTagTable& table, std::uint8_t memory, std::uint8_t location) {
  return vtag_slot_find(table, memory, location) < VTAG_SLOTS;
}

std::size_t vtag_free_slot(const VoiceTagTable& table) {
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (!vtag_slot_used(table, k)) return k;
  return VTAG_SLOTS;
}

// Changes only the caller's copy; the change lasts once vtag_table_write() has stored it. A slot
// of VTAG_SLOTS, the "not found" answer of the searches, is ignored.
void vtag_ref_clear(VoiceTagTable* table, std::size_t slot) {
  if (slot >= VTAG_SLOTS) return;
  (*table)[vtag_ref_at(slot)] = 0;
  (*table)[vtag_ref_at(slot) + 1] = 0;
}

VoiceTagTable vtag_table_read() {
  VoiceTagTable table{};
  // A failed read may have left part of the buffer filled, so the whole table is zeroed and no
  // half-read reference is used.
  if (!ee_var_read(table.data(), table.size(), VTAG_VAR)) table.fill(0);
  return table;
}

bool vtag_table_write(const VoiceTagTable& table) { return ee_var_write(table.data(), table.size(), VTAG_VAR); }

bool vtag_any() {
  const VoiceTagTable table = vtag_table_read();
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (vtag_slot_used(table, k)) return true;
  return false;
}

void voice_tag_hooks_set(const VoiceTagHooks& hooks) { g_hooks = hooks; }

// Frees the items' texts, then the items and the list itself. Does nothing when the list does not
// exist, so the leave paths can call it at any time.
void dyn_list_release(std::uint8_t list) {
  const DynMenuHeader* h = menu_dyn_header(list);
  if (h == nullptr) return;
  // Items are numbered from 1 and go from the last to the first, so a removal does not shift the
  // numbers still to be visited. The text is freed before its item goes, because the item holds
  // the pointer to it.
  for (std::uint8_t n = h->count; n >= 1; --n) {
    DynMenuItem* item = menu_dyn_item_get(list, n);
    if (item != nullptr) os_mem_free(const_cast<std::uint8_t*>(item->data));
    menu_dyn_item_remove(list, n);
  }
  menu_dyn_delete(list);
}

// Fills the list with one item for each used slot whose entry can be read. An existing list is
// emptied but not deleted, so the list screen can rebuild it on return without creating it again.
// Without the entry hook the list stays empty.
void vtag_list_build(const VoiceTagTable& table, std::uint8_t mode) {
  if (const DynMenuHeader* h = menu_dyn_header(VTAG_LIST)) {
    for (std::uint8_t n = h->count; n >= 1; --n) {
      DynMenuItem* item = menu_dyn_item_get(VTAG_LIST, n);
      if (item != nullptr) os_mem_free(const_cast<std::uint8_t*>(item->data));
      menu_dyn_item_remove(VTAG_LIST, n);
    }
  }
  if (g_hooks.entry_read == nullptr) return;
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k) {
    if (!vtag_slot_used(table, k)) continue;
    std::array<char, VTAG_NUMBER_CHARS> number{};
    std::array<Ucs2Char, VTAG_NAME_CHARS> name{};
    if (!g_hooks.entry_read(table[vtag_ref_at(k)], table[vtag_ref_at(k) + 1], number.data(), name.data())) continue;
    // The last element of each buffer is forced to zero, so the length searches below end even if
    // the hook filled the buffer completely.
    number.back() = 0;
    name.back() = 0;
    std::uint8_t* text = nullptr;
    if (name[0] != 0) {
      text = inline_copy(name.data(), ucs2_strlen(name.data()));
    } else {
      // An entry without a name is listed by its number. The cast to an unsigned byte keeps a
      // character above 127 from being sign-extended when it is widened.
      std::array<Ucs2Char, VTAG_NUMBER_CHARS> wide{};
      std::size_t n = 0;
      for (; number[n] != 0; ++n) wide[n] = static_cast<std::uint8_t>(number[n]);
      text = inline_copy(wide.data(), n);
    }
    if (text == nullptr) continue;
    DynMenuItem item{};
    item.data = text;
    // The value is the slot, not the row, because unused and unreadable slots are skipped: with
    // slots 0 and 3 used, rows 1 and 2 carry the values 0 and 3. The item event's handlers take
    // its argument as a slot.
    item.value = k;
    item.icon = MENU_NO_ICON;
    item.event = VTAG_EVENT_ITEM;
    item.softkeys = list_softkeys(mode);
    // The list takes over the text only when the item is added; a refused item's text must be
    // freed here or it would leak.
    if (!menu_dyn_item_add(VTAG_LIST, 0, item)) os_mem_free(text);
  }
}

// Drops the tags of SIM entries when another SIM is in the phone, since their locations would now
// point to other entries. Tags of phone entries stay. When no fingerprint can be had, the table is
// left as it is. The screens call this before they look for tags, as it may remove the last one.
void vtag_sim_check() {
  std::array<std::uint8_t, VTAG_FINGERPRINT_BYTES> fingerprint{};
  if (g_hooks.sim_fingerprint == nullptr || !g_hooks.sim_fingerprint(fingerprint.data())) return;
  VoiceTagTable table = vtag_table_read();
  // The table begins with the fingerprint of the SIM it was last checked against. A new one is
  // stored even when no SIM reference had to go, so the next check with the same SIM ends here.
  if (std::equal(fingerprint.begin(), fingerprint.end(), table.begin())) return;
  std::copy(fingerprint.begin(), fingerprint.end(), table.begin());
  for (std::size_t k = 0; k < VTAG_SLOTS; ++k)
    if (table[vtag_ref_at(k)] == VTAG_MEMORY_SIM) {
      vtag_ref_clear(&table, k);
      engine(static_cast<std::uint8_t>(k + 1));
    }
  vtag_table_write(table);
}

namespace {

constexpr std::uint8_t kNoteError = 0;
constexpr std::uint16_t kTextPlayingName = 1659, kTextNotRecognisedTone = 1665, kTextNotRecognised = 1666,
                        kTextTryAgain = 1667, kTextNoNumber = 1107, kTextUnreadable = 1281;
constexpr std::uint32_t kSoftkeysAgain = 128;
constexpr int kWordRecogniseTone = 135, kWordDialOrigin = 69, kWordNameKnown = 92;
constexpr std::uint16_t kEventTone = 400, kToneNotRecognised = 40, kToneVolume = 241;

struct VoiceDial {
  std::uint8_t tag = 0;  // the recognised tag, 1 to 8
};
// The tag number is kept from recognition to the end of the name's playback, where played() uses
// it and not the number in that later answer.
VoiceDial g_dial;

// The one question the voice screens show at a time.
struct Question {
  bool open = false;
  QueryDescriptor ask{};
  std::array<std::uint8_t, 4> text{};
};
Question g_question;

// The engine's record: its tag number and status; the record is freed here.
struct EngineResult {
  std::uint8_t tag = 0;
  std::uint8_t status = 0xFF;  // no record: a failure
};
// Takes the record over from the event and frees it, so it must be called exactly once for each
// answer, before any early return. A null argument gives tag 0 and status 0xFF, which the callers
// handle as a status they do not expect.
EngineResult engine_result(std::uintptr_t argument) {
  EngineResult r;
  auto* record = reinterpret_cast<std::uint8_t*>(argument);
  if (record == nullptr) return r;
  r.tag = record[1];
  r.status = record[2];
  os_mem_free(record);
  return r;
}

// The descriptor and the text buffer are handed to the query editor by address, so they live in
// g_question and not on the stack. The open flag lets question_close() be called from a leave path
// whether or not a question was shown.
void question(std::uint16_t text, std::uint32_t softkeys = kSoftkeysAgain) {
  g_question.open = true;
  QueryDescriptor& q = g_question.ask;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = softkeys;
  q.prompt = text_ref(text);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g_question.text.fill(0);
  query_open_ex(g_question.text.data(), &q, QUERY_EVENT_COMPLETE);
}

void question_close() {
  if (!g_question.open) return;
  g_question.open = false;
  query_close();
}

std::uint16_t failed() {
  note(kNoteFailed, VTAG_TEXT_FAILED);
  return APPL_BACK;
}

// Handles the end of listening. On success the tag's name is played first, and the dialling waits
// for the playback's answer in played(). The tag's range is checked before it is stored, because
// played() turns it into a table index.
std::uint16_t recognised(const EngineResult& r) {
  note_remove(kNoteListen);
  switch (r.status) {
    case 0:
      if (r.tag < 1 || r.tag > VTAG_SLOTS) return failed();
      g_dial.tag = r.tag;
      note(kNotePlaying, kTextPlayingName);
      engine(r.tag);
      return UI_EVENT_NONE;
    case 9:
    case 17:
      // With this word at 1 the screen ends with a note and a tone instead of asking the user
      // whether to try again.
      if (ui_word(kWordRecogniseTone) == 1) {
        note(kNoteFailed, kTextNotRecognisedTone);
        ui_event_raise(ui_event_word(kEventTone, 2), kToneNotRecognised, kToneVolume);
        return APPL_BACK;
      }
      question(kTextNotRecognised);
      return UI_EVENT_NONE;
    case 10:
      return failed();
    default:
      question(kTextTryAgain);
      return UI_EVENT_NONE;
  }
}

// The entry behind the recognised tag is dialled: its number typed as in idle, its name known.
std::uint16_t played(const EngineResult& r) {
  note_remove(kNotePlaying);
  if (r.status != 0 || g_dial.tag < 1 || g_dial.tag > VTAG_SLOTS) return failed();
  const VoiceTagTable table = vtag_table_read();
  // Tag numbers start at 1 and slots at 0: tag 3 is slot 2. The range check above keeps the
  // subtraction from wrapping at tag 0.
  const std::size_t at = vtag_ref_at(g_dial.tag - 1u);
  char number[VTAG_NUMBER_CHARS] = {};
  Ucs2Char name[VTAG_NAME_CHARS] = {};
  if (!vtag_slot_used(table, g_dial.tag - 1u) || g_hooks.entry_read == nullptr ||
      !g_hooks.entry_read(table[at], table[at + 1], number, name)) {
    note(kNoteInfo, kTextUnreadable);
    return APPL_CLOSE_BACKSTEP;
  }
  number[VTAG_NUMBER_CHARS - 1] = '\0';
  if (number[0] == '\0') {
    note(kNoteError, kTextNoNumber);
    return APPL_LEAVE_OK;
  }
  idle_digits.fill(0);
  std::strncpy(reinterpret_cast<char*>(idle_digits.data()), number, IDLE_DIGITS_MAX);
  // The name as 8-bit text, cut to the buffer; a character beyond 8 bits shows as '?'.
  idle_digits_alt.fill(0);
  // The bound i + 1 stops the loop before the name's last element, so it ends even when the hook
  // left the name without a terminator. A character of 0xE9 is kept, while 0x141 becomes '?'.
  for (std::size_t i = 0; i < IDLE_DIGITS_MAX && i + 1 < VTAG_NAME_CHARS && name[i] != 0; ++i)
    idle_digits_alt[i] = name[i] < 0x100 ? static_cast<std::uint8_t>(name[i]) : '?';
  if (g_hooks.dial_number_set != nullptr) g_hooks.dial_number_set(reinterpret_cast<const char*>(idle_digits.data()));
  // The number, name and both words must be set before the dial event is raised, so that its
  // receiver finds them complete.
  ui_word(kWordDialOrigin) = 3;
  ui_word(kWordNameKnown) = 1;
  ui_event_raise(ui_event_word(VTAG_EVENT_DIAL, 0));
  return APPL_CLOSE_BACKSTEP;
}

}  // namespace

// Runs from listening through recognition and playback to the dial event. Each engine request is
// answered by a later event, so UI_EVENT_NONE here means that the screen stays and waits.
std::uint16_t voice_dial_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (ui_word(kWordNetworkService) == 0) {
        note(kNoteFailed, VTAG_TEXT_NO_SERVICE);
        return APPL_CLOSE_BACKSTEP;
      }
      // The order matters: the SIM check may clear references and store the table, and vtag_any()
      // then reads the stored result.
      vtag_sim_check();
      if (!vtag_any()) {
        note(kNoteInfo, VTAG_TEXT_NO_TAGS);
        return APPL_CLOSE_BACKSTEP;
      }
      g_dial = VoiceDial{};
      note(kNoteListen, VTAG_TEXT_LISTEN);
      engine(0);
      return APPL_HANDLED;
    case VTAG_EVENT_AGAIN:
      question_close();
      note(kNoteListen, VTAG_TEXT_LISTEN);
      engine(0);
      return UI_EVENT_NONE;
    case VTAG_EVENT_RECOGNISED:
      return recognised(engine_result(UiEventArgs.arg[0]));
    case VTAG_EVENT_PLAYED:
      return played(engine_result(UiEventArgs.arg[0]));
    // Value 0 is no error and changes nothing. Value 11 shows the failure text, any other value
    // the one for missing service; both leave the screen.
    case 6845: {
      const std::uint8_t value = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
      if (value == 0) return UI_EVENT_NONE;
      note(kNoteFailed, value == 11 ? VTAG_TEXT_FAILED : VTAG_TEXT_NO_SERVICE);
      return APPL_BACK;
    }
    case APPL_LEAVE_REQ:
      engine_stop();
      question_close();
      note_remove(kNoteListen);
      note_remove(kNotePlaying);
      return APPL_LEAVE_OK;
    case APPL_CONSUMED:
      return APPL_LEAVE_OK;
    // The engine is stopped and both notes are taken down, but the code is passed on so that
    // others can still act on it.
    case 5000:
      engine_stop();
      note_remove(kNoteListen);
      note_remove(kNotePlaying);
      return code;
    default:
      return code;
  }
}

// Shows the tags as a list and starts the tag's own screen for the chosen one. It works on
// g_list_table, the copy the rows were built from, so a row's slot still names the entry the user
// saw.
std::uint16_t voice_tag_list_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      vtag_sim_check();
      g_list_table = vtag_table_read();
      if (!any_used(g_list_table)) {
        note(kNoteInfo, VTAG_TEXT_NO_TAGS);
        return APPL_CLOSE_BACKSTEP;
      }
      if (!menu_dyn_create(VTAG_LIST, 224, 5, 1, text_ref(kTextListTitle))) return APPL_CLOSE_BACKSTEP;
      vtag_list_build(g_list_table, 0);
      menu_dyn_open(VTAG_LIST, 1);
      return APPL_HANDLED;
    case VTAG_EVENT_ITEM: {
      const std::size_t slot = UiEventArgs.arg[0];
      if (slot >= VTAG_SLOTS) return UI_EVENT_NONE;
      // The application's number is the first argument, so voice_tag_handler() finds the memory in
      // arg[1] and the location in arg[2].
      ui_event_raise(ui_event_word(APPL_START, 3), APPL_VOICE_TAG, g_list_table[vtag_ref_at(slot)],
                     g_list_table[vtag_ref_at(slot) + 1]);
      return UI_EVENT_NONE;
    }
    case APPL_RESUME:
      // The started screen may have changed or deleted a tag, so the table is read again and the
      // list rebuilt. The screen leaves when no tag is left or when the reason for the return is
      // an exit.
      if (UiEventArgs.arg[0] != kReasonExit) {
        g_list_table = vtag_table_read();
        if (any_used(g_list_table)) {
          vtag_list_build(g_list_table, 0);
          menu_activate();
          return APPL_HANDLED;
        }
      }
      return list_leave();
    case APPL_LEAVE_REQ:
      return list_leave();
    default:
      return code;
  }
}

namespace {

constexpr std::uint8_t kNoteDone = 3;
constexpr std::uint16_t kTextHasTag = 426, kTextNoFreeTag = 1661, kTextRecord = 1674, kTextChooseReplaced = 1669,
                        kTextPlayback = 1672, kTextUnusable = 1680, kTextUnusableOther = 1681,
                        kTextDeleted = 1677, kTextStored = 1678, kTextChanged = 1655, kTextDeleteAsk = 1670,
                        kTextPlay = 1671, kTextChange = 1654, kTextDelete = 1668;
constexpr std::uint32_t kSoftkeysStart = 129, kSoftkeysReplace = 132;
constexpr std::uint16_t kEventReplace = 6831, kEventPlay = 6832, kEventChange = 6833, kEventDelete = 6834,
                        kEventRecorded = 6838, kEventDeletedInEngine = 6841, kEventStored = 6842,
                        kEventEngineValue = 6846, kEventNoteGone = 5000;
constexpr std::uint8_t kEngineLast = 255;  // play back the last recording
constexpr std::size_t kTitleChars = 16;    // 32 bytes of UCS-2

// Applications 189 and 190: the entry, the table copy, the tag's slot and, for 190, whether a
// change is under way and the option menu's title.
struct TagEdit {
  std::uint8_t memory = 0, location = 0;
  VoiceTagTable table{};
  std::size_t slot = VTAG_SLOTS;
  bool changing = false;
  // Holds up to 16 UCS-2 characters in 32 of its 36 bytes; the zero fill in title_of() terminates
  // the text. It is static because the open menu keeps referring to it.
  alignas(2) std::array<std::uint8_t, 2 * (kTitleChars + 2)> title{};
};
TagEdit g_edit;

// Besides testing, it raises the note when service is missing, so a caller that gets true only has
// to leave.
bool no_service() {
  if (ui_word(kWordNetworkService) != 0) return false;
  note(kNoteFailed, VTAG_TEXT_NO_SERVICE);
  return true;
}

void notes_remove() {
  note_remove(kNotePlaying);
  note_remove(kNoteListen);
}

// The reported tag's slot, or VTAG_SLOTS for a number outside 1 to 8.
std::size_t reported_slot(const EngineResult& r) { return r.tag >= 1 && r.tag <= VTAG_SLOTS ? r.tag - 1u : VTAG_SLOTS; }

// A good recording is played back before it is stored. The playback's end comes as
// VTAG_EVENT_PLAYED, and that case sends the request that stores it. Statuses 18 and 19 offer
// another try, each with its own text.
std::uint16_t recorded(const EngineResult& r) {
  note_remove(kNoteListen);
  switch (r.status) {
    case 0:
      note(kNotePlaying, kTextPlayback);
      engine(kEngineLast);
      return UI_EVENT_NONE;
    case 18:
      question(kTextUnusable);
      return UI_EVENT_NONE;
    case 19:
      question(kTextUnusableOther);
      return UI_EVENT_NONE;
    default:
      return failed();
  }
}

// Success is status 4 here, not 0 as in the other answers. The slot is taken from the tag the
// engine reports, not from g_edit.slot, so the table follows where the engine put the recording.
std::uint16_t stored(const EngineResult& r, std::uint16_t done_text) {
  const std::size_t slot = reported_slot(r);
  if (r.status != 4 || slot >= VTAG_SLOTS) return failed();
  g_edit.table[vtag_ref_at(slot)] = g_edit.memory;
  g_edit.table[vtag_ref_at(slot) + 1] = g_edit.location;
  vtag_table_write(g_edit.table);
  note(kNoteDone, done_text);
  return APPL_BACK;
}

// The reported tag's reference goes from the table; false for a number outside 1 to 8.
bool reference_drop(const EngineResult& r) {
  const std::size_t slot = reported_slot(r);
  if (slot >= VTAG_SLOTS) return false;
  vtag_ref_clear(&g_edit.table, slot);
  vtag_table_write(g_edit.table);
  return true;
}

void recording_start() {
  note(kNoteListen, VTAG_TEXT_LISTEN);
  engine(0);
}

}  // namespace

// Asks for a recording, plays it back, stores it and then ties it to the entry. When no slot is
// free, the user first picks a tag to give up from a list; that deletion's answer ends the screen.
std::uint16_t voice_tag_add_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (no_service()) return APPL_CLOSE_BACKSTEP;
      g_edit = TagEdit{};
      // The start's arguments follow the application's number.
      g_edit.memory = static_cast<std::uint8_t>(UiEventArgs.arg[1]);
      g_edit.location = static_cast<std::uint8_t>(UiEventArgs.arg[2]);
      g_edit.table = vtag_table_read();
      if (vtag_exists(g_edit.table, g_edit.memory, g_edit.location)) {
        note(kNoteInfo, kTextHasTag);
        return APPL_CLOSE_BACKSTEP;
      }
      g_edit.slot = vtag_free_slot(g_edit.table);
      if (g_edit.slot < VTAG_SLOTS) {
        question(kTextRecord, kSoftkeysStart);
      } else {
        note(kNoteFailed, kTextNoFreeTag);
        question(kTextChooseReplaced, kSoftkeysReplace);
      }
      return APPL_HANDLED;
    case kEventReplace: {
      // The question must go before the list opens, and a list left from an earlier choice is
      // released so that its texts do not leak.
      question_close();
      dyn_list_release(VTAG_LIST);
      if (!menu_dyn_create(VTAG_LIST, 224, 5, 1, text_ref(kTextListTitle))) return UI_EVENT_NONE;
      vtag_list_build(g_edit.table, 1);
      const DynMenuItem* first = menu_dyn_item_get(VTAG_LIST, 1);
      if (first != nullptr) menu_dyn_open(VTAG_LIST, static_cast<std::uint16_t>(first->value));
      return UI_EVENT_NONE;
    }
    case VTAG_EVENT_ITEM: {
      const std::size_t slot = UiEventArgs.arg[0];
      if (slot >= VTAG_SLOTS) return UI_EVENT_NONE;
      g_edit.slot = slot;
      engine(static_cast<std::uint8_t>(slot + 1));
      menu_deactivate();
      dyn_list_release(VTAG_LIST);
      return UI_EVENT_NONE;
    }
    case VTAG_EVENT_AGAIN:
      question_close();
      ui_event_raise(ui_event_word(APPL_MODE_OFF_EVENT, 0));
      recording_start();
      return UI_EVENT_NONE;
    case kEventRecorded:
      return recorded(engine_result(UiEventArgs.arg[0]));
    case VTAG_EVENT_PLAYED: {
      const EngineResult r = engine_result(UiEventArgs.arg[0]);
      if (r.status != 0) return failed();
      engine(0);  // store the recording
      return UI_EVENT_NONE;
    }
    case kEventDeletedInEngine: {
      const EngineResult r = engine_result(UiEventArgs.arg[0]);
      // The record is taken before the table is tested, so it is freed even when nothing is
      // dropped. The screen goes back in either case; only the note depends on the reference being
      // removed.
      if (any_used(g_edit.table) && r.status == 0 && reference_drop(r)) note(kNoteDone, kTextDeleted);
      return APPL_BACK;
    }
    case kEventStored:
      return stored(engine_result(UiEventArgs.arg[0]), kTextStored);
    case kEventEngineValue:
      return UiEventArgs.arg[0] != 0 ? failed() : UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      engine_stop();
      question_close();
      notes_remove();
      dyn_list_release(VTAG_LIST);
      // Pairs with the mode-off event raised before a recording. It is raised on each requested
      // leave, also when no recording was started.
      ui_event_raise(ui_event_word(APPL_MODE_ON_EVENT, 0));
      return APPL_LEAVE_OK;
    case APPL_CONSUMED:
      dyn_list_release(VTAG_LIST);
      return APPL_LEAVE_OK;
    case kEventNoteGone:
      engine_stop();
      notes_remove();
      return code;
    default:
      return code;
  }
}

namespace {

// The title, then play, change and delete; the texts are set as the menu opens. The values
// tell the entries apart, so the menu opens at the first one.
constexpr std::uint32_t kOptionSoftkeys = 74;
std::array<MenuEntry, 4> g_tag_options = {{
    {nullptr, 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION},
    {nullptr, 1, MENU_NO_ICON, kEventPlay, kOptionSoftkeys, 0, MENU_NO_ANIMATION},
    {nullptr, 2, MENU_NO_ICON, kEventChange, kOptionSoftkeys, 0, MENU_NO_ANIMATION},
    {nullptr, 3, MENU_NO_ICON, kEventDelete, kOptionSoftkeys, 0, MENU_NO_ANIMATION},
}};
const MenuDescriptor kTagOptions = {g_tag_options.data(), 3, MENU_A_LIST_VIEW, 0, 0, nullptr};

// The option menu's title: the entry's name, or its number when the name is empty.
const std::uint8_t* title_of(const char* number, const Ucs2Char* name) {
  g_edit.title.fill(0);
  std::size_t n = 0;
  if (name[0] != 0) {
    // A name of 20 characters is cut to its first 16. Characters are copied as bytes because the
    // title is a byte array.
    for (; n < kTitleChars && n + 1 < VTAG_NAME_CHARS && name[n] != 0; ++n)
      std::memcpy(g_edit.title.data() + 2 * n, &name[n], sizeof name[n]);
  } else {
    for (; n < kTitleChars && number[n] != '\0'; ++n) {
      const Ucs2Char c = static_cast<std::uint8_t>(number[n]);
      std::memcpy(g_edit.title.data() + 2 * n, &c, sizeof c);
    }
  }
  return text_make_inline(g_edit.title.data());
}

}  // namespace

// Offers play, change and delete for one entry's tag. The engine's answers are the same events for
// playing and changing, so g_edit.changing tells whether a finished playback ends the screen or is
// followed by storing the new recording.
std::uint16_t voice_tag_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      if (no_service()) return APPL_CLOSE_BACKSTEP;
      g_edit = TagEdit{};
      // The start's arguments follow the application's number.
      g_edit.memory = static_cast<std::uint8_t>(UiEventArgs.arg[1]);
      g_edit.location = static_cast<std::uint8_t>(UiEventArgs.arg[2]);
      g_edit.table = vtag_table_read();
      g_edit.slot = vtag_slot_find(g_edit.table, g_edit.memory, g_edit.location);
      char number[VTAG_NUMBER_CHARS] = {};
      Ucs2Char name[VTAG_NAME_CHARS] = {};
      // Without its tag or its entry there is nothing to offer.
      if (g_edit.slot >= VTAG_SLOTS || g_hooks.entry_read == nullptr ||
          !g_hooks.entry_read(g_edit.memory, g_edit.location, number, name)) {
        note(kNoteInfo, kTextUnreadable);
        return APPL_CLOSE_BACKSTEP;
      }
      number[VTAG_NUMBER_CHARS - 1] = '\0';
      name[VTAG_NAME_CHARS - 1] = 0;
      // The entries are shared static data, so their texts have to be set before menu_open() on
      // each entry; the title differs from entry to entry.
      g_tag_options[0].text = title_of(number, name);
      g_tag_options[1].text = text_ref(kTextPlay);
      g_tag_options[2].text = text_ref(kTextChange);
      g_tag_options[3].text = text_ref(kTextDelete);
      menu_open(&kTagOptions, 1, 0xFFFF);
      return APPL_HANDLED;
    }
    case kEventPlay:
    case kEventChange:
    case kEventDelete:
      if (no_service()) return APPL_BACK;
      if (code == kEventPlay) {
        note(kNotePlaying, kTextPlayback);
        g_edit.changing = false;
        engine(static_cast<std::uint8_t>(g_edit.slot + 1));
      } else if (code == kEventChange) {
        question(kTextRecord, kSoftkeysStart);
        g_edit.changing = true;
      } else {
        question(kTextDeleteAsk, kSoftkeysReplace);
      }
      return UI_EVENT_NONE;
    case kEventReplace:  // the deletion confirmed
      question_close();
      engine(static_cast<std::uint8_t>(g_edit.slot + 1));
      return UI_EVENT_NONE;
    case VTAG_EVENT_AGAIN:
      question_close();
      // The old reference is removed and stored before the new recording starts. If the change is
      // broken off after this, the table no longer ties the entry to the tag; stored() writes the
      // reference again on success.
      vtag_ref_clear(&g_edit.table, g_edit.slot);
      vtag_table_write(g_edit.table);
      engine(static_cast<std::uint8_t>(g_edit.slot + 1));
      recording_start();
      return UI_EVENT_NONE;
    case kEventRecorded:
      return recorded(engine_result(UiEventArgs.arg[0]));
    case VTAG_EVENT_PLAYED: {
      // The record is taken before the test of changing, because a plain playback also brings one
      // and it must be freed.
      const EngineResult r = engine_result(UiEventArgs.arg[0]);
      if (!g_edit.changing) return APPL_BACK;
      if (r.status != 0) return failed();
      engine(0);
      return UI_EVENT_NONE;
    }
    case kEventDeletedInEngine: {
      const EngineResult r = engine_result(UiEventArgs.arg[0]);
      if (r.status != 0 || !reference_drop(r)) return failed();
      // During a change the old tag's deletion is just a step: the screen stays for the new
      // recording, without the "deleted" note.
      if (g_edit.changing) return UI_EVENT_NONE;
      note(kNoteDone, kTextDeleted);
      return APPL_BACK;
    }
    case kEventStored:
      return stored(engine_result(UiEventArgs.arg[0]), kTextChanged);
    case kEventEngineValue:
      return UiEventArgs.arg[0] != 0 ? APPL_BACK : UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      engine_stop();
      question_close();
      notes_remove();
      return APPL_LEAVE_OK;
    case APPL_CONSUMED:
      return APPL_LEAVE_OK;
    case kEventNoteGone:
      engine_stop();
      notes_remove();
      return code;
    default:
      return code;
  }
}

// Registers the handlers only. The hooks are set separately by voice_tag_hooks_set(); each use
// tests its hook for null, so the order of the two calls does not matter.
void voice_tags_install() {
  appl_handler_set(APPL_VOICE_DIAL, voice_dial_handler);
  appl_handler_set(APPL_VOICE_TAG_ADD, voice_tag_add_handler);
  appl_handler_set(APPL_VOICE_TAG, voice_tag_handler);
  appl_handler_set(APPL_VOICE_TAG_LIST, voice_tag_list_handler);
}
