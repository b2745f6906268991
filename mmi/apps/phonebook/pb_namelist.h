// The name list: the phonebook's browsing view, stage 8 of the UI task's event chain. The
// current entry (or a page of up to three names in name order) moved with the scroll keys,
// searched by a typed letter, shown while an application or a number query waits for a pick.
// UI task only.
#pragma once

#include <array>
#include <cstdint>

#include "mmi/apps/phonebook/pb_store.h"

struct QueryDescriptor;

inline constexpr std::uint8_t PB_PAGE_ROWS = 3;
inline constexpr std::uint16_t PB_TEXT_LIST_TITLE = 894;
inline constexpr int PB_WORD_SEARCH = 92, PB_WORD_VIEW_SETTING = 20;

// Given by the opener and kept by pointer while the list is open.
struct NameListDescriptor {
  std::uint8_t view = 1;     // 1 name or number, 2 a page of names, 3 name and number, 4 the user's
                             // setting, 5 name with number and tone
  std::uint8_t order = 1;    // 1 one entry at a time, 2 pages in name order
  Ucs2Char* name = nullptr;  // PB_NAME_CHARS
  char* number = nullptr;    // PB_NUMBER_CHARS
  std::uint8_t* location = nullptr;
  std::uint8_t* memory = nullptr;
  std::uint8_t softkeys = 0;
  std::uint8_t start_row = 0;
  std::uint8_t page_rows = PB_PAGE_ROWS;
  std::uint8_t flags = 0;  // bit 0: a typed key ends the search; bit 1: typed letters search
  std::uint16_t fail_event = 220;
  std::uint8_t* saved = nullptr;  // {order, last result, row}, kept over closings
  std::uint16_t close_event = 0;
  std::uint16_t title = 0;
};

struct NameListRow {
  Ucs2Char name[PB_NAME_CHARS] = {};
  char number[PB_NUMBER_CHARS] = {};
  bool rtl = false;
  std::uint16_t location = 0;
  std::uint8_t memory = 0;
};

// Hooks to the phonebook application and the framework; unset ones do nothing.
struct NameListHooks {
  void (*post_refresh)() = nullptr;  // the application's view update
  void (*editor_close)() = nullptr;  // the editor or query the list was opened from
  void (*softkeys_show)(std::uint8_t set) = nullptr;
  void (*status_mode_set)(std::uint16_t mode) = nullptr;
};
void pb_namelist_hooks_set(const NameListHooks& hooks);

void pb_namelist_open(NameListDescriptor* descriptor, std::uint8_t start_kind, std::uint16_t closing_event,
                      std::uint8_t editor_kind);
void pb_namelist_close();
void pb_namelist_reset();
void pb_namelist_hide();
void pb_namelist_suspend();
void pb_namelist_resume();
bool pb_namelist_paging();
bool pb_namelist_is_open();

// A number query with the list attached (completion 1400; the list's closing event 616): the
// scroll keys on the query's empty text open the list on the descriptor, whose number buffer
// is the query's (PB_NUMBER_CHARS). In the list 614 takes the entry's number back into the
// query and 615 an empty one. The query and the descriptor are the caller's while attached.
void pb_namelist_query_open(std::uint8_t* number, const QueryDescriptor* query, NameListDescriptor* descriptor,
                            bool first_kind);
// From the editor and query stages, for 870 and 871: true when an attached list took the
// event (the stage then consumes it).
bool pb_namelist_scroll(std::uint16_t event);
// The number queries of other applications (the chat's partner): one name at a time in name
// order over the list's own entry buffers, Select (614) and Back (615).
void pb_namelist_number_query_open(std::uint8_t* number, const QueryDescriptor* query);
bool pb_namelist_attached();
// The recipients of a message to many: a page of names over the current entry, Select (840)
// closes it and raises the completion with the entry's number in `number` (PB_NUMBER_CHARS).
// The sender's hook; false when nothing can be listed.
bool pb_namelist_pick_open(char* number, std::uint8_t start_kind, std::uint16_t completion);
// The stage: 220 for an event it takes, else the code unchanged.
std::uint16_t pb_namelist_event(std::uint16_t code);

// The page as loaded, for the drawing and the tests.
std::uint8_t pb_namelist_rows_filled();
std::uint8_t pb_namelist_current_row();
const NameListRow& pb_namelist_row(std::uint8_t row);
// Tests: closed and forgotten.
void pb_namelist_state_reset();
