#include "objui/widgets/scrollbar_widget.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "objui/panels/panel.h"
#include "objui/text/outdev.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/message_parser.h"

namespace {

constexpr std::uint8_t kNumberX = 87, kNumberW = 9, kNumberH = 8, kMinThumb = 6;
const char kTiny[] = "tiny", kPlain[] = "plain";

ObjWord prop(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? 0 : v;
}
void set(Object* self, std::uint16_t id, ObjWord v) { Object_Send2(self, WIDGET_SET_PROPERTY, id, v & 0xFFFF); }

ObjWord record_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r ? r->kind : 0, r ? r->id : 0,
                          obj_word(r ? r->properties : nullptr));
}

ObjWord s_move(Object* self, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  const long pos = static_cast<long>(prop(self, PROP_SCROLL_POSITION)), count = static_cast<long>(prop(self, PROP_SCROLL_COUNT));
  // The class declares the top, so a lookup answering 0xFFFF means the value 0xFFFF itself.
  const long top = static_cast<long>(widget_property(self, PROP_SCROLL_TOP));
  const long step = static_cast<long>(prop(self, PROP_SCROLL_STEP));
  switch (id) {
    case SCROLLBAR_NEXT: set(self, PROP_SCROLL_POSITION, static_cast<ObjWord>(pos < top - 1 ? pos + step : count - 1)); break;
    case SCROLLBAR_PREV: set(self, PROP_SCROLL_POSITION, static_cast<ObjWord>(count - 1 < pos ? pos - step : top - 1)); break;
    case SCROLLBAR_TOP_DOWN:
      if (top != 0xFFFF) set(self, PROP_SCROLL_TOP, static_cast<ObjWord>(top + step));
      break;
    default:
      if (count < top - step) set(self, PROP_SCROLL_TOP, static_cast<ObjWord>(top - step));
      break;
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// The position's number at the top right, a one-pixel track below it and the thumb on it.
ObjWord s_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  static ByteRect drawn;
  const auto* rp = word_ptr<const ByteRect>(a);
  if (!rp || prop(self, PROP_VISIBLE) == 0) return obj_word(&kEmptyRect);
  const ByteRect R = *rp;
  drawn = R;
  const long pos = static_cast<long>(prop(self, PROP_SCROLL_POSITION));
  const long top = std::max<long>(1, static_cast<long>(prop(self, PROP_SCROLL_TOP)));
  if (outdev_instance) {
    std::uint16_t number[3] = {0, 0, 0};
    const long n = std::clamp<long>(pos + 1, 0, 99);
    if (n >= 10) {
      number[0] = static_cast<std::uint16_t>('0' + n / 10);
      number[1] = static_cast<std::uint16_t>('0' + n % 10);
    } else {
      number[0] = static_cast<std::uint16_t>('0' + n);
    }
    Object* out = &outdev_instance->head;
    auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
    TextAttr attr = dev->attr;
    const ObjWord name = prop(self, PROP_FONT_NAME), style = prop(self, PROP_FONT_STYLE);
    scr_font_find(name ? word_ptr<const char>(name) : kTiny, style ? word_ptr<const char>(style) : kPlain, &attr.font);
    attr.alt_font = attr.font;
    attr.command = 0;
    attr.align = ALIGN_RIGHT;
    dev->more_marker = nullptr;
    ByteRect box{kNumberX, R.y, kNumberW, kNumberH};
    scr_guard_rect_fill(box.x, box.y, box.w, box.h, GFX_OP_CLEAR);
    Object_Send(out, OUTDEV_DRAW_TEXT, obj_word(number), obj_word(&box), obj_word(&attr));
    Object_Send0(out, OUTDEV_END);
  }
  if (R.h <= 10 || R.w == 0) return obj_word(&drawn);
  const int track_top = R.y + 10, track_h = R.h - 10;
  const int x = R.x + R.w - 2;
  scr_guard_rect_fill(static_cast<std::uint8_t>(R.x + R.w - 3), static_cast<std::uint8_t>(track_top), 3,
                      static_cast<std::uint8_t>(track_h), GFX_OP_CLEAR);
  scr_guard_rect_fill(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(track_top), 1,
                      static_cast<std::uint8_t>(track_h), GFX_OP_SET);
  const int thumb = std::min<int>(track_h, std::max<int>(kMinThumb, static_cast<int>(track_h / top)));
  const long span = std::max<long>(1, top - 1);
  const int at = track_top + static_cast<int>((track_h - thumb) * std::clamp<long>(pos, 0, span) / span);
  scr_guard_rect_fill(static_cast<std::uint8_t>(R.x + R.w - 3), static_cast<std::uint8_t>(at), 3,
                      static_cast<std::uint8_t>(thumb), GFX_OP_SET);
  return obj_word(&drawn);
}

ObjWord absorb_active(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return prop(self, PROP_ABSORB) == 1 ? 1 : 0;
}

// --- the indicator owner ------------------------------------------------------------------------

WidgetLA* la_of(Object* o) { return obj_cast<WidgetLA>(o); }

// The window the widget lies in, and its owner.
Object* window_owner(Object* self) {
  for (Object* p = as_widget(self)->container; p; p = as_widget(p)->container)
    if (is_panel(p) && as_panel(p)->owner) return as_panel(p)->owner;
  return nullptr;
}

// A service request {0, 0x50, code, 0, id, value, 0}, sent as the window's owner would.
void indicator_request(Object* self, std::uint16_t code, ObjWord id, ObjWord value) {
  Object* owner = window_owner(self);
  if (!owner) return;  // no owner: nothing is sent
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(MP_REQ_ARGS + 3 * sizeof(ObjWord)));
  p[0] = 0;
  p[1] = 0x50;
  std::memcpy(p + MP_REQ_MESSAGE, &code, 2);
  const ObjWord zero = 0;
  std::memcpy(p + MP_REQ_TARGET, &zero, sizeof zero);
  const ObjWord words[] = {id, value, 0};
  std::memcpy(p + MP_REQ_ARGS, words, sizeof words);
  Object* parser = ComMgr_GetObject(MESSAGE_PARSER_RESOURCE);
  if (!parser) {
    ComMgr_FreeMessage(p);
    return;
  }
  Object_Send(parser, CL_SEND_REQ, obj_word(owner), obj_word(p), 0);
  Object_Send0(parser, CL_RELEASE_REF);
}

ObjWord la_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  record_init(self, id, a, b, c);
  la_of(self)->ids = nullptr;
  la_of(self)->size = 0;
  return obj_word(self);
}
ObjWord la_remember(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  WidgetLA* l = la_of(self);
  for (std::uint8_t i = 0; i < l->size; ++i)
    if (l->ids[i] == 0) {
      l->ids[i] = a;
      return 0;
    }
  if (l->size > 255 - WIDGETLA_GROW_BY) return 0;
  auto* grown = static_cast<ObjWord*>(os_mem_alloc((l->size + WIDGETLA_GROW_BY) * sizeof(ObjWord)));
  if (l->ids) std::memcpy(grown, l->ids, l->size * sizeof(ObjWord));
  std::memset(grown + l->size, 0, WIDGETLA_GROW_BY * sizeof(ObjWord));
  grown[l->size] = a;
  os_mem_free(l->ids);
  l->ids = grown;
  l->size = static_cast<std::uint8_t>(l->size + WIDGETLA_GROW_BY);
  return 0;
}
ObjWord la_forget(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  WidgetLA* l = la_of(self);
  for (std::uint8_t i = 0; i < l->size; ++i)
    if (l->ids[i] == a) l->ids[i] = 0;
  return 0;
}
ObjWord la_add(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  indicator_request(self, 1, a, b);
  return Object_Send1(self, WIDGETLA_REMEMBER, a);
}
ObjWord la_update(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  indicator_request(self, 2, a, b);
  return 0;
}
ObjWord la_remove(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  indicator_request(self, 3, a, 0);
  return Object_Send1(self, WIDGETLA_FORGET, a);
}
ObjWord la_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  WidgetLA* l = la_of(self);
  for (std::uint8_t i = 0; i < l->size; ++i)
    if (l->ids[i] != 0) indicator_request(self, 3, l->ids[i], 0);
  os_mem_free(l->ids);
  l->ids = nullptr;
  l->size = 0;
  return Object_SendSuper(&WidgetLA_Class.base, self, id, a, b, c);
}

constexpr MessageMapEntry kScrollMap[] = {{OBJ_INIT, record_init},       {SCROLLBAR_NEXT, s_move},
                                          {SCROLLBAR_PREV, s_move},      {SCROLLBAR_TOP_DOWN, s_move},
                                          {SCROLLBAR_TOP_UP, s_move},    {WIDGET_DRAW, s_draw},
                                          {0, nullptr}};
const PropWord kScrollDefaults[] = {13,
                                    prop_packed(PROP_SCROLL_POSITION, 0),
                                    prop_packed(PROP_SCROLL_COUNT, 1),
                                    prop_packed(PROP_SCROLL_TOP, 0),
                                    prop_packed(PROP_SCROLL_STEP, 1),
                                    prop_packed(0xC04E, 1),
                                    prop_packed(0xC04F, 7),
                                    prop_packed(0xC051, 0),
                                    prop_packed(0xC052, 5),
                                    prop_wide(PROP_FONT_NAME),
                                    obj_word(kTiny),
                                    prop_wide(PROP_FONT_STYLE),
                                    obj_word(kPlain)};
constexpr MessageMapEntry kAbsorbMap[] = {{OBJ_INIT, record_init}, {ABSORB_ACTIVE, absorb_active}, {0, nullptr}};
const PropWord kAbsorbDefaults[] = {2, prop_packed(PROP_ABSORB, 0)};
constexpr MessageMapEntry kLaMap[] = {{OBJ_INIT, la_init},           {OBJ_DISPOSE, la_dispose},
                                      {WIDGETLA_REMEMBER, la_remember}, {WIDGETLA_FORGET, la_forget},
                                      {WIDGETLA_ADD, la_add},         {WIDGETLA_UPDATE, la_update},
                                      {WIDGETLA_REMOVE, la_remove},   {0, nullptr}};

}  // namespace

const WidgetClass ScrollbarWidget_Class = {
    {&ScrollbarWidget_Class.base, &CoreWidget_Class.base, kScrollMap, 6, sizeof(CoreWidget), "ScrollbarWidget"},
    kScrollDefaults};
const WidgetClass AbsorbWidget_Class = {
    {&AbsorbWidget_Class.base, &CoreWidget_Class.base, kAbsorbMap, 2, sizeof(CoreWidget), "AbsorbWidget"},
    kAbsorbDefaults};
const WidgetClass WidgetLA_Class = {
    {&WidgetLA_Class.base, &CoreWidget_Class.base, kLaMap, 7, sizeof(WidgetLA), "WidgetLA"}, nullptr};
