/*
 * Turns key presses into CharRecords for an edit box, with one widget for digits and one for
 * letters typed by repeated taps. WIDGET_KEY brings the key in a and the record to fill in b; the
 * answer 2 says that the record holds a character, and replace tells whether it takes the place of
 * the previous one. A one-shot timer per widget measures the pause between taps: while it runs the
 * same key can move on to its next character, and when it expires the parent is told that the
 * character is final. The star count of the numeric widgets is shared between them.
 */
#include "objui/widgets/entry_widgets.h"

#include "objui/widgets/edit_box.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objui_services.h"

// The list for the star key: 25 symbols and a closing zero, which load_row needs in order to stop.
const std::uint16_t ALPHAINPUT_SYMBOLS[26] = {0x2E, 0x2F, 0x40, 0x3A, 0x2D, 0x7E, 0x2C, 0x5F, 0x3F, 0x21, 0x27, 0x28, 0x29,
                                              0x5C, 0x3B, 0x26, 0x25, 0x2A, 0x23, 0x2B, 0x3C, 0x3D, 0x3E, 0x22, 0x24, 0};

namespace {

constexpr ObjWord kShortPress = 3, kIgnoredPress = 6, kTranslated = 2;
constexpr std::uint16_t kZeroKey = 10, kHashKey = 11, kStarKey = 12;
// Outside the key range 1 to 12, so load_row finds no row for it and a first tap cannot look like
// a repeat.
constexpr std::uint8_t kNoKey = 255;
constexpr std::uint16_t kStarCycle[] = {'*', '+', 'p', 'w'};
constexpr std::uint8_t kStarTaps = 4;

// Taps of the star key in the current multi-tap, shared by every numeric widget (0: none).
std::uint8_t g_star_taps = 0;

// The event is on the stack and valid during the call. A widget without a container stays silent.
void report(Object* self, std::uint16_t code) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, 0, 0, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

// A missing record or missing parameters count as 0.
std::uint16_t parameter(ObjWord b) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  const auto* p = r ? word_ptr<const EntryParameters>(r->target_index) : nullptr;
  return p ? p->value : 0;
}

// cls names the class whose superclass gets the message, so a widget has to pass its own class
// here.
ObjWord init_core(const ClassDescriptor* cls, Object* self, std::uint32_t id, ObjWord b) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(cls, self, id, r ? r->kind : 0, r ? r->id : 0, obj_word(r ? r->properties : nullptr));
}

// --- NumericInputWidget ------------------------------------------------------------------------

NumericInputWidget* num_of(Object* o) { return obj_cast<NumericInputWidget>(o); }

// running records that a tap sequence is open; the timer is touched only when both it and the flag
// are set.
void num_stop(NumericInputWidget* n) {
  if (n->running && n->timer) ComMgr_TimerStop(n->timer);
  n->running = 0;
}
void num_start(NumericInputWidget* n, std::uint16_t ticks) {
  if (n->timer) ComMgr_TimerStart(n->timer, ticks);
  n->running = 1;
}

ObjWord num_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  init_core(&NumericInputWidget_Class.base, self, id, b);
  NumericInputWidget* n = num_of(self);
  // Only a parameter of exactly 1 selects mode 1.
  n->mode = static_cast<std::uint8_t>(parameter(b) == 1 ? 1 : 0);
  n->running = 0;
  n->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  return obj_word(self);
}
// Stops the timer before deleting it, and clears its id before the superclass runs.
ObjWord num_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  NumericInputWidget* n = num_of(self);
  num_stop(n);
  if (n->timer) ComMgr_TimerDelete(n->timer);
  n->timer = 0;
  return Object_SendSuper(&NumericInputWidget_Class.base, self, id, a, b, c);
}

// Works on short presses of keys 1 to 12. A key outside that range ends the star cycle and answers
// 0.
ObjWord num_key(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  NumericInputWidget* n = num_of(self);
  const auto* key = word_ptr<const EntryKeyRecord>(a);
  auto* out = word_ptr<CharRecord>(b);
  if (c != kShortPress || !key || !out) return 0;
  const std::uint16_t k = key->key;
  if (k < 1 || k > kStarKey) {
    g_star_taps = 0;
    return 0;
  }
  out->replace = 0;
  if (k <= kZeroKey) {
    // Keys 1 to 9 give '1' to '9', and key 10 stands for '0'.
    out->code = static_cast<std::uint16_t>(k == kZeroKey ? '0' : '0' + k);
    if (n->mode == 0) num_stop(n);
    num_start(n, NUMINPUT_DIGIT_TICKS);
    g_star_taps = 0;  // a star after a digit starts a new cycle, it never replaces the digit
  } else if (k == kHashKey) {
    out->code = n->mode == 0 ? '#' : ',';
    if (n->mode == 0) num_stop(n);
    g_star_taps = 0;
  } else if (n->mode == 1) {
    out->code = ',';
  } else {
    // Both tests are needed: a digit leaves running set but zeroes the count, and the count alone
    // may come from another numeric widget.
    const bool again = n->running && g_star_taps != 0;
    // The count runs 1, 2, 3, 4 and back to 1. The third star in a row therefore gives
    // kStarCycle[2], 'p', with replace set.
    g_star_taps = again ? static_cast<std::uint8_t>(g_star_taps % kStarTaps + 1) : 1;
    out->code = kStarCycle[g_star_taps - 1];
    out->replace = again ? 1 : 0;
    num_start(n, NUMINPUT_STAR_TICKS);
  }
  return kTranslated;
}

// Writes 0 and answers 1 for keys 1 to 12. Other keys leave the byte as it was.
ObjWord num_key_char(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a < 1 || a > kStarKey) return 0;
  auto** where = word_ptr<std::uint8_t*>(b);
  if (where && *where) **where = 0;
  return 1;
}

ObjWord num_get_mode(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return num_of(self)->mode; }

// Event 0 reads the mode and event 1 sets it; setting answers 0.
ObjWord num_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a == 0) return num_of(self)->mode;
  if (a == 1) num_of(self)->mode = static_cast<std::uint8_t>(b);
  return 0;
}

// The one-shot timer has already run out, so clearing running is enough. Zeroing the count makes
// the next star begin again with '*'.
ObjWord num_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  NumericInputWidget* n = num_of(self);
  if (a != n->timer) return 0;
  n->running = 0;
  g_star_taps = 0;
  report(self, NUMINPUT_FINAL);
  return 0;
}

// --- AlphaInputWidget --------------------------------------------------------------------------

AlphaInputWidget* alpha_of(Object* o) { return obj_cast<AlphaInputWidget>(o); }

// The row's list in the current case into the working buffer; false for a key without a row.
bool load_row(AlphaInputWidget* w) {
  // Emptied first, so a key without a row leaves no characters of an earlier key behind.
  w->list[0] = 0;
  if (w->row < 1 || w->row > kStarKey) return false;
  const std::uint16_t* from = nullptr;
  if (w->row == kStarKey) {
    from = ALPHAINPUT_SYMBOLS;
  } else if (w->row != kHashKey) {
    const int n = w->row == kZeroKey ? 0 : w->row;
    // Each digit has two texts side by side, with small choosing the second. Key 10 uses digit 0:
    // key 2 gives the first id + 4 or + 5, key 10 gives + 0 or + 1.
    const auto id = static_cast<std::uint16_t>(ALPHAINPUT_FIRST_TEXT + 2 * n + (w->small ? 1 : 0));
    from = static_cast<const std::uint16_t*>(text_resolve(text_ref(id), text_language(), false));
  }
  std::size_t k = 0;
  // A null source gives an empty list, which is also what the hash key gets. A longer text is cut
  // at ALPHAINPUT_LIST_MAX, and the list needs one more place for the zero.
  for (; from && k < ALPHAINPUT_LIST_MAX && from[k] != 0; ++k) w->list[k] = from[k];
  w->list[k] = 0;
  return true;
}

ObjWord current_char(AlphaInputWidget* w) {
  if (!load_row(w)) return ENTRY_NO_CHAR;
  // Wraps to the first character after the last: with "abc" a fourth tap makes taps 3, finds the
  // zero and goes back to 'a'. The range is tested first so that the index stays inside the list.
  if (w->taps > ALPHAINPUT_LIST_MAX || w->list[w->taps] == 0) w->taps = 0;
  // 0 means a row with an empty list, while ENTRY_NO_CHAR above means no row at all.
  return w->list[0] == 0 ? 0 : w->list[w->taps];
}

// Ends the tap sequence without a report; the caller decides whether the parent hears of it.
void alpha_stop(AlphaInputWidget* w) {
  if (w->running && w->timer) ComMgr_TimerStop(w->timer);
  w->running = 0;
}

ObjWord al_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  init_core(&AlphaInputWidget_Class.base, self, id, b);
  AlphaInputWidget* w = alpha_of(self);
  w->small = parameter(b) == 1 ? 1 : 0;
  w->running = 0;
  w->row = kNoKey;
  w->taps = 0;
  w->last_key = kNoKey;
  w->list[0] = 0;
  w->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  return obj_word(self);
}
ObjWord al_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  AlphaInputWidget* w = alpha_of(self);
  alpha_stop(w);
  if (w->timer) ComMgr_TimerDelete(w->timer);
  w->timer = 0;
  return Object_SendSuper(&AlphaInputWidget_Class.base, self, id, a, b, c);
}

ObjWord al_next(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  AlphaInputWidget* w = alpha_of(self);
  ++w->taps;
  return current_char(w);
}
// Chooses the row that al_next and al_current go on using, and starts at its first character.
ObjWord al_first(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  AlphaInputWidget* w = alpha_of(self);
  if (a < 1 || a > kStarKey) return ENTRY_NO_CHAR;
  w->row = static_cast<std::uint8_t>(a);
  w->taps = 0;
  return current_char(w);
}
ObjWord al_current(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return current_char(alpha_of(self)); }

// Picks the character by sending messages to itself, then restarts the pause timer. A key outside
// 1 to 12 closes the tap sequence and answers 0.
ObjWord al_key(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  AlphaInputWidget* w = alpha_of(self);
  const auto* key = word_ptr<const EntryKeyRecord>(a);
  auto* out = word_ptr<CharRecord>(b);
  if (c == kIgnoredPress || !key || !out) return 0;
  const std::uint16_t k = key->key;
  if (k < 1 || k > kStarKey) {
    alpha_stop(w);
    out->replace = 0;
    return 0;
  }
  ObjWord ch = 0;
  if (c == kShortPress) {
    if (k == kHashKey) w->small ^= 1;
    // The same key before the timer runs out moves along its list. With a row "abc", two quick
    // taps give 'a' and then 'b' with replace set, so the edit box swaps the letter.
    if (w->running && k == w->last_key) {
      ch = Object_Send0(self, ALPHAINPUT_NEXT_CHAR);
      out->replace = 1;
    } else {
      ch = Object_Send1(self, ALPHAINPUT_FIRST_CHAR, k);
      out->replace = 0;
    }
  } else {
    // A press that is not short switches the case and fetches the same place in the list again, so
    // the letter just typed is replaced by its other case. The row is that of the last short
    // press, not taken from k.
    w->small ^= 1;
    ch = Object_Send0(self, ALPHAINPUT_SAME_CHAR);
    out->replace = 1;
  }
  // No row has been chosen yet, so the record's code is left unset and the timer is not started.
  if (ch == ENTRY_NO_CHAR) return 0;
  out->code = static_cast<std::uint16_t>(ch);
  w->last_key = static_cast<std::uint8_t>(k);
  // The hash key switches the case and adds no character: its list is empty, so the code is 0,
  // which the edit box treats as a control code.
  if (k == kHashKey) {
    const bool was = w->running != 0;
    alpha_stop(w);
    out->replace = 0;
    // The stopped timer will not report the open letter, so the widget sends itself the expiry.
    // was has to be read before alpha_stop clears running.
    if (was) Object_Send2(self, TIMER_EXPIRED, w->timer, 0);
  } else {
    if (w->timer) ComMgr_TimerStart(w->timer, ALPHAINPUT_TICKS);
    w->running = 1;
  }
  return kTranslated;
}

// Writes 1 for the keys it claims, where the numeric widget writes 0, and writes 0 for the others.
ObjWord al_key_char(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto** where = word_ptr<std::uint8_t*>(b);
  const bool ours = a >= 1 && a <= kStarKey;
  if (where && *where) **where = ours ? 1 : 0;
  return ours ? 1 : 0;
}

struct AlphaKeyInfo {
  std::uint16_t a, b;
  std::uint8_t c;
};
// The record is filled for foreign keys too, with zeros, so the caller does not read old values.
ObjWord al_key_info(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const bool ours = a >= 1 && a <= kStarKey;
  if (auto* r = word_ptr<AlphaKeyInfo>(b)) *r = ours ? AlphaKeyInfo{1, 40, 0} : AlphaKeyInfo{0, 0, 0};
  return ours ? 1 : 0;
}

// Leaves row, taps and last_key alone. With running at 0 the next short press of the same key
// starts a new character.
ObjWord al_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  AlphaInputWidget* w = alpha_of(self);
  if (a != w->timer) return 0;
  w->running = 0;
  report(self, ALPHAINPUT_FINAL);
  return 0;
}

constexpr MessageMapEntry kNumMap[] = {{OBJ_INIT, num_init},         {OBJ_DISPOSE, num_dispose},
                                       {WIDGET_KEY, num_key},        {WIDGET_KEY_CHAR, num_key_char},
                                       {WIDGET_KEY_INFO, Object_Nop}, {NUMINPUT_GET_MODE, num_get_mode},
                                       {WIDGET_EVENT, num_event},    {TIMER_EXPIRED, num_expired},
                                       {0, nullptr}};
// ALPHAINPUT_SAME_CHAR and ALPHAINPUT_CURRENT_CHAR share one handler. The class record below
// counts 10 entries, without the closing pair, and has to follow this table.
constexpr MessageMapEntry kAlphaMap[] = {{OBJ_INIT, al_init},
                                         {OBJ_DISPOSE, al_dispose},
                                         {WIDGET_KEY, al_key},
                                         {WIDGET_KEY_CHAR, al_key_char},
                                         {WIDGET_KEY_INFO, al_key_info},
                                         {ALPHAINPUT_NEXT_CHAR, al_next},
                                         {ALPHAINPUT_FIRST_CHAR, al_first},
                                         {ALPHAINPUT_SAME_CHAR, al_current},
                                         {ALPHAINPUT_CURRENT_CHAR, al_current},
                                         {TIMER_EXPIRED, al_expired},
                                         {0, nullptr}};

}  // namespace

const WidgetClass NumericInputWidget_Class = {{&NumericInputWidget_Class.base, &CoreWidget_Class.base, kNumMap, 8,
                                               sizeof(NumericInputWidget), "NumericInputWidget"},
                                              nullptr};
const WidgetClass AlphaInputWidget_Class = {{&AlphaInputWidget_Class.base, &CoreWidget_Class.base, kAlphaMap, 10,
                                             sizeof(AlphaInputWidget), "AlphaInputWidget"},
                                            nullptr};
