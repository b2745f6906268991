/*
 * Shows a selection from the renderer's flat element array as a list window, one nesting level at
 * a time. on_open stores the array, the selection's index and the requester; on_start builds the
 * first level with push_level, and show opens the window. on_opened then starts a fill in two
 * passes, stepped by the window's DONE events: item records through fill_item, then marks and
 * texts through fill_text, ending in fill_done. User events push or pop levels, flip options or
 * send an answer to the requester. The open flag tells on_closed whether a closing window means a
 * level change or the end.
 */
#include "objui/services/select_list.h"

#include <algorithm>
#include <cstring>

#include "objui/services/dialog.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/xarray.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"

namespace {

// Soft-key and details labels.
constexpr std::uint16_t kTextUnmark = 1532;
constexpr std::uint16_t kTextMark = 1497;
constexpr std::uint16_t kTextSelect = 1516;
constexpr std::uint16_t kTextOpen = 1495;
constexpr std::uint16_t kTextBack = 1476;

// The single instance. Its item_set and text_record are sent out by address, and on_event compares
// the address a DONE event brings back with them, so both have to stay in place while a fill runs.
SelectList g_list{};
const SelectListHooks* g_hooks = nullptr;
// The details message: its request and the option's text as an inline reference.
DialogMessageRequest g_details{};
std::array<std::uint8_t, 2 + 2 * SELECTLIST_TITLE_CHARS> g_details_text{};

SelectList* self_of(Object* o) { return obj_cast<SelectList>(o); }
Object* me(SelectList* l) { return &l->app.cl.head; }

std::uint32_t element_count(const SelectList* l) {
  return l->elements ? obj_cast<Xarray>(l->elements)->count : 0;
}
// Answers 0 for an index outside the array; the walks treat 0 as a plain record and step over it.
std::uint8_t code_at(const SelectList* l, std::uint32_t i) {
  const SelectElement* e = select_list_element(l, i);
  return e ? e->code : 0;
}

// The renderer's records that open a nesting level, closed by an end record.
bool opens_level(std::uint8_t code) {
  // The walks add a level for each code listed here and drop one for each end record. A container
  // code left out would let its own end record close the surrounding container too early.
  switch (code) {
    case 4: case SELECT_EL_OPTION: case SELECT_EL_GROUP: case 18: case 19: case 32: case 33: case 34: case 35:
      return true;
    default:
      return code >= 24 && code <= 30;
  }
}

// The key is an element index. The answer is null without a requester; otherwise the text belongs
// to the caller, who frees it.
Ucs2Char* ask_attr(SelectList* l, std::uint32_t key, std::uint16_t code) {
  return l->requester ? word_ptr<Ucs2Char>(Object_Send(l->requester, SELECTLIST_ASK_ATTR, key, code, 0)) : nullptr;
}

// Replaces *text with a longer heap copy. Empty or null input leaves *text as it was, so a null
// stays null and option_text can still fall back to the title. If the allocation fails the old
// text is kept and the addition is dropped.
void append(Ucs2Char** text, const Ucs2Char* more) {
  const std::uint16_t n = *text ? ucs2_strlen(*text) : 0, m = more ? ucs2_strlen(more) : 0;
  if (m == 0) return;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((n + m + 1u) * sizeof(Ucs2Char)));
  if (!out) return;
  if (n) std::memcpy(out, *text, n * sizeof(Ucs2Char));
  std::memcpy(out + n, more, m * sizeof(Ucs2Char));
  out[n + m] = 0;
  os_mem_free(*text);
  *text = out;
}

void command(SelectList* l, std::uint16_t n, ObjWord a = 0, ObjWord b = 0) {
  Object_Send(me(l), PANELAPP_COMMAND, n, a, b);
}
void answer(SelectList* l, std::uint8_t kind, std::uint16_t element) {
  if (l->requester) Object_Send(l->requester, SELECTLIST_ANSWER, kind, element, 0);
}

// --- the walk ---------------------------------------------------------------------------------

// The text of the option at index, and the index after its end.
std::uint32_t option_text(SelectList* l, std::uint32_t index, bool build, Ucs2Char** out) {
  const std::uint32_t n = element_count(l);
  Ucs2Char* text = nullptr;
  std::uint32_t i = index + 1;
  // depth starts at 1 for the option itself, and the end record that brings it to 0 is the
  // option's own. With an option at 1, a text at 2 and an end at 3, the walk answers 4. If the
  // array stops before that end, the answer is at least the element count, which also ends the
  // caller's loop.
  for (int depth = 1; i < n;) {
    const std::uint8_t code = code_at(l, i);
    if (code == SELECT_EL_END) {
      ++i;
      if (--depth == 0) break;
      continue;
    }
    if (build && code == SELECT_EL_TEXT) {
      Ucs2Char* t = ask_attr(l, i, SELECT_AT_TEXT);
      append(&text, t);
      os_mem_free(t);
    } else if (build && code == SELECT_EL_PICTURE) {
      Ucs2Char* t = ask_attr(l, i, SELECT_AT_ALT);
      append(&text, t);
      os_mem_free(t);
    } else if (build && code == SELECT_EL_BREAK) {
      static const Ucs2Char kSpace[] = {u' ', 0};
      append(&text, kSpace);
    }
    if (code == SELECT_EL_PICTURE) {
      i += 2;  // the picture's own text line follows it
      continue;
    }
    if (opens_level(code)) ++depth;
    ++i;
  }
  if (build) {
    // An option without any text, picture text or break shows its title attribute. With build set,
    // out must not be null, and the caller takes over the text.
    if (!text) text = ask_attr(l, index, SELECT_AT_TITLE);
    *out = text;
  }
  return i;
}

// Calls visit(element, code) for each option and option group directly inside the container
// at index; answers how many there were.
template <typename Visit>
std::uint16_t walk_level(SelectList* l, std::uint32_t index, Visit visit) {
  const std::uint32_t n = element_count(l);
  std::uint16_t found = 0;
  std::uint32_t i = index + 1;
  // Take a selection at 0, an option at 1 to 3, a group at 4 holding an option at 5 to 7, and ends
  // at 8 and 9. Elements 1 and 4 are visited at depth 1; the group raises depth to 2, so option 5
  // is passed over, and the end at 9 stops the walk with found = 2.
  for (int depth = 1; i < n;) {
    const std::uint8_t code = code_at(l, i);
    if (code == SELECT_EL_END) {
      ++i;
      if (--depth == 0) break;
      continue;
    }
    if (code == SELECT_EL_OPTION) {
      if (depth == 1) visit(i, code), ++found;
      // option_text steps over the option together with its own end record, so depth must not
      // change for it here.
      i = option_text(l, i, false, nullptr);
      continue;
    }
    // No jump after a group: it falls through to opens_level, which raises depth so that its
    // contents are not counted as part of this level.
    if (code == SELECT_EL_GROUP && depth == 1) visit(i, code), ++found;
    if (code == SELECT_EL_PICTURE) {
      i += 2;
      continue;
    }
    if (opens_level(code)) ++depth;
    ++i;
  }
  return found;
}

void free_level(SelectLevel* level) {
  if (!level) return;
  // Runs through index count, because push_level also writes the end entry that sits there.
  for (std::uint16_t i = 0; i <= level->count; ++i) os_mem_free(level->entries[i].text);
  os_mem_free(level);
}
void pop_level(SelectList* l) {
  SelectLevel* top = l->level;
  if (!top) return;
  l->level = top->previous;
  free_level(top);
}
void free_levels(SelectList* l) {
  while (l->level) pop_level(l);
}

bool push_level(SelectList* l, std::uint16_t index) {
  // A first walk counts, a second one stores. Two options and one group give n = 4: the container
  // in entry 0, the choices in 1 to 3 and the end marker in 4. SelectLevel already holds one
  // entry, so n more make room for all five.
  const std::uint16_t n = static_cast<std::uint16_t>(1 + walk_level(l, index, [](std::uint32_t, std::uint8_t) {}));
  auto* level = static_cast<SelectLevel*>(os_mem_alloc(sizeof(SelectLevel) + n * sizeof(SelectLevelEntry)));
  if (!level) return false;
  level->previous = l->level;
  level->count = n;
  level->entries[0] = {index, code_at(l, index), 0, nullptr};
  std::uint16_t k = 1;
  walk_level(l, index, [&](std::uint32_t i, std::uint8_t code) {
    if (k < n) level->entries[k++] = {static_cast<std::uint16_t>(i), code, 0, nullptr};
  });
  // Writes the end marker and any slot the second walk left over, so free_level never reads a text
  // pointer that was not set.
  for (; k <= n; ++k) level->entries[k] = {SELECT_LEVEL_END, 0, 0, nullptr};
  // Linked in last: a failed allocation returns earlier and leaves the current level in place.
  l->level = level;
  return true;
}

const SelectLevelEntry* entry(const SelectList* l, std::uint16_t i) {
  // count leaves out the end marker, so callers never get that entry.
  if (!l->level || i >= l->level->count) return nullptr;
  return &l->level->entries[i];
}

// --- the window -------------------------------------------------------------------------------

void open_window(SelectList* l) {
  if (!g_hooks) return;
  // Set before the request, because on_opened closes a window that arrives while open is 0.
  l->open = 1;
  const PanelDescription* w = l->multiple ? g_hooks->multiple_window : g_hooks->single_window;
  Object_Send(me(l), PANELAPP_OPEN, obj_word(w), 1, 1);
}

void show(SelectList* l, std::uint16_t focus) {
  l->focus = focus;
  // The flag stays set across this close, which makes on_closed open a window again for the new
  // top level instead of freeing the levels.
  if (l->open) Object_Send0(me(l), PANELAPP_CLOSE);  // reopened when closed
  else open_window(l);
}

void close_list(SelectList* l) {
  if (!l->open) return;
  // Cleared before the close is sent, so on_closed takes it as the end of the list. Without a
  // window handle nothing is sent; a window that still arrives is closed by on_opened.
  l->open = 0;
  if (l->app.handle) Object_Send0(me(l), PANELAPP_CLOSE);
}

// Groups have one mark whatever their flag. Options use the ON and OFF pair in a multiple
// selection and the CHOSEN and NOT_CHOSEN pair in a single one.
std::uint16_t mark_of(const SelectList* l, const SelectLevelEntry& e) {
  if (e.kind == SELECT_EL_GROUP) return SELECT_MARK_GROUP;
  const SelectElement* el = select_list_element(l, e.element);
  const bool on = el && el->selected;
  if (l->multiple) return on ? SELECT_MARK_ON : SELECT_MARK_OFF;
  return on ? SELECT_MARK_CHOSEN : SELECT_MARK_NOT_CHOSEN;
}

// The label depends on both the list's focus and the element passed in. With the focus on the
// header, or past the level, the text is cleared with 0; otherwise it follows the element's kind
// and, in a multiple selection, its current flag.
void softkey(SelectList* l, std::uint16_t element) {
  std::uint16_t id = kTextSelect;
  const SelectLevelEntry* e = entry(l, l->focus);
  if (l->focus == 0 || !e) id = 0;
  else if (code_at(l, element) == SELECT_EL_OPTION && l->multiple)
    id = select_list_element(l, element)->selected ? kTextUnmark : kTextMark;
  else if (code_at(l, element) == SELECT_EL_GROUP) id = kTextOpen;
  command(l, SELECTLIST_CMD_SOFTKEY, PROP_TEXT, id ? obj_word(text_ref(id)) : 0);
}

// --- filling the rows ---------------------------------------------------------------------------

ObjWord fill_item(SelectList* l, std::uint16_t a) {
  const SelectLevelEntry* e = entry(l, a);
  // 0 means that the item pass is over: entry 0 is the header and has no item record, and entries
  // past fill_last are outside this fill.
  if (!g_hooks || !e || a == 0 || a > l->fill_last) return 0;
  // The value 1 lets on_event match a DONE event for item_set to this pass; the entry answered
  // here is the one it fills next.
  l->filling = 1;
  g_hooks->prepare_row(l, a);
  command(l, SELECTLIST_CMD_ITEMS, obj_word(&l->item_set));
  return a + 1u;
}

ObjWord fill_text(SelectList* l, std::uint16_t a) {
  if (!g_hooks || !l->level) return 0;
  l->filling = 2;
  // 0 stands for the start of a whole level, and the header hook names the entry to begin with.
  if (a == 0) a = g_hooks->header(l, 0);
  const SelectLevelEntry* e = entry(l, a);
  if (!e || a > l->fill_last) {
    // The end of the fill: the callers finish it (fill_done) once the answer is stored.
    l->filling = 0;
    // The flag covers one fill; a later fill for scrolled rows sends marks again.
    l->texts_only = 0;
    // fill_done cannot run from here: it may start another fill that sets next_fill, and the
    // caller would then overwrite that with this 0.
    return 0;
  }
  Ucs2Char* text = nullptr;
  if (e->kind == SELECT_EL_GROUP) text = ask_attr(l, e->element, SELECT_AT_TITLE);
  else if (e->kind == SELECT_EL_OPTION) option_text(l, e->element, true, &text);
  os_mem_free(l->temp_text);
  // text_record points at this text, so it is kept until the DONE event for that record, or until
  // the window closes.
  l->temp_text = text;
  if (!l->texts_only) {
    l->mark_record = {WIDGET_SET_PROPERTY, PROP_SELECT_MARK, mark_of(l, *e), 0};
    // A DONE event for mark_record matches no case in on_event; the text sent after it is what
    // moves the fill on.
    g_hooks->row_message(l, a, &l->mark_record);
  }
  l->text_record = {WIDGET_SET_PROPERTY, PROP_TEXT, obj_word(text), 0};
  g_hooks->row_message(l, a, &l->text_record);
  return a + 1u;
}

// Starts the item pass. A next_fill of 0 afterwards means there was nothing to send, and the
// caller must go on to fill_begin itself, since no DONE event will do it.
void fill_range(SelectList* l, std::uint16_t first, std::uint16_t last) {
  l->fill_first = first;
  l->fill_last = last;
  l->next_fill = static_cast<std::uint16_t>(fill_item(l, first));
}

void fill_done(SelectList* l);

void fill_begin(SelectList* l) {
  // A fill that starts at entry 1 passes 0, so the header hook picks the start; a fill of scrolled
  // rows starts directly at its first entry.
  l->next_fill = static_cast<std::uint16_t>(fill_text(l, l->fill_first <= 1 ? 0 : l->fill_first));
  if (l->next_fill == 0) fill_done(l);
}

// A whole level's fill puts the list's focus on the focused entry; rows that scrolled into
// the list while a fill ran are filled after it (without moving the focus).
void fill_done(SelectList* l) {
  if (l->fill_focus && g_hooks) {
    g_hooks->show_focus(l);
    // The list's focus may not move (it starts on the first row): the label is set here too.
    if (const SelectLevelEntry* e = entry(l, l->focus)) softkey(l, e->element);
  }
  l->fill_focus = 0;
  if (l->wanted_first == 0) return;
  const std::uint16_t first = l->wanted_first, last = l->wanted_last;
  // Cleared before the refill. fill_range and fill_begin can come back into fill_done at once, and
  // a request left standing would start the same fill again.
  l->wanted_first = l->wanted_last = 0;
  fill_range(l, first, last);
  if (l->next_fill == 0) fill_begin(l);
}

// --- the user's choices -------------------------------------------------------------------------

void toggle(SelectList* l, std::uint16_t row, std::uint16_t element) {
  auto* el = const_cast<SelectElement*>(select_list_element(l, element));
  if (!el || el->code != SELECT_EL_OPTION || !g_hooks) return;
  // The flag is flipped in the element record itself, which softkey and later mark_of calls read
  // again.
  el->selected = el->selected ? 0 : 1;
  l->toggle_record = {WIDGET_SET_PROPERTY, PROP_SELECT_MARK, el->selected ? SELECT_MARK_ON : SELECT_MARK_OFF, 0};
  // row counts from 0 and entries from 1, as entry 0 is the header: row 2 is entry 3.
  g_hooks->row_message(l, static_cast<std::uint16_t>(row + 1), &l->toggle_record);
  softkey(l, element);
  std::uint8_t kind = SELECTLIST_TOGGLED;
  // An option with an action ends the list even in a multiple selection, so the requester hears
  // DONE instead of TOGGLED.
  if (l->requester && Object_Send(l->requester, SELECTLIST_ASK_ONPICK, element, 0, 0)) {
    close_list(l);
    kind = SELECTLIST_DONE;
  }
  answer(l, kind, element);
}

void select_focused(SelectList* l) {
  const SelectLevelEntry* e = entry(l, l->focus);
  if (!e || l->focus == 0 || !g_hooks) return;
  // Copied out first, because on_closed frees the levels and e points into one of them.
  const std::uint16_t element = e->element;
  if (e->kind == SELECT_EL_OPTION && l->multiple) {
    toggle(l, static_cast<std::uint16_t>(l->focus - 1), element);
  } else if (e->kind == SELECT_EL_OPTION) {
    close_list(l);
    answer(l, SELECTLIST_CHOSEN, element);
  } else if (e->kind == SELECT_EL_GROUP) {
    l->focus = 0;
    // The hook runs before the group's level is pushed, so it sees focus 0 with the parent level
    // still on top. Whatever focus it leaves is used for the new level.
    g_hooks->adjust_focus(l);
    if (push_level(l, element)) show(l, l->focus);
  }
}

void back(SelectList* l) {
  const SelectLevelEntry* top = entry(l, 0);
  if (!top) return;
  // Kept before pop_level frees the entry it comes from.
  const std::uint16_t left = top->element;
  if (l->level->previous) {
    pop_level(l);
    // Puts the focus back on the group just left. If the parent's entries hold elements 0, 1, 4
    // and 10 and the group was element 4, the focus becomes 2; without a match it stays on the
    // first choice.
    std::uint16_t focus = 1;
    for (std::uint16_t i = 1; i < l->level->count; ++i)
      if (l->level->entries[i].element == left) focus = i;
    show(l, focus);
    return;
  }
  // Backing out of the outermost level answers element 0: DONE for a multiple selection, whose
  // flips are already stored, or CHOSEN for a single one.
  answer(l, l->multiple ? SELECTLIST_DONE : SELECTLIST_CHOSEN, 0);
  close_list(l);
}

void details(SelectList* l) {
  const SelectLevelEntry* e = entry(l, l->focus);
  if (!e || l->focus == 0 || e->kind != SELECT_EL_OPTION) return;
  Object* dialog = ComMgr_ObjectById(DIALOG_OBJECT_ID);
  if (!dialog) return;
  Ucs2Char* text = nullptr;
  option_text(l, e->element, true, &text);
  g_details_text.fill(0);
  g_details_text[0] = 4;
  g_details_text[1] = 255;
  // Copies at most 47 characters, leaving the last two bytes zero from the fill above as the
  // terminator. A text of 60 characters fills bytes 2 to 95, and 96 and 97 stay 0.
  for (std::size_t i = 0; text && text[i] && i + 1 < SELECTLIST_TITLE_CHARS; ++i) store_le16(&g_details_text[2 + 2 * i], text[i]);
  os_mem_free(text);
  std::uint16_t left = kTextSelect;
  if (l->multiple) left = select_list_element(l, e->element)->selected ? kTextUnmark : kTextMark;
  // The request and its text have static storage, so the pointers handed to the dialog stay valid
  // after this method returns.
  g_details = {obj_word(text_ref(left)), obj_word(text_ref(kTextBack)), obj_word(g_details_text.data()), 0};
  Object_Send(dialog, DIALOG_SHORT_MESSAGE, obj_word(me(l)), obj_word(&g_details), 0);
}

// --- handlers -----------------------------------------------------------------------------------

ObjWord on_open(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  SelectList* l = self_of(self);
  l->elements = word_ptr<Object>(a);
  l->select_index = static_cast<std::uint16_t>(b);
  l->requester = word_ptr<Object>(c);
  Ucs2Char* multiple = ask_attr(l, l->select_index, SELECT_AT_MULTIPLE);
  static const Ucs2Char kTrue[] = {u't', u'r', u'u', u'e', 0};
  // Comparing five units includes the terminator, so "true" matches but "trues" does not. A
  // shorter text differs at its own terminator, and the comparison stops there.
  l->multiple = multiple && std::equal(kTrue, kTrue + 5, multiple) ? 1 : 0;
  os_mem_free(multiple);
  if (!l->open && !l->level) {
    Object_Send0(self, SELECTLIST_START);
  } else {
    // A list is still shown or closing. The new one waits until on_closed has freed the old levels
    // and sends START.
    l->reopen = 1;
    Object_Send0(self, SELECTLIST_CLOSE);
  }
  return 0;
}

ObjWord on_count(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Counts the container as well, the same number push_level stores as the level's count.
  return 1u + walk_level(self_of(self), static_cast<std::uint32_t>(a), [](std::uint32_t, std::uint8_t) {});
}

ObjWord on_push(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return push_level(self_of(self), static_cast<std::uint16_t>(a)) ? 1 : 0;
}

ObjWord on_show(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  show(self_of(self), static_cast<std::uint16_t>(a));
  return 0;
}

ObjWord on_toggle(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  toggle(self_of(self), static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b));
  return 0;
}

ObjWord on_softkey(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  softkey(self_of(self), static_cast<std::uint16_t>(a));
  return 0;
}

ObjWord on_start(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SelectList* l = self_of(self);
  // Levels left from an earlier list go first, so the new selection becomes the bottom of the
  // stack, where back ends the list.
  free_levels(l);
  l->open = 0;
  l->focus = 0;
  if (!g_hooks) return 0;
  g_hooks->adjust_focus(l);
  if (push_level(l, l->select_index)) show(l, l->focus);
  return 0;
}

ObjWord on_close(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SelectList* l = self_of(self);
  if (l->open) {
    close_list(l);
  } else if (!l->level && l->reopen) {
    // Nothing shown nor closing (the levels live until the window has closed): start now.
    l->reopen = 0;
    Object_Send0(self, SELECTLIST_START);
  }
  return 0;
}

ObjWord on_fill_item(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return fill_item(self_of(self), static_cast<std::uint16_t>(a));
}
// From outside (the renderer redrawing in select-list mode): the shown level's texts again,
// unless a fill runs or no window is shown.
ObjWord on_fill_begin(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SelectList* l = self_of(self);
  if (!l->open || !l->level || !l->app.handle || l->filling) return 0;
  l->texts_only = 1;
  l->fill_focus = 0;
  l->fill_first = 1;
  l->fill_last = static_cast<std::uint16_t>(l->level->count - 1);
  fill_begin(l);
  return 0;
}
ObjWord on_fill_text(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return fill_text(self_of(self), static_cast<std::uint16_t>(a));
}

ObjWord on_option_text(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  SelectList* l = self_of(self);
  Ucs2Char* text = nullptr;
  const std::uint32_t after = option_text(l, static_cast<std::uint32_t>(a), b == 1, &text);
  if (b == 1) {
    // The receiver of the pointer owns the text; without a place to store it, it is freed here.
    if (auto** out = word_ptr<Ucs2Char*>(c)) *out = text;
    else os_mem_free(text);
  }
  return after;
}

ObjWord on_opened(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SelectList* l = self_of(self);
  // The list can be closed between asking for a window and getting it. The late window is sent
  // away, and on_closed then does the cleaning up.
  if (!l->open || !l->level || !g_hooks) {
    Object_Send0(self, PANELAPP_CLOSE);
    return 0;
  }
  l->texts_only = 0;
  l->wanted_first = l->wanted_last = 0;
  l->fill_first = 1;
  // count includes the header, so a level with 4 entries fills 1 to 3.
  l->fill_last = static_cast<std::uint16_t>(l->level->count - 1);
  l->fill_focus = 1;
  // The hook starts the item pass and answers the next entry. 0 means no item records are on their
  // way, so the text pass starts directly.
  l->next_fill = static_cast<std::uint16_t>(g_hooks->fill_start(l));
  if (l->next_fill == 0) fill_begin(l);
  return 0;
}

ObjWord on_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  SelectList* l = self_of(self);
  if (!l->level) return 0;
  switch (a) {
    case SELECTLIST_EVENT_BACK: back(l); break;
    case SELECTLIST_EVENT_SELECT: select_focused(l); break;
    case SELECTLIST_EVENT_FOCUS: {
      l->focus = static_cast<std::uint16_t>(c);
      if (g_hooks) g_hooks->adjust_focus(l);
      // Looked up after the hook, which may have moved the focus, so the label fits the entry
      // finally focused.
      if (const SelectLevelEntry* e = entry(l, l->focus)) softkey(l, e->element);
      break;
    }
    case SELECTLIST_EVENT_DONE:
      // Both the record and the pass have to match, so DONE events for marks or toggles do not
      // advance the fill.
      if (c == obj_word(&l->item_set) && l->filling == 1) {
        l->next_fill = static_cast<std::uint16_t>(fill_item(l, l->next_fill));
        if (l->next_fill == 0) fill_begin(l);
      } else if (c == obj_word(&l->text_record) && l->filling == 2) {
        os_mem_free(l->temp_text);
        l->temp_text = nullptr;
        l->next_fill = static_cast<std::uint16_t>(fill_text(l, l->next_fill));
        if (l->next_fill == 0) fill_done(l);
      }
      break;
    case SELECTLIST_EVENT_WANTED: {
      // Rows b .. b + c - 1 are entries b + 1 .. b + c.
      if (static_cast<std::int32_t>(c) <= 0) break;
      const std::uint32_t first = static_cast<std::uint32_t>(b) + 1;
      // Cut to the level's last entry. With count 6, a request for 4 rows from row 3 gives first 4
      // and last 5. A level with just its header gives last 0, and the request is dropped.
      const std::uint32_t last = std::min<std::uint32_t>(first + static_cast<std::uint32_t>(c) - 1, l->level->count - 1u);
      if (first > last) break;
      if (l->filling) {
        // Requests made during a fill merge into one range: 2 to 3 followed by 7 to 8 becomes 2 to
        // 8, including the entries between. 0 means no request yet, so it must not take part in
        // the minimum.
        l->wanted_first = static_cast<std::uint16_t>(l->wanted_first ? std::min<std::uint32_t>(l->wanted_first, first) : first);
        l->wanted_last = static_cast<std::uint16_t>(std::max<std::uint32_t>(l->wanted_last, last));
      } else {
        fill_range(l, static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last));
        if (l->next_fill == 0) fill_begin(l);
      }
      break;
    }
    case SELECTLIST_EVENT_DETAILS: details(l); break;
    default: break;
  }
  return 0;
}

ObjWord on_closed(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SelectList* l = self_of(self);
  // A window can close in the middle of a fill. Left nonzero, this would hold back refills and
  // make requests for scrolled rows wait for a fill that no longer runs.
  l->filling = 0;
  os_mem_free(l->temp_text);
  l->temp_text = nullptr;
  if (l->open && l->level) {
    open_window(l);  // a level change
    return 0;
  }
  l->open = 0;
  free_levels(l);
  if (l->reopen) {
    // Cleared before START so that the next close does not start the list once more.
    l->reopen = 0;
    Object_Send0(self, SELECTLIST_START);
  }
  return 0;
}

ObjWord on_dialog(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  SelectList* l = self_of(self);
  if (!l->level || !l->open) return 0;
  if (b == DLG_RESULT_LEFT) {
    select_focused(l);
  } else if (b == DLG_RESULT_RIGHT && !l->filling) {
    // Back from the details, the texts are sent again and the focus is shown at the end, while the
    // rows keep their marks. A fill already running is left to finish.
    l->texts_only = 1;
    l->fill_focus = 1;
    l->fill_first = 1;
    l->fill_last = static_cast<std::uint16_t>(l->level->count - 1);
    fill_begin(l);
  }
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {SELECTLIST_OPEN, on_open},
    {SELECTLIST_COUNT, on_count},
    {SELECTLIST_PUSH_LEVEL, on_push},
    {SELECTLIST_SHOW, on_show},
    {SELECTLIST_TOGGLE, on_toggle},
    {SELECTLIST_SOFTKEY, on_softkey},
    {SELECTLIST_START, on_start},
    {SELECTLIST_CLOSE, on_close},
    {SELECTLIST_FILL_ITEM, on_fill_item},
    {SELECTLIST_FILL_BEGIN, on_fill_begin},
    {SELECTLIST_FILL_TEXT, on_fill_text},
    {SELECTLIST_OPTION_TEXT, on_option_text},
    {PANELAPP_OPENED, on_opened},
    {PANELAPP_EVENT, on_event},
    {PANELAPP_CLOSED, on_closed},
    {DLG_RESULT, on_dialog},
    {0, nullptr},
};

}  // namespace

// The handler count leaves out the closing zero row of kMap: 17 rows give 16.
const ClassDescriptor SelectList_Class = {&SelectList_Class, &PanelApp_Class, kMap,
                                          static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(SelectList),
                                          "SelectList"};

SelectList* select_list() { return &g_list; }
// Keeps the pointer, not a copy, so the hooks must outlive the list. While they are null, on_start
// builds no level and no window opens.
void select_list_set_hooks(const SelectListHooks* hooks) { g_hooks = hooks; }
const SelectListHooks* select_list_hooks() { return g_hooks; }

const SelectElement* select_list_element(const SelectList* l, std::uint32_t index) {
  if (!l->elements || index >= element_count(l)) return nullptr;
  // The index is checked against the array's current count on each call, so callers may pass an
  // index past the end and get null.
  return word_ptr<const SelectElement>(Object_Send1(l->elements, XARRAY_GET, index));
}

int select_list_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_list = SelectList{};
  // The class has to be set before OBJ_INIT is sent, since the message is dispatched through it.
  g_list.app.cl.head.cls = &SelectList_Class;
  Object_Send(&g_list.app.cl.head, OBJ_INIT, obj_word(&g_list), 0, 0);
  // An object_id of 0 takes the default, 73. The registration's result is passed on, and
  // create_traced reads 0 as success.
  return ComMgr_RegisterObject(&g_list.app.cl.head, object_id ? object_id : SELECTLIST_OBJECT_ID, resource);
}
