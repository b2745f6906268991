/*
 * Handles the reminder screens: the day's entry, the menu of all reminders, the viewer, its
 * options, the editor and the snooze. Each handler takes an event code and answers with a result
 * for the application manager, or returns the code when the event is not its own. The viewer's
 * state holds the current reminder, and the options and the editor work on that same one. The
 * editor keeps its entry in a state of its own and moves through text, alarm, date and time.
 * reminder_apps_install() fills the menu entries and registers the handlers, so it has to run
 * before a screen opens.
 */
#include "mmi/apps/clock/reminder_apps.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/apps/clock/clock_apps.h"
#include "mmi/apps/clock/reminders.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"

namespace {

constexpr std::uint16_t kTextSnoozing = 533;  // "snoozing for n minutes"
constexpr std::uint8_t kNoteSnooze = 6;
constexpr std::uint16_t EV_KEY_DOWN = 200, EV_NOTE_TIMEOUT = 1433, EV_IDLE_SHOWN = 1741, EV_CHARGER_NOTE = 1725,
                        EV_ALARM_DUE = 1730, EV_POWER_DOWN = 5000;
constexpr int UI_WORD_IDLE_STATE = 61;

// The count is packed into the event word and tells how many of a and b belong to the event, so it
// must be given whenever an argument is passed.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
// Reads the arguments of the event being handled, counted from 0.
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }
// The value comes back as argument 0 of the event when the entry is chosen, which is how a handler
// tells apart entries that share an event.
MenuEntry entry(std::uint16_t text, std::uintptr_t value, std::uint16_t event) {
  return {text_ref(text), value, MENU_NO_ICON, event, 0, 0, MENU_NO_ANIMATION};
}

constexpr std::uint8_t kNoteError = 2, kNoteDeleted = 70, kNoteInfo = 3;
// Text 299 serves both as the title of the menus and as the note after a deletion.
constexpr std::uint16_t kTextNoReminders = 1222, kTextNoText = 303, kTextDeleted = 299, kTextTitle = 299,
                        kTextViewAll = 1220, kTextDeleteAll = 1221, kTextAskDeleteAll = 1223, kTextAskDelete = 1224,
                        kTextView = 319, kTextEdit = 321, kTextSend = 317, kTextDelete = 320, kTextNew = 1226;
constexpr std::uint16_t kIconAlarm = 102, kIconNoAlarm = 103;
constexpr std::uint16_t EV_KEY_NEXT = 870, EV_KEY_PREVIOUS = 871, EV_LIST_OPENING = 813, EV_SELECT = 840,
                        EV_BACK = 1515;
constexpr std::uint8_t kStatusModeReminder = 5;
constexpr std::size_t kItemChars = 16;
constexpr int UI_WORD_STEP = 63;

// 122's two entries and 176's options.
std::array<MenuEntry, 4> menu_items;
// The count leaves out the title: four entries are stored, entry 0 is the heading without an
// event, and 3 can be chosen. The options and alarm menus below count the same way.
const MenuDescriptor reminders_menu = {menu_items.data(), 3, MENU_A_LIST_VIEW, 0, 0, nullptr};
std::array<MenuEntry, 5> option_items;
const MenuDescriptor options_menu = {option_items.data(), 4, MENU_A_LIST_VIEW, 0, 0, nullptr};

// The viewer's reminder and the buffers made from it. Windows, status items and queries are given
// the addresses of these buffers, so they must outlive the handler call and cannot be locals.
struct Viewer {
  std::uint8_t current = 1;  // 1-based
  ReminderHead head{};
  ReminderText text{};
  std::array<Ucs2Char, REMINDER_TEXT_BYTES + 1> wide{};
  // Two header bytes and then two bytes for each character, the terminator included.
  std::array<std::uint8_t, 2 + 2 * (REMINDER_TEXT_BYTES + 1)> note_ref{};
  std::array<std::array<char, kItemChars>, 3> items{};
  std::array<std::array<std::uint8_t, 2 + 2 * kItemChars>, 3> item_refs{};
  QueryDescriptor query{};
  std::array<std::uint8_t, 2> confirm{};
  EditorDescriptor editor{};
  bool confirming = false;
};
Viewer v;

// Builds a text reference that carries its own text: two mark bytes, then the characters. The
// buffer is zeroed first and that supplies the terminator, so a buffer must have room for one more
// character than the text.
void inline_ref(const Ucs2Char* text, std::uint8_t* ref, std::size_t bytes) {
  std::memset(ref, 0, bytes);
  ref[0] = kTextRefMark;
  ref[1] = kTextRefInline;
  auto* w = reinterpret_cast<Ucs2Char*>(ref);
  // w[0] covers the two mark bytes, so character i goes to w[i + 1], which ends at byte 2 * (i +
  // 2). With 34 bytes the last index is 15.
  for (std::size_t i = 0; 2 * (i + 2) <= bytes && text[i] != 0; ++i) w[i + 1] = text[i];
}
// Keeps at most 15 characters. The cast to unsigned char stops a byte such as 0xE9 from becoming
// 0xFFE9.
void inline_ref(const char* text, std::uint8_t* ref, std::size_t bytes) {
  std::array<Ucs2Char, kItemChars> wide{};
  for (std::size_t i = 0; i + 1 < wide.size() && text[i] != 0; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  inline_ref(wide.data(), ref, bytes);
}

// The stored text (charset byte and bytes, not always terminated) as UCS-2.
void text_widen(const ReminderText& t, Ucs2Char* out, std::size_t chars) {
  // Set first, so that each early return below leaves an empty text.
  out[0] = 0;
  // The length counts the charset byte, so a length of 1 has no characters.
  if (t.length < 2) return;
  // One byte larger than the text and zeroed, and the copy is limited as well, so the decoder
  // finds a terminator even when the stored text has none.
  std::array<std::uint8_t, REMINDER_TEXT_BYTES + 1> bytes{};
  std::memcpy(bytes.data(), t.bytes.data() + 1, t.length - 1 < REMINDER_TEXT_BYTES ? t.length - 1 : REMINDER_TEXT_BYTES - 1);
  // The decoder's result is freed below once it is copied; a null result leaves the output empty.
  Ucs2Char* wide = text_decode_charset(t.bytes[0], bytes.data(), static_cast<std::uint16_t>(REMINDER_TEXT_BYTES));
  if (wide == nullptr) return;
  std::size_t i = 0;
  // `chars` includes the terminator, so at most chars - 1 characters are copied.
  for (; i + 1 < chars && wide[i] != 0; ++i) out[i] = wide[i];
  out[i] = 0;
  os_mem_free(wide);
}

// Keeps the plain text in its slot, where reminder_view_item() reads it, and passes the wide
// reference to the status line. The slot is filled even when no hook is set.
void status_text(std::uint8_t item, std::size_t slot, const char* text) {
  std::snprintf(v.items[slot].data(), v.items[slot].size(), "%s", text);
  inline_ref(v.items[slot].data(), v.item_refs[slot].data(), v.item_refs[slot].size());
  const ClockHooks& h = clock_hooks();
  if (h.status_item_show) h.status_item_show(item, reinterpret_cast<std::uintptr_t>(v.item_refs[slot].data()));
}

void items_draw(std::uint8_t number);

void reminder_show() {
  const std::uint8_t count = reminder_index().count;
  // A deletion can leave the position past the end: with the third of three deleted, 3 is more
  // than the new count of 2 and the view goes back to the first.
  if (v.current < 1 || v.current > count) v.current = 1;
  v.head = {};
  v.text = {};
  // The position counts from 1 and the stored reminders from 0. When nothing can be read the items
  // are not drawn again.
  if (!reminder_get(static_cast<std::uint8_t>(v.current - 1), &v.head, &v.text)) return;
  items_draw(v.current);
}

// The icon, the text, the alarm's time (12- or 24-hour) and the short date of the alarm, or
// of the reminder; the number when it has one (0: none).
void items_draw(std::uint8_t number) {
  const bool alarm = v.head.alarm != REMINDER_ALARM_NONE;
  // The window takes a pointer, and the icon's number is passed in its place.
  win_show(WIN_CALENDAR_ICON, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(alarm ? kIconAlarm : kIconNoAlarm)));
  text_widen(v.text, v.wide.data(), v.wide.size());
  // A stored text that cannot be decoded is empty as well, and so also shows the "no text"
  // wording.
  if (v.wide[0] == 0) {
    win_show(WIN_CALENDAR_NOTE, text_ref(kTextNoText));
  } else {
    inline_ref(v.wide.data(), v.note_ref.data(), v.note_ref.size());
    win_show(WIN_CALENDAR_NOTE, v.note_ref.data());
  }
  char text[CLOCK_TEXT_MAX + 4] = {};
  if (alarm) {
    const DateTime d = clock_to_datetime(v.head.alarm);
    if (ui_word(UI_WORD_CLOCK_12H) == 1) {
      clock_time_format({d.hour, d.minute, 0}, text, CLOCK_LAYOUT_12H, ':');
      // Takes the hour from the date and not from the formatted text, where 3 in the morning and 3
      // in the afternoon look the same.
      clock_text_with_ampm(text, sizeof text, d.hour, clock_text(TEXT_AM), clock_text(TEXT_PM));
    } else {
      clock_time_format({d.hour, d.minute, 0}, text, CLOCK_LAYOUT_24H, ':');
    }
  }
  // Without an alarm the text is still empty, and it is shown all the same, so a time left from
  // the reminder before is replaced.
  status_text(STATUS_ITEM_REMINDER_TIME, 0, text);
  clock_date_format(clock_to_datetime(alarm ? v.head.alarm : v.head.date), text,
                    clock_date_layout_short(clock_date_layout()), '.');
  status_text(STATUS_ITEM_REMINDER_DATE, 1, text);
  if (number != 0)
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(number));
  else
    text[0] = 0;
  status_text(STATUS_ITEM_REMINDER_NUMBER, 2, text);
}

void items_clear() {
  win_show(WIN_CALENDAR_ICON, nullptr);
  win_show(WIN_CALENDAR_NOTE, nullptr);
  const ClockHooks& h = clock_hooks();
  if (h.status_item_remove)
    for (std::uint8_t item = STATUS_ITEM_REMINDER_DATE; item <= 30; ++item) h.status_item_remove(item);
  raise(EV_CLOCK_TICK, 1, static_cast<std::uintptr_t>(clock_time_now()));
}

// Opens a question whose acceptance raises `completion`, so the caller does nothing yet and the
// deletion belongs in the branch for that event. The descriptor and its buffer are shared, so one
// question can be open at a time.
void confirm_open(std::uint16_t text, std::uint16_t completion) {
  QueryDescriptor& q = v.query;
  q = {};
  q.window = WIN_CONFIRMATION_QUERY;
  q.accept_event = EV_SELECT;
  q.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.flags8 = QUERY_F8_VIEW_PROMPT;
  q.softkeys_empty = 74;
  q.prompt = text_ref(text);
  q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  v.confirm.fill(0);
  query_open_ex(v.confirm.data(), &q, completion);
}

// The full text in a read-only view.
void text_view_open() {
  // Shows the wide text left by items_draw(), so the reminder has to be drawn before this is
  // called. The view reads the buffer in place.
  v.editor = {};
  v.editor.max_length = EDITOR_VIEW_LINES;
  v.editor.window = WIN_QUERY_NAME;
  v.editor.accept_event = EV_SELECT;
  v.editor.flags7 = EDITOR_F7_CLOSE_WINDOW;
  v.editor.softkeys_empty = 74;
  editor_open_ex(v.wide.data(), &v.editor, EDITOR_EVENT_VIEW_END);
}

void current_delete() {
  // The position itself is not changed here; reminder_show() corrects it if it is now past the
  // end.
  reminder_delete(static_cast<std::uint8_t>(v.current - 1));
  raise(EV_LIST_OPENING);
  clock_note(kNoteDeleted, kTextDeleted);
}

// One entry in progress, cleared whenever the editor is entered. `text` is what the user types,
// and `stored` is its encoded form, made when the text step ends and used by the save.
struct Editor {
  std::array<Ucs2Char, REMINDER_TEXT_CHARS + 1> text{};
  EditorDescriptor descriptor{};
  // Room for "00:00" and its terminator.
  std::array<char, 6> time{};
  QueryDescriptor query{};
  ReminderText stored{};
  bool editing = false;  // replaces the viewer's current reminder
  // The day of the reminder being edited, or 0 when there is none to keep.
  std::int32_t date = 0;
  std::int32_t alarm = REMINDER_ALARM_NONE;
};
Editor ed;
std::array<MenuEntry, 3> alarm_items;
const MenuDescriptor alarm_menu = {alarm_items.data(), 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
constexpr std::uint16_t kTextAlarmTitle = 304, kTextAlarmOn = 308, kTextAlarmOff = 309, kTextSaved = 302,
                        kTextFull = 1225, kTextBadTime = 541;
constexpr std::uint16_t kApplDateQuery = 177;

// The text editor and the time query both end with QUERY_EVENT_COMPLETE, and the step in this UI
// word tells the handler which of them ended. Each function that opens one sets the step first.
void step_set(std::uint16_t step) { ui_word(UI_WORD_STEP) = step; }

// The typed text is not cleared, so coming back from the alarm menu, or after a failed save,
// offers it again.
void editor_text_open() {
  step_set(REMINDER_STEP_TEXT);
  ed.descriptor = {};
  ed.descriptor.max_length = REMINDER_TEXT_CHARS;
  ed.descriptor.window = WIN_QUERY_NAME;
  ed.descriptor.accept_event = EV_SELECT;
  ed.descriptor.flags7 = EDITOR_F7_CLOSE_WINDOW;
  ed.descriptor.softkeys_empty = 74;
  editor_open_ex(ed.text.data(), &ed.descriptor, QUERY_EVENT_COMPLETE);
}

// Offers what the time buffer holds: "00:00" after the date was chosen, or the refused text after
// a bad entry.
void editor_time_open() {
  step_set(REMINDER_STEP_TIME);
  ed.query = {};
  ed.query.max_length = 5;
  ed.query.window = WIN_QUERY_NUMBER;
  ed.query.accept_event = EV_SELECT;
  ed.query.flags7 = QUERY_F7_CLOSE_WINDOW;
  ed.query.flags8 = QUERY_F8_TIME | QUERY_F8_CURSOR_START;
  ed.query.softkeys_empty = 74;
  // The entry is in 24-hour form whatever the clock display uses, and the completion parses it
  // with the same layout.
  query_time_layout_set(CLOCK_LAYOUT_24H);
  query_open_ex(reinterpret_cast<std::uint8_t*>(ed.time.data()), &ed.query, QUERY_EVENT_COMPLETE);
}

std::uint16_t editor_save() {
  const std::int32_t today = clock_day_of(clock_time_now());
  // The day comes from the alarm if there is one, otherwise from the edited reminder, otherwise it
  // is today. An edited reminder that gets an alarm therefore moves to the alarm's day.
  const ReminderHead head{ed.alarm != REMINDER_ALARM_NONE ? clock_day_of(ed.alarm) : ed.date != 0 ? ed.date : today,
                          ed.alarm, 0};
  // The old reminder goes before the new one is added, so an edit finds room even when the store
  // was full.
  if (ed.editing) reminder_delete(static_cast<std::uint8_t>(v.current - 1));
  if (!reminder_add(0, head, ed.stored)) {
    // Full: say so and begin again.
    clock_note(kNoteError, kTextFull);
    // The old reminder is already deleted, so the next save must not delete whatever is then at
    // that position.
    ed.editing = false;
    editor_text_open();
    return APPL_HANDLED;
  }
  clock_note(kNoteInfo, kTextSaved);
  step_set(0);
  return APPL_CLOSE_DONE;
}

// The shown reminder as vCalendar text, to the messages sender.
bool current_send() {
  // Uses the head and text last loaded into the viewer. With no text made or no sender set the
  // answer is false, and the options show an error note.
  std::array<char, REMINDER_VCALENDAR_MAX + 1> text{};
  const std::size_t n = reminder_vcalendar(v.head, v.text, text.data(), text.size());
  const ClockHooks& h = clock_hooks();
  if (n == 0 || h.content_send == nullptr) return false;
  return h.content_send(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint16_t>(n),
                        VCALENDAR_PORT);
}

// Leaving: the index is read again and the minute tick shows what is due now.
std::uint16_t finish() {
  // The alert word is cleared before the minute tick, so that an alert the tick finds due is not
  // wiped out again. The two raised events wait in the queue, while the tick is called directly.
  raise(EV_REMINDERS_CHANGED, 1, 1);
  ui_word(UI_WORD_REMINDER_ALERT) = 0;
  raise(EV_REMINDER_QUIET);
  clock_minute_tick(clock_time_now());
  return APPL_LEAVE_OK;
}

}  // namespace

// Entering raises the snooze as an event of its own, and that event does the work and shows the
// note. The ways out go through finish().
std::uint16_t reminder_snooze_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      reminder_snooze_enter();
      raise(EV_REMINDER_SNOOZE);
      return APPL_HANDLED;
    case EV_REMINDER_SNOOZE:
      // The number reminder_snooze() returns is put into the note as its minutes.
      clock_note_numbers(kNoteSnooze, kTextSnoozing, reminder_snooze(clock_time_now()));
      return APPL_HANDLED;
    case EV_KEY_DOWN:
    case EV_NOTE_TIMEOUT:
      // A key or the end of the note closes the screen only once the snooze has been made and the
      // idle state is 2. Before that the event is passed on.
      if (!reminder_snoozed() || ui_word(UI_WORD_IDLE_STATE) != 2) return code;
      // Idle is made the current application before finish() runs the minute tick, so the tick
      // does not meet this screen as the current one.
      appl_current_set(APPL_IDLE);
      ui_word(UI_WORD_REMINDER_ALERT) = 0;
      raise(EV_IDLE_SHOWN);
      return finish();
    case APPL_LEAVE_REQ:
    case EV_POWER_DOWN:
      return finish();
    case EV_CHARGER_NOTE:
    case EV_ALARM_DUE:
      // Leaves by a request to itself, so the clean-up is the same as for any other leaving.
      raise(APPL_LEAVE_REQ);
      return APPL_HANDLED;
    default:
      return code;
  }
}

// Draws a reminder given by the caller without a number. It replaces the viewer's loaded reminder
// but not its position, and EV_REMINDER_SHOW loads the current one again.
void reminder_view_items_show(const ReminderHead& head, const ReminderText& text) {
  ui_services().status_mode_set(kStatusModeReminder);
  v.head = head;
  v.text = text;
  items_draw(0);
}

void reminder_view_items_clear() { items_clear(); }

std::uint8_t reminder_view_current() { return v.current; }
// Any other item gives an empty string, so the subtraction cannot go below the first slot.
const char* reminder_view_item(std::uint8_t item) {
  return item >= STATUS_ITEM_REMINDER_TIME && item <= STATUS_ITEM_REMINDER_NUMBER
             ? v.items[item - STATUS_ITEM_REMINDER_TIME].data()
             : "";
}
// The text of the last reminder drawn, which changes with the next one.
const std::uint16_t* reminder_view_text() { return v.wide.data(); }

std::uint16_t reminders_menu_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_RESUME:
      menu_open(&reminders_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case EV_REMINDER_MENU:
      // The entries send 1 to view and 2 to delete all.
      if (arg(0) != 2) {
        raise(APPL_START, 2, APPL_REMINDER_VIEW, 1);  // the viewer, with its softkeys for the list
        return APPL_HANDLED;
      }
      // With nothing stored the question is skipped.
      if (reminder_index().count == 0) {
        clock_note(kNoteError, kTextNoReminders);
        return APPL_HANDLED;
      }
      confirm_open(kTextAskDeleteAll, EV_REMINDERS_CLEAR);
      return APPL_HANDLED;
    // Raised by accepting the question, so the reminders are kept if it is dismissed.
    case EV_REMINDERS_CLEAR:
      reminders_delete_all();
      clock_note(kNoteError, kTextNoReminders);
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t reminder_view_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // Only entering starts at the first reminder. Coming back from the options or the editor
      // keeps the position.
      v.current = 1;
      [[fallthrough]];
    case APPL_RESUME:
      ui_services().status_mode_set(kStatusModeReminder);
      // Checked on resuming as well, because the options may have deleted the last reminder in the
      // meantime.
      if (reminder_index().count == 0) {
        clock_note(kNoteError, kTextNoReminders);
        return APPL_CLOSE_BACKSTEP;
      }
      raise(EV_REMINDER_SHOW);
      return APPL_HANDLED;
    case EV_REMINDER_SHOW:
      reminder_show();
      return APPL_HANDLED;
    case EV_KEY_NEXT:
    case EV_KEY_PREVIOUS: {
      const std::uint8_t count = reminder_index().count;
      // With a count of 0 the step back below would set the position to 0, which is outside its
      // range.
      if (count == 0) return APPL_HANDLED;
      // Steps round at both ends: with three reminders, next from 3 gives 1 and previous from 1
      // gives 3. Comparing with >= also brings back a position past the end.
      if (code == EV_KEY_NEXT)
        v.current = static_cast<std::uint8_t>(v.current >= count ? 1 : v.current + 1);
      else
        v.current = static_cast<std::uint8_t>(v.current <= 1 ? count : v.current - 1);
      reminder_show();
      return APPL_HANDLED;
    }
    case EV_REMINDER_MENU:
      text_view_open();
      return APPL_HANDLED;
    case EV_REMINDER_OPTION:
      raise(APPL_START, 2, APPL_REMINDER_OPTIONS, kTextTitle);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      current_delete();
      // With the last reminder gone there is nothing to show, and the viewer closes.
      if (reminder_index().count == 0) return APPL_CLOSE_BACKSTEP;
      reminder_show();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      items_clear();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Works on the reminder the viewer has loaded and on its position, so it depends on the viewer
// having shown one. Deleting or sending closes the options.
std::uint16_t reminder_options_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_RESUME:
      menu_open(&options_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case EV_REMINDER_OPTION:
      // The cases are the values given to the entries in reminder_apps_install(), and both have to
      // change together.
      switch (arg(0)) {
        case 0:
          text_view_open();
          return APPL_HANDLED;
        case 1:
          // The second argument, 1, tells the editor to replace the current reminder; with 0 it
          // begins a new one.
          raise(APPL_START, 2, APPL_REMINDER_EDIT, 1);
          return APPL_HANDLED;
        case 3:
          if (current_send()) return APPL_CLOSE_DONE;
          clock_note(kNoteError, kTextSend);
          return APPL_HANDLED;
        case 4:
          confirm_open(kTextAskDelete, QUERY_EVENT_COMPLETE);
          return APPL_HANDLED;
        default:
          return APPL_HANDLED;
      }
    case QUERY_EVENT_COMPLETE:
      current_delete();
      return APPL_CLOSE_DONE;
    case EDITOR_EVENT_VIEW_END:
    case EDITOR_EVENT_CLOSED:
      editor_close(0);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      // The view may still be open when another screen takes over.
      editor_close(0);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Makes the stored form: a charset byte and then the encoded text, with the length counting both.
// The text is cut to REMINDER_TEXT_CHARS characters and then again to that many bytes, so one with
// many multi-byte characters keeps fewer of them.
ReminderText reminder_text_encode(const std::uint16_t* text) {
  ReminderText t{};
  // One larger than the limit and zeroed, so the charset detection gets a terminated text even
  // when the input was cut.
  std::array<Ucs2Char, REMINDER_TEXT_CHARS + 1> cut{};
  std::size_t n = 0;
  for (; n < REMINDER_TEXT_CHARS && text[n] != 0; ++n) cut[n] = text[n];
  // An empty text has length 0 and not even a charset byte; text_widen() reads that as no text.
  if (n == 0) return t;
  const std::uint8_t charset = text_charset_detect(cut.data());
  // Charset 3 is written as UTF-8, with 1, 2 or 3 bytes for each character. In any other charset a
  // character takes one byte.
  auto width = [charset](Ucs2Char c) -> std::size_t { return charset != 3 || c < 0x80 ? 1 : c < 0x800 ? 2 : 3; };
  std::size_t bytes = 0, fits = 0;
  // Counts whole characters only, so the cut never falls inside one: with one byte left, a
  // character of two bytes is dropped.
  for (; fits < n && bytes + width(cut[fits]) <= REMINDER_TEXT_CHARS; ++fits) bytes += width(cut[fits]);
  t.bytes[0] = charset;
  std::size_t at = 1;
  for (std::size_t i = 0; i < fits; ++i) {
    const Ucs2Char c = cut[i];
    if (width(c) == 1) {
      t.bytes[at++] = static_cast<std::uint8_t>(c);
    } else if (width(c) == 2) {
      // The shift binds before the OR. For 0xE9 this gives 0xC0 | 3 = 0xC3, and the next line
      // gives 0x80 | 0x29 = 0xA9.
      t.bytes[at++] = static_cast<std::uint8_t>(0xC0 | c >> 6);
      t.bytes[at++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else {
      // 0x20AC becomes 0xE2, 0x82 and 0xAC: its top 4 bits, then 6 and 6.
      t.bytes[at++] = static_cast<std::uint8_t>(0xE0 | c >> 12);
      t.bytes[at++] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
      t.bytes[at++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
  }
  t.length = at;
  return t;
}

std::uint16_t* reminder_editor_text() { return ed.text.data(); }
char* reminder_editor_time() { return ed.time.data(); }

// Goes from the text to the alarm menu, then either straight to the save or through the date query
// and the time. The save is an event of its own, so both ways end in the same place.
std::uint16_t reminder_editor_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // Argument 2 set: the viewer's reminder is edited (and replaced when saved).
      ed = {};
      // If the viewer's position no longer has a reminder, a new one is begun instead.
      ed.editing = arg(1) == 1 && reminder_index().count >= v.current;
      if (ed.editing) {
        ReminderHead head{};
        ReminderText text{};
        if (reminder_get(static_cast<std::uint8_t>(v.current - 1), &head, &text)) {
          text_widen(text, ed.text.data(), ed.text.size());
          // Only the text and the day are taken over; the alarm is chosen again in its own step.
          ed.date = head.date;
        }
      }
      editor_text_open();
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      if (ui_word(UI_WORD_STEP) == REMINDER_STEP_TEXT) {
        editor_close(0);
        if (ed.text[0] == 0) {
          // No text: the language's "no text" stands for it.
          const char* none = clock_text(kTextNoText);
          for (std::size_t i = 0; i < REMINDER_TEXT_CHARS && none[i] != 0; ++i)
            ed.text[i] = static_cast<unsigned char>(none[i]);
        }
        // Encoded now, because the save after the alarm steps uses this form and not the typed
        // text.
        ed.stored = reminder_text_encode(ed.text.data());
        step_set(REMINDER_STEP_ALARM);
        menu_open(&alarm_menu, 1, 0xFFFF);
        return APPL_HANDLED;
      }
      if (ui_word(UI_WORD_STEP) == REMINDER_STEP_TIME) {
        TimeOfDay t{};
        // A refused time stays in its buffer, so the query opens again with what was typed.
        if (clock_time_parse(ed.time.data(), &t, CLOCK_LAYOUT_24H) != CLOCK_PARSE_OK) {
          clock_note(kNoteError, kTextBadTime);
          editor_time_open();
          return APPL_HANDLED;
        }
        // The day comes from the date query that ran before, and just its time of day is replaced.
        // The seconds are zeroed, so the alarm falls on a full minute.
        DateTime d = date_query_result();
        d.hour = t.hour;
        d.minute = t.minute;
        d.second = 0;
        ed.alarm = static_cast<std::int32_t>(clock_from_datetime(d));
        raise(EV_REMINDER_SAVE);
        return APPL_HANDLED;
      }
      return APPL_HANDLED;
    case EV_REMINDER_ALARM_CHOICE:
      // 0 is the entry without an alarm and 1 the one with it.
      if (arg(0) == 0) {
        ed.alarm = REMINDER_ALARM_NONE;
        raise(EV_REMINDER_SAVE);
        return APPL_HANDLED;
      }
      // Set before the date query starts, since the return from it is recognised by this step.
      step_set(REMINDER_STEP_DATE);
      raise(APPL_START, 1, kApplDateQuery);
      return APPL_HANDLED;
    case APPL_RESUME:
      // A return from any other screen must not open the time query.
      if (ui_word(UI_WORD_STEP) != REMINDER_STEP_DATE) return APPL_HANDLED;
      // The date query was left without a date, so the choice of an alarm is offered again.
      if (arg(0) != APPL_RESUME_DONE) {
        step_set(REMINDER_STEP_ALARM);
        menu_open(&alarm_menu, 1, 0xFFFF);
        return APPL_HANDLED;
      }
      std::snprintf(ed.time.data(), ed.time.size(), "%s", "00:00");
      editor_time_open();
      return APPL_HANDLED;
    case EV_REMINDER_SAVE:
      return editor_save();
    case EV_BACK:
      // One step back.
      if (query_is_open()) query_close();
      editor_close(0);
      // The text is the first step, so going back from it, or from no step at all, leaves the
      // editor.
      if (ui_word(UI_WORD_STEP) <= REMINDER_STEP_TEXT) return APPL_CLOSE_BACKSTEP;
      // The alarm menu goes back to the text. The time goes back to the alarm menu and not to the
      // date, so the date is asked again if an alarm is chosen.
      if (ui_word(UI_WORD_STEP) == REMINDER_STEP_ALARM) {
        editor_text_open();
      } else {
        step_set(REMINDER_STEP_ALARM);
        menu_open(&alarm_menu, 1, 0xFFFF);
      }
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      editor_close(0);
      // The UI word outlives the editor, so the step is cleared for whoever uses it next.
      step_set(0);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

namespace {

// The reminders' organiser entry: today's date over viewing and adding.
constexpr std::uint16_t kTextSetClock = 1207, kTextSetDate = 1206;
// The menu has today's date as its heading. The heading is made at each opening and the other two
// entries once at installation, so the descriptor's null entry list is replaced only when the menu
// opens.
struct DayEntry {
  std::array<char, CLOCK_TEXT_MAX> date{};
  std::array<std::uint8_t, 2 + 2 * CLOCK_TEXT_MAX> title{};
  std::array<MenuEntry, 3> items{};
  MenuDescriptor menu{nullptr, 2, MENU_A_LIST_VIEW, 0, 0, nullptr};
};
DayEntry day;

void day_menu_open() {
  // Made at each opening, so the heading follows the date after midnight or after the clock was
  // set.
  clock_date_format(clock_to_datetime(clock_time_now()), day.date.data(), clock_date_layout(), '.');
  inline_ref(day.date.data(), day.title.data(), day.title.size());
  day.items[0] = {day.title.data(), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  day.menu.items = day.items.data();
  menu_open(&day.menu, 1, 0xFFFF);
}

}  // namespace

const char* reminder_entry_date() { return day.date.data(); }

std::uint16_t reminder_entry_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // With the clock not ready no menu is opened yet; it comes with the APPL_RESUME that
      // follows.
      if (!clock_ready()) return APPL_HANDLED;
      [[fallthrough]];
    // The time and the date are both checked again here, so leaving the setting undone closes this
    // entry instead of showing a false day.
    case APPL_RESUME:
      // Back from setting the clock or the date, or from a reminder's screens: the day again.
      if (clock_time_now() == CLOCK_UNSET || ui_word(UI_WORD_DATE_SET) == 0) return APPL_CLOSE_BACKSTEP;
      day_menu_open();
      return APPL_HANDLED;
    case EV_REMINDER_SHOW:
      raise(APPL_START, 2, APPL_REMINDER_VIEW, arg(0));
      return APPL_HANDLED;
    case EV_REMINDER_NEW:
      // The second argument 0 begins a new reminder, whatever the viewer's position is.
      raise(APPL_START, 2, APPL_REMINDER_EDIT, 0);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Fills the entry arrays that the menu descriptors already point to; until this has run the menus
// have no texts or events. The second number of each entry is the value its handler tests.
void reminder_apps_install() {
  day.items[1] = entry(kTextViewAll, 0, EV_REMINDER_SHOW);
  day.items[2] = entry(kTextNew, 0, EV_REMINDER_NEW);
  appl_handler_set(APPL_REMINDER_ENTRY, reminder_entry_handler);
  alarm_items = {entry(kTextAlarmTitle, 0, MENU_EVENT_NONE), entry(kTextAlarmOn, 1, EV_REMINDER_ALARM_CHOICE),
                 entry(kTextAlarmOff, 0, EV_REMINDER_ALARM_CHOICE)};
  appl_handler_set(APPL_REMINDER_EDIT, reminder_editor_handler);
  // The last entry starts the editor through the menu's own start event, with the application as
  // its value, so the menu's handler has no branch for it.
  menu_items = {entry(kTextTitle, 0, MENU_EVENT_NONE), entry(kTextViewAll, 1, EV_REMINDER_MENU),
                entry(kTextDeleteAll, 2, EV_REMINDER_MENU),
                {text_ref(kTextNew), APPL_REMINDER_EDIT, MENU_NO_ICON, MENU_EVENT_START, 74, 0, MENU_NO_ANIMATION}};
  // The values are fixed by the switch in reminder_options_handler() and not by the order on the
  // screen, so entries can be moved as long as each keeps its value.
  option_items = {entry(kTextTitle, 0, MENU_EVENT_NONE), entry(kTextView, 0, EV_REMINDER_OPTION),
                  entry(kTextSend, 3, EV_REMINDER_OPTION), entry(kTextDelete, 4, EV_REMINDER_OPTION),
                  entry(kTextEdit, 1, EV_REMINDER_OPTION)};
  appl_handler_set(APPL_REMINDERS_MENU, reminders_menu_handler);
  appl_handler_set(APPL_REMINDER_VIEW, reminder_view_handler);
  appl_handler_set(APPL_REMINDER_OPTIONS, reminder_options_handler);
  appl_handler_set(APPL_REMINDER_SNOOZE, reminder_snooze_handler);
}
