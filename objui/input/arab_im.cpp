/*
 * Turns keypad presses into right-to-left letters, Latin letters or digits, and draws the text
 * through a run-based view. The method object receives keys, soft keys and timer ticks and passes
 * them to a keypad handler, which cycles characters on repeated taps, and a soft key handler,
 * which deletes text and shows or hides a clear button. Both send edits and state changes back to
 * the method, whose state field is the master; their own copies are renewed by a refresh. Starting
 * binds the editor first, because the soft key handler and the view are built on it.
 */
#include "objui/input/arab_im.h"

#include <algorithm>

#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/input/im_engine.h"
#include "objui/input/roman_im.h"
#include "objui/text/text_buffer.h"
#include "objui/widgets/key_widgets.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_timer.h"

namespace {

// Lies outside the digit key range, so no digit press equals it and the next tap starts a new
// character instead of cycling.
constexpr std::uint16_t kNoKey = 62;

ARABIM* self_of(Object* o) { return obj_cast<ARABIM>(o); }
TAEventHandler* keypad_of(Object* o) { return obj_cast<TAEventHandler>(o); }
ASKEventHandler* sk_of(Object* o) { return obj_cast<ASKEventHandler>(o); }
Object* owner_of(Object* h) { return obj_cast<EventHandler>(h)->owner; }
void post(Object* h, std::uint16_t code, ObjWord b = 0) { im_post(owner_of(h), code, b); }
// This changes the method's state only; the handler's copy follows when IM_REFRESH sends the sync
// messages.
void set_state(Object* h, std::uint32_t s) { Object_Send1(owner_of(h), ARABIM_SET_STATE, s); }
ObjWord edit(Object* h, ObjWord op, char16_t c) { return Object_Send2(owner_of(h), IM_EDIT_CHAR, op, c); }

// Events that start and stop two timers. Their ticks come back to ar_timer as 6 (pause between
// taps, or a held key) and 7 (held clear key).
constexpr std::uint16_t kTimer6Start = 102, kTimer6Stop = 103, kTimer7Start = 104, kTimer7Stop = 105;

// The zero key closes the range after 1 to 9; code 0 is not a digit key and serves as the end mark
// in the tables.
bool is_digit_key(std::uint16_t k) { return k >= 1 && k <= IM_KEY_0; }
bool digit_mode(std::uint32_t variant) { return variant == 4 || variant == 5; }

const ArabKeyTable* letters_of(std::uint32_t variant) {
  switch (variant) {
    case 1: return &kArabicLetters;
    case 3: return &kHebrewLetters;
    case 4: return &kLatinDigitKeys;
    case 5: return &kArabicIndicDigitKeys;
    default: return nullptr;  // 2 and 6: the Latin texts
  }
}
// What a held digit key types. Holding key 2 in variant 1 gives U+0662, in variant 3 a Latin 2.
// For variant 4 the language is read when the handler is created, so a later change does not reach
// an existing handler.
const ArabKeyTable* held_of(std::uint32_t variant) {
  if (variant == 1) return &kArabicIndicDigitKeys;
  if (variant == 4 && ui_word(UI_WORD_LANGUAGE) == 16) return &kArabicIndicDigitKeys;
  return &kLatinDigitKeys;
}

// The scan ends at a row with key 0 or at the end of the array. The digit tables fill all twelve
// rows and have no end row, so both stops are needed. Null means the key has no characters.
const char16_t* row_chars(const ArabKeyTable* t, std::uint16_t key) {
  if (!t) return nullptr;
  for (const ArabKeyRow& r : *t) {
    if (r.key == 0) break;
    if (r.key == key) return r.chars;
  }
  return nullptr;
}

// The key's characters into the handler's buffer, cut at 50; their count.
std::size_t load_chars(TAEventHandler* h, std::uint16_t key) {
  // The zeros left behind the copied characters mark the end of the list, which ta_digit relies on
  // when it counts them.
  h->chars.fill(0);
  if (!h->letters) {
    std::array<Ucs2Char, ROMAN_KEY_CHARS + 1> latin{};
    // The flag is true for variant 2 and false for variant 6, the two variants that have a keypad
    // but no letter table.
    const std::size_t n = roman_key_chars(kRomanKeyTable.data(), kRomanKeyTable.size(), key, h->variant == 2, &latin);
    std::copy_n(latin.begin(), n, h->chars.begin());
    return n;
  }
  const char16_t* s = row_chars(h->letters, key);
  std::size_t n = 0;
  // A key without a row leaves s null, so the loop ends at once and the count is 0.
  for (; s && s[n] && n < ROMAN_KEY_CHARS; ++n) h->chars[n] = s[n];
  return n;
}

// --- TAEventHandler ---------------------------------------------------------------------------

ObjWord ta_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&TAEventHandler_Class, self, id, a, b, c);
  TAEventHandler* h = keypad_of(self);
  // The variant arrives in c, as ar_create_handlers passed it; the tables and digit_mode below
  // follow from it.
  h->variant = static_cast<std::uint32_t>(c);
  h->key = h->event_key = h->previous_key = kNoKey;
  h->released = 1;
  // With nothing pending, the first digit press inserts a character instead of replacing one.
  h->pending = 0;
  h->taps = 0;
  h->state = 0;
  h->letters = letters_of(h->variant);
  h->held = held_of(h->variant);
  h->digit_mode = digit_mode(h->variant);
  h->short_hash = 0;
  h->held_flag = 0;
  // Lets '#' and '*' act after ta_key has returned; the expiry arrives in ta_expired.
  h->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  h->chars.fill(0);
  return obj_word(self);
}

ObjWord ta_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  TAEventHandler* h = keypad_of(self);
  // The timer was created with this object as its target, so it goes before the object does.
  if (h->timer) ComMgr_TimerDelete(h->timer);
  h->timer = 0;
  return Object_SendSuper(&TAEventHandler_Class, self, id, a, b, c);
}

// Handles a digit press. The first tap inserts the key's first character; pressing the same key
// while it is pending replaces it with the next, wrapping round. Arabic key 6 has three letters
// and its digit, so taps runs 0, 1, 2, 3, 0: the fourth press gives 6, the fifth the first letter
// again. Timer 6 is stopped before the edit and started after it, so the pause counts from the
// latest press.
void ta_digit(Object* self, std::uint16_t key) {
  TAEventHandler* h = keypad_of(self);
  // Digit variants never cycle: pressing 1 twice types 11. released is still cleared, so a hold
  // can swap the digit for one from the held table.
  if (h->digit_mode) {
    post(self, kTimer6Stop);
    set_state(self, ARAB_COMPOSING);
    h->key = key;
    h->pending = 1;
    h->released = 0;
    h->taps = 0;
    if (load_chars(h, key) > 0) edit(self, IM_OP_INSERT, h->chars[0]);
  } else if (key == h->key && h->pending) {
    post(self, kTimer6Stop);
    h->released = 0;
    std::size_t n = 0;
    while (n < ROMAN_KEY_CHARS && h->chars[n]) ++n;
    // Also protects the modulo from a zero divisor when the key has no characters.
    if (n > 0) {
      h->taps = static_cast<std::uint8_t>((h->taps + 1) % n);
      edit(self, IM_OP_REPLACE, h->chars[h->taps]);
    }
  } else {
    post(self, kTimer6Stop);
    if (h->state == ARAB_TRANSIENT) return;  // digit keys mean nothing while '*' is handled
    set_state(self, ARAB_COMPOSING);
    h->key = key;
    h->pending = 1;
    h->released = 0;
    h->taps = 0;
    // A key without characters types nothing.
    if (load_chars(h, key) > 0) edit(self, IM_OP_INSERT, h->chars[0]);
  }
  post(self, kTimer6Start);
}

// Takes the key in a and the phase in c. Digits act on the press, '*' acts through the one-shot
// timer, and '#' waits, because a short press and a hold choose different mode changes.
ObjWord ta_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  TAEventHandler* h = keypad_of(self);
  Object* im = owner_of(self);
  const std::uint16_t key = im_key_of(a);
  h->previous_key = h->event_key;
  h->event_key = key;
  if (c == IM_KEY_DOWN) {
    if (is_digit_key(key)) {
      ta_digit(self, key);
    } else if (key == IM_KEY_HASH) {
      if (h->pending) post(self, kTimer6Stop);
      h->key = IM_KEY_HASH;
      // Marks '#' as undecided: a release before the timer 6 tick makes it a short press, a tick
      // before the release makes it a hold.
      h->pending = 1;
      h->released = 0;
      h->short_hash = 0;
      post(self, kTimer6Start);
    } else if (key == IM_KEY_STAR) {
      post(self, kTimer6Stop);
      set_state(self, ARAB_TRANSIENT);
      h->key = IM_KEY_STAR;
      h->pending = 0;
      // h->key is already IM_KEY_STAR, which is how ta_expired tells this expiry from one for '#'.
      if (h->timer) ComMgr_TimerStart(h->timer, 1);
      set_state(self, ARAB_TEXT);
      Object_Send0(im, IM_REFRESH);
    }
    return 0;
  }
  if (c != IM_KEY_UP) return 0;
  // A hold has already acted in ta_timer, so its release is swallowed. After a '#' hold pending is
  // still 1, and without this test the release would count as a short press too.
  if (h->held_flag) {
    h->released = 1;
    h->held_flag = 0;
    return 0;
  }
  if (is_digit_key(key)) {
    // Timer 6 keeps running: its tick ends the composition unless another press comes first.
    h->released = 1;
  } else if (key == IM_KEY_HASH) {
    // Rejects the release when another key was pressed in the meantime and took over h->key.
    if (h->pending && h->key == IM_KEY_HASH) {
      post(self, kTimer6Stop);
      h->released = 1;
      h->pending = 0;
      h->short_hash = 1;
      if (h->timer) ComMgr_TimerStart(h->timer, 1);
      Object_Send0(im, IM_REFRESH);
    }
  } else {
    post(self, kTimer6Stop);
    h->released = 1;
    h->pending = 0;
  }
  return 0;
}

// A tick of timer 6 is read from key and released: '#' still down is a hold, a digit still down
// becomes its held digit, and otherwise the composition ends, so the next press of the same key
// starts a new character.
ObjWord ta_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  TAEventHandler* h = keypad_of(self);
  if (a != 6) return 0;
  if (h->key == IM_KEY_HASH && !h->released) {
    h->held_flag = 1;
    h->short_hash = 0;
    if (h->timer) ComMgr_TimerStart(h->timer, 1);
    return 0;
  }
  if (h->released || !is_digit_key(h->key)) {
    set_state(self, ARAB_TEXT);
    h->released = 1;
    h->pending = 0;
    Object_Send0(owner_of(self), IM_REFRESH);
    return 0;
  }
  // A digit key held: its digit from the held-key table takes the pending character's place.
  post(self, kTimer6Stop);
  // Makes ta_key swallow the release that is still to come.
  h->held_flag = 1;
  set_state(self, ARAB_TEXT);
  const char16_t* digit = row_chars(h->held, h->key);
  // Cleared only after the lookup above has used it; the next press of this key then inserts
  // instead of cycling.
  h->key = kNoKey;
  h->pending = 0;
  // On Arabic key 2 the press inserted U+0628, and the hold now replaces it with U+0662.
  if (digit && digit[0]) edit(self, IM_OP_REPLACE, digit[0]);
  return 0;
}

ObjWord ta_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  TAEventHandler* h = keypad_of(self);
  // The message carries the id of the timer that ran out; other ids are ignored.
  if (a != h->timer) return 0;
  Object* im = owner_of(self);
  if (h->key == IM_KEY_STAR) {
    Object_Send1(im, IM_OPEN_SYMBOLS, 0);
    return 0;
  }
  if (h->key != IM_KEY_HASH) return 0;
  // Each of these changes the mode: the method and this handler are gone afterwards.
  if (h->short_hash)
    im_post(im, IM_EV_NEXT_MODE);
  else if (h->digit_mode)
    im_post(im, IM_EV_PREVIOUS_MODE);
  else
    im_post(im, IM_EV_SELECT_MODE, h->variant == 1 ? 24 : 25);
  return 0;
}

// ar_sync_keypad sends just the state, while ar_softkey adds a key record in b. Either phase of
// the right soft key stops the cycling, so the same digit pressed after a delete inserts a
// character and does not overwrite the one before it.
ObjWord ta_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  TAEventHandler* h = keypad_of(self);
  h->state = static_cast<std::uint32_t>(a);
  if (im_key_of(b) == IM_KEY_SOFT_RIGHT) {
    // The clear key ends the composition.
    post(self, kTimer6Stop);
    h->key = IM_KEY_SOFT_RIGHT;
    h->released = 1;
    h->pending = 0;
  }
  return 0;
}

constexpr MessageMapEntry kKeypadMap[] = {{OBJ_INIT, ta_init},          {OBJ_DISPOSE, ta_dispose},
                                          {EH_KEY, ta_key},             {EH_TIMER, ta_timer},
                                          {EH_SET_STATE, ta_set_state}, {TIMER_EXPIRED, ta_expired},
                                          {0, nullptr}};

// --- ASKEventHandler --------------------------------------------------------------------------

constexpr std::uint8_t kClearButton = 4;
// Labels by text id, drawn through the text table's own references (a reference built here
// would be read as text).
constexpr std::uint16_t kTextClearId = 1480;

ObjWord ask_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ASKEventHandler_Class, self, id, a, b, c);
  sk_of(self)->editor = word_ptr<Object>(c);
  // 0 stands for no state received yet, which ask_set_state treats like an empty text.
  sk_of(self)->state = 0;
  return obj_word(self);
}

// Pressing the clear key deletes one character and starts timer 7. If the tick arrives while the
// key is still down, ask_timer clears the whole text; a release or the press of another key stops
// the timer first.
ObjWord ask_key(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  Object* im = owner_of(self);
  if (phase == IM_KEY_DOWN) {
    post(self, kTimer7Stop);
    if (key == IM_KEY_SOFT_RIGHT) {
      // Posted before the delete, so that the stop for an emptied text follows the start.
      post(self, kTimer7Start);
      const ObjWord status = edit(self, IM_OP_DELETE, 0);
      if (status == TB_NOW_EMPTY || status == TB_EMPTY) post(self, kTimer7Stop);
      // Set even when the delete emptied the text; ar_sync_softkey looks at the character count
      // and reports ARAB_EMPTY to this handler in the refresh below.
      set_state(self, ARAB_TEXT);
    }
  } else if (phase == IM_KEY_UP && key == IM_KEY_SOFT_RIGHT) {
    post(self, kTimer7Stop);
  }
  Object_Send0(im, IM_REFRESH);
  return 0;
}

ObjWord ask_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (a != 7) return 0;
  edit(self, IM_OP_CLEAR, 0);
  Object_Send0(owner_of(self), IM_REFRESH);
  return 0;
}

// Compares the old state with the new to decide on the clear button: going from a filled state to
// an empty one removes it, while leaving ARAB_EMPTY for text or entering ARAB_COMPOSING adds it.
// Repeating the same state changes nothing.
ObjWord ask_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ASKEventHandler* s = sk_of(self);
  Object* panel = as_widget(owner_of(self))->container;
  const std::uint32_t was = s->state, now = static_cast<std::uint32_t>(a);
  s->state = now;
  if (!panel) return 0;
  const bool empty_now = now == 0 || now == ARAB_EMPTY, empty_was = was == 0 || was == ARAB_EMPTY;
  if (empty_now && !empty_was) {
    if (panel_child(panel, kClearButton)) {
      post(self, 110);
      Object_Send1(panel, PANEL_REMOVE_WIDGET, kClearButton);
    }
  } else if ((was == ARAB_EMPTY && (now == ARAB_TEXT || now == ARAB_COMPOSING)) ||
             (now == ARAB_COMPOSING && was != ARAB_COMPOSING)) {
    // A new letter typed after existing text goes from ARAB_TEXT to ARAB_COMPOSING with the button
    // possibly in place, so this check prevents a second one.
    if (!panel_child(panel, kClearButton)) {
      post(self, 109);
      const ScreenRecord r = softbutton_record(kClearButton, 0x0E, text_ref(kTextClearId), IM_KEY_SOFT_RIGHT, nullptr);
      Object_Send(panel, PANEL_ADD_WIDGET, 0, obj_word(&r), 0);
    }
  }
  return 0;
}

constexpr MessageMapEntry kSoftkeyMap[] = {
    {OBJ_INIT, ask_init}, {EH_KEY, ask_key}, {EH_TIMER, ask_timer}, {EH_SET_STATE, ask_set_state}, {0, nullptr}};

// --- ARABIM -----------------------------------------------------------------------------------

Object* editor_panel(Object* im) {
  // The method lies in a mode panel, which lies in the editor's panel, hence two steps up; either
  // may be null.
  Object* mode_panel = as_widget(im)->container;
  return mode_panel ? as_widget(mode_panel)->container : nullptr;
}
ObjWord editor_property(Object* im, std::uint16_t id) {
  // A missing panel gives the same answer as a missing property, so callers have one case to
  // handle.
  Object* p = editor_panel(im);
  return p ? widget_property(p, id) : PROP_ABSENT;
}

// Indexed by variant, 0 to 6; ar_start checks the range before reading.
constexpr std::array<std::uint16_t, 7> kImages = {0, 2, 14, 1, 15, 3, 13};

// The option flags of a variant in a UI language (flags numbered from 1).
void set_options(ARABIM* a, std::uint16_t language) {
  // Clears 17 of the 18 entries. The last one records that the mode indicator is shown, and
  // ar_start and ar_dispose depend on it surviving.
  std::fill(a->options.begin(), a->options.begin() + 17, 0u);
  auto set = [&](std::initializer_list<int> flags) {
    // Flag 14, for example, is stored in options[13].
    for (int f : flags) a->options[static_cast<std::size_t>(f - 1)] = 1;
  };
  switch (a->im.variant) {
    case 1: set({14, 15, 16, 17}); break;
    // Variants 2, 4 and 6 depend on the language; with one other than 16 or 25 their flags all
    // stay 0.
    case 2:
      if (language == 16) set({12, 15, 16, 17});
      if (language == 25) set({13, 15, 16});
      break;
    case 3: set({14, 15, 16}); break;
    case 4:
      if (language == 16) set({12, 14, 15, 17});
      if (language == 25) set({13, 14, 15});
      break;
    case 5: set({12, 14, 15, 16}); break;
    case 6:
      if (language == 16) set({12, 14, 16, 17});
      if (language == 25) set({13, 14, 16});
      break;
    default: break;
  }
}

std::uint16_t count_of(Object* self) {
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  return count;
}

ObjWord ar_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  ARABIM* r = self_of(self);
  // Cleared before the base class runs, so that any message it sends back here finds null pointers
  // and not leftover memory. They are not cleared again afterwards, which would lose a handler
  // made during that call.
  r->keypad = r->softkeys = nullptr;
  r->view = nullptr;
  Object_SendSuper(&ARABIM_Class.base, self, id, a, b, c);
  r->state = 0;
  r->cursor = 0;
  r->font_code = 0;
  r->soft1 = r->soft2 = 0;
  r->two_line_ok = 0;
  r->options.fill(0);
  r->second_shown = 0;
  return obj_word(self);
}

ObjWord ar_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  ARABIM* r = self_of(self);
  // Indicators are removed only if they were put up. The keypad handler is not deleted here but in
  // ar_delete_handlers.
  if (r->options[17]) im_mode_indicator_remove(self);
  if (r->second_shown) im_second_indicator_remove(self);
  if (r->softkeys) Object_Delete(r->softkeys);
  r->softkeys = nullptr;
  edit_engine_delete(r->view);
  r->view = nullptr;
  return Object_SendSuper(&ARABIM_Class.base, self, id, a, b, c);
}

ObjWord ar_create_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ARABIM* r = self_of(self);
  const std::uint32_t v = r->im.variant;
  // Another variant gets no keypad, which is why r->keypad is tested before each use.
  if (v >= 1 && v <= 6) r->keypad = Object_New(&TAEventHandler_Class, nullptr, obj_word(self), v);
  return 0;
}

ObjWord ar_delete_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ARABIM* r = self_of(self);
  if (r->keypad) Object_Delete(r->keypad);
  r->keypad = nullptr;
  return 0;
}

// The run-based view: left-to-right for the Latin variants.
void make_view(Object* self, const ByteRect& rect) {
  // Needs a bound editor, whose buffer the view works on, and font_code already set. Both callers
  // test the editor first.
  ARABIM* r = self_of(self);
  const FontRecord* font = nullptr;
  if (r->font_code == 1)
    scr_font_find("large", "plain", &font);
  else
    scr_font_find("small", "bold", &font);
  const std::uint8_t gap = r->font_code == 1 ? 1 : 2;
  const ImEngineSize size{1, rect.w, {rect.x, rect.y, rect.w, rect.h}};
  r->view = im_engine_new(IM_ENGINE_RUNS, font, gap, obj_cast<VEWidget>(r->im.editor)->buffer, size, 12);
  const std::uint32_t v = r->im.variant;
  const bool ltr = v == 2 || v == 4 || v == 6;
  if (r->view) r->view->ops->command(r->view, 7, ltr ? 2 : 1, 0);
}

// A text that comes to need more than one line, or back one, switches the layout selector and
// the label (text 2 for two lines); true when it switched.
bool two_line_check(Object* self) {
  ARABIM* r = self_of(self);
  if (!r->two_line_ok || !r->view) return false;
  // The low 16 bits are taken as the number of lines. The composing flag is the same one ar_draw
  // passes, so the check and the drawing lay out the text alike.
  const bool two = (r->view->ops->update(r->view, r->state == ARAB_COMPOSING ? 1 : 0) & 0xFFFF) > 1;
  // Callers run this after key presses and timer ticks alike, so an unchanged line count must not
  // switch the layout again.
  if (two == (r->im.two_line != 0)) return false;
  im_two_line_switch(self, two);
  im_softkey_label(self, two ? 3 : 2, r->soft1, r->soft2);
  return true;
}

// The result depends on the first soft key text, so ar_softkey_texts works it out again when that
// text changes. An absent property counts as 0.
std::uint32_t permission_of(Object* self, ObjWord text1) {
  const ObjWord two_line = editor_property(self, 0xC03B);
  return im_width_rule(two_line == PROP_ABSENT ? 0 : static_cast<std::uint32_t>(two_line), text1, true);
}

ObjWord ar_start(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ARABIM_Class.base, self, id, a, b, c);  // binds the edit widget
  ARABIM* r = self_of(self);
  Object* ve = r->im.editor;
  if (ve) Object_Send1(ve, VE_CURSOR, 14);
  // Created after the base class has bound the editor, which is handed over here; a second start
  // keeps the existing handler.
  if (!r->softkeys) r->softkeys = Object_New(&ASKEventHandler_Class, nullptr, obj_word(self), obj_word(ve));
  const ObjWord s1 = editor_property(self, 0x3020), s2 = editor_property(self, 0x3021);
  r->soft1 = s1 == PROP_ABSENT ? 0 : s1;
  r->soft2 = s2 == PROP_ABSENT ? 0 : s2;
  r->two_line_ok = permission_of(self, r->soft1);
  im_softkey_label(self, 1, r->soft1, 0);
  const ObjWord font = editor_property(self, 0xC03A);
  r->font_code = font == PROP_ABSENT ? 0 : static_cast<std::uint8_t>(font);
  r->state = count_of(self) > 0 ? ARAB_TEXT : ARAB_EMPTY;
  const std::uint32_t v = r->im.variant;
  // options[17] still says whether an indicator was up before this start; it becomes 1 only after
  // this call.
  if (v < kImages.size()) im_mode_indicator(self, kImages[v], r->options[17] != 0);
  set_options(r, ui_word(UI_WORD_LANGUAGE));
  r->options[17] = 1;
  im_second_indicator(self, r->second_shown != 0);
  r->second_shown = 1;
  // The view's width and window come from the zone the mode's layout gives the method.
  ByteRect zone{};
  bool two_line_row = false;
  // If no zone is found, the view stays null and ar_draw makes it from its drawing rectangle.
  if (!r->view && ve && im_zone_row(self, &zone, &two_line_row)) {
    make_view(self, zone);
    r->im.two_line = two_line_row ? 1 : 0;
    // A zone that already has the two-line row is kept: without permission two_line_check does
    // nothing, until ar_softkey_texts sets the permission anew.
    if (two_line_row) r->two_line_ok = 0;
  }
  Object_Send0(self, IM_REFRESH);
  return 0;
}

// To be sent after text or state has changed: it reads the cursor position back from the editor,
// copies the state to both handlers and asks for a repaint. Without it the clear button and the
// keypad's state lag behind.
ObjWord ar_refresh(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ARABIM* r = self_of(self);
  std::uint16_t pos = 0;
  if (r->im.editor) Object_Send2(r->im.editor, VE_CURSOR, 10, obj_word(&pos));
  r->cursor = pos;
  Object_Send0(self, ARABIM_SYNC_KEYPAD);
  Object_Send0(self, ARABIM_SYNC_SOFTKEY);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// Returns 1 for a key it has used, in either phase, and 0 for one it leaves to others.
ObjWord ar_key(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  ARABIM* r = self_of(self);
  const std::uint16_t key = im_key_of(a);
  if (is_digit_key(key) || key == IM_KEY_HASH || key == IM_KEY_STAR || key == 33) {
    if (r->keypad) Object_Send(r->keypad, EH_KEY, a, b, c);
    // Letters go in on the press; the digit of a held key comes with the timer and is checked in
    // ar_timer.
    if (c == IM_KEY_DOWN) two_line_check(self);
    return 1;
  }
  if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B) {
    if (c == IM_KEY_DOWN && r->im.editor) Object_Send2(r->im.editor, VE_CURSOR, key == IM_KEY_SCROLL_A ? 6 : 7, 1);
    Object_Send0(self, IM_REFRESH);
    return 1;
  }
  return 0;
}

// Passes each tick to the handler whose timer it is. Timer 7 can empty the text and timer 6 can
// replace a character, so the line count is checked afterwards.
ObjWord ar_timer(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ARABIM* r = self_of(self);
  if (a == 7 && r->softkeys) Object_Send2(r->softkeys, EH_TIMER, a, b);
  if (a == 6 && r->keypad) Object_Send2(r->keypad, EH_TIMER, a, b);
  two_line_check(self);
  return 0;
}

// The soft key handler goes first: its delete sets the state, and the keypad must then receive the
// state as it stands after the delete.
ObjWord ar_softkey(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  ARABIM* r = self_of(self);
  if (r->softkeys) Object_Send2(r->softkeys, EH_KEY, key, phase);
  // Lives on the stack, so its address is good only until this method returns.
  PanelKeyRecord rec{0, 0, static_cast<std::uint16_t>(key), 0};
  if (r->keypad) Object_Send2(r->keypad, EH_SET_STATE, r->state, obj_word(&rec));
  two_line_check(self);
  return 0;
}

ObjWord ar_clear_text(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ARABIM_Class.base, self, id, a, b, c);
  // Set before the refresh, which hands the new state to both handlers.
  self_of(self)->state = ARAB_EMPTY;
  two_line_check(self);
  Object_Send0(self, IM_REFRESH);
  return 0;
}

ObjWord ar_set_text(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ARABIM_Class.base, self, id, a, b, c);
  // New text starts out as finished, not composing, so the handlers learn only whether there is
  // any.
  self_of(self)->state = count_of(self) > 0 ? ARAB_TEXT : ARAB_EMPTY;
  Object_Send0(self, IM_REFRESH);
  two_line_check(self);
  return 0;
}

ObjWord ar_report_text(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ARABIM_Class.base, self, id, a, b, c);
  Object_Send0(self, IM_REFRESH);
  return 0;
}

ObjWord ar_softkey_texts(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ARABIM* r = self_of(self);
  r->soft1 = a;
  r->soft2 = b;
  r->two_line_ok = permission_of(self, r->soft1);
  two_line_check(self);
  // Needed even when the check above did not switch, because the texts themselves are new.
  im_softkey_label(self, r->im.two_line ? 3 : 2, r->soft1, r->soft2);
  return 0;
}

ObjWord ar_post_160(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  // Passes the address of the object's own array, not a copy, so a reader sees later changes and
  // must not use it once the object is gone.
  im_post(self, IM_EV_160, obj_word(self_of(self)->options.data()));
  return 0;
}

ObjWord ar_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(self)->state = static_cast<std::uint32_t>(a);
  return 0;
}
ObjWord ar_sync_softkey(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ARABIM* r = self_of(self);
  // The count overrides the state, so a text whose last character was deleted is reported as empty
  // although the state still says ARAB_TEXT.
  if (r->softkeys) Object_Send1(r->softkeys, EH_SET_STATE, count_of(self) > 0 ? r->state : ARAB_EMPTY);
  return 0;
}
ObjWord ar_sync_keypad(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ARABIM* r = self_of(self);
  if (r->keypad) Object_Send2(r->keypad, EH_SET_STATE, r->state, 0);
  return 0;
}

// A switch of layout repaints the whole editor screen in the new zones instead.
ObjWord ar_draw(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ARABIM* r = self_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  if (!rect || rect_empty(*rect) || !r->im.editor) return a;
  // Covers a start that found no zone; later draws keep using this view.
  if (!r->view) make_view(self, *rect);
  if (two_line_check(self)) {
    if (Object* panel = as_widget(self)->container) Object_Send1(panel, WIDGET_INVALIDATE, 1);
    return a;
  }
  EditController* c = r->view;
  if (!c) return a;
  c->ops->update(c, r->state == ARAB_COMPOSING ? 1 : 0);
  c->ops->draw_text(c, rect->x, rect->y, rect->h);
  // While composing, the next tap may still replace the last character, so the caret appears only
  // once the composition has ended.
  if (r->state != ARAB_COMPOSING) im_caret_bars(c, kImArabicCaret, *im_paint_area(a, b));
  return a;
}

// Two message ids lead to ar_softkey, so both run the same steps.
constexpr MessageMapEntry kArabMap[] = {
    {OBJ_INIT, ar_init},
    {OBJ_DISPOSE, ar_dispose},
    {IM_CREATE_HANDLERS, ar_create_handlers},
    {IM_DELETE_HANDLERS, ar_delete_handlers},
    {IM_START, ar_start},
    {IM_REFRESH, ar_refresh},
    {WIDGET_KEY, ar_key},
    {IM_TIMER, ar_timer},
    {IM_SOFTKEY, ar_softkey},
    {ARABIM_SOFTKEY, ar_softkey},
    {IM_CLEAR_TEXT, ar_clear_text},
    {IM_SET_TEXT, ar_set_text},
    {IM_REPORT_TEXT, ar_report_text},
    {IM_SET_SOFTKEY_TEXTS, ar_softkey_texts},
    {IM_POST_160, ar_post_160},
    {ARABIM_SET_STATE, ar_set_state},
    {ARABIM_SYNC_SOFTKEY, ar_sync_softkey},
    {ARABIM_SYNC_KEYPAD, ar_sync_keypad},
    {WIDGET_DRAW, ar_draw},
    {0, nullptr},
};

// Key k goes to row k - 1, so key 1 is in row 0 and the zero key, last in the range, takes
// digits[9], which is "0". The last two rows hold '*' and '#'.
constexpr ArabKeyTable make_digits(const char16_t* const (&digits)[10]) {
  ArabKeyTable t{};
  for (std::uint16_t k = 1; k <= IM_KEY_0; ++k) t[k - 1] = {k, digits[k - 1]};
  t[10] = {IM_KEY_STAR, u"*+pw"};
  t[11] = {IM_KEY_HASH, u"#"};
  return t;
}
constexpr const char16_t* kLatinDigitStrings[10] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};
constexpr const char16_t* kArabicIndicStrings[10] = {u"\u0661", u"\u0662", u"\u0663", u"\u0664", u"\u0665",
                                                     u"\u0666", u"\u0667", u"\u0668", u"\u0669", u"\u0660"};

}  // namespace

// The right-to-left letters per key, as handset keypads of the two languages print them:
// Arabic (first table) and Hebrew (second), each list ending with the key's digit.
const ArabKeyTable kArabicLetters = {{{1, u".\u060C\u061F!1"},
                                      {2, u"\u0628\u062A\u062B\u06292"},
                                      {3, u"\u0627\u0623\u0625\u0622\u06213"},
                                      {4, u"\u0633\u0634\u0635\u06364"},
                                      {5, u"\u062F\u0630\u0631\u06325"},
                                      {6, u"\u062C\u062D\u062E6"},
                                      {7, u"\u0646\u0647\u0648\u064A7"},
                                      {8, u"\u0641\u0642\u0643\u0644\u06458"},
                                      {9, u"\u0637\u0638\u0639\u063A9"},
                                      {IM_KEY_0, u" 0"}}};
// On the zero key the first tap types a space, the second replaces it with 0 and the third brings
// the space back. The two unused rows at the end are zero and stop the lookup.
const ArabKeyTable kHebrewLetters = {{{1, u".,?!1"},
                                      {2, u"\u05D3\u05D4\u05D52"},
                                      {3, u"\u05D0\u05D1\u05D23"},
                                      {4, u"\u05DE\u05DD\u05E0\u05DF4"},
                                      {5, u"\u05D9\u05DB\u05DA\u05DC5"},
                                      {6, u"\u05D6\u05D7\u05D86"},
                                      {7, u"\u05E8\u05E9\u05EA7"},
                                      {8, u"\u05E6\u05E5\u05E78"},
                                      {9, u"\u05E1\u05E2\u05E4\u05E39"},
                                      {IM_KEY_0, u" 0"}}};
const ArabKeyTable kLatinDigitKeys = make_digits(kLatinDigitStrings);
const ArabKeyTable kArabicIndicDigitKeys = make_digits(kArabicIndicStrings);

// The 19 counts the rows of kArabMap without its closing row, as do 6 and 4 for the handlers' maps
// below; adding a message means raising the number too.
const WidgetClass ARABIM_Class = {{&ARABIM_Class.base, &AbstrIM_Class.base, kArabMap, 19, sizeof(ARABIM), "ARABIM"},
                                  nullptr};
const ClassDescriptor TAEventHandler_Class = {&TAEventHandler_Class, &EventHandler_Class, kKeypadMap, 6,
                                              sizeof(TAEventHandler), "TAEventHandler"};
const ClassDescriptor ASKEventHandler_Class = {&ASKEventHandler_Class, &EventHandler_Class, kSoftkeyMap, 4,
                                               sizeof(ASKEventHandler), "ASKEventHandler"};
