/*
 * Turns key, menu and counter events into the stopwatch's displays and questions, through three
 * application handlers that share one state block, s. A handler answers APPL_HANDLED, a closing or
 * leaving answer, or the unchanged code for an event it does not take. The time screen is text
 * composed into a fixed buffer that a query shows; later changes rewrite the buffer and raise a
 * redraw. UI word 63 records which view or question is up, and completion events are interpreted
 * by it, so it is set before a question opens. stopwatch_apps_install must run first, since it
 * fills the menu tables and registers the handlers.
 */
#include "mmi/apps/clock/stopwatch_apps.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kNoteInfo = 3, kNoteEmpty = 7, kNoteDeleted = 70;
constexpr std::uint16_t kTextSaved = 1583, kTextAllCleared = 1572, kTextDeleted = 1582, kTextSavedTimes = 1585,
                        kTextForDeleting = 423;
constexpr std::uint16_t kTextSplitTiming = 1573, kTextLapTiming = 1574, kTextContinue = 1575, kTextSave = 1576,
                        kTextReset = 1577, kTextDelete = 1578, kTextDeleteAll = 1579, kTextAskOverwrite = 1580,
                        kTextAskSure = 1581;
constexpr std::uint16_t EV_KEY_NEXT = 870, EV_KEY_PREVIOUS = 871, EV_SELECT = 840, EV_BACK = 1515,
                        EV_SAVED_ITEM = 6320;
constexpr std::uint16_t kTextHeader = 1571, kTextStopwatch = 1570;
constexpr std::uint8_t kCounterReset = 0, kCounterStopped = 1, kCounterRunning = 2;
constexpr std::uintptr_t kOutputOff = 26;
// Room for the time line and the list together. screen_compose cuts longer text off at 127
// characters plus the terminator.
constexpr std::size_t kScreenBytes = 128;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }
// The running stopwatch's own softkeys (set 1) name nothing: its menus bring Select and Back.
MenuEntry entry(std::uint16_t text, std::uintptr_t value, std::uint16_t event) {
  return {text_ref(text), value, MENU_NO_ICON, event, 74, 0, MENU_NO_ANIMATION};
}
// Menu entries count from 1 and the mask from bit 0, so entry 3 gives 1 << 2 = 4.
constexpr std::uint16_t bit(int entry) { return static_cast<std::uint16_t>(1u << (entry - 1)); }

// Element 0 is the menu's title, which is why the array has one element more than the count of 4
// in the descriptor.
std::array<MenuEntry, 5> start_items;
const MenuDescriptor start_menu = {start_items.data(), 4, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 6> options_items;
const MenuDescriptor options_menu = {options_items.data(), 5, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, STOPWATCH_RECORDS + 1> saved_items;
// Not const like the two fixed menus, because saved_list_build sets the count each time it builds
// the list.
MenuDescriptor saved_menu = {saved_items.data(), 0, MENU_A_LIST_VIEW, 0, 0, nullptr};
using NameRef = std::array<Ucs2Char, STOPWATCH_NAME_CHARS + 2>;

// State shared by the three applications. Queries, the editor, the menu and the header item are
// given pointers into this block, so it has to outlive the call that opens them; a local buffer
// would not do.
struct Screens {
  std::array<char, kScreenBytes> text{};
  // One descriptor serves the running time, the confirmations and the viewed saved time in turn.
  // Each opening resets it first, so flags or a prompt from the previous use do not carry over.
  QueryDescriptor query{};
  std::array<char, 2> confirm{};
  std::uint8_t softkeys = SW_KEYS_READY;
  std::uint8_t remembered_mode = STOPWATCH_MODE_NONE;
  std::unique_ptr<StopwatchMeasurement> aside;  // the current one while a saved one is viewed
  std::array<Ucs2Char, STOPWATCH_NAME_CHARS + 1> name{};
  EditorDescriptor editor{};
  // One 18-unit text reference per listed record: the mark in unit 0, up to 16 characters, then a
  // zero. Menu entries and the header point into it, so building the list again changes what they
  // refer to.
  std::array<NameRef, STOPWATCH_RECORDS> saved_names{};
  // Maps a list position to its record number. With records 0 and 2 in use it holds 0, 2, and
  // saved_count is 2.
  std::array<std::uint8_t, STOPWATCH_RECORDS> saved_records{};
  std::uint8_t saved_count = 0;
  std::uint8_t highlighted = 0;  // the record
  bool for_deleting = false;
  // True while s.query describes the time query that screen_show opened. It is cleared when a
  // confirmation, the start menu or leaving takes over, so that the next screen_show opens the
  // query anew.
  bool shown = false;
};
Screens s;

const ClockHooks& hooks() { return clock_hooks(); }
void command(std::uint8_t c) {
  if (hooks().stopwatch_command) hooks().stopwatch_command(c);
}
// Without a state hook the counter counts as reset, so nothing is continued from it.
std::uint8_t counter_state() { return hooks().stopwatch_state ? hooks().stopwatch_state() : kCounterReset; }

void header_show(const std::uint8_t* ref) {
  if (hooks().status_item_show) hooks().status_item_show(STATUS_ITEM_SW_HEADER, reinterpret_cast<std::uintptr_t>(ref));
}
void header_clear() {
  if (hooks().status_item_remove) hooks().status_item_remove(STATUS_ITEM_SW_HEADER);
}

// The set is kept in s as well, because screen_show copies it into the descriptor when it opens
// the query. EV_SW_RUN, for example, therefore picks the keys before it shows the screen.
void softkeys_set(std::uint8_t set) {
  s.softkeys = set;
  // The open time query shows its descriptor's set at every redraw: it changes there too.
  if (s.shown && query_is_open() && query_descriptor_get() == &s.query) s.query.softkeys_empty = set;
  ui_services().softkey_set_show(set);
}

// The query's text: the running (or total) time, then the recorded times.
void screen_compose() {
  // "h:mm:ss.hh" needs 10 characters and the terminator.
  char time[16];
  if (stopwatch_running())
    stopwatch_format(stopwatch_running_time(), false, time, sizeof time);
  else
    stopwatch_time_text(time, sizeof time, true, 0);
  // With 1234 recorded as the first time and the counter at 1299 this gives "0:00:12.9" and an
  // alternating digit, then " 1. 0:00:12.34" on the next line.
  std::snprintf(s.text.data(), s.text.size(), "%s\n%s", time, stopwatch_list_text().c_str());
}

void screen_show() {
  screen_compose();
  // Both tests are needed. An open query may be a confirmation or a saved view, and s.shown stays
  // set when the time query is suspended or closed from elsewhere.
  if (!s.shown || !query_is_open()) {
    QueryDescriptor& q = s.query;
    q = {};
    q.max_length = QUERY_VIEW_LINES;
    q.window = WIN_QUERY_NUMBER;
    q.accept_event = EV_SELECT;
    q.softkeys_empty = s.softkeys;
    query_open_ex(reinterpret_cast<std::uint8_t*>(s.text.data()), &q, QUERY_EVENT_COMPLETE);
    header_show(text_ref(kTextHeader));
    s.shown = true;
  } else {
    // The query was opened on s.text, which screen_compose has just rewritten, so a redraw is
    // enough and nothing is reopened.
    raise(QUERY_EVENT_REDRAW);
  }
  ui_word(UI_WORD_SW_STATE) = SW_RUNNING_VIEW;
}

// The counter's refresh runs on while an overlay (an incoming call) has the screen and the
// query is suspended: the screen is drawn again only while the stopwatch is current, else it
// would open its query over the other application.
void redraw() {
  if (s.shown && ui_word(UI_WORD_SW_STATE) == SW_RUNNING_VIEW && ui_word(UI_WORD_APPLICATION) == APPL_STOPWATCH)
    screen_show();
}

// Accepting the question brings the event given as completion. Callers that use
// QUERY_EVENT_COMPLETE share it between several questions, so they set the state word first to
// tell the answers apart. Because s.query is taken over here, s.shown is cleared.
void confirm_open(std::uint16_t text, std::uint16_t completion) {
  QueryDescriptor& q = s.query;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  q.accept_event = EV_SELECT;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = 74;
  q.prompt = text_ref(text);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  s.confirm.fill(0);
  s.shown = false;
  query_open_ex(reinterpret_cast<std::uint8_t*>(s.confirm.data()), &q, completion);
}

// Laps are full at 19, not 20, because the stop itself records one more lap and needs the last
// place. Splits can use all 20.
std::uint8_t running_keys() {
  const StopwatchMeasurement& m = stopwatch_current();
  if (stopwatch_mode() == STOPWATCH_MODE_LAP) return m.count >= STOPWATCH_LAPS_MAX ? SW_KEYS_FULL : SW_KEYS_LAP;
  return m.count >= STOPWATCH_TIMES_MAX ? SW_KEYS_FULL : SW_KEYS_SPLIT;
}

void start_menu_open() {
  s.shown = false;
  // Split, lap and saved times are offered at all times, which makes the mask 1 + 2 + 8 = 11.
  // Continue (bit 4) joins it, giving 15, once there is a recorded time or a total to go back to.
  std::uint16_t mask = bit(1) | bit(2) | bit(4);
  if (stopwatch_current().count > 0 || stopwatch_current().total > 0) mask |= bit(3);
  menu_open(&start_menu, 1, mask);
}

std::uint16_t mode_begin(std::uint8_t mode, std::uint16_t event) {
  // The question depends on recorded times only; a measurement with just a total is replaced
  // directly. SW_RESTART in the state word skips the question. Until then nothing is cleared and
  // the mode stays as it was.
  if (stopwatch_current().count > 0 && ui_word(UI_WORD_SW_STATE) != SW_RESTART) {
    ui_word(UI_WORD_SW_STATE) = SW_CONFIRM_MODE;
    confirm_open(kTextAskSure, event);
    return APPL_HANDLED;
  }
  if (query_is_open()) query_close();
  // Has to come before screen_show, which composes its text from the fresh measurement.
  stopwatch_mode_start(mode);
  s.remembered_mode = mode;
  softkeys_set(SW_KEYS_READY);
  s.shown = false;
  screen_show();
  return APPL_HANDLED;
}

// Leaving: the counter goes on unless it stopped; a saved measurement viewed gives way.
void leave() {
  command(STOPWATCH_KEY_DISARM);
  // Only the refresh stops here. While the counter runs, APPL_ENTER or APPL_RESUME starts the
  // timer again.
  if (hooks().timer_stop) hooks().timer_stop(TIMER_STOPWATCH);
  if (s.aside) {
    stopwatch_current_set(*s.aside);
    s.aside.reset();
  }
  // The output is switched off only when the counter is not running, since a running watch goes on
  // counting behind other screens.
  if (counter_state() != kCounterRunning) clock_post(EV_STOPWATCH_OUTPUT, 1, kOutputOff);
  header_clear();
  s.shown = false;
}

// A saved measurement's header: its name as listed, or the list's title.
const std::uint8_t* saved_header(std::uint8_t record) {
  for (std::uint8_t i = 0; i < s.saved_count; ++i)
    if (s.saved_records[i] == record && s.saved_names[i][1] != 0)
      return reinterpret_cast<const std::uint8_t*>(s.saved_names[i].data());
  return text_ref(kTextSavedTimes);
}

// Packs the usable records to the front of the list; one that cannot be read, has no name or has a
// zero total is passed over. Each menu entry carries the record number as its value, not its
// position, so selecting the second entry of records 0 and 2 delivers 2.
void saved_list_build() {
  s.saved_count = 0;
  for (std::uint8_t n = 0; n < STOPWATCH_RECORDS; ++n) {
    auto m = stopwatch_record_read(n);
    if (!m || m->name[0] == 0 || m->total == 0) continue;
    NameRef& ref = s.saved_names[s.saved_count];
    ref = {};
    auto* b = reinterpret_cast<std::uint8_t*>(ref.data());
    // Written as single bytes so that the mark comes first in memory whatever the byte order of a
    // 16-bit unit.
    b[0] = kTextRefMark;
    b[1] = kTextRefInline;
    // The reference was zeroed above, so even a name of 16 characters, in units 1 to 16, is ended
    // by unit 17.
    for (std::size_t i = 0; i < STOPWATCH_NAME_CHARS && m->name[i] != 0; ++i) ref[i + 1] = m->name[i];
    s.saved_records[s.saved_count] = n;
    saved_items[s.saved_count + 1u] = {reinterpret_cast<const std::uint8_t*>(ref.data()), n, MENU_NO_ICON,
                                       MENU_EVENT_SELECTED, 94, 0, MENU_NO_ANIMATION};
    ++s.saved_count;
  }
  saved_items[0] = entry(s.for_deleting ? kTextForDeleting : kTextSavedTimes, 0, MENU_EVENT_NONE);
  saved_menu.count = s.saved_count;
}

bool any_saved() {
  for (std::uint8_t n = 0; n < STOPWATCH_RECORDS; ++n)
    if (auto m = stopwatch_record_read(n); m && m->name[0] != 0) return true;
  return false;
}

// Clears first and then looks for what is left, so deleting the last named record gives the "all
// cleared" note instead of the ordinary one.
void record_delete(std::uint8_t n) {
  stopwatch_record_clear(n);
  if (any_saved())
    clock_note(kNoteDeleted, kTextDeleted);
  else
    clock_note(kNoteEmpty, kTextAllCleared);
}

}  // namespace

const char* stopwatch_screen_text() { return s.text.data(); }
std::uint8_t stopwatch_softkeys() { return s.softkeys; }
std::uint16_t* stopwatch_name_text() { return s.name.data(); }
std::uint8_t stopwatch_saved_count() { return s.saved_count; }
std::uint8_t stopwatch_saved_record(std::uint8_t entry) {
  // Positions start at 1. For one outside the list the answer is 10, which no record has, as they
  // run from 0 to 9.
  return entry >= 1 && entry <= s.saved_count ? s.saved_records[entry - 1u] : STOPWATCH_RECORDS;
}

// Handles the running stopwatch. Key and menu events act on the timing first and then show the
// screen, because screen_compose reads the measurement as it stands at that moment.
std::uint16_t stopwatch_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_RESUME:
      // Coming back from the saved times: the user's own measurement must be in place before its
      // count decides the softkeys or the Continue entry below.
      if (s.aside) {
        stopwatch_current_set(*s.aside);
        s.aside.reset();
      }
      if (stopwatch_running()) {
        // Still counting from before: the screen follows it again.
        softkeys_set(running_keys());
        // Makes screen_show open a new query, header included, instead of redrawing an earlier
        // one.
        s.shown = false;
        screen_show();
        if (hooks().timer_start) hooks().timer_start(TIMER_STOPWATCH, STOPWATCH_REFRESH_TICKS);
        return APPL_HANDLED;
      }
      // A value left by the options, such as SW_RESTART, would otherwise let mode_begin skip its
      // question.
      ui_word(UI_WORD_SW_STATE) = 0;
      start_menu_open();
      return APPL_HANDLED;
    case EV_SW_SPLIT_TIMING:
      return mode_begin(STOPWATCH_MODE_SPLIT, code);
    case EV_SW_LAP_TIMING:
      return mode_begin(STOPWATCH_MODE_LAP, code);
    // Also reached from Continue and from a counter that reports itself running. The keys are
    // chosen from the present count, so a full list gets no Split or Lap key.
    case EV_SW_RUN:
      softkeys_set(running_keys());
      command(STOPWATCH_KEY_ARM);
      stopwatch_run();
      screen_show();
      return APPL_HANDLED;
    case EV_SW_SPLIT:
      if (stopwatch_split()) screen_show();
      // Tested after the split, so the twentieth time already changes the keys. A refused split
      // leaves the count at 20 and ends up here too.
      if (stopwatch_current().count >= STOPWATCH_TIMES_MAX) softkeys_set(SW_KEYS_FULL);
      return APPL_HANDLED;
    case EV_SW_LAP:
      if (stopwatch_lap()) screen_show();
      if (stopwatch_current().count >= STOPWATCH_LAPS_MAX) softkeys_set(SW_KEYS_FULL);
      return APPL_HANDLED;
    case EV_SW_STOP:
      // Stopping comes first: screen_compose then takes the exact total instead of the running
      // time with its alternating digit.
      stopwatch_stop();
      softkeys_set(SW_KEYS_STOPPED);
      screen_show();
      return APPL_HANDLED;
    case EV_STOPWATCH_STATE:
      switch (counter_state()) {
        // A counter back at zero affects the modes differently. Lap timing keeps its recorded laps
        // and is shown as stopped; otherwise the measurement is replaced by an empty one without a
        // mode.
        case kCounterReset:
          if (stopwatch_mode() == STOPWATCH_MODE_LAP) {
            if (stopwatch_running()) stopwatch_stop();
            softkeys_set(SW_KEYS_STOPPED);
          } else {
            stopwatch_mode_start(STOPWATCH_MODE_NONE);
            softkeys_set(SW_KEYS_READY);
          }
          screen_show();
          break;
        case kCounterRunning:
          raise(EV_SW_RUN);
          break;
        default:
          if (stopwatch_running()) stopwatch_stop();  // stopped by its key, or at its maximum
          softkeys_set(SW_KEYS_STOPPED);
          screen_show();
          break;
      }
      return APPL_HANDLED;
    case EV_SW_CONTINUE:
      // Running on needs a counter that is stopped, not reset or at its maximum, and a free place
      // for another time. Nineteen laps plus the one taken at the stop make 20, so such a
      // measurement is only shown again.
      if (counter_state() == kCounterStopped && stopwatch_current().count < STOPWATCH_TIMES_MAX) {
        raise(EV_SW_RUN);
      } else {
        raise(EV_SW_SHOW_MODE);
      }
      return APPL_HANDLED;
    case EV_SW_SHOW_MODE:
      softkeys_set(SW_KEYS_STOPPED);
      screen_show();
      return APPL_HANDLED;
    case EV_SW_SAVED:
      // Copied before the saved times open, because viewing one there replaces the current
      // measurement.
      s.aside = std::make_unique<StopwatchMeasurement>(stopwatch_current());
      raise(APPL_START, 1, APPL_STOPWATCH_SAVED);
      return APPL_HANDLED;
    case EV_SW_SAVE:
      raise(APPL_START, 1, APPL_STOPWATCH_OPTIONS);
      return APPL_HANDLED;
    case EV_KEY_NEXT:
    case EV_KEY_PREVIOUS:
      // With fewer than four times there is no scrolling, and the key goes back as not handled.
      if (stopwatch_current().count < 4) return code;
      stopwatch_scroll(code == EV_KEY_NEXT ? 1 : -1);
      screen_show();
      return APPL_HANDLED;
    case EV_BACK:
      // From the list or a confirmation: the options.
      if (query_is_open()) query_close();
      command(STOPWATCH_KEY_DISARM);
      // An unanswered question is dropped, so its state does not outlast it.
      if (ui_word(UI_WORD_SW_STATE) == SW_CONFIRM_MODE) ui_word(UI_WORD_SW_STATE) = 0;
      start_menu_open();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      leave();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      leave();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t stopwatch_options_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_RESUME:
      menu_open(&options_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case EV_SW_NAME:
      ui_word(UI_WORD_SW_STATE) = SW_NAMING;
      // The editor works directly on this buffer, so the previous name has to be wiped first.
      s.name.fill(0);
      s.editor = {};
      s.editor.max_length = STOPWATCH_NAME_CHARS;
      s.editor.window = WIN_QUERY_NAME;
      s.editor.accept_event = EV_SELECT;
      s.editor.flags7 = EDITOR_F7_CLOSE_WINDOW;
      s.editor.softkeys_empty = 74;
      editor_open_ex(s.name.data(), &s.editor, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    case EV_SW_RESET:
      ui_word(UI_WORD_SW_STATE) = SW_RESTART;
      confirm_open(kTextAskSure, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    case EV_SW_DELETE:
      // Set before the saved times start; there it chooses the list's title and makes a selection
      // delete instead of view.
      s.for_deleting = true;
      raise(APPL_START, 1, APPL_STOPWATCH_SAVED);
      return APPL_HANDLED;
    case EV_SW_DELETE_ALL:
      ui_word(UI_WORD_SW_STATE) = SW_CLEAR_ALL;
      confirm_open(kTextAskSure, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    // Shared by the name editor and the confirmations. The state word set when each was opened
    // selects the action.
    case QUERY_EVENT_COMPLETE:
      switch (ui_word(UI_WORD_SW_STATE)) {
        case SW_NAMING: {
          std::array<char16_t, STOPWATCH_NAME_CHARS + 1> name{};
          // Copied unit by unit because the editor's characters and char16_t are different types.
          // The loop takes at most 16, so the zeroed array stays terminated.
          for (std::size_t i = 0; i < STOPWATCH_NAME_CHARS && s.name[i] != 0; ++i) name[i] = s.name[i];
          editor_close(0);
          if (stopwatch_save(name.data()) == STOPWATCH_SAVE_FULL) {
            ui_word(UI_WORD_SW_STATE) = SW_OVERWRITE;
            // Accepting this question leads to EV_SW_LIST, where SW_OVERWRITE turns the list into
            // one for deleting.
            confirm_open(kTextAskOverwrite, EV_SW_LIST);
            return APPL_HANDLED;
          }
          clock_note(kNoteInfo, kTextSaved);
          return APPL_CLOSE_DONE;
        }
        case SW_CLEAR_ALL:
          for (std::uint8_t n = 0; n < STOPWATCH_RECORDS; ++n) stopwatch_record_clear(n);
          clock_note(kNoteEmpty, kTextAllCleared);
          return APPL_CLOSE_DONE;
        case SW_RESTART:
          // Starts afresh in the mode already chosen, so a reset does not send the user back to
          // choosing split or lap.
          stopwatch_mode_start(stopwatch_mode());
          return APPL_CLOSE_DONE;
        default:
          return APPL_HANDLED;
      }
    case EV_SW_LIST:
      // After the overwrite question: the saved times, to make room.
      s.for_deleting = ui_word(UI_WORD_SW_STATE) == SW_OVERWRITE;
      // Cleared only after the line above has read it. From the menu's own entry the state is not
      // SW_OVERWRITE, and the list opens for viewing.
      ui_word(UI_WORD_SW_STATE) = 0;
      raise(APPL_START, 1, APPL_STOPWATCH_SAVED);
      return APPL_HANDLED;
    case QUERY_EVENT_CLOSED:
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      editor_close(0);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t stopwatch_saved_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // Building the list is an event of its own, so entering and every deletion go through the
      // same step.
      raise(EV_SAVED_ITEM);
      return APPL_HANDLED;
    case EV_SAVED_ITEM:
      saved_list_build();
      if (s.saved_count == 0) {
        clock_note(kNoteEmpty, kTextAllCleared);
        s.for_deleting = false;
        return APPL_CLOSE_BACKSTEP;
      }
      // Preset to the first entry's record, so s.highlighted names a listed record before any
      // highlight event.
      s.highlighted = s.saved_records[0];
      menu_open(&saved_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case MENU_EVENT_HIGHLIGHT:
      s.highlighted = static_cast<std::uint8_t>(arg(0));
      return APPL_HANDLED;
    case MENU_EVENT_SELECTED: {
      const auto n = static_cast<std::uint8_t>(arg(0));
      s.highlighted = n;
      if (s.for_deleting) {
        // When the list was opened for deleting, the selected record goes at once and the
        // shortened list is built again.
        record_delete(n);
        raise(EV_SAVED_ITEM);
        return APPL_HANDLED;
      }
      auto m = stopwatch_record_read(n);
      if (!m) return APPL_HANDLED;
      // Only the first view saves the current measurement. On a second one the current measurement
      // is already a saved one, and storing it would lose the user's own.
      if (!s.aside) s.aside = std::make_unique<StopwatchMeasurement>(stopwatch_current());
      stopwatch_current_set(*m);
      ui_word(UI_WORD_SW_STATE) = SW_VIEWING;
      screen_compose();
      QueryDescriptor& q = s.query;
      q = {};
      q.max_length = QUERY_VIEW_LINES;
      q.window = WIN_QUERY_NUMBER;
      q.accept_event = EV_SELECT;
      q.softkeys_empty = 94;
      // Completing the view brings EV_SELECT, which leads to the delete question below.
      query_open_ex(reinterpret_cast<std::uint8_t*>(s.text.data()), &q, EV_SELECT);
      header_show(saved_header(n));
      return APPL_HANDLED;
    }
    case EV_KEY_NEXT:
    case EV_KEY_PREVIOUS:
      if (ui_word(UI_WORD_SW_STATE) != SW_VIEWING || stopwatch_current().count < 3) return code;
      stopwatch_scroll(code == EV_KEY_NEXT ? 1 : -1);
      screen_compose();
      raise(QUERY_EVENT_REDRAW);
      return APPL_HANDLED;
    case EV_SELECT:
      // The viewed record is offered for deleting.
      if (ui_word(UI_WORD_SW_STATE) != SW_VIEWING) return code;
      if (query_is_open()) query_close();
      // Changed from SW_VIEWING before the question opens: the completion below deletes only in
      // this state, and the scroll keys stop acting on the view.
      ui_word(UI_WORD_SW_STATE) = SW_CLEAR_ONE;
      confirm_open(kTextAskSure, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      if (ui_word(UI_WORD_SW_STATE) != SW_CLEAR_ONE) return APPL_HANDLED;
      // Still the viewed record, as selecting it stored its number here.
      record_delete(s.highlighted);
      ui_word(UI_WORD_SW_STATE) = 0;
      raise(EV_SAVED_ITEM);
      return APPL_HANDLED;
    // Both ways out put the user's measurement back and end delete mode, so the next visit starts
    // as a plain list.
    case APPL_LEAVE_REQ:
    case APPL_BACK:
      if (s.aside) {
        stopwatch_current_set(*s.aside);
        s.aside.reset();
      }
      s.for_deleting = false;
      saved_menu.count = 0;
      header_clear();
      return code == APPL_BACK ? APPL_CLOSE_BACKSTEP : APPL_LEAVE_OK;
    default:
      return code;
  }
}

void stopwatch_apps_install() {
  // Order matters: element n is entry n of the mask in start_menu_open, with Continue as entry 3.
  // Moving an entry means changing the bits there as well.
  start_items = {entry(kTextStopwatch, 0, MENU_EVENT_NONE), entry(kTextSplitTiming, 0, EV_SW_SPLIT_TIMING),
                 entry(kTextLapTiming, 0, EV_SW_LAP_TIMING), entry(kTextContinue, 0, EV_SW_CONTINUE),
                 entry(kTextSavedTimes, 0, EV_SW_SAVED)};
  options_items = {entry(kTextSave, 0, MENU_EVENT_NONE),   entry(kTextSave, 0, EV_SW_NAME),
                   entry(kTextReset, 0, EV_SW_RESET),      entry(kTextDelete, 0, EV_SW_DELETE),
                   entry(kTextDeleteAll, 0, EV_SW_DELETE_ALL), entry(kTextSavedTimes, 0, EV_SW_LIST)};
  stopwatch_redraw_set(redraw);
  appl_handler_set(APPL_STOPWATCH, stopwatch_handler);
  appl_handler_set(APPL_STOPWATCH_OPTIONS, stopwatch_options_handler);
  appl_handler_set(APPL_STOPWATCH_SAVED, stopwatch_saved_handler);
}
