/*
 * Implements the edit box as a set of message handlers around one heap buffer of 16-bit
 * characters, a length and a cursor. Key records arrive in eb_key, which turns them into delete,
 * clear and insert messages to the box itself; the handlers that edit the text end in changed,
 * which reports to the container and asks for a repaint. eb_draw then builds the visible string,
 * as stars or plain text, in a separate buffer and hands it to the output device. The handlers
 * keep cursor <= length <= capacity and a zero after the last character. A one-shot timer started
 * while drawing ends a snapshot through eb_expired.
 */
#include "objui/widgets/edit_box.h"

#include <algorithm>
#include <cstring>

#include "objui/text/outdev.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objui_services.h"

namespace {

// 18 is below 32, so control() catches it and the clear key cannot end up as a character in the
// text.
constexpr std::uint16_t kClearKey = 18;
constexpr ObjWord kShortPress = 3, kIgnoredPress = 6;
constexpr std::uint16_t kControlLow = 0x8056, kControlHigh = 0x8057;
constexpr std::uint32_t kModeStart = 7, kModeEnd = 8;
constexpr std::uint8_t kDefaultByte = 4;

EditBoxWidget* self_of(Object* o) { return obj_cast<EditBoxWidget>(o); }

// A box without a container reports nothing. The event lives on the stack, so a parent has to copy
// what it wants to keep after the call.
void report(Object* self, std::uint16_t code, ObjWord a, ObjWord b) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, a, b, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}
// b is the live buffer and not a copy: it changes with the next edit, and it is null when the box
// has no buffer.
void report_text(Object* self, std::uint16_t code, ObjWord a) { report(self, code, a, obj_word(self_of(self)->text)); }

bool control(std::uint16_t code) { return code < 32 || code == kControlLow || code == kControlHigh; }

// Throws away the old text and starts with an empty box whose limit equals its capacity. It frees
// whatever the two pointers hold, so they must be null or owned buffers on entry.
void allocate(EditBoxWidget* e, std::uint16_t capacity) {
  os_mem_free(e->text);
  os_mem_free(e->display);
  e->capacity = capacity;
  e->limit = capacity;
  e->length = e->cursor = e->previous_length = 0;
  // One unit more than the capacity for the closing zero: a capacity of 10 takes 11 * 2 = 22
  // bytes.
  const std::size_t bytes = (static_cast<std::size_t>(capacity) + 1) * sizeof(std::uint16_t);
  e->text = static_cast<std::uint16_t*>(os_mem_alloc(bytes));
  e->display = static_cast<std::uint16_t*>(os_mem_alloc(bytes));
  if (e->text) std::memset(e->text, 0, bytes);
  if (e->display) std::memset(e->display, 0, bytes);
  if (!e->text || !e->display) {  // no room: a box that holds nothing
    os_mem_free(e->text);
    os_mem_free(e->display);
    e->text = e->display = nullptr;
    e->capacity = e->limit = 0;
  }
}

// Gives readers an empty string when there is no buffer, so they need no null check.
const std::uint16_t* text_of(EditBoxWidget* e) {
  static const std::uint16_t kNothing[1] = {0};
  return e->text ? e->text : kNothing;
}

// Relies on length <= capacity; at length == capacity the zero lands in the extra unit.
void terminate(EditBoxWidget* e) {
  if (e->text) e->text[e->length] = 0;
}

// Common end of an edit. It compares the new length with that of the previous call to find the
// crossings: with a capacity of 5, going from 4 to 5 reports FULL, from 5 to 4 NOT_FULL, and from
// 0 to 1 NOT_EMPTY. The word a is 0 or the address of the key's CharRecord, whose first byte is
// replace.
ObjWord changed(Object* self, ObjWord a) {
  EditBoxWidget* e = self_of(self);
  const std::uint16_t n = e->length;
  report_text(self, EDITBOX_EVENT_CHANGED, n);
  // An edit ends a running snapshot, so the next drawing shows the real text again.
  e->snapshot = 0;
  const auto* byte = word_ptr<const std::uint8_t>(a);
  if (e->previous_length == 0 && n != 0)
    report_text(self, EDITBOX_EVENT_NOT_EMPTY, n);
  else if (n == 0 && byte && *byte == 0)
    report_text(self, EDITBOX_EVENT_EMPTY, 0);
  if (n == e->capacity)
    report_text(self, EDITBOX_EVENT_FULL, n);
  else if (n + 1 == e->capacity && n < e->previous_length)
    report_text(self, EDITBOX_EVENT_NOT_FULL, n);
  if (n == 0) report_text(self, EDITBOX_EVENT_EMPTY, 0);
  // Stored after the comparisons above, which still need the old value.
  e->previous_length = n;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// An empty box answers 0 and sends no report.
ObjWord eb_clear(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  if (e->length == 0) return 0;
  e->length = e->cursor = 0;
  terminate(e);
  changed(self, 0);
  return 1;
}

// Removes the character before the cursor. An empty box reports DELETE_EMPTY, while a cursor at
// the start of some text answers 0 without a report.
ObjWord eb_delete(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  if (e->length == 0) {
    report_text(self, EDITBOX_EVENT_DELETE_EMPTY, 0);
    return 0;
  }
  if (e->cursor == 0) return 0;
  // Source and target overlap, hence memmove. With "abcd" and the cursor at 2, the two characters
  // "cd" move down by one, leaving "acd" and the cursor at 1.
  std::memmove(&e->text[e->cursor - 1], &e->text[e->cursor], (e->length - e->cursor) * sizeof(std::uint16_t));
  --e->length;
  --e->cursor;
  terminate(e);
  changed(self, a);
  e->hide_all = 1;
  return 1;
}

// Puts a character at the cursor and steps past it. The box refuses when it has no buffer or has
// reached its limit or capacity, and the text stays as it was.
ObjWord eb_insert(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  if (!e->text || e->length >= e->capacity || e->cursor > e->length || e->length >= e->limit) {
    report_text(self, EDITBOX_EVENT_REFUSED, e->length);
    e->hide_all = 1;
    return 0;
  }
  // Opens a gap: with "abd" and the cursor at 2, "d" moves to index 3. The old zero is not moved,
  // so terminate has to write a new one after the length has grown.
  std::memmove(&e->text[e->cursor + 1], &e->text[e->cursor], (e->length - e->cursor) * sizeof(std::uint16_t));
  e->text[e->cursor] = static_cast<std::uint16_t>(a);
  ++e->length;
  ++e->cursor;
  terminate(e);
  // Lets eb_draw show the character just typed in clear when the box is a password.
  e->hide_all = 0;
  changed(self, 0);
  return 1;
}

// Replaces the text and puts the cursor at its end. A null source empties the box. The capacity
// bounds the copy; the limit is not looked at here.
ObjWord eb_set_text(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  const auto* from = word_ptr<const std::uint16_t>(a);
  std::uint16_t n = 0;
  // Bounded by the box, never by the source: a longer text keeps its first capacity characters.
  while (from && e->text && n < e->capacity && from[n] != 0) {
    e->text[n] = from[n];
    ++n;
  }
  e->length = e->cursor = n;
  terminate(e);
  // Makes a password box draw the whole text as stars until the next key message resets the flag.
  e->text_was_set = 1;
  changed(self, 0);
  return 1;
}

// Here the text travels in a and b is 0, unlike the other reports, which carry the length in a and
// the text in b.
ObjWord eb_report_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  report(self, EDITBOX_REPORTED_TEXT, obj_word(text_of(self_of(self))), 0);
  return 1;
}

ObjWord eb_set_cursor(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  // Compared at full width before the cast, so a large value is refused instead of being cut to 16
  // bits. A position equal to the length is allowed and lies after the last character.
  if (a > e->length) return 0;
  e->cursor = static_cast<std::uint16_t>(a);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}
ObjWord eb_get_cursor(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return self_of(self)->cursor; }

// The three getters return from inside the switch; the setters break out of it to the shared
// repaint below.
ObjWord eb_flag(Object* self, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  switch (id) {
    case EDITBOX_CARET_ON: e->caret_shown = 1; break;
    case EDITBOX_CARET_OFF: e->caret_shown = 0; break;
    case EDITBOX_GET_CARET: return e->caret_shown;
    case EDITBOX_MASK_ON: e->masked = 1; break;
    case EDITBOX_MASK_OFF: e->masked = 0; break;
    case EDITBOX_GET_MASK: return e->masked;
    case EDITBOX_PASSWORD_ON: e->password = 1; break;
    case EDITBOX_PASSWORD_OFF: e->password = 0; break;
    case EDITBOX_GET_PASSWORD: return e->password;
    default: return 0;
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord eb_changed(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return changed(self, a); }

// Keeps a copy of the text for drawing, but only while the caret is off. With the caret on, an
// earlier snapshot is dropped.
ObjWord eb_snapshot(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  e->hide_all = 1;
  if (!e->caret_shown && e->text && e->display) {
    std::memcpy(e->display, e->text, (static_cast<std::size_t>(e->capacity) + 1) * sizeof(std::uint16_t));
    e->snapshot = 1;
  } else {
    e->snapshot = 0;
  }
  return 1;
}

// Moves the cursor with wrap-around over length + 1 positions. For a length of 3, a == 0 steps 0,
// 1, 2, 3, 0, and another value goes the opposite way, from 0 to 3.
ObjWord eb_cycle(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  if (a == 0)
    e->cursor = e->cursor >= e->length ? 0 : static_cast<std::uint16_t>(e->cursor + 1);
  else
    e->cursor = e->cursor == 0 ? e->length : static_cast<std::uint16_t>(e->cursor - 1);
  e->hide_all = 1;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

// Turns the caret on and stops at both ends of the text, where eb_cycle would wrap. It answers 1
// even when the cursor stays put.
ObjWord eb_cursor_step(Object* self, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  Object_Send0(self, EDITBOX_CARET_ON);
  if (id == EDITBOX_CURSOR_RIGHT && e->cursor < e->length) ++e->cursor;
  if (id == EDITBOX_CURSOR_LEFT && e->cursor > 0) --e->cursor;
  e->hide_all = 1;
  return 1;
}

// 0 or a value above the capacity means the full capacity. Text already longer than the new limit
// is kept, but eb_insert refuses more until it is shorter than the limit.
ObjWord eb_set_limit(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  e->limit = a == 0 || a > e->capacity ? e->capacity : static_cast<std::uint16_t>(a);
  return e->limit;
}

ObjWord eb_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  EditBoxWidget* e = self_of(self);
  switch (a) {
    case 0: return Object_Send1(self, EDITBOX_SET_TEXT, b);
    case 1: return Object_Send0(self, EDITBOX_MASK_ON);
    case 2: return Object_Send0(self, EDITBOX_MASK_OFF);
    case 3: return Object_Send0(self, EDITBOX_CLEAR);
    case 4: return Object_Send0(self, EDITBOX_REPORT_TEXT);
    case 5: return Object_Send0(self, EDITBOX_SNAPSHOT);
    case 6: return Object_Send1(self, EDITBOX_CYCLE_CURSOR, b);
    case 7: e->style = static_cast<std::uint32_t>(b); return 1;
    // The cap of 0xFFFE keeps the count with the closing zero, 0xFFFF, within 16 bits. The old
    // text is lost, and allocate sends no report.
    case 8: allocate(e, static_cast<std::uint16_t>(std::min<ObjWord>(b, 0xFFFE))); return 1;
    case 9: return Object_Send0(self, EDITBOX_PASSWORD_ON);
    case 10: return Object_Send0(self, EDITBOX_PASSWORD_OFF);
    default: return 0;
  }
}

// Takes a CharRecord in a and the kind of press in c. Control codes other than the clear key
// answer 0 and leave the text alone.
ObjWord eb_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  EditBoxWidget* e = self_of(self);
  e->text_was_set = 0;
  const auto* r = word_ptr<const CharRecord>(a);
  if (c == kIgnoredPress || !r) return 0;
  if (control(r->code)) {
    if (r->code != kClearKey) return 0;
    e->hide_all = 1;
    // A short press removes one character; other presses that get this far empty the box.
    if (c == kShortPress)
      Object_Send1(self, EDITBOX_DELETE, a);
    else
      Object_Send0(self, EDITBOX_CLEAR);
    return 1;
  }
  // An insert notes in full whether the box has now reached its limit. At the limit a replacement
  // goes ahead only with that flag set, and text put in by EDITBOX_SET_TEXT does not set it.
  // Deleting first makes the room: with a limit of 3 the length goes 3, 2, 3.
  if (!r->replace) {
    Object_Send1(self, EDITBOX_INSERT, r->code);
    e->full = e->length == e->limit;
  } else if (e->length < e->limit || e->full) {
    Object_Send1(self, EDITBOX_DELETE, a);
    Object_Send1(self, EDITBOX_INSERT, r->code);
  }
  return 1;
}

// b is the address of a pointer to the answer byte, so both levels are tested for null before the
// write. The box claims the clear key and no other.
ObjWord eb_key_char(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a == kControlLow || a == kControlHigh) return 0;
  auto** where = word_ptr<std::uint8_t*>(b);
  if (where && *where) **where = a == kClearKey ? 1 : 0;
  return a == kClearKey ? 1 : 0;
}

struct KeyInfoRecord {
  std::uint8_t own;
  std::uint8_t spare;
  std::uint16_t value;
  std::uint32_t word;
};

// Fills the record for keys other than the two control codes, for which it is left untouched. own
// is 1 for the clear key alone.
ObjWord eb_key_info(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a == kControlLow || a == kControlHigh) return 0;
  if (auto* r = word_ptr<KeyInfoRecord>(b)) {
    r->own = a == kClearKey ? 1 : 0;
    r->value = 1;
    r->word = 0;
  }
  return a == kClearKey ? 1 : 0;
}

// Expiries of other timers are ignored. For its own the box ends the snapshot, and changed
// repaints it and reports CHANGED again although the text is the same.
ObjWord eb_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditBoxWidget* e = self_of(self);
  if (a != e->timer) return 0;
  e->snapshot = 0;
  changed(self, 0);
  return 0;
}

void start_show_timer(EditBoxWidget* e) {
  if (e->timer) ComMgr_TimerStart(e->timer, EDITBOX_SHOW_TICKS);
}

ObjWord eb_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  // Static, so it is shared by the edit boxes: its content is good for one drawing, and two
  // drawings must not overlap.
  static std::uint16_t shown[256];
  EditBoxWidget* e = self_of(self);
  const ObjWord visible = widget_property(self, PROP_VISIBLE);
  if (visible == 0 || !outdev_instance) return obj_word(&kEmptyRect);
  const std::uint16_t* text = text_of(e);
  // 255 characters, which leaves one unit for the closing zero. Longer text is cut for display
  // only.
  const std::size_t room = sizeof shown / sizeof shown[0] - 1;
  const std::size_t n = std::min<std::size_t>(e->length, room);
  bool caret = e->caret_shown != 0 && e->length > 0;
  auto stars = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) shown[i] = '*';
    shown[count] = 0;
  };
  // Masking comes before the password setting. A text of 25 characters shows 10 stars and no
  // caret, so the drawing does not give away a longer length.
  if (e->masked) {
    stars(std::min<std::size_t>(n, EDITBOX_MASK_MAX));
    caret = false;
  } else if (e->password) {
    if (!e->snapshot && !e->text_was_set) {
      stars(n);
      if (!e->hide_all && e->cursor > 0 && e->cursor <= n) shown[e->cursor - 1] = text[e->cursor - 1];
    } else {
      stars(n);
      start_show_timer(e);
    }
    // Up to cursor position 10 the line is laid out from its start, beyond that from its end.
    e->mode = e->cursor <= EDITBOX_MASK_MAX ? kModeStart : kModeEnd;
  } else {
    const std::uint16_t* from = e->snapshot && e->display ? e->display : text;
    std::size_t k = 0;
    for (; k < room && from[k] != 0; ++k) shown[k] = from[k];
    shown[k] = 0;
    if (e->snapshot) start_show_timer(e);
  }
  Object* out = &outdev_instance->head;
  auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
  // A copy, so the settings below do not alter the device's own attributes.
  TextAttr attr = dev->attr;
  attr.font = attr.font_ref = e->font ? e->font : attr.font;
  // Falls back to attr.font, which the line above has already set to the box's font, so the order
  // of the two matters.
  attr.alt_font = e->second_font ? e->second_font : attr.font;
  attr.command = e->mode;
  attr.align = e->style != 0 ? e->style : ALIGN_START;
  attr.flags = TEXT_SINGLE_LINE;
  attr.caret_on = caret ? 1 : 0;
  attr.caret = e->cursor;
  // A nonzero c measures the same string with the same attributes instead of drawing it.
  // OUTDEV_END has to follow in both cases to close the OUTDEV_BEGIN above.
  const ObjWord r = Object_Send(out, c != 0 ? OUTDEV_MEASURE_TEXT : OUTDEV_DRAW_TEXT, obj_word(shown), a, obj_word(&attr));
  Object_Send0(out, OUTDEV_END);
  return r;
}

ObjWord eb_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  // The superclass gets the record's kind, id and properties as separate words, or zeros without a
  // record.
  Object_SendSuper(&EditBoxWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  EditBoxWidget* e = self_of(self);
  const auto* p = r ? word_ptr<const EditBoxParameters>(r->target_index) : nullptr;
  // Must come before allocate, which frees what these pointers hold.
  e->text = e->display = nullptr;
  e->masked = e->password = e->hide_all = 0;
  e->text_was_set = e->snapshot = e->full = 0;
  e->mode = kModeStart;
  e->style = p ? p->style : 0;
  // Without parameters the capacity is 0, and the box refuses characters until event 8 gives it
  // room.
  allocate(e, p ? p->capacity : 0);
  const EditBoxFont* f = p ? p->font : nullptr;
  // Cleared before the lookups, so a null font makes eb_draw use the device's font.
  e->font = e->second_font = nullptr;
  scr_font_find(f ? f->name : "small", f ? f->style : "plain", &e->font);
  if (f && f->second_name) scr_font_find(f->second_name, f->second_style, &e->second_font);
  e->byte = f ? f->byte : kDefaultByte;
  e->caret_shown = f ? f->caret_shown : 1;
  e->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  return obj_word(self);
}

// Gives up the buffers and the timer before the superclass takes over, stopping the timer before
// it is deleted.
ObjWord eb_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  EditBoxWidget* e = self_of(self);
  os_mem_free(e->text);
  os_mem_free(e->display);
  e->text = e->display = nullptr;
  if (e->timer) {
    ComMgr_TimerStop(e->timer);
    ComMgr_TimerDelete(e->timer);
  }
  e->timer = 0;
  return Object_SendSuper(&EditBoxWidget_Class.base, self, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, eb_init},
    {OBJ_DISPOSE, eb_dispose},
    {EDITBOX_CLEAR, eb_clear},
    {EDITBOX_DELETE, eb_delete},
    {EDITBOX_INSERT, eb_insert},
    {EDITBOX_SET_TEXT, eb_set_text},
    {EDITBOX_REPORT_TEXT, eb_report_text},
    {EDITBOX_SET_CURSOR, eb_set_cursor},
    {EDITBOX_GET_CURSOR, eb_get_cursor},
    {EDITBOX_CARET_ON, eb_flag},
    {EDITBOX_CARET_OFF, eb_flag},
    {EDITBOX_GET_CARET, eb_flag},
    {EDITBOX_MASK_ON, eb_flag},
    {EDITBOX_MASK_OFF, eb_flag},
    {EDITBOX_GET_MASK, eb_flag},
    {EDITBOX_CHANGED, eb_changed},
    {EDITBOX_SNAPSHOT, eb_snapshot},
    {EDITBOX_CYCLE_CURSOR, eb_cycle},
    {EDITBOX_CURSOR_RIGHT, eb_cursor_step},
    {EDITBOX_CURSOR_LEFT, eb_cursor_step},
    {EDITBOX_PASSWORD_ON, eb_flag},
    {EDITBOX_PASSWORD_OFF, eb_flag},
    {EDITBOX_GET_PASSWORD, eb_flag},
    {EDITBOX_SET_LIMIT, eb_set_limit},
    {WIDGET_EVENT, eb_event},
    {WIDGET_KEY, eb_key},
    {WIDGET_KEY_CHAR, eb_key_char},
    {WIDGET_KEY_INFO, eb_key_info},
    {TIMER_EXPIRED, eb_expired},
    {WIDGET_DRAW, eb_draw},
    {0, nullptr},
};

}  // namespace

// 30 is the number of entries in kMap without the closing pair and has to follow the table.
const WidgetClass EditBoxWidget_Class = {
    {&EditBoxWidget_Class.base, &CoreWidget_Class.base, kMap, 30, sizeof(EditBoxWidget), "EditBoxWidget"}, nullptr};
