/*
 * Translates between the menu server and the browser: messages from the server arrive in on_recv,
 * and a picked item goes on to selection, which either applies an entry of the option table or
 * asks another application to act. Requests to the server leave through post or
 * menu_item_set_label. on_set_mode stores the menu's kind and state in the MenuIF, and these later
 * decide whether a settings page opens and which one. menu_if_construct must run before OBJ_INIT,
 * because on_init passes the stored browser to the settings application.
 */
#include "browser/app/menu_if.h"

#include <array>
#include <cstring>

#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/loader/url_loader.h"
#include "objui/services/dialog.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

constexpr std::uint8_t kStartUrlApp = 76;
constexpr std::uint8_t kBookmarksApp = 80;
constexpr std::uint32_t STARTURL_OPEN_HOME = 0x5d11;
constexpr std::uint32_t STARTURL_ASK_ADDRESS = 0x5d12;
constexpr std::uint32_t BOOKMARKS_OPEN = 0x5D20;
// The browser settings application and the pages it opens from the menu.
constexpr std::uint8_t kBrowserSett = 79;
constexpr std::uint32_t BROWSERSETT_SET_PARAM = 0x5840;
constexpr std::uint32_t BROWSERSETT_OPEN = 0x5841;
constexpr std::uint32_t kSettingsMain = 0;
// The settings pages of the three menu kinds (0, 1, 2).
constexpr std::array<std::uint32_t, 3> kKindPages = {3, 4, 5};

// Menu client requests and notices.
constexpr std::uint8_t kMenuSelection = 0;
constexpr std::uint8_t kMenuNotice = 2;
constexpr std::uint8_t kMenuSetAction = 3;
constexpr std::uint8_t kMenuExit = 6;
constexpr std::uint8_t kMenuSetFlags = 17;
constexpr std::uint8_t kNoticeLeft = 19;
constexpr std::uint32_t kMenuDialogNotice = 0x5d13;
// The set-action request: action key at 4, the 32-bit value at 8, the field at 12.
constexpr std::uint8_t kLabelActionKey = 2;
constexpr std::uint8_t kLabelField = 1;
constexpr std::uint16_t kLabelRequestBytes = 13;
constexpr std::uint8_t kNoteInfo = 3;
constexpr std::uint16_t kCacheClearedText = 1718;
// The cache-cleared note the dialog reads while it shows it.
DialogNoteRequest g_cache_note{};

// An option item of the menu: what picking it sets, its label item and the label and note
// texts it leaves.
struct OptionItem {
  std::uint16_t item;
  std::uint16_t label_item;
  std::uint32_t index;
  std::uint32_t value;
  std::uint16_t label;
  std::uint16_t note;  // 0: none
};
// Rows with the same label item are the values of one option. Picking 0x4D5 relabels 0x4D4 with
// text 1955, sends index 0 and value 1 to the browser and shows note 1935. The label texts must
// agree with those in browser_options_apply_labels, or a label would differ between a pick and a
// refresh.
constexpr std::array<OptionItem, 13> kOptionItems = {{
    {0x4D2, 0x4D1, 10, 0, 1946, 0},    {0x4D3, 0x4D1, 10, 1, 1947, 0},
    {0x4D5, 0x4D4, 0, 1, 1955, 1935},  {0x4D6, 0x4D4, 0, 0, 1954, 1934},
    {0x4D8, 0x4D7, 2, 1, 1951, 1932},  {0x4D9, 0x4D7, 2, 0, 1950, 1931},
    {0x4DC, 0x4DB, 4, 1, 1943, 0},     {0x4DD, 0x4DB, 4, 0, 1942, 0},
    {0x4DF, 0x4DE, 6, 1, 1945, 0},     {0x4E0, 0x4DE, 6, 0, 1944, 0},
    {0x4E1, 0x4DE, 6, 2, BROWSER_TEXT_OPTION6_STATE2, 0},
    {0x4E4, 0x4E3, 8, 1, 1953, 0},     {0x4E5, 0x4E3, 8, 0, 1952, 0},
}};

MenuIF* self_of(Object* o) { return obj_cast<MenuIF>(o); }

// Zeroes the whole message and then copies bytes over its start, so a request may be longer than
// the listed bytes. bytes must not exceed size. When allocation fails the request is dropped
// without a report.
void post(Object* self, std::initializer_list<std::uint8_t> bytes, std::uint16_t size) {
  std::uint8_t* m = ComMgr_AllocMessage(size);
  if (!m) return;
  std::memset(m, 0, size);
  std::memcpy(m, bytes.begin(), bytes.size());
  ComMgr_PostToResource(MENU_RESOURCE, self, m);
}

void note(std::uint16_t text) {
  if (!browser_neighbours().note_show) return;
  // The id is stored high byte first: text 1935 (0x078F) gives the mark, 0x07 and 0x8F.
  const std::uint8_t ref[3] = {kTextRefMark, static_cast<std::uint8_t>(text >> 8), static_cast<std::uint8_t>(text & 0xFF)};
  browser_neighbours().note_show(kNoteInfo, ref);
}

Object* local_object(std::uint8_t id) { return ComMgr_ObjectById(id); }

void settings_open(std::uint32_t page) {
  if (Object* s = local_object(kBrowserSett)) Object_Send1(s, BROWSERSETT_OPEN, page);
}

// The option table is searched first and a match returns at once, so the switch sees only items
// outside the table. last_item is recorded even for an item that neither of them knows.
void selection(MenuIF* m, std::uint16_t item) {
  Object* self = &m->cl.head;
  m->last_item = item;
  for (const OptionItem& o : kOptionItems) {
    if (o.item != item) continue;
    if (o.label) menu_item_set_label(self, o.label_item, o.label);
    // Without a browser the label still changes and the note still shows; only the option is not
    // sent.
    if (m->browser) Object_Send2(m->browser, BROWSER_SET_OPTION, o.index, o.value);
    if (o.note) note(o.note);
    return;
  }
  switch (item) {
    case 0x2D3:
    case 0x2D9:
      // A pick has no effect when the target application is not registered under its id.
      if (Object* s = local_object(kStartUrlApp)) Object_Send2(s, STARTURL_OPEN_HOME, obj_word(self), 1);
      break;
    case 0x4E6:
      if (Object* s = local_object(kStartUrlApp)) Object_Send2(s, STARTURL_ASK_ADDRESS, obj_word(self), 1);
      break;
    case 0x2D8:
      if (Object* b = local_object(kBookmarksApp)) Object_Send1(b, BOOKMARKS_OPEN, 1);
      break;
    case 0x490:
      if (m->browser) Object_Send1(m->browser, BROWSER_CLEAR_CACHE, obj_word(self));
      break;
    case 0x2DB:
      // The phone menu's entry starts the settings afresh: no return to the browser's menu.
      if (browser_neighbours().settings_entry_clear) browser_neighbours().settings_entry_clear();
      settings_open(kSettingsMain);
      break;
    // The options' label items open their settings page while the menu is in state 1.
    case 0x4D4:
    case 0x4D7:
      // Index 0 gives page 3, the page on_recv opens for a menu of kind 0. The two cases below
      // give pages 4 and 5 in the same way.
      if (m->state == 1) settings_open(kKindPages[0]);
      break;
    case 0x4DB:
    case 0x4DE:
      if (m->state == 1) settings_open(kKindPages[1]);
      break;
    case 0x4E3:
      if (m->state == 1) settings_open(kKindPages[2]);
      break;
    default:
      break;
  }
}

ObjWord on_close_menu(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  post(o, {0, kMenuExit}, 2);
  return 0;
}

// Closes the open menu and then sends the root item and flags for the new one. For a = 1 and b = 1
// the item is 0x4DA and the flags are 4160 (0x1040), so the bytes are 0, 17, 0x04, 0xDA, 0x10,
// 0x40 and two zeros. With b = 2 the flags are 64, which leaves out bit 0x1000. A value of a above
// 2 sends item 0.
ObjWord on_set_mode(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  MenuIF* m = self_of(o);
  const std::uint16_t item = a == 0 ? 0x4D0 : a == 1 ? 0x4DA : a == 2 ? 0x4E2 : 0;
  const std::uint16_t flags = b == 2 ? 64 : 4160;
  on_close_menu(o, 0, 0, 0, 0);
  post(o,
       {0, kMenuSetFlags, static_cast<std::uint8_t>(item >> 8), static_cast<std::uint8_t>(item & 0xFF),
        static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags & 0xFF)},
       8);
  m->kind = static_cast<std::uint8_t>(a);
  m->state = static_cast<std::uint8_t>(b);
  return 0;
}

// The resource sits above the low byte of c, so messages with c from 0x1800 to 0x18FF are handled
// here. Other messages are not acted on but are still freed at the end, so nothing called from
// here may keep a pointer into p.
ObjWord on_recv(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  auto* p = word_ptr<std::uint8_t>(b);
  if (p && (c >> 8) == MENU_RESOURCE && ComMgr_MessageSize(p) >= 2) {
    const std::uint16_t size = ComMgr_MessageSize(p);
    // The size is checked before each deeper read: 2 bytes for the kind of message, 4 for the item
    // number, 6 for the notice code in p[5].
    if (p[1] == kMenuSelection && size >= 4) {
      selection(self_of(o), static_cast<std::uint16_t>(p[2] << 8 | p[3]));
    } else if (p[1] == kMenuNotice && size >= 6 && p[5] == kNoticeLeft && self_of(o)->state == 1) {
      // The menu closes even when the session suppresses the settings page that would follow.
      on_close_menu(o, 0, 0, 0, 0);
      const bool suppressed = browser_neighbours().session_menu_suppressed && browser_neighbours().session_menu_suppressed();
      // on_set_mode stores whatever kind it is given, so the range test keeps the table index
      // within 0 to 2.
      if (!suppressed && self_of(o)->kind < kKindPages.size()) settings_open(kKindPages[self_of(o)->kind]);
    }
  }
  ComMgr_FreeMessage(p);
  return 0;
}

// The settings application learns which browser it serves.
ObjWord on_init(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (Object* s = local_object(kBrowserSett)) Object_Send1(s, BROWSERSETT_SET_PARAM, obj_word(self_of(o)->browser));
  return 0;
}

// The loader's answer names the cleared URL (0 for all), not an object: the note's owner is
// this bridge, which ignores the dialog's result.
ObjWord on_cache_done(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Object* dialog = local_object(DIALOG_OBJECT_ID);
  if (!dialog) return 0;
  g_cache_note = {obj_word(text_ref(kCacheClearedText)), kNoteInfo};
  Object_Send2(dialog, DIALOG_NOTE, obj_word(o), obj_word(&g_cache_note));
  return 0;
}

ObjWord on_ignored(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 0; }

constexpr MessageMapEntry kMenuIfMap[] = {{OBJ_INIT, on_init},
                                          {MENUIF_CLOSE_MENU, on_close_menu},
                                          {MENUIF_SET_MODE, on_set_mode},
                                          {CL_RECV_MESSAGE, on_recv},
                                          {LOADER_CACHE_DONE, on_cache_done},
                                          {DLG_RESULT, on_ignored},
                                          {kMenuDialogNotice, on_ignored},
                                          {0, nullptr}};

}  // namespace

// The 7 counts the map's handlers without the closing null entry and must change along with
// kMenuIfMap.
const ClassDescriptor MenuIF_Class = {&MenuIF_Class, &ConnLayer_Class, kMenuIfMap, 7, sizeof(MenuIF), "MenuIF"};

// Resets the whole object before setting its class and browser, so fields a caller set earlier are
// lost.
void menu_if_construct(MenuIF* menu, Object* browser) {
  *menu = MenuIF{};
  menu->cl.head.cls = &MenuIF_Class;
  menu->browser = browser;
}

// Builds the 13-byte request by hand; bytes not set below stay zero from the memset. Item 0x4D4
// with text 1955 (0x07A3) puts 0x04, 0xD4 at 2 and 0x07, 0xA3 at 9.
void menu_item_set_label(Object* owner, std::uint16_t item, std::uint16_t text_id) {
  Object* server = ComMgr_GetObject(MENU_RESOURCE);
  if (!server) return;
  std::uint8_t* m = ComMgr_AllocMessage(kLabelRequestBytes);
  if (m) {
    std::memset(m, 0, kLabelRequestBytes);
    m[1] = kMenuSetAction;
    m[2] = static_cast<std::uint8_t>(item >> 8);
    m[3] = static_cast<std::uint8_t>(item & 0xFF);
    m[4] = kLabelActionKey;
    // The text reference {4, id high, id low} as the 32-bit value.
    m[8] = kTextRefMark;
    m[9] = static_cast<std::uint8_t>(text_id >> 8);
    m[10] = static_cast<std::uint8_t>(text_id & 0xFF);
    m[12] = kLabelField;
    Object_Send(server, CL_SEND_REQ, obj_word(owner), obj_word(m), 0);
  }
  // Balances ComMgr_GetObject above, and so must also run when the allocation failed.
  Object_Send0(server, CL_RELEASE_REF);
}

// Each bit selects between two texts, except that option 6 uses two bits and 0x10 wins over 0x20.
// For word 0x22, item 0x4D4 gets 1955, 0x4DE gets the third-state text 1956, and the other four
// get the texts for a clear bit.
void browser_options_apply_labels(Object* owner, std::uint16_t word) {
  menu_item_set_label(owner, 0x4D4, word & 0x02 ? 1955 : 1954);
  menu_item_set_label(owner, 0x4D7, word & 0x04 ? 1951 : 1950);
  menu_item_set_label(owner, 0x4DB, word & 0x08 ? 1943 : 1942);
  menu_item_set_label(owner, 0x4DE, word & 0x10 ? 1945 : word & 0x20 ? BROWSER_TEXT_OPTION6_STATE2 : 1944);
  menu_item_set_label(owner, 0x4E3, word & 0x40 ? 1953 : 1952);
  menu_item_set_label(owner, 0x4D1, word & 0x01 ? 1947 : 1946);
}
