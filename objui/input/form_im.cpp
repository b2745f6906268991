/*
 * Runs text entry into a form field whose mask decides, place by place, which characters a key can
 * give. The mask is compiled into two parallel arrays; a refresh reads the cursor, finds the mask
 * place there, derives character class, case and key table from it, and pushes the result to the
 * keypad, soft-key and roller handlers. Keys and timers go the other way: the form routes them to
 * a handler, which sends state changes and edits back, and an inserted or replaced character
 * triggers the next refresh. The handlers work on copies of the state, so a state change made on
 * the form reaches them only with a refresh.
 */
#include "objui/input/form_im.h"

#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/input/im_engine.h"
#include "objui/text/script_ops.h"
#include "objui/text/text_buffer.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_timer.h"

namespace {

InpFormIM* self_of(Object* o) { return obj_cast<InpFormIM>(o); }
InfKEventHandler* keypad_of(Object* o) { return obj_cast<InfKEventHandler>(o); }
Object* owner_of(Object* h) { return obj_cast<EventHandler>(h)->owner; }
void post(Object* h, std::uint16_t code) { im_post(owner_of(h), code); }

// Climbs two containers, from the method to its mode panel and from there to the panel that
// carries the editor properties. Null at the first step gives null instead of a dereference.
Object* editor_panel(Object* im) {
  Object* mode_panel = as_widget(im)->container;
  return mode_panel ? as_widget(mode_panel)->container : nullptr;
}
// A missing panel also reads as PROP_ABSENT, so callers have one value to test before they use the
// result as a number or pointer.
ObjWord editor_property(Object* im, std::uint16_t id) {
  Object* p = editor_panel(im);
  return p ? widget_property(p, id) : PROP_ABSENT;
}
// The editor writes the position through the pointer passed with command 10; without an editor the
// result stays 0.
std::uint16_t cursor_position(Object* editor) {
  std::uint16_t pos = 0;
  if (editor) Object_Send2(editor, VE_CURSOR, 10, obj_word(&pos));
  return pos;
}
bool is_composing_state(std::uint32_t s) { return s == 3 || s == 4 || s == 8; }

// --- the keypad handler -----------------------------------------------------------------------

Ucs2Char digit_of(std::uint16_t key) { return key == IM_KEY_0 ? u'0' : static_cast<Ucs2Char>(u'0' + key); }

// Overwrites h->chars with the key's characters in the current case and returns how many there
// are. A tap cycle reads that list later, so call this only when a new key is taken, not on a
// repeated tap.
std::size_t chars_of(InfKEventHandler* h, std::uint16_t key) {
  return roman_key_chars(h->table, h->rows, key, h->capitals == 1, &h->chars);
}

void edit(Object* h, ObjWord op, Ucs2Char c) { Object_Send(owner_of(h), IM_EDIT_CHAR, op, c, EDIT_FROM_KEYPAD); }
// Changes the form's state and this handler's copy together. The copy must not wait for the next
// refresh, since the code after this call may already branch on it.
void set_state(Object* h, std::uint32_t s) {
  Object_Send1(owner_of(h), IM_SET_STATE, s);
  keypad_of(h)->state = s;
}

// Starts with a valid table, so chars_of works even when a field without a mask never sends
// INFK_SET_TABLE. State 0 keeps ik_key idle until the first refresh delivers a real state.
ObjWord ik_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&InfKEventHandler_Class, self, id, a, b, c);
  InfKEventHandler* h = keypad_of(self);
  h->key = 0;
  h->taps = 0;
  h->released = 1;
  h->pending = 0;
  h->capitals = 0;
  h->state = 0;
  h->cls = FORM_CLASS_NONE;
  h->table = kFormAnyTable.data();
  h->rows = static_cast<std::uint8_t>(kFormAnyTable.size());
  h->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  h->chars.fill(0);
  return obj_word(self);
}

// The timer was created with this object as its target, so it is deleted before the superclass
// takes the object down.
ObjWord ik_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InfKEventHandler* h = keypad_of(self);
  if (h->timer) ComMgr_TimerDelete(h->timer);
  h->timer = 0;
  return Object_SendSuper(&InfKEventHandler_Class, self, id, a, b, c);
}

// Handles a digit press. The same key while its timer runs steps through the key's characters;
// another key leaves the earlier character in the text as it is and begins a new cycle. A key with
// a single character is inserted at once, without a timer.
void ik_digit(Object* self, std::uint16_t key) {
  InfKEventHandler* h = keypad_of(self);
  Object* im = owner_of(self);
  if (key == h->key && h->pending) {
    // Stop followed by start gives the user the full interval again after each tap.
    post(self, IM_EV_LATIN_TIMER6_STOP);
    post(self, IM_EV_LATIN_TIMER6_START);
    h->released = 0;
    // The list taken at the first press: the place after the pending character may have
    // another case.
    std::size_t n = 0;
    while (n < ROMAN_KEY_CHARS && h->chars[n]) ++n;
    if (n == 0) return;
    // The index wraps: with four characters, taps 0, 1, 2, 3 are followed by (3 + 1) % 4 = 0, the
    // first character again.
    h->taps = static_cast<std::uint8_t>((h->taps + 1) % n);
    edit(self, IM_OP_REPLACE, h->chars[h->taps]);
    return;
  }
  // The position's table and case come first.
  Object_Send0(im, IM_REFRESH);
  // Read only after the refresh, which rewrites h->state through ik_set_state; a value taken
  // earlier could still say the field is empty.
  const std::uint32_t s = h->state;
  // These states belong to the roller. In 4 and 8 its tentative character already stands before
  // the cursor and is replaced; in 7 there is none yet, so the key's first character is inserted.
  if (s == 4 || s == 7 || s == 8) {
    const std::size_t n = chars_of(h, key);
    if (n > 0) edit(self, s == 7 ? IM_OP_INSERT : IM_OP_REPLACE, h->chars[0]);
    if (s != 4) set_state(self, ROMAN_TEXT);
    return;
  }
  if (s != 1 && s != 2 && s != 3 && s != 6) return;
  // The running timer belongs to the previous key. Left alone, its expiry would end the cycle that
  // starts below.
  if (h->pending) post(self, IM_EV_LATIN_TIMER6_STOP);
  h->pending = 0;
  h->key = key;
  h->taps = 0;
  h->released = 0;
  const std::size_t n = chars_of(h, key);
  if (n == 0) {
    set_state(self, ROMAN_TEXT);
    return;
  }
  if (n == 1) {
    edit(self, IM_OP_INSERT, h->chars[0]);
    set_state(self, ROMAN_TEXT);
    return;
  }
  // State, timer and pending flag are set before the edit, because the edit refreshes the form and
  // that refresh hands the form's state back to this handler. With the edit first, the handlers
  // would be told of a state that is not yet pending.
  set_state(self, ROMAN_PENDING);
  post(self, IM_EV_LATIN_TIMER6_START);
  h->pending = 1;
  edit(self, IM_OP_INSERT, h->chars[0]);
}

// Takes presses and releases. Digits act on the press, the hash key on its release or on the
// timer, so that a short and a long press can differ; the release of a digit only records that the
// key is no longer held.
ObjWord ik_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  InfKEventHandler* h = keypad_of(self);
  if (h->state == 0) return 0;
  Object* im = owner_of(self);
  const std::uint16_t key = im_key_of(a);
  // Taking over h->key means that the next digit cannot match it, so a press after the soft key
  // starts a new character instead of continuing the old cycle.
  if (key == IM_KEY_SOFT_RIGHT) {
    h->key = IM_KEY_SOFT_RIGHT;
    h->pending = 1;
    h->released = 0;
    post(self, IM_EV_LATIN_TIMER6_STOP);
    return 0;
  }
  if (c == IM_KEY_DOWN) {
    if (key >= 1 && key <= IM_KEY_0) {
      ik_digit(self, key);
    } else if (key == IM_KEY_STAR) {
      if (h->pending) post(self, IM_EV_LATIN_TIMER6_STOP);
      h->pending = 0;
      if (h->state == 1 || h->state == 2 || h->state == 3) {
        // A text reference in the form roller_load also builds: 4, then the id with its high byte
        // first, here {4, 0, 137}. Static storage keeps it valid after this call returns.
        static constexpr std::uint8_t kNumericSymbols[] = {4, 137 >> 8, 137 & 0xFF};
        Object_Send1(im, IM_OPEN_SYMBOLS, h->cls == FORM_CLASS_DIGITS ? obj_word(kNumericSymbols) : 0);
        set_state(self, ROMAN_TEXT);
        Object_Send0(im, IM_REFRESH);
      }
    } else if (key == IM_KEY_HASH) {
      // A character still being cycled is settled first, then timer 6 is reused to measure how
      // long the hash key is held. h->key tells ik_timer which of the two uses has ended.
      if (h->pending) post(self, IM_EV_LATIN_TIMER6_STOP);
      if (h->state == ROMAN_PENDING) set_state(self, ROMAN_TEXT);
      post(self, IM_EV_LATIN_TIMER6_START);
      h->key = IM_KEY_HASH;
      h->pending = 1;
      h->released = 0;
    }
    return 0;
  }
  if (c != IM_KEY_UP) return 0;
  if (key == IM_KEY_HASH) {
    // Still pending means that timer 6 has not run out, so this was a short press: it flips the
    // case. After a long press ik_timer has cleared the flag and the release does nothing.
    if (h->pending && h->key == IM_KEY_HASH) {
      post(self, IM_EV_LATIN_TIMER6_STOP);
      h->released = 1;
      h->pending = 0;
      Object_Send1(im, IM_CASE_KEY, h->capitals == 1 ? CASE_LOWER : CASE_CAPITALS);
      Object_Send0(im, IM_REFRESH);
    }
    return 0;
  }
  // ik_timer reads this flag to tell a tapped digit from one that is still held down.
  h->released = 1;
  if (key == IM_KEY_STAR) h->pending = 0;
  return 0;
}

// Ends what timer 6 was measuring. For a digit the character in the text becomes final; for the
// hash key, the long press goes on to ik_expired through the one-shot timer.
ObjWord ik_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  InfKEventHandler* h = keypad_of(self);
  Object* im = owner_of(self);
  // An expiry that arrives after the cycle was cancelled finds pending clear and is dropped.
  if (a != 6 || !h->pending) return 0;
  h->pending = 0;
  if (h->key >= 1 && h->key <= IM_KEY_0) {
    set_state(self, ROMAN_TEXT);
    // Held: only where any character is allowed does the key give its digit.
    if (!h->released && h->cls == FORM_CLASS_ANY) {
      h->taps = 0;
      // The first press has already inserted a character, so the digit replaces it: holding key 5
      // leaves '5' in its place. The edit refreshes the form itself; the other branch has to ask
      // for it.
      edit(self, IM_OP_REPLACE, digit_of(h->key));
    } else {
      Object_Send0(im, IM_REFRESH);
    }
  } else if (h->key == IM_KEY_HASH) {
    if (h->timer) ComMgr_TimerStart(h->timer, 1);
  }
  return 0;
}

// Completes a long press of the hash key: returns the form to plain text, then asks for the next
// input mode.
ObjWord ik_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (a != keypad_of(self)->timer) return 0;
  Object* im = owner_of(self);
  Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
  Object_Send0(im, IM_REFRESH);
  im_post(im, IM_EV_NEXT_MODE);  // last: the method and this handler are gone afterwards
  return 0;
}

// Copies the fields out, because the record lives on fo_refresh's stack and is gone once that
// returns.
ObjWord ik_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (const auto* s = word_ptr<const FormHandlerState>(a)) {
    InfKEventHandler* h = keypad_of(self);
    h->state = s->state;
    h->capitals = s->capitals;
    h->cls = s->cls;
  }
  return 0;
}

// Tables are compared by address, so sending the current one again costs nothing. h->chars is left
// alone: a tap cycle in progress keeps the list it began with even if the cursor has moved to a
// place with another table.
ObjWord ik_set_table(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  InfKEventHandler* h = keypad_of(self);
  const auto* t = word_ptr<const RomanKeyRow>(a);
  if (!t || t == h->table) return 0;
  h->table = t;
  h->rows = static_cast<std::uint8_t>(b);
  return 0;
}

constexpr MessageMapEntry kKeypadMap[] = {{OBJ_INIT, ik_init},          {OBJ_DISPOSE, ik_dispose},
                                          {EH_KEY, ik_key},             {EH_TIMER, ik_timer},
                                          {EH_SET_STATE, ik_set_state}, {TIMER_EXPIRED, ik_expired},
                                          {INFK_SET_TABLE, ik_set_table}, {0, nullptr}};

// --- the roller -------------------------------------------------------------------------------

RREventHandler* roller_of(Object* o) { return obj_cast<RREventHandler>(o); }

// Loads the symbols for a text id and returns to the first one. Id 0 leaves the list empty, and a
// longer text is cut at ROMAN_KEY_CHARS. As an example, id 134 becomes the reference {4, 0, 134}.
void roller_load(RREventHandler* r, std::uint16_t text) {
  r->text = text;
  r->index = 0;
  r->count = 0;
  r->chars.fill(0);
  if (text == 0) return;
  const std::uint8_t ref[] = {4, static_cast<std::uint8_t>(text >> 8), static_cast<std::uint8_t>(text & 0xFF)};
  const auto* t = static_cast<const Ucs2Char*>(text_resolve(ref, ui_word(UI_WORD_LANGUAGE), true));
  for (; t && t[r->count] && r->count < ROMAN_KEY_CHARS; ++r->count) r->chars[r->count] = t[r->count];
}

ObjWord rr_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&RREventHandler_Class, self, id, a, b, c);
  RREventHandler* r = roller_of(self);
  r->state = 0;
  r->current = 0;
  r->timer_running = 0;
  roller_load(r, 0);
  return obj_word(self);
}

// Also writes the roller's own copy, so a following rr_set_state no longer sees a tentative state
// and will not stop timer 8. Callers that leave such a state stop the timer themselves.
void roller_set_state(Object* self, std::uint32_t s) {
  Object_Send1(owner_of(self), IM_SET_STATE, s);
  roller_of(self)->state = s;
}

// Scroll keys move the cursor in cursor mode and otherwise step through the symbols of the current
// place, showing the choice in the text as a tentative character. Key 33 accepts that character,
// or inserts the current symbol when none is shown.
ObjWord rr_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  RREventHandler* r = roller_of(self);
  Object* im = owner_of(self);
  const std::uint16_t key = im_key_of(a);
  if (c != IM_KEY_DOWN) return 0;
  if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B) {
    if (r->state == ROMAN_CURSOR) {
      Object_Send2(im, IM_MOVE, key == IM_KEY_SCROLL_A ? IM_MOVE_BACK : IM_MOVE_FORWARD, 1);
      return 0;
    }
    if (r->count == 0) return 0;
    // Both directions wrap. With five symbols, B goes from 4 to (4 + 1) % 5 = 0 and A from 0 to (0
    // + 5 - 1) % 5 = 4; adding the count first keeps the value from going below zero.
    r->index = key == IM_KEY_SCROLL_B ? static_cast<std::uint16_t>((r->index + 1) % r->count)
                                      : static_cast<std::uint16_t>((r->index + r->count - 1) % r->count);
    if (r->state == ROMAN_PENDING) im_post(im, IM_EV_STOP_ALL);
    if (r->timer_running) im_post(im, IM_EV_LATIN_TIMER8_STOP);
    r->current = r->chars[r->index];
    const std::uint32_t s = r->state;
    // Decided from the state before it changes: in these states no tentative character is in the
    // text yet, so the edit must insert. In the others it replaces the one shown.
    const bool fresh = s == 1 || s == 2 || s == 3 || s == 6 || s == 7;
    // Must come before the edit. The refresh inside the edit looks up the mask place, and only in
    // state 4 or 8 does position_class step back to the tentative character; otherwise the roller
    // would be given the symbols of the next place.
    if (s == 1 || s == 2 || s == 3 || s == 6) roller_set_state(self, 4);
    if (s == 7) roller_set_state(self, 8);
    // The character stays tentative for 30 s after the last roller key.
    im_post(im, IM_EV_LATIN_TIMER8_START);
    r->timer_running = 1;
    Object_Send(im, IM_EDIT_CHAR, fresh ? IM_OP_INSERT : IM_OP_REPLACE, r->current, EDIT_FROM_FORM);
    return 0;
  }
  if (key != 33) return 0;
  const std::uint32_t s = r->state;
  if (s == 1 || s == 2) {
    roller_set_state(self, ROMAN_TEXT);
    if (r->count > 0) Object_Send(im, IM_EDIT_CHAR, IM_OP_INSERT, r->chars[r->index], 0);
  } else if (s == 4 || s == 7 || s == 8) {
    // The character is already in the text for 4 and 8, so accepting it means just stopping the
    // timer that would delete it. State 7 has nothing inserted yet and adds r->current below.
    im_post(im, IM_EV_LATIN_TIMER8_STOP);
    r->timer_running = 0;
    roller_set_state(self, ROMAN_TEXT);
    if (s == 7 && r->count > 0) Object_Send(im, IM_EDIT_CHAR, IM_OP_INSERT, r->current, 0);
    Object_Send0(im, IM_REFRESH);
  } else if (s == ROMAN_CURSOR) {
    roller_set_state(self, ROMAN_TEXT);
    Object_Send0(im, IM_REFRESH);
  }
  return 0;
}

ObjWord rr_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RREventHandler* r = roller_of(self);
  if (a != 8 || !r->timer_running) return 0;
  r->timer_running = 0;
  Object* im = owner_of(self);
  // Saved first, because roller_set_state overwrites r->state.
  const bool tentative = r->state == 4 || r->state == 8;
  roller_set_state(self, ROMAN_TEXT);
  // A symbol that was never accepted is taken out again when its time runs out.
  if (tentative) Object_Send(im, IM_EDIT_CHAR, IM_OP_DELETE, 0, EDIT_FROM_FORM);
  return 0;
}

// Takes over the state sent by a refresh. If something other than the roller ended the tentative
// state, timer 8 is stopped here, or it would fire later.
ObjWord rr_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RREventHandler* r = roller_of(self);
  const auto* s = word_ptr<const RollerState>(a);
  if (!s) return 0;
  const bool was_tentative = r->state == 4 || r->state == 8;
  if (was_tentative && !(s->state == 4 || s->state == 8) && r->timer_running) {
    im_post(owner_of(self), IM_EV_LATIN_TIMER8_STOP);
    r->timer_running = 0;
  }
  r->state = s->state;
  // Reloading only for a new text id keeps the user's position in the list across refreshes.
  if (s->text != r->text) roller_load(r, s->text);
  return 0;
}

constexpr MessageMapEntry kRollerMap[] = {
    {OBJ_INIT, rr_init}, {EH_KEY, rr_key}, {EH_TIMER, rr_timer}, {EH_SET_STATE, rr_set_state}, {0, nullptr}};

// --- the method -------------------------------------------------------------------------------

struct PositionClass {
  const std::array<RomanKeyRow, 10>* table;
  std::uint32_t cls;
  std::uint32_t capitals;
  bool follows_user;  // 'M' and 'm': the user's case choice stands
};

// Translates a mask unit into table, class and case. Upper and lower variants share table and
// class, so going from one to the other changes the case without a new table being sent. On false,
// out is not touched.
bool class_of_unit(Ucs2Char u, PositionClass* out) {
  switch (u) {
    case FORM_MASK_A: *out = {&kFormLetterTable, FORM_CLASS_LETTERS_MARKS, 1, false}; return true;
    case FORM_MASK_a: *out = {&kFormLetterTable, FORM_CLASS_LETTERS_MARKS, 0, false}; return true;
    case FORM_MASK_N: *out = {&kFormDigitTable, FORM_CLASS_DIGITS, 1, false}; return true;
    case FORM_MASK_X: *out = {&kFormLetterTable, FORM_CLASS_LETTERS, 1, false}; return true;
    case FORM_MASK_x: *out = {&kFormLetterTable, FORM_CLASS_LETTERS, 0, false}; return true;
    case FORM_MASK_M: *out = {&kFormAnyTable, FORM_CLASS_ANY, 1, true}; return true;
    case FORM_MASK_m: *out = {&kFormAnyTable, FORM_CLASS_ANY, 0, true}; return true;
    default: return false;  // a literal keeps what the position before set
  }
}

// The mask index of the place a character typed at text position `pos` fills. The edit widget
// holds the typed characters only: the literals stand in the template, which shows them, and
// the producer of the mask takes them out of the value for editing and puts them back after.
// So the n-th typed character fills the n-th place and a literal is never typed over; a
// repetition takes every further character, and past the last place the last index stands.
std::uint32_t place_index(const InpFormIM* f, std::uint32_t pos) {
  // Example: places at indexes 0, 1, 3 and 4 with a literal at 2. For pos 2 the loop counts
  // indexes 0 and 1, passes the literal without counting and returns 3. For pos 9 no place matches
  // and the last index, 4, is returned.
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; i <= f->last_index && f->templ[i]; ++i) {
    if (f->templ[i] == FORM_REPEAT) return i;
    if (f->templ[i] == FORM_PLACE && seen++ == pos) return i;
  }
  return f->last_index;
}

// Derives class, case and key table from the mask place at f->cursor, so the cursor must be read
// first, as fo_refresh does. Without a compiled mask the class is NONE and the keypad keeps the
// table it has.
void position_class(Object* self) {
  InpFormIM* f = self_of(self);
  std::uint32_t pos = f->cursor;
  // The roller's tentative character is already in the text and the cursor is behind it; its own
  // place counts, not the next one. With the cursor at 3, place 2 is looked up.
  if ((f->state == 4 || f->state == 8) && pos > 0) --pos;
  // A case chosen by the user holds for one position. Once the cursor is elsewhere, the mask
  // decides again.
  if (pos != f->last_pos) f->user_case = 0;
  f->last_pos = pos;
  if (f->last_index == 0xFFFF || !f->classes) {
    f->cls = FORM_CLASS_NONE;
    return;
  }
  PositionClass pc{};
  // A unit that is no known mask letter leaves class, case and table as the previous position set
  // them.
  if (!class_of_unit(f->classes[place_index(f, pos)], &pc)) return;
  // seen_cls is 0xFFFF until the first pass, which forces the table out once even if the class
  // happens to match.
  const bool changed = pc.cls != f->cls || f->seen_cls == 0xFFFF;
  f->cls = pc.cls;
  if (!(pc.follows_user && f->user_case)) f->capitals = pc.capitals;
  if (f->keypad && changed) Object_Send2(f->keypad, INFK_SET_TABLE, obj_word(pc.table->data()), pc.table->size());
  f->seen_cls = f->cls;
}

void refresh_indicator(Object* self) {
  InpFormIM* f = self_of(self);
  std::uint16_t image = 0;
  // The roller states win over the class, so the indicator shows them whatever the mask place
  // allows.
  if (f->state == 7 || f->state == 8)
    image = 16;
  else if (f->cls == FORM_CLASS_DIGITS)
    image = 15;
  else if (f->cls >= FORM_CLASS_LETTERS)
    image = f->capitals ? 14 : 13;
  im_mode_indicator(self, image, f->indicator_shown != 0);
  f->indicator_shown = 1;
}

// The view reads the template it is given, so the two go together.
void drop_view(InpFormIM* f) {
  edit_engine_delete(f->view);
  f->view = nullptr;
  os_mem_free(f->view_chars);
  f->view_chars = nullptr;
}

// The handler pointers are cleared before the superclass runs, so a message arriving during its
// init finds no handler to forward to. The 0xFFFF values mark "nothing yet": no class sent, no
// position seen, no mask compiled.
ObjWord fo_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InpFormIM* f = self_of(self);
  f->keypad = f->softkeys = f->roller = nullptr;
  Object_SendSuper(&InpFormIM_Class.base, self, id, a, b, c);
  f->state = f->seen_state = 0;
  f->cls = FORM_CLASS_NONE;
  f->seen_cls = 0xFFFF;
  f->capitals = 0;
  f->user_case = 0;
  f->last_char = 0;
  f->cursor = f->saved_cursor = 0;
  f->last_pos = 0xFFFF;
  f->indicator_shown = 0;
  f->soft1 = f->soft2 = 0;
  f->two_line_ok = 0;
  f->mask = nullptr;
  f->templ = f->classes = nullptr;
  f->last_index = 0xFFFF;
  f->view = nullptr;
  f->view_chars = nullptr;
  f->cursor_kind = 0;
  f->font_code = 0;
  return obj_word(self);
}

ObjWord fo_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InpFormIM* f = self_of(self);
  if (f->indicator_shown) im_mode_indicator_remove(self);
  im_second_indicator_remove(self);
  drop_view(f);
  os_mem_free(f->templ);
  os_mem_free(f->classes);
  f->templ = f->classes = nullptr;
  return Object_SendSuper(&InpFormIM_Class.base, self, id, a, b, c);
}

ObjWord fo_create_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InpFormIM* f = self_of(self);
  f->keypad = Object_New(&InfKEventHandler_Class, nullptr, obj_word(self), 0);
  f->softkeys = Object_New(&RomanSKEH_Class, nullptr, obj_word(self), 0);
  f->roller = Object_New(&RREventHandler_Class, nullptr, obj_word(self), 0);
  return 0;
}

// Each pointer is nulled after its delete; the methods that forward keys, timers and state test
// for null and then skip the handler.
ObjWord fo_delete_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InpFormIM* f = self_of(self);
  for (Object** o : {&f->keypad, &f->softkeys, &f->roller}) {
    if (*o) Object_Delete(*o);
    *o = nullptr;
  }
  return 0;
}

void make_view(Object* self, const ByteRect& rect);

// The Latin two-line update: a text of more than one line switches the layout selector to its
// two-line variant and the label to text 2, one line back.
void two_line_update(Object* self) {
  InpFormIM* f = self_of(self);
  if (!f->two_line_ok || !f->view) return;
  const bool two = (f->view->ops->update(f->view, f->cursor_kind) & 0xFFFF) > 1;
  if (two == (f->im.two_line != 0)) return;
  im_two_line_switch(self, two);
  im_softkey_label(self, two ? 3 : 2, f->soft1, f->soft2);
}

std::uint32_t permission_of(Object* self, ObjWord text1) {
  const ObjWord two_line = editor_property(self, 0xC03B);
  return im_width_rule(two_line == PROP_ABSENT ? 0 : static_cast<std::uint32_t>(two_line), text1, false, true);
}

// Prepares the method for a field: binds the editor, reads its properties, compiles the mask,
// builds the view and sends the first state to the handlers. The superclass goes first because the
// steps below use f->im.editor.
ObjWord fo_start(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&InpFormIM_Class.base, self, id, a, b, c);  // binds the edit widget
  InpFormIM* f = self_of(self);
  const ObjWord s1 = editor_property(self, 0x3020);
  f->soft1 = s1 == PROP_ABSENT ? 0 : s1;
  f->two_line_ok = permission_of(self, f->soft1);
  const ObjWord font = editor_property(self, 0xC03A);
  f->font_code = font == PROP_ABSENT ? 0 : static_cast<std::uint8_t>(font);
  drop_view(f);  // a new mask needs a new template
  const ObjWord mask = editor_property(self, PROP_FORM_MASK);
  f->mask = mask == PROP_ABSENT ? nullptr : word_ptr<const Ucs2Char>(mask);
  const std::size_t n = f->mask ? ucs2_strlen(f->mask) : 0;
  os_mem_free(f->templ);
  os_mem_free(f->classes);
  // One mask unit yields at most one output unit, so n units and a terminator always fit. With no
  // mask n is 0; only the terminators are written and last_index becomes 0xFFFF.
  f->templ = static_cast<Ucs2Char*>(os_mem_alloc((n + 2) * sizeof(Ucs2Char)));
  f->classes = static_cast<Ucs2Char*>(os_mem_alloc((n + 2) * sizeof(Ucs2Char)));
  f->last_index = f->templ && f->classes ? form_mask_compile(f->mask, f->templ, f->classes) : 0xFFFF;
  im_softkey_label(self, 1, f->soft1, 0);
  if (widget_property(self, 0xC043) == 1 && f->im.editor) Object_Send1(f->im.editor, VE_CURSOR, 13);
  // The view's lines and width come from the zone the mode's layout gives the method.
  ByteRect zone{};
  bool two_line_row = false;
  if (im_zone_row(self, &zone, &two_line_row)) {
    make_view(self, zone);
    // If the zone already has the two-line row, permission is withdrawn, so two_line_update will
    // not switch the layout back to one line.
    f->im.two_line = two_line_row ? 1 : 0;
    if (two_line_row) f->two_line_ok = 0;
  }
  two_line_update(self);
  im_second_indicator(self, false);
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  // Setting the state only records it in the form; the refresh that follows carries it to the
  // handlers.
  Object_Send1(self, IM_SET_STATE, count > 0 ? ROMAN_TEXT : ROMAN_EMPTY);
  Object_Send0(self, IM_REFRESH);
  return 0;
}

// The one place where the form's state is matched to the text and handed out. The order matters:
// cursor and count first, then the class that depends on them, then the indicator and the
// handlers, which show or copy the result.
ObjWord fo_refresh(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InpFormIM* f = self_of(self);
  f->cursor = cursor_position(f->im.editor);
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  // Only the plain states are corrected by the character count. Pending, tentative and cursor
  // states stay as they are until a handler ends them.
  if (f->state == ROMAN_TEXT && count == 0) f->state = ROMAN_EMPTY;
  if (f->state == ROMAN_EMPTY && count > 0) f->state = ROMAN_TEXT;
  position_class(self);
  refresh_indicator(self);
  FormHandlerState s{f->state, f->capitals, f->cls};
  if (f->keypad) Object_Send1(f->keypad, EH_SET_STATE, obj_word(&s));
  if (f->softkeys) Object_Send1(f->softkeys, EH_SET_STATE, f->state);
  // The symbol text follows class and case, so moving to another kind of place or flipping the
  // case also changes what the roller offers.
  RollerState r{f->state, form_symbol_text(f->cls, f->capitals != 0)};
  if (f->roller) Object_Send1(f->roller, EH_SET_STATE, obj_word(&r));
  f->seen_state = f->state;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// Routes keys to the handlers and returns 1 for those it claims, even when it forwards nothing; 0
// leaves the key to others.
ObjWord fo_key(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  InpFormIM* f = self_of(self);
  const std::uint16_t key = im_key_of(a);
  if (key >= 1 && key <= IM_KEY_0) {
    if (f->keypad) Object_Send(f->keypad, EH_KEY, a, b, c);
    if (c == IM_KEY_DOWN) two_line_update(self);
    return 1;
  }
  if (key == IM_KEY_HASH) {
    // In these classes the mask fixes the case, so the hash key is swallowed. The test relies on
    // the numeric order of the FORM_CLASS constants.
    const bool letters_or_digits = f->cls >= FORM_CLASS_DIGITS && f->cls <= FORM_CLASS_LETTERS_MARKS;
    if (!letters_or_digits && f->keypad) Object_Send(f->keypad, EH_KEY, a, b, c);
    return 1;
  }
  if (key == IM_KEY_STAR) {
    if (f->cls != FORM_CLASS_LETTERS && f->keypad) Object_Send(f->keypad, EH_KEY, a, b, c);
    return 1;
  }
  if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B || key == 33) {
    if (f->roller) Object_Send(f->roller, EH_KEY, a, b, c);
    if (c == IM_KEY_DOWN) two_line_update(self);
    return 1;
  }
  return 0;
}

// The keypad hears of soft keys too, so that the right one can break off a tap cycle. ik_key
// expects a key record, which is built here with the phase as its third argument.
ObjWord fo_softkey(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  InpFormIM* f = self_of(self);
  if (f->softkeys) Object_Send2(f->softkeys, EH_KEY, key, phase);
  PanelKeyRecord rec{0, 0, static_cast<std::uint16_t>(key), 0};
  if (f->keypad) Object_Send(f->keypad, EH_KEY, obj_word(&rec), 0, phase);
  two_line_update(self);
  return 0;
}

ObjWord fo_timer(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  InpFormIM* f = self_of(self);
  if (a == 6 && f->keypad) Object_Send2(f->keypad, EH_TIMER, a, b);
  if (a == 7 && f->softkeys) Object_Send2(f->softkeys, EH_TIMER, a, b);
  if ((a == 8 || a == 13 || a == 14) && f->roller) Object_Send2(f->roller, EH_TIMER, a, b);
  if (a != 14) two_line_update(self);
  return 0;
}

// Stores the state and the cursor kind for the view, nothing else. Handlers learn of it at the
// next IM_REFRESH, which is why senders pair the two messages.
ObjWord fo_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  InpFormIM* f = self_of(self);
  f->state = static_cast<std::uint32_t>(a);
  f->cursor_kind = is_composing_state(f->state) ? 1 : 0;
  return 0;
}

// user_case makes the choice survive the refresh that follows, but only where the mask place lets
// the user decide; elsewhere position_class restores the mask's case.
ObjWord fo_case_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  InpFormIM* f = self_of(self);
  const std::uint32_t capitals = a == CASE_CAPITALS ? 1 : 0;
  if (capitals == f->capitals) return 0;
  f->capitals = capitals;
  f->user_case = 1;
  // This leaves states 4 and 8: the roller's tentative character is changed in the text as well.
  if (is_composing_state(f->state) && f->state != 3 && f->im.editor) Object_Send1(f->im.editor, VE_CASE, CASE_TOGGLE);
  return 0;
}

// With 0 it enters cursor mode and remembers where the cursor was, unless the text is empty. Any
// other value puts the cursor back by the difference: now 7 and saved 4 sends command 6 with 3.
ObjWord fo_cursor_mode(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  InpFormIM* f = self_of(self);
  Object* ve = f->im.editor;
  if (!ve) return 0;
  if (a == 0) {
    std::uint16_t count = 0, max = 0;
    im_counts(self, &count, &max);
    if (count == 0) return 0;
    Object_Send1(self, IM_SET_STATE, ROMAN_CURSOR);
    f->saved_cursor = cursor_position(ve);
    Object_Send0(self, IM_REFRESH);
  } else {
    const std::uint16_t now = cursor_position(ve);
    if (now > f->saved_cursor) Object_Send2(ve, VE_CURSOR, 6, now - f->saved_cursor);
    if (now < f->saved_cursor) Object_Send2(ve, VE_CURSOR, 7, f->saved_cursor - now);
    f->cursor = f->saved_cursor;
  }
  return 0;
}

// Inserts and replacements go straight to the editor and are followed by a refresh and a count
// notice; other operations are left to the superclass. The editor's status is returned to the
// sender.
ObjWord fo_edit_char(Object* self, std::uint32_t id, ObjWord op, ObjWord ch, ObjWord origin) {
  InpFormIM* f = self_of(self);
  AbstrIM* im = &f->im;
  ObjWord status = TB_DONE;
  if (op == IM_OP_INSERT || op == IM_OP_REPLACE) {
    Object* ve = im->editor;
    if (!ve) return TB_NOTHING;
    if (op == IM_OP_REPLACE) {
      if (im->room != IM_ROOM) return TB_NOTHING;
      Object_Send2(ve, VE_EDIT, 3, 0);  // a replacement deletes the character before the cursor
    }
    auto c = static_cast<std::uint16_t>(ch);
    status = Object_Send2(ve, VE_EDIT, 0, obj_word(&c)) & 0xFFFF;
    // A status of 128 or more is a refusal and means full. TB_NOW_FULL also lands on full here,
    // but the next line corrects it to "last place filled", so the reset to ROMAN_TEXT below runs
    // for a refused character and not for the one that took the last place.
    im->room = status < 128 && status != TB_NOW_FULL ? IM_ROOM : IM_ROOM_FULL;
    if (status == TB_NOW_FULL) im->room = IM_ROOM_LAST_FILLED;
    if (origin == EDIT_FROM_KEYPAD) f->last_char = status < 128 ? c : 0;
    Object_Send0(self, IM_REFRESH);
    Object_Send0(self, IM_NOTIFY_COUNT);
  } else {
    status = Object_SendSuper(&InpFormIM_Class.base, self, id, op, ch, origin);
  }
  if (im->room == IM_ROOM_FULL) {
    Object_Send1(self, IM_SET_STATE, ROMAN_TEXT);
    Object_Send0(self, IM_REFRESH);
  }
  return status;
}

ObjWord fo_move(Object* self, std::uint32_t id, ObjWord op, ObjWord, ObjWord c) {
  if (op == 8 || op == 9) return TB_DONE;  // line moves need the drawn view
  return Object_SendSuper(&InpFormIM_Class.base, self, id, op, 1, c);
}

ObjWord fo_clear_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  InpFormIM* f = self_of(self);
  Object_Send1(self, IM_SET_STATE, ROMAN_EMPTY);
  // Forgetting the class makes the next position_class see a change and send the key table for the
  // first place again.
  f->cls = FORM_CLASS_NONE;
  Object_Send(self, IM_EDIT_CHAR, IM_OP_CLEAR, 0, EDIT_FROM_CLEAR);
  two_line_update(self);
  return 0;
}

ObjWord fo_set_text(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InpFormIM* f = self_of(self);
  Object_SendSuper(&InpFormIM_Class.base, self, id, a, b, c);
  // A first guess from the pointer alone. The refresh below counts the characters, so a text that
  // is present but has none still ends as ROMAN_EMPTY.
  if (!a)
    Object_Send1(self, IM_SET_STATE, ROMAN_EMPTY);
  else if (f->state == ROMAN_EMPTY)
    Object_Send1(self, IM_SET_STATE, ROMAN_TEXT);
  f->cls = FORM_CLASS_NONE;
  Object_Send0(self, IM_REFRESH);
  two_line_update(self);
  return 0;
}

ObjWord fo_softkey_texts(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  InpFormIM* f = self_of(self);
  f->soft1 = a;
  f->soft2 = b;
  f->two_line_ok = permission_of(self, f->soft1);
  two_line_update(self);
  // two_line_update writes the label only when the layout flips, so new texts are always written
  // here as well.
  im_softkey_label(self, f->im.two_line ? 3 : 2, f->soft1, f->soft2);
  return 0;
}

ObjWord fo_editor_command(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  InpFormIM* f = self_of(self);
  // An unaccepted roller character is removed before the command, which then works on text the
  // user has actually entered.
  if (f->state == 4 || f->state == 8) Object_SendSuper(&InpFormIM_Class.base, self, IM_EDIT_CHAR, IM_OP_DELETE, 0, 0);
  Object_Send1(self, IM_SET_STATE, ROMAN_TEXT);
  Object_SendSuper(&InpFormIM_Class.base, self, id, a, b, c);
  Object_Send0(self, IM_REFRESH);
  return 0;
}

// The view: the compiled template with the typed characters in its places ("large", "medium"
// or "small" bold by the font code, as many lines as fit). Without a mask the text is shown
// as it stands.
void make_view(Object* self, const ByteRect& rect) {
  InpFormIM* f = self_of(self);
  Object* ve = f->im.editor;
  if (!ve) return;
  const char* name = f->font_code == 1 ? "large" : f->font_code == 2 ? "medium" : "small";
  const FontRecord* font = nullptr;
  scr_font_find(name, "bold", &font);
  if (!font) return;
  const std::uint8_t gap = f->font_code == 1 || f->font_code == 2 ? 1 : 2;
  GlyphInfo g{};
  scr_glyph_find(font, &g, u' ');
  // A row is the glyph height plus the gap, and the last row needs no gap, so one gap is added to
  // the height before dividing. Height 40, glyph 12 and gap 2 give 42 / 14 = 3 rows: 3 * 12 + 2 *
  // 2 = 40.
  const int line = g.height + gap;
  const int rows = line > 0 ? (rect.h + gap) / line : 1;
  const ImEngineSize size{static_cast<std::uint8_t>(rows < 1 ? 1 : rows), rect.w, {rect.x, rect.y, rect.w, rect.h}};
  TextBuffer* text = obj_cast<VEWidget>(ve)->buffer;
  const std::size_t n = f->templ ? ucs2_strlen(f->templ) : 0;
  if (n == 0) {
    f->view = im_engine_new(IM_ENGINE_PLAIN, font, gap, text, size, 8);
    return;
  }
  f->view_chars = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (!f->view_chars) return;
  // The template starts at index 1 and slot 0 stays 0. The copy has no terminator; its length
  // travels in the descriptor.
  f->view_chars[0] = 0;
  std::uint8_t places = 0;
  for (std::size_t i = 0; i < n; ++i) {
    f->view_chars[i + 1] = f->templ[i];
    if (f->templ[i] == FORM_PLACE || f->templ[i] == FORM_REPEAT) ++places;
  }
  const TemplateDescriptor desc{static_cast<std::uint8_t>(n < 255 ? n : 255), 0, places, 0, f->view_chars};
  f->view = im_engine_new(IM_ENGINE_TEMPLATE, font, gap, text, size, 8, &desc);
  // Without an engine nothing will read the copy, so it is released here; fo_draw tries again at
  // the next draw.
  if (!f->view) {
    os_mem_free(f->view_chars);
    f->view_chars = nullptr;
  }
}

// Builds the view from the draw rectangle if fo_start had no zone to use, and updates it before
// drawing so that it shows the current text and cursor kind.
ObjWord fo_draw(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  InpFormIM* f = self_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  if (!rect || rect_empty(*rect)) return a;
  if (!f->view) make_view(self, *rect);
  EditController* c = f->view;
  if (!c) return a;
  c->ops->update(c, f->cursor_kind);
  c->ops->draw_text(c, rect->x, rect->y, rect->h);
  // The caret: a box while a character is tentative, none while one is composed, else a bar.
  if (f->state == 4 || f->state == 8)
    im_caret_span(c, kImSpanCaret, *im_paint_area(a, b));
  else if (f->state != ROMAN_PENDING)
    im_caret_bars(c, kImBarCaret, *im_paint_area(a, b));
  return a;
}

constexpr MessageMapEntry kFormMap[] = {
    {OBJ_INIT, fo_init},
    {OBJ_DISPOSE, fo_dispose},
    {IM_CREATE_HANDLERS, fo_create_handlers},
    {IM_DELETE_HANDLERS, fo_delete_handlers},
    {IM_START, fo_start},
    {IM_REFRESH, fo_refresh},
    {WIDGET_KEY, fo_key},
    {IM_SOFTKEY, fo_softkey},
    {IM_TIMER, fo_timer},
    {IM_SET_STATE, fo_set_state},
    {IM_CASE_KEY, fo_case_key},
    {IM_CURSOR_MODE, fo_cursor_mode},
    {IM_EDIT_CHAR, fo_edit_char},
    {IM_MOVE, fo_move},
    {IM_CLEAR_TEXT, fo_clear_text},
    {IM_SET_TEXT, fo_set_text},
    {IM_SET_SOFTKEY_TEXTS, fo_softkey_texts},
    {IM_EDITOR_COMMAND, fo_editor_command},
    {WIDGET_DRAW, fo_draw},
    {0, nullptr},
};

constexpr PropWord kFormDefaults[] = {2, prop_packed(0xC043, 0)};

}  // namespace

// Each row names its key and the two text ids for the two cases. ik_set_table recognises a table
// by its address, so these must stay single, lasting objects.
const std::array<RomanKeyRow, 10> kFormAnyTable = {{{IM_KEY_0, 88, 87},
                                                     {1, 92, 91},
                                                     {2, 96, 95},
                                                     {3, 101, 100},
                                                     {4, 106, 105},
                                                     {5, 111, 110},
                                                     {6, 116, 115},
                                                     {7, 121, 120},
                                                     {8, 126, 125},
                                                     {9, 131, 130}}};
const std::array<RomanKeyRow, 10> kFormLetterTable = {{{IM_KEY_0, 89, 85},
                                                        {1, 0, 0},
                                                        {2, 97, 93},
                                                        {3, 102, 98},
                                                        {4, 107, 103},
                                                        {5, 112, 108},
                                                        {6, 117, 113},
                                                        {7, 122, 118},
                                                        {8, 127, 123},
                                                        {9, 132, 128}}};
// Digits have no case: both columns name the same text.
const std::array<RomanKeyRow, 10> kFormDigitTable = {{{IM_KEY_0, 86, 86},
                                                       {1, 90, 90},
                                                       {2, 94, 94},
                                                       {3, 99, 99},
                                                       {4, 104, 104},
                                                       {5, 109, 109},
                                                       {6, 114, 114},
                                                       {7, 119, 119},
                                                       {8, 124, 124},
                                                       {9, 129, 129}}};

// Picks the roller's symbols for a class. Digits ignore the case. 0 means no symbols: roller_load
// then leaves the list empty, and outside cursor mode the scroll keys do nothing.
std::uint16_t form_symbol_text(std::uint32_t cls, bool capitals) {
  switch (cls) {
    case FORM_CLASS_DIGITS: return 134;
    case FORM_CLASS_LETTERS:
    case FORM_CLASS_LETTERS_MARKS: return capitals ? 133 : 138;
    case FORM_CLASS_ANY: return capitals ? 135 : 136;
    default: return 0;
  }
}

// Splits the mask into what is shown (templ) and what is allowed (classes), index for index.
// Example: A, A, literal mark, '-', N gives templ place, place, '-', place and classes A, A, '-',
// N, and returns 3, the last index. Both outputs need room for the mask's length plus a
// terminator.
std::uint32_t form_mask_compile(const Ucs2Char* mask, Ucs2Char* templ, Ucs2Char* classes) {
  std::size_t n = 0;
  for (std::size_t i = 0; mask && mask[i]; ++i) {
    const Ucs2Char u = mask[i];
    // Star and literal mark are tested before the letter range, so neither is taken for a place
    // wherever its code falls.
    if (u == FORM_MASK_STAR) {
      templ[n] = FORM_REPEAT;
      // The star takes the next unit as the class for all further characters; at the end of the
      // mask it falls back to FORM_MASK_M.
      classes[n++] = mask[i + 1] ? mask[i + 1] : static_cast<std::uint16_t>(FORM_MASK_M);
      if (mask[i + 1]) ++i;
    } else if (u == FORM_MASK_LITERAL) {
      // A literal mark with nothing after it ends the mask and adds nothing.
      if (!mask[i + 1]) break;
      templ[n] = mask[i + 1];
      classes[n++] = mask[++i];
    } else if (u >= FORM_MASK_A && u <= FORM_MASK_m) {
      templ[n] = FORM_PLACE;
      classes[n++] = u;
    } else {
      templ[n] = u;
      classes[n++] = u;
    }
  }
  templ[n] = classes[n] = 0;
  return n == 0 ? 0xFFFF : static_cast<std::uint32_t>(n - 1);
}

// The number after each message map counts its entries without the closing {0, nullptr}: 19 here,
// 4 for the roller, 7 for the keypad. Adding a handler to a map means raising its count as well.
const WidgetClass InpFormIM_Class = {
    {&InpFormIM_Class.base, &AbstrIM_Class.base, kFormMap, 19, sizeof(InpFormIM), "InpFormIM"}, kFormDefaults};
const ClassDescriptor RREventHandler_Class = {&RREventHandler_Class, &EventHandler_Class, kRollerMap, 4,
                                              sizeof(RREventHandler), "RREventHandler"};
const ClassDescriptor InfKEventHandler_Class = {&InfKEventHandler_Class, &EventHandler_Class, kKeypadMap, 7,
                                                sizeof(InfKEventHandler), "InfKEventHandler"};
