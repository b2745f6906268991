#include "mmi/framework/input/query_editor.h"

#include <cstring>

#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_manager.h"

namespace {

constexpr std::uint8_t kStateClosed = 0, kStateOpen = 1, kStateSuspended = 2;
constexpr std::uint8_t kFillStateGuard = 246;

struct QueryState {
  std::uint8_t state = kStateClosed;
  bool changed = false;
  std::uint8_t* buffer = nullptr;
  const QueryDescriptor* descriptor = nullptr;
  std::uint16_t completion = QUERY_EVENT_COMPLETE;
  std::uint16_t cursor = 0;
};
QueryState q;

std::uint16_t length() { return static_cast<std::uint16_t>(std::strlen(reinterpret_cast<const char*>(q.buffer))); }

void raise(std::uint16_t code, std::uintptr_t arg = 0, unsigned count = 0) {
  ui_event_raise(ui_event_word(code, count), arg);
}

// The text in its window (none while empty) and the softkeys that go with it.
void redraw() {
  const QueryDescriptor& d = *q.descriptor;
  const bool empty = q.buffer[0] == 0;
  win_show(d.window, empty ? nullptr : q.buffer);
  const std::uint32_t set = !empty && d.softkeys_filled != 0 ? d.softkeys_filled : d.softkeys_empty;
  if (set != 0) ui_services().softkey_set_show(static_cast<std::uint8_t>(set));
}

void changed() {
  q.changed = true;
  if (q.descriptor->flags8 & QUERY_F8_RAISE_1401) raise(QUERY_EVENT_CHANGED);
  raise(QUERY_EVENT_REDRAW);
}

void insert(std::uint8_t c) {
  const QueryDescriptor& d = *q.descriptor;
  if ((d.flags8 & QUERY_F8_DIGITS_ONLY) && (c < '0' || c > '9')) return;
  std::uint16_t n = length();
  if (n >= d.max_length) {
    if (d.flags6 & QUERY_F6_DROP_FIRST) {
      std::memmove(q.buffer, q.buffer + 1, n);
      --n;
      if (q.cursor > 0) --q.cursor;
    } else {
      if (d.flags6 & QUERY_F6_END_WHEN_FULL)
        query_end(0);
      else
        raise(QUERY_EVENT_FULL);
      return;
    }
  }
  if (q.cursor > n) q.cursor = n;
  std::memmove(q.buffer + q.cursor + 1, q.buffer + q.cursor, n - q.cursor + 1u);
  q.buffer[q.cursor++] = c;
  changed();
  if (length() == d.max_length && (d.flags6 & QUERY_F6_END_WHEN_FULL)) query_end(0);
}

void clear_one() {
  const std::uint16_t n = length();
  if (n == 0) {
    if (q.descriptor->flags8 & QUERY_F8_EMPTY_CLEAR_1405) raise(QUERY_EVENT_CLEARED_EMPTY);
    return;
  }
  if (q.cursor == 0) return;
  if (q.cursor > n) q.cursor = n;
  std::memmove(q.buffer + q.cursor - 1, q.buffer + q.cursor, n - q.cursor + 1u);
  --q.cursor;
  changed();
}

}  // namespace

void query_open(std::uint8_t* buffer, const QueryDescriptor* descriptor) {
  query_open_ex(buffer, descriptor, QUERY_EVENT_COMPLETE);
}

void query_open_ex(std::uint8_t* buffer, const QueryDescriptor* descriptor, std::uint16_t completion) {
  if (buffer == nullptr || descriptor == nullptr) return;
  query_close();
  q = QueryState{kStateOpen, false, buffer, descriptor, completion, 0};
  if (descriptor->flags7 & QUERY_F7_EMPTY_ON_OPEN) buffer[0] = 0;
  // The buffer is the caller's: whatever it holds, never read past the maximum.
  buffer[descriptor->max_length] = 0;
  q.cursor = (descriptor->flags8 & QUERY_F8_CURSOR_START) == QUERY_F8_CURSOR_START ? 0 : length();
  if (descriptor->flags8 & QUERY_F8_DIGITS_ONLY) raise(813);
  raise(QUERY_EVENT_REDRAW);
}

void query_reopen() {
  if (q.buffer != nullptr && q.descriptor != nullptr) query_open_ex(q.buffer, q.descriptor, q.completion);
}

void query_close() {
  if (q.state == kStateClosed) return;
  if (q.descriptor->flags7 & QUERY_F7_CLOSE_WINDOW) win_show(q.descriptor->window, nullptr);
  q.state = kStateClosed;
}

void query_suspend() {
  if (q.state == kStateOpen) q.state = kStateSuspended;
}

void query_resume() {
  if (q.state != kStateSuspended) return;
  q.state = kStateOpen;
  raise(QUERY_EVENT_REDRAW);
}

void query_end(std::uint16_t reason) {
  if (q.state == kStateClosed) return;
  raise(q.completion, (q.changed ? 1u : 0u) + reason, 1);
  query_close();
}

bool query_is_open() { return q.state == kStateOpen; }
const QueryDescriptor* query_descriptor_get() { return q.descriptor; }
std::uint8_t* query_text_get() { return q.buffer; }
std::uint16_t query_cursor_get() { return q.cursor; }

std::uint16_t query_fill_state() {
  if (q.state != kStateOpen) return 0;
  return q.buffer[0] == 0 ? 1 : 2;
}

std::uint16_t query_event(std::uint16_t code) {
  if (q.state != kStateOpen) return code;
  switch (code) {
    case 202:
      insert(static_cast<std::uint8_t>(UiEventArgs.arg[0]));
      return UI_EVENT_NONE;
    case 860:
      clear_one();
      return UI_EVENT_NONE;
    case 861:
      if (q.buffer[0] != 0) {
        q.buffer[0] = 0;
        q.cursor = 0;
        changed();
      }
      return UI_EVENT_NONE;
    case QUERY_EVENT_REDRAW:
    case QUERY_EVENT_FULL:
      redraw();
      return code;
    default:
      return code;
  }
}

void query_services_install(UiServices& services) {
  services.query_event = query_event;
  services.query_close = query_close;
  services.query_suspend = query_suspend;
  services.query_resume = query_resume;
  ui_rule_guard_set(kFillStateGuard, query_fill_state);
}
