/*
 * Draws a text through the shared output device and moves its start for paging commands. A command
 * message only notes a pending command and invalidates the label; the next draw hands it to the
 * device, stores the start that comes back in PROP_START and tells the container what happened. A
 * draw that gets past the visibility check runs between OUTDEV_BEGIN and OUTDEV_END. The rectangle
 * it answers is static and holds until the next label draws.
 */
#include "objui/widgets/label_widget.h"

#include "mmi/framework/gfx/gfx_screen.h"
#include "objui/text/outdev.h"
#include "platform/objects/objui_services.h"

namespace {

const std::uint16_t kEllipsis[] = {'.', '.', '.', 0};
const std::uint16_t kMoreMarker[] = {'(', '.', '.', '.', ')', 0};
const char kTiny[] = "tiny", kPlain[] = "plain", kSmall[] = "small";

LabelWidget* self_of(Object* o) { return obj_cast<LabelWidget>(o); }

// An absent property reads as 0, so a missing PROP_ENABLED counts as disabled and a missing
// pointer as null.
ObjWord prop(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? 0 : v;
}

void report(Object* self, std::uint16_t code) {
  CoreWidget* w = as_widget(self);
  // A label without a container pages silently.
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, 0, 0, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

ObjWord l_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  // The superclass gets the record's kind, id and properties as separate words; a null record
  // gives zeros for all three.
  Object_SendSuper(&LabelWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  self_of(self)->pending = 0;
  return obj_word(self);
}

ObjWord l_command(Object* self, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  // Indexed by distance from LABEL_PAGE_DOWN, so the eight message ids must stay consecutive:
  // LABEL_LINE_UP is 0x3264 - 0x3261 = 3 and gives command 3. Commands 1, 3 and 5 go back, 2, 4
  // and 6 forward, which the reports in l_draw rely on.
  static constexpr std::uint8_t kCommands[] = {2, 1, 4, 3, 7, 8, 6, 5};
  if (prop(self, PROP_ENABLED) == 0) return 0;
  // A second command before the next draw replaces the first.
  self_of(self)->pending = kCommands[id - LABEL_PAGE_DOWN];
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

ObjWord l_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect result;
  LabelWidget* l = self_of(self);
  if (prop(self, PROP_VISIBLE) == 0 || !outdev_instance) return obj_word(&kEmptyRect);
  Object* out = &outdev_instance->head;
  auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
  const char* name = word_ptr<const char>(prop(self, PROP_FONT_NAME));
  const char* style = word_ptr<const char>(prop(self, PROP_FONT_STYLE));
  const char* alt = word_ptr<const char>(prop(self, PROP_ALT_FONT_NAME));
  // The text attributes are a copy for this call, while the output settings below are written into
  // the device itself.
  TextAttr attr = dev->attr;
  scr_font_find(name ? name : kSmall, style ? style : kPlain, &attr.font);
  // Without an alternative font name both fonts are the same.
  attr.alt_font = attr.font;
  if (alt) scr_font_find(alt, style ? style : kPlain, &attr.alt_font);
  attr.font_ref = attr.font;
  dev->line_gap = static_cast<std::uint8_t>(prop(self, 0xC010));
  dev->max_lines = static_cast<std::uint8_t>(prop(self, PROP_MAX_LINES));
  dev->underline = static_cast<std::uint8_t>(prop(self, 0xC017));
  dev->fill_from_bottom = static_cast<std::uint8_t>(prop(self, 0xC018));
  dev->tail_mode = static_cast<std::uint8_t>(prop(self, 0xC012));
  dev->first_word_two_lines = static_cast<std::uint8_t>(prop(self, 0xC019));
  dev->keep_leading_spaces = static_cast<std::uint8_t>(prop(self, 0xC01A));
  dev->ellipsis = word_ptr<const std::uint16_t>(prop(self, PROP_ELLIPSIS));
  dev->more_marker = word_ptr<const std::uint16_t>(prop(self, PROP_MORE_MARKER));
  const std::uint16_t before = static_cast<std::uint16_t>(prop(self, PROP_START));
  attr.start = before;
  attr.command = l->pending;
  attr.align = static_cast<std::uint32_t>(prop(self, PROP_ALIGN));
  // A nonzero property sets its bit; with kDefaults, 0xC008 and 0xC009 are on, which gives 0x04 |
  // 0x10 = 0x14.
  attr.flags = static_cast<std::uint8_t>((prop(self, 0xC00B) ? 0x01 : 0) | (prop(self, 0xC00C) ? 0x02 : 0) |
                                         (prop(self, 0xC008) ? 0x04 : 0) | (prop(self, 0xC00A) ? 0x08 : 0) |
                                         (prop(self, 0xC009) ? 0x10 : 0) | (prop(self, 0xC00D) ? 0x20 : 0));
  attr.caret_on = static_cast<std::uint8_t>(prop(self, 0xC00E));
  attr.caret = static_cast<std::uint16_t>(prop(self, 0xC00F));
  // Measuring only: drawing is held back for the call.
  const bool hold = c != 0 && scr_guard_get();
  if (hold) scr_guard_off();
  const auto* r = word_ptr<const ByteRect>(Object_Send(out, OUTDEV_DRAW_TEXT, prop(self, PROP_TEXT), a, obj_word(&attr)));
  if (hold) scr_guard_on();
  result = r ? *r : kEmptyRect;
  // The start is written back after measuring too, so a measuring call also uses up a pending
  // command.
  Object_Send2(self, WIDGET_SET_PROPERTY, PROP_START, attr.start);
  if (l->pending != 0) {
    const std::uint8_t command = l->pending;
    const bool at_end = (dev->status & 1) != 0;
    // Cleared before the reports go out, so a command sent from a report handler stays pending for
    // the next draw.
    l->pending = 0;
    if (attr.start == 0) report(self, LABEL_AT_START);
    if (at_end) report(self, LABEL_AT_END);
    // A move rules out the two failure reports. Paging down from 10 to a last page at 20 reports
    // at end and moved; paging down again reports at end and not forward. Commands 7 and 8 have no
    // failure report.
    if (attr.start != before)
      report(self, LABEL_MOVED);
    else if ((command == 1 || command == 3 || command == 5) && attr.start == 0)
      report(self, LABEL_NOT_BACK);
    else if ((command == 2 || command == 4 || command == 6) && at_end)
      report(self, LABEL_NOT_FORWARD);
  }
  Object_Send0(out, OUTDEV_END);
  return obj_word(&result);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, l_init},           {WIDGET_DRAW, l_draw},        {LABEL_PAGE_DOWN, l_command},
    {LABEL_PAGE_UP, l_command},   {LABEL_LINE_DOWN, l_command}, {LABEL_LINE_UP, l_command},
    {LABEL_HOME, l_command},      {LABEL_LAST_PAGE, l_command}, {LABEL_CHAR_NEXT, l_command},
    {LABEL_CHAR_PREV, l_command}, {0, nullptr},
};

// The first word counts the whole array, itself included; a wide property takes two words and a
// packed one takes one.
const PropWord kDefaults[] = {
    32,
    prop_wide(PROP_TEXT),        0,
    prop_wide(PROP_FONT_NAME),   obj_word(kTiny),
    prop_wide(PROP_ALT_FONT_NAME), 0,
    prop_wide(PROP_FONT_STYLE),  obj_word(kPlain),
    prop_packed(PROP_ALIGN, 1),  prop_packed(0xC008, 1),   prop_packed(0xC009, 1),   prop_packed(0xC00A, 0),
    prop_packed(0xC00B, 0),      prop_packed(0xC00C, 0),   prop_packed(PROP_START, 0), prop_packed(0xC00E, 0),
    prop_packed(0xC00F, 0),      prop_packed(PROP_INSET_TOP, 0), prop_packed(PROP_INSET_LEFT, 0),
    prop_packed(0xC010, 2),      prop_packed(0xC017, 0),   prop_packed(PROP_MAX_LINES, 0),
    prop_wide(PROP_ELLIPSIS),    obj_word(kEllipsis),
    prop_packed(0xC012, 0),      prop_packed(0xC019, 0),   prop_packed(0xC01A, 0),   prop_packed(0xC00D, 0),
    prop_wide(PROP_MORE_MARKER), obj_word(kMoreMarker),
    prop_packed(0xC018, 0),
};

}  // namespace

static_assert(sizeof(kDefaults) / sizeof(kDefaults[0]) == 32, "the count word must match");

const WidgetClass LabelWidget_Class = {
    {&LabelWidget_Class.base, &CoreWidget_Class.base, kMap, 10, sizeof(LabelWidget), "LabelWidget"}, kDefaults};
