/*
 * Drives the countdown through three event handlers, which turn menu choices and typed text into
 * calls that start, stop or store it. A handler opens a menu, query or editor, names the event
 * that reports completion, and returns, so one edit is spread over several events. What must
 * survive between them lives in the single object `s`: the text buffers, the descriptors and the
 * set being edited. Set edits stay in that working copy until a save or delete event writes the
 * record. countdown_apps_install() has to run first, since the menu tables are empty until then.
 */
#include "mmi/apps/clock/countdown_apps.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kNoteError = 2, kNoteInfo = 3;
constexpr std::uint8_t kSoftkeys = 74;
constexpr std::uint16_t kTextBadTime = 541, kTextNotRunning = 681, kTextStopped = 685;
constexpr std::uint16_t kTextCountdown = 683, kTextStop = 1510, kTextChange = 1249;
constexpr std::uint16_t kTextSets = 67, kTextStart = 68, kTextView = 70, kTextName = 65, kTextNew = 62,
                        kTextDeleteSet = 60, kTextEditInterval = 64, kTextInsert = 63, kTextDeleteInterval = 66,
                        kTextIntervalOf = 73, kTextSaved = 71, kTextIntervalDeleted = 57, kTextSetDeleted = 59,
                        kTextAskDeleteInterval = 75, kTextAskDeleteSet = 76;
constexpr std::uint16_t EV_KEY_NEXT = 870, EV_KEY_PREVIOUS = 871, EV_CLOSE = 904;
// The length of "hh:mm". It is also the offset in countdown_time_parse()'s error result, so adding
// it to a negative result gives the position of the bad character.
constexpr std::uint16_t kTimeChars = 5;

// `count` is the number of arguments the event carries. With the defaults it carries none, so a
// caller passing `a` must also pass 1.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }

MenuEntry entry(std::uint16_t text, std::uintptr_t value, std::uint16_t event) {
  return {text_ref(text), value, MENU_NO_ICON, event, 0, 0, MENU_NO_ANIMATION};
}
// Menu entries are numbered from 1, because slot 0 of an item table is the title. Entry 1 is bit 0
// of an entry mask and entry 4 is bit 3, so bit(4) is 8.
constexpr std::uint16_t bit(int entry) { return static_cast<std::uint16_t>(1u << (entry - 1)); }

// 99's menus, 100's while running, 101's set list (one entry per valid set), set menu and
// interval menu.
std::array<MenuEntry, 3> stopped_items;
// The count leaves out the title in slot 0: three items, two of them selectable. The other
// descriptors here count the same way.
const MenuDescriptor stopped_menu = {stopped_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 4> running_items;
const MenuDescriptor running_menu = {running_items.data(), 3, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 3> single_items;
const MenuDescriptor single_menu = {single_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, COUNTDOWN_SETS + 1> list_items;
// Not const like the others, because set_list_open() sets the count to the number of valid sets
// found.
MenuDescriptor list_menu = {list_items.data(), 0, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 6> set_items;
const MenuDescriptor set_menu = {set_items.data(), 5, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 5> interval_items;
const MenuDescriptor interval_menu = {interval_items.data(), 4, MENU_A_LIST_VIEW, 0, 0, nullptr};

// A set's name as an inline text reference, what a list entry shows.
using NameRef = std::array<Ucs2Char, COUNTDOWN_NAME_CHARS + 2>;
std::array<NameRef, COUNTDOWN_SETS> list_names;
std::array<std::uint8_t, COUNTDOWN_SETS> list_sets;  // the record behind each entry

// Queries and editors work on these buffers after the function that opened them has returned, and
// the completion events read the result here. They therefore cannot be locals. Applications 100
// and 101 share them, so an opener must fill the text it needs before opening.
struct Screens {
  std::array<char, kTimeChars + 1> time{};
  QueryDescriptor query{};
  std::array<Ucs2Char, COUNTDOWN_NAME_CHARS + 1> text{};
  EditorDescriptor editor{};
  std::array<Ucs2Char, CLOCK_NOTE_CHARS + 2> prompt{};  // "interval n of m"
  CountdownEdit edit;
};
Screens s;

// Builds an inline text reference in `ref`. Its first unit holds the two mark bytes, the text
// follows from ref[1], and a zero ends it. `chars` is the capacity of `ref` in units, and longer
// text is cut: 14 units take 12 characters.
void inline_ref(const Ucs2Char* text, Ucs2Char* ref, std::size_t chars) {
  auto* b = reinterpret_cast<std::uint8_t*>(ref);
  b[0] = kTextRefMark;
  b[1] = kTextRefInline;
  std::size_t i = 0;
  for (; i + 2 < chars && text[i] != 0; ++i) ref[i + 1] = text[i];
  ref[i + 1] = 0;
}

// Positions count from 0 but are shown from 1: current 0 with highest 2 reads as interval 1 of 3.
// The formatted text is copied into s.prompt so that the prompt has storage of its own while the
// query is open.
const std::uint8_t* interval_prompt() {
  text_format(text_ref(kTextIntervalOf), {s.edit.current + 1u, s.edit.highest + 1u});
  inline_ref(text_format_result(), s.prompt.data(), s.prompt.size());
  return reinterpret_cast<const std::uint8_t*>(s.prompt.data());
}

// The time query: `prompt` null for 100's own; completion 1227 (100) or 1239 (101).
void time_query_open(const std::uint8_t* prompt, std::uint16_t completion, int bad) {
  // Clearing the descriptor first matters because confirm_open() and view_show() fill the same
  // one, and their flags or prompt would otherwise carry over.
  QueryDescriptor& q = s.query;
  q = {};
  q.max_length = kTimeChars;
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = 840;  // the softkeys' Select
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_TIME | QUERY_F8_CURSOR_START;
  q.prompt = prompt;
  q.softkeys_empty = kSoftkeys;
  query_time_layout_set(QUERY_TIME_LAYOUT_DEFAULT);
  query_open_ex(reinterpret_cast<std::uint8_t*>(s.time.data()), &q, completion);
  // A negative `bad` is the parser's result for rejected text and puts the cursor on the offending
  // character. For "1x:30" the parser returns 1 - 5 = -4, and -4 + 5 gives position 1.
  if (bad < 0) query_cursor_set(static_cast<std::uint16_t>(bad + kTimeChars));
}

void time_text_set(std::uint32_t minutes) {
  // Zero stands for no time yet, so the field gets the time template instead of "00:00".
  if (minutes == 0) {
    clock_template_mask(clock_text(TEXT_TIME_TEMPLATE), s.time.data(), s.time.size());
    return;
  }
  countdown_time_format(minutes, s.time.data(), s.time.size());
}

// The note or name editor on `text` (12 characters).
void text_editor_open(const CountdownText& text, std::uint16_t completion) {
  // The thirteenth unit is forced to zero, so the buffer is terminated even when the name or note
  // fills all 12 characters.
  for (std::size_t i = 0; i < s.text.size(); ++i) s.text[i] = i < COUNTDOWN_NAME_CHARS ? text[i] : 0;
  EditorDescriptor& d = s.editor;
  d = {};
  d.max_length = COUNTDOWN_NAME_CHARS;
  d.window = WIN_QUERY_NAME;
  d.accept_event = 840;
  d.flags7 = EDITOR_F7_CLOSE_WINDOW;
  d.softkeys_empty = kSoftkeys;
  editor_open_ex(s.text.data(), &d, completion);
}

// Copies up to the first zero and leaves the rest zero, so an empty editor gives a text whose
// first character is 0. Callers take the result before they close the editor.
CountdownText editor_result() {
  CountdownText t{};
  for (std::size_t i = 0; i < COUNTDOWN_NAME_CHARS && s.text[i] != 0; ++i) t[i] = static_cast<char16_t>(s.text[i]);
  return t;
}

void confirm_open(std::uint16_t text, std::uint16_t completion) {
  QueryDescriptor& q = s.query;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  q.accept_event = 840;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = kSoftkeys;
  q.prompt = text_ref(text);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  // The confirmation borrows the time buffer and wipes it. view_show() and interval_time_open(0)
  // format the time again from the working copy, so nothing is lost.
  s.time.fill(0);
  query_open_ex(reinterpret_cast<std::uint8_t*>(s.time.data()), &q, completion);
}

bool running() { return countdown_state().remaining != 0; }

void stop_with_note() {
  countdown_stop();
  clock_note(kNoteInfo, kTextStopped);
}

// ---- 99 ----

std::uint16_t menu_enter() {
  if (running())
    menu_open(&running_menu, 1, 0xFFFF);
  else
    menu_open(&stopped_menu, 1, 0xFFFF);
  return APPL_HANDLED;
}

// ---- 100 ----

std::uint16_t single_time_taken() {
  // "01:30" gives 90 minutes. Bad text is left in s.time and the query reopens on it, so the user
  // corrects the entry instead of retyping it.
  const int minutes = countdown_time_parse(s.time.data());
  if (minutes < 0) {
    clock_note(kNoteError, kTextBadTime);
    time_query_open(nullptr, EV_CD_TIME_DONE, minutes);
    return APPL_HANDLED;
  }
  // A time of zero ends the countdown here rather than setting a new one, and the note editor is
  // skipped.
  if (minutes == 0) {
    stop_with_note();
    return APPL_CLOSE_DONE;
  }
  // The minutes wait in slot 0 of the shared working copy until the note is done. Application 101
  // reloads or clears that copy when a set is chosen or created. The editor then starts with the
  // note of the current countdown state.
  s.edit.set.interval[0].minutes = static_cast<std::uint32_t>(minutes);
  text_editor_open(countdown_state().note, QUERY_EVENT_COMPLETE);
  return APPL_HANDLED;
}

// ---- 101 ----

CountdownEdit& e = s.edit;

void set_list_open() {
  ui_word(UI_WORD_LIST_MODE) = 1;
  // `wanted` is the entry to highlight, 1 unless the set last worked on is still valid. With
  // records 0, 2 and 4 valid and e.number 2, the entries are 1 to 3 and `wanted` becomes 2.
  std::uint8_t count = 0, wanted = 1;
  for (std::uint8_t n = 0; n < COUNTDOWN_SETS; ++n) {
    auto set = countdown_set_read(n);
    if (!set) continue;
    std::array<Ucs2Char, COUNTDOWN_NAME_CHARS + 1> name{};
    for (std::size_t i = 0; i < COUNTDOWN_NAME_CHARS; ++i) name[i] = set->name[i];
    inline_ref(name.data(), list_names[count].data(), list_names[count].size());
    list_sets[count] = n;
    if (n == e.number) wanted = static_cast<std::uint8_t>(count + 1);
    // The entry's value is the record number, not its place in the list, because gaps between
    // valid records make the two differ. EV_CD_SET_CHOSEN takes it as its argument.
    list_items[count + 1u] = {reinterpret_cast<const std::uint8_t*>(list_names[count].data()), n, MENU_NO_ICON,
                              EV_CD_SET_CHOSEN, 0, 0, MENU_NO_ANIMATION};
    ++count;
  }
  if (count == 0) {
    menu_open(&set_menu, 4, bit(4));  // only "new set"
    return;
  }
  list_menu.count = count;
  menu_open(&list_menu, wanted, 0xFFFF);
}

void set_menu_open() {
  ui_word(UI_WORD_LIST_MODE) = 1;
  e.step = 0;
  // Entry 4, the new set, is offered only while a record is free. The mask is 23 when all five are
  // used and 31 otherwise.
  std::uint16_t mask = bit(1) | bit(2) | bit(3) | bit(5);
  if (countdown_sets_used() < COUNTDOWN_SETS) mask |= bit(4);
  menu_open(&set_menu, 1, mask);
}

void interval_menu_open() {
  ui_word(UI_WORD_LIST_MODE) = 3;
  // Edit and start are always offered. Insert needs fewer than nine intervals, and delete needs
  // more than one, so a set's only interval cannot be deleted from this menu.
  std::uint16_t mask = bit(1) | bit(4);
  if (e.set.count < COUNTDOWN_INTERVALS_MAX) mask |= bit(2);
  if (e.set.count > 1) mask |= bit(3);
  menu_open(&interval_menu, 1, mask);
}

void view_show() {
  // Mode 2 is what lets the next and previous keys change the interval. The set list, set menu and
  // interval menu set other values, so the keys do nothing there.
  ui_word(UI_WORD_LIST_MODE) = 2;
  e.step = 0;
  countdown_time_format(e.set.interval[e.current].minutes, s.time.data(), s.time.size());
  QueryDescriptor& q = s.query;
  q = {};
  q.max_length = QUERY_VIEW_LINES;  // read only
  q.window = WIN_QUERY_NUMBER;
  q.accept_event = 840;
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.prompt = interval_prompt();
  q.softkeys_empty = kSoftkeys;
  query_open_ex(reinterpret_cast<std::uint8_t*>(s.time.data()), &q, EV_CD_VIEW_DONE);
}

void interval_time_open(int bad) {
  e.step = 2;
  // Only a first opening loads the stored minutes. After a rejected entry `bad` is negative and
  // the typed text stays in place.
  if (bad == 0) time_text_set(e.set.interval[e.current].minutes);
  time_query_open(interval_prompt(), EV_CD_INTERVAL_TIME, bad);
}

// A single countdown runs as set 5 while e.number is 0 to 4, so it never matches here.
bool is_running_set() { return running() && countdown_state().set == e.number; }

std::uint16_t interval_deleted() {
  const std::uint8_t deleted = e.current;
  // The note comes before the set is changed, because it needs the old total: deleting the second
  // of three shows 2 and 3.
  clock_note_numbers(kNoteInfo, kTextIntervalDeleted, deleted + 1u, e.highest + 1u);
  // Must be worked out before the deletion and the stop below, while the running interval's index
  // still refers to the set as it was.
  const bool was_running = is_running_set() && countdown_state().interval == deleted;
  if (e.set.count < 2) {
    // The last interval goes with its set.
    countdown_set_write(CountdownSet{}, e.number);
    if (is_running_set()) countdown_stop();
    raise(EV_CD_SET_LIST);
    return APPL_HANDLED;
  }
  // The return value is the interval to show next. The set has shrunk, so `highest` is derived
  // again from its count.
  e.current = countdown_interval_delete(&e.set, e.number, deleted);
  e.highest = static_cast<std::uint8_t>(e.set.count - 1);
  if (was_running) {
    // The running copy is the set as it was: what comes after the deleted one runs next.
    countdown_stop();
    // Later intervals have moved down by one, so the old index now names the successor: after
    // deleting running interval 1 of 0 to 2, the former 2 starts as 1. If the last one was deleted
    // there is no such index, and the countdown stays stopped.
    countdown_start_interval(e.number, deleted);
  }
  raise(EV_CD_VIEW);
  return APPL_HANDLED;
}

std::uint16_t set_deleted() {
  // The template is filled in 8-bit text, so the name is narrowed first and characters from 0x100
  // up become '?'. The result is widened again for the inline reference.
  char name[COUNTDOWN_NAME_CHARS + 1] = {};
  for (std::size_t i = 0; i < COUNTDOWN_NAME_CHARS && e.set.name[i] != 0; ++i)
    name[i] = e.set.name[i] < 0x100 ? static_cast<char>(e.set.name[i]) : '?';
  char text[CLOCK_NOTE_CHARS + 1];
  clock_text_fill(clock_text(kTextSetDeleted), name, text, sizeof text);
  // Static because the note event carries its address, and the text has to outlive this function.
  static std::array<Ucs2Char, CLOCK_NOTE_CHARS + 2> ref;
  std::array<Ucs2Char, CLOCK_NOTE_CHARS + 1> wide{};
  // The cast to an unsigned byte keeps characters above 0x7F intact. Where char is signed, 0xE9
  // would otherwise widen to 0xFFE9.
  for (std::size_t i = 0; i < CLOCK_NOTE_CHARS && text[i] != 0; ++i) wide[i] = static_cast<std::uint8_t>(text[i]);
  inline_ref(wide.data(), ref.data(), ref.size());
  countdown_set_write(CountdownSet{}, e.number);
  ui_event_raise(ui_event_word(EV_NOTE, 2), kNoteInfo, reinterpret_cast<std::uintptr_t>(ref.data()));
  if (is_running_set()) countdown_stop();
  raise(EV_CD_SET_LIST, 1, e.number);
  return APPL_HANDLED;
}

}  // namespace

const CountdownEdit& countdown_edit() { return s.edit; }
char* countdown_time_text() { return s.time.data(); }
std::uint16_t* countdown_editor_text() { return s.text.data(); }

const MenuDescriptor& countdown_menu(int which) {
  // `which` must be 0 to 5, since it indexes this table directly.
  static const MenuDescriptor* const menus[] = {&stopped_menu, &running_menu, &single_menu,
                                                &list_menu,    &set_menu,     &interval_menu};
  return *menus[which];
}

std::uint16_t countdown_menu_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_RESUME:
    case MENU_EVENT_SUBMENU:
      return menu_enter();
    case EV_CD_STOP:
      countdown_stop();
      clock_note(kNoteInfo, kTextStopped);
      return APPL_CLOSE_DONE;
    case EV_CD_TIME:
      // Two menus raise this event. While stopped it is the countdown entry and opens application
      // 100; while running it is the sets entry, which ends the countdown before opening
      // application 101.
      if (running()) {
        countdown_stop();
        raise(APPL_START, 1, APPL_COUNTDOWN_SETS);
      } else {
        raise(APPL_START, 1, APPL_COUNTDOWN_SINGLE);
      }
      return APPL_HANDLED;
    case APPL_QUERY: {
      // Static so that the reference passed to win_show() stays valid after the handler returns.
      static std::array<Ucs2Char, kTimeChars + 3> ref;
      if (!running()) {
        win_show(WIN_MENU_CURRENT_TEXT, text_ref(kTextNotRunning));
        return APPL_HANDLED;
      }
      char text[kTimeChars + 1];
      countdown_time_format(countdown_state().remaining, text, sizeof text);
      std::array<Ucs2Char, kTimeChars + 1> wide{};
      for (std::size_t i = 0; i < kTimeChars && text[i] != 0; ++i) wide[i] = static_cast<std::uint8_t>(text[i]);
      inline_ref(wide.data(), ref.data(), ref.size());
      win_show(WIN_MENU_CURRENT_TEXT, ref.data());
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      // The countdown goes on counting: only the menu is left.
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// The steps are time, then note, then start. The old countdown keeps running during the edit and
// is replaced only when the note is completed, so backing out leaves it alone.
std::uint16_t countdown_single_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (running()) {
        menu_open(&single_menu, 1, 0xFFFF);
        return APPL_HANDLED;
      }
      // EV_CD_TIME opens the query on whatever s.time holds, so the text is prepared before the
      // event is raised. EV_CD_RUNNING_CHANGE does the same with the remaining minutes.
      time_text_set(0);
      raise(EV_CD_TIME);
      return APPL_HANDLED;
    case EV_CD_TIME:
      time_query_open(nullptr, EV_CD_TIME_DONE, 0);
      return APPL_HANDLED;
    case EV_CD_TIME_DONE:
      return single_time_taken();
    case QUERY_EVENT_COMPLETE: {
      const CountdownText note = editor_result();
      editor_close(0);
      countdown_stop();  // a running one is replaced
      countdown_start(COUNTDOWN_SINGLE, s.edit.set.interval[0].minutes, &note);
      return APPL_CLOSE_DONE;
    }
    case EV_CD_RUNNING_STOP:
      stop_with_note();
      return APPL_CLOSE_DONE;
    case EV_CD_RUNNING_CHANGE:
      countdown_time_format(countdown_state().remaining, s.time.data(), s.time.size());
      raise(EV_CD_TIME);
      return APPL_HANDLED;
    case EV_CLOSE:
    case QUERY_EVENT_CLOSED:
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// An edit runs name, time, note, save, and e.step records which of the three inputs is open.
// Changing only an interval enters the chain at the time.
std::uint16_t countdown_sets_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      e.step = 0;
      raise(EV_CD_SET_LIST, 1, e.number);
      return APPL_HANDLED;
    case EV_CD_SET_LIST:
      set_list_open();
      return APPL_HANDLED;
    case EV_CD_SET_CHOSEN: {
      const auto n = static_cast<std::uint8_t>(arg(0));
      // The record is read again rather than taken from the list; if it no longer holds a valid
      // set, the list is rebuilt.
      auto set = countdown_set_read(n);
      if (!set) {
        set_list_open();
        return APPL_HANDLED;
      }
      e.set = *set;
      e.number = n;
      e.current = 0;
      e.highest = static_cast<std::uint8_t>(set->count - 1);
      e.fresh = false;
      set_menu_open();
      return APPL_HANDLED;
    }
    case EV_CD_SET_START:
      // Starts from the stored record at its first interval, whichever interval was on view when
      // start was chosen.
      countdown_stop();
      countdown_start(e.number);
      return APPL_CLOSE_DONE;
    case EV_CD_SET_VIEW:
      raise(EV_CD_VIEW);
      return APPL_HANDLED;
    case EV_CD_SET_NAME:
      e.step = 1;
      text_editor_open(e.set.name, EV_CD_INTERVAL_SHOW);
      return APPL_HANDLED;
    case EV_CD_SET_NEW: {
      const std::uint8_t n = countdown_first_free_set();
      if (n >= COUNTDOWN_SETS) return APPL_HANDLED;  // five sets already
      e.set = {};
      // A new set begins with one interval, still at zero minutes, and it takes up its record only
      // when EV_CD_SET_SAVE writes it.
      e.set.count = 1;
      e.number = n;
      e.current = e.highest = 0;
      e.fresh = true;
      e.step = 1;
      text_editor_open(e.set.name, EV_CD_INTERVAL_SHOW);
      return APPL_HANDLED;
    }
    case EV_CD_SET_DELETE:
      confirm_open(kTextAskDeleteSet, EV_CD_SET_DELETED);
      return APPL_HANDLED;
    case EV_CD_INTERVAL_SHOW:
      // This event arrives from the name editor with step 1, or from edit and insert, which clear
      // the step first. Without that clearing, the old editor text would be taken as the set's
      // name.
      if (e.step == 1) {
        const CountdownText name = editor_result();
        editor_close(0);
        if (name[0] == 0) {  // a set without a name is no set
          text_editor_open(e.set.name, EV_CD_INTERVAL_SHOW);
          return APPL_HANDLED;
        }
        e.set.name = name;
      }
      interval_time_open(0);
      return APPL_HANDLED;
    case EV_CD_INTERVAL_TIME: {
      const int minutes = countdown_time_parse(s.time.data());
      // Zero minutes is refused too, unlike in the single countdown. It is passed on as -5, which
      // puts the cursor on the first character and, not being 0, keeps the typed text.
      if (minutes <= 0) {
        clock_note(kNoteError, kTextBadTime);
        interval_time_open(minutes < 0 ? minutes : -kTimeChars);
        return APPL_HANDLED;
      }
      e.set.interval[e.current].minutes = static_cast<std::uint32_t>(minutes);
      e.step = 3;
      text_editor_open(e.set.interval[e.current].note, EV_CD_INTERVAL_NOTE);
      return APPL_HANDLED;
    }
    case EV_CD_INTERVAL_NOTE:
      e.set.interval[e.current].note = editor_result();
      editor_close(0);
      raise(EV_CD_SET_SAVE);
      return APPL_HANDLED;
    case EV_CD_SET_SAVE:
      countdown_set_write(e.set, e.number);
      e.fresh = false;
      clock_note_numbers(kNoteInfo, kTextSaved, e.current + 1u, e.highest + 1u);
      raise(EV_CD_VIEW);
      return APPL_HANDLED;
    case EV_CD_VIEW:
      view_show();
      return APPL_HANDLED;
    case EV_KEY_NEXT:
    case EV_KEY_PREVIOUS:
      if (ui_word(UI_WORD_LIST_MODE) != 2) return code;
      // Both directions wrap: with highest 2, next goes from 2 to 0 and previous from 0 to 2. The
      // open query is closed before the view opens again on the same buffers.
      if (code == EV_KEY_NEXT)
        e.current = static_cast<std::uint8_t>(e.current >= e.highest ? 0 : e.current + 1);
      else
        e.current = static_cast<std::uint8_t>(e.current == 0 ? e.highest : e.current - 1);
      query_close();
      view_show();
      return APPL_HANDLED;
    case EV_CD_VIEW_DONE:
      interval_menu_open();
      return APPL_HANDLED;
    case EV_CD_INTERVAL_EDIT:
      e.step = 0;
      raise(EV_CD_INTERVAL_SHOW);
      return APPL_HANDLED;
    case EV_CD_INTERVAL_INSERT:
      if (!countdown_interval_insert(&e.set, e.current)) {
        raise(EV_CD_VIEW);  // nine already
        return APPL_HANDLED;
      }
      // The new interval follows the current one, so the edit moves on to it. Inserting at 1 in a
      // set of three gives current 2 and highest 3.
      ++e.current;
      e.highest = static_cast<std::uint8_t>(e.set.count - 1);
      e.step = 0;
      raise(EV_CD_INTERVAL_SHOW);
      return APPL_HANDLED;
    case EV_CD_INTERVAL_DELETE:
      confirm_open(kTextAskDeleteInterval, EV_CD_INTERVAL_DELETED);
      return APPL_HANDLED;
    case EV_CD_INTERVAL_DELETED:
      return interval_deleted();
    case EV_CD_SET_DELETED:
      return set_deleted();
    case QUERY_EVENT_CLOSED:
      // Back one step of the edit.
      switch (e.step) {
        case 1:
          e.step = 0;
          raise(EV_CD_SET_LIST, 1, e.number);
          break;
        case 2:
          // A set not yet written has nothing to view, so going back starts it afresh with an
          // empty name. For a stored set the way back is the interval view.
          if (e.fresh) {
            raise(EV_CD_SET_NEW);
          } else {
            raise(EV_CD_VIEW);
          }
          break;
        case 3:
          e.step = 2;
          // The minutes were put into the working copy when the time was accepted, so the query
          // shows them again.
          interval_time_open(0);
          break;
        // Step 0 is what the set menu and the interval view leave behind, so closing from there
        // leads to the set list.
        default:
          raise(EV_CD_SET_LIST, 1, e.number);
          break;
      }
      return APPL_HANDLED;
    case EV_CLOSE:
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void countdown_apps_install() {
  // Slot 0 is the title and has no event. Entries with MENU_EVENT_START carry the number of the
  // application to open as their value; the others raise an event for the handler that opened the
  // menu.
  stopped_items = {entry(kTextCountdown, 0, MENU_EVENT_NONE), entry(kTextCountdown, 0, EV_CD_TIME),
                   {text_ref(kTextSets), APPL_COUNTDOWN_SETS, MENU_NO_ICON, MENU_EVENT_START, 0, 0, MENU_NO_ANIMATION}};
  running_items = {entry(kTextCountdown, 0, MENU_EVENT_NONE), entry(kTextStop, 0, EV_CD_STOP),
                   {text_ref(kTextChange), APPL_COUNTDOWN_SINGLE, MENU_NO_ICON, MENU_EVENT_START, 0, 0,
                    MENU_NO_ANIMATION},
                   entry(kTextSets, 0, EV_CD_TIME)};
  single_items = {entry(kTextCountdown, 0, MENU_EVENT_NONE), entry(kTextStop, 0, EV_CD_RUNNING_STOP),
                  entry(kTextChange, 0, EV_CD_RUNNING_CHANGE)};
  // Only the title is fixed; set_list_open() fills the slots after it on each opening.
  list_items[0] = entry(kTextSets, 0, MENU_EVENT_NONE);
  set_items = {entry(kTextSets, 0, MENU_EVENT_NONE),       entry(kTextStart, 0, EV_CD_SET_START),
               entry(kTextView, 0, EV_CD_SET_VIEW),        entry(kTextName, 0, EV_CD_SET_NAME),
               entry(kTextNew, 0, EV_CD_SET_NEW),          entry(kTextDeleteSet, 0, EV_CD_SET_DELETE)};
  interval_items = {entry(kTextSets, 0, MENU_EVENT_NONE), entry(kTextEditInterval, 0, EV_CD_INTERVAL_EDIT),
                    entry(kTextInsert, 0, EV_CD_INTERVAL_INSERT), entry(kTextDeleteInterval, 0, EV_CD_INTERVAL_DELETE),
                    entry(kTextStart, 0, EV_CD_SET_START)};
  appl_handler_set(APPL_COUNTDOWN_MENU, countdown_menu_handler);
  appl_handler_set(APPL_COUNTDOWN_SINGLE, countdown_single_handler);
  appl_handler_set(APPL_COUNTDOWN_SETS, countdown_sets_handler);
}
