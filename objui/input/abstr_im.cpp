#include "objui/input/abstr_im.h"

#include <array>
#include <cstring>

#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/edit/ve_widget.h"
#include "objui/layouts/layout_selector.h"
#include "objui/services/indicator.h"
#include "objui/services/scim.h"
#include "objui/text/text_buffer.h"
#include "objui/widgets/bitmap_widget.h"
#include "objui/widgets/label_widget.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/message_parser.h"
#include "platform/objects/objui_services.h"

namespace {

AbstrIM* self_of(Object* o) { return obj_cast<AbstrIM>(o); }

// The edit widget's {maximum, count} decide whether the text has room.
void room_recompute(Object* self) {
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  self_of(self)->room = max != count ? IM_ROOM : IM_ROOM_FULL;
}

ObjWord to_editor(Object* self, std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord c = 0) {
  Object* ve = self_of(self)->editor;
  return ve ? Object_Send(ve, message, a, b, c) : TB_NOTHING;
}

ObjWord im_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  const auto* create = r ? word_ptr<const ImCreateRecord>(r->target_index) : nullptr;
  AbstrIM* im = self_of(self);
  // The subclasses' creation hooks read the variant.
  im->variant = create ? create->variant : 0;
  im->editor = nullptr;
  im->layout_selector = nullptr;
  im->layout_copy = create && create->layout ? *create->layout : LayoutDescriptor{nullptr, 0};
  im->layout = &im->layout_copy;
  im->two_line = 0;
  im->room = IM_ROOM;
  Object_SendSuper(&AbstrIM_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  Object_Send0(self, IM_CREATE_HANDLERS);
  Object_Send0(self, IM_CREATE_PARTS);
  Object_Send0(self, IM_CREATE_EXTRA);
  im->layout_selector = Object_New(&LayoutSelector_Class, nullptr, 0, obj_word(self));
  return obj_word(self);
}

ObjWord im_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_Send0(self, IM_DELETE_HANDLERS);
  Object_Send0(self, IM_DELETE_PARTS);
  Object_Send0(self, IM_DELETE_EXTRA);
  AbstrIM* im = self_of(self);
  if (im->layout_selector) Object_Delete(im->layout_selector);
  im->layout_selector = nullptr;
  return Object_SendSuper(&AbstrIM_Class.base, self, id, a, b, c);
}

ObjWord im_set_editor(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(self)->editor = word_ptr<Object>(a);
  room_recompute(self);
  return 0;
}

ObjWord im_clear_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  to_editor(self, VE_CLEAR);
  room_recompute(self);
  Object_Send0(self, IM_NOTIFY_COUNT);
  return 0;
}

ObjWord im_set_text(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  to_editor(self, VE_SET_TEXT, a);
  room_recompute(self);
  Object_Send0(self, IM_REFRESH);
  Object_Send0(self, IM_NOTIFY_COUNT);
  return 0;
}

ObjWord im_report_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  to_editor(self, VE_REPORT);
  return 0;
}

ObjWord im_post_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  AbstrIM* im = self_of(self);
  if (!im->w.container) return 0;
  ObjUiInputEvent e{static_cast<std::uint16_t>(a), im->w.id, b, c, 0};
  return Object_Send1(im->w.container, PANEL_INPUT_EVENT, obj_word(&e));
}

ObjWord im_edit_char(Object* self, std::uint32_t, ObjWord op, ObjWord ch, ObjWord) {
  AbstrIM* im = self_of(self);
  std::uint16_t c = static_cast<std::uint16_t>(ch);
  ObjWord status = TB_DONE;
  switch (op) {
    case IM_OP_INSERT:
      if (im->room == IM_ROOM) {
        status = to_editor(self, VE_EDIT, 0, obj_word(&c));
        if (status == TB_NOW_FULL) im->room = IM_ROOM_LAST_FILLED;
      } else if (im->room == IM_ROOM_LAST_FILLED) {
        im->room = IM_ROOM_FULL;
      }
      break;
    case IM_OP_REPLACE:
      if (im->room != IM_ROOM_FULL) status = to_editor(self, VE_EDIT, 2, obj_word(&c));
      break;
    case IM_OP_DELETE:
      status = to_editor(self, VE_EDIT, 3, 0);
      if ((status & 0xFFFF) < 128) im->room = IM_ROOM;
      break;
    case IM_OP_TOGGLE_CASE:
      status = to_editor(self, VE_CASE, 2);
      break;
    case IM_OP_CLEAR:
      status = to_editor(self, VE_CLEAR);
      im->room = IM_ROOM;
      break;
    default:
      break;
  }
  Object_Send0(self, IM_NOTIFY_COUNT);
  Object_Send0(self, IM_REFRESH);
  return status & 0xFFFF;
}

ObjWord im_move(Object* self, std::uint32_t, ObjWord op, ObjWord steps, ObjWord) {
  ObjWord status = 0;
  switch (op) {
    case IM_MOVE_FORWARD: status = to_editor(self, VE_CURSOR, 7, steps); break;
    case IM_MOVE_BACK: status = to_editor(self, VE_CURSOR, 6, steps); break;
    case IM_MOVE_END: status = to_editor(self, VE_CURSOR, 9, 0); break;
    default: return TB_DONE;
  }
  Object_Send0(self, IM_REFRESH);
  return status & 0xFFFF;
}

ObjWord im_start(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  // The editor screen binds the edit widget to the method named here.
  im_post(self, IM_EV_WANT_EDITOR, obj_word(self));
  return 0;
}

ObjWord im_notify_count(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (!self_of(self)->editor) return 0;
  std::uint16_t count = 0, max = 0;
  im_counts(self, &count, &max);
  im_post(self, IM_EV_TEXT_CHANGED, count, to_editor(self, VE_TEXT));
  return 0;
}

ObjWord im_editor_command(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  to_editor(self, VE_TRANSFER, a, b, c);
  room_recompute(self);
  Object_Send0(self, IM_REFRESH);
  Object_Send0(self, IM_NOTIFY_COUNT);
  return 0;
}

void indicator_request(Object* self, std::uint16_t code, ObjWord slot, ObjWord content) {
  Object* ind = objui_services().indicator_app;
  if (!ind) return;
  constexpr std::size_t W = sizeof(ObjWord);
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(MP_REQ_ARGS + 3 * W));
  if (!p) return;
  std::memset(p, 0, MP_REQ_ARGS + 3 * W);
  p[1] = 0x50;
  std::memcpy(p + MP_REQ_MESSAGE, &code, 2);
  const ObjWord words[] = {slot, content, 0};
  std::memcpy(p + MP_REQ_ARGS, words, sizeof words);
  Object_Send(ind, CL_RECV_MESSAGE, obj_word(self), obj_word(p), INDICATOR_KEY);  // it owns the block now
}

ObjWord im_indicator_add(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  indicator_request(self, INDICATOR_ADD, a, b);
  return 0;
}
ObjWord im_indicator_change(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  indicator_request(self, INDICATOR_CHANGE, a, b);
  return 0;
}
ObjWord im_indicator_remove(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  indicator_request(self, INDICATOR_REMOVE, a, 0);
  return 0;
}

ObjWord im_post_160(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  im_post(self, IM_EV_160);
  return 0;
}

ObjWord im_open_symbols(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // One picker at a time: while one exists the request is dropped.
  if (scim_instance()) return 0;
  if (ScimApp* s = scim_create(self)) Object_Send1(&s->app.cl.head, SCIM_OPEN, a);
  return 0;
}

ObjWord im_insert_symbol(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto c = static_cast<std::uint16_t>(a);
  if (c >= 0xE121 && c <= 0xE124) c = static_cast<std::uint16_t>(0x200C + (c - 0xE121));
  return Object_Send2(self, IM_EDIT_CHAR, IM_OP_INSERT, c);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, im_init},
    {OBJ_DISPOSE, im_dispose},
    {IM_CREATE_HANDLERS, Object_Nop},
    {IM_CREATE_PARTS, Object_Nop},
    {IM_CREATE_EXTRA, Object_Nop},
    {IM_DELETE_HANDLERS, Object_Nop},
    {IM_DELETE_PARTS, Object_Nop},
    {IM_DELETE_EXTRA, Object_Nop},
    {IM_SET_EDITOR_MSG, im_set_editor},
    {IM_CLEAR_TEXT, im_clear_text},
    {IM_SET_TEXT, im_set_text},
    {IM_REPORT_TEXT, im_report_text},
    {IM_POST_EVENT, im_post_event},
    {IM_EDIT_CHAR, im_edit_char},
    {IM_MOVE, im_move},
    {IM_HOOK_45FE, Object_Nop},
    {IM_HOOK_45FF, Object_Nop},
    {IM_REFRESH, Object_Nop},
    {IM_TIMER, Object_Nop},
    {IM_START, im_start},
    {IM_NOTIFY_COUNT, im_notify_count},
    {IM_EDITOR_COMMAND, im_editor_command},
    {IM_INDICATOR_ADD, im_indicator_add},
    {IM_INDICATOR_REMOVE, im_indicator_remove},
    {IM_INDICATOR_CHANGE, im_indicator_change},
    {IM_SET_STATE, Object_Nop},
    {IM_SOFTKEY, Object_Nop},
    {IM_SET_SOFTKEY_TEXTS, Object_Nop},
    {IM_POST_160, im_post_160},
    {IM_OPEN_SYMBOLS, im_open_symbols},
    {IM_INSERT_SYMBOL_MSG, im_insert_symbol},
    {IM_CASE_KEY, Object_Nop},
    {IM_CURSOR_MODE, Object_Nop},
    {IM_LIST_REQUEST, Object_Nop},
    {0, nullptr},
};

ObjWord eh_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&EventHandler_Class, self, id, a, b, c);
  obj_cast<EventHandler>(self)->owner = word_ptr<Object>(b);
  return obj_word(self);
}
constexpr MessageMapEntry kHandlerMap[] = {
    {OBJ_INIT, eh_init}, {EH_KEY, Object_Nop}, {EH_SET_STATE, Object_Nop}, {EH_TIMER, Object_Nop}, {0, nullptr}};

// Indicator slots and their contents.
constexpr PropWord kModeSlotProps[] = {6, prop_packed(0xC006, 1), prop_packed(0xC01F, 4), prop_packed(0xC020, 5),
                                       prop_packed(0xC024, 1), prop_packed(0xC023, 13)};
constexpr PropWord kSecondSlotProps[] = {6, prop_packed(0xC006, 1), prop_packed(0xC01F, 3), prop_packed(0xC020, 4),
                                         prop_packed(0xC024, 1), prop_packed(0xC023, 18)};
constexpr PropWord kSecondContent[] = {2, prop_packed(0xC023, 18)};
// The contents outlive the method that sent them: the indicator line keeps the pointer.
constexpr std::array<std::uint16_t, 8> kModeImages = {0, 1, 2, 3, 13, 14, 15, 16};
constexpr std::array<std::array<PropWord, 2>, 8> make_image_contents() {
  std::array<std::array<PropWord, 2>, 8> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = {2, prop_packed(0xC023, kModeImages[i])};
  return t;
}
constexpr std::array<std::array<PropWord, 2>, 8> kImageContents = make_image_contents();

// The soft-key label of the two families.
constexpr PropWord kLatinLabelProps[] = {2, prop_packed(PROP_ALIGN, 1)};
constexpr PropWord kNumericLabelProps[] = {2, prop_packed(PROP_ALIGN, 1)};
constexpr ScreenRecord kLatinLabel = {IM_LABEL_ID, &LabelWidget_Class.base, 0x2D, kLatinLabelProps, nullptr, 0};
constexpr ScreenRecord kNumericLabel = {IM_LABEL_ID, &LabelWidget_Class.base, 0x2D, kNumericLabelProps, nullptr, 0};

bool valid_text(ObjWord text) { return text != 0 && text != 0xFFFF; }

void add_label(Object* im, const ScreenRecord& record) {
  Object* panel = as_widget(im)->container;
  if (!panel || panel_child(panel, IM_LABEL_ID)) return;
  Object_Send(panel, PANEL_ADD_WIDGET, 0, obj_word(&record), 0);
}

}  // namespace

const WidgetClass AbstrIM_Class = {
    {&AbstrIM_Class.base, &CoreWidget_Class.base, kMap, 34, sizeof(AbstrIM), "AbstrIM"}, nullptr};
const ClassDescriptor EventHandler_Class = {&EventHandler_Class, &Object_Class, kHandlerMap, 4, sizeof(EventHandler),
                                            "EventHandler"};

const ScreenRecord kImModeSlot = {19, &BitmapWidget_Class.base, 0, kModeSlotProps, nullptr, 0};
const ScreenRecord kImSecondSlot = {18, &BitmapWidget_Class.base, 0, kSecondSlotProps, nullptr, 0};

std::uint16_t im_key_of(ObjWord record) {
  const auto* k = word_ptr<const PanelKeyRecord>(record);
  return k ? k->key : 0;
}

void im_post(Object* im, std::uint16_t code, ObjWord b, ObjWord c) { Object_Send(im, IM_POST_EVENT, code, b, c); }

void im_counts(Object* im, std::uint16_t* count, std::uint16_t* max) {
  Object* ve = as_im(im)->editor;
  const ObjWord v = ve ? Object_Send0(ve, VE_COUNTS) : 0;
  *count = static_cast<std::uint16_t>(v & 0xFFFF);
  *max = static_cast<std::uint16_t>(v >> 16 & 0xFFFF);
}

void im_softkey_label(Object* im, int kind, ObjWord text, ObjWord alternative) {
  switch (kind) {
    case 0:
    case 1:
      if (!valid_text(text)) return;
      add_label(im, kLatinLabel);
      im_post(im, IM_EV_LABEL, text);
      return;
    case 2:
      if (valid_text(text)) im_post(im, IM_EV_LABEL, text);
      return;
    case 3:
      if (valid_text(alternative)) im_post(im, IM_EV_LABEL, alternative);
      return;
    default:
      return;
  }
}

void im_softkey_label_numeric(Object* im, int kind, ObjWord text) {
  if (kind == 0) {
    add_label(im, kNumericLabel);
    im_post(im, IM_EV_LABEL, text);
  } else if (kind == 2) {
    im_post(im, IM_EV_LABEL, text);
  }
}

void im_mode_indicator(Object* im, std::uint16_t image, bool change) {
  for (std::size_t i = 0; i < kModeImages.size(); ++i)
    if (kModeImages[i] == image) {
      Object_Send2(im, change ? IM_INDICATOR_CHANGE : IM_INDICATOR_ADD, obj_word(&kImModeSlot),
                   obj_word(kImageContents[i].data()));
      return;
    }
}

void im_mode_indicator_remove(Object* im) { Object_Send1(im, IM_INDICATOR_REMOVE, obj_word(&kImModeSlot)); }

void im_second_indicator(Object* im, bool replace) {
  if (replace) im_second_indicator_remove(im);
  Object_Send2(im, IM_INDICATOR_ADD, obj_word(&kImSecondSlot), obj_word(kSecondContent));
}

void im_second_indicator_remove(Object* im) { Object_Send1(im, IM_INDICATOR_REMOVE, obj_word(&kImSecondSlot)); }

bool im_zone_row(Object* im, ByteRect* rect, bool* two_line) {
  AbstrIM* m = as_im(im);
  const LayoutSelRow row = layout_selector_row(m->layout, static_cast<std::uint8_t>(as_widget(im)->kind));
  if (!row.entry || !row.zone) return false;
  const Zone& z = *row.zone;
  *rect = {z.x0, z.y0, static_cast<std::uint8_t>(z.x1 - z.x0 + 1), static_cast<std::uint8_t>(z.y1 - z.y0 + 1)};
  *two_line = row.two_line;
  if (row.entry->properties) Object_Send(im, WIDGET_APPLY_PROPERTIES, 0, 0, obj_word(row.entry->properties));
  return true;
}

std::uint32_t im_width_rule(std::uint32_t permission, ObjWord text1, bool every_language, bool invalid_off) {
  if (!every_language) {
    const std::uint16_t l = ui_word(UI_WORD_LANGUAGE);
    if (l == 22 || l == 23 || l == 33 || l == 34 || l == 41) return permission;
  }
  if (!valid_text(text1)) return invalid_off ? 0 : permission;
  // The soft keys' face, measured up to the limit as the output device fits a line.
  constexpr int kLimit = 127, kOneLine = 95;
  const FontRecord* font = nullptr;
  scr_font_find("small", "bold", &font);
  const auto* t = static_cast<const Ucs2Char*>(text_resolve(word_ptr<const std::uint8_t>(text1), ui_word(UI_WORD_LANGUAGE), true));
  int width = 0;
  for (std::size_t i = 0; font && t && t[i]; ++i) {
    GlyphInfo g{};
    scr_glyph_find(font, &g, t[i]);
    const int advance = g.width + g.x_offset + g.extra_advance;
    if (width + advance > kLimit) break;
    width += advance;
  }
  return width < kOneLine ? 0 : permission;
}

void im_two_line_switch(Object* im, bool two_line) {
  AbstrIM* m = as_im(im);
  m->two_line = two_line ? 1 : 0;
  if (m->layout_selector) Object_Send2(m->layout_selector, LAYOUTSEL_SELECT, obj_word(m->layout), m->two_line);
}
