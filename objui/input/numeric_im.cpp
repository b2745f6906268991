#include "objui/input/numeric_im.h"

#include "objui/edit/ve_widget.h"
#include "objui/input/im_engine.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/text/text_buffer.h"
#include "objui/widgets/key_widgets.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_timer.h"

namespace {

constexpr NumericKeyTable make_table(const char16_t* star, const char16_t* hash) {
  NumericKeyTable t{};
  std::size_t n = 0;
  constexpr const char16_t* kDigits[] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};
  for (std::uint16_t k = 1; k <= IM_KEY_0; ++k) t[n++] = {k, kDigits[k - 1]};
  t[n++] = {IM_KEY_STAR, star};
  if (hash) t[n++] = {IM_KEY_HASH, hash};
  return t;
}

const NumericKeyRow* row_of(const NumericKeyTable* t, std::uint16_t key) {
  if (!t) return nullptr;
  for (const NumericKeyRow& r : *t) {
    if (r.key == 0) break;
    if (r.key == key) return &r;
  }
  return nullptr;
}

std::size_t length(const char16_t* s) {
  std::size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

Object* owner_of(Object* h) { return obj_cast<EventHandler>(h)->owner; }
void post(Object* h, std::uint16_t code) { im_post(owner_of(h), code); }
void edit(Object* h, ObjWord op, char16_t c) { Object_Send2(owner_of(h), IM_EDIT_CHAR, op, c); }

// --- the standard key handler ----------------------------------------------------------------

StdNumericEH* std_of(Object* o) { return obj_cast<StdNumericEH>(o); }

ObjWord std_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&StdNumericEH_Class, self, id, a, b, c);
  StdNumericEH* h = std_of(self);
  h->row = h->taps = 0;
  h->last_key = 0;
  h->released = 1;
  h->last_char = 0;
  h->timer_running = 0;
  h->single = 0;
  h->table = word_ptr<const NumericKeyTable>(c);
  h->entry = 0;
  h->flags = 0;
  h->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  return obj_word(self);
}

ObjWord handler_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c, std::uint16_t* timer,
                        const ClassDescriptor* cls) {
  if (*timer) ComMgr_TimerDelete(*timer);
  *timer = 0;
  return Object_SendSuper(cls, self, id, a, b, c);
}
ObjWord std_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return handler_dispose(self, id, a, b, c, &std_of(self)->timer, &StdNumericEH_Class);
}

ObjWord std_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord phase) {
  StdNumericEH* h = std_of(self);
  const std::uint16_t key = im_key_of(a);
  const NumericKeyRow* row = row_of(h->table, key);
  if (!row) return 0;  // keys without a row produce nothing
  const std::size_t n = length(row->chars);
  if (phase == IM_KEY_UP) {
    h->released = 1;
    if (key == IM_KEY_HASH && h->last_key == IM_KEY_HASH && h->timer_running) {
      post(self, NUMERIC_EV_TIMER6_STOP);
      h->timer_running = 0;
      h->entry = 1;
      Object_Send1(owner_of(self), IM_SET_STATE, NUMERIC_DIGITS);
    }
    return 0;
  }
  if (phase != IM_KEY_DOWN || n == 0) return 0;
  if (h->timer_running) {
    post(self, NUMERIC_EV_TIMER6_STOP);
    h->timer_running = 0;
  }
  auto start_timer = [&] {
    post(self, NUMERIC_EV_TIMER6_START);
    h->timer_running = 1;
  };
  if (h->entry == 3 && key == h->last_key) {
    h->taps = static_cast<std::uint8_t>((h->taps + 1) % n);
    h->last_char = row->chars[h->taps];
    edit(self, IM_OP_REPLACE, row->chars[h->taps]);
    start_timer();
  } else if (h->entry == 3) {
    h->taps = 0;
    h->last_char = row->chars[0];
    edit(self, IM_OP_INSERT, row->chars[0]);
    if (n == 1) {
      h->entry = 1;
      Object_Send1(owner_of(self), IM_SET_STATE, NUMERIC_DIGITS);
    } else {
      start_timer();
    }
  } else {
    h->taps = 0;
    h->last_char = row->chars[0];
    if (key == IM_KEY_HASH) start_timer();
    if (n > 1) {
      Object_Send1(owner_of(self), IM_SET_STATE, NUMERIC_PENDING);
      h->entry = 3;
      start_timer();
    }
    edit(self, IM_OP_INSERT, row->chars[0]);
  }
  h->single = n == 1;
  h->last_key = key;
  h->released = 0;
  return 0;
}

ObjWord std_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  StdNumericEH* h = std_of(self);
  if (a != 6 || !h->timer_running) return 0;
  h->timer_running = 0;
  if (h->last_key == IM_KEY_HASH) {
    // Holding '#' moves on to the next mode, from a timer of the handler's own.
    if (h->timer) ComMgr_TimerStart(h->timer, 1);
    return 0;
  }
  h->entry = 1;
  Object_Send1(owner_of(self), IM_SET_STATE, NUMERIC_DIGITS);
  return 0;
}

ObjWord std_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (a != std_of(self)->timer) return 0;
  im_post(owner_of(self), IM_EV_NEXT_MODE);  // last: the method and this handler are gone afterwards
  return 0;
}

ObjWord std_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  std_of(self)->flags = static_cast<std::uint32_t>(a);
  return 0;
}

constexpr MessageMapEntry kStdMap[] = {{OBJ_INIT, std_init},         {OBJ_DISPOSE, std_dispose},
                                       {EH_KEY, std_key},            {EH_TIMER, std_timer},
                                       {EH_SET_STATE, std_set_state}, {TIMER_EXPIRED, std_expired},
                                       {0, nullptr}};

// --- the plain key handler -------------------------------------------------------------------

PlainNumericEH* plain_of(Object* o) { return obj_cast<PlainNumericEH>(o); }

ObjWord plain_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&PlainNumericEH_Class, self, id, a, b, c);
  PlainNumericEH* h = plain_of(self);
  h->key = 0;
  h->table = word_ptr<const NumericKeyTable>(c);
  Object* im = owner_of(self);
  h->state = im ? static_cast<std::uint32_t>(Object_Send0(im, TNIM_GET_STATE)) : 0;
  h->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, self);
  h->timer_running = 0;
  return obj_word(self);
}
ObjWord plain_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return handler_dispose(self, id, a, b, c, &plain_of(self)->timer, &PlainNumericEH_Class);
}

ObjWord plain_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord phase) {
  PlainNumericEH* h = plain_of(self);
  const std::uint16_t key = im_key_of(a);
  const NumericKeyRow* row = row_of(h->table, key);
  if (!row) return 0;
  if (phase == IM_KEY_UP) {
    if (key == IM_KEY_HASH && h->timer_running) {
      post(self, NUMERIC_EV_TIMER6_STOP);
      h->timer_running = 0;
    }
    return 0;
  }
  if (phase != IM_KEY_DOWN || length(row->chars) == 0) return 0;
  h->key = key;
  if (key == IM_KEY_HASH) {
    post(self, NUMERIC_EV_TIMER6_START);
    h->timer_running = 1;
  }
  if (h->state == NUMERIC_EMPTY) Object_Send1(owner_of(self), IM_SET_STATE, NUMERIC_PENDING);
  edit(self, IM_OP_INSERT, row->chars[0]);
  return 0;
}

ObjWord plain_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PlainNumericEH* h = plain_of(self);
  if (a != 6 || !h->timer_running) return 0;
  h->timer_running = 0;
  if (h->timer) ComMgr_TimerStart(h->timer, 1);
  return 0;
}

ObjWord plain_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (a != plain_of(self)->timer) return 0;
  Object* im = owner_of(self);
  Object_Send0(im, TNIM_POST_MODE);
  im_post(im, IM_EV_NEXT_MODE);  // last: the method and this handler are gone afterwards
  return 0;
}

ObjWord plain_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  plain_of(self)->state = static_cast<std::uint32_t>(a);
  return 0;
}

constexpr MessageMapEntry kPlainMap[] = {{OBJ_INIT, plain_init},         {OBJ_DISPOSE, plain_dispose},
                                         {EH_KEY, plain_key},            {EH_TIMER, plain_timer},
                                         {EH_SET_STATE, plain_set_state}, {TIMER_EXPIRED, plain_expired},
                                         {0, nullptr}};

// --- the clear soft key and the roller --------------------------------------------------------

constexpr std::uint8_t kClearButton = 4;
// Labels by text id, drawn through the text table's own references (a reference built here
// would be read as text).
constexpr std::uint16_t kTextClearId = 1480;

PlainNumericSKEH* sk_of(Object* o) { return obj_cast<PlainNumericSKEH>(o); }

ObjWord sk_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&PlainNumericSKEH_Class, self, id, a, b, c);
  sk_of(self)->present = 1;
  sk_of(self)->held = 0;
  return obj_word(self);
}

ObjWord sk_key(Object* self, std::uint32_t, ObjWord key, ObjWord phase, ObjWord) {
  PlainNumericSKEH* s = sk_of(self);
  if (key != IM_KEY_SOFT_RIGHT) return 0;
  if (phase == IM_KEY_DOWN) {
    post(self, IM_EV_TIMER7_START);
    s->held = 1;
    edit(self, IM_OP_DELETE, 0);
  } else if (phase == IM_KEY_UP) {
    post(self, IM_EV_TIMER7_STOP);
    s->held = 0;
  }
  return 0;
}

ObjWord sk_timer(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PlainNumericSKEH* s = sk_of(self);
  if (a != 7 || !s->held) return 0;
  s->held = 0;
  edit(self, IM_OP_CLEAR, 0);
  return 0;
}

ObjWord sk_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PlainNumericSKEH* s = sk_of(self);
  Object* im = owner_of(self);
  Object* panel = as_widget(im)->container;
  const std::uint32_t present = a ? 1 : 0;
  if (s->present && !present) {
    post(self, NUMERIC_EV_BUTTON_HIDDEN);
    if (s->held) {
      post(self, IM_EV_TIMER7_STOP);
      s->held = 0;
    }
    if (panel && panel_child(panel, kClearButton)) Object_Send1(panel, PANEL_REMOVE_WIDGET, kClearButton);
  } else if (present && panel && !panel_child(panel, kClearButton)) {
    post(self, NUMERIC_EV_BUTTON_SHOWN);
    const ScreenRecord r = softbutton_record(kClearButton, 0x0E, text_ref(kTextClearId), IM_KEY_SOFT_RIGHT, nullptr);
    Object_Send(panel, PANEL_ADD_WIDGET, 0, obj_word(&r), 0);
  }
  s->present = present;
  return 0;
}

constexpr MessageMapEntry kSoftkeyMap[] = {
    {OBJ_INIT, sk_init}, {EH_KEY, sk_key}, {EH_TIMER, sk_timer}, {EH_SET_STATE, sk_set_state}, {0, nullptr}};

ObjWord roller_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord phase) {
  if (phase != IM_KEY_DOWN) return 0;
  const std::uint16_t key = im_key_of(a);
  if (key == IM_KEY_SCROLL_A) Object_Send2(owner_of(self), IM_MOVE, IM_MOVE_BACK, 1);
  if (key == IM_KEY_SCROLL_B) Object_Send2(owner_of(self), IM_MOVE, IM_MOVE_FORWARD, 1);
  return 0;
}
constexpr MessageMapEntry kRollerMap[] = {{EH_KEY, roller_key}, {0, nullptr}};

// --- the two methods --------------------------------------------------------------------------

NumericIM* self_of(Object* o) { return obj_cast<NumericIM>(o); }
bool is_pure(Object* self) { return object_is_kind_of(self, &PureNumericIM_Class.base); }
const ClassDescriptor* cls_of(Object* self) { return is_pure(self) ? &PureNumericIM_Class.base : &TextNumericIM_Class.base; }

// The text shown on the soft key beside a number.
struct InlineText {
  std::uint8_t tag[2];
  Ucs2Char text[4];
};
constexpr InlineText kNumericAlternative{{4, 255}, {u'1', u'2', u'3', 0}};

Object* editor_panel(Object* im) {
  Object* mode_panel = as_widget(im)->container;
  return mode_panel ? as_widget(mode_panel)->container : nullptr;
}
ObjWord editor_property(Object* im, std::uint16_t id) {
  Object* p = editor_panel(im);
  return p ? widget_property(p, id) : PROP_ABSENT;
}
std::uint16_t count_of(Object* self) {
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  return count;
}

const NumericKeyTable* pure_table(std::uint32_t variant) {
  switch (variant) {
    case 5: return &kNumericPhoneShort;
    case 6: return &kNumericPlain;
    case 7: return &kNumericDecimal;
    default: return &kNumericPhone;
  }
}

ObjWord n_create_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  NumericIM* n = self_of(self);
  const std::uint32_t v = n->im.variant;
  n->keypad = n->softkeys = n->roller = nullptr;
  if (is_pure(self)) {
    n->keypad = Object_New(&StdNumericEH_Class, nullptr, obj_word(self), obj_word(pure_table(v)));
  } else {
    if (v == 1 || v == 2 || v == 9)
      n->keypad = Object_New(&StdNumericEH_Class, nullptr, obj_word(self), obj_word(&kNumericPhone));
    else if (v == 3)
      n->keypad = Object_New(&StdNumericEH_Class, nullptr, obj_word(self), obj_word(&kNumericSigned));
    else if (v == 8)
      n->keypad = Object_New(&PlainNumericEH_Class, nullptr, obj_word(self), obj_word(&kNumericPlain));
    n->roller = Object_New(&PlainNumericRollerEH_Class, nullptr, obj_word(self), 0);
  }
  n->softkeys = Object_New(&PlainNumericSKEH_Class, nullptr, obj_word(self), 0);
  return 0;
}

ObjWord n_delete_handlers(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  NumericIM* n = self_of(self);
  for (Object** o : {&n->keypad, &n->softkeys, &n->roller}) {
    if (*o) Object_Delete(*o);
    *o = nullptr;
  }
  return 0;
}

ObjWord n_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  NumericIM* n = self_of(self);
  n->view = n->small_view = nullptr;
  n->small_shown = 0;
  n->large_lines = 0;
  n->keypad = n->softkeys = n->roller = nullptr;
  n->state = NUMERIC_EMPTY;  // the plain handler reads it during creation
  Object_SendSuper(cls_of(self), self, id, a, b, c);
  n->soft1 = n->soft2 = 0;
  n->two_line_ok = 0;
  n->indicator_shown = 0;
  n->cursor_shown = 0;
  n->caret = 1;
  n->font_code = 0;
  return obj_word(self);
}

ObjWord n_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  NumericIM* n = self_of(self);
  if (n->indicator_shown) im_mode_indicator_remove(self);
  if (!is_pure(self) || n->im.variant != 0) im_second_indicator_remove(self);
  edit_engine_delete(n->view);
  edit_engine_delete(n->small_view);
  n->view = n->small_view = nullptr;
  return Object_SendSuper(cls_of(self), self, id, a, b, c);
}

void make_view(Object* self, const ByteRect& rect);

// The Latin two-line update: a text of more than one line switches the layout selector to its
// two-line variant and the label to text 2, one line back.
void two_line_update(Object* self) {
  NumericIM* n = self_of(self);
  if (!n->two_line_ok || !n->view) return;
  const bool two = (n->view->ops->update(n->view, is_pure(self) ? 0x1000 : 0) & 0xFFFF) > 1;
  if (two == (n->im.two_line != 0)) return;
  im_two_line_switch(self, two);
  im_softkey_label(self, two ? 3 : 2, n->soft1, n->soft2);
}

// The lines the whole text needs in a view: the view's own line breaker run from the text's
// start, the view put back where it stood.
int lines_needed(EditController* c) {
  TextView* v = c->view;
  const std::uint16_t at = v->ops->position(v);
  LineEntry line{};
  LineEntry next{};
  line.state = LINE_PENDING;
  int n = 0;
  while (n < 255) {
    const std::uint32_t r = v->ops->break_line(v, &line, &next, c->model->line_width);
    ++n;
    if (r == BREAK_TEXT_END || next.state == LINE_END || next.start <= line.start) break;
    line = LineEntry{};
    line.start = next.start;
    line.state = LINE_PENDING;
  }
  v->ops->go_to(v, at);
  return n;
}

// The number field falls back to the small view while the large one cannot hold the number.
void view_update(Object* self) {
  NumericIM* n = self_of(self);
  if (!is_pure(self) || !n->view || !n->small_view) return;
  n->view->ops->update(n->view, 0x1000);
  const std::uint8_t small = lines_needed(n->view) > n->large_lines ? 1 : 0;
  if (small == n->small_shown) return;
  n->small_shown = small;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
}

void after_change(Object* self) {
  view_update(self);
  two_line_update(self);
}

ObjWord n_start(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(cls_of(self), self, id, a, b, c);  // binds the edit widget
  NumericIM* n = self_of(self);
  Object* ve = as_im(self)->editor;
  if (ve && widget_property(self, 0xC043) == 1) Object_Send1(ve, VE_CURSOR, 13);
  if (ve && is_pure(self) && editor_property(self, 0xC044) == 1) Object_Send1(ve, VE_MODE, 5);
  if (!is_pure(self) || n->im.variant != 0) im_second_indicator(self, false);
  im_mode_indicator(self, 15, n->indicator_shown != 0);
  n->indicator_shown = 1;
  const ObjWord two_line = editor_property(self, 0xC03B);
  n->two_line_ok = two_line == PROP_ABSENT ? 0 : two_line;
  const ObjWord s1 = editor_property(self, 0x3020);
  n->soft1 = s1 == PROP_ABSENT ? 0 : s1;
  n->two_line_ok = im_width_rule(n->two_line_ok, n->soft1, false);
  im_softkey_label(self, 1, n->soft1, 0);
  const ObjWord font = editor_property(self, 0xC03A);
  n->font_code = font == PROP_ABSENT ? 0 : static_cast<std::uint8_t>(font);
  // The view's lines and width come from the zone the mode's layout gives the method.
  ByteRect zone{};
  bool two_line_row = false;
  if (!n->view && n->im.editor && im_zone_row(self, &zone, &two_line_row)) {
    make_view(self, zone);
    n->im.two_line = two_line_row ? 1 : 0;
    if (two_line_row) n->two_line_ok = 0;
  }
  after_change(self);
  Object_Send0(self, IM_REFRESH);
  return 0;
}

ObjWord n_refresh(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  NumericIM* n = self_of(self);
  const ObjWord present = count_of(self) > 0 ? 1 : 0;
  for (Object* h : {n->keypad, n->softkeys, n->roller})
    if (h) Object_Send1(h, EH_SET_STATE, present);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

ObjWord n_key(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  NumericIM* n = self_of(self);
  const std::uint16_t key = im_key_of(a);
  if (!is_pure(self)) {
    if (key >= 1 && key <= IM_KEY_STAR) {
      if (n->keypad) Object_Send(n->keypad, EH_KEY, a, b, c);
      if (c == IM_KEY_DOWN) after_change(self);
      return 1;
    }
    if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B || key == 33) {
      if (n->roller) Object_Send(n->roller, EH_KEY, a, b, c);
      return 1;
    }
    return 0;
  }
  if ((key >= 1 && key <= IM_KEY_0) || key == IM_KEY_STAR || key == IM_KEY_HASH) {
    if (n->keypad) Object_Send(n->keypad, EH_KEY, a, b, c);
    if (c == IM_KEY_DOWN && key != IM_KEY_HASH) after_change(self);
    if (c == IM_KEY_UP && n->cursor_shown) {
      im_post(self, IM_EV_TIMER8_STOP);
      im_post(self, IM_EV_TIMER8_START);
    }
    return 1;
  }
  if (key == IM_KEY_SCROLL_A || key == IM_KEY_SCROLL_B) {
    if (c == IM_KEY_DOWN) {
      if (n->cursor_shown && n->state != NUMERIC_PENDING) im_post(self, IM_EV_TIMER8_STOP);
      n->cursor_shown = 1;
      // The cursor stays shown for 30 s after the last scroll key.
      im_post(self, IM_EV_TIMER8_START);
      Object_Send2(self, IM_MOVE, key == IM_KEY_SCROLL_A ? IM_MOVE_BACK : IM_MOVE_FORWARD, 1);
    } else if (c == IM_KEY_UP && n->cursor_shown) {
      im_post(self, IM_EV_TIMER8_STOP);
      im_post(self, IM_EV_TIMER8_START);
    }
    return 1;
  }
  if (key == 33) {
    if (c == IM_KEY_UP) {
      im_post(self, IM_EV_TIMER8_STOP);
      im_post(self, IM_EV_TIMER8_START);
    }
    return 1;
  }
  return 0;
}

ObjWord n_timer(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  NumericIM* n = self_of(self);
  if (a == 6 && n->keypad) Object_Send2(n->keypad, EH_TIMER, a, b);
  if (a == 7 && n->softkeys) Object_Send2(n->softkeys, EH_TIMER, a, b);
  if (a == 8) {
    if (is_pure(self)) {
      Object_Send2(self, IM_MOVE, IM_MOVE_END, 0);
      n->cursor_shown = 0;
    } else if (n->roller) {
      Object_Send2(n->roller, EH_TIMER, a, b);
    }
  }
  after_change(self);
  return 0;
}

ObjWord n_softkey(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (Object* s = self_of(self)->softkeys) Object_Send2(s, EH_KEY, a, b);
  after_change(self);
  return 0;
}

ObjWord n_set_state(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  NumericIM* n = self_of(self);
  n->state = static_cast<std::uint32_t>(a);
  const std::uint32_t v = n->im.variant;
  if (!is_pure(self)) {
    if (n->state == NUMERIC_PENDING && (v == 2 || v == 3)) n->caret = 0;
    if (n->state == NUMERIC_DIGITS) n->caret = 1;
  }
  return 0;
}

ObjWord n_set_editor(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(cls_of(self), self, id, a, b, c);
  if (is_pure(self)) {
    Object_Send1(self, IM_SET_STATE, count_of(self) > 0 ? NUMERIC_DIGITS : NUMERIC_EMPTY);
    Object_Send0(self, IM_REFRESH);
  }
  return 0;
}

ObjWord n_set_text(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  NumericIM* n = self_of(self);
  Object_SendSuper(cls_of(self), self, id, a, b, c);
  const auto* t = word_ptr<const Ucs2Char>(a);
  const bool some = t && t[0];
  if (is_pure(self))
    Object_Send1(self, IM_SET_STATE, some ? NUMERIC_DIGITS : NUMERIC_EMPTY);
  else if (n->state == NUMERIC_EMPTY && some)
    Object_Send1(self, IM_SET_STATE, NUMERIC_DIGITS);
  Object_Send0(self, IM_REFRESH);
  after_change(self);
  return 0;
}

ObjWord n_clear_text(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(cls_of(self), self, id, a, b, c);
  Object_Send1(self, IM_SET_STATE, NUMERIC_EMPTY);
  Object_Send0(self, IM_REFRESH);
  after_change(self);
  return 0;
}

ObjWord n_softkey_texts(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  NumericIM* n = self_of(self);
  n->soft1 = a;
  n->soft2 = is_pure(self) ? obj_word(kNumericAlternative.tag) : b;
  const ObjWord two_line = editor_property(self, 0xC03B);
  n->two_line_ok = im_width_rule(two_line == PROP_ABSENT ? 0 : static_cast<std::uint32_t>(two_line), n->soft1, false);
  two_line_update(self);
  im_softkey_label(self, n->im.two_line ? 3 : 2, n->soft1, n->soft2);
  return 0;
}

// A full number field with overwrite on (0xC044) drops its first digit and takes the new one
// at the cursor.
ObjWord n_edit_char(Object* self, std::uint32_t id, ObjWord op, ObjWord ch, ObjWord c) {
  Object* ve = as_im(self)->editor;
  if (!is_pure(self) || op != IM_OP_INSERT || !ve) return Object_SendSuper(cls_of(self), self, id, op, ch, c);
  if (editor_property(self, 0xC044) == 1) Object_Send1(ve, VE_MODE, 5);
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  if (count != max || max == 0 || Object_Send1(ve, VE_MODE, 7) != 5)
    return Object_SendSuper(cls_of(self), self, id, op, ch, c);
  auto character = static_cast<std::uint16_t>(ch);
  Object_Send1(ve, VE_MODE, 8);
  Object_Send1(ve, VE_MARK, 16);
  Object_Send1(ve, VE_CURSOR, 8);
  Object_Send2(ve, VE_CURSOR, 7, 1);
  Object_Send2(ve, VE_EDIT, 3, 0);
  Object_Send1(ve, VE_CURSOR, 15);
  Object_Send1(ve, VE_MARK, 17);
  const ObjWord status = Object_Send2(ve, VE_EDIT, 0, obj_word(&character)) & 0xFFFF;
  Object_Send1(ve, VE_MODE, 9);
  Object_Send0(self, IM_NOTIFY_COUNT);
  Object_Send0(self, IM_REFRESH);
  return status;
}

ObjWord n_post_event(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const std::uint32_t v = self_of(self)->im.variant;
  // Holding '#' typed a '#' first: it goes before the mode changes.
  if (!is_pure(self) && a == IM_EV_NEXT_MODE && (v == 0 || v == 1 || v == 2 || v == 9))
    Object_Send2(self, IM_EDIT_CHAR, IM_OP_DELETE, 0);
  return Object_SendSuper(cls_of(self), self, id, a, b, c);
}

ObjWord n_get_state(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return self_of(self)->state; }
ObjWord n_post_mode(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  im_post(self, NUMERIC_EVENT_MODE, self_of(self)->im.variant);
  return 0;
}

// The view, made at the first draw: the number field's lines are counted from the bottom and
// drawn right-aligned; the digit mode draws like the Latin method, masked for variant 8.
void make_view(Object* self, const ByteRect& rect) {
  NumericIM* n = self_of(self);
  const bool pure = is_pure(self);
  const std::uint32_t v = n->im.variant;
  std::uint8_t code = n->font_code;
  if (v == 9 && (ui_word(UI_WORD_LANGUAGE) == 22 || ui_word(UI_WORD_LANGUAGE) == 23)) code = 1;
  const char* name = code == 1 ? "large" : code == 2 ? "medium" : code == 3 ? "number" : "small";
  const FontRecord* font = nullptr;
  scr_font_find(name, "bold", &font);
  if (!font) return;
  const std::uint8_t gap = pure ? (v == 0 && code == 1 ? 0 : 1) : 2;
  GlyphInfo g{};
  scr_glyph_find(font, &g, u' ');
  const int line = g.height + gap;
  const int rows = line > 0 ? (rect.h + gap) / line : 1;
  const ImEngineSize size{static_cast<std::uint8_t>(rows < 1 ? 1 : rows), rect.w, {rect.x, rect.y, rect.w, rect.h}};
  const ImEngineFactory f = pure ? IM_ENGINE_BOTTOM_UP : v == 8 ? IM_ENGINE_MASKED : IM_ENGINE_PLAIN;
  TextBuffer* text = obj_cast<VEWidget>(n->im.editor)->buffer;
  n->view = im_engine_new(f, font, gap, text, size, pure ? 6 : 8);
  if (!pure || !n->view) return;
  n->large_lines = size.rows;
  // The small view: the small bold face over the same zone.
  const FontRecord* small = nullptr;
  scr_font_find("small", "bold", &small);
  if (!small) return;
  const std::uint8_t small_gap = v == 0 ? 2 : 1;
  scr_glyph_find(small, &g, u' ');
  const int small_line = g.height + small_gap;
  const int small_rows = small_line > 0 ? (rect.h + small_gap) / small_line : 1;
  const ImEngineSize small_size{static_cast<std::uint8_t>(small_rows < 1 ? 1 : small_rows), rect.w, size.rect};
  n->small_view = im_engine_new(IM_ENGINE_BOTTOM_UP, small, small_gap, text, small_size, 10);
}

ObjWord n_draw(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  NumericIM* n = self_of(self);
  const auto* rect = word_ptr<const ByteRect>(a);
  if (!rect || rect_empty(*rect) || !n->im.editor) return a;
  const bool pure = is_pure(self);
  if (!n->view) {
    make_view(self, *rect);
    view_update(self);
  }
  EditController* c = n->small_shown && n->small_view ? n->small_view : n->view;
  if (!c) return a;
  c->ops->update(c, pure && c == n->view ? 0x1000 : 0);
  // An empty number field lays its (caret's) line out against the client rectangle's bottom.
  const bool empty_window = pure && c == n->view && count_of(self) == 0;
  if (empty_window) c->ops->set_window(c, rect->h);
  c->ops->draw_text(c, rect->x, rect->y, rect->h);
  if (empty_window) c->ops->set_window(c, 0);
  const bool caret = pure ? n->cursor_shown && n->state != NUMERIC_PENDING : n->caret != 0;
  if (caret) im_caret_bars(c, kImBarCaret, *im_paint_area(a, b));
  return a;
}

#define NUMERIC_MAP(name, get_state, post_mode)                                                               \
  constexpr MessageMapEntry name[] = {                                                                        \
      {OBJ_INIT, n_init},           {OBJ_DISPOSE, n_dispose},           {IM_CREATE_HANDLERS, n_create_handlers}, \
      {IM_DELETE_HANDLERS, n_delete_handlers}, {IM_START, n_start},     {IM_REFRESH, n_refresh},                 \
      {WIDGET_KEY, n_key},          {IM_TIMER, n_timer},                {IM_SOFTKEY, n_softkey},                 \
      {IM_SET_STATE, n_set_state},  {IM_SET_EDITOR_MSG, n_set_editor},  {IM_SET_TEXT, n_set_text},               \
      {IM_CLEAR_TEXT, n_clear_text}, {IM_SET_SOFTKEY_TEXTS, n_softkey_texts}, {IM_EDIT_CHAR, n_edit_char},       \
      {IM_POST_EVENT, n_post_event}, {get_state, n_get_state},          {post_mode, n_post_mode},                \
      {WIDGET_DRAW, n_draw},                                                                                  \
      {0, nullptr}}
NUMERIC_MAP(kPureMap, PNIM_GET_STATE, PNIM_POST_MODE);
NUMERIC_MAP(kTextMap, TNIM_GET_STATE, TNIM_POST_MODE);
#undef NUMERIC_MAP

constexpr PropWord kNumericDefaults[] = {2, prop_packed(0xC043, 0)};

}  // namespace

const NumericKeyTable kNumericPhone = make_table(u"*+pw", u"#");
const NumericKeyTable kNumericPhoneShort = make_table(u"*+", u"#");
const NumericKeyTable kNumericPlain = make_table(u"*", u"#");
const NumericKeyTable kNumericDecimal = make_table(u".", u",");
const NumericKeyTable kNumericSigned = make_table(u"+-.,", nullptr);

const WidgetClass PureNumericIM_Class = {
    {&PureNumericIM_Class.base, &AbstrIM_Class.base, kPureMap, 19, sizeof(NumericIM), "New DOVA Numeric Mode"},
    kNumericDefaults};
const WidgetClass TextNumericIM_Class = {
    {&TextNumericIM_Class.base, &AbstrIM_Class.base, kTextMap, 19, sizeof(NumericIM), "New DOVA Numeric Mode"},
    kNumericDefaults};
const ClassDescriptor StdNumericEH_Class = {&StdNumericEH_Class, &EventHandler_Class, kStdMap, 6,
                                            sizeof(StdNumericEH), "Standard numeric nkey handler"};
const ClassDescriptor PlainNumericEH_Class = {&PlainNumericEH_Class, &EventHandler_Class, kPlainMap, 6,
                                              sizeof(PlainNumericEH), "Plain numeric key handler"};
const ClassDescriptor PlainNumericSKEH_Class = {&PlainNumericSKEH_Class, &EventHandler_Class, kSoftkeyMap, 4,
                                                sizeof(PlainNumericSKEH), "PlainNumericSKEH"};
const ClassDescriptor PlainNumericRollerEH_Class = {&PlainNumericRollerEH_Class, &EventHandler_Class, kRollerMap, 1,
                                                    sizeof(EventHandler), "PlainNumericRollerEH"};
