/*
 * Provides two kinds of child that turn key messages into events for their container: one matches
 * codes against a key list, the other is tied to a single key and also draws a text. Both answer
 * whether they took the key, and both answer separate queries about a key without sending any
 * event. At init they read their own data out of general screen record fields, so a record must be
 * filled in the way its widget expects.
 */
#include "objui/widgets/key_widgets.h"

#include "objui/text/outdev.h"
#include "platform/objects/objui_services.h"

namespace {

constexpr std::uint16_t kKeyFirst = 12, kKeyLast = 60;
constexpr std::uint16_t kKeyInfoValue = 40;
const char kSmall[] = "small", kBold[] = "bold", kLarge[] = "large";
constexpr SoftButtonFont kDefaultFont = {kSmall, kBold, 20, 3};

// Builds the code from the third and fourth bytes, low byte first: 12 and 0 give 12, 0 and 1 give
// 256. A null record gives 0.
std::uint16_t key_of(ObjWord record) {
  const auto* k = word_ptr<const std::uint8_t>(record);
  if (!k) return 0;
  return static_cast<std::uint16_t>(k[2] | k[3] << 8);
}

void report(Object* self, std::uint16_t code, ObjWord a1) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, a1, 0, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

// The entry for a key: a matching override, else the head when its selector takes the key.
const KeyListEntry* entry_for(const KeyListEntry* list, std::uint16_t code, const std::uint8_t* record) {
  if (!list) return nullptr;
  // The overrides follow the head and end at selector 0, so a list needs that closing entry even
  // when it has no overrides. An override wins even if its match is 0, which lets a list exclude a
  // key: a KEY_ANY head with such an entry for 18 takes every key but 18.
  for (const KeyListEntry* o = list + 1; o->selector != 0; ++o)
    if (o->selector == code) return o;
  switch (list->selector) {
    case KEY_ANY: return list;
    // The two query handlers pass no record, so a head of this kind never matches there.
    case KEY_RECORD_0_OR_1: return record && record[0] <= 1 ? list : nullptr;
    case KEY_12_TO_60: return code >= kKeyFirst && code <= kKeyLast ? list : nullptr;
    default: return list->selector == code ? list : nullptr;
  }
}

// Only the record's kind and id go to the core widget, because the properties field holds a key
// list here and not properties. The list is used in place, so it must outlive the widget.
ObjWord kd_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  Object_SendSuper(&KeyDetectorWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0, 0);
  obj_cast<KeyDetectorWidget>(self)->keys = r ? reinterpret_cast<const KeyListEntry*>(r->properties) : nullptr;
  return obj_word(self);
}
ObjWord kd_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  const std::uint16_t code = key_of(a);
  const KeyListEntry* e = entry_for(obj_cast<KeyDetectorWidget>(self)->keys, code, word_ptr<const std::uint8_t>(a));
  if (!e || !e->match) return 0;
  // Bit 0 of events allows presses and bit 1 repeats, so 3 allows both. A long press depends on
  // on_long alone, which must be exactly 1.
  const bool fires = (c == KEY_ACTION_PRESS && (e->events & 1)) || (c == KEY_ACTION_REPEAT && (e->events & 2)) ||
                     (c == KEY_ACTION_LONG && e->on_long == 1);
  if (!fires) return 0;
  report(self, KEY_REPORT, code);
  // An entry with result 0 still reports the key but answers 0, as if it had not been handled.
  return e->result != 0 ? 1 : 0;
}
// Here the argument is the key code itself, not a pointer to a record. The output is written on a
// refusal too, as 0, and may be null.
ObjWord kd_key_char(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const KeyListEntry* e = entry_for(obj_cast<KeyDetectorWidget>(self)->keys, static_cast<std::uint16_t>(a), nullptr);
  const bool on = e && e->match && (e->events & 1);
  if (auto* out = word_ptr<std::uint8_t>(b)) *out = on ? e->result : 0;
  return on ? 1 : 0;
}
// Looks at the repeat bit, where kd_key_char looks at the press bit, so a key can pass one query
// and fail the other.
ObjWord kd_key_info(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const KeyListEntry* e = entry_for(obj_cast<KeyDetectorWidget>(self)->keys, static_cast<std::uint16_t>(a), nullptr);
  const bool on = e && e->match && (e->events & 2);
  if (auto* out = word_ptr<KeyInfo>(b)) *out = on ? KeyInfo{e->result, kKeyInfoValue, e->on_long} : KeyInfo{};
  return on ? 1 : 0;
}

SoftButtonWidget* button_of(Object* o) { return obj_cast<SoftButtonWidget>(o); }

// Unpacks what softbutton_record packs: the text from the properties field, the key from the panel
// pointer and the font from the target word. The text stays a pointer to the caller's data, while
// the font record is copied.
ObjWord sb_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  Object_SendSuper(&SoftButtonWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0, 0);
  SoftButtonWidget* s = button_of(self);
  s->text = r ? obj_word(r->properties) : 0;
  s->key = r ? static_cast<std::uint16_t>(reinterpret_cast<ObjWord>(r->panel)) : 0;
  const auto* f = r ? word_ptr<const SoftButtonFont>(r->target_index) : nullptr;
  s->font = f ? *f : kDefaultFont;
  return obj_word(self);
}
ObjWord sb_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  SoftButtonWidget* s = button_of(self);
  if (key_of(a) != s->key) return 0;
  // A release of the button's own key is neither reported nor taken.
  if (c == KEY_ACTION_RELEASE) return 0;
  report(self, c == KEY_ACTION_PRESS ? SOFTBUTTON_PRESSED : SOFTBUTTON_OTHER_ACTION, 0);
  return 1;
}
ObjWord sb_key_char(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const bool mine = a == button_of(self)->key;
  if (auto* out = word_ptr<std::uint8_t>(b)) *out = mine ? 1 : 0;
  return mine ? 1 : 0;
}
ObjWord sb_key_info(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const bool mine = a == button_of(self)->key;
  if (auto* out = word_ptr<KeyInfo>(b)) *out = mine ? KeyInfo{1, kKeyInfoValue, 0} : KeyInfo{};
  return mine ? 1 : 0;
}
// Event 0 replaces the text, with the same effect as SOFTBUTTON_SET_TEXT; other events are
// ignored.
ObjWord sb_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a == 0) {
    button_of(self)->text = b;
    Object_Send1(self, WIDGET_INVALIDATE, 1);
  }
  return 0;
}
ObjWord sb_get_align(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return button_of(self)->font.align; }
// Stored as one byte and used by the draw only when the align property is absent or 0. No repaint
// is requested.
ObjWord sb_set_align(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  button_of(self)->font.align = static_cast<std::uint8_t>(a);
  return 0;
}
ObjWord sb_set_text(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  button_of(self)->text = a;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}
ObjWord sb_get_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return button_of(self)->text; }

// The answer points to a static rectangle shared by all soft buttons, valid until the next one is
// drawn. Without an output device or a text it leaves before OUTDEV_BEGIN, so begin and end stay
// paired.
ObjWord sb_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  static ByteRect result;
  SoftButtonWidget* s = button_of(self);
  if (!outdev_instance || !s->text) return obj_word(&kEmptyRect);
  Object* out = &outdev_instance->head;
  auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
  // The font of its style or record when set there, else the one it was created with.
  const ObjWord name = widget_property_set_here(self, PROP_FONT_NAME);
  const ObjWord style = widget_property_set_here(self, PROP_FONT_STYLE);
  const char* font_name = name != 0 && name != PROP_ABSENT ? word_ptr<const char>(name) : s->font.name;
  const char* font_style = style != 0 && style != PROP_ABSENT ? word_ptr<const char>(style) : s->font.style;
  // A copy, so the font and alignment chosen here leave the device's own attributes alone.
  TextAttr attr = dev->attr;
  // Null names fall back to large bold, not to the small bold of kDefaultFont; this happens when a
  // caller's font record leaves them null.
  scr_font_find(font_name ? font_name : kLarge, font_style ? font_style : kBold, &attr.font);
  attr.alt_font = attr.font;
  attr.command = 0;
  const ObjWord align = widget_property(self, PROP_ALIGN);
  attr.align = align != 0 && align != PROP_ABSENT ? static_cast<std::uint32_t>(align) : s->font.align;
  const ObjWord more = widget_property(self, 0x302B);
  // Set on the device itself, so each button writes it, null included, and does not inherit the
  // last one's marker.
  dev->more_marker = more != PROP_ABSENT ? word_ptr<const std::uint16_t>(more) : nullptr;
  const auto* r = word_ptr<const ByteRect>(Object_Send(out, OUTDEV_DRAW_TEXT, s->text, a, obj_word(&attr)));
  // Copied before OUTDEV_END, so the answer does not depend on the device's rectangle after that.
  result = r ? *r : kEmptyRect;
  Object_Send0(out, OUTDEV_END);
  return obj_word(&result);
}

const std::uint16_t kMoreMarker[] = {'(', '.', '.', '.', ')', 0};
// The leading 8 counts all words including itself: three wide properties of two words each and one
// packed word.
const PropWord kButtonDefaults[] = {8, prop_wide(PROP_FONT_NAME), obj_word(kSmall), prop_wide(PROP_FONT_STYLE),
                                    obj_word(kBold), prop_packed(0xC018, 1), prop_wide(0x302B), obj_word(kMoreMarker)};

constexpr MessageMapEntry kDetectorMap[] = {{OBJ_INIT, kd_init},
                                            {WIDGET_KEY, kd_key},
                                            {WIDGET_KEY_CHAR, kd_key_char},
                                            {WIDGET_KEY_INFO, kd_key_info},
                                            {0, nullptr}};
constexpr MessageMapEntry kButtonMap[] = {
    {OBJ_INIT, sb_init},           {WIDGET_KEY, sb_key},          {WIDGET_KEY_CHAR, sb_key_char},
    {WIDGET_KEY_INFO, sb_key_info}, {WIDGET_DRAW, sb_draw},       {WIDGET_EVENT, sb_event},
    {SOFTBUTTON_GET_ALIGN, sb_get_align}, {SOFTBUTTON_SET_ALIGN, sb_set_align},
    {SOFTBUTTON_SET_TEXT, sb_set_text},   {SOFTBUTTON_GET_TEXT, sb_get_text}, {0, nullptr}};

}  // namespace

const WidgetClass KeyDetectorWidget_Class = {
    {&KeyDetectorWidget_Class.base, &CoreWidget_Class.base, kDetectorMap, 4, sizeof(KeyDetectorWidget),
     "KeyDetectorWidget"},
    nullptr};
// The 10 is the number of handlers in the map without its closing zero entry, and must follow any
// change there.
const WidgetClass SoftButtonWidget_Class = {
    {&SoftButtonWidget_Class.base, &CoreWidget_Class.base, kButtonMap, 10, sizeof(SoftButtonWidget),
     "SoftButtonWidget"},
    kButtonDefaults};

// The key travels as a number inside the panel pointer, which must never be followed as a pointer.
// A null font selects kDefaultFont at init. The text must stay valid as long as the button shows
// it.
ScreenRecord softbutton_record(std::uint16_t id, std::uint32_t kind, const void* text, std::uint16_t key,
                               const SoftButtonFont* font) {
  return {id, &SoftButtonWidget_Class.base, kind, static_cast<const PropWord*>(text),
          reinterpret_cast<const PanelDescription*>(static_cast<ObjWord>(key)), obj_word(font)};
}
