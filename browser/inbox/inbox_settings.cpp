/*
 * Lets the user see and change whether the service inbox is on, through an overview, a choice list
 * and a closing note. INBOXSETTINGS_OPEN starts at the overview; from then on each DLG_RESULT
 * moves the state in on_dialog, and show() puts up the dialog for the new state or leaves the
 * screen. The on/off flag lives in the inbox store and is read again at each show(), so no second
 * copy has to be kept in step. The dialog service is given pointers into g_settings, so the
 * records must stay in place while a dialog is up.
 */
#include "browser/inbox/inbox_settings.h"

#include "browser/app/menu_if.h"
#include "browser/inbox/inbox_store.h"
#include "browser/settings/browser_sett.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

enum : std::uint16_t {
  T_OK = 1516,
  T_BACK = 1476,
  T_TITLE = 1864,
  T_SERVICE_INBOX = 1876,
  T_ON = 1878,
  T_OFF = 1877,
  T_CHOOSE = 439,
  T_NOW_ON = 1855,
  T_NOW_OFF = 1854,
};
// Where BrowserSett opens when the user goes back from here.
constexpr ObjWord kBrowserSettReturn = 6;

// The order counts: on_dialog accepts results only from ST_OVERVIEW to ST_NOTE. ST_BACK is 0, so a
// freshly cleared object ignores results until it is opened.
enum : std::uint8_t { ST_BACK = 0, ST_OVERVIEW = 1, ST_CHOOSE = 2, ST_NOTE = 3, ST_END = 4 };

InboxSettings g_settings;

ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }
Object* me() { return &g_settings.app.cl.head; }

// A flag that cannot be read is taken as on.
bool enabled() {
  std::uint8_t on = 1;
  if (inbox_enabled_get(&on) != INBOX_OK) on = 1;
  return on != 0;
}

// Passes this object's address along with the record. If no dialog service is registered nothing
// is sent, and the state stays as it is.
void ask(std::uint32_t what, const void* record) {
  if (Object* d = ComMgr_ObjectById(DIALOG_OBJECT_ID)) Object_Send2(d, what, obj_word(me()), obj_word(record));
}

void show() {
  InboxSettings& s = g_settings;
  const bool on = enabled();
  switch (s.state) {
    case ST_OVERVIEW:
      s.rows[0] = {ref(T_SERVICE_INBOX), ref(on ? T_ON : T_OFF), 0, 0, 0};
      s.rows[1] = {};
      s.overview = {ref(T_OK), ref(T_BACK), ref(T_TITLE), s.rows.data(), 0};
      ask(DIALOG_TWO_COLUMN_LIST, &s.overview);
      return;
    case ST_CHOOSE:
      s.options[0] = {ref(T_ON), 0, 0};
      s.options[1] = {ref(T_OFF), 1, 0};
      s.options[2] = {};
      // The highlighted row is the current setting: row 0 when on, row 1 when off, matching the
      // order of the options above.
      s.choice = {ref(T_OK), ref(T_BACK), ref(T_CHOOSE), s.options.data(), static_cast<std::uint16_t>(on ? 0 : 1), 0};
      ask(DIALOG_LIST, &s.choice);
      return;
    case ST_NOTE:
      s.note = {ref(on ? T_NOW_ON : T_NOW_OFF), 3};
      ask(DIALOG_NOTE, &s.note);
      return;
    case ST_BACK:
      if (Object* b = ComMgr_ObjectById(BROWSERSETT_OBJECT_ID)) Object_Send1(b, BROWSERSETT_OPEN, kBrowserSettReturn);
      return;
    case ST_END:
      // The state is made idle before the menu is told to close, so a result arriving during that
      // call is ignored.
      s.state = ST_BACK;
      if (Object* m = ComMgr_ObjectById(MENUIF_OBJECT_ID)) Object_Send0(m, MENUIF_CLOSE_MENU);
      return;
    default:
      return;
  }
}

ObjWord on_open(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  g_settings.state = ST_OVERVIEW;
  show();
  return 0;
}

// Moves to the next state and shows it. A key with no meaning in the current state returns early,
// so the dialog is not put up again. The back result is tested first and leaves from any of the
// three screens.
ObjWord on_dialog(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  InboxSettings& s = g_settings;
  const auto result = static_cast<std::uint8_t>(b);
  if (s.state < ST_OVERVIEW || s.state > ST_NOTE) return 0;
  if (result == DLG_RESULT_BACK) {
    s.state = ST_END;
  } else if (s.state == ST_OVERVIEW) {
    if (result == DLG_RESULT_LEFT) s.state = ST_CHOOSE;
    else if (result == DLG_RESULT_RIGHT) s.state = ST_BACK;
    else return 0;
  } else if (s.state == ST_CHOOSE) {
    if (result == DLG_RESULT_LEFT) {
      // The rows run on, off while the flag is 1, 0, hence the reversal: row 1 stores 0. The write
      // comes before show(), which reads the flag to pick the note.
      inbox_enabled_set(s.choice.selected == 0 ? 1 : 0);
      s.state = ST_NOTE;
    } else if (result == DLG_RESULT_RIGHT) {
      s.state = ST_OVERVIEW;
    } else {
      return 0;
    }
  } else {
    if (result != DLG_RESULT_ENDED) return 0;
    s.state = ST_OVERVIEW;
  }
  show();
  return 0;
}

constexpr MessageMapEntry kMap[] = {{INBOXSETTINGS_OPEN, on_open}, {DLG_RESULT, on_dialog}, {0, nullptr}};

}  // namespace

const ClassDescriptor InboxSettings_Class = {&InboxSettings_Class, &PanelApp_Class, kMap,
                                             static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(InboxSettings),
                                             "InboxSettings"};

InboxSettings* inbox_settings() { return &g_settings; }

// The object carries the class PanelApp_Class while it is constructed, so that the parent's
// handler gets the message, and its own class afterwards. An object_id of 0 means
// INBOX_SETTINGS_ID. Calling this again discards the previous state.
int inbox_settings_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_settings = InboxSettings{};
  g_settings.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&g_settings.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&g_settings));
  g_settings.app.cl.head.cls = &InboxSettings_Class;
  return ComMgr_RegisterObject(&g_settings.app.cl.head, object_id ? object_id : INBOX_SETTINGS_ID, resource);
}
