/*
 * Turns what the message screens need into UI events, notes, a query and a text viewer. Requests
 * go out through msg_raise, some carrying a location or set number as a plain value and others a
 * pointer to a record. The state is held in file statics: one set of hooks, one pending retry, one
 * confirmation query and one viewer, so a new use replaces the previous one. A retry is armed
 * first, then either taken by its owner or dropped.
 */
#include "mmi/apps/messages/msg_common.h"

#include <array>
#include <cstring>

#include "mmi/framework/notes/note.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"

namespace {

MsgHooks g_hooks;
std::uint16_t g_retry_owner = 0;
std::uint8_t g_retry_purpose = 0;

// Returns a zero-filled heap block, or null when the allocation fails, so the caller has to check
// before writing to it.
std::uint8_t* block(std::size_t n) {
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (b != nullptr) std::memset(b, 0, n);
  return b;
}

}  // namespace

// Replaces the whole set: a hook left unset in the new one becomes null again even if it was set
// before.
void msg_hooks_set(const MsgHooks& hooks) { g_hooks = hooks; }
const MsgHooks& msg_hooks() { return g_hooks; }

void msg_raise(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}

void msg_start(std::uint16_t application, std::uintptr_t a, std::uintptr_t b) {
  msg_raise(1504, 3, application, a, b);
}

void msg_note(std::uint8_t kind, std::uint16_t text) { note_show(kind, text_ref(text)); }

void msg_note_text(std::uint8_t kind, const Ucs2Char* text) {
  // Two notes may be up at once (one on each level); each keeps its own copy.
  alignas(2) static std::array<std::array<std::uint8_t, 2 * 300 + 4>, 2> buffers{};
  static std::size_t next = 0;
  auto& b = buffers[next];
  next = (next + 1) % buffers.size();
  b.fill(0);
  b[0] = kTextRefMark;
  b[1] = kTextRefInline;
  // At most 299 characters are copied, ending at byte 600 of 604, so the zeros from the fill
  // always end the text. Longer text is cut, and null gives an empty note.
  std::size_t n = 0;
  for (; text != nullptr && text[n] != 0 && n < 299; ++n) std::memcpy(b.data() + 2 + 2 * n, &text[n], 2);
  note_show(kind, b.data());
}

bool msg_unavailable() { return ui_word(UI_WORD_MSG_UNAVAILABLE) == 1; }

void msg_index_request() { msg_raise(REQ_SMS_INDEX, 1, MSG_REQUESTER); }

// When no block can be allocated, nothing is raised, so no answer to this request will follow.
void msg_read_request(std::uint8_t location) {
  std::uint8_t* r = block(2);
  if (r == nullptr) return;
  r[0] = 1;  // an unread message becomes read
  r[1] = location;
  msg_raise(REQ_SMS_READ, 2, MSG_REQUESTER, reinterpret_cast<std::uintptr_t>(r));
}

void msg_delete_request(std::uint8_t location) { msg_raise(REQ_SMS_DELETE, 2, MSG_REQUESTER, location); }

void msg_store_request(std::uint8_t* slot) {
  msg_raise(REQ_SMS_STORE, 2, MSG_REQUESTER, reinterpret_cast<std::uintptr_t>(slot));
}

void msg_params_read_request(std::uint8_t set) { msg_raise(REQ_SMS_PARAMS_READ, 2, MSG_REQUESTER, set); }

void msg_params_write_request(std::uint8_t* record) {
  msg_raise(REQ_SMS_PARAMS_WRITE, 2, MSG_REQUESTER, reinterpret_cast<std::uintptr_t>(record));
}

// There is a single slot: arming it again, even for another owner, overwrites the pending retry
// and starts the timer anew.
void msg_retry_arm(std::uint16_t owner, std::uint8_t purpose) {
  g_retry_owner = owner;
  g_retry_purpose = purpose;
  os_timer_start(MSG_RETRY_TIMER, MSG_RETRY_TICKS);
}

// Taking clears the slot, so a second call for the same expiry returns 0. Purpose 0 means nothing
// is armed, hence a real purpose must be nonzero.
std::uint8_t msg_retry_take(std::uint16_t owner) {
  if (g_retry_owner != owner || g_retry_purpose == 0) return 0;
  const std::uint8_t p = g_retry_purpose;
  g_retry_owner = 0;
  g_retry_purpose = 0;
  return p;
}

void msg_retry_drop(std::uint16_t owner) {
  // A screen that doesn't own the retry must not stop the timer another screen is waiting on.
  if (g_retry_owner != owner) return;
  g_retry_owner = 0;
  g_retry_purpose = 0;
  os_timer_stop(MSG_RETRY_TIMER);
}

template <typename T>
T* msg_arg_ptr(int n) {
  return reinterpret_cast<T*>(UiEventArgs.arg[static_cast<std::size_t>(n)]);
}
// The template body is visible only in this source file, so a further record type used elsewhere
// needs its own instantiation here.
template std::uint8_t* msg_arg_ptr<std::uint8_t>(int);
template void* msg_arg_ptr<void>(int);

void msg_free(void* block) { os_mem_free(block); }

#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"

namespace {
QueryDescriptor g_confirm{};
std::array<std::uint8_t, 1> g_confirm_buffer{};
EditorDescriptor g_viewer{};
// Set while the viewer opened here is up; it makes a repeated or unmatched msg_viewer_close do
// nothing.
bool g_viewing = false;
}  // namespace

void msg_confirm_open(std::uint16_t text) {
  QueryDescriptor& d = g_confirm;
  d = {};
  d.window = WIN_CONFIRMATION_QUERY;
  d.accept_event = MSG_QUERY_ACCEPT;
  d.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  d.flags8 = QUERY_F8_VIEW_PROMPT;
  d.softkeys_empty = 74;
  d.prompt = text_ref(text);
  d.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g_confirm_buffer.fill(0);
  query_open_ex(g_confirm_buffer.data(), &d, QUERY_EVENT_COMPLETE);
}

void msg_viewer_open(Ucs2Char* text, bool own_softkeys) {
  g_viewer = {};
  g_viewer.max_length = EDITOR_VIEW_PAGES;
  g_viewer.window = WIN_MESSAGE_READ;
  g_viewer.softkeys_empty = 17;
  // A message shown keeps its application's softkeys (the reader's Options and Back), else
  // the viewer's own would hide the way to the options.
  const std::uint16_t current = appl_current();
  // The bound is tested before the table is indexed; an application whose set is 0 keeps the
  // viewer's 17.
  if (own_softkeys && current < APPL_TABLE_ROWS && ApplTable[current].softkey_set != 0)
    g_viewer.softkeys_empty = ApplTable[current].softkey_set;
  editor_open(text, &g_viewer);
  g_viewing = true;
}

void msg_viewer_close() {
  if (!g_viewing) return;
  if (editor_is_open()) editor_close(0);
  win_show(g_viewer.window, nullptr);
  g_viewing = false;
}

DynMenuItem msg_menu_item(const std::uint8_t* text, std::uintptr_t value, std::uint16_t event, std::uint16_t icon,
                          std::uint32_t softkeys) {
  DynMenuItem i{};
  i.data = text;
  i.value = value;
  i.icon = icon;
  i.event = event;
  i.softkeys = softkeys;
  return i;
}

// The buffer must hold at least the two mark bytes. A character is copied only if two zero bytes
// still fit behind it: with size 10, n = 2 passes (9 < 10) and n = 3 fails (11), giving three
// characters and the end. Longer text is cut.
const std::uint8_t* msg_inline_ref(std::uint8_t* buffer, std::size_t size, const Ucs2Char* text) {
  std::memset(buffer, 0, size);
  buffer[0] = kTextRefMark;
  buffer[1] = kTextRefInline;
  for (std::size_t n = 0; text != nullptr && text[n] != 0 && 2 + 2 * n + 3 < size; ++n)
    std::memcpy(buffer + 2 + 2 * n, &text[n], 2);
  return buffer;
}
