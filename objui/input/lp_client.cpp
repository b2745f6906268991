#include "objui/input/lp_client.h"

#include <cstring>

#include "mmi/framework/task/ui_words.h"
#include "objui/input/abstr_im.h"
#include "objui/widgets/label_widget.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"

namespace {

LPClient* self_of(Object* o) { return obj_cast<LPClient>(o); }

void post(LPClient* l, std::uint16_t code, ObjWord b = 0, ObjWord c = 0) {
  if (l->owner) im_post(l->owner, code, b, c);
}

constexpr ObjWord kHidden = static_cast<ObjWord>(-1);

// The current text in UCS-2; null when there is none.
const Ucs2Char* current(LPClient* l) {
  if (l->filtered) return l->filtered;
  if (!l->text) return nullptr;
  return static_cast<const Ucs2Char*>(text_resolve(l->text, ui_word(UI_WORD_LANGUAGE), true));
}

Ucs2Char* copy_of(const Ucs2Char* s, const Ucs2Char* excluded) {
  const std::uint16_t n = s ? ucs2_strlen(s) : 0;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((n + 1u) * sizeof(Ucs2Char)));
  if (!out) return nullptr;
  std::uint16_t k = 0;
  for (std::uint16_t i = 0; i < n; ++i) {
    bool drop = false;
    for (const Ucs2Char* e = excluded; e && *e && !drop; ++e) drop = *e == s[i];
    if (!drop) out[k++] = s[i];
  }
  out[k] = 0;
  return out;
}

void drop_filtered(LPClient* l) {
  os_mem_free(l->filtered);
  l->filtered = nullptr;
}

void show(LPClient* l) {
  const Ucs2Char* t = current(l);
  const std::uint16_t n = t ? ucs2_strlen(t) : 0;
  if (n == 0) {
    // An empty text drops the current one.
    l->text = nullptr;
    drop_filtered(l);
    return;
  }
  post(l, LPC_EV_PROPERTY, 0x3006, n - 1u);
  post(l, LPC_EV_PROPERTY_2, 0x3007, 0);
}

ObjWord lpc_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&LPClient_Class, self, id, a, b, c);
  LPClient* l = self_of(self);
  l->owner = word_ptr<Object>(b);
  l->text = l->saved = nullptr;
  l->filtered = l->override_chars = nullptr;
  l->default_item = c ? word_ptr<const ScreenRecord>(c) : &kLPClientDefaultItem;
  l->items = nullptr;
  return obj_word(self);
}

ObjWord lpc_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  LPClient* l = self_of(self);
  while (LPClientItem* i = l->items) {
    l->items = i->next;
    os_mem_free(i->text);
    os_mem_free(i);
  }
  drop_filtered(l);
  os_mem_free(l->override_chars);
  l->override_chars = nullptr;
  return Object_SendSuper(&LPClient_Class, self, id, a, b, c);
}

ObjWord lpc_set_text(Object* self, std::uint32_t, ObjWord kind, ObjWord text, ObjWord excluded) {
  LPClient* l = self_of(self);
  switch (kind) {
    case 0:
      l->saved = l->text;
      post(l, LPC_EV_PROPERTY, 0x3006, kHidden);
      return 0;
    case 1:
      drop_filtered(l);
      l->text = l->saved;
      break;
    case 2: {
      drop_filtered(l);
      l->text = word_ptr<const std::uint8_t>(text);
      if (l->text && excluded) {
        // A failed allocation leaves the text unfiltered.
        const auto* t = static_cast<const Ucs2Char*>(text_resolve(l->text, ui_word(UI_WORD_LANGUAGE), true));
        l->filtered = copy_of(t, word_ptr<const Ucs2Char>(excluded));
      }
      break;
    }
    default:
      return 0;
  }
  if (l->text) show(l);
  return 0;
}

ObjWord lpc_control(Object* self, std::uint32_t, ObjWord kind, ObjWord value, ObjWord index) {
  LPClient* l = self_of(self);
  switch (kind) {
    case 0:
      post(l, LPC_EV_PROPERTY, 0x3006, kHidden);
      l->text = nullptr;
      drop_filtered(l);
      os_mem_free(l->override_chars);
      l->override_chars = nullptr;
      break;
    case 1:
      if (static_cast<std::int32_t>(index) > 0) post(l, LPC_EV_RESET, index - 1, 0);
      break;
    case 2:
      os_mem_free(l->override_chars);
      l->override_chars = copy_of(word_ptr<const Ucs2Char>(value), nullptr);
      break;
    default:
      break;
  }
  return 0;
}

ObjWord lpc_list_request(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord code) {
  LPClient* l = self_of(self);
  switch (code) {
    case 68:  // the list let item a go
      for (LPClientItem** at = &l->items; *at; at = &(*at)->next)
        if ((*at)->index == static_cast<std::uint32_t>(a)) {
          LPClientItem* gone = *at;
          *at = gone->next;
          os_mem_free(gone->text);
          os_mem_free(gone);
          break;
        }
      return 0;
    case 69:  // the list gives back a record it was sent
      if (a == LISTPANEL_SET_ITEMS || a == LISTPANEL_ITEM_MESSAGE) os_mem_free(word_ptr<void>(b));
      return 0;
    default:
      break;
  }
  const Ucs2Char* t = current(l);
  if (code == 70) {
    const auto count = static_cast<std::uint16_t>(b);
    // One block: the record, then its array of item records (freed together on event 69).
    const std::size_t bytes = sizeof(ListItemsRecord) + count * sizeof(const ScreenRecord*);
    auto* block = static_cast<std::uint8_t*>(os_mem_alloc(bytes));
    if (!block) return 0;
    auto* rec = reinterpret_cast<ListItemsRecord*>(block);
    auto* records = reinterpret_cast<const ScreenRecord**>(block + sizeof(ListItemsRecord));
    for (std::uint16_t i = 0; i < count; ++i) records[i] = l->default_item;
    rec->first = static_cast<std::int32_t>(a);
    rec->count = count;
    rec->records = records;
    post(l, LPC_EV_SET_ITEMS, obj_word(rec));
    return 0;
  }
  if (code == 71) {
    const Ucs2Char* from = l->override_chars ? l->override_chars : t;
    if (!from) return 0;  // nothing to offer without a text
    const std::uint16_t n = ucs2_strlen(from);
    for (ObjWord k = 0; k < b; ++k) {
      const auto index = static_cast<std::uint32_t>(a + k);
      const std::uint32_t at = l->override_chars ? static_cast<std::uint32_t>(k) : index;
      if (at >= n) break;
      auto* item = static_cast<LPClientItem*>(os_mem_alloc(sizeof(LPClientItem)));
      auto* text = static_cast<Ucs2Char*>(os_mem_alloc(2 * sizeof(Ucs2Char)));
      auto* msg = static_cast<ListItemMessage*>(os_mem_alloc(sizeof(ListItemMessage)));
      if (!item || !text || !msg) {
        os_mem_free(item);
        os_mem_free(text);
        os_mem_free(msg);
        break;
      }
      text[0] = from[at];
      text[1] = 0;
      *item = {index, text, l->items};
      l->items = item;
      *msg = {WIDGET_SET_PROPERTY, PROP_TEXT, obj_word(text), 0};
      post(l, LPC_EV_ITEM_MESSAGE, index, obj_word(msg));
    }
    os_mem_free(l->override_chars);
    l->override_chars = nullptr;
  }
  return 0;
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, lpc_init},
                                    {OBJ_DISPOSE, lpc_dispose},
                                    {LPC_LIST_REQUEST, lpc_list_request},
                                    {LPC_SET_TEXT, lpc_set_text},
                                    {LPC_CONN_DEFAULT, Object_Nop},
                                    {LPC_CONTROL, lpc_control},
                                    {0, nullptr}};

constexpr PropWord kItemProps[] = {1};

}  // namespace

const ScreenRecord kLPClientDefaultItem = {1, &LabelWidget_Class.base, 0, kItemProps, nullptr, 0};
const ClassDescriptor LPClient_Class = {&LPClient_Class, &Object_Class, kMap, 6, sizeof(LPClient), "LPClient"};
