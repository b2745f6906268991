/*
 * Gives input fields their bracket glyphs, links their focus look, and buttons their press and
 * release events, each as a thin layer over the label class. An input field's draw has the label
 * measure its text first, picks a bracket size that suits the height, then places bracket, text
 * and bracket from left to right. The highlight flag links the handlers: focus and fill messages
 * set it, and the next bracketed draw inverts the field when it is on.
 */
#include "objui/widgets/input_widgets.h"

#include <algorithm>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/text/outdev.h"
#include "platform/objects/objui_services.h"

namespace {

constexpr std::uint16_t kOpen[] = {'[', 0};
constexpr std::uint16_t kClose[] = {']', 0};
constexpr std::uint8_t kHomeCommand = 7;  // LABEL_HOME's output command
constexpr std::uint16_t kHighlightOn = 256;  // the fill of the content rectangle, inverted

InputWidget* self_of(Object* o) { return obj_cast<InputWidget>(o); }

// An absent property reads as 0, so callers can test it as a plain number; a button with no
// enabled property counts as disabled.
ObjWord prop(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? 0 : v;
}

// The event lives on this stack frame, so the container has to take what it needs before the send
// returns.
void report(Object* self, std::uint16_t code) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, 0, 0, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

struct Bracket {
  const FontRecord* font;
  std::uint8_t w, h, ascent;
};

// The width is the full pen advance, side offset included. Only "[" is measured, and its size
// serves for "]" as well.
Bracket bracket(const char* name) {
  Bracket b{nullptr, 0, 0, 0};
  scr_font_find(name, "plain", &b.font);
  GlyphInfo g{};
  scr_glyph_find(b.font, &g, '[');
  b.w = static_cast<std::uint8_t>(g.x_offset + g.width + g.extra_advance);
  b.h = g.height;
  b.ascent = g.ascent;
  return b;
}

// The y given is the glyph's top; adding the ascent gives the placement's y. Positions that do not
// fit a byte are dropped instead of wrapping: y 250 with ascent 8 would be 258, so nothing is
// drawn.
void glyph(const Bracket& b, const std::uint16_t* text, int x, int y) {
  if (x < 0 || y < 0 || x > 255 || y + b.ascent > 255) return;
  TextPlacement t{b.font, text, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y + b.ascent), 1, 1, 0,
                  GFX_TEXT_OR, 0, 0};
  scr_guard_text_draw(&t);
}

// Clamping keeps a field narrower than its brackets from wrapping: a width of -4 becomes 0, where
// a bare cast to a byte would give 252.
ByteRect clip_rect(int x, int y, int w, int h) {
  auto byte = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  return {byte(x), byte(y), byte(std::max(0, w)), byte(std::max(0, h))};
}

// The label's own draw of the text in r: measured (c = 1) or drawn.
ByteRect label_text(Object* self, const ByteRect& r, ObjWord b, bool measure) {
  // Sending to the superclass reaches the label's draw; an ordinary send to self would come back
  // into in_draw.
  const auto* got = word_ptr<const ByteRect>(
      Object_SendSuper(&InputWidget_Class.base, self, WIDGET_DRAW, obj_word(&r), b, measure ? 1 : 0));
  return got ? *got : kEmptyRect;
}

ObjWord in_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&InputWidget_Class.base, self, id, a, b, c);
  self_of(self)->highlight = 0;
  self_of(self)->font = nullptr;
  input_bracket_metrics();
  return obj_word(self);
}

// With c nonzero the field is only measured. The answer points to a static rectangle shared by all
// input fields, so a caller must copy it before another one is drawn.
ObjWord in_draw(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  static ByteRect result;
  InputWidget* in = self_of(self);
  const ObjWord kind = prop(self, PROP_FIELD_KIND);
  const auto* rp = word_ptr<const ByteRect>(a);
  if ((kind != 2 && kind != 3) || !rp || prop(self, PROP_VISIBLE) == 0)
    return Object_SendSuper(&InputWidget_Class.base, self, id, a, b, c);
  const ByteRect field = *rp;
  const bool measure = c != 0;
  const int room = static_cast<int>(prop(self, PROP_INSET_TOP) + prop(self, PROP_INSET_BOTTOM));
  Bracket br{};
  ByteRect text{};
  bool bracketed = false;
  // The small bracket is tried first and kept if the text is no taller than the bracket plus both
  // vertical insets. With a bracket 8 high and insets of 1 and 1, text up to 10 high stays with
  // the small one.
  for (const char* name : {"small", "large"}) {
    br = bracket(name);
    text = label_text(self, clip_rect(field.x + br.w, field.y, field.w - 2 * br.w, field.h), b, true);
    if (text.h <= br.h + room) {
      bracketed = true;
      break;
    }
  }
  // Text too tall even for the large bracket is drawn as a bare label, still narrowed by two large
  // bracket widths.
  if (!bracketed) {
    in->font = nullptr;
    result = label_text(self, clip_rect(field.x, field.y, field.w - 2 * br.w, field.h), b, measure);
    return obj_word(&result);
  }
  in->font = br.font;
  const ObjWord align = prop(self, PROP_ALIGN);
  const int spare = std::max(0, field.w - 2 * br.w - text.w - 1);
  // Alignments 1 and 4 go left, 2 and 5 right, others to the centre. For a field 96 wide, brackets
  // of 4 and text of 40, spare is 47, so the offset is 0, 47 or 23.
  const int offset = (align == 1 || align == 4) ? 0 : (align == 2 || align == 5) ? spare : spare / 2;
  const int bx = field.x + offset;
  // The bracket and the text share one line, each centred on it.
  const int line = std::max<int>(br.h, text.h);
  const int by = field.y + (line - br.h) / 2;
  const int ty = field.y + (line - text.h) / 2;
  // The text starts in the bracket's last column: with bx 10, a bracket width of 4 and no inset,
  // tx is 13. The max stops it from starting left of the bracket.
  const int tx = std::max(bx, bx + br.w + static_cast<int>(prop(self, PROP_INSET_RIGHT)) - 1);
  const int cx = tx + text.w + static_cast<int>(prop(self, PROP_INSET_LEFT));
  result = clip_rect(bx, field.y, cx + br.w - bx, line);
  if (measure) return obj_word(&result);
  const bool swapped = ui_word(UI_WORD_LANGUAGE) == 16;
  glyph(br, swapped ? kClose : kOpen, bx, by);
  label_text(self, clip_rect(tx, ty, field.x + field.w - br.w - tx, field.y + field.h - ty), b, false);
  glyph(br, swapped ? kOpen : kClose, cx, by);
  // This has to come last, since the XOR inverts whatever is already on the screen, brackets and
  // text alike.
  if (in->highlight) scr_guard_rect_fill(result.x, result.y, result.w, result.h, GFX_OP_XOR);
  return obj_word(&result);
}

ObjWord in_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // The fill property becomes the highlight flag and is not passed on to the label. No repaint is
  // requested here, unlike in in_focus.
  if (static_cast<std::uint16_t>(a) == PROP_FILL) {
    self_of(self)->highlight = b != 0;
    return 0;
  }
  return Object_SendSuper(&InputWidget_Class.base, self, id, a, b, c);
}

ObjWord in_focus(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(self)->highlight = a != 0;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// Only a value of exactly 1 counts as focus; any other brings back the underline and removes the
// fill.
ObjWord an_focus(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Object_Send2(self, WIDGET_SET_PROPERTY, PROP_UNDERLINE, a != 1 ? 1 : 0);
  Object_Send2(self, WIDGET_SET_PROPERTY, PROP_FILL, a == 1 ? kHighlightOn : 0);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

ObjWord bu_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ButtonWidget_Class.base, self, id, a, b, c);
  obj_cast<ButtonWidget>(self)->l.pending = kHomeCommand;
  return obj_word(self);
}
ObjWord bu_press(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (prop(self, PROP_ENABLED) == 0) return 0;
  report(self, BUTTON_PRESSED);
  return 1;
}
// The answer is 0 whether or not the release was reported, while a reported press answers 1.
ObjWord bu_release(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (prop(self, PROP_ENABLED) != 0) report(self, BUTTON_RELEASED);
  return 0;
}
ObjWord bu_draw(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  if (prop(self, PROP_VISIBLE) == 0) return obj_word(&kEmptyRect);
  return Object_SendSuper(&ButtonWidget_Class.base, self, id, a, b, c);
}

constexpr MessageMapEntry kInputMap[] = {{OBJ_INIT, in_init},
                                         {WIDGET_DRAW, in_draw},
                                         {WIDGET_SET_PROPERTY, in_set_property},
                                         {LINKWIDGET_SET_FOCUS, in_focus},
                                         {0, nullptr}};
constexpr MessageMapEntry kAnchorMap[] = {{LINKWIDGET_SET_FOCUS, an_focus}, {0, nullptr}};
constexpr MessageMapEntry kButtonMap[] = {{OBJ_INIT, bu_init},
                                          {BUTTON_PRESS, bu_press},
                                          {BUTTON_RELEASE, bu_release},
                                          {WIDGET_DRAW, bu_draw},
                                          {0, nullptr}};
// The first word counts the words of the list, itself included. Field kind 0 makes a field draw as
// a plain label until its record says otherwise.
const PropWord kInputDefaults[] = {2, prop_packed(PROP_FIELD_KIND, 0)};

}  // namespace

// The number after each map is its entry count without the closing zero entry, so it must change
// when a handler is added or removed.
const WidgetClass InputWidget_Class = {
    {&InputWidget_Class.base, &LabelWidget_Class.base, kInputMap, 4, sizeof(InputWidget), "InputWidget"},
    kInputDefaults};
const WidgetClass AnchorWidget_Class = {
    {&AnchorWidget_Class.base, &LabelWidget_Class.base, kAnchorMap, 1, sizeof(AnchorWidget), "AnchorWidget"}, nullptr};
const WidgetClass ButtonWidget_Class = {
    {&ButtonWidget_Class.base, &LabelWidget_Class.base, kButtonMap, 4, sizeof(ButtonWidget), "ButtonWidget"}, nullptr};

// Until the font table is loaded this returns zeros and tries again at the next call. Callers hold
// a reference to the static record, so they see the values once they are measured.
const InputBracketMetrics& input_bracket_metrics() {
  static InputBracketMetrics m{};
  static bool measured = false;
  if (!measured && gfx_font_table_loaded()) {
    const Bracket s = bracket("small"), l = bracket("large");
    m = {s.w, s.h, l.w, static_cast<std::uint8_t>(l.h + 1)};
    measured = true;
  }
  return m;
}
