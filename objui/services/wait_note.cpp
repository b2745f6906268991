#include "objui/services/wait_note.h"

#include <cstring>

#include "objui/layouts/zone_tables.h"
#include "objui/panels/panel.h"
#include "objui/widgets/label_widget.h"
#include "objui/services/dialog_screens.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

WaitNoteApp g_wait{};

WaitNoteApp* self_of(Object* o) { return obj_cast<WaitNoteApp>(o); }

// --- screens: the text, two soft-key labels; clear cancels, the right soft key leaves -------

constexpr std::uint8_t kText = 1, kLeft = 2, kRight = 3, kScrollBlank = 4;
const PropWord kEmpty[] = {3, prop_wide(PROP_TEXT), 0};
const LayoutDescriptor kSet8 = {nullptr, 8};
const ScreenRecord kFullChildren[] = {
    {kText, &LabelWidget_Class.base, ZONE_CONTENT, kEmpty, nullptr, 0},
    {kLeft, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmpty, nullptr, 0},
    {kRight, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT, kEmpty, nullptr, 0},
    // Holds the scroll-bar zone, so that a list's scroll bar behind does not show beside the text.
    {kScrollBlank, &LabelWidget_Class.base, ZONE_SCROLLBAR | SCREEN_RECORD_LAST, kEmpty, nullptr, 0}};
#define SET_LABEL(id)                                                  \
  {{id, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_EVENT_A2, 0, 0, 0},    \
   {id, WIDGET_INVALIDATE, ACT_LAST, 1, 0, 0}}
constexpr PanelAction kSetText[] = SET_LABEL(kText);
constexpr PanelAction kSetLeft[] = SET_LABEL(kLeft);
constexpr PanelAction kSetRight[] = SET_LABEL(kRight);
#undef SET_LABEL
constexpr PanelAction kCancel[] = {{ACT_OWNER, WAITNOTE_EVENT_CANCEL, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kLeave[] = {{ACT_OWNER, WAITNOTE_EVENT_LEFT, ACT_LAST, 0, 0, 0}};
constexpr PanelKeyEntry kKeys[] = {
    {WAITNOTE_CMD_TEXT, PANEL_SUB_COMMAND, kSetText},
    {WAITNOTE_CMD_LEFT, PANEL_SUB_COMMAND, kSetLeft},
    {WAITNOTE_CMD_RIGHT, PANEL_SUB_COMMAND, kSetRight},
    {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kLeave},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kCancel},
};
const PanelDescription kFull = {kFullChildren, kKeys, &kSet8};
// Over a card the note keeps to the content zone and leaves the soft keys as they are.
const ScreenRecord kOverlayChildren[] = {
    {kText, &LabelWidget_Class.base, ZONE_CONTENT | SCREEN_RECORD_LAST, kEmpty, nullptr, 0}};
const PanelDescription kOverlay = {kOverlayChildren, kKeys, &kSet8};

const PanelDescription* screen_of(ObjWord b) { return b == WAITNOTE_SCREEN_OVERLAY ? &kOverlay : &kFull; }

WaitNoteRecord* record_of_window(WaitNoteApp* w, std::uint16_t window) {
  for (WaitNoteRecord* r = w->notes; r; r = r->next)
    if (r->window == window) return r;
  return nullptr;
}

void unlink(WaitNoteApp* w, WaitNoteRecord* gone) {
  for (WaitNoteRecord** at = &w->notes; *at; at = &(*at)->next)
    if (*at == gone) {
      *at = gone->next;
      os_mem_free(gone);
      return;
    }
}

void close_window(Object* self, WaitNoteRecord* r) {
  Object_Send1(self, PANELAPP_CLOSE, r->window);
}

ObjWord wn_open(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  WaitNoteApp* w = self_of(self);
  auto* r = static_cast<WaitNoteRecord*>(os_mem_alloc(sizeof(WaitNoteRecord)));
  if (!r) return 0;
  *r = {w->notes, WAITNOTE_OPENING, 0, word_ptr<Object>(a)};
  w->notes = r;
  // The newest note's text, copied: the caller's reference need not outlive the request.
  os_mem_free(w->text);
  w->text = nullptr;
  if (const auto* s = c ? static_cast<const std::uint16_t*>(text_resolve(word_ptr<const std::uint8_t>(c), text_language(), true))
                        : nullptr) {
    const std::size_t n = ucs2_strlen(s);
    if ((w->text = static_cast<std::uint16_t*>(os_mem_alloc((n + 1) * sizeof(std::uint16_t)))))
      std::memcpy(w->text, s, (n + 1) * sizeof(std::uint16_t));
  }
  r->window = static_cast<std::uint16_t>(Object_Send(self, PANELAPP_OPEN, obj_word(screen_of(b)), 1, 1));
  return 0;
}

ObjWord wn_close(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  WaitNoteApp* w = self_of(self);
  WaitNoteRecord* r = w->notes;
  if (!r) return 1;
  if (r->state == WAITNOTE_IS_OPEN)
    close_window(self, r);
  else
    r->state = WAITNOTE_CLOSE_ON_OPEN;
  return 0;
}

ObjWord wn_active(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return self_of(self)->notes ? 1 : 0; }

ObjWord wn_opened(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  WaitNoteApp* w = self_of(self);
  WaitNoteRecord* r = record_of_window(w, w->handler.current);
  if (!r) return 0;
  if (r->state == WAITNOTE_CLOSE_ON_OPEN) {
    // Closed before it opened: this note's own window goes, whichever is newest now.
    r->state = WAITNOTE_IS_OPEN;
    close_window(self, r);
    return 0;
  }
  r->state = WAITNOTE_IS_OPEN;
  const ObjWord text = w->text ? obj_word(w->text) : obj_word(text_ref(WAITNOTE_TEXT_DEFAULT));
  Object_Send(self, PANELAPP_COMMAND, WAITNOTE_CMD_TEXT, PROP_TEXT, text);
  Object_Send(self, PANELAPP_COMMAND, WAITNOTE_CMD_LEFT, PROP_TEXT, 0);
  Object_Send(self, PANELAPP_COMMAND, WAITNOTE_CMD_RIGHT, PROP_TEXT, 0);
  if (r->owner) Object_Send0(r->owner, WAITNOTE_SHOWN);
  return 0;
}

ObjWord wn_event(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  WaitNoteApp* w = self_of(self);
  const auto code = static_cast<std::uint16_t>(a);
  if (code != WAITNOTE_EVENT_LEFT && code != WAITNOTE_EVENT_CANCEL && code != WAITNOTE_EVENT_BACK) return 0;
  if (w->notes && w->notes->owner) Object_Send1(w->notes->owner, WAITNOTE_CANCELLED, code == WAITNOTE_EVENT_LEFT ? 0 : 1);
  return 0;
}

ObjWord wn_closed(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  WaitNoteApp* w = self_of(self);
  WaitNoteRecord* r = record_of_window(w, w->handler.current);
  if (!r) return 0;
  Object* owner = r->owner;
  unlink(w, r);
  os_mem_free(w->text);
  w->text = nullptr;
  if (owner) Object_Send0(owner, WAITNOTE_CLOSED);
  return 0;
}

ObjWord wn_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  WaitNoteApp* w = self_of(self);
  while (w->notes) unlink(w, w->notes);
  os_mem_free(w->text);
  w->text = nullptr;
  return Object_SendSuper(&WaitNoteApp_Class, self, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {
    {WAITNOTE_OPEN, wn_open},       {WAITNOTE_CLOSE, wn_close},   {WAITNOTE_ACTIVE, wn_active},
    {PANELAPP_OPENED, wn_opened},   {PANELAPP_EVENT, wn_event},   {PANELAPP_CLOSED, wn_closed},
    {OBJ_DISPOSE, wn_dispose},      {0, nullptr},
};

}  // namespace

const ClassDescriptor WaitNoteApp_Class = {&WaitNoteApp_Class, &PanelHandler_Class, kMap, 7, sizeof(WaitNoteApp),
                                           "WML_WaitNoteApp"};

WaitNoteApp* wait_note_instance() { return &g_wait; }

int wait_note_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_wait = WaitNoteApp{};
  g_wait.handler.app.cl.head.cls = &WaitNoteApp_Class;
  Object_Send(&g_wait.handler.app.cl.head, OBJ_INIT, obj_word(&g_wait), 0, 0);
  return ComMgr_RegisterObject(&g_wait.handler.app.cl.head, object_id ? object_id : WAITNOTE_OBJECT_ID, resource);
}
