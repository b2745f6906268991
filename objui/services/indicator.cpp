/*
 * Keeps the indicators that other objects add, change and remove by message, and shows in one
 * window those that the current mode allows. Each indicator is an entry holding a chain of nodes,
 * and the property list of the first node is the one shown. Requests reach ind_recv, change the
 * entries whatever the mode is, and are then passed on to the window if the mode lists that id.
 * While no window is open those calls are dropped, and the entries are replayed once it opens. A
 * mode change clears the window and fills it again from the same entries.
 */
#include "objui/services/indicator.h"

#include <cstring>

#include "objui/layouts/ind_layout.h"
#include "objui/panels/panel.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/message_parser.h"
#include "platform/objects/obj_trace.h"
#include "platform/objects/objui_services.h"

namespace {

constexpr std::size_t W = sizeof(ObjWord);

// The layout modes: the allowed widget ids, in this order.
constexpr std::array<std::array<std::uint8_t, INDICATOR_MODE_WIDGETS + 1>, INDICATOR_MODES> kModes = {{
    {2, 11, 10, 15, 13, 17, 25, 14, 6},
    {2, 18, 19, 20, 28, 25},
    {2, 15, 1, 12, 25},
    {1, 2, 25, 28},
    {2, 18, 19, 20, 28, 25},
    {2, 18, 19, 20, 28, 25},
    {2, 11, 10, 15, 13, 17, 23, 24, 25, 14, 6},
    {2, 13, 21, 22, 25},
    {11, 3, 10, 4, 5, 6, 7, 8, 15, 14, 13, 16, 2, 23, 25},
    {2, 8, 1, 25, 26, 27},
}};

// The window is the title zone's child (kind 17) of whatever screen is in front, so its
// indicators sit in one row inside that zone; a window in front that claims the zone itself
// hides the line.
const LayoutDescriptor kLine = {&IndLayout_Class, 0};
const PanelDescription kScreen = {nullptr, nullptr, &kLine};
constexpr ObjWord kPosition = 1, kTargetIndex = 4;

// The ComMgr tells only the objects that ask for it that start-up is done, and that is when the
// line's window opens.
const std::uint16_t kStartupIds[] = {static_cast<std::uint16_t>(CL_STARTUP_DONE), 0};
const std::uint16_t* const kFilters[] = {kStartupIds, nullptr};

// The only instance. Its class pointer also tells whether it is running: indicator_create sets it
// and ind_dispose clears it.
IndicatorApp g_ind{};
// Kept apart from g_ind, so the hooks survive indicator_create, which resets the instance.
IndicatorTextEntryHooks g_text_entry{};

IndicatorApp* self_of(Object* o) { return obj_cast<IndicatorApp>(o); }
Object* me() { return &g_ind.app.cl.head; }

// For these ids each owner has a node of its own. Other ids, except the shared one, have a single
// node that any owner may overwrite.
bool stacked(std::uint16_t id) { return id == 1 || id == 12 || id == 18 || id == 19; }

// The walk relies on a closing 0. Rows of kModes are one longer than the 15 ids allowed, so even
// the full row of mode 9 ends with one. Before the first mode is set nothing is allowed.
bool allowed(const IndicatorApp* a, std::uint16_t id) {
  if (!a->allowed) return false;
  for (const std::uint8_t* p = a->allowed; *p; ++p)
    if (*p == id) return true;
  return false;
}

// A window call {0, 0, message, handle, a, b, c} to the MessageParser.
void window_call(std::uint32_t message, ObjWord a, ObjWord b, ObjWord c) {
  // Dropping the call loses nothing, since the entries hold the state and ind_opened sends it all
  // again.
  if (!g_ind.app.handle) return;
  objui_window_request(me(), 0, static_cast<std::uint16_t>(message), g_ind.app.handle, a, b, c);
}

// An indicator is known by its widget id: the window addresses its children by id, so two
// records of one id (the dialog's title label and the picture viewer's) are one indicator, a
// node each, and never two children that would take each other's texts and removals.
int entry_of(const IndicatorApp* a, const ScreenRecord* s) {
  for (int i = 0; i < a->count; ++i)
    if (a->entries[i]->record == s || a->entries[i]->record->id == s->id) return i;
  return -1;
}

// An id outside the current mode has no child in the window, so only the entry keeps the new list,
// until a mode that shows it is set.
void show_top(IndicatorApp* a, int i) {
  const IndicatorNode* top = a->entries[i];
  if (!allowed(a, top->record->id)) return;
  window_call(PANEL_SET_CHILD_PROPERTIES, top->record->id, obj_word(top->props), 0);
}

// Null when memory runs out; add() then leaves the chain as it was.
IndicatorNode* node(const ScreenRecord* s, const PropWord* v, Object* o, IndicatorNode* next) {
  auto* n = static_cast<IndicatorNode*>(os_mem_alloc(sizeof(IndicatorNode)));
  if (n) *n = {s, v, o, next};
  return n;
}

// The property list is kept by pointer, not copied, so it must stay valid as long as its node
// does.
void add(IndicatorApp* a, const ScreenRecord* s, const PropWord* v, Object* o) {
  // Nodes of the shared id carry no list and no owner, which makes them interchangeable: they only
  // count how often it was added.
  if (s->id == INDICATOR_SHARED_ID) v = nullptr, o = nullptr;
  int i = entry_of(a, s);
  if (i < 0) {
    if (a->count >= INDICATOR_MAX_ENTRIES) {
      obj_trace("IndicatorApp: INDICATOR_MAX_ENTRIES reached, indicator %u refused", s->id);
      return;
    }
    IndicatorNode* n = node(s, v, o, nullptr);
    if (!n) return;
    i = a->count++;
    a->entries[i] = n;
    // The child must be in the window before show_top can set its properties.
    if (allowed(a, s->id)) window_call(PANEL_ADD_WIDGET, 0, obj_word(s), 0);
  } else if (s->id == INDICATOR_SHARED_ID) {
    // Two adds make two nodes, so the indicator stays until it has been removed twice.
    if (IndicatorNode* n = node(s, nullptr, nullptr, a->entries[i])) a->entries[i] = n;
  } else if (stacked(s->id)) {
    // An owner that already has a node updates it in place, without rising to the top. If A and
    // then B add, B is shown; a second add from A changes the node beneath and B stays visible.
    IndicatorNode* mine = a->entries[i];
    while (mine && mine->owner != o) mine = mine->next;
    if (mine)
      mine->props = v;
    else if (IndicatorNode* n = node(s, v, o, a->entries[i]))
      a->entries[i] = n;
  } else {
    // The last writer wins, while the node keeps the owner that added it first.
    a->entries[i]->props = v;
  }
  show_top(a, i);
}

// Never creates anything: an unknown indicator, or an owner without a node in a stacked one, is
// ignored.
void change(IndicatorApp* a, const ScreenRecord* s, const PropWord* v, Object* o) {
  if (s->id == INDICATOR_SHARED_ID) return;
  const int i = entry_of(a, s);
  if (i < 0) return;
  IndicatorNode* n = a->entries[i];
  if (stacked(s->id))
    while (n && n->owner != o) n = n->next;
  if (!n) return;
  n->props = v;
  show_top(a, i);
}

void remove(IndicatorApp* a, const ScreenRecord* s, Object* o) {
  const int i = entry_of(a, s);
  if (i < 0) return;
  // Every shared node has a null owner, so the search below stops at the first one and takes off
  // one reference.
  if (s->id == INDICATOR_SHARED_ID) o = nullptr;
  if (s->id == INDICATOR_SHARED_ID || stacked(s->id)) {
    // Walks the links rather than the nodes, so taking out the first node updates the entry itself
    // without a special case.
    IndicatorNode** at = &a->entries[i];
    while (*at && (*at)->owner != o) at = &(*at)->next;
    if (!*at) return;  // this owner has no node
    IndicatorNode* gone = *at;
    *at = gone->next;
    os_mem_free(gone);
  } else {
    // A plain indicator has just one node, and it goes whoever asks for its removal.
    os_mem_free(a->entries[i]);
    a->entries[i] = nullptr;
  }
  // Nodes are left, so the indicator stays and shows whichever is on top now.
  if (a->entries[i]) {
    show_top(a, i);
    return;
  }
  // Closes the gap, because the loops over the entries expect every place below count to be
  // filled.
  for (int k = i; k + 1 < a->count; ++k) a->entries[k] = a->entries[k + 1];
  a->entries[--a->count] = nullptr;
  if (allowed(a, s->id)) window_call(PANEL_REMOVE_WIDGET, s->id, 0, 0);
}

// Expects a window without children, just opened or just cleared. The mode's row is the outer
// loop, so children follow its order and not the order of adding: with 25 added before 2, mode 4
// still places 2 first.
void rebuild(IndicatorApp* a) {
  window_call(PANEL_SET_KIND, INDICATOR_WINDOW_KIND, 0, 0);
  if (!a->allowed) return;
  for (const std::uint8_t* id = a->allowed; *id; ++id)
    for (int i = 0; i < a->count; ++i)
      if (a->entries[i]->record->id == *id) {
        window_call(PANEL_ADD_WIDGET, 0, obj_word(a->entries[i]->record), 0);
        window_call(PANEL_SET_CHILD_PROPERTIES, *id, obj_word(a->entries[i]->props), 0);
      }
}

// Each chain is taken apart from its head, which leaves the entry null when the loop ends.
void free_entries(IndicatorApp* a) {
  for (int i = 0; i < a->count; ++i)
    while (IndicatorNode* n = a->entries[i]) {
      a->entries[i] = n->next;
      os_mem_free(n);
    }
  a->count = 0;
}

// Handles two keys and frees their messages itself; a message with another key goes on to the
// superclass unfreed.
ObjWord ind_recv(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  auto* p = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  if (key == MP_KEY_PHONE_STATE) {
    // Bytes 3-12 flag modes 1-10; an owner-0 node of a stacked indicator comes to the top.
    IndicatorApp* ind = self_of(self);
    // Mode 10 reads p[12], so a message shorter than 13 bytes is ignored.
    if (p && ComMgr_MessageSize(p) >= 13) {
      for (int i = 0; i < ind->count; ++i) {
        if (!stacked(ind->entries[i]->record->id)) continue;
        IndicatorNode** at = &ind->entries[i];
        while (*at && (*at)->owner) at = &(*at)->next;
        if (*at && *at != ind->entries[i]) {
          // Unlinked first, then put in front: A, null, B becomes null, A, B. Nothing moves if
          // that node is already first or does not exist.
          IndicatorNode* n = *at;
          *at = n->next;
          n->next = ind->entries[i];
          ind->entries[i] = n;
          show_top(ind, i);
        }
      }
      // The lowest flagged mode wins. With p[5] and p[8] set, mode 3 is chosen and 6 is ignored;
      // with no flag the mode stays.
      for (std::uint8_t m = 1; m <= INDICATOR_MODES; ++m)
        if (p[2 + m]) {
          IndicatorApp_SetMode(m);
          break;
        }
    }
    ComMgr_FreeMessage(p);
    return 0;
  }
  if (key != INDICATOR_KEY) return Object_SendSuper(&IndicatorApp_Class, self, id, a, b, c);
  if (MpServiceRequest rq{}; MessageParser_ReadRequest(p, &rq)) {
    const std::uint16_t code = rq.code;
    const auto* s = word_ptr<const ScreenRecord>(rq.args[0]);
    const auto* v = word_ptr<const PropWord>(rq.args[1]);
    // Word a identifies the owner, the key by which stacked indicators find their node.
    auto* owner = word_ptr<Object>(a);
    IndicatorApp* ind = self_of(self);
    // The functions below read s->id at once, so a request without a record stops here.
    if (s) {
      if (code == INDICATOR_ADD) add(ind, s, v, owner);
      else if (code == INDICATOR_CHANGE) change(ind, s, v, owner);
      else if (code == INDICATOR_REMOVE) remove(ind, s, owner);
    }
  }
  ComMgr_FreeMessage(p);
  return 0;
}

// Sends every entry, including those added while the window was still being opened.
ObjWord ind_opened(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  self_of(self)->opening = 0;
  rebuild(self_of(self));
  return 0;
}

// Entries made before start-up was done are discarded. Forgetting the row makes the call below
// take effect even if mode 10 was already set.
ObjWord ind_startup(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  IndicatorApp* a = self_of(self);
  free_entries(a);
  a->mode_row = INDICATOR_NO_MODE;
  IndicatorApp_SetMode(INDICATOR_MODE_DEFAULT);
  return 0;
}

// The service pointer is cleared only if it still names this object. The class pointer goes last,
// after the superclass has done its part; from then on IndicatorApp_SetMode returns at once.
ObjWord ind_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  free_entries(self_of(self));
  ObjUiServices s = objui_services();
  if (s.indicator_app == self) s.indicator_app = nullptr;
  objui_services_set(s);
  const ObjWord r = Object_SendSuper(&IndicatorApp_Class, self, id, a, b, c);
  if (self == me()) g_ind.app.cl.head.cls = nullptr;
  return r;
}

constexpr MessageMapEntry kMap[] = {
    {CL_RECV_MESSAGE, ind_recv},   {PANELAPP_OPENED, ind_opened}, {CL_STARTUP_DONE, ind_startup},
    {OBJ_DISPOSE, ind_dispose},    {0, nullptr},
};

}  // namespace

const ClassDescriptor IndicatorApp_Class = {&IndicatorApp_Class, &PanelApp_Class, kMap, 4, sizeof(IndicatorApp),
                                            "IndicatorApp"};

IndicatorApp* indicator_instance() { return &g_ind; }

// Overwrites the instance without freeing nodes, so an earlier run must have been disposed of
// first. An object_id of 0 selects the default, 194.
int indicator_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_ind = IndicatorApp{};
  g_ind.app.cl.head.cls = &IndicatorApp_Class;
  Object_Send(me(), OBJ_INIT, obj_word(&g_ind), 0, 0);
  // The reset left 0 here, which is the row of mode 1; 255 matches no row, so the first mode set
  // is never taken for the current one.
  g_ind.mode_row = INDICATOR_NO_MODE;
  ObjUiServices s = objui_services();
  s.indicator_app = me();
  objui_services_set(s);
  const int r = ComMgr_RegisterObject(me(), object_id ? object_id : INDICATOR_OBJECT_ID, resource);
  if (r == 0) ComMgr_SetFilterList(me(), kFilters);
  return r;
}

// A mode out of range or already current does nothing, so the hooks are not called again either.
void IndicatorApp_SetMode(std::uint8_t mode) {
  IndicatorApp* a = &g_ind;
  if (a->app.cl.head.cls != &IndicatorApp_Class) return;  // not started
  if (mode < 1 || mode > INDICATOR_MODES) return;
  const std::uint8_t row = static_cast<std::uint8_t>(mode - 1);
  if (row == a->mode_row) return;
  a->mode_row = row;
  a->allowed = kModes[row].data();
  // Every change to a mode other than 6 calls clear, even when the mode before was not 6.
  if (auto tell = mode == INDICATOR_MODE_TEXT_ENTRY ? g_text_entry.set : g_text_entry.clear) tell();
  if (a->app.handle) {
    // Without this the children of the old mode would remain beside the new ones.
    window_call(PANEL_CLEAR, 0, 0, 0);
    rebuild(a);
  } else if (!a->opening) {
    // Guards against asking for a second window while the first is on its way. A mode chosen
    // meanwhile is not lost, as ind_opened builds from the row current by then.
    a->opening = 1;
    Object_Send(me(), PANELAPP_OPEN, obj_word(&kScreen), kPosition, kTargetIndex);
  }
}

void indicator_text_entry_hooks_set(const IndicatorTextEntryHooks& hooks) { g_text_entry = hooks; }

// Also null for the shared id, whose nodes carry no list, so null alone does not prove that there
// is no entry.
const PropWord* indicator_shown(const ScreenRecord* record) {
  const int i = entry_of(&g_ind, record);
  return i < 0 ? nullptr : g_ind.entries[i]->props;
}
