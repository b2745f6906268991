/*
 * Latin text entry by repeated key taps on a telephone keypad, built from objects that talk
 * through messages. The input method passes keys and timer reports to a keypad handler and a
 * soft-key handler, which answer with edit, state and refresh messages to it. An edit reaches the
 * text through the base class or through a case formatter, which picks capital or lower case from
 * the characters before the cursor. The refresh hands state and shown case to both handlers, so a
 * state change has to be followed by one. The number of text lines switches between the one-line
 * and two-line layouts.
 */
#include "objui/input/roman_im.h"

#include <cstring>

#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/input/im_engine.h"
#include "objui/input/input_mode_manager.h"
#include "objui/text/script_ops.h"
#include "objui/text/text_buffer.h"
#include "objui/widgets/key_widgets.h"
#include "objui/widgets/timer_widget.h"
#include "platform/lib/char_class.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_timer.h"

namespace {

RomanIM* self_of(Object* o) { return obj_cast<RomanIM>(o); }
RKEventHandler* keypad_of(Object* o) { return obj_cast<RKEventHandler>(o); }
RomanSKEH* skeh_of(Object* o) { return obj_cast<RomanSKEH>(o); }
RCaseFormatter* rcf_of(Object* o) { return obj_cast<RCaseFormatter>(o); }

Object* editor_of(Object* im) { return as_im(im)->editor; }
// The editor screen: the mode panel's own panel.
Object* editor_panel(Object* im) {
  Object* mode_panel = as_widget(im)->container;
  return mode_panel ? as_widget(mode_panel)->container : nullptr;
}
// Without a panel the answer is PROP_ABSENT, the value the callers test for and replace by 0.
ObjWord editor_property(Object* im, std::uint16_t id) {
  Object* p = editor_panel(im);
  return p ? widget_property(p, id) : PROP_ABSENT;
}

// The editor writes the position through the pointer packed into the message. Without an editor
// the answer stays 0, the start of the text.
std::uint16_t cursor_position(Object* editor) {
  std::uint16_t pos = 0;
  if (editor) Object_Send2(editor, VE_CURSOR, 10, obj_word(&pos));
  return pos;
}

const Ucs2Char* editor_text(Object* editor) {
  return editor ? word_ptr<const Ucs2Char>(Object_Send0(editor, VE_TEXT)) : nullptr;
}

// In these states the last character can still change and the cursor stands behind it.
// ro_set_state compares old and new state with this test to tell the formatter when composing
// begins and ends.
bool is_composing_state(std::uint32_t s) { return s == 3 || s == 4 || s == 8; }

// --- RCaseFormatter ---------------------------------------------------------------------------

constexpr std::array<Ucs2Char, 5> kSentenceMarks = {u'.', u'!', u'?', 0x00BF, 0x00A1};
// The two inverted marks count as well, so a letter straight after an opening question or
// exclamation mark becomes a capital.
bool sentence_mark(Ucs2Char c) {
  for (Ucs2Char m : kSentenceMarks)
    if (c == m) return true;
  return false;
}
// Digits, spaces and punctuation have no case: in word mode the letter after them starts a new
// word, and rcf_insert leaves them as typed.
bool cased_letter(Ucs2Char c) { return uc_is_upper(c) || uc_is_lower(c); }

// The verdict for a character typed at pos.
std::uint8_t decide(const RCaseFormatter* f, std::uint16_t pos) {
  const Ucs2Char* t = editor_text(f->editor);
  if (!t || pos == 0) return RCF_CAPITAL;
  const std::uint16_t n = ucs2_strlen(t);
  if (pos > n) pos = n;
  const Ucs2Char before = t[pos - 1];
  // Mode 0 works by words: after "to" the verdict is lower, after "to " or "4" it is capital.
  if (f->mode == 0) return cased_letter(before) ? RCF_LOWER : RCF_CAPITAL;
  if (sentence_mark(before)) return RCF_CAPITAL;
  // In sentence mode one space may stand between the mark and the letter: "Ok. " at place 4 finds
  // the space, then the full stop, and gives a capital, while a second space gives lower case. The
  // test for place 1 comes first because there is no character before a leading space to look at.
  if (before == u' ' && (pos == 1 || sentence_mark(t[pos - 2]))) return RCF_CAPITAL;
  return RCF_LOWER;
}

// While a character is being composed the cursor stands after it: its verdict is the one of
// the place before it.
void redecide(RCaseFormatter* f) {
  // Example: "A" was just typed into an empty text and is still being composed. The cursor is at
  // 1, the verdict is taken at 0 and stays capital, so the next tap of the same key gives "B" and
  // not "b".
  std::uint16_t pos = cursor_position(f->editor);
  if (f->composing && pos > 0) --pos;
  f->verdict = decide(f, pos);
  f->valid = 1;
  f->active = 1;
}

// Word b is the input method and word c the mode, 1 for sentences and 0 for words. The editor
// pointer is fetched once, here, so the method must already be bound to its editor when the
// formatter is made.
ObjWord rcf_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&RCaseFormatter_Class, self, id, a, b, c);
  RCaseFormatter* f = rcf_of(self);
  f->owner = word_ptr<Object>(b);
  f->editor = f->owner ? editor_of(f->owner) : nullptr;
  f->mode = static_cast<std::uint8_t>(c);
  f->composing = 0;
  redecide(f);
  return obj_word(self);
}

ObjWord rcf_insert(Object* self, std::uint32_t, ObjWord ch, ObjWord op, ObjWord) {
  RCaseFormatter* f = rcf_of(self);
  if (!f->editor) return RCF_NONE;
  // A new character goes to the cursor: its verdict is the one of that place, also while the
  // character before it is still pending (another key commits it).
  const std::uint8_t verdict = op == IM_OP_INSERT ? decide(f, cursor_position(f->editor)) : f->verdict;
  // Read before redecide sets the flag again. After a case key the verdict is not valid, so this
  // one character keeps the case the keypad gave it; the redecide below then puts automatic case
  // back in force.
  const bool decided = f->valid != 0;
  auto c = static_cast<std::uint16_t>(ch);
  const ObjWord status = Object_Send2(f->editor, VE_EDIT, op == IM_OP_REPLACE ? 2 : 0, obj_word(&c)) & 0xFFFF;
  // A status above 127 counts as a refused edit. Nothing was typed whose case could be corrected,
  // and with active cleared rcf_get reports no verdict until the next redecide.
  if (status > 127) {
    f->active = 0;
    return RCF_NONE;
  }
  // The character is typed first and corrected afterwards. A capital verdict with "a" or a lower
  // verdict with "A" toggles it; when verdict and letter agree, or the character has no case, it
  // stays.
  if (decided && cased_letter(c) && (verdict == RCF_CAPITAL) != uc_is_upper(c)) Object_Send1(f->editor, VE_CASE, CASE_TOGGLE);
  redecide(f);
  return status;
}

ObjWord rcf_delete(Object* self, std::uint32_t, ObjWord op, ObjWord, ObjWord) {
  RCaseFormatter* f = rcf_of(self);
  if (!f->editor) return RCF_NONE;
  if (op == IM_OP_CLEAR) {
    const ObjWord status = Object_Send0(f->editor, VE_CLEAR);
    f->verdict = RCF_CAPITAL;
    f->valid = 1;
    return status & 0xFFFF;
  }
  const ObjWord status = Object_Send2(f->editor, VE_EDIT, 3, 0) & 0xFFFF;
  // Once the text is empty the next character opens it, so the capital verdict is set directly.
  // Otherwise the cursor has moved and the place before it must be judged anew.
  if (status == TB_EMPTY || status == TB_NOW_EMPTY) {
    f->verdict = RCF_CAPITAL;
    f->valid = 1;
  } else {
    redecide(f);
  }
  return status;
}

// Sent when the user picks a case by hand. Until the next redecide rcf_get answers RCF_NONE, and
// recompute_case then shows the chosen case.
ObjWord rcf_reset(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  rcf_of(self)->valid = 0;
  return 0;
}
ObjWord rcf_recompute(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  RCaseFormatter* f = rcf_of(self);
  redecide(f);
  return f->verdict;
}
ObjWord rcf_get(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  const RCaseFormatter* f = rcf_of(self);
  // Two flags must agree: valid is dropped by a case key, active by a refused edit. redecide sets
  // both.
  return f->valid && f->active ? f->verdict : RCF_NONE;
}
ObjWord rcf_composing(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RCaseFormatter* f = rcf_of(self);
  const std::uint8_t was = f->composing;
  // The keypad handler announces composing before it inserts the character, so the cursor has not
  // moved yet and redecide would step back too far. With "Hi " in word mode the right place is 3,
  // after the space, a capital; place 2, after the "i", would wrongly give lower case.
  f->composing = a ? 1 : 0;
  // Starting to compose keeps the verdict of the place the character goes to.
  if (!(f->composing && !was) && f->valid) redecide(f);
  return 0;
}

constexpr MessageMapEntry kFormatterMap[] = {
    {OBJ_INIT, rcf_init},           {RCF_INSERT, rcf_insert},   {RCF_DELETE, rcf_delete},
    {RCF_RESET_VERDICT, rcf_reset}, {RCF_RECOMPUTE, rcf_recompute}, {RCF_GET_VERDICT, rcf_get},
    {RCF_SET_COMPOSING, rcf_composing}, {0, nullptr}};

// --- RKEventHandler ---------------------------------------------------------------------------

void post(Object* handler, std::uint16_t code) { im_post(obj_cast<EventHandler>(handler)->owner, code); }
Object* owner_of(Object* handler) { return obj_cast<EventHandler>(handler)->owner; }

Ucs2Char char_at(RKEventHandler* h) {
  const std::size_t n = roman_key_chars(h->table, h->rows, h->key, h->capitals == 1, &h->chars);
  if (n == 0) return 0;
  // The tap count wraps and is stored back: on a key with three characters taps 0, 1 and 2 pick
  // them in turn, and the next tap, 3, returns to the first. A result of 0 means the key has no
  // characters, and edit drops it.
  if (h->taps >= n) h->taps = 0;
  return h->chars[h->taps];
}

// Codes 1 to 9 add straight onto '0', so key 5 gives "5". The zero key has a code of its own
// outside that range and needs its own case.
Ucs2Char digit_of(std::uint16_t key) { return key == IM_KEY_0 ? u'0' : static_cast<Ucs2Char>(u'0' + key); }

void edit(Object* handler, ObjWord op, Ucs2Char c) {
  // A key without characters types nothing.
  if (c != 0) Object_Send(owner_of(handler), IM_EDIT_CHAR, op, c, EDIT_FROM_KEYPAD);
}

// In these languages a second '#' press posts no double-hash event; the rest of the '#' handling
// is the same.
bool hash_language_silent() {
  const std::uint16_t l = ui_word(UI_WORD_LANGUAGE);
  return l == 16 || l == 22 || l == 23 || l == 25;
}

ObjWord rk_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&RKEventHandler_Class, self, id, a, b, c);
  RKEventHandler* h = keypad_of(self);
  h->key = 0;
  h->taps = 0;
  h->released = 1;
  h->pending = 0;
  h->hash_flag = 0;
  h->capitals = 0;
  // State 0 makes rk_key ignore every key until the first refresh passes on the method's real
  // state.
  h->state = 0;
  h->table = kRomanKeyTable.data();
  h->rows = static_cast<std::uint8_t>(kRomanKeyTable.size());
  h->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  h->chars.fill(0);
  return obj_word(self);
}

ObjWord rk_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  RKEventHandler* h = keypad_of(self);
  // The timer reports to this object, so it has to go before the object does.
  if (h->timer) ComMgr_TimerDelete(h->timer);
  h->timer = 0;
  return Object_SendSuper(&RKEventHandler_Class, self, id, a, b, c);
}

void rk_key_down(Object* self, std::uint16_t key) {
  RKEventHandler* h = keypad_of(self);
  Object* im = owner_of(self);
  if (key >= 1 && key <= IM_KEY_0) {
    // Another tap of the key still pending: the timer starts afresh, giving each tap the full
    // wait, and the next character replaces the last. On a key with a, b and c, three quick
    // presses insert "a", replace it by "b", then by "c".
    if (key == h->key && h->pending) {
      post(self, IM_EV_LATIN_TIMER6_STOP);
      post(self, IM_EV_LATIN_TIMER6_START);
      h->released = 0;
      ++h->taps;
      edit(self, IM_OP_REPLACE, char_at(h));
      return;
    }
    if (h->state == 1 || h->state == 2 || h->state == 6) {
      // The state must change before the insert below: ro_set_state tells the formatter that
      // composing starts while the cursor still stands where the character will go.
      Object_Send1(im, IM_SET_STATE, ROMAN_PENDING);
      // The handler's own copy is set by hand because the method passes its state on only with a
      // refresh, and the test below needs it now.
      h->state = ROMAN_PENDING;
    }
    if (h->state != ROMAN_PENDING) return;
    // A different key ends the wait for the previous character, which stays in the text as it is;
    // the new one is inserted after it and gets a wait of its own.
    if (h->pending) post(self, IM_EV_LATIN_TIMER6_STOP);
    post(self, IM_EV_LATIN_TIMER6_START);
    h->key = key;
    h->released = 0;
    h->pending = 1;
    h->taps = 0;
    edit(self, IM_OP_INSERT, char_at(h));
    return;
  }
  switch (key) {
    case IM_KEY_STAR: {
      // The state is kept in a local because the messages sent below can lead to a refresh that
      // overwrites h->state. State 7 does not open the symbols; it only goes back to text.
      const std::uint32_t s = h->state;
      if (s == ROMAN_PENDING && h->pending) post(self, IM_EV_LATIN_TIMER6_STOP);
      if (s == 1 || s == 2 || s == 3 || s == 4 || s == 6) Object_Send1(im, IM_OPEN_SYMBOLS, 0);
      if (s == 1 || s == 2 || s == 3 || s == 4 || s == 6 || s == 7) {
        h->pending = 0;
        Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
        Object_Send0(im, IM_REFRESH);
      }
      return;
    }
    case IM_KEY_HASH:
      if (h->pending) post(self, IM_EV_LATIN_TIMER6_STOP);
      if (h->state == ROMAN_PENDING) Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
      // The first press opens a window that lasts until timer 12 runs out; a second press inside
      // it is a double '#'. Releasing '#' leaves the flag alone, but releasing another key clears
      // it, so the two presses must follow each other directly.
      if (h->hash_flag) {
        post(self, IM_EV_TIMER12_STOP);
        if (!hash_language_silent()) post(self, IM_EV_DOUBLE_HASH);
        h->hash_flag = 0;
      } else {
        post(self, IM_EV_TIMER12_START);
        h->hash_flag = 1;
      }
      // The '#' now becomes the pending key. If it is released before timer 6 runs out, rk_key_up
      // toggles the case; if the timer comes first, rk_timer starts the change of mode.
      post(self, IM_EV_LATIN_TIMER6_START);
      h->key = IM_KEY_HASH;
      h->pending = 1;
      h->released = 0;
      if (h->state != ROMAN_EMPTY) Object_Send0(im, IM_REFRESH);
      return;
    case IM_KEY_SCROLL_A:
    case IM_KEY_SCROLL_B:
      // While a character is pending, a scroll key only finishes it and leaves the cursor where it
      // is. The cursor moves from the next press on.
      if (h->pending) {
        post(self, IM_EV_LATIN_TIMER6_STOP);
        h->released = 1;
        h->pending = 0;
        h->key = key;
        Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
        Object_Send0(im, IM_REFRESH);
      } else {
        h->key = key;
        Object_Send2(im, IM_MOVE, key == IM_KEY_SCROLL_A ? IM_MOVE_FORWARD : IM_MOVE_BACK, 1);
      }
      return;
    default:
      return;
  }
}

void rk_key_up(Object* self, std::uint16_t key) {
  RKEventHandler* h = keypad_of(self);
  Object* im = owner_of(self);
  if (key == IM_KEY_HASH) {
    // Both tests are needed: a hold that already led to the mode change has cleared pending, and
    // another key pressed meanwhile has taken over h->key. In either case the release must not
    // toggle the case.
    if (h->pending && h->key == IM_KEY_HASH) {
      // A short '#' press toggles between capitals and lower case.
      post(self, IM_EV_LATIN_TIMER6_STOP);
      h->released = 1;
      h->pending = 0;
      Object_Send1(im, IM_CASE_KEY, h->capitals == 1 ? CASE_LOWER : CASE_CAPITALS);
      Object_Send0(im, IM_REFRESH);
    }
    return;
  }
  // A released digit key keeps pending set, so that further taps can still replace its character.
  // The released flag later tells rk_timer that this was a tap and not a hold.
  h->released = 1;
  if (key == IM_KEY_STAR || key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B) h->pending = 0;
  post(self, IM_EV_TIMER12_STOP);
  h->hash_flag = 0;
}

ObjWord rk_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  RKEventHandler* h = keypad_of(self);
  if (h->state == 0) return 0;
  const std::uint16_t key = im_key_of(a);
  // The right soft key breaks off the tapping. With its code stored as the pending key, the next
  // digit press cannot match h->key and inserts a new character instead of replacing the one
  // before the cursor.
  if (key == IM_KEY_SOFT_RIGHT) {
    h->key = IM_KEY_SOFT_RIGHT;
    h->pending = 1;
    h->released = 0;
    post(self, IM_EV_LATIN_TIMER6_STOP);
    return 0;
  }
  if (c == IM_KEY_DOWN) rk_key_down(self, key);
  if (c == IM_KEY_UP) rk_key_up(self, key);
  return 0;
}

ObjWord rk_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RKEventHandler* h = keypad_of(self);
  Object* im = owner_of(self);
  if (a == 12) {
    h->hash_flag = 0;
    return 0;
  }
  // A report that arrives after the pending key was already settled is dropped here.
  if (a != 6 || !h->pending) return 0;
  // Timer 6 ends the composing. If the key was released, its character simply stays; if it is
  // still down, the character already typed is replaced by the digit, so holding key 5 leaves "5".
  if (h->key >= 1 && h->key <= IM_KEY_0) {
    Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
    h->pending = 0;
    if (h->released) {
      Object_Send0(im, IM_REFRESH);
    } else {
      // A key held this long gives its digit.
      h->taps = 0;
      edit(self, IM_OP_REPLACE, digit_of(h->key));
    }
  } else if (h->key == IM_KEY_HASH) {
    // Cleared so that the release of '#' still to come does not toggle the case as well.
    h->pending = 0;
    // The mode change deletes this handler: it happens from a timer of its own, outside the
    // mode panel's timer report.
    if (h->timer) ComMgr_TimerStart(h->timer, 1);
  }
  return 0;
}

ObjWord rk_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RKEventHandler* h = keypad_of(self);
  if (a != h->timer) return 0;
  Object* im = owner_of(self);
  Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
  Object_Send0(im, IM_REFRESH);
  im_post(im, IM_EV_NEXT_MODE);  // last: the method and this handler are gone afterwards
  return 0;
}

ObjWord rk_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // The values are copied out because the record is a local variable of ro_refresh and is gone
  // once that returns.
  if (const auto* s = word_ptr<const RomanHandlerState>(a)) {
    keypad_of(self)->state = s->state;
    keypad_of(self)->capitals = s->capitals;
  }
  return 0;
}

constexpr MessageMapEntry kKeypadMap[] = {{OBJ_INIT, rk_init},          {OBJ_DISPOSE, rk_dispose},
                                          {EH_KEY, rk_key},             {EH_TIMER, rk_timer},
                                          {EH_SET_STATE, rk_set_state}, {TIMER_EXPIRED, rk_expired},
                                          {0, nullptr}};

// --- RomanSKEH --------------------------------------------------------------------------------

constexpr std::uint8_t kButtonLeft = 3, kButtonRight = 9, kButtonClear = 4;
// Labels by text id, drawn through the text table's own references (a reference built here
// would be read as text).
constexpr std::uint16_t kTextSelectId = 1484;
constexpr std::uint16_t kTextBackId = 1476;
constexpr std::uint16_t kTextClearId = 1480;

void add_button(Object* panel, std::uint8_t id, std::uint32_t kind, const std::uint8_t* text, std::uint16_t key) {
  // Looking for the child first keeps a repeated layout change from adding a second button under
  // the same id.
  if (panel_child(panel, id)) return;
  const ScreenRecord r = softbutton_record(id, kind, text, key, nullptr);
  Object_Send(panel, PANEL_ADD_WIDGET, 0, obj_word(&r), 0);
}
void remove_button(Object* panel, std::uint8_t id) {
  if (panel_child(panel, id)) Object_Send1(panel, PANEL_REMOVE_WIDGET, id);
}

void button_layout(Object* self, std::uint8_t layout) {
  RomanSKEH* s = skeh_of(self);
  Object* im = owner_of(self);
  Object* panel = as_widget(im)->container;
  // Without a panel the layout is not recorded either, so a later call tries again. A repeated
  // request for the current layout stops here, which lets sk_key set a layout that the following
  // refresh asks for once more.
  if (!panel || s->layout == layout) return;
  s->layout = layout;
  switch (layout) {
    case 0:
      // The clear and back buttons both answer the right soft key, so one is taken away before the
      // other is added.
      remove_button(panel, kButtonClear);
      add_button(panel, kButtonLeft, 0x0D, text_ref(kTextSelectId), IM_KEY_SOFT_LEFT);
      add_button(panel, kButtonRight, 0x0E, text_ref(kTextBackId), IM_KEY_SOFT_RIGHT);
      im_post(im, 0x6E);
      im_post(im, 0x72);
      im_post(im, 0x74);
      // The clear button is gone, so a hold in progress is called off; otherwise timer 7 would
      // still erase the whole text.
      if (s->held) {
        s->held = 0;
        im_post(im, IM_EV_TIMER7_STOP);
      }
      break;
    case 1:
      remove_button(panel, kButtonRight);
      remove_button(panel, kButtonLeft);
      add_button(panel, kButtonClear, 0x0E, text_ref(kTextClearId), IM_KEY_SOFT_RIGHT);
      im_post(im, 0x73);
      im_post(im, 0x75);
      im_post(im, 0x6D);
      break;
    // An empty text has nothing to clear, so the clear button goes and nothing takes its place.
    default:
      remove_button(panel, kButtonClear);
      im_post(im, 0x6E);
      if (s->held) {
        s->held = 0;
        im_post(im, IM_EV_TIMER7_STOP);
      }
      break;
  }
}

ObjWord sk_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&RomanSKEH_Class, self, id, a, b, c);
  RomanSKEH* s = skeh_of(self);
  s->state = 0;
  s->phase25 = s->phase26 = IM_KEY_UP;
  s->held = 0;
  // 255 is no layout number, so the first request is always carried out.
  s->layout = 255;
  return obj_word(self);
}

ObjWord sk_key(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  RomanSKEH* s = skeh_of(self);
  Object* im = owner_of(self);
  if (phase == IM_KEY_DOWN) {
    const std::uint32_t state = s->state;
    // A soft key first ends whatever is open, such as a character still being composed, so that
    // the delete below works on finished text.
    if (state != ROMAN_TEXT && state != ROMAN_CURSOR) Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
    if (state == ROMAN_CURSOR) {
      if (key == IM_KEY_SOFT_LEFT) s->phase25 = IM_KEY_DOWN;
      // Both soft keys leave cursor mode. The left one accepts the new position, while the right
      // one first has the method take the cursor back to where it was on entry.
      if (key == IM_KEY_SOFT_RIGHT) {
        s->phase26 = IM_KEY_DOWN;
        Object_Send1(im, IM_CURSOR_MODE, 1);
      }
      Object_Send1(im, IM_SET_STATE, ROMAN_TEXT);
      button_layout(self, 1);
      Object_Send0(im, IM_REFRESH);
    } else if (key == IM_KEY_SOFT_RIGHT) {
      if (s->held) im_post(im, IM_EV_TIMER7_STOP);
      im_post(im, IM_EV_TIMER7_START);
      // Set before the delete, which may empty the text: the refresh that follows then picks the
      // empty layout, and button_layout has to see the hold to stop timer 7.
      s->held = 1;
      Object_Send(im, IM_EDIT_CHAR, IM_OP_DELETE, 0, EDIT_FROM_CLEAR);
    }
  } else if (phase == IM_KEY_UP) {
    if (key == IM_KEY_SOFT_LEFT) s->phase25 = IM_KEY_UP;
    if (key == IM_KEY_SOFT_RIGHT) {
      if (s->held) im_post(im, IM_EV_TIMER7_STOP);
      s->held = 0;
      s->phase26 = IM_KEY_UP;
    }
  }
  return 0;
}

ObjWord sk_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RomanSKEH* s = skeh_of(self);
  if (a != 7 || !s->held) return 0;
  // The clear key held: the whole text goes.
  s->held = 0;
  s->phase26 = IM_KEY_UP;
  Object* im = owner_of(self);
  Object_Send0(im, IM_CLEAR_TEXT);
  return 0;
}

ObjWord sk_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RomanSKEH* s = skeh_of(self);
  // Each refresh sends the state, so only a change from the previous one switches the buttons. The
  // cursor tests come first: leaving cursor mode gives the clear layout whatever the new state is.
  const std::uint32_t was = s->state, now = static_cast<std::uint32_t>(a);
  s->state = now;
  if (now == ROMAN_CURSOR && was != ROMAN_CURSOR)
    button_layout(self, 0);
  else if (was == ROMAN_CURSOR && now != ROMAN_CURSOR)
    button_layout(self, 1);
  else if (was == ROMAN_EMPTY && now != ROMAN_EMPTY)
    button_layout(self, 1);
  else if (was != ROMAN_EMPTY && now == ROMAN_EMPTY)
    button_layout(self, 2);
  return 0;
}

constexpr MessageMapEntry kSoftkeyMap[] = {
    {OBJ_INIT, sk_init}, {EH_KEY, sk_key}, {EH_TIMER, sk_timer}, {EH_SET_STATE, sk_set_state}, {0, nullptr}};

// --- RomanIM ----------------------------------------------------------------------------------

ObjWord verdict_of(RomanIM* r) { return r->formatter ? Object_Send0(r->formatter, RCF_GET_VERDICT) : RCF_NONE; }

void replace_formatter(Object* self, std::uint32_t mode) {
  RomanIM* r = self_of(self);
  // Only word and sentence case have a formatter. In the other modes the pointer stays null, and
  // ro_edit_char sends its edits to the base class.
  if (r->formatter) Object_Delete(r->formatter);
  r->formatter = nullptr;
  if (mode == CASE_WORD || mode == CASE_SENTENCE)
    r->formatter = Object_New(&RCaseFormatter_Class, nullptr, obj_word(self), mode == CASE_SENTENCE ? 1 : 0);
}

void recompute_case(RomanIM* r) {
  const ObjWord v = verdict_of(r);
  // A verdict from the formatter outranks the chosen mode. The automatic flag also steers the
  // picture of the indicator and the route ro_edit_char takes.
  r->automatic = v != RCF_NONE;
  if (v == RCF_CAPITAL)
    r->shown_case = CASE_CAPITALS;
  else if (v == RCF_LOWER)
    r->shown_case = CASE_LOWER;
  else
    r->shown_case = r->case_mode;
}

void refresh_indicator(Object* self) {
  RomanIM* r = self_of(self);
  // Picture 13 covers all that is left, so automatic and chosen lower case look the same. Capitals
  // differ: 0 when the formatter picked them, 14 when the mode did.
  std::uint16_t image = 13;
  if (r->state == 7 || r->state == 8)
    image = 16;
  else if (r->shown_case == CASE_CAPITALS)
    image = r->automatic ? 0 : 14;
  im_mode_indicator(self, image, r->indicator_shown != 0);
  r->indicator_shown = 1;
}

void make_view(Object* self, const ByteRect& rect);

// The text's lines decide the layout: more than one switches the layout selector to its
// two-line variant and the label to text 2, one line back to the first variant and text 1.
void two_line_update(Object* self) {
  RomanIM* r = self_of(self);
  if (!r->two_line_ok || !r->view) return;
  const bool two = (r->view->ops->update(r->view, r->cursor_kind) & 0xFFFF) > 1;
  // This runs after many keys and edits, so it acts only when the text crosses between one line
  // and more; growing from two lines to three changes nothing.
  if (two == (r->im.two_line != 0)) return;
  im_two_line_switch(self, two);
  im_softkey_label(self, two ? 3 : 2, r->soft1, r->soft2);
}

ObjWord ro_create_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  RomanIM* r = self_of(self);
  // The formatter is not made here, since it needs the bound editor and the case mode; ro_start
  // makes it.
  r->keypad = Object_New(&RKEventHandler_Class, nullptr, obj_word(self), 0);
  r->softkeys = Object_New(&RomanSKEH_Class, nullptr, obj_word(self), 0);
  return 0;
}

ObjWord ro_delete_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  RomanIM* r = self_of(self);
  // The pointers are cleared along with the objects because the other methods test them for null
  // before they send.
  for (Object** o : {&r->keypad, &r->softkeys, &r->formatter}) {
    if (*o) Object_Delete(*o);
    *o = nullptr;
  }
  return 0;
}

ObjWord ro_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  RomanIM* r = self_of(self);
  // These pointers are cleared ahead of the base class's init, the plain values after it. A
  // handler created during that call would be lost if its pointer were cleared afterwards.
  r->view = nullptr;
  r->keypad = r->softkeys = r->formatter = nullptr;
  Object_SendSuper(&RomanIM_Class.base, self, id, a, b, c);
  r->cursor_kind = 0;
  r->font_code = 0;
  r->state = 0;
  r->initial_state = 0;
  r->case_mode = CASE_UNKNOWN;
  r->shown_case = CASE_UNKNOWN;
  r->last_char = 0;
  r->cursor = r->saved_cursor = 0;
  r->automatic = 0;
  r->two_line_ok = 0;
  r->indicator_shown = 0;
  r->soft1 = r->soft2 = 0;
  return obj_word(self);
}

ObjWord ro_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  RomanIM* r = self_of(self);
  // Only the indicators and the view go here; the handlers and the formatter are freed by
  // ro_delete_handlers.
  if (r->indicator_shown) im_mode_indicator_remove(self);
  im_second_indicator_remove(self);
  edit_engine_delete(r->view);
  r->view = nullptr;
  return Object_SendSuper(&RomanIM_Class.base, self, id, a, b, c);
}

ObjWord ro_start(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&RomanIM_Class.base, self, id, a, b, c);  // binds the edit widget
  RomanIM* r = self_of(self);
  Object* ve = editor_of(self);
  const ObjWord two_line = editor_property(self, 0xC03B);
  r->two_line_ok = two_line == PROP_ABSENT ? 0 : two_line;
  const ObjWord font = editor_property(self, 0xC03A);
  r->font_code = font == PROP_ABSENT ? 0 : static_cast<std::uint8_t>(font);
  const ObjWord s1 = editor_property(self, 0x3020);
  r->soft1 = s1 == PROP_ABSENT ? 0 : s1;
  r->two_line_ok = im_width_rule(r->two_line_ok, r->soft1, false);
  r->soft2 = 0;
  im_softkey_label(self, 1, r->soft1, 0);
  if (widget_property(self, 0xC043) == 1 && ve) Object_Send1(ve, VE_CURSOR, 13);
  // The editor's own mode decides the case. Without an editor it is lower case, for which
  // replace_formatter makes no formatter.
  r->case_mode = ve ? Object_Send1(ve, VE_MODE, 4) : CASE_LOWER;
  replace_formatter(self, r->case_mode);
  // The view's lines and width come from the zone the mode's layout gives the method; a layout
  // that is already its two-line variant has nothing to switch to.
  ByteRect zone{};
  bool two_line_row = false;
  if (!r->view && im_zone_row(self, &zone, &two_line_row)) {
    make_view(self, zone);
    r->im.two_line = two_line_row ? 1 : 0;
    if (two_line_row) r->two_line_ok = 0;
  }
  two_line_update(self);
  im_second_indicator(self, false);
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  Object_Send1(self, IM_SET_STATE, count > 0 ? ROMAN_TEXT : ROMAN_EMPTY);
  // Remembered for ro_edit_char, which compares the current state with it when it chooses between
  // the base class and the formatter.
  r->initial_state = r->state;
  Object_Send0(self, IM_NOTIFY_COUNT);
  // This first refresh wakes the keypad handler, whose state is 0 until now. It comes last so that
  // the handlers get the final state and case.
  Object_Send0(self, IM_REFRESH);
  return 0;
}

ObjWord ro_refresh(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  RomanIM* r = self_of(self);
  r->cursor = cursor_position(editor_of(self));
  // States 1 and 2 say whether there is text.
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  // The state is set directly and not by IM_SET_STATE: neither of the two is a composing state, so
  // the formatter and the cursor kind have nothing to learn from the change.
  if (r->state == ROMAN_TEXT && count == 0) r->state = ROMAN_EMPTY;
  if (r->state == ROMAN_EMPTY && count > 0) r->state = ROMAN_TEXT;
  recompute_case(r);
  refresh_indicator(self);
  // Filled in after recompute_case, because the keypad handler uses the flag to choose between the
  // capital and lower-case characters of a key.
  RomanHandlerState s{r->state, r->shown_case == CASE_CAPITALS ? 1u : 0u};
  if (r->keypad) Object_Send1(r->keypad, EH_SET_STATE, obj_word(&s));
  if (r->softkeys) Object_Send1(r->softkeys, EH_SET_STATE, r->state);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

ObjWord ro_key(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  RomanIM* r = self_of(self);
  const std::uint16_t key = im_key_of(a);
  const bool ours = (key >= 1 && key <= IM_KEY_0) || key == IM_KEY_STAR || key == IM_KEY_SCROLL_A ||
                    key == IM_KEY_SCROLL_B || key == 33 || key == IM_KEY_HASH;
  if (!ours || !r->keypad) return 0;
  Object_Send(r->keypad, EH_KEY, a, b, c);
  // A release or a '#' press types no character itself, so the line count needs no check then.
  if (c == IM_KEY_DOWN && key != IM_KEY_HASH) two_line_update(self);
  return 1;
}

ObjWord ro_softkey(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  RomanIM* r = self_of(self);
  if (r->softkeys) Object_Send2(r->softkeys, EH_KEY, key, phase);
  // The mode panel may be gone now (a cleared text switches nothing, but stay safe).
  PanelKeyRecord rec{0, 0, static_cast<std::uint16_t>(key), 0};
  if (r->keypad) Object_Send(r->keypad, EH_KEY, obj_word(&rec), 0, phase);
  two_line_update(self);
  return 0;
}

ObjWord ro_timer(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  RomanIM* r = self_of(self);
  // Timers 6 and 12, for the tapping wait and the double '#', belong to the keypad handler; timer
  // 7, for the held clear key, belongs to the soft keys. A held digit or clear key changes the
  // text, hence the line check at the end.
  if ((a == 6 || a == 12) && r->keypad) Object_Send2(r->keypad, EH_TIMER, a, b);
  if (a == 7 && r->softkeys) Object_Send2(r->softkeys, EH_TIMER, a, b);
  two_line_update(self);
  return 0;
}

ObjWord ro_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RomanIM* r = self_of(self);
  const auto s = static_cast<std::uint32_t>(a);
  r->cursor_kind = is_composing_state(s) ? 1 : 0;
  // The old state is needed for this comparison, so r->state is overwritten only afterwards.
  // Nothing is redrawn here and the handlers are not told; the caller sends the refresh.
  if (r->formatter && is_composing_state(s) != is_composing_state(r->state))
    Object_Send1(r->formatter, RCF_SET_COMPOSING, is_composing_state(s) ? 1 : 0);
  r->state = s;
  return 0;
}

ObjWord ro_edit_char(Object* self, std::uint32_t id, ObjWord op, ObjWord ch, ObjWord origin) {
  RomanIM* r = self_of(self);
  AbstrIM* im = &r->im;
  const bool automatic = r->automatic != 0;
  // Without a formatter each edit goes to the base class. With one, the base class gets an edit
  // only in the few cases below, and not while the case is automatic; a character typed on the
  // keypad always goes through the formatter.
  bool base = !r->formatter;
  if (!base && (op == IM_OP_DELETE || op == IM_OP_CLEAR))
    base = ((origin == EDIT_FROM_FORM && r->state != 6) ||
            (origin == EDIT_FROM_KEYPAD && r->state != r->initial_state)) &&
           !automatic;
  else if (!base && (op == IM_OP_INSERT || op == IM_OP_REPLACE))
    base = origin == EDIT_FROM_FORM && r->state != r->initial_state && !automatic;
  if (origin == EDIT_FROM_KEYPAD && (op == IM_OP_INSERT || op == IM_OP_REPLACE))
    r->last_char = static_cast<std::uint16_t>(ch);
  ObjWord status = TB_DONE;
  if (base || !(op == IM_OP_INSERT || op == IM_OP_REPLACE || op == IM_OP_DELETE || op == IM_OP_CLEAR)) {
    status = Object_SendSuper(&RomanIM_Class.base, self, id, op, ch, origin);
  } else {
    // The formatter types; the room state is kept as the base method keeps it.
    if (op == IM_OP_INSERT && im->room == IM_ROOM_LAST_FILLED) {
      // The insert before this one took the last place, so this character is not typed; from now
      // on the method counts as full.
      im->room = IM_ROOM_FULL;
    } else if (!(op == IM_OP_INSERT && im->room == IM_ROOM_FULL) && !(op == IM_OP_REPLACE && im->room == IM_ROOM_FULL)) {
      if (op == IM_OP_INSERT || op == IM_OP_REPLACE) {
        status = Object_Send2(r->formatter, RCF_INSERT, ch, op);
        // Filling the last place does not yet count as full, so further taps can still replace
        // that last character. Once full, replaces are refused too: the new key's insert was
        // turned down, and its taps would otherwise change the character typed before it.
        if (op == IM_OP_INSERT && status == TB_NOW_FULL) im->room = IM_ROOM_LAST_FILLED;
      } else {
        status = Object_Send1(r->formatter, RCF_DELETE, op);
        // A delete that succeeded makes room again; a clear does so whatever status it returns.
        if (status < 128 || op == IM_OP_CLEAR) im->room = IM_ROOM;
      }
    }
    Object_Send0(self, IM_NOTIFY_COUNT);
    Object_Send0(self, IM_REFRESH);
  }
  // The keypad handler went to the pending state before its insert was refused. With no new
  // character to compose, the method goes back to plain text.
  if (im->room == IM_ROOM_FULL && r->state != ROMAN_TEXT) {
    Object_Send1(self, IM_SET_STATE, ROMAN_TEXT);
    Object_Send0(self, IM_REFRESH);
  }
  return status & 0xFFFF;
}

ObjWord ro_move(Object* self, std::uint32_t id, ObjWord op, ObjWord, ObjWord c) {
  RomanIM* r = self_of(self);
  ObjWord status = TB_DONE;
  // Line moves need the drawn view; without it they do nothing.
  if (op != 8 && op != 9) status = Object_SendSuper(&RomanIM_Class.base, self, id, op, 1, c);
  // The verdict belongs to the place the cursor has left, so it is worked out again before the
  // refresh shows it.
  if (r->formatter) {
    Object_Send0(r->formatter, RCF_RECOMPUTE);
    Object_Send0(self, IM_REFRESH);
  }
  return status;
}

ObjWord ro_clear_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Object_Send1(self, IM_SET_STATE, ROMAN_EMPTY);
  // This origin matches none of the exceptions in ro_edit_char, so with a formatter in place the
  // clear goes through it and leaves a capital verdict for the new text.
  Object_Send(self, IM_EDIT_CHAR, IM_OP_CLEAR, 0, EDIT_FROM_CLEAR);
  two_line_update(self);
  return 0;
}

ObjWord ro_set_text(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  RomanIM* r = self_of(self);
  Object_SendSuper(&RomanIM_Class.base, self, id, a, b, c);
  if (!a)
    Object_Send1(self, IM_SET_STATE, ROMAN_EMPTY);
  else if (r->state == ROMAN_EMPTY)
    Object_Send1(self, IM_SET_STATE, ROMAN_TEXT);
  // The new text has no open character. Ending the composing also makes the formatter judge the
  // new cursor place, provided its verdict was valid.
  if (r->formatter) Object_Send1(r->formatter, RCF_SET_COMPOSING, 0);
  Object_Send0(self, IM_REFRESH);
  two_line_update(self);
  return 0;
}

ObjWord ro_softkey_texts(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  RomanIM* r = self_of(self);
  r->soft1 = a;
  r->soft2 = b;
  const ObjWord two_line = editor_property(self, 0xC03B);
  r->two_line_ok = im_width_rule(two_line == PROP_ABSENT ? 0 : static_cast<std::uint32_t>(two_line), r->soft1, false);
  two_line_update(self);
  // The label is sent even when the layout did not switch, because the texts themselves are new.
  im_softkey_label(self, r->im.two_line ? 3 : 2, r->soft1, r->soft2);
  return 0;
}

ObjWord ro_insert_symbol(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const ObjWord status = Object_SendSuper(&RomanIM_Class.base, self, id, a, b, c);
  two_line_update(self);
  return status;
}

ObjWord ro_case_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RomanIM* r = self_of(self);
  if (a == r->case_mode) return 0;
  r->case_mode = static_cast<std::uint32_t>(a);
  // With the verdict dropped, the next refresh shows the chosen case and the next character is
  // typed in it. The formatter itself stays, unlike in ro_set_case_mode, and takes over again
  // after that character.
  if (r->formatter) Object_Send0(r->formatter, RCF_RESET_VERDICT);
  // In these states a tentative character already stands in the text, so its case is changed on
  // the spot.
  if ((r->state == 4 || r->state == 8) && editor_of(self)) Object_Send1(editor_of(self), VE_CASE, CASE_TOGGLE);
  return 0;
}

ObjWord ro_cursor_mode(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RomanIM* r = self_of(self);
  Object* ve = editor_of(self);
  if (!ve) return 0;
  if (a == 0) {
    std::uint16_t count = 0, max = 0;
    im_counts(self, &count, &max);
    // Cursor mode is refused for an empty text, where there is nowhere to move.
    if (count == 0) return 0;
    Object_Send1(self, IM_SET_STATE, ROMAN_CURSOR);
    r->saved_cursor = cursor_position(ve);
    Object_Send0(self, IM_REFRESH);
  } else {
    const std::uint16_t now = cursor_position(ve);
    // The cursor goes back by the distance it has moved: saved at 4 and now at 7 sends operation 6
    // with 3; now at 2 it sends operation 7 with 2. The state is left to the caller, which sets it
    // to text afterwards.
    if (now > r->saved_cursor) Object_Send2(ve, VE_CURSOR, 6, now - r->saved_cursor);
    if (now < r->saved_cursor) Object_Send2(ve, VE_CURSOR, 7, r->saved_cursor - now);
    r->cursor = r->saved_cursor;
    if (r->formatter) Object_Send1(r->formatter, RCF_SET_COMPOSING, 0);
  }
  return 0;
}

ObjWord ro_editor_command(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  RomanIM* r = self_of(self);
  // A tentative character is not kept; it is deleted before the command reaches the base class.
  if (r->state == 4 || r->state == 8) Object_Send(self, IM_EDIT_CHAR, IM_OP_DELETE, 0, 0);
  Object_Send1(self, IM_SET_STATE, ROMAN_TEXT);
  Object_SendSuper(&RomanIM_Class.base, self, id, a, b, c);
  if (r->formatter) Object_Send1(r->formatter, RCF_SET_COMPOSING, 0);
  Object_Send0(self, IM_REFRESH);
  return 0;
}

ObjWord ro_set_case_mode(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  RomanIM* r = self_of(self);
  // Only the two low bits count, giving modes 0 to 3. That also keeps out 4, which ro_start sends
  // in the same editor message to read the mode.
  const auto mode = static_cast<std::uint32_t>(a & 3);
  if (Object* p = editor_panel(self)) Object_Send2(p, WIDGET_SET_PROPERTY, PROP_VE_CASE_MODE, mode);
  if (Object* ve = editor_of(self)) Object_Send1(ve, VE_MODE, mode);
  r->case_mode = mode;
  replace_formatter(self, mode);
  recompute_case(r);
  refresh_indicator(self);
  return 0;
}

// The method's own property 0xC043: 1 lets the cursor wrap from one end of the text to the other.
constexpr PropWord kRomanDefaults[] = {2, prop_packed(0xC043, 0)};

// The view: "large", "medium" or "small" by the font code, all bold; as many lines as fit
// the rectangle, each the font's height with the gap of the code.
void make_view(Object* self, const ByteRect& rect) {
  RomanIM* r = self_of(self);
  // The view pointer is overwritten without a delete, so callers make sure it is null first.
  // Without an editor or a font it stays null, and ro_draw then draws nothing.
  Object* ve = editor_of(self);
  if (!ve) return;
  const char* name = r->font_code == 1 ? "large" : r->font_code == 2 ? "medium" : "small";
  const FontRecord* font = nullptr;
  scr_font_find(name, "bold", &font);
  if (!font) return;
  const std::uint8_t gap = r->font_code == 1 || r->font_code == 2 ? 1 : 2;
  GlyphInfo g{};
  scr_glyph_find(font, &g, u' ');
  const int line = g.height + gap;
  // The last line needs no gap below it, hence the added gap. With a height of 10, a gap of 1 and
  // 32 rows of pixels, 33 / 11 gives 3 lines, which fill 3 * 10 + 2 * 1 = 32 exactly.
  const int rows = line > 0 ? (rect.h + gap) / line : 1;
  const ImEngineSize size{static_cast<std::uint8_t>(rows < 1 ? 1 : rows), rect.w, {rect.x, rect.y, rect.w, rect.h}};
  r->view = im_engine_new(IM_ENGINE_PLAIN, font, gap, obj_cast<VEWidget>(ve)->buffer, size, 8);
}

ObjWord ro_draw(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  RomanIM* r = self_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  if (!rect || rect_empty(*rect)) return a;
  // Made at the first drawing, from the drawn rectangle, when ro_start found no zone for it.
  if (!r->view) make_view(self, *rect);
  EditController* c = r->view;
  if (!c) return a;
  c->ops->update(c, r->cursor_kind);
  c->ops->draw_text(c, rect->x, rect->y, rect->h);
  // The caret: a box while a character is tentative, none while one is composed, else a bar.
  if (r->state == 4 || r->state == 8)
    im_caret_span(c, kImSpanCaret, *im_paint_area(a, b));
  else if (r->state != ROMAN_PENDING)
    im_caret_bars(c, kImBarCaret, *im_paint_area(a, b));
  return a;
}

constexpr MessageMapEntry kRomanMap[] = {
    {OBJ_INIT, ro_init},
    {OBJ_DISPOSE, ro_dispose},
    {IM_CREATE_HANDLERS, ro_create_handlers},
    {IM_DELETE_HANDLERS, ro_delete_handlers},
    {IM_START, ro_start},
    {IM_REFRESH, ro_refresh},
    {WIDGET_KEY, ro_key},
    {IM_SOFTKEY, ro_softkey},
    {IM_TIMER, ro_timer},
    {IM_SET_STATE, ro_set_state},
    {IM_EDIT_CHAR, ro_edit_char},
    {IM_MOVE, ro_move},
    {IM_CLEAR_TEXT, ro_clear_text},
    {IM_SET_TEXT, ro_set_text},
    {IM_SET_SOFTKEY_TEXTS, ro_softkey_texts},
    {IM_CASE_KEY, ro_case_key},
    {IM_CURSOR_MODE, ro_cursor_mode},
    {IM_EDITOR_COMMAND, ro_editor_command},
    {IM_SET_CASE_MODE, ro_set_case_mode},
    {IM_INSERT_SYMBOL_MSG, ro_insert_symbol},
    {WIDGET_DRAW, ro_draw},
    {0, nullptr},
};

}  // namespace

// Each digit key has two text ids, for its lower-case and its capital characters. The characters
// themselves come from the text table and so follow the interface language. An id of 0, as for
// star and '#', means the key types nothing.
const std::array<RomanKeyRow, 12> kRomanKeyTable = {{{IM_KEY_0, 1608, 1609},
                                                      {1, 1610, 1611},
                                                      {2, 1612, 1613},
                                                      {3, 1614, 1615},
                                                      {4, 1616, 1617},
                                                      {5, 1618, 1619},
                                                      {6, 1620, 1621},
                                                      {7, 1622, 1623},
                                                      {8, 1624, 1625},
                                                      {9, 1626, 1627},
                                                      {IM_KEY_STAR, 0, 0},
                                                      {IM_KEY_HASH, 0, 0}}};

std::size_t roman_key_chars(const RomanKeyRow* table, std::size_t rows, std::uint16_t key, bool capitals,
                            std::array<Ucs2Char, ROMAN_KEY_CHARS + 1>* out) {
  out->fill(0);
  for (std::size_t i = 0; i < rows; ++i) {
    if (table[i].key != key) continue;
    const std::uint16_t id = capitals ? table[i].capitals : table[i].lower;
    if (id == 0) return 0;
    // The reference is a leading 4 followed by the id, high byte first: 1612 is 0x064C and becomes
    // 4, 0x06, 0x4C.
    const std::uint8_t ref[] = {4, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
    const auto* t = static_cast<const Ucs2Char*>(text_resolve(ref, ui_word(UI_WORD_LANGUAGE), true));
    std::size_t n = 0;
    // At most ROMAN_KEY_CHARS are copied into an array one longer and filled with zeros
    // beforehand, so the result always ends in a zero.
    for (; t && t[n] && n < ROMAN_KEY_CHARS; ++n) (*out)[n] = t[n];
    return n;
  }
  return 0;
}

// The number after the map is its count of entries without the closing empty one, 21 here. It has
// to be kept in step when a handler is added or removed, as in the three descriptors below.
const WidgetClass RomanIM_Class = {
    {&RomanIM_Class.base, &AbstrIM_Class.base, kRomanMap, 21, sizeof(RomanIM), "RomanIM"}, kRomanDefaults};
const ClassDescriptor RKEventHandler_Class = {&RKEventHandler_Class, &EventHandler_Class, kKeypadMap, 6,
                                              sizeof(RKEventHandler), "RKEventHandler"};
const ClassDescriptor RomanSKEH_Class = {&RomanSKEH_Class, &EventHandler_Class, kSoftkeyMap, 4, sizeof(RomanSKEH),
                                         "RomanSKEH"};
const ClassDescriptor RCaseFormatter_Class = {&RCaseFormatter_Class, &Object_Class, kFormatterMap, 7,
                                              sizeof(RCaseFormatter), "RCaseFormatter"};
