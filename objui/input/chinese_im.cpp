/*
 * Runs the Chinese input modes: a composition line widget, a method for pinyin, bopomofo and
 * strokes, and simpler methods for digits and Latin letters. A key reaches a method, which passes
 * it to a small handler object that calls back into the method's own routine. Symbols are posted
 * to the composition line; the line as it then stands comes back through ci_set_line, is looked up
 * in a candidate table, and the focused candidate stands tentatively in the text until accepted or
 * removed. State, held-key flags and timers live in the method, not in its handlers. Mode changes
 * wait for a one-tick timer because they delete the method.
 */
#include "objui/input/chinese_im.h"

#include <algorithm>

#include "objui/edit/ve_widget.h"
#include "objui/input/im_engine.h"
#include "objui/input/input_mode_manager.h"
#include "objui/input/lp_client.h"
#include "objui/input/roman_im.h"
#include "objui/text/outdev.h"
#include "objui/text/text_buffer.h"
#include "objui/widgets/key_widgets.h"
#include "objui/widgets/label_widget.h"
#include "platform/lib/text_id.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_timer.h"

namespace {

// --- PinyinEditor -----------------------------------------------------------------------------

PinyinEditor* pe_of(Object* o) { return obj_cast<PinyinEditor>(o); }

// Tells the enclosing panel about a change in the line; without a container the event is dropped.
// The event lives on the stack, so a receiver has to take what it needs from it during the call.
void pe_post(Object* self, std::uint16_t code, ObjWord b = 0, ObjWord c = 0) {
  PinyinEditor* e = pe_of(self);
  if (!e->w.container) return;
  ObjUiInputEvent ev{code, e->w.id, b, c, 0};
  Object_Send1(e->w.container, PANEL_INPUT_EVENT, obj_word(&ev));
}

// Reports the symbols, then the line's state.
void pe_report(Object* self) {
  // Callers make sure that symbols is allocated. The terminator fits even on a full line, because
  // pe_init allocates one element more than the capacity.
  PinyinEditor* e = pe_of(self);
  e->symbols[e->count] = 0;
  e->last_reported = e->count;
  pe_post(self, PE_EV_CHANGED, e->count, obj_word(e->symbols));
  // The change goes out before the state. With a capacity of 6, a count of 0 reports empty, 1 to 5
  // present, and 6 full.
  pe_post(self, e->count == 0 ? PE_EV_EMPTY : e->count >= e->capacity ? PE_EV_FULL : PE_EV_PRESENT);
}

// The widget's own init argument b is a screen record, unpacked here into the kind, id and
// properties the superclass takes; a null record gives zeros.
ObjWord pe_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  Object_SendSuper(&PinyinEditor_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  PinyinEditor* e = pe_of(self);
  const ObjWord cap = widget_property(self, PROP_PE_CAPACITY);
  // An absent or zero property means the default, and larger values are cut to CIIT_MAX_SYMBOLS,
  // the most that ci_set_line takes over from a report.
  e->capacity = cap == PROP_ABSENT || cap == 0 ? PE_DEFAULT_CAPACITY
                                               : static_cast<std::uint16_t>(std::min<ObjWord>(cap, CIIT_MAX_SYMBOLS));
  e->count = e->cursor = e->last_reported = e->drawn = 0;
  e->caret = 0;
  // If this allocation fails the capacity becomes 0 and symbols stays null. The line then refuses
  // inserts, and the reports and the drawing test the pointer first.
  e->symbols = static_cast<Ucs2Char*>(os_mem_alloc((e->capacity + 1u) * sizeof(Ucs2Char)));
  if (e->symbols) e->symbols[0] = 0;
  else e->capacity = 0;
  return obj_word(self);
}

ObjWord pe_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  os_mem_free(pe_of(self)->symbols);
  pe_of(self)->symbols = nullptr;
  return Object_SendSuper(&PinyinEditor_Class.base, self, id, a, b, c);
}

// Clearing reports even when the line was empty already, so the listener gets a count of 0 either
// way.
ObjWord pe_clear(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PinyinEditor* e = pe_of(self);
  e->count = e->cursor = 0;
  if (e->symbols) pe_report(self);
  return 0;
}

// Deletes the symbol before the cursor; false (and event 43) on an empty line.
bool pe_delete_one(Object* self) {
  PinyinEditor* e = pe_of(self);
  if (e->count == 0 || e->cursor == 0) {
    pe_post(self, PE_EV_NOTHING_TO_DELETE);
    return false;
  }
  // Closes the gap from the left: with "abc" and the cursor at 2, "c" moves to index 1, leaving
  // "ac" with count 2 and cursor 1. The terminator is not moved; pe_report writes it again.
  std::copy(e->symbols + e->cursor, e->symbols + e->count, e->symbols + e->cursor - 1);
  --e->count;
  --e->cursor;
  return true;
}

// Inserts at the cursor; false (and event 45) when the line is full.
bool pe_insert_one(Object* self, Ucs2Char s) {
  PinyinEditor* e = pe_of(self);
  if (!e->symbols || e->count >= e->capacity) {
    pe_post(self, PE_EV_NO_ROOM);
    return false;
  }
  // Copied from the end because source and target overlap to the right: "ac" with the cursor at 1
  // first moves "c" to index 2, then takes the new symbol at index 1. Cursor and count both grow
  // by one.
  std::copy_backward(e->symbols + e->cursor, e->symbols + e->count, e->symbols + e->count + 1);
  e->symbols[e->cursor++] = s;
  ++e->count;
  return true;
}

ObjWord pe_delete(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (pe_delete_one(self)) pe_report(self);
  return 0;
}
ObjWord pe_insert(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (pe_insert_one(self, static_cast<Ucs2Char>(a))) pe_report(self);
  return 0;
}
ObjWord pe_replace(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Deleting first makes room, so a replace also works on a full line. With nothing before the
  // cursor the delete posts its event and the insert still happens. One report covers both steps.
  pe_delete_one(self);
  pe_insert_one(self, static_cast<Ucs2Char>(a));
  if (pe_of(self)->symbols) pe_report(self);
  return 0;
}
ObjWord pe_report_msg(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (pe_of(self)->symbols) pe_report(self);
  return 0;
}
ObjWord pe_report_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PinyinEditor* e = pe_of(self);
  if (!e->symbols) return 0;
  e->symbols[e->count] = 0;
  // The arguments stand the other way round than in PE_EV_CHANGED: here the text comes first and
  // the count second.
  pe_post(self, 5, obj_word(e->symbols), e->count);
  return 0;
}

// A font of the line: the name in property `name` with the style of 0x3003, "small"/"plain"
// when the name is missing or not found.
const FontRecord* pe_font(Object* self, std::uint16_t name) {
  const ObjWord n = widget_property(self, name), st = widget_property(self, PROP_FONT_STYLE);
  const FontRecord* font = nullptr;
  if (n != PROP_ABSENT && n != 0 &&
      scr_font_find(word_ptr<const char>(n), st != PROP_ABSENT && st != 0 ? word_ptr<const char>(st) : "plain", &font) != 1)
    return font;
  scr_font_find("small", "plain", &font);
  return font;
}

// The symbols on one line from the left through the output device, the caret after the
// cursor's symbol while the caret flag is 1; the cursor is kept in 0xC005.
ObjWord pe_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  PinyinEditor* e = pe_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  // Without an output device, symbols, a usable rectangle or visibility nothing is drawn, and the
  // caller gets the empty rectangle as the painted area.
  if (!outdev_instance || !e->symbols || !rect || rect_empty(*rect) || widget_property(self, PROP_VISIBLE) == 0)
    return obj_word(&kEmptyRect);
  e->symbols[e->count] = 0;
  Object* out = &outdev_instance->head;
  auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
  // A copy of the device's attributes, so the font, caret and flags set below apply to this one
  // text and leave the device's own values as they are.
  TextAttr attr = dev->attr;
  attr.font = attr.font_ref = pe_font(self, PROP_FONT_NAME);
  attr.alt_font = pe_font(self, PROP_ALT_FONT_NAME);
  attr.start = 0;
  attr.command = 0;
  attr.align = ALIGN_START;
  attr.flags = TEXT_SINGLE_LINE;
  attr.caret_on = e->caret == 1 ? 1 : 0;
  attr.caret = e->cursor;
  // A nonzero c only measures the text; both ways take the same attributes and so agree on the
  // layout. OUTDEV_END below must follow on this path, since it closes OUTDEV_BEGIN.
  const ObjWord r = Object_Send(out, c != 0 ? OUTDEV_MEASURE_TEXT : OUTDEV_DRAW_TEXT, obj_word(e->symbols), a, obj_word(&attr));
  Object_Send0(out, OUTDEV_END);
  e->drawn = e->cursor;
  return r;
}

// The caret flag and the cursors are the line's own fields.
ObjWord pe_get_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  PinyinEditor* e = pe_of(self);
  switch (a) {
    case PROP_PE_CARET: return e->caret;
    case PROP_PE_CURSOR: return e->cursor;
    case PROP_PE_DRAWN_CURSOR: return e->drawn;
    default: return Object_SendSuper(&PinyinEditor_Class.base, self, id, a, b, c);
  }
}
ObjWord pe_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  PinyinEditor* e = pe_of(self);
  switch (a) {
    case PROP_PE_CARET:
      // Redrawing is asked for just when the flag really changes, so repeated caret messages with
      // the same value cost no painting.
      if (e->caret != static_cast<std::uint8_t>(b)) Object_Send1(self, WIDGET_INVALIDATE, 1);
      e->caret = static_cast<std::uint8_t>(b);
      return 1;
    case PROP_PE_CURSOR:
      // Held at or below the count, which pe_delete_one and pe_insert_one rely on when they move
      // the symbols behind the cursor.
      e->cursor = static_cast<std::uint16_t>(std::min<ObjWord>(b, e->count));
      return 1;
    case PROP_PE_DRAWN_CURSOR:
      e->drawn = static_cast<std::uint16_t>(b);
      return 1;
    default: return Object_SendSuper(&PinyinEditor_Class.base, self, id, a, b, c);
  }
}

constexpr MessageMapEntry kEditorMap[] = {
    {OBJ_INIT, pe_init},     {OBJ_DISPOSE, pe_dispose},          {PE_CLEAR, pe_clear},
    {PE_DELETE, pe_delete},  {PE_INSERT, pe_insert},             {PE_REPLACE, pe_replace},
    {PE_REPORT, pe_report_msg}, {PE_REPORT_TEXT, pe_report_text}, {WIDGET_DRAW, pe_draw},
    {WIDGET_GET_PROPERTY, pe_get_property}, {WIDGET_SET_PROPERTY, pe_set_property}, {0, nullptr}};

// --- key tables -------------------------------------------------------------------------------

constexpr std::array<const char16_t*, 13> kLetters = {
    nullptr, nullptr, u"abc", u"def", u"ghi", u"jkl", u"mno", u"pqrs", u"tuv", u"wxyz", u" ", nullptr, nullptr};
// Indexed by key number like the tables around it, with the row for '0' after the one for 9. Here
// key 0 carries real symbols, which is why symbol_key treats it as a space for letters and strokes
// but not for variant 1. The last row holds the tone marks.
constexpr std::array<const char16_t*, 13> kBopomofo = {nullptr,
                                                       u"\u3105\u3106\u3107\u3108",
                                                       u"\u3109\u310A\u310B\u310C",
                                                       u"\u310D\u310E\u310F",
                                                       u"\u3110\u3111\u3112",
                                                       u"\u3113\u3114\u3115\u3116",
                                                       u"\u3117\u3118\u3119",
                                                       u"\u311A\u311B\u311C\u311D",
                                                       u"\u311E\u311F\u3120\u3121",
                                                       u"\u3122\u3123\u3124\u3125\u3126",
                                                       u"\u3127\u3128\u3129",
                                                       nullptr,
                                                       u" \u02CA\u02C7\u02CB\u02D9"};
// Keys 2 to 6 carry one stroke each, so strokes need no multi-tap; keys 1, 7, 8 and 9 have no row
// and symbol_key ignores them.
constexpr std::array<const char16_t*, 13> kStrokes = {
    nullptr, nullptr, u"\u4E00", u"\u4E28", u"\u4E3F", u"\u4E36", u"\u4E5B", nullptr, nullptr, nullptr, u" ", nullptr, nullptr};

// A key without a row counts as 0, and the count stops at CI_KEY_SYMBOLS whatever the string's
// length. "pqrs" gives 4.
std::size_t symbol_count(const char16_t* s) {
  std::size_t n = 0;
  while (s && s[n] && n < CI_KEY_SYMBOLS) ++n;
  return n;
}

// The '#' key's one-tick timer ran out: the mode change it held goes (either removes the
// method).
template <typename M>
ObjWord mode_change_expired(Object* self, M* m, ObjWord timer) {
  // Expiries of other timers, or with no change waiting, are ignored. The code is copied and the
  // field cleared before posting, since the post can delete the method and m must not be touched
  // after it. The 7 is the mode number that cn_start gives its indicator.
  if (timer != m->mode_timer || m->mode_change == 0) return 0;
  const ObjWord code = m->mode_change;
  m->mode_change = 0;
  if (code == IM_EV_SELECT_MODE) im_post(self, IM_EV_SELECT_MODE, 7);
  else im_post(self, IM_EV_NEXT_MODE);
  return 0;
}

// What each method holds beside its base: the '#' key's timer, the mode indicator and the
// view of the text.
template <typename M>
void method_release(Object* self, M* m) {
  // Shared by the dispose routines of the three method structs. The timer goes first, so no expiry
  // is left to arrive at a method that is being taken apart.
  if (m->mode_timer) ComMgr_TimerDelete(m->mode_timer);
  m->mode_timer = 0;
  im_mode_indicator_remove(self);
  edit_engine_delete(m->view);
  m->view = nullptr;
}

// --- PinyinIM and StrokeIM --------------------------------------------------------------------

ChineseIM* ci_of(Object* o) { return obj_cast<ChineseIM>(o); }
// The keys run 1 to 9 and then IM_KEY_0, so the '0' key is not number 0; code that turns a key
// into a digit has to map it separately.
bool is_digit_key(std::uint16_t k) { return k >= 1 && k <= IM_KEY_0; }

std::uint32_t idle_of(const ChineseIM* m) { return m->stroke ? ST_IDLE : PY_IDLE; }
std::uint32_t empty_of(const ChineseIM* m) { return m->stroke ? ST_EMPTY : PY_EMPTY; }
// True while a candidate can be stepped through. Pinyin has that in the browsing state and already
// while composing, once the lookup has found something; for strokes the composing state covers
// both.
bool browsing(const ChineseIM* m) {
  return m->stroke ? m->state == ST_COMPOSING : m->state == PY_BROWSING || (m->state == PY_COMPOSING && m->lookup.count > 0);
}

// The application's soft-key text (0x3020, 0x3021 of the editor screen), 0 when none.
ObjWord soft_text(Object* self, std::uint16_t id) {
  // Climbs two containers, from the method to the mode panel and on to the editor screen. A
  // missing link or an absent property gives 0, which valid_ref rejects as it does 0xFFFF.
  Object* mode_panel = as_widget(self)->container;
  Object* screen = mode_panel ? as_widget(mode_panel)->container : nullptr;
  const ObjWord v = screen ? widget_property(screen, id) : PROP_ABSENT;
  return v == PROP_ABSENT ? 0 : v;
}
bool valid_ref(ObjWord t) { return t != 0 && t != 0xFFFF; }

std::uint16_t text_count(Object* self);

// While the text is empty and a soft-key text is set, the soft-key label stands in its place
// (154) and nothing else is drawn; otherwise the label is hidden (155).
bool label_in_place(Object* self, ObjWord s1, ObjWord s2, bool allowed) {
  // Both texts may be unset, one is enough to show the label. The show or hide event goes out on
  // each call, so the label follows the text count at every draw.
  const bool show = allowed && (valid_ref(s1) || valid_ref(s2)) && text_count(self) == 0;
  im_post(self, show ? CI_EV_LABEL_SHOW : CI_EV_LABEL_HIDE);
  return show;
}

// The first draw of a Chinese method only builds its view, over the zone the mode's layout
// gives it (the drawn rectangle when the layout has none), and tells the layout selector the
// layout's two-line flag: the enclosing panel is invalidated, and the next pass draws the text
// with the view in place.
void first_draw_builds(Object* self, EditController** view, const ByteRect& drawn, Object* editor) {
  ByteRect rect = drawn;
  bool two_line = false;
  im_zone_row(self, &rect, &two_line);
  const FontRecord* font = nullptr;
  scr_font_find("large", "plain", &font);
  const ImEngineSize size{1, rect.w, {rect.x, rect.y, rect.w, rect.h}};
  *view = im_engine_new(IM_ENGINE_RUNS, font, 1, obj_cast<VEWidget>(editor)->buffer, size, 12);
  // When the view cannot be built nothing is invalidated, so a failure does not cause one repaint
  // after another; the next ordinary draw tries again because the pointer is still null.
  if (!*view) return;
  im_two_line_switch(self, two_line);
  if (Object* panel = as_widget(self)->container) Object_Send1(panel, WIDGET_INVALIDATE, 1);
}

// The soft-key buttons of the Chinese screens: 4 clears (key 26), 3 accepts (key 25); the
// Latin screens' left button 9 gives way to the clear button.
constexpr std::uint8_t kButtonAccept = 3, kButtonClear = 4, kButtonLatinLeft = 9;
constexpr std::uint16_t kTextSelectId = 1484, kTextClearId = 1480;
enum : std::uint16_t { kEvClearShown = 109, kEvClearHidden = 110, kEvAcceptShown = 114, kEvAcceptHidden = 115 };

bool button_present(Object* self, std::uint8_t id) {
  Object* panel = as_widget(self)->container;
  return panel && panel_child(panel, id);
}
// Does nothing, and posts nothing, when the button is already there, so the refresh routines can
// call it again and again. The event is posted before the widget is added; button_remove mirrors
// this order.
void button_add(Object* self, std::uint8_t id, std::uint16_t event) {
  Object* panel = as_widget(self)->container;
  if (!panel || panel_child(panel, id)) return;
  im_post(self, event);
  const ScreenRecord r = id == kButtonAccept
                             ? softbutton_record(id, 0x0D, text_ref(kTextSelectId), IM_KEY_SOFT_LEFT, nullptr)
                             : softbutton_record(id, 0x0E, text_ref(kTextClearId), IM_KEY_SOFT_RIGHT, nullptr);
  Object_Send(panel, PANEL_ADD_WIDGET, 0, obj_word(&r), 0);
}
void button_remove(Object* self, std::uint8_t id, std::uint16_t event) {
  Object* panel = as_widget(self)->container;
  if (!panel || !panel_child(panel, id)) return;
  im_post(self, event);
  Object_Send1(panel, PANEL_REMOVE_WIDGET, id);
}

// The Latin and digit screens: the clear button goes with the last character (a held clear
// key stopped) and comes back with the first.
void clear_button_follows(Object* self, bool empty, bool& clear_held) {
  // clear_held is the method's own flag. The button disappears under a key that may still be down,
  // so its timer 7 is stopped here; otherwise it would run on for a text that is already empty.
  if (empty) {
    if (clear_held) im_post(self, IM_EV_TIMER7_STOP);
    clear_held = false;
    button_remove(self, kButtonClear, kEvClearHidden);
  } else if (!button_present(self, kButtonClear)) {
    if (button_present(self, kButtonLatinLeft)) Object_Send1(as_widget(self)->container, PANEL_REMOVE_WIDGET, kButtonLatinLeft);
    button_add(self, kButtonClear, kEvClearShown);
  }
}

// The soft-key label (numeric form) with the application's first soft-key text.
void start_label(Object* self) { im_softkey_label_numeric(self, 0, soft_text(self, 0x3020)); }

std::uint16_t text_count(Object* self) {
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  return count;
}
// A maximum of 0 means no limit, and such a text is never full.
bool text_full(Object* self) {
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  return max != 0 && count >= max;
}

// Keeps one step of history in previous, which ci_refresh and ci_draw read. Setting the state that
// is already current therefore overwrites the history with that same state. The caret in the
// composition line goes on in the states listed here and off in the others.
void set_state(Object* self, std::uint32_t s) {
  ChineseIM* m = ci_of(self);
  m->previous = m->state;
  m->state = s;
  const bool caret = m->stroke ? (s == ST_COMPOSING || s == ST_EMPTY) : (s == PY_BROWSING || s == PY_EMPTY);
  im_post(self, CI_EV_LINE_CARET, caret ? 1 : 0);
}

// Matches arrows and candidate list to the lookup. With 5 candidates, index 0 shows the right
// arrow, index 4 the left one and index 2 both; with one candidate or none, neither is shown.
void update_arrows(Object* self) {
  ChineseIM* m = ci_of(self);
  const bool several = m->lookup.count > 1;
  m->left_shown = several && m->index > 0;
  m->right_shown = several && m->index + 1 < m->lookup.count;
  im_post(self, m->left_shown ? CI_EV_LEFT_SHOW : CI_EV_LEFT_HIDE);
  im_post(self, m->right_shown ? CI_EV_RIGHT_SHOW : CI_EV_RIGHT_HIDE);
  // The list's last item index, or hidden; only for new candidates, since setting it brings
  // the list's focus back to the first.
  const std::int32_t last = m->lookup.count > 0 ? static_cast<std::int32_t>(m->lookup.count - 1) : -1;
  // Stepping changes neither the count nor the stale flag, so it sends nothing and the list keeps
  // its focus. A new lookup sets the flag through count_line, so the list starts over even if the
  // new count equals the old one.
  if (last != m->list_last || (m->list_stale && last >= 0)) {
    m->list_last = last;
    m->list_stale = false;
    im_post(self, LPC_EV_PROPERTY, PROP_LIST_LAST, static_cast<ObjWord>(static_cast<std::intptr_t>(last)));
  }
}

// Takes the unaccepted candidate out of the text again. The delete gives no position, so it relies
// on the text cursor still being where show_candidate left it; scroll_key moves that cursor in the
// idle state alone.
void delete_tentative(Object* self) {
  ChineseIM* m = ci_of(self);
  if (!m->tentative) return;
  m->tentative = false;
  Object_Send2(self, IM_EDIT_CHAR, IM_OP_DELETE, 0);
}

// The focused candidate into the text, in place of the tentative one.
void show_candidate(Object* self) {
  // The fetch starts at lookup.delivered, which ci_list_request moves too, so it is set to the
  // focused index each time. If no character comes back the text stays as it was.
  ChineseIM* m = ci_of(self);
  Ucs2Char c = 0;
  m->lookup.delivered = m->index;
  if (ciit_fetch(&m->lookup, 1, &c) != 1) return;
  if (m->tentative) {
    Object_Send2(self, IM_EDIT_CHAR, IM_OP_REPLACE, c);
  } else {
    // Only an insert that took place makes the candidate tentative. After a refused one, such as
    // into a full text, the flag stays false and a later delete_tentative cannot remove a
    // character the user typed.
    const ObjWord status = Object_Send2(self, IM_EDIT_CHAR, IM_OP_INSERT, c);
    m->tentative = status < TB_NOTHING;
  }
}

// Recounts the candidates for the line as last delivered by ci_set_line, and marks the list as
// stale for update_arrows.
std::uint32_t count_line(ChineseIM* m) {
  m->list_stale = true;
  ciit_set_symbols(&m->lookup, m->line.data(), m->line_count);
  return ciit_count(&m->lookup);
}

// The next letter of the last key for the pinyin fallback; 0 after the key's last letter.
Ucs2Char next_letter(ChineseIM* m) {
  const char16_t* s = ci_key_symbols(false, m->im.variant, m->key);
  // For key 7 with "pqrs" and taps at 0, successive calls give q, r and s and then 0, with taps
  // left at 3. Unlike the multi-tap in symbol_key, this does not wrap round to the first letter.
  const std::size_t n = symbol_count(s);
  if (n == 0 || m->taps + 1u >= n) return 0;
  ++m->taps;
  return s[m->taps];
}

// Looks the composition up again; `typed` lets pinyin try the key's other letters.
void lookup(Object* self, bool typed) {
  ChineseIM* m = ci_of(self);
  // An empty line leaves the tentative character and the state alone: accept and the held clear
  // key empty the line first and settle those two themselves afterwards.
  if (m->line_count == 0) {
    m->lookup.count = 0;
    Object_Send0(self, IM_REFRESH);
    return;
  }
  // Counts on m->line being up to date, that is, on the line's report having come back before the
  // im_post that changed it returned. The same holds after each post below.
  std::uint32_t n = count_line(m);
  if (n == 0 && m->stroke) {
    // A stroke that leads nowhere is dropped.
    im_post(self, CI_EV_LINE_DELETE);
    // The strokes left are counted again, and their first candidate is shown below. If the dropped
    // stroke was the only one, the composition is over and nothing tentative may stay.
    n = m->line_count ? count_line(m) : 0;
    if (m->line_count == 0) {
      delete_tentative(self);
      set_state(self, ST_IDLE);
    }
  } else if (n == 0 && m->im.variant == 1) {
    // Bopomofo keeps a line without candidates, since a further symbol or tone can still complete
    // it; just the candidate of the shorter line has to leave the text.
    delete_tentative(self);
    m->lookup.count = 0;
  } else if (n == 0 && typed) {
    // Skips letters that lead nowhere: if "p" from key 7 has no candidates in this line, q, r and
    // s are tried in its place, and the first one that matches stays.
    for (Ucs2Char c; n == 0 && (c = next_letter(m)) != 0;) {
      im_post(self, CI_EV_LINE_REPLACE, c);
      n = count_line(m);
    }
    // remembered is the first letter that matched during this run of presses on the key. If q
    // matched and neither r nor s does, q is put back instead of losing the symbol.
    if (n == 0 && m->remembered) {
      im_post(self, CI_EV_LINE_REPLACE, m->remembered);
      // The next press of the key goes on from the letter put back.
      const char16_t* s = ci_key_symbols(false, m->im.variant, m->key);
      // With q put back from "pqrs", taps becomes 1, so the next press tries r.
      for (std::size_t i = 0; i < symbol_count(s); ++i)
        if (s[i] == m->remembered) m->taps = static_cast<std::uint8_t>(i);
      n = count_line(m);
    } else if (n == 0) {
      // No letter of the key fits, so the symbol goes altogether. The shorter line is counted
      // again and browsed; an empty one ends the composition and takes the tentative candidate
      // with it.
      im_post(self, CI_EV_LINE_DELETE);
      im_post(self, CI_EV_RESET_KEYS);
      set_state(self, m->line_count ? PY_BROWSING : PY_IDLE);
      n = m->line_count ? count_line(m) : 0;
      if (m->line_count == 0) delete_tentative(self);
    }
  }
  if (n > 0) {
    // Set once per new key press, because symbol_key clears it when a new symbol starts; later
    // matches in the same run do not replace it.
    if (!m->remembered && m->line_count) m->remembered = m->line[m->line_count - 1];
    m->index = 0;
    show_candidate(self);
  }
  update_arrows(self);
  Object_Send0(self, IM_REFRESH);
}

// Moves the focus by one candidate; true when it moved.
bool step(Object* self, int by) {
  ChineseIM* m = ci_of(self);
  if (m->lookup.count == 0) return false;
  // Worked out in 64 signed bits so that index 0 with a step of -1 stops at 0 instead of wrapping.
  // At index 4 of 5 a step of +1 stays at 4 and returns false, though event 126 has been posted by
  // then.
  const std::int64_t to = std::clamp<std::int64_t>(std::int64_t{m->index} + by, 0, m->lookup.count - 1);
  im_post(self, 126, static_cast<ObjWord>(by));
  if (to == m->index) return false;
  m->index = static_cast<std::uint32_t>(to);
  Object_Send1(self, m->stroke ? CS_SELECT : CI_SELECT, m->index);
  return true;
}

// Notes which change is wanted and leaves it to mode_change_expired; a second call before the
// timer runs out replaces the first code.
void start_mode_change(Object* self, ObjWord code) {
  ChineseIM* m = ci_of(self);
  m->mode_change = code;
  // The mode change removes this method: it happens after this call, from a timer.
  if (m->mode_timer) ComMgr_TimerStart(m->mode_timer, 1);
}

// Turns a key into a symbol of the composition line and looks the line up. A stroke is inserted
// directly; pinyin and bopomofo first decide whether the press continues a multi-tap or starts a
// new symbol.
void symbol_key(Object* self, std::uint16_t key) {
  ChineseIM* m = ci_of(self);
  const char16_t* s = ci_key_symbols(m->stroke, m->im.variant, key);
  const std::size_t n = symbol_count(s);
  if (n == 0) return;
  const bool idle = m->state == idle_of(m) || m->state == empty_of(m);
  // For letters and strokes key 0 types a space straight into the text when no composition is
  // open, and does nothing during one. Bopomofo goes on below with the key's own symbols.
  if (key == IM_KEY_0 && idle && (m->stroke || m->im.variant == 0)) {
    Object_Send2(self, IM_EDIT_CHAR, IM_OP_INSERT, u' ');
    return;
  }
  if (key == IM_KEY_0 && (m->stroke || m->im.variant == 0)) return;
  if (m->stroke) {
    if (idle) set_state(self, ST_COMPOSING);
    im_post(self, CI_EV_LINE_INSERT, s[0]);
    lookup(self, true);
    return;
  }
  im_post(self, CI_EV_TIMER6_STOP);
  // A repeat needs the same key, timer 6 not yet run out and more than one symbol. Key 2 gives a,
  // then b, then c, and a fourth press computes (2 + 1) % 3 = 0 and is back at a.
  if (key == m->key && m->pending && m->state == PY_COMPOSING && n > 1) {
    m->taps = static_cast<std::uint8_t>((m->taps + 1) % n);
    im_post(self, CI_EV_LINE_REPLACE, s[m->taps]);
  } else {
    if (m->state != PY_COMPOSING) set_state(self, PY_COMPOSING);
    m->key = key;
    m->taps = 0;
    m->remembered = 0;  // a new key press
    im_post(self, CI_EV_LINE_INSERT, s[0]);
  }
  m->pending = true;
  // Stopped at the start of the press and started again here, so the time for the next tap counts
  // from the latest press.
  im_post(self, CI_EV_TIMER6_START);
  lookup(self, true);
}

// Scroll keys step through the candidates during a composition and move the text cursor otherwise.
void scroll_key(Object* self, std::uint16_t key) {
  ChineseIM* m = ci_of(self);
  const int by = key == IM_KEY_SCROLL_A ? -1 : 1;
  auto move = [&]() {
    // With no text there is nothing to move through, so the key goes to the empty-text state
    // instead; the next scroll key leads from there back to idle.
    if (text_count(self) > 0) Object_Send2(self, IM_MOVE, key == IM_KEY_SCROLL_A ? IM_MOVE_BACK : IM_MOVE_FORWARD, 1);
    else {
      set_state(self, empty_of(m));
      Object_Send0(self, IM_REFRESH);
    }
  };
  if (m->stroke) {
    switch (m->state) {
      case ST_IDLE: move(); break;
      case ST_COMPOSING:
        step(self, by);
        update_arrows(self);
        break;
      case ST_EMPTY:
        set_state(self, ST_IDLE);
        Object_Send0(self, IM_REFRESH);
        break;
      default: break;
    }
    return;
  }
  switch (m->state) {
    case PY_COMPOSING:
      if (m->lookup.count > 0) {
        // Scrolling ends the multi-tap before the first step, so the next press of the same key
        // adds a new symbol and does not change the last one.
        im_post(self, CI_EV_RESET_KEYS);
        set_state(self, PY_BROWSING);
        Object_Send0(self, IM_REFRESH);
        step(self, by);
      }
      update_arrows(self);
      break;
    case PY_IDLE: move(); break;
    case PY_BROWSING:
      step(self, by);
      update_arrows(self);
      break;
    case PY_EMPTY:
      set_state(self, PY_IDLE);
      Object_Send0(self, IM_REFRESH);
      break;
    default: break;
  }
}

// The composition ends with the tentative candidate accepted.
void accept(Object* self) {
  ChineseIM* m = ci_of(self);
  // The candidate is already in the text, so accepting it means dropping the tentative flag
  // without a delete. From then on it is an ordinary character.
  im_post(self, CI_EV_LINE_CLEAR);
  m->tentative = false;
  m->lookup.count = 0;
  set_state(self, idle_of(m));
  update_arrows(self);
  Object_Send0(self, IM_REFRESH);
}

// What goes depends on the state: a character of the text when idle, symbols of the line during a
// composition, and nothing but the state itself in the empty-text state.
void clear_key(Object* self) {
  ChineseIM* m = ci_of(self);
  const bool composing = m->stroke ? m->state == ST_COMPOSING : (m->state == PY_COMPOSING || m->state == PY_BROWSING);
  if (m->state == idle_of(m)) {
    Object_Send2(self, IM_EDIT_CHAR, IM_OP_DELETE, 0);
    return;
  }
  if (m->state == empty_of(m)) {
    im_post(self, IM_EV_TIMER7_STOP);
    set_state(self, idle_of(m));
    Object_Send0(self, IM_REFRESH);
    return;
  }
  if (!composing) return;
  if (!m->stroke) im_post(self, CI_EV_RESET_KEYS);
  // Symbols go from the end until what is left has candidates, or none are left.
  while (m->line_count > 0) {
    // The loop ends because each delete brings the shorter line back through ci_set_line before
    // im_post returns. If of three symbols only the first alone has candidates, two are deleted
    // and that first one is browsed.
    im_post(self, CI_EV_LINE_DELETE);
    if (m->line_count == 0) break;
    if (count_line(m) > 0) {
      if (!m->stroke) set_state(self, PY_BROWSING);
      m->index = 0;
      show_candidate(self);
      update_arrows(self);
      Object_Send0(self, IM_REFRESH);
      return;
    }
  }
  // The composition is gone but the key may still be down. Without this stop, timer 7 would find
  // the idle state and ci_timer_body would clear the whole text.
  im_post(self, IM_EV_TIMER7_STOP);
  m->lookup.count = 0;
  set_state(self, idle_of(m));
  delete_tentative(self);
  update_arrows(self);
  Object_Send0(self, IM_REFRESH);
}

// Shared by both classes; the descriptor passed in picks the superclass call, and its address
// decides whether this is the stroke method. The object pointers are nulled before the base init
// runs, so nothing called from there can meet an undefined one.
ObjWord ci_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c, const WidgetClass& cls) {
  ChineseIM* m = ci_of(self);
  m->view = nullptr;
  m->client = nullptr;
  m->keypad = m->roller = m->softkeys = nullptr;
  Object_SendSuper(&cls.base, self, id, a, b, c);
  m->stroke = &cls == &StrokeIM_Class;
  m->state = m->previous = m->stroke ? ST_IDLE : PY_IDLE;
  ciit_attach(&m->lookup, ciit_table(m->stroke ? CIIT_STROKE : CIIT_PINYIN));
  m->index = 0;
  m->tentative = false;
  m->remembered = 0;
  m->line.fill(0);
  m->line_count = 0;
  m->line_state = 0;
  m->key = 0;
  m->taps = 0;
  m->pending = m->hash_down = m->hash_held = m->clear_held = false;
  m->mode_timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  m->mode_change = 0;
  m->left_shown = m->right_shown = false;
  m->soft1 = m->soft2 = 0;
  // The same -1 that update_arrows uses for a hidden list, so a first update without candidates
  // sends nothing.
  m->list_last = -1;
  m->list_stale = false;
  m->client = Object_New(&LPClient_Class, nullptr, obj_word(self), 0);
  return obj_word(self);
}
ObjWord py_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return ci_init(self, id, a, b, c, PinyinIM_Class);
}
ObjWord st_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return ci_init(self, id, a, b, c, StrokeIM_Class);
}

ObjWord ci_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c, const WidgetClass& cls) {
  ChineseIM* m = ci_of(self);
  // A tentative candidate does not outlive its composition; when the whole editor screen
  // goes, its edit widget may be gone already.
  Object* mode_panel = m->im.w.container;
  // The stored editor pointer is only compared with the screen's present child until the two
  // match; a message goes to it just when the widget is proved to be there still.
  Object* screen = mode_panel ? as_widget(mode_panel)->container : nullptr;
  if (m->tentative && m->im.editor && screen && panel_child(screen, EDITOR_EDIT_ID) == m->im.editor)
    Object_Send2(m->im.editor, VE_EDIT, 3, 0);
  m->tentative = false;
  if (m->client) Object_Delete(m->client);
  m->client = nullptr;
  method_release(self, m);
  return Object_SendSuper(&cls.base, self, id, a, b, c);
}
ObjWord py_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return ci_dispose(self, id, a, b, c, PinyinIM_Class);
}
ObjWord st_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return ci_dispose(self, id, a, b, c, StrokeIM_Class);
}

// The base start comes first because the text counts, the soft-key texts and the cursor message
// need the bound widget tree. The texts are kept in soft1 and soft2, where ci_softkey_texts can
// replace them later.
ObjWord ci_start(Object* self, const WidgetClass& cls) {
  Object_SendSuper(&cls.base, self, IM_START, 0, 0, 0);  // binds the edit widget
  ChineseIM* m = ci_of(self);
  if (m->im.editor) Object_Send1(m->im.editor, VE_CURSOR, 13);
  m->soft1 = soft_text(self, 0x3020);
  m->soft2 = soft_text(self, 0x3021);
  start_label(self);
  set_state(self, idle_of(m));
  // The indicator number is 6 for strokes and 4 plus the variant otherwise: 4 for letters and 5
  // for bopomofo.
  im_mode_indicator(self, m->stroke ? 6 : static_cast<std::uint16_t>(4 + m->im.variant), false);
  Object_Send0(self, IM_REFRESH);
  return 0;
}
ObjWord py_start(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return ci_start(self, PinyinIM_Class); }
ObjWord st_start(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return ci_start(self, StrokeIM_Class); }

ObjWord ci_refresh(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ChineseIM* m = ci_of(self);
  // Back to idle from the empty-text state once the text is full, or has text after a composition.
  if (m->state == empty_of(m)) {
    const bool was_composing = m->stroke ? m->previous == ST_COMPOSING
                                         : (m->previous == PY_COMPOSING || m->previous == PY_BROWSING);
    if (text_full(self) || (text_count(self) > 0 && was_composing)) set_state(self, idle_of(m));
  }
  // The state sent is not what counts here: psk_state ignores it and has ci_buttons read the
  // method's own fields. So a caller has to bring those up to date before it refreshes.
  if (m->softkeys) Object_Send1(m->softkeys, EH_SET_STATE, m->state);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// Handles what the keypad handler receives and returns 1 for a key it takes, 0 for one it leaves
// to others.
ObjWord ci_keypad(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  ChineseIM* m = ci_of(self);
  const std::uint16_t key = im_key_of(a);
  if (key == IM_KEY_HASH) {
    if (c == IM_KEY_DOWN) {
      // Timer 6 also times the multi-tap; hash_down tells ci_timer_body which of the two ran out.
      m->hash_down = true;
      m->hash_held = false;
      im_post(self, CI_EV_TIMER6_START);
    } else if (c == IM_KEY_UP && m->hash_down) {
      m->hash_down = false;
      im_post(self, CI_EV_TIMER6_STOP);
      // A short press acts on release. If timer 6 ran out first, hash_held is set and the long
      // press has already asked for its own mode change, which this must not overwrite.
      if (!m->hash_held) start_mode_change(self, IM_EV_NEXT_MODE);
    }
    return 1;
  }
  // Releases do nothing but are claimed for the keys whose presses are handled here, so they do
  // not travel on to another receiver.
  if (c != IM_KEY_DOWN) return is_digit_key(key) || key == IM_KEY_STAR || key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B;
  // The star key adds a symbol only in a bopomofo composition that is still being typed; elsewhere
  // it falls through to the next test and opens the symbols, and that in the idle state alone.
  if (is_digit_key(key) || (key == IM_KEY_STAR && !m->stroke && m->im.variant == 1 && m->state == PY_COMPOSING)) {
    symbol_key(self, key);
    return 1;
  }
  if (key == IM_KEY_STAR) {
    if (m->state == idle_of(m)) Object_Send1(self, IM_OPEN_SYMBOLS, 0);
    return 1;
  }
  if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B) {
    scroll_key(self, key);
    return 1;
  }
  return 0;
}

ObjWord ci_timer_body(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ChineseIM* m = ci_of(self);
  if (a == 6) {
    if (m->hash_down) {
      // '#' held: the Chinese numeric mode.
      m->hash_held = true;
      start_mode_change(self, IM_EV_SELECT_MODE);
    }
    // The multi-tap is over but the state stays PY_COMPOSING; the next press of the same key finds
    // pending false and starts a new symbol.
    m->pending = false;
  } else if (a == 7 && m->clear_held) {
    // The clear key held: the composition, or else the whole text, goes.
    if (m->state != idle_of(m) && m->state != empty_of(m)) {
      // The line is emptied first, then the tentative candidate is deleted and the state set, so
      // the text keeps what was there before the composition.
      im_post(self, CI_EV_LINE_CLEAR);
      m->lookup.count = 0;
      delete_tentative(self);
      set_state(self, idle_of(m));
      update_arrows(self);
    } else {
      set_state(self, idle_of(m));
      Object_Send2(self, IM_EDIT_CHAR, IM_OP_CLEAR, 0);
    }
    Object_Send0(self, IM_REFRESH);
  }
  return 0;
}

ObjWord ci_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return mode_change_expired(self, ci_of(self), a);
}

ObjWord ci_softkey_body(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  ChineseIM* m = ci_of(self);
  if (key == IM_KEY_SOFT_RIGHT) {
    if (phase == IM_KEY_DOWN) {
      // Started before clear_key runs, because clear_key stops this timer again when it ends a
      // composition; in the other order the stop would come too early.
      im_post(self, IM_EV_TIMER7_START);
      m->clear_held = true;
      clear_key(self);
    } else if (phase == IM_KEY_UP) {
      if (m->clear_held) im_post(self, IM_EV_TIMER7_STOP);
      m->clear_held = false;
    }
  } else if (key == IM_KEY_SOFT_LEFT && phase == IM_KEY_DOWN) {
    // Accepting needs a candidate to accept: while pinyin is still being typed, a line without one
    // ignores the key and the composition goes on.
    if (m->stroke ? m->state == ST_COMPOSING : (m->state == PY_BROWSING || (m->state == PY_COMPOSING && m->tentative))) {
      if (!m->stroke) im_post(self, CI_EV_RESET_KEYS);
      accept(self);
    }
  }
  return 0;
}

// Comes from step and from the list under the CI and CS message codes. An index past the
// candidates, which includes any index when there are none, is ignored.
ObjWord ci_select(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ChineseIM* m = ci_of(self);
  if (a >= m->lookup.count) return 0;
  m->index = static_cast<std::uint32_t>(a);
  show_candidate(self);
  return 0;
}
// Looks up without typed, so pinyin does not try other letters of the key and the line stays as it
// is.
ObjWord ci_lookup_msg(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  lookup(self, false);
  return 0;
}
ObjWord ci_line_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ci_of(self)->line_state = static_cast<std::uint8_t>(a);
  return 0;
}
// Ends the multi-tap without touching remembered, which has its own message below. The stroke map
// has neither, as its keys carry one symbol each.
ObjWord ci_reset_keys(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ChineseIM* m = ci_of(self);
  m->key = 0;
  m->taps = 0;
  m->pending = false;
  return 0;
}
ObjWord ci_forget_letter(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ci_of(self)->remembered = 0;
  return 0;
}
// Receives the composition line; this copy is what the lookups work on. A null text counts as
// length 0, and longer ones are cut, so line needs one element beyond CIIT_MAX_SYMBOLS for the
// terminator.
ObjWord ci_set_line(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ChineseIM* m = ci_of(self);
  const auto* text = word_ptr<const Ucs2Char>(b);
  const auto n = static_cast<std::uint16_t>(std::min<ObjWord>(text ? a : 0, CIIT_MAX_SYMBOLS));
  std::copy_n(text ? text : m->line.data(), n, m->line.begin());
  m->line[n] = 0;
  m->line_count = n;
  return 0;
}

// The list panel's requests go to the client; a window of items while composing first gets
// the candidates from the window's first index as the client's override array.
ObjWord ci_list_request(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord code) {
  ChineseIM* m = ci_of(self);
  if (!m->client) return 0;
  // Cuts the window to what exists: with 10 candidates, a start of 8 and a request for 5, two are
  // fetched. If the buffer cannot be allocated the request still goes to the client, without new
  // candidates.
  if (code == 71 && m->lookup.count > 0 && b > 0 && a < m->lookup.count) {
    const auto n = static_cast<std::uint32_t>(std::min<ObjWord>(b, m->lookup.count - a));
    auto* chars = static_cast<Ucs2Char*>(os_mem_alloc((n + 1u) * sizeof(Ucs2Char)));
    if (chars) {
      m->lookup.delivered = static_cast<std::uint32_t>(a);
      chars[ciit_fetch(&m->lookup, n, chars)] = 0;
      Object_Send(m->client, LPC_CONTROL, 2, obj_word(chars), 0);  // the client keeps a copy
      os_mem_free(chars);
    }
  }
  return Object_Send(m->client, LPC_LIST_REQUEST, a, b, code);
}

ObjWord ci_editor_command(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  ChineseIM* m = ci_of(self);
  const WidgetClass& cls = m->stroke ? StrokeIM_Class : PinyinIM_Class;
  Object_SendSuper(&cls.base, self, id, a, b, c);
  // The command may have filled the text while a composition was open. No further candidate would
  // fit, so the composition ends; clearing the flag without a delete leaves the tentative
  // character in the text.
  if (text_full(self) && m->state != idle_of(m) && m->state != empty_of(m)) {
    if (m->line_count) im_post(self, CI_EV_LINE_CLEAR);
    m->tentative = false;
    m->lookup.count = 0;
    set_state(self, idle_of(m));
    update_arrows(self);
  }
  Object_Send0(self, IM_REFRESH);
  return 0;
}

ObjWord ci_softkey_texts(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ci_of(self)->soft1 = a;
  ci_of(self)->soft2 = b;
  return 0;
}

// Returns the rectangle it was given on every path. The first pass only builds the view, and
// drawing begins with the next one.
ObjWord ci_draw(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ChineseIM* m = ci_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  if (!rect || rect_empty(*rect) || !m->im.editor) return a;
  if (!m->view) {
    first_draw_builds(self, &m->view, *rect, m->im.editor);
    return a;
  }
  EditController* c = m->view;
  if (!c) return a;
  // Right after the empty-text state has been left, previous still names it and the label is not
  // allowed, so the text area with its caret is drawn although the text is empty.
  if (label_in_place(self, m->soft1, m->soft2, m->previous != empty_of(m))) return a;
  const bool tentative = browsing(m) && m->tentative;
  c->ops->update(c, tentative ? 1 : 0);
  c->ops->draw_text(c, rect->x, rect->y, rect->h);
  // A tentative candidate is marked by a span instead of the bar caret. A composition without one
  // gets neither, since the user's attention is on the composition line.
  if (tentative) im_caret_span(c, kImSpanCaret, *im_paint_area(a, b));
  else if (m->state == idle_of(m)) im_caret_bars(c, kImBarCaret, *im_paint_area(a, b));
  return a;
}

// The clear button while there is anything to clear; the accept button while a candidate
// stands tentatively in the text.
void ci_buttons(Object* self) {
  // A composition counts as well as text, so the clear button is there from the first symbol on,
  // even if that symbol has no candidate in the text yet.
  ChineseIM* m = ci_of(self);
  const bool text = text_count(self) > 0;
  if (m->line_count > 0 || text) {
    button_add(self, kButtonClear, kEvClearShown);
  } else if (button_present(self, kButtonClear)) {
    if (m->clear_held) im_post(self, IM_EV_TIMER7_STOP);
    m->clear_held = false;
    button_remove(self, kButtonClear, kEvClearHidden);
  }
  if (m->tentative) button_add(self, kButtonAccept, kEvAcceptShown);
  else if (text) button_remove(self, kButtonAccept, kEvAcceptHidden);
}

// The method hands its keys to its handlers: the scroll keys to the roller, the soft keys to
// the soft-key handler, the others to the keypad; timer 6 to the keypad, 7 to the soft keys.
template <typename M>
ObjWord to_handlers_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  // A missing handler makes the key count as not handled, so keys that arrive before
  // create_handlers or after delete_handlers do no harm.
  M* m = obj_cast<M>(self);
  const std::uint16_t key = im_key_of(a);
  Object* h = key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B ? m->roller : m->keypad;
  return h ? Object_Send(h, EH_KEY, a, 0, c) : 0;
}
template <typename M>
ObjWord to_handlers_softkey(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  M* m = obj_cast<M>(self);
  return m->softkeys ? Object_Send2(m->softkeys, EH_KEY, key, phase) : 0;
}
template <typename M>
ObjWord to_handlers_timer(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  M* m = obj_cast<M>(self);
  Object* h = a == 6 ? m->keypad : a == 7 ? m->softkeys : nullptr;
  return h ? Object_Send2(h, EH_TIMER, a, b) : 0;
}
// Nulls the pointers as it deletes, so the routing above finds no stale handler and a second call
// has nothing to do.
template <typename M>
ObjWord delete_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  M* m = obj_cast<M>(self);
  for (Object** o : {&m->keypad, &m->roller, &m->softkeys}) {
    if (*o) Object_Delete(*o);
    *o = nullptr;
  }
  return 0;
}
// The handler classes are template arguments, so each message map names its own three while the
// code is shared. Old handlers are not freed here: delete_handlers has to run before a second
// call.
template <typename M, const ClassDescriptor* Keypad, const ClassDescriptor* Roller, const ClassDescriptor* Softkeys>
ObjWord create_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  M* m = obj_cast<M>(self);
  m->keypad = Object_New(Keypad, nullptr, obj_word(self), 0);
  m->roller = Object_New(Roller, nullptr, obj_word(self), 0);
  m->softkeys = Object_New(Softkeys, nullptr, obj_word(self), 0);
  return 0;
}

// The handlers keep no state of their own and reach everything through the owner, so they must not
// outlive their method.
Object* handler_owner(Object* h) { return obj_cast<EventHandler>(h)->owner; }

// What a handler gets goes to its method's routine for it.
ObjWord pk_key(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return ci_keypad(handler_owner(h), id, a, b, c); }
ObjWord pk_timer(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return ci_timer_body(handler_owner(h), id, a, b, c); }
// Scrolling happens on the press; the release is claimed with 1 but does nothing.
ObjWord pr_key(Object* h, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  if (c == IM_KEY_DOWN) scroll_key(handler_owner(h), im_key_of(a));
  return 1;
}
ObjWord psk_key(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return ci_softkey_body(handler_owner(h), id, a, b, c); }
ObjWord psk_state(Object* h, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ci_buttons(handler_owner(h));
  return 0;
}

constexpr MessageMapEntry kPinyinKeypadMap[] = {{EH_KEY, pk_key}, {EH_TIMER, pk_timer}, {0, nullptr}};
constexpr MessageMapEntry kPinyinRollerMap[] = {{EH_KEY, pr_key}, {0, nullptr}};
// Timer 7 arrives here and timer 6 at the keypad handler, yet both use the same routine, which
// tells them apart by the number.
constexpr MessageMapEntry kPinyinSoftMap[] = {{EH_KEY, psk_key}, {EH_TIMER, pk_timer}, {EH_SET_STATE, psk_state}, {0, nullptr}};

constexpr MessageMapEntry kPinyinMap[] = {
    {OBJ_INIT, py_init},
    {OBJ_DISPOSE, py_dispose},
    {IM_CREATE_HANDLERS, create_handlers<ChineseIM, &PKEventHandler_Class, &PREventHandler_Class, &PinyinSKEH_Class>},
    {IM_START, py_start},
    {IM_REFRESH, ci_refresh},
    {WIDGET_KEY, to_handlers_key<ChineseIM>},
    {IM_TIMER, to_handlers_timer<ChineseIM>},
    {TIMER_EXPIRED, ci_expired},
    {IM_SOFTKEY, to_handlers_softkey<ChineseIM>},
    {IM_DELETE_HANDLERS, delete_handlers<ChineseIM>},
    {IM_EDITOR_COMMAND, ci_editor_command},
    {IM_SET_SOFTKEY_TEXTS, ci_softkey_texts},
    {WIDGET_DRAW, ci_draw},
    {CI_SELECT, ci_select},
    {CI_LOOKUP, ci_lookup_msg},
    {CI_LINE_STATE, ci_line_state},
    {CI_RESET_KEYS, ci_reset_keys},
    {CI_LIST_REQUEST, ci_list_request},
    {CI_SET_LINE, ci_set_line},
    {CI_FORGET_LETTER, ci_forget_letter},
    {0, nullptr},
};
constexpr MessageMapEntry kStrokeMap[] = {
    {OBJ_INIT, st_init},
    {OBJ_DISPOSE, st_dispose},
    {IM_CREATE_HANDLERS, create_handlers<ChineseIM, &SKEventHandler_Class, &SREventHandler_Class, &StrokeSKEH_Class>},
    {IM_START, st_start},
    {IM_REFRESH, ci_refresh},
    {WIDGET_KEY, to_handlers_key<ChineseIM>},
    {IM_TIMER, to_handlers_timer<ChineseIM>},
    {TIMER_EXPIRED, ci_expired},
    {IM_SOFTKEY, to_handlers_softkey<ChineseIM>},
    {IM_DELETE_HANDLERS, delete_handlers<ChineseIM>},
    {IM_EDITOR_COMMAND, ci_editor_command},
    {IM_SET_SOFTKEY_TEXTS, ci_softkey_texts},
    {WIDGET_DRAW, ci_draw},
    {CS_SELECT, ci_select},
    {CS_LOOKUP, ci_lookup_msg},
    {CS_LINE_STATE, ci_line_state},
    {CS_LIST_REQUEST, ci_list_request},
    {CS_SET_LINE, ci_set_line},
    {0, nullptr},
};

// --- CNumericIM -------------------------------------------------------------------------------

CNumericIM* cn_of(Object* o) { return obj_cast<CNumericIM>(o); }

// The digit method composes nothing: it has no line, candidates or multi-tap, just whether there
// is text and which keys are held.
ObjWord cn_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  CNumericIM* n = cn_of(self);
  n->view = nullptr;
  n->keypad = n->roller = n->softkeys = nullptr;
  Object_SendSuper(&CNumericIM_Class.base, self, id, a, b, c);
  n->state = CN_EMPTY;
  n->hash_down = n->clear_held = false;
  n->mode_timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  n->mode_change = 0;
  return obj_word(self);
}
ObjWord cn_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  CNumericIM* n = cn_of(self);
  method_release(self, n);
  return Object_SendSuper(&CNumericIM_Class.base, self, id, a, b, c);
}
ObjWord cn_start(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&CNumericIM_Class.base, self, id, a, b, c);
  CNumericIM* n = cn_of(self);
  if (n->im.editor) Object_Send1(n->im.editor, VE_CURSOR, 13);
  start_label(self);
  n->state = text_count(self) > 0 ? CN_TEXT : CN_EMPTY;
  im_mode_indicator(self, 7, false);
  Object_Send0(self, IM_REFRESH);
  return 0;
}
// The state is derived from the text count at each refresh, so edits from elsewhere cannot leave
// it out of date.
ObjWord cn_refresh(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  CNumericIM* n = cn_of(self);
  n->state = text_count(self) > 0 ? CN_TEXT : CN_EMPTY;
  if (n->softkeys) Object_Send1(n->softkeys, EH_SET_STATE, n->state);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}
ObjWord cn_keypad(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  CNumericIM* n = cn_of(self);
  const std::uint16_t key = im_key_of(a);
  if (key == IM_KEY_HASH) {
    if (c == IM_KEY_DOWN) {
      // The change is asked for on the press, as '#' has no long press in this mode. It still goes
      // through the timer, because the method would otherwise be deleted inside its own key
      // routine.
      n->mode_change = IM_EV_NEXT_MODE;
      if (n->mode_timer) ComMgr_TimerStart(n->mode_timer, 1);
    }
    return 1;
  }
  if (!is_digit_key(key)) {
    if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B) {
      if (c == IM_KEY_DOWN && n->state == CN_TEXT)
        Object_Send2(self, IM_MOVE, key == IM_KEY_SCROLL_A ? IM_MOVE_BACK : IM_MOVE_FORWARD, 1);
      return 1;
    }
    return 0;
  }
  // Key 5 gives '5' by adding it to '0'; IM_KEY_0 comes after 9 and would give another character,
  // so it is mapped on its own. Each digit is final at once.
  if (c == IM_KEY_DOWN) Object_Send2(self, IM_EDIT_CHAR, IM_OP_INSERT, key == IM_KEY_0 ? u'0' : u'0' + key);
  return 1;
}
ObjWord cn_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  CNumericIM* n = cn_of(self);
  if (a != n->mode_timer || n->mode_change == 0) return 0;
  n->mode_change = 0;
  im_post(self, IM_EV_NEXT_MODE);
  return 0;
}
ObjWord cn_softkey_body(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  CNumericIM* n = cn_of(self);
  if (key != IM_KEY_SOFT_RIGHT) return 0;
  if (phase == IM_KEY_DOWN) {
    im_post(self, IM_EV_TIMER7_START);
    n->clear_held = true;
    // On an empty text the press only starts the timer and deletes nothing.
    if (n->state != CN_EMPTY) Object_Send2(self, IM_EDIT_CHAR, IM_OP_DELETE, 0);
  } else if (phase == IM_KEY_UP) {
    if (n->clear_held) im_post(self, IM_EV_TIMER7_STOP);
    n->clear_held = false;
  }
  return 0;
}
ObjWord cn_timer_body(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  CNumericIM* n = cn_of(self);
  if (a == 7 && n->clear_held) {
    n->state = CN_EMPTY;
    Object_Send2(self, IM_EDIT_CHAR, IM_OP_CLEAR, 0);
  }
  return 0;
}
ObjWord cn_draw(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  CNumericIM* n = cn_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  if (!rect || rect_empty(*rect) || !n->im.editor) return a;
  if (!n->view) {
    first_draw_builds(self, &n->view, *rect, n->im.editor);
    return a;
  }
  // The soft-key texts are read from the screen at each draw, where ChineseIM keeps copies of
  // them.
  if (label_in_place(self, soft_text(self, 0x3020), soft_text(self, 0x3021), true)) return a;
  if (EditController* c = n->view) {
    c->ops->update(c, 0);
    c->ops->draw_text(c, rect->x, rect->y, rect->h);
    im_caret_bars(c, kImBarCaret, *im_paint_area(a, b));
  }
  return a;
}

ObjWord cnk_key(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return cn_keypad(handler_owner(h), id, a, b, c); }
ObjWord cnk_timer(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return cn_timer_body(handler_owner(h), id, a, b, c); }
ObjWord cnsk_key(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return cn_softkey_body(handler_owner(h), id, a, b, c); }
ObjWord cnsk_state(Object* h, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  clear_button_follows(handler_owner(h), a == CN_EMPTY, cn_of(handler_owner(h))->clear_held);
  return 0;
}
constexpr MessageMapEntry kCNumericKeypadMap[] = {{EH_KEY, cnk_key}, {0, nullptr}};
constexpr MessageMapEntry kCNumericRollerMap[] = {{EH_KEY, cnk_key}, {0, nullptr}};
constexpr MessageMapEntry kCNumericSoftMap[] = {{EH_KEY, cnsk_key}, {EH_TIMER, cnk_timer}, {EH_SET_STATE, cnsk_state}, {0, nullptr}};

constexpr MessageMapEntry kNumericMap[] = {
    {OBJ_INIT, cn_init},       {OBJ_DISPOSE, cn_dispose}, {IM_START, cn_start},     {IM_REFRESH, cn_refresh},
    {WIDGET_KEY, to_handlers_key<CNumericIM>}, {TIMER_EXPIRED, cn_expired},
    {IM_SOFTKEY, to_handlers_softkey<CNumericIM>}, {IM_TIMER, to_handlers_timer<CNumericIM>},
    {IM_CREATE_HANDLERS, create_handlers<CNumericIM, &CNKEventHandler_Class, &CNREventHandler_Class, &CNumericSKEH_Class>},
    {IM_DELETE_HANDLERS, delete_handlers<CNumericIM>}, {WIDGET_DRAW, cn_draw}, {0, nullptr},
};

// --- CRomanIM ---------------------------------------------------------------------------------

CRomanIM* cr_of(Object* o) { return obj_cast<CRomanIM>(o); }

// Ends the multi-tap and leaves the letter in the text as it stands. In a state other than
// CR_PENDING it only stops the timer and forgets the key, so callers need not test first.
void cr_end_pending(Object* self) {
  CRomanIM* r = cr_of(self);
  im_post(self, CI_EV_TIMER6_STOP);
  r->key = 0;
  r->taps = 0;
  if (r->state == CR_PENDING) r->state = text_count(self) > 0 ? CR_TEXT : CR_EMPTY;
}

ObjWord cr_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  CRomanIM* r = cr_of(self);
  r->view = nullptr;
  r->keypad = r->roller = r->softkeys = nullptr;
  Object_SendSuper(&CRomanIM_Class.base, self, id, a, b, c);
  r->state = CR_EMPTY;
  r->key = 0;
  r->taps = 0;
  r->hash_down = r->hash_held = r->clear_held = false;
  r->mode_timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  r->mode_change = 0;
  r->chars.fill(0);
  return obj_word(self);
}
ObjWord cr_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  CRomanIM* r = cr_of(self);
  method_release(self, r);
  return Object_SendSuper(&CRomanIM_Class.base, self, id, a, b, c);
}
ObjWord cr_start(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&CRomanIM_Class.base, self, id, a, b, c);
  CRomanIM* r = cr_of(self);
  if (r->im.editor) Object_Send1(r->im.editor, VE_CURSOR, 13);
  start_label(self);
  r->state = text_count(self) > 0 ? CR_TEXT : CR_EMPTY;
  im_mode_indicator(self, static_cast<std::uint16_t>(8 + r->im.variant), false);
  Object_Send0(self, IM_REFRESH);
  return 0;
}
ObjWord cr_refresh(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  CRomanIM* r = cr_of(self);
  // A pending letter must survive the refresh: deriving the state from the count would turn it
  // into CR_TEXT, and the next tap would insert a letter instead of changing this one.
  if (r->state != CR_PENDING) r->state = text_count(self) > 0 ? CR_TEXT : CR_EMPTY;
  if (r->softkeys) Object_Send1(r->softkeys, EH_SET_STATE, r->state);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}
// Letters go straight into the text, without a composition line: the first press inserts the key's
// first character and further presses replace it until timer 6, another key or a scroll ends the
// run.
ObjWord cr_keypad(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  CRomanIM* r = cr_of(self);
  const std::uint16_t key = im_key_of(a);
  if (key == IM_KEY_HASH) {
    if (c == IM_KEY_DOWN) {
      // The pending letter is finished before timer 6 is taken over for the long press; otherwise
      // its expiry would be read as belonging to the wrong key.
      cr_end_pending(self);
      r->hash_down = true;
      r->hash_held = false;
      im_post(self, CI_EV_TIMER6_START);
    } else if (c == IM_KEY_UP && r->hash_down) {
      r->hash_down = false;
      im_post(self, CI_EV_TIMER6_STOP);
      if (!r->hash_held) {
        r->mode_change = IM_EV_NEXT_MODE;
        if (r->mode_timer) ComMgr_TimerStart(r->mode_timer, 1);
      }
    }
    return 1;
  }
  if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B) {
    if (c != IM_KEY_DOWN) return 1;
    if (r->state == CR_PENDING) cr_end_pending(self);
    if (r->state == CR_TEXT) Object_Send2(self, IM_MOVE, key == IM_KEY_SCROLL_A ? IM_MOVE_BACK : IM_MOVE_FORWARD, 1);
    return 1;
  }
  if (!is_digit_key(key)) return 0;
  if (c != IM_KEY_DOWN) return 1;
  im_post(self, CI_EV_TIMER6_STOP);
  if (r->state == CR_PENDING && key == r->key) {
    std::size_t n = 0;
    while (n < ROMAN_KEY_CHARS && r->chars[n]) ++n;
    if (n > 1) {
      // With three characters on the key, taps runs 0, 1, 2 and then 0 again. A key with a single
      // character changes nothing but still restarts the timer below.
      r->taps = static_cast<std::uint8_t>((r->taps + 1) % n);
      Object_Send2(self, IM_EDIT_CHAR, IM_OP_REPLACE, r->chars[r->taps]);
    }
  } else {
    cr_end_pending(self);
    std::array<Ucs2Char, ROMAN_KEY_CHARS + 1> latin{};
    // The characters are fetched once per run and kept in chars, so the taps that follow cycle
    // through the same set. The flag that depends on the variant is true for variant 0.
    const std::size_t n = roman_key_chars(kRomanKeyTable.data(), kRomanKeyTable.size(), key, r->im.variant == 0, &latin);
    r->chars.fill(0);
    std::copy_n(latin.begin(), n, r->chars.begin());
    // A key without characters types nothing.
    if (n == 0) return 1;
    r->key = key;
    r->taps = 0;
    Object_Send2(self, IM_EDIT_CHAR, IM_OP_INSERT, r->chars[0]);
    // Set after the insert, so it holds even if the edit causes a refresh that sets CR_TEXT in
    // between.
    r->state = CR_PENDING;
  }
  im_post(self, CI_EV_TIMER6_START);
  return 1;
}
ObjWord cr_timer_body(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  CRomanIM* r = cr_of(self);
  if (a == 6) {
    if (r->hash_down) {
      r->hash_held = true;
      r->mode_change = IM_EV_SELECT_MODE;
      if (r->mode_timer) ComMgr_TimerStart(r->mode_timer, 1);
    } else {
      // The refresh follows the end of the run because cr_draw leaves out the caret while a letter
      // is pending; the redraw brings it back.
      cr_end_pending(self);
      Object_Send0(self, IM_REFRESH);
    }
  } else if (a == 7 && r->clear_held) {
    r->state = CR_EMPTY;
    Object_Send2(self, IM_EDIT_CHAR, IM_OP_CLEAR, 0);
  }
  return 0;
}
ObjWord cr_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return mode_change_expired(self, cr_of(self), a);
}
ObjWord cr_softkey_body(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  CRomanIM* r = cr_of(self);
  if (key != IM_KEY_SOFT_RIGHT) return 0;
  if (phase == IM_KEY_DOWN) {
    im_post(self, IM_EV_TIMER7_START);
    r->clear_held = true;
    // Ending the run first turns CR_PENDING into CR_TEXT, so the delete below also takes a letter
    // that was still being tapped.
    if (r->state == CR_PENDING) cr_end_pending(self);
    if (r->state == CR_TEXT) Object_Send2(self, IM_EDIT_CHAR, IM_OP_DELETE, 0);
  } else if (phase == IM_KEY_UP) {
    if (r->clear_held) im_post(self, IM_EV_TIMER7_STOP);
    r->clear_held = false;
  }
  return 0;
}
ObjWord cr_reset_keys(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  cr_end_pending(self);
  return 0;
}
ObjWord cr_draw(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  CRomanIM* r = cr_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  if (!rect || rect_empty(*rect) || !r->im.editor) return a;
  if (!r->view) {
    first_draw_builds(self, &r->view, *rect, r->im.editor);
    return a;
  }
  if (label_in_place(self, soft_text(self, 0x3020), soft_text(self, 0x3021), true)) return a;
  if (EditController* c = r->view) {
    c->ops->update(c, 0);
    c->ops->draw_text(c, rect->x, rect->y, rect->h);
    if (r->state != CR_PENDING) im_caret_bars(c, kImBarCaret, *im_paint_area(a, b));
  }
  return a;
}

ObjWord crk_key(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return cr_keypad(handler_owner(h), id, a, b, c); }
ObjWord crk_timer(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return cr_timer_body(handler_owner(h), id, a, b, c); }
ObjWord crsk_key(Object* h, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) { return cr_softkey_body(handler_owner(h), id, a, b, c); }
// Only CR_EMPTY counts as empty, so the clear button is already there while the first letter is
// still pending.
ObjWord crsk_state(Object* h, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  clear_button_follows(handler_owner(h), a == CR_EMPTY, cr_of(handler_owner(h))->clear_held);
  return 0;
}
constexpr MessageMapEntry kCRomanKeypadMap[] = {{EH_KEY, crk_key}, {EH_TIMER, crk_timer}, {0, nullptr}};
constexpr MessageMapEntry kCRomanRollerMap[] = {{EH_KEY, crk_key}, {0, nullptr}};
constexpr MessageMapEntry kCRomanSoftMap[] = {{EH_KEY, crsk_key}, {EH_TIMER, crk_timer}, {EH_SET_STATE, crsk_state}, {0, nullptr}};

constexpr MessageMapEntry kCRomanMap[] = {
    {OBJ_INIT, cr_init},       {OBJ_DISPOSE, cr_dispose},     {IM_START, cr_start},     {IM_REFRESH, cr_refresh},
    {WIDGET_KEY, to_handlers_key<CRomanIM>}, {TIMER_EXPIRED, cr_expired},
    {IM_SOFTKEY, to_handlers_softkey<CRomanIM>}, {IM_TIMER, to_handlers_timer<CRomanIM>},
    {IM_CREATE_HANDLERS, create_handlers<CRomanIM, &CRKEventHandler_Class, &CRREventHandler_Class, &CRomanSKEH_Class>},
    {IM_DELETE_HANDLERS, delete_handlers<CRomanIM>}, {CR_RESET_KEYS, cr_reset_keys}, {WIDGET_DRAW, cr_draw}, {0, nullptr},
};

}  // namespace

// Returns null for a key beyond the tables and for one without symbols; symbol_count takes both as
// 0. The one bound serves the three tables because they have the same 13 rows. Strokes ignore the
// variant.
const char16_t* ci_key_symbols(bool stroke, std::uint32_t variant, std::uint16_t key) {
  if (key >= kLetters.size()) return nullptr;
  if (stroke) return kStrokes[key];
  return variant == 1 ? kBopomofo[key] : kLetters[key];
}

const WidgetClass PinyinEditor_Class = {
    {&PinyinEditor_Class.base, &CoreWidget_Class.base, kEditorMap, 10, sizeof(PinyinEditor), "PinyinEditor"}, nullptr};
const WidgetClass PinyinIM_Class = {
    {&PinyinIM_Class.base, &AbstrIM_Class.base, kPinyinMap, 20, sizeof(ChineseIM), "PinyinIM"}, nullptr};
// Uses the same ChineseIM struct as PinyinIM. What differs is the message map and this
// descriptor's address, from which ci_init sets the stroke flag that the shared routines branch
// on.
const WidgetClass StrokeIM_Class = {
    {&StrokeIM_Class.base, &AbstrIM_Class.base, kStrokeMap, 18, sizeof(ChineseIM), "StrokeIM"}, nullptr};
const WidgetClass CRomanIM_Class = {
    {&CRomanIM_Class.base, &AbstrIM_Class.base, kCRomanMap, 12, sizeof(CRomanIM), "CRomanIM"}, nullptr};
const WidgetClass CNumericIM_Class = {
    {&CNumericIM_Class.base, &AbstrIM_Class.base, kNumericMap, 11, sizeof(CNumericIM), "CNumericIM"}, nullptr};

// Handlers add no fields, so they have the size of the plain EventHandler. The count leaves out
// the closing null entry: 2 for kPinyinKeypadMap, 3 for kPinyinSoftMap.
#define CI_HANDLER_CLASS(name, map, count) \
  const ClassDescriptor name##_Class = {&name##_Class, &EventHandler_Class, map, count, sizeof(EventHandler), #name}
CI_HANDLER_CLASS(PKEventHandler, kPinyinKeypadMap, 2);
// The stroke handlers reuse the pinyin maps, since the routines behind them look at the owner's
// stroke flag.
CI_HANDLER_CLASS(SKEventHandler, kPinyinKeypadMap, 2);
CI_HANDLER_CLASS(CRKEventHandler, kCRomanKeypadMap, 2);
CI_HANDLER_CLASS(CNKEventHandler, kCNumericKeypadMap, 1);
CI_HANDLER_CLASS(PREventHandler, kPinyinRollerMap, 1);
CI_HANDLER_CLASS(SREventHandler, kPinyinRollerMap, 1);
CI_HANDLER_CLASS(CRREventHandler, kCRomanRollerMap, 1);
CI_HANDLER_CLASS(CNREventHandler, kCNumericRollerMap, 1);
CI_HANDLER_CLASS(PinyinSKEH, kPinyinSoftMap, 3);
CI_HANDLER_CLASS(StrokeSKEH, kPinyinSoftMap, 3);
CI_HANDLER_CLASS(CRomanSKEH, kCRomanSoftMap, 3);
CI_HANDLER_CLASS(CNumericSKEH, kCNumericSoftMap, 3);
#undef CI_HANDLER_CLASS
