/*
 * Implements the panel, a widget that holds other widgets, turns input events into actions and
 * opens or closes windows. An event is looked up in the panel's own key table, then in the default
 * one; each action found is filled in by frame_of and sent to the panel as PANEL_DISPATCH, where
 * dispatch picks the receiver. The children array owns its objects and is shared by adding,
 * ordering, drawing and disposal. A child panel enters itself in its container's array during
 * init, while other widgets are entered by p_add_widget. Panels are also registered with the
 * MessageParser, whose handles stand for them in replies and requests.
 */
#include "objui/panels/panel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "objui/layouts/layouts.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "platform/objects/message_parser.h"

namespace {

// The children array grows in steps of this many pointers: 0, 4, 8 and so on.
constexpr std::uint16_t kGrowBy = 4;
constexpr std::uint16_t kEventLanguage = 20;
constexpr std::uint16_t kEventToSubpanels = 24;
constexpr std::uint8_t kKeyAnswerTranslated = 2;

Panel* self_of(Object* o) { return as_panel(o); }
// Super calls name this class rather than the object's own, so that a call made for a derived
// panel such as OptGroup goes on above Panel and does not come back to the same handler.
const ClassDescriptor* panel_class() { return &Panel_Class.base; }

// Null while there is no MessageParser; callers test for it, so panels can be built and disposed
// of without one.
Object* parser() { return g_message_parser ? &g_message_parser->cl.head : nullptr; }

// The event lives on this stack frame, so a receiver may use the pointer only until it returns. A
// null receiver answers 0, which lets callers pass a missing container or root.
ObjWord send_event(Object* to, std::uint16_t code, std::uint16_t sub, ObjWord a1, ObjWord a2, ObjWord a3) {
  if (!to) return 0;
  ObjUiInputEvent e{code, sub, a1, a2, a3};
  return Object_Send1(to, PANEL_INPUT_EVENT, obj_word(&e));
}

// --- the default key table -------------------------------------------------------------------

constexpr PanelAction kOfferKey[] = {{ACT_OFFER_KEY, 0, ACT_EVENT_ARGS | ACT_LAST, 0, 0, 0}};
constexpr PanelAction kBroadcastLanguage[] = {
    {ACT_CHILDREN_ALL, static_cast<std::uint16_t>(WIDGET_SET_LANGUAGE), ACT_EVENT_A1 | ACT_LAST, 0, 0, 0}};
// The subpanel targets pass on the original event itself, so the message field stays 0 here.
constexpr PanelAction kToSubpanels[] = {{ACT_SUBPANELS_FIRST, 0, ACT_EVENT_ARGS | ACT_LAST, 0, 0, 0}};

// Keys 1-17, 23-26 and 33, pressed and released, and codes 0x8056-0x8059.
constexpr std::array<std::uint8_t, 22> kDefaultKeys = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                       12, 13, 14, 15, 16, 17, 23, 24, 25, 26, 33};
// Two entries for each of the 22 keys, four for the extra codes and two for the events: 50. The
// number must match what make_default_table writes, since an unfilled entry has code 0 and one too
// many does not compile.
constexpr std::size_t kDefaultEntries = 2 * kDefaultKeys.size() + 4 + 2;
constexpr std::array<PanelKeyEntry, kDefaultEntries> make_default_table() {
  std::array<PanelKeyEntry, kDefaultEntries> t{};
  std::size_t n = 0;
  for (std::uint8_t k : kDefaultKeys) t[n++] = {static_cast<std::uint16_t>(PANEL_KEY_DOWN | k), PANEL_SUB_HANDSET, kOfferKey};
  for (std::uint8_t k : kDefaultKeys) t[n++] = {static_cast<std::uint16_t>(PANEL_KEY_UP | k), PANEL_SUB_HANDSET, kOfferKey};
  for (std::uint16_t c = 0x8056; c <= 0x8059; ++c) t[n++] = {c, PANEL_SUB_HANDSET, kOfferKey};
  t[n++] = {kEventLanguage, PANEL_SUB_HANDSET, kBroadcastLanguage};
  // The flag on this entry ends the search, as the array has no entry with code 0 behind it.
  t[n++] = {kEventToSubpanels, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kToSubpanels};
  return t;
}
constexpr std::array<PanelKeyEntry, kDefaultEntries> kDefaultTable = make_default_table();

// The first match wins, so a specific sub-code must stand before a PANEL_SUB_HANDSET entry of the
// same code, which accepts every sub-code. The last-entry flag is masked off for the comparison
// and tested only afterwards, so the flagged entry can still match. A null table gives null.
const PanelAction* table_match(const PanelKeyEntry* table, const ObjUiInputEvent& e) {
  for (const PanelKeyEntry* k = table; k && k->code != 0; ++k) {
    const std::uint16_t sub = k->sub & ~KEY_ENTRY_LAST;
    if (k->code == e.code && (sub == PANEL_SUB_HANDSET || sub == e.sub)) return k->actions;
    if (k->sub & KEY_ENTRY_LAST) break;
  }
  return nullptr;
}

// --- children ---------------------------------------------------------------------------------

void grow_if_full(Panel* p) {
  // Makes room for one more child and must run before each append. With count and capacity both 4
  // the pointers move to an array of 8; the old array is freed only after the copy.
  if (p->count < p->capacity) return;
  const auto cap = static_cast<std::uint16_t>(p->capacity + kGrowBy);
  auto** grown = static_cast<Object**>(os_mem_alloc(cap * sizeof(Object*)));
  if (p->children) std::memcpy(grown, p->children, p->count * sizeof(Object*));
  os_mem_free(p->children);
  p->children = grown;
  p->capacity = cap;
}

// Gives the lowest index when several children share an id, and -1 when none has it.
int index_of(Panel* p, std::uint8_t id) {
  for (int i = 0; i < p->count; ++i)
    if (as_widget(p->children[i])->id == id) return i;
  return -1;
}

// Closes the gap and keeps the order of the rest: with five children and i = 1, three pointers
// move down. The object is not deleted; the caller now has to delete it or put it back.
void take_out(Panel* p, int i) {
  std::memmove(&p->children[i], &p->children[i + 1], (p->count - i - 1) * sizeof(Object*));
  --p->count;
}

// A child with its own handler for the message is called directly. Otherwise a panel gets an input
// event with the message number as code and its own id as sub-code, and another widget gets
// WIDGET_EVENT, which has no room for a3.
void deliver(Object* child, std::uint16_t message, ObjWord a1, ObjWord a2, ObjWord a3, ObjWord* answer) {
  if (ObjHandler h = object_handler(child, message))
    *answer = h(child, message, a1, a2, a3);
  else if (is_panel(child))
    *answer = send_event(child, message, as_widget(child)->id, a1, a2, a3);
  else
    *answer = Object_Send(child, WIDGET_EVENT, message, a1, a2);
}

// Key offering: panels get the event, other widgets WIDGET_KEY; an answer of 2 translates the
// key for the children after it.
ObjWord offer_key(Panel* p, const ObjUiInputEvent* e, ObjWord a3) {
  // The result is the answer of the last child asked, so a 2 from an early child is replaced by
  // what a later one says. Without children it is 0.
  ObjWord answer = 0;
  for (int i = 0; i < p->count; ++i) {
    Object* child = p->children[i];
    if (object_handler(child, PANEL_INPUT_EVENT))
      answer = Object_Send1(child, PANEL_INPUT_EVENT, obj_word(e));
    else
      answer = Object_Send(child, WIDGET_KEY, e->a1, e->a2, a3);
    // An answer of 1 means the key is used up: the child is marked for drawing and the children
    // after it never see the key.
    if (answer == 1) {
      Object_Send1(child, WIDGET_INVALIDATE, 1);
      break;
    }
    // Overwrites the first record in place with the key of the second, so the children that follow
    // read the translated key through the same e->a1.
    if (answer == kKeyAnswerTranslated && e->a1 && e->a2) {
      auto* to = word_ptr<PanelKeyRecord>(e->a1);
      const auto* from = word_ptr<const PanelKeyRecord>(e->a2);
      to->first = from->first;
      to->key = from->key;
    }
  }
  return answer;
}

void window_event(Panel* p, const PanelAction& f) {
  // Without an owner there is nobody to tell, and the event is dropped. The window is named by its
  // handle, not by its pointer.
  if (!p->owner) return;
  MessageParser_Reply(p->owner, MP_REPLY_EVENT, f.message, panel_handle(&p->w.head), f.a1, f.a2, f.a3);
}

// A panel that lacks the property counts as disabled, just like one with the value 0.
bool enabled(Panel* p) {
  const ObjWord v = widget_property(&p->w.head, PROP_ENABLED);
  return v != 0 && v != PROP_ABSENT;
}

// Action 221: a window request 1 through the MessageParser's queue, so that the event comes
// back in a later pass to the outermost panel of the same owner.
void repost(Panel* p, const PanelAction& f) {
  Object* mp = parser();
  if (!mp) return;
  // Climbs while the container has the same owner and stops at the last such panel, so subpanels
  // of a window lead to the window itself.
  Panel* top = p;
  while (top->w.container && as_panel(top->w.container)->owner == p->owner) top = as_panel(top->w.container);
  // The argument block holds the event code in two bytes, the sub-code in two, then the three
  // words from offset 4. The fields are copied bytewise because they need not be aligned for their
  // types.
  std::uint8_t* req = ComMgr_AllocMessage(static_cast<std::uint16_t>(MP_REQ_ARGS + MP_REQ_POINT_BYTES));
  req[0] = 0;
  req[1] = 1;
  const auto m = static_cast<std::uint16_t>(PANEL_INPUT_EVENT);
  std::memcpy(req + MP_REQ_MESSAGE, &m, 2);
  const ObjWord target = panel_handle(&top->w.head);
  std::memcpy(req + MP_REQ_TARGET, &target, sizeof target);
  std::uint8_t* args = req + MP_REQ_ARGS;
  // The event comes back with ACT_REPOST as its sub-code, by which a key table can tell it from
  // the first pass.
  const std::uint16_t sub = ACT_REPOST;
  std::memcpy(args, &f.message, 2);
  std::memcpy(args + 2, &sub, 2);
  const ObjWord words[] = {f.a1, f.a2, f.a3};
  std::memcpy(args + 4, words, sizeof words);
  Object_Send(mp, CL_SEND_REQ, obj_word(mp), obj_word(req), 0);
}

// Answers 1 when the action used the event up and 0 when it did not; 255 and 2 may also come out
// and are evened out by p_input_event. Targets not named by a case are child ids up to 255, so a
// child whose id equals a case value cannot be addressed this way.
ObjWord dispatch(Panel* p, const ObjUiInputEvent* e, const PanelAction& f) {
  Object* self = &p->w.head;
  ObjWord answer = 0;
  switch (f.target) {
    // A disabled panel sends nothing and leaves the event unused. An enabled one reports it as
    // used even when it has no owner.
    case ACT_OWNER:
      if (!enabled(p)) return 0;
      window_event(p, f);
      return 1;
    // The handler's own answer is dropped. Without a handler the number becomes an event code for
    // this panel's key tables, with PANEL_SUB_OWN as sub-code.
    case ACT_SELF:
      if (ObjHandler h = object_handler(self, f.message))
        h(self, f.message, f.a1, f.a2, f.a3);
      else
        send_event(self, f.message, PANEL_SUB_OWN, f.a1, f.a2, f.a3);
      return 1;
    case ACT_NOTHING:
    case ACT_NOTHING_218:
    case ACT_NOTHING_219:
    case ACT_NOTHING_220: return 0;
    case ACT_CONSUME: return 1;
    case ACT_PARENT_EVENT:
      send_event(p->w.container, f.message, p->w.id, f.a1, f.a2, f.a3);
      return 1;
    case ACT_PARENT_CALL:
      if (p->w.container)
        if (ObjHandler h = object_handler(p->w.container, f.message))
          return h(p->w.container, f.message, f.a1, f.a2, f.a3);
      return 0;
    case ACT_ROOT_EVENT:
      send_event(g_message_parser ? g_message_parser->root : nullptr, f.message, p->w.id, f.a1, f.a2, f.a3);
      return 1;
    // Each child reached is marked for drawing before it gets the message, whether or not it uses
    // it. The FIRST form stops at an answer of 1; the ALL form reaches every child and answers 0.
    case ACT_CHILDREN_FIRST:
    case ACT_CHILDREN_ALL:
      for (int i = 0; i < p->count; ++i) {
        Object* child = p->children[i];
        Object_Send1(child, WIDGET_INVALIDATE, 1);
        deliver(child, f.message, f.a1, f.a2, f.a3, &answer);
        if (f.target == ACT_CHILDREN_FIRST && answer == 1) break;
      }
      return f.target == ACT_CHILDREN_ALL ? 0 : answer;
    case ACT_SUBPANELS_FIRST:
    case ACT_SUBPANELS_ALL:
      for (int i = 0; i < p->count; ++i) {
        Object* child = p->children[i];
        if (!object_handler(child, PANEL_INPUT_EVENT)) continue;
        // Subpanels get the unchanged event, so they match the same code in their own tables; only
        // a2 and a3 of the action go along as extra words.
        answer = Object_Send(child, PANEL_INPUT_EVENT, obj_word(e), f.a2, f.a3);
        if (f.target == ACT_SUBPANELS_FIRST && answer == 1) break;
      }
      return f.target == ACT_SUBPANELS_ALL ? 0 : answer;
    case ACT_OFFER_KEY: return offer_key(p, e, f.a3);
    case ACT_NOT_CONSUMED: return 255;
    case ACT_OWNER_ALWAYS: window_event(p, f); return 0;
    case ACT_REPOST: repost(p, f); return 0;
    // Within one owner the event climbs one level, and the container's key table decides what
    // comes next. At the outermost panel of that owner it becomes a window event instead.
    case ACT_PARENT_OR_OWNER:
      if (p->w.container && as_panel(p->w.container)->owner == p->owner) {
        send_event(p->w.container, f.message, p->w.id, f.a1, f.a2, f.a3);
        return 1;
      }
      if (!enabled(p)) return 0;
      window_event(p, f);
      return 1;
    default: {
      if (f.target > 255) return 0;
      Object* child = panel_child(self, static_cast<std::uint8_t>(f.target));
      if (!child) return 0;
      Object_Send1(child, WIDGET_INVALIDATE, 1);
      deliver(child, f.message, f.a1, f.a2, f.a3, &answer);
      return answer;
    }
  }
}

// Works on a copy, as the action tables are constant. Event arguments are filled in first and
// rearranged second, so a rearrangement moves the event's values too.
PanelAction frame_of(const PanelAction& r, const ObjUiInputEvent& e) {
  PanelAction f = r;
  if (r.flags & ACT_EVENT_A1) f.a1 = e.a1;
  if (r.flags & ACT_EVENT_A2) f.a2 = e.a2;
  if (r.flags & ACT_EVENT_A3) f.a3 = e.a3;
  // The old values are kept because each case overwrites them. From (1, 2, 3) a left rotation
  // gives (2, 3, 1) and a right rotation (3, 1, 2).
  const ObjWord a1 = f.a1, a2 = f.a2, a3 = f.a3;
  switch (r.flags & 0x380) {
    case ACT_SWAP_23: f.a2 = a3, f.a3 = a2; break;
    case ACT_SWAP_12: f.a1 = a2, f.a2 = a1; break;
    case ACT_ROTATE_LEFT: f.a1 = a2, f.a2 = a3, f.a3 = a1; break;
    case ACT_ROTATE_RIGHT: f.a1 = a3, f.a2 = a1, f.a3 = a2; break;
    case ACT_SWAP_13: f.a1 = a3, f.a3 = a1; break;
    default: break;
  }
  return f;
}

// --- handlers ---------------------------------------------------------------------------------

ObjWord p_input_event(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Panel* p = self_of(self);
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  if (!e) return 0;
  // Handled before the test of active; behind it, a deactivated panel could never be activated
  // again.
  if (e->code == PANEL_EVENT_ACTIVATE || e->code == PANEL_EVENT_DEACTIVATE) {
    p->active = e->code == PANEL_EVENT_ACTIVATE;
    return 0;
  }
  if (!p->active) return 0;
  const PanelAction* list = table_match(p->keys, *e);
  // The default table counts only when the panel's own has no match, so an own entry replaces the
  // default action instead of adding to it.
  if (!list) list = table_match(kDefaultTable.data(), *e);
  if (!list) return 0;
  ObjWord result = 0;
  for (const PanelAction* r = list; r->target != 0; ++r) {
    const PanelAction f = frame_of(*r, *e);
    // Sent as a message rather than called directly, so a derived class can replace the
    // dispatching. All actions of the list run, even after one has used the event.
    ObjWord answer = Object_Send(self, PANEL_DISPATCH, a, obj_word(&f), 0);
    // 255 stands for not consumed and would otherwise count as a non-zero answer in the result.
    if (answer == 255) answer = 0;
    if (answer == 2) answer = 1;
    result |= answer;
    if (r->flags & ACT_LAST) break;
  }
  return result != 0 ? 1 : 0;
}

ObjWord p_dispatch(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const auto* f = word_ptr<const PanelAction>(b);
  return f ? dispatch(self_of(self), word_ptr<const ObjUiInputEvent>(a), *f) : 0;
}

// Creates a child from a screen record; without a context in c the child gets this panel's owner
// and this panel as its container. Answers 0 when the record has no class or no object comes back.
ObjWord p_add_widget(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  Panel* p = self_of(self);
  const auto* r = word_ptr<const ScreenRecord>(b);
  if (!r || !r->cls) return 0;
  PanelContext own{p->owner, self, {}};
  const auto* x = c ? word_ptr<const PanelContext>(c) : &own;
  grow_if_full(p);
  Object* child = Object_New(r->cls, nullptr, b, obj_word(x));
  if (!child) return 0;
  // p_init has already put a child panel into this array. A second entry would lead to a second
  // delete of the same object.
  if (object_handler(child, PANEL_ADD_WIDGET)) return 1;  // a panel appended itself
  as_widget(child)->container = self;
  p->children[p->count++] = child;
  Object_Send(child, WIDGET_SET_STYLE, obj_word(self), r->kind & ~SCREEN_RECORD_LAST, obj_word(p->layout));
  return 1;
}

ObjWord p_remove_widget(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Panel* p = self_of(self);
  const int i = index_of(p, static_cast<std::uint8_t>(a));
  if (i < 0) return 1;
  Object* child = p->children[i];
  // Taken out before the delete, so the array holds no pointer to an object being disposed of.
  take_out(p, i);
  Object_Delete(child);
  // What the child covered must be painted again, as when a child leaves through the window order.
  widget_mark_repaint(REPAINT_ORDER_CHANGED);
  return 1;
}

// Moves the child given by id, or by pointer when c is non-zero. Position 0 moves it to the end of
// the array and 255 takes it out without deleting it. Positions from 1 to count - 1 are one-based
// slots; larger ones, and unknown children, leave the order as it is.
ObjWord p_set_window_order(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  Panel* p = self_of(self);
  widget_mark_repaint(REPAINT_ORDER_CHANGED);
  int i = -1;
  const auto pos = static_cast<std::size_t>(b);
  auto matches = [&](int k) {
    return c != 0 ? p->children[k] == word_ptr<Object>(a) : as_widget(p->children[k])->id == static_cast<std::uint8_t>(a);
  };
  if (pos == 0 || pos == 255) {
    for (int k = 0; k < p->count && i < 0; ++k)
      if (matches(k)) i = k;
    if (i < 0) return 1;
    Object* child = p->children[i];
    take_out(p, i);
    if (pos == 0) p->children[p->count++] = child;
    return 1;
  }
  if (pos >= p->count) return 1;
  // Looks from the end down to the position first and only then at the slots below it, which
  // decides the choice when several children share an id.
  for (int k = p->count - 1; k >= static_cast<int>(pos) && i < 0; --k)
    if (matches(k)) i = k;
  for (int k = 0; k < static_cast<int>(pos) && i < 0; ++k)
    if (matches(k)) i = k;
  if (i < 0) return 1;
  Object* child = p->children[i];
  take_out(p, i);
  // With children A, B, C, D, moving D to position 2 gives to = 1 and the order A, D, B, C. The
  // array cannot overflow here, since take_out has just freed a slot.
  const std::size_t to = pos - 1;
  std::memmove(&p->children[to + 1], &p->children[to], (p->count - to) * sizeof(Object*));
  p->children[to] = child;
  ++p->count;
  return 1;
}

ObjWord open_window(Object* self, Object* requester, const ClassDescriptor* cls, const PanelDescription* d,
                    std::uint8_t position) {
  Panel* layer = self_of(self);
  // The reference taken on the requester here is given back by p_close_window.
  Object* owner = requester ? word_ptr<Object>(Object_Send0(requester, CL_GET_REF)) : nullptr;
  const auto id = static_cast<std::uint16_t>(Object_Send0(self, PANEL_FREE_ID));
  const ScreenRecord record{id, cls, 0, nullptr, d, 0};
  PanelContext context{owner, self, {}};
  // The new window is recognised by the grown count and stands last at that moment, so it must be
  // read before the ordering below moves it. If nothing was added, the reply carries handle 0.
  const std::uint8_t before = layer->count;
  Object_Send(self, PANEL_ADD_WIDGET, 0, obj_word(&record), obj_word(&context));
  Object* window = layer->count > before ? layer->children[layer->count - 1] : nullptr;
  const ObjWord handle = window ? panel_handle(window) : 0;
  Object_Send(self, PANEL_SET_WINDOW_ORDER, id, position, 0);
  MessageParser_Reply(owner, MP_REPLY_OPENED, 0, handle);
  widget_mark_repaint(REPAINT_ORDER_CHANGED);
  return 1;
}

ObjWord p_open_window(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  return open_window(self, word_ptr<Object>(a), panel_class(), word_ptr<const PanelDescription>(b),
                     static_cast<std::uint8_t>(c));
}
ObjWord p_open_window_class(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const auto* args = word_ptr<const OpenWindowClassArgs>(b);
  if (!args || !args->cls) return 1;
  return open_window(self, word_ptr<Object>(a), args->cls, args->description, args->position);
}

// Leaves the container's array first, so that no pointer to the deleted window stays there. The
// owner is saved and the handle looked up before the delete, because disposal removes the panel
// from the parser's targets. The owner's reference goes last, after its final use.
ObjWord p_close_window(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Panel* w = self_of(self);
  if (w->w.container) Object_Send(w->w.container, PANEL_SET_WINDOW_ORDER, w->w.id, 255, 0);
  Object* owner = w->owner;
  MessageParser_Reply(owner, MP_REPLY_CLOSED, 0, panel_handle(self));
  widget_mark_repaint(REPAINT_ORDER_CHANGED);
  Object_Delete(self);
  if (owner) Object_Send0(owner, CL_RELEASE_REF);
  return 1;
}

// Gives the smallest unused id, for example 3 when 1, 2 and 4 are taken, and 0 when 1 to 255 are
// all in use. Zero cannot be an id in a child list, where it marks the end.
ObjWord p_free_id(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Panel* p = self_of(self);
  for (int id = 1; id < 256; ++id)
    if (index_of(p, static_cast<std::uint8_t>(id)) < 0) return static_cast<ObjWord>(id);
  return 0;
}

// Only stores the value; neither style nor drawing follows from it here. A container's
// p_set_layout passes the stored kind on later.
ObjWord p_set_kind(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  CoreWidget* w = as_widget(self);
  w->kind = static_cast<std::uint32_t>(a);
  w->zero_word = 0;
  return 1;
}

ObjWord p_set_child_properties(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (Object* child = panel_child(self, static_cast<std::uint8_t>(a))) {
    Object_Send1(child, WIDGET_INVALIDATE, 1);
    Object_Send1(child, WIDGET_SET_PROPERTIES, b);
  }
  return 1;
}

// Without a class the panel gets a zone layout. The context is needed only while the layout is
// being created.
Object* make_layout(Panel* p, const ClassDescriptor* cls, std::uint32_t parameter) {
  PanelContext context{p->owner, &p->w.head, {}};
  return Object_New(cls ? cls : &ZoneLayout_Class, nullptr, obj_word(&context), parameter);
}

ObjWord p_set_layout(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  Panel* p = self_of(self);
  const auto* d = word_ptr<const LayoutDescriptor>(b);
  if (p->layout) Object_Delete(p->layout);
  p->layout = make_layout(p, word_ptr<const ClassDescriptor>(a), d ? d->parameter : 0);
  // The children were styled with the old layout, so each is styled again with the new one and its
  // stored kind.
  for (int i = 0; i < p->count; ++i)
    Object_Send(p->children[i], WIDGET_SET_STYLE, obj_word(self), as_widget(p->children[i])->kind, obj_word(p->layout));
  widget_mark_repaint(REPAINT_ORDER_CHANGED);
  return 1;
}

ObjWord p_clear(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Panel* p = self_of(self);
  // Deletes from the end and lowers the count first, so a child being disposed of is no longer
  // listed. The array itself stays for later children.
  while (p->count > 0) {
    Object* child = p->children[p->count - 1];
    --p->count;
    Object_Delete(child);
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

ObjWord p_repeat_key(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Panel* p = self_of(self);
  // Works on copies, so the stored key can be repeated again even if a child translates the record
  // on the way. The event starts at the root, not at this panel: key 5 is sent as PANEL_KEY_DOWN +
  // 5.
  PanelKeyRecord first = p->stored_key[0];
  PanelKeyRecord second = p->stored_key[1];
  first.first = 0;
  second.word2 = p->stored_key[0].word2;
  Object* root = g_message_parser ? g_message_parser->root : nullptr;
  send_event(root, static_cast<std::uint16_t>(PANEL_KEY_DOWN + p->stored_key[0].key), PANEL_SUB_HANDSET, obj_word(&first),
             obj_word(&second), 3);
  return 0;
}

ObjWord p_store_key(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  Panel* p = self_of(self);
  // A null argument leaves its stored record as it was.
  if (a) std::memcpy(&p->stored_key[0], word_ptr<const void>(a), sizeof(PanelKeyRecord));
  if (b) std::memcpy(&p->stored_key[1], word_ptr<const void>(b), sizeof(PanelKeyRecord));
  return 0;
}

ObjWord p_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Panel* p = self_of(self);
  // An inactive panel covers nothing and answers with the empty rectangle; otherwise the layout
  // draws the children and its answer is returned.
  if (!p->active || !p->layout) return obj_word(&kEmptyRect);
  PanelChildren set{p->children, p->count};
  return Object_Send(p->layout, LAYOUT_DO, a, 0, obj_word(&set));
}

ObjWord p_widget_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  return send_event(self, static_cast<std::uint16_t>(a), as_widget(self)->id, b, c, 0);
}

ObjWord p_invalidate(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  widget_mark_repaint(REPAINT_WIDGET_CHANGED);
  // The early return relies on a dirty panel having only dirty containers above it, which the loop
  // below brings about. The repaint mark is set before it, so it is never skipped.
  if (as_widget(self)->dirty) return 0;
  for (Object* o = self; o; o = as_widget(o)->container) as_widget(o)->dirty = 1;
  return 0;
}

// The panel's own part runs first, then each child. Child panels have this same handler, so the
// language reaches the whole tree.
ObjWord p_set_language(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(panel_class(), self, id, a, b, c);
  Panel* p = self_of(self);
  for (int i = 0; i < p->count; ++i) Object_Send1(p->children[i], WIDGET_SET_LANGUAGE, a);
  return 0;
}

ObjWord p_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord c) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  const auto* x = word_ptr<const PanelContext>(c);
  Panel* p = self_of(self);
  // The children array first: WIDGET_SET_LANGUAGE of the core's init walks it.
  p->children = nullptr;
  p->count = 0;
  p->capacity = 0;
  p->active = 1;
  p->owner = x ? x->owner : nullptr;
  p->layout = nullptr;
  p->keys = nullptr;
  p->stored_key[0] = p->stored_key[1] = {};
  // The core's init expects kind, id and properties instead of the record and context, so the
  // arguments are unpacked here.
  Object_SendSuper(panel_class(), self, id, r ? r->kind : 0, r ? r->id : 0, obj_word(r ? r->properties : nullptr));
  p->w.container = x ? x->enclosing : nullptr;
  const PanelDescription* d = r ? r->panel : nullptr;
  p->keys = d ? d->keys : nullptr;
  const LayoutDescriptor* ld = d ? d->layout : nullptr;
  if (Object* mp = parser()) Object_Send2(mp, MP_ADD_TARGET, obj_word(self), r ? r->target_index : 0);
  p->layout = make_layout(p, ld ? ld->cls : nullptr, ld ? ld->parameter : 0);
  // Done before this panel's own children are created; p_add_widget of the container relies on it
  // and does not append panels.
  if (Object* container = p->w.container; container && is_panel(container)) {
    Panel* c2 = as_panel(container);
    grow_if_full(c2);
    c2->children[c2->count++] = self;
  }
  if (d && d->children) {
    for (const ScreenRecord* k = d->children; k->id != 0; ++k) {
      // The record is copied because the end flag must not reach the child's kind, while the loop
      // still reads it from the original. The list ends at id 0 or at the flagged record.
      ScreenRecord copy = *k;
      copy.kind &= ~SCREEN_RECORD_LAST;
      Object_Send(self, PANEL_ADD_WIDGET, 0, obj_word(&copy), 0);
      if (k->kind & SCREEN_RECORD_LAST) break;
    }
  }
  // Sent last, so actions bound to this event find the children and the layout in place.
  send_event(self, PANEL_EVENT_CREATED, PANEL_SUB_OWN, 0, 0, 0);
  return obj_word(self);
}

ObjWord p_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Panel* p = self_of(self);
  // Comes first, while children, keys and layout still exist. A deactivated panel runs no actions
  // for it. The container's array is not touched here: whoever deletes a panel takes it out of
  // there beforehand.
  send_event(self, PANEL_EVENT_DISPOSING, PANEL_SUB_OWN, 0, 0, 0);
  if (Object* mp = parser()) Object_Send1(mp, MP_REMOVE_TARGET, obj_word(self));
  while (p->count > 0) {
    Object* child = p->children[0];
    take_out(p, 0);
    Object_Delete(child);
  }
  os_mem_free(p->children);
  p->children = nullptr;
  p->capacity = 0;
  if (p->layout) Object_Delete(p->layout);
  p->layout = nullptr;
  return Object_SendSuper(panel_class(), self, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, p_init},
    {OBJ_DISPOSE, p_dispose},
    {PANEL_OPEN_WINDOW, p_open_window},
    {PANEL_CLOSE_WINDOW, p_close_window},
    {PANEL_ADD_WIDGET, p_add_widget},
    {PANEL_REMOVE_WIDGET, p_remove_widget},
    {PANEL_SET_WINDOW_ORDER, p_set_window_order},
    {PANEL_INPUT_EVENT, p_input_event},
    {PANEL_FREE_ID, p_free_id},
    {PANEL_SET_KIND, p_set_kind},
    {PANEL_SET_CHILD_PROPERTIES, p_set_child_properties},
    {PANEL_DISPATCH, p_dispatch},
    {PANEL_SET_LAYOUT, p_set_layout},
    {PANEL_CLEAR, p_clear},
    {PANEL_OPEN_WINDOW_CLASS, p_open_window_class},
    {PANEL_REPEAT_KEY, p_repeat_key},
    {PANEL_STORE_KEY, p_store_key},
    {WIDGET_DRAW, p_draw},
    {WIDGET_EVENT, p_widget_event},
    {WIDGET_INVALIDATE, p_invalidate},
    {WIDGET_SET_LANGUAGE, p_set_language},
    {0, nullptr},
};

}  // namespace

// The 21 counts the map's entries without the closing zero entry and must change with the map.
const WidgetClass Panel_Class = {{&Panel_Class.base, &CoreWidget_Class.base, kMap, 21, sizeof(Panel), "Panel"},
                                 nullptr};

// The pointer is borrowed, as the panel keeps the child; null means that no child has the id.
Object* panel_child(Object* panel, std::uint8_t id) {
  Panel* p = self_of(panel);
  const int i = index_of(p, id);
  return i < 0 ? nullptr : p->children[i];
}

// The parser's targets are entered by p_init and removed by p_dispose, so ask while the panel
// still exists. Without a parser the handle is 0.
ObjWord panel_handle(Object* panel) {
  Object* mp = parser();
  return mp ? Object_Send1(mp, MP_FIND_TARGET, obj_word(panel)) : 0;
}
