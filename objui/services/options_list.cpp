#include "objui/services/options_list.h"

#include <array>
#include <cstring>

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/widgets/xarray.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

// The browser's objects and the messages the menu sends them (by number: the browser lies
// above the toolkit).
constexpr std::uint8_t kStartUrlApp = 76, kBookmarksApp = 80, kMenuIf = 197, kInboxResource = 77;
constexpr std::uint32_t BROWSER_GET_URL = 0x5746, BROWSER_CLOSE = 0x5747, BROWSER_RELOAD = 0x574a,
                        BROWSER_TIMER_RESUME = 0x574f, BROWSER_CLEAR_CACHE = 0x5751, BROWSER_MENU_MODE = 0x575d,
                        PANELENC_LIST_RESULT = 0x5893, STARTURL_OPEN_HOME = 0x5d11, STARTURL_ASK_ADDRESS = 0x5d12,
                        STARTURL_DONE = 0x5d13, BOOKMARKS_OPEN = 0x5D20, BCALLBACK_OPEN = 0x5810,
                        MENUIF_CLOSE_MENU = 0x5850, LOADER_CACHE_DONE = 0x5835;
constexpr std::uint8_t kBcallbackId = 95;
constexpr std::uint16_t kInboxOpen = 20;
constexpr std::uint16_t kSubscriptionEvent = 2762, kSubscriptionArgument = 42;

// The static entries: their texts, and the state each choice goes to.
constexpr std::array<std::uint16_t, OPTIONS_STATIC_ENTRIES> kStaticTexts = {1837, 1841, 1958, 1827, 1869, 1828,
                                                                           1835, 1832, 1819, 1834, 741};
constexpr std::array<std::uint16_t, OPTIONS_STATIC_ENTRIES> kStateOf = {5, 6, 16, 4, 8, 7, 9, 10, 14, 12, 17};
constexpr std::uint16_t kLastStatic = 10;
constexpr std::uint16_t kListLeft = 1516, kListRight = 1476, kListTitle = 839;
constexpr std::uint16_t kCacheNote = 1718, kExitYes = 1535, kExitNo = 1503, kExitText = 1810, kDetailsTitle = 1819,
                        kSubscriptionNote = 742;
constexpr std::uint8_t kNoteStyle = 3;
constexpr std::uint16_t kListFlags = DLG_LIST_EXTRA_KEY;
constexpr XarrayLayout kEntryLayout = {sizeof(OptionsEntry), 7, 0, 0};

enum State : std::uint16_t {
  ST_IDLE = 0,
  ST_LIST = 1,
  ST_DETAIL = 2,
  ST_CARD_COMMAND = 3,
  ST_BOOKMARKS = 4,
  ST_HOME = 5,
  ST_RELOAD = 6,
  ST_CALLBACK = 7,
  ST_INBOX = 8,
  ST_ADDRESS = 9,
  ST_CLEAR_CACHE = 10,
  ST_CACHE_NOTE = 11,
  ST_EXIT_QUESTION = 12,
  ST_RESUME = 13,
  ST_DETAILS = 14,
  ST_CLOSE = 15,
  ST_MENU_MODE = 16,
  ST_SUBSCRIPTION = 17,
};

OptionsList g_options;

OptionsList* self_of(Object* o) { return obj_cast<OptionsList>(o); }
Object* me(OptionsList* l) { return &l->app.cl.head; }

Object* ui_object(std::uint8_t id) { return ComMgr_ObjectById(id); }
ObjWord to(std::uint8_t id, std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord c = 0) {
  Object* o = ui_object(id);
  return o ? Object_Send(o, message, a, b, c) : 0;
}
ObjWord to_browser(OptionsList* l, std::uint32_t message, ObjWord a = 0) {
  return l->browser ? Object_Send(l->browser, message, a, 0, 0) : 0;
}
ObjWord dialog(OptionsList* l, std::uint32_t message, const void* record) {
  return to(DIALOG_OBJECT_ID, message, obj_word(me(l)), obj_word(record));
}
ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }

OptionsEntry* entry(OptionsList* l, std::uint16_t i) {
  if (!l->entries || i >= l->count) return nullptr;
  return word_ptr<OptionsEntry>(Object_Send1(l->entries, XARRAY_GET, i));
}

void drop_entries(OptionsList* l) {
  if (l->entries) Object_Send0(l->entries, OBJ_DISPOSE);
  l->entries = nullptr;
  l->count = 0;
}

bool static_listed(std::uint16_t k) { return k != kLastStatic || ui_word(66) == 4; }

// The shown card commands, in storage order.
OptionsEntry* card_command(OptionsList* l, std::uint16_t n) {
  for (std::uint16_t i = 0; i < l->count; ++i) {
    OptionsEntry* e = entry(l, i);
    if (e->kind == OPTIONS_KIND_SHOWN && n-- == 0) return e;
  }
  return nullptr;
}

void request_list(OptionsList* l) {
  os_mem_free(l->items);
  l->items = static_cast<DialogListItem*>(os_mem_alloc((OPTIONS_MAX_ITEMS + 1u) * sizeof(DialogListItem)));
  std::uint16_t n = 0;
  auto add = [&](ObjWord text, std::uint16_t value) {
    if (n < OPTIONS_MAX_ITEMS) l->items[n++] = {text, value, 0};
  };
  add(ref(kStaticTexts[0]), 0);
  add(ref(kStaticTexts[1]), 1);
  l->listed = 0;
  for (OptionsEntry* e = card_command(l, 0); e; e = card_command(l, l->listed)) {
    add(e->text, static_cast<std::uint16_t>(OPTIONS_FIRST_CARD_VALUE + l->listed));
    ++l->listed;
  }
  for (std::uint16_t k = 2; k < OPTIONS_STATIC_ENTRIES; ++k)
    if (static_listed(k)) add(ref(kStaticTexts[k]), k);
  l->items[n] = {0, 0, 0};
  if (static_listed(kLastStatic) && ui_word(67) == 0) l->selection = kLastStatic;
  l->list = {ref(kListLeft), ref(kListRight), ref(kListTitle), l->items, l->selection, kListFlags};
  dialog(l, DIALOG_LIST, &l->list);
}

// The text of the entry with that value, for its details.
ObjWord text_of_value(OptionsList* l, std::uint16_t value) {
  if (value < OPTIONS_FIRST_CARD_VALUE) return value < OPTIONS_STATIC_ENTRIES ? ref(kStaticTexts[value]) : 0;
  OptionsEntry* e = card_command(l, static_cast<std::uint16_t>(value - OPTIONS_FIRST_CARD_VALUE));
  return e ? e->text : 0;
}

std::uint16_t state_of(std::uint16_t selection) {
  if (selection >= OPTIONS_FIRST_CARD_VALUE) return ST_CARD_COMMAND;
  return selection < kStateOf.size() ? kStateOf[selection] : static_cast<std::uint16_t>(ST_IDLE);
}

// The page details: the current page's address as an inline text.
void build_details(OptionsList* l) {
  os_mem_free(l->details);
  l->details = nullptr;
  auto* url = word_ptr<std::uint16_t>(to_browser(l, BROWSER_GET_URL));
  std::size_t n = 0;
  while (url && url[n]) ++n;
  auto* text = static_cast<std::uint16_t*>(os_mem_alloc((n + 2) * sizeof(std::uint16_t)));
  auto* bytes = reinterpret_cast<std::uint8_t*>(text);
  bytes[0] = 4;
  bytes[1] = 255;
  if (n) std::memcpy(text + 1, url, n * sizeof(std::uint16_t));
  text[n + 1] = 0;
  os_mem_free(url);
  l->details = text;
}

void post_inbox_open(OptionsList* l) {
  std::uint8_t* m = ComMgr_AllocMessage(2);
  if (!m) return;
  m[0] = 0;
  m[1] = kInboxOpen;
  if (ComMgr_PostToResource(kInboxResource, me(l), m) != 0) ComMgr_FreeMessage(m);
}

void run(OptionsList* l) {
  switch (l->state) {
    case ST_LIST: request_list(l); return;
    case ST_DETAIL:
      l->message_text = text_of_value(l, l->selection);
      {
        static DialogMessageRequest m;
        m = {ref(kListLeft), ref(kListRight), l->message_text, 0};
        dialog(l, DIALOG_SHORT_MESSAGE, &m);
      }
      return;
    case ST_CARD_COMMAND: {
      l->state = ST_IDLE;
      OptionsEntry* e = card_command(l, static_cast<std::uint16_t>(l->selection - OPTIONS_FIRST_CARD_VALUE));
      if (e && l->receiver) Object_Send1(l->receiver, PANELENC_LIST_RESULT, e->id);
      return;
    }
    case ST_BOOKMARKS: l->state = ST_IDLE; to(kBookmarksApp, BOOKMARKS_OPEN, 0, 0); return;
    case ST_HOME: l->state = ST_IDLE; to(kStartUrlApp, STARTURL_OPEN_HOME, obj_word(me(l))); return;
    case ST_RELOAD: l->state = ST_IDLE; to_browser(l, BROWSER_RELOAD); return;
    case ST_CALLBACK: l->state = ST_IDLE; to(kBcallbackId, BCALLBACK_OPEN); return;
    case ST_INBOX: l->state = ST_IDLE; post_inbox_open(l); return;
    case ST_ADDRESS: l->state = ST_IDLE; to(kStartUrlApp, STARTURL_ASK_ADDRESS, obj_word(me(l))); return;
    case ST_CLEAR_CACHE: to_browser(l, BROWSER_CLEAR_CACHE, obj_word(me(l))); return;
    case ST_CACHE_NOTE:
      l->note = {ref(kCacheNote), kNoteStyle};
      dialog(l, DIALOG_NOTE, &l->note);
      return;
    case ST_EXIT_QUESTION:
      l->question = {ref(kExitYes), ref(kExitNo), ref(kExitText)};
      dialog(l, DIALOG_QUESTION, &l->question);
      return;
    case ST_RESUME: l->state = ST_IDLE; to_browser(l, BROWSER_TIMER_RESUME); return;
    case ST_DETAILS: {
      build_details(l);
      static DialogMessageRequest m;
      m = {0, ref(kListRight), obj_word(l->details), ref(kDetailsTitle)};
      dialog(l, DIALOG_MESSAGE, &m);
      return;
    }
    case ST_CLOSE: l->state = ST_IDLE; Object_Send0(me(l), OPTIONSLIST_CLOSE); return;
    case ST_MENU_MODE: l->state = ST_IDLE; to_browser(l, BROWSER_MENU_MODE, 0); return;
    case ST_SUBSCRIPTION:
      ui_event_post(ui_event_word(kSubscriptionEvent, 1), kSubscriptionArgument);
      l->note = {ref(kSubscriptionNote), kNoteStyle};
      dialog(l, DIALOG_NOTE, &l->note);
      return;
    default: l->state = ST_IDLE; return;
  }
}

// --- handlers -------------------------------------------------------------------------------

ObjWord on_reset(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  OptionsList* l = self_of(self);
  drop_entries(l);
  l->entries = xarray_new(nullptr, &kEntryLayout);
  l->receiver = word_ptr<Object>(a);
  l->browser = word_ptr<Object>(b);
  return 0;
}

ObjWord on_add(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  OptionsList* l = self_of(self);
  if (!l->entries) l->entries = xarray_new(nullptr, &kEntryLayout);
  Object_Send1(l->entries, XARRAY_APPEND, 1);
  ++l->count;
  *entry(l, static_cast<std::uint16_t>(l->count - 1)) = {static_cast<std::uint16_t>(b), static_cast<std::uint8_t>(c), 0, a};
  return 0;
}

ObjWord on_set(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  OptionsEntry* e = entry(self_of(self), static_cast<std::uint16_t>(a));
  if (!e) return 0;
  switch (b) {
    case 0: e->id = static_cast<std::uint16_t>(c); break;
    case 1: e->kind = static_cast<std::uint8_t>(c); break;
    case 2: e->text = c; break;
    default: break;
  }
  return 0;
}

ObjWord on_open(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  OptionsList* l = self_of(self);
  if (l->state != ST_IDLE) return 0;
  l->state = ST_LIST;
  l->selection = card_command(l, 0) ? OPTIONS_FIRST_CARD_VALUE : 0;
  run(l);
  return 1;
}

ObjWord on_close(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  OptionsList* l = self_of(self);
  to_browser(l, BROWSER_CLOSE, 0);
  drop_entries(l);
  l->state = ST_IDLE;
  to(kMenuIf, MENUIF_CLOSE_MENU);
  return 0;
}

ObjWord on_cache_done(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  OptionsList* l = self_of(self);
  l->state = ST_CACHE_NOTE;
  run(l);
  return 0;
}

ObjWord on_start_url_done(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (a == 0) to_browser(self_of(self), BROWSER_TIMER_RESUME);
  return 0;
}

ObjWord on_dialog(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  OptionsList* l = self_of(self);
  const auto result = static_cast<std::uint8_t>(b);
  const std::uint16_t chosen = l->list.selected;
  switch (l->state) {
    case ST_LIST:
      os_mem_free(l->items);
      l->items = nullptr;
      if (result == DLG_RESULT_LEFT) {
        l->selection = chosen;
        l->state = state_of(chosen);
      } else if (result == DLG_RESULT_RIGHT) {
        l->state = ST_RESUME;
      } else if (result == DLG_RESULT_BACK) {
        l->state = ST_CLOSE;
      } else if (result == DLG_RESULT_EXTRA) {
        l->selection = chosen;
        l->state = ST_DETAIL;
      }
      break;
    case ST_DETAIL:
      if (result == DLG_RESULT_LEFT) l->state = state_of(l->selection);
      else if (result == DLG_RESULT_RIGHT) l->state = ST_LIST;
      else if (result == DLG_RESULT_BACK) l->state = ST_CLOSE;
      break;
    case ST_CACHE_NOTE:
      if (result == DLG_RESULT_ENDED) l->state = ST_RESUME;
      else if (result == DLG_RESULT_BACK) l->state = ST_CLOSE;
      break;
    case ST_EXIT_QUESTION:
      if (result == DLG_RESULT_LEFT || result == DLG_RESULT_BACK) l->state = ST_CLOSE;
      else if (result == DLG_RESULT_RIGHT) l->state = ST_RESUME;
      break;
    case ST_DETAILS:
      if (result == DLG_RESULT_RIGHT) l->state = ST_LIST;
      else if (result == DLG_RESULT_BACK) l->state = ST_CLOSE;
      break;
    case ST_SUBSCRIPTION: l->state = ST_RESUME; break;
    default: break;
  }
  run(l);
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {OPTIONSLIST_OPEN, on_open},
    {OPTIONSLIST_ADD, on_add},
    {OPTIONSLIST_RESET, on_reset},
    {OPTIONSLIST_SET, on_set},
    {OPTIONSLIST_CLOSE, on_close},
    {LOADER_CACHE_DONE, on_cache_done},
    {STARTURL_DONE, on_start_url_done},
    {DLG_RESULT, on_dialog},
    {0, nullptr},
};

}  // namespace

const ClassDescriptor OptionsList_Class = {&OptionsList_Class, &PanelApp_Class, kMap,
                                           static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(OptionsList),
                                           "OptionsList"};

OptionsList* options_list() { return &g_options; }

int options_list_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_options = OptionsList{};
  g_options.app.cl.head.cls = &OptionsList_Class;
  Object_Send(&g_options.app.cl.head, OBJ_INIT, obj_word(&g_options), 0, 0);
  return ComMgr_RegisterObject(&g_options.app.cl.head, object_id ? object_id : OPTIONS_OBJECT_ID, resource);
}
