// The phonebook's screens: the applications that find, add, save, edit and erase entries,
// show the memory status, the own numbers and the recent-call lists, choose a personal tone,
// the phonebook menu, an entry's options and the speed dials. They share the UI task's
// current-entry buffers, which the store and the name list fill. UI task only.
#pragma once

#include <cstdint>

#include "mmi/apps/phonebook/pb_store.h"

inline constexpr std::uint16_t APPL_PB_OWN_NUMBERS = 3, APPL_PB_MEMORY_STATUS = 4, APPL_PB_SEARCH_FIELD = 5,
                               APPL_PB_SAVE = 6, APPL_PB_ERASE = 106, APPL_PB_EDIT = 109, APPL_PB_LIST_VIEW = 110,
                               APPL_PB_PICK = 111, APPL_PB_SAVE_CHANGES = 114, APPL_PB_FIND = 116,
                               APPL_PB_ADD = 117, APPL_PB_MENU = 118, APPL_PB_OPTIONS = 119,
                               APPL_PB_SUBMENU = 120, APPL_PB_SPEED_DIALS = 123, APPL_PB_PICK_ACTION = 124,
                               APPL_PB_MEMORY_CHOICE = 125, APPL_PB_TONE = 172;
// Screens of other modules the phonebook starts.
inline constexpr std::uint16_t APPL_PB_COPY = 88, APPL_PB_MESSAGE = 32, APPL_PB_CARD = 33, APPL_PB_CODE_CHECK = 67;

// The save screen's modes (application 6's first argument).
inline constexpr std::uintptr_t PB_SAVE_EXISTING = 0, PB_SAVE_NEW = 1, PB_SAVE_EDITED = 2, PB_SAVE_REPLACE = 3;
// Resume reasons a failed save leaves its parent: edit the name again, or the number.
inline constexpr std::uintptr_t PB_RESUME_NAME_AGAIN = 5, PB_RESUME_NUMBER_AGAIN = 6;

// UI words the screens read.
inline constexpr int PB_WORD_SIM_DEFAULT = 14, PB_WORD_STATE = 63, PB_WORD_UNAVAILABLE = 96;

// Note kinds.
inline constexpr std::uint8_t PB_NOTE_ERROR = 0, PB_NOTE_WARNING = 2, PB_NOTE_INFO = 3, PB_NOTE_LIST = 5,
                              PB_NOTE_PLAIN = 30, PB_NOTE_SAVED = 37, PB_NOTE_DONE = 70;

// The UI task's current entry: filled by the phonebook, read by the dialler, the messages
// and the call lists.
struct PbCurrentEntry {
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  std::uint8_t memory = PB_MEM_PHONE;
  std::uint8_t location = 0;
};
PbCurrentEntry& pb_current();

// What the screens ask of modules outside the phonebook; unset entries do nothing.
struct PbAppHooks {
  void (*tone_play)(std::uint8_t tone) = nullptr;
  void (*tone_stop)() = nullptr;
  // The MMI applications' menu availability (the settings' words).
  void (*menu_availability_update)() = nullptr;
};
void pb_app_hooks_set(const PbAppHooks& hooks);
const PbAppHooks& pb_app_hooks();

// Shared operations.
void pb_post_refresh();
std::uint8_t pb_default_memory();
// The location without a leading '0' or blank, into out (4 characters).
void pb_location_text(std::uint16_t location, char out[4]);
// The location label shown with an entry (4 characters).
void pb_location_label(std::uint8_t memory, std::uint16_t location, char out[4]);
// After a name-list step: the search goes on from the entry shown, its location label and the
// status area's memory mark are set; a failed step shows its status note.
void pb_view_update(std::uint8_t status, std::uint8_t memory, std::uint16_t location);
const char* pb_location_label_shown();
void pb_location_label_clear();
void pb_status_note(std::uint8_t kind, std::uint8_t status, std::uint8_t memory);
void pb_status_note_current(std::uint8_t status);
void pb_write_error_note(std::uint8_t status, std::uint8_t memory);
void pb_missed_count_note(std::uint8_t count);
void pb_memory_status_show(std::uint8_t memory);
std::uint8_t pb_own_number_check(const char* number, const Ucs2Char* name);
bool pb_name_blank(const Ucs2Char* name);
void pb_name_trim(Ucs2Char* name);
void pb_sim_tones_reset();
bool pb_missed_pending();
// The SIM's operator that keeps own numbers from being added (IMSI country code 234 or 235
// with network code 33 or 88).
bool pb_imsi_operator_a();
// A note of a text id, or of a text formatted with one number or string.
void pb_note(std::uint8_t kind, std::uint16_t text);
void pb_note_number(std::uint8_t kind, std::uint16_t text, std::uint32_t number);
void pb_note_numbers(std::uint8_t kind, std::uint16_t text, std::uint32_t first, std::uint32_t second);
// The name editor (completion 1400) and the number query (completion 1400) over a buffer.
void pb_name_editor_open(Ucs2Char* name, std::uint16_t max_chars);
void pb_number_query_open(char* number, std::uint16_t max_chars, const std::uint8_t* prompt = nullptr);
// The editor's length for a name in the memory: the SIM's name length (16 at most), else 16.
std::uint16_t pb_name_editor_length(std::uint8_t memory);
// The phonebook's raise and application start.
void pb_raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0,
              std::uintptr_t c = 0);
void pb_start(std::uint16_t application, std::uintptr_t a = 0, std::uintptr_t b = 0);

// The handlers.
std::uint16_t pb_own_numbers_appl(std::uint16_t code);
std::uint16_t pb_memory_status_appl(std::uint16_t code);
std::uint16_t pb_search_field_appl(std::uint16_t code);
std::uint16_t pb_save_appl(std::uint16_t code);
std::uint16_t pb_erase_appl(std::uint16_t code);
std::uint16_t pb_list_view_appl(std::uint16_t code);
std::uint16_t pb_pick_appl(std::uint16_t code);
std::uint16_t pb_find_appl(std::uint16_t code);
std::uint16_t pb_add_appl(std::uint16_t code);
std::uint16_t pb_memory_choice_appl(std::uint16_t code);
std::uint16_t pb_tone_appl(std::uint16_t code);
std::uint16_t pb_edit_appl(std::uint16_t code);
std::uint16_t pb_save_changes_appl(std::uint16_t code);
std::uint16_t pb_menu_appl(std::uint16_t code);
std::uint16_t pb_options_appl(std::uint16_t code);
std::uint16_t pb_submenu_appl(std::uint16_t code);
std::uint16_t pb_speed_dials_appl(std::uint16_t code);
std::uint16_t pb_pick_action_appl(std::uint16_t code);

// What the screens show, for the tests: the text of the open query or the name being edited,
// the speed-dial key shown, the location the save screen offers.
std::uint8_t pb_speed_dials_key();
std::uint16_t pb_save_location();
// Start-up: the handlers into the application table.
void phonebook_apps_install();
// Tests: every screen's state forgotten (the current entry and hooks too).
void pb_apps_reset();
void pb_entry_screens_reset();
