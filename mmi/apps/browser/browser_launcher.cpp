/*
 * Two application handlers share these file-level variables with a set of notices that raise or
 * post UI events. The launcher takes an address kind and a text block from its start arguments and
 * starts the browser session at once if the clock is set; otherwise it starts the time setting and
 * steps through its states until a resume or a closed note lets it go on. The input handler opens
 * the text editor directly on a dialog request's buffer and marks the session's dialog as
 * cancelled when the entry is abandoned. There is one launch and one input request at a time, so a
 * new one replaces what the last left behind.
 */
#include "mmi/apps/browser/browser_launcher.h"

#include <algorithm>
#include <array>
#include <utility>

#include "browser/app/browser_messages.h"
#include "host/services/esim_trace.h"
#include "mmi/apps/browser/browser_session.h"
#include "objui/services/dialog.h"
#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/apps/clock/clock_apps.h"
#include "mmi/apps/clock/clock_format.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

// BrowserApp's object id (its header and the dialog's both name the dialog object).
constexpr std::uint8_t BROWSER_OBJECT_ID = 70;

constexpr std::uint16_t kEventNote = 550, kNoteClosed = 552, kNoteTimeout = 1433;
constexpr std::uint16_t kEventSoftNoteShow = 1520, kEventSoftNoteClear = 1521;
constexpr std::uint8_t kNoteKindError = 0, kNoteKindWait = 2, kNoteKindDone = 3;
constexpr int kUiWordCallState = 66, kUiWordAlertProfile = 140;
constexpr std::uint16_t kEventTone = 400, kToneMessage = 6, kEventLights = 501;
constexpr std::uint16_t kEventEditorClosed = 1409, kEventOk = 840, kEventEditMark = 1784, kEventBack = 1515,
                        kEventClear = 1797, kEventCall = 2760, kEventEnd = 882;
constexpr std::uint8_t kSoftNoteBookmark = 18, kSoftNoteInboxFull = 19, kSoftNoteService = 20,
                       kSoftNoteBuffer = 21, kSoftNoteSetting = 22;

// The count is packed into the event word with the code, and handlers such as launcher_enter test
// a count before they read an argument. It has to match the arguments given: 3 for a start with
// application, kind and block.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void post(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_post(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// ---- the launcher ----

struct Launcher {
  std::uint8_t state = LAUNCHER_IDLE;
  std::uintptr_t kind = 0;
  std::uint16_t* value = nullptr;  // the address block, handed to the session
};
Launcher g_launch;
BrowserLauncherHooks g_hooks;

// A hook, when set, decides alone; the clock module is asked only without one.
bool clock_set() { return g_hooks.clock_is_set ? g_hooks.clock_is_set() : clock_time_now() != CLOCK_UNSET; }
// Both launcher_enter and session_start go by this test: for a kind outside it the block is freed
// and never passed on.
bool with_address(std::uintptr_t kind) {
  return kind == LAUNCH_ADDRESS || kind == LAUNCH_DOWNLOAD_PAGE || kind == LAUNCH_UPDATE_ADDRESS;
}

// The pointer is cleared as the block is freed, so a repeated call does nothing and callers need
// not check for a block.
void value_free() {
  if (g_launch.value) os_mem_free(std::exchange(g_launch.value, nullptr));
}

// The session takes the address block over.
void session_start() {
  if (with_address(g_launch.kind)) {
    raise(APPL_START, 3, BROWSER_SESSION_APPL, g_launch.kind, reinterpret_cast<std::uintptr_t>(g_launch.value));
    // Forgetting the pointer completes the handover: if it stayed, the next launcher_enter would
    // free a block the session holds.
    g_launch.value = nullptr;
  } else {
    raise(APPL_START, 1, BROWSER_SESSION_APPL);
    value_free();
  }
  g_launch.state = LAUNCHER_IDLE;
}

std::uint16_t launcher_enter() {
  // The block goes before the reset, which would otherwise drop the only pointer to it.
  value_free();
  g_launch = {};
  auto& arg = UiEventArgs.arg;
  // Argument 0 is left alone, 1 is the kind and 2 the block, which the launcher owns from here on.
  // With a count of 1 the kind stays 0 and the session starts without an address.
  if (UiEventArgs.count >= 2) g_launch.kind = arg[1];
  if (UiEventArgs.count >= 3) g_launch.value = reinterpret_cast<std::uint16_t*>(arg[2]);
  if (g_launch.kind == LAUNCH_DOWNLOAD_PAGE) {
    // The download page comes from the hook, so a block passed in is dropped first. Without a page
    // the error note is shown and the kind falls back to 0, which still opens the session, only
    // without an address.
    value_free();
    g_launch.value = g_hooks.download_page ? g_hooks.download_page() : nullptr;
    if (!g_launch.value) {
      note(kNoteKindError, LAUNCHER_TEXT_NO_DOWNLOAD_PAGE);
      g_launch.kind = 0;
    }
  }
  if (!with_address(g_launch.kind)) value_free();
  if (clock_set()) {
    session_start();
    return APPL_CLOSE_BACKSTEP;
  }
  note(kNoteKindWait, LAUNCHER_TEXT_CLOCK_NOT_SET);
  // The state is set before the time setting starts, so that a resume coming from it finds the
  // launcher waiting.
  g_launch.state = LAUNCHER_WAIT_CLOCK;
  raise(APPL_START, 1, APPL_SET_TIME);
  return APPL_HANDLED;
}

// With the clock set, one call can take two steps: waiting (3) becomes clock set (2), and the next
// test then either starts the session on a backstep resume or moves to ready (1). A ready launcher
// starts the session at the note's end or at the next resume, whichever comes first.
std::uint16_t launcher_resume(std::uint16_t code) {
  if (!clock_set()) {
    // The time setting was left without a time: for an address it is offered once more.
    if (g_launch.kind == LAUNCH_ADDRESS) raise(APPL_START, 1, APPL_SET_TIME);
    // The launch ends here even when the time setting was offered again: the address is freed, so
    // a time set afterwards does not open it.
    value_free();
    g_launch = {};
    return APPL_CLOSE_BACKSTEP;
  }
  if (g_launch.state == LAUNCHER_WAIT_CLOCK) g_launch.state = LAUNCHER_CLOCK_SET;
  if (g_launch.state == LAUNCHER_CLOCK_SET) {
    if (UiEventArgs.arg[0] == APPL_RESUME_BACKSTEP) {
      session_start();
      return APPL_CLOSE_BACKSTEP;
    }
    g_launch.state = LAUNCHER_READY;
    return APPL_HANDLED;
  }
  // Ready and resumed: a clock never set asks for the date after the time, and the time's
  // note, whose end would open the session, ended over that setting. Waiting on would leave
  // the user in the menu with the page never opened.
  if (g_launch.state == LAUNCHER_READY) {
    session_start();
    return APPL_CLOSE_BACKSTEP;
  }
  return code;
}

// ---- the input editor ----

constexpr std::uint16_t kTitlesLatinOn[] = {1703, 1705, 1814};
constexpr std::uint16_t kTitlesLatinOff[] = {1702, 1704, 1894, 1911};
constexpr std::uint16_t kLowMark = 0x8, kLowWide = 0x200, kLowLatin = 0x400, kLowLatinClear = 0x2200;
constexpr std::uint16_t kHighLatin = 0x1000, kHighPredictive = 0x4000;
constexpr std::uint8_t kModeEmptyAtFirst = 0x10, kModeShown = 0x2, kModePassword = 8;
// Select (840) and Back (1515); nothing and Back (1409); Select (840) and Back (1409).
constexpr std::uint32_t kSoftkeysAccept = 74, kSoftkeysNoAccept = 59, kSoftkeysFilledAccept = 76;

// Carried over between requests: browser_input_descriptor does not write every field afresh. The
// Latin bit in flags10, for one, changes only for the listed titles and otherwise stays as the
// previous request left it.
EditorDescriptor g_descriptor = browser_input_descriptor_initial();
std::uint8_t* g_title_copy = nullptr;
DialogTextRequest* g_request = nullptr;
// Set by kEventEditMark and used up by the next Ok, Back or Clear, which then neither ends nor
// cancels the entry.
bool g_edit_mark = false;
// Static because the posted event carries only a pointer to the text, which has to outlive
// service_msg_note.
std::array<std::uint8_t, 2 + 2 * TEXT_FORMAT_CHARS> g_service_text{};

void title_free() {
  if (g_title_copy) os_mem_free(std::exchange(g_title_copy, nullptr));
}

template <std::size_t N>
bool one_of(std::uint16_t id, const std::uint16_t (&ids)[N]) {
  for (std::uint16_t i : ids)
    if (i == id) return true;
  return false;
}

std::uint16_t input_open() {
  auto* r = UiEventArgs.count >= 2 ? reinterpret_cast<DialogTextRequest*>(UiEventArgs.arg[1]) : nullptr;
  // Without a request or a buffer there is nothing to edit, and the application closes before any
  // state changes.
  if (!r || !r->buffer) return APPL_CLOSE_BACKSTEP;
  g_request = r;
  g_edit_mark = false;
  browser_input_descriptor(&g_descriptor, r);
  // These adjustments must follow browser_input_descriptor, which sets the prompt and leaves these
  // two bits as they were.
  g_descriptor.flags7 = static_cast<std::uint8_t>(g_descriptor.flags7 & ~kModeEmptyAtFirst);
  g_descriptor.flags10 = static_cast<std::uint16_t>(g_descriptor.flags10 & ~kHighPredictive);
  // The editor's prompt window lies over the query windows and would cover the text (as for
  // the Java text box): the title stays off the screen.
  g_descriptor.prompt = nullptr;
  // The editor works in the request's buffer, not in a copy, so the buffer must stay valid while
  // the editor is open.
  editor_open(r->buffer, &g_descriptor);
  // The request's buffer holds its maximum and a terminator.
  editor_max_length_set(g_descriptor.max_length, static_cast<std::uint16_t>(g_descriptor.max_length + 1));
  EsimTrace("BrowserSession: the input editor is open");
  return APPL_HANDLED;
}

// Ok does not come through here, and that is how the session can tell an accepted text from an
// abandoned one.
void input_cancel() {
  browser_session_dialog_state_set(SESSION_DIALOG_CANCELLED);
  title_free();
}

}  // namespace

// The whole set is replaced: a member left null in the new hooks also removes the one set before.
void browser_launcher_hooks_set(const BrowserLauncherHooks& hooks) { g_hooks = hooks; }
std::uint8_t browser_launcher_state() { return g_launch.state; }

std::uint16_t browser_launcher_app(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      return launcher_enter();
    case APPL_RESUME:
      return launcher_resume(code);
    case kNoteClosed:
      // Only a ready launcher takes a closing note as its signal; while it still waits for the
      // clock the event is passed on and starts nothing.
      if (g_launch.state != LAUNCHER_READY) return code;
      session_start();
      return APPL_CLOSE_BACKSTEP;
    case kNoteTimeout:
      // The note's time-out closes it without a 552, which the ready launcher waits for: the
      // end is raised as one, and the time-out goes on to close the note.
      if (g_launch.state == LAUNCHER_READY) raise(kNoteClosed);
      return code;
    case kEventEnd:
    case APPL_LEAVE_REQ:
      value_free();
      g_launch = {};
      return APPL_LEAVE_OK;
    case 1506:
      // Passed on: the power-up round goes on only when router A sees it.
      g_launch.state = LAUNCHER_IDLE;
      return code;
    case APPL_BACK:
      value_free();
      g_launch = {};
      return APPL_CLOSE_BACKSTEP;
    case kEventCall:
      browser_call_indicator_sync();
      return code;
    default:
      return code;
  }
}

std::uint16_t browser_input_app(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_START:
      return input_open();
    case kEventEnd:
    case APPL_LEAVE_REQ:
      // The cancelled state is recorded before the session is told that the editor was left, so it
      // is already there when the event is handled.
      input_cancel();
      raise(SESSION_EVENT_EDITOR_LEFT);
      return APPL_LEAVE_OK;
    case kEventEditorClosed:
      input_cancel();
      raise(APPL_BACK);
      return code;
    case kEventOk:
      // After an edit mark the first Ok only clears the mark and the editor stays; a second Ok
      // frees the title and raises APPL_BACK, which closes the application. Both are swallowed by
      // returning UI_EVENT_NONE.
      if (g_edit_mark) {
        g_edit_mark = false;
        return UI_EVENT_NONE;
      }
      title_free();
      raise(APPL_BACK);
      return UI_EVENT_NONE;
    case kEventEditMark:
      g_edit_mark = true;
      return code;
    case kEventBack:
    case kEventClear:
      // Unlike Ok, the key is passed on in both cases; the mark only decides whether the entry
      // counts as cancelled.
      if (g_edit_mark) g_edit_mark = false;
      else browser_session_dialog_state_set(SESSION_DIALOG_CANCELLED);
      return code;
    case kEventCall: {
      Object* b = ComMgr_ObjectById(BROWSER_OBJECT_ID);
      // A call ends the entry unless the browser object exists and reports a card shown. The null
      // test comes first because the message needs an object to go to.
      if (!b || Object_Send0(b, BROWSER_IS_CARD_SHOWN) == 0) {
        raise(APPL_BACK);
        browser_session_dialog_state_set(SESSION_DIALOG_CANCELLED);
        editor_close(0);
      }
      browser_call_indicator_sync();
      return code;
    }
    case APPL_BACK:
      title_free();
      g_request = nullptr;
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

EditorDescriptor browser_input_descriptor_initial() {
  EditorDescriptor d{};
  d.max_length = 0;
  d.window = 66;
  d.flags7 = 2;
  d.flags8 = 0x6002;
  d.flags10 = 0x2000;
  d.softkeys_empty = kSoftkeysAccept;
  d.prompt = nullptr;
  return d;
}

void browser_input_descriptor(EditorDescriptor* d, const DialogTextRequest* r) {
  const std::uint16_t f = r->flags;
  // Password is tested first and outranks the other mode flags. Each of the three branches assigns
  // flags8 anew, so the bits added further down do not carry over from an earlier request.
  if (f & DLG_TEXT_PASSWORD) {
    d->flags7 = kModePassword;
    d->flags8 = 0x4002;
    d->window = 66;
  } else if ((f & DLG_TEXT_PHONE_EDITOR) || !(f & (DLG_TEXT_MODE_9 | DLG_TEXT_MODE_18))) {
    d->flags8 = 0x6002;
    d->window = 66;
  } else {
    // Reached only with one of the two mode flags set and neither the password nor the phone flag.
    d->flags8 = 0x0012;
    d->window = 64;
  }
  if (f & 0x20) d->flags8 |= kLowWide;
  // A text that may not be empty has no accepting key until something is typed; then it
  // gets one, the right key staying the empty set's.
  d->softkeys_empty = (f & DLG_TEXT_NOT_EMPTY) ? kSoftkeysNoAccept : kSoftkeysAccept;
  d->softkeys_filled = (f & DLG_TEXT_NOT_EMPTY) ? kSoftkeysFilledAccept : 0;
  d->flags8 |= kLowMark;
  // Added after the branches because the password case overwrites flags7: 8 becomes 0xA.
  d->flags7 |= kModeShown;
  // The editor writes into the request's own buffer: never more than it holds.
  d->max_length = r->max_length < SESSION_INPUT_MAX_CHARS ? r->max_length : SESSION_INPUT_MAX_CHARS;
  // The prompt may still point at the previous request's copy, so it is cleared along with it, and
  // a request without a title leaves none.
  title_free();
  d->prompt = nullptr;
  const auto* title = reinterpret_cast<const std::uint8_t*>(r->title);
  if (!title) return;
  // A title is taken as a text id when its first byte is 4 and its second is not 255; the id
  // follows high byte first. Bytes 4, 6, 167 give 6 * 256 + 167 = 1703, a title of the Latin-on
  // list.
  const bool by_id = title[0] == 4 && title[1] != 255;
  const std::uint16_t id = by_id ? static_cast<std::uint16_t>(title[1] << 8 | title[2]) : 0;
  if (by_id && one_of(id, kTitlesLatinOn)) {
    d->prompt = title;
    d->flags10 |= kHighLatin;
    // The clearing mask also takes out kLowWide, so a listed title overrides request flag 0x20. A
    // phone request with that flag has 0x620A here and ends with 0x440A.
    d->flags8 = static_cast<std::uint16_t>((d->flags8 | kLowLatin) & ~kLowLatinClear);
  } else if (by_id && one_of(id, kTitlesLatinOff)) {
    d->prompt = title;
    d->flags10 = static_cast<std::uint16_t>(d->flags10 & ~kHighLatin);
  } else {
    // Any other title is copied, and the copy is owned here until title_free; the listed titles
    // are pointed at directly.
    g_title_copy = text_ref_copy(title);
    d->prompt = g_title_copy;
  }
}

const std::uint8_t* browser_input_title_copy() { return g_title_copy; }

void service_msg_note(std::uint16_t count) {
  post(kEventSoftNoteClear, 1, kSoftNoteService);
  const std::uint8_t* text = text_ref(1873);
  if (count >= 2) {
    // The format buffer is shared: the soft note keeps a copy of its own.
    const std::uint8_t* f = text_format(text_ref(1874), {static_cast<std::uint32_t>(count)});
    // Counts bytes: the two leading ones are taken untested, then two per character until both are
    // zero, since one zero byte can be half of a character. Three characters take n from 2 to 8,
    // and bytes 8 and 9 become the terminator.
    std::size_t n = 2;
    while (n + 1 < g_service_text.size() && (f[n] | f[n + 1]) != 0) n += 2;
    std::copy(f, f + n, g_service_text.begin());
    g_service_text[n] = g_service_text[n + 1] = 0;
    text = g_service_text.data();
  }
  post(kEventSoftNoteShow, 2, kSoftNoteService, reinterpret_cast<std::uintptr_t>(text));
}
void service_inbox_full_note() {
  post(kEventSoftNoteClear, 1, kSoftNoteInboxFull);
  post(kEventSoftNoteShow, 2, kSoftNoteInboxFull, reinterpret_cast<std::uintptr_t>(text_ref(1872)));
}
void service_msg_alert() {
  // The tone needs a call state of 0 and an alert profile other than 4; the lights are raised
  // either way.
  if (ui_word(kUiWordCallState) == 0 && ui_word(kUiWordAlertProfile) != 4) raise(kEventTone, 1, kToneMessage);
  raise(kEventLights);
}
void service_msg_buffer_note() {
  raise(kEventSoftNoteClear, 1, kSoftNoteBuffer);
  raise(kEventSoftNoteShow, 2, kSoftNoteBuffer, reinterpret_cast<std::uintptr_t>(text_ref(1873)));
}
void inbox_note_show() { note(kNoteKindDone, 1856); }
void bookmark_received_note() {
  raise(kEventSoftNoteClear, 1, kSoftNoteBookmark);
  raise(kEventSoftNoteShow, 2, kSoftNoteBookmark, reinterpret_cast<std::uintptr_t>(text_ref(1914)));
}
void setting_received_note() {
  raise(kEventSoftNoteClear, 1, kSoftNoteSetting);
  raise(kEventSoftNoteShow, 2, kSoftNoteSetting, reinterpret_cast<std::uintptr_t>(text_ref(1908)));
}
void browser_exit_notify() { post(BROWSER_SESSION_EXIT); }
void browser_saved_note() { post(kEventNote, 2, kNoteKindDone, reinterpret_cast<std::uintptr_t>(text_ref(1933))); }
void browser_error_note() { post(kEventNote, 2, kNoteKindWait, reinterpret_cast<std::uintptr_t>(text_ref(1866))); }

void browser_launcher_install() {
  appl_handler_set(BROWSER_LAUNCH_APPL_ID, browser_launcher_app);
  appl_handler_set(BROWSER_INPUT_APPL, browser_input_app);
}

// Frees both owned blocks before their owners are cleared. The hooks go too, so the clock check
// falls back to the clock module; the installed handlers stay registered.
void browser_launcher_reset() {
  value_free();
  g_launch = {};
  g_hooks = {};
  title_free();
  g_descriptor = browser_input_descriptor_initial();
  g_request = nullptr;
  g_edit_mark = false;
}
