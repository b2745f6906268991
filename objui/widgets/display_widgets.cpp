/*
 * Draws text, horizontal rules and scrolling or animated pictures in answer to messages that the
 * class tables at the end route to handlers. Properties are copied into the widget's own fields,
 * and the draw handlers work from those fields, reading a few properties afresh. A draw message
 * whose last argument is zero paints; any other value just measures, and both return a pointer to
 * the rectangle used. Scroll messages and timer expiries draw nothing themselves: they leave a
 * note in the widget and invalidate it, and the next draw acts on the note and starts the timer
 * for the following frame.
 */
#include "objui/widgets/display_widgets.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "objui/text/outdev.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/picture.h"
#include "objui/widgets/timer_widget.h"
#include "port/byte_order.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objui_services.h"

namespace {

constexpr std::uint16_t kPropMoreMarker = 0x302B;
constexpr std::uint8_t kStyleBottom = 0x40;
constexpr std::uint8_t kStyleSelected = 9;

// Sends the container an event carrying this widget's id; without a container the event is
// dropped. The event lives on the stack for the length of the send, so a receiver must not keep
// its address.
void report(Object* self, std::uint16_t code) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, 0, 0, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

// The fallback replaces an absent property, not a zero one: PROP_VISIBLE set to 0 hides a widget,
// while leaving it unset gives the fallback 1.
ObjWord value(Object* self, std::uint16_t id, ObjWord fallback) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? fallback : v;
}

const ScreenRecord* record_of(ObjWord b) { return word_ptr<const ScreenRecord>(b); }
// cls has to be the class whose handler is running, not the class of self. For a BmpAnchorWidget,
// sb_init would otherwise be sent back to itself, since ScrollBitmapWidget is the superclass
// there. A null record gives kind 0, id 0 and no properties.
void init_core(const ClassDescriptor* cls, Object* self, std::uint32_t id, const ScreenRecord* r) {
  Object_SendSuper(cls, self, id, r ? r->kind : 0, r ? r->id : 0, obj_word(r ? r->properties : nullptr));
}

// --- TextWidget -----------------------------------------------------------------------------------

TextWidget* text_of(Object* o) { return obj_cast<TextWidget>(o); }

// A missing name means "small" and a missing style "plain", each on its own. big_font is set for
// the exact name "large" alone.
void text_fonts(TextWidget* t, const char* name, const char* style) {
  scr_font_find(name ? name : "small", style ? style : "plain", &t->chosen_font);
  t->draw_font = t->chosen_font;
  t->big_font = name && std::strcmp(name, "large") == 0 ? 1 : 0;
}

ObjWord tx_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const ScreenRecord* r = record_of(b);
  init_core(&TextWidget_Class.base, self, id, r);
  TextWidget* t = text_of(self);
  const auto* p = r ? word_ptr<const TextWidgetParameters>(r->target_index) : nullptr;
  // The pointer is stored, not the characters, so the string must outlive its use by the widget.
  // The same holds for text given through tx_set_text.
  t->text = p ? p->text : nullptr;
  t->align = p ? p->align : ALIGN_START;
  t->extra = 0;
  t->mode = 7;
  t->draw_mode = 7;
  t->flag_a = t->flag_b = 0;
  scr_font_find("small", "plain", &t->default_font);
  text_fonts(t, p && p->font ? p->font->name : nullptr, p && p->font ? p->font->style : nullptr);
  t->style = p && p->font ? p->font->style_byte : TEXTWIDGET_DEFAULT_STYLE;
  return obj_word(self);
}

// Painting and measuring share this path so that both use the same font, style and alignment. Even
// a measuring call updates the widget: font and alignment properties overwrite its fields.
ObjWord text_device(Object* self, ObjWord rect, bool draw) {
  TextWidget* t = text_of(self);
  if (!outdev_instance) return obj_word(&kEmptyRect);
  const char* name = word_ptr<const char>(value(self, PROP_FONT_NAME, 0));
  // A font name property is looked up again on each pass, so it wins over a font chosen earlier by
  // tx_init or by event 4.
  if (name) text_fonts(t, name, word_ptr<const char>(value(self, PROP_FONT_STYLE, 0)));
  Object* out = &outdev_instance->head;
  // From here to OUTDEV_END there must be no early return, or the begin would stay unmatched.
  auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
  if (const ObjWord more = value(self, kPropMoreMarker, 0)) dev->more_marker = word_ptr<const std::uint16_t>(more);
  // Zero counts as unset here, so an alignment stored by tx_set_align or event 6 survives unless
  // the property holds a nonzero value.
  if (const ObjWord align = value(self, PROP_ALIGN, 0)) t->align = static_cast<std::uint32_t>(align);
  // The extra bit goes into a local copy. Stored in the widget, it would remain after the property
  // went back to zero.
  std::uint8_t style = t->style;
  if (value(self, PROP_TEXT_ATTR, 0)) style |= kStyleBottom;
  dev->fill_from_bottom = t->flag_a;
  dev->tail_mode = t->flag_b;
  // Work on a copy of the device's attributes: fields not set below keep the device's values, and
  // this widget's choices don't leak into dev->attr.
  TextAttr attr = dev->attr;
  attr.font = attr.font_ref = t->draw_font ? t->draw_font : t->default_font;
  attr.alt_font = attr.font;
  attr.flags = style;
  attr.align = t->align;
  // tx_set_text writes draw_mode; mode takes it over here and so records what the latest pass
  // used.
  t->mode = t->draw_mode;
  attr.command = t->mode;
  attr.start = 0;
  const ObjWord r = Object_Send(out, draw ? OUTDEV_DRAW_TEXT : OUTDEV_MEASURE_TEXT, obj_word(t->text), rect, obj_word(&attr));
  Object_Send0(out, OUTDEV_END);
  return r;
}

ObjWord tx_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  if (value(self, PROP_VISIBLE, 1) == 0) return obj_word(&kEmptyRect);
  return text_device(self, a, c == 0);
}

ObjWord tx_get_align(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return text_of(self)->align; }
ObjWord tx_set_align(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  text_of(self)->align = static_cast<std::uint32_t>(a);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}
ObjWord tx_set_text(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  text_of(self)->text = word_ptr<const std::uint16_t>(a);
  text_of(self)->draw_mode = static_cast<std::uint32_t>(b);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}
ObjWord tx_get_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(text_of(self)->text); }
// Adds the height of one 'A' to the measured text and the two insets: a glyph of 10, text of 40
// and insets of 2 and 3 give 55. Returns 0 without a font or text.
ObjWord tx_height(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  TextWidget* t = text_of(self);
  const FontRecord* font = t->draw_font ? t->draw_font : t->default_font;
  if (!font || !t->text) return 0;
  GlyphInfo g{};
  scr_glyph_find(font, &g, 'A');
  // With no rectangle given, measure in an area 96 wide and 255 high, the most a byte can hold, so
  // that the height limits the text as little as possible.
  const ByteRect wide = a ? *word_ptr<const ByteRect>(a) : ByteRect{0, 0, 96, 255};
  const auto* m = word_ptr<const ByteRect>(text_device(self, obj_word(&wide), false));
  return static_cast<ObjWord>(g.height) + (m ? m->h : 0) + value(self, PROP_INSET_BOTTOM, 0) + value(self, PROP_INSET_TOP, 0);
}

// The first argument selects the change. Cases that break share the invalidate at the end; case 0
// returns directly because tx_set_text invalidates by itself, and an unknown code returns without
// a redraw.
ObjWord tx_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  TextWidget* t = text_of(self);
  switch (a) {
    case 0: return Object_Send2(self, TEXTWIDGET_SET_TEXT, b, c);
    // Bits are only added here; event 4 is the way to replace the whole style byte.
    case 1: t->style = static_cast<std::uint8_t>(t->style | b); break;
    case 2: t->flag_a = static_cast<std::uint8_t>(b); break;
    case 3:
      t->flag_b = static_cast<std::uint8_t>(b);
      // flag_b reaches the device as tail_mode and flag_a as fill_from_bottom, so this event
      // always turns on both settings together, unless b is 0, when just flag_a is set.
      t->flag_a = 1;
      break;
    case 4:
      if (const auto* f = word_ptr<const TextWidgetFont>(b)) {
        text_fonts(t, f->name, f->style);
        t->style = f->style_byte;
      }
      break;
    case 5: t->extra = b; break;
    case 6: t->align = static_cast<std::uint32_t>(b); break;
    case 255:
      if (b == 1)
        t->style = static_cast<std::uint8_t>(t->style | kStyleSelected);
      else
        t->style = static_cast<std::uint8_t>(t->style & ~1u);
      break;
    default: return 0;
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// --- LineWidget -----------------------------------------------------------------------------------

LineWidget* line_of(Object* o) { return obj_cast<LineWidget>(o); }

// Copies the properties into byte fields, so values above 255 lose their high bits. Call it after
// the superclass has taken in the property list, as ln_init and ln_set_properties do; earlier it
// would read the old values.
void line_read(Object* self) {
  LineWidget* l = line_of(self);
  l->align = static_cast<std::uint8_t>(value(self, PROP_ALIGN, 3));
  l->percent = static_cast<std::uint8_t>(value(self, PROP_LINE_PERCENT, 100));
  l->thickness = static_cast<std::uint8_t>(value(self, PROP_LINE_THICKNESS, 1));
  l->visible = static_cast<std::uint8_t>(value(self, PROP_VISIBLE, 1));
  l->focusable = static_cast<std::uint8_t>(value(self, PROP_ENABLED, 0));
}

ObjWord ln_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  init_core(&LineWidget_Class.base, self, id, record_of(b));
  line_read(self);
  return obj_word(self);
}
ObjWord ln_set_properties(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&LineWidget_Class.base, self, id, a, b, c);
  line_read(self);
  return 0;
}
// The five cached properties go straight to their fields and never reach the superclass.
// ln_get_property answers from the same fields, so a property added to one switch belongs in the
// other and in line_read too.
ObjWord ln_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  LineWidget* l = line_of(self);
  const auto v = static_cast<std::uint8_t>(b);
  switch (static_cast<std::uint16_t>(a)) {
    case PROP_ALIGN: l->align = v; break;
    case PROP_LINE_PERCENT: l->percent = v; break;
    case PROP_LINE_THICKNESS: l->thickness = v; break;
    case PROP_VISIBLE: l->visible = v; break;
    case PROP_ENABLED: l->focusable = v; break;
    default: return Object_SendSuper(&LineWidget_Class.base, self, id, a, b, c);
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}
ObjWord ln_get_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  LineWidget* l = line_of(self);
  switch (static_cast<std::uint16_t>(a)) {
    case PROP_ALIGN: return l->align;
    case PROP_LINE_PERCENT: return l->percent;
    case PROP_LINE_THICKNESS: return l->thickness;
    case PROP_VISIBLE: return l->visible;
    case PROP_ENABLED: return l->focusable;
    default: return Object_SendSuper(&LineWidget_Class.base, self, id, a, b, c);
  }
}
ObjWord ln_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  // One rectangle serves all LineWidgets: the returned pointer holds this result until the next
  // line is drawn or measured.
  static ByteRect result;
  LineWidget* l = line_of(self);
  const auto* r = word_ptr<const ByteRect>(a);
  // The line must be thinner than the area is high; one of equal height is refused as well.
  if (!r || !l->visible || l->thickness >= r->h) return obj_word(&kEmptyRect);
  // In an area 96 wide, 50 percent gives 48, and centring (3) then moves x by 24, right alignment
  // (2) by 48. The minimum holds 150 percent to 96 instead of 144.
  const int width = std::min<int>(r->w, l->percent * r->w / 100);
  int x = r->x;
  if (l->percent < 100) {
    if (l->align == 3)
      x += (r->w - width) / 2;
    else if (l->align == 2)
      x += r->w - width;
  }
  if (c == 0 && width > 0 && l->thickness > 0)
    scr_guard_rect_fill(static_cast<std::uint8_t>(x), r->y, static_cast<std::uint8_t>(width), l->thickness, GFX_OP_XOR);
  // Reports the full width of the area, not the drawn width, whatever the percentage.
  result = {r->x, r->y, r->w, l->thickness};
  return obj_word(&result);
}

// --- ScrollBitmapWidget ---------------------------------------------------------------------------

ScrollBitmapWidget* sb_of(Object* o) { return obj_cast<ScrollBitmapWidget>(o); }

// A property the widget's lists set, else the picture's header (an image record of the
// picture layout, whose first word counts the header's 8 words), else the class default.
std::uint16_t geometry(Object* self, std::uint16_t id, std::uint16_t fallback) {
  // The widget's own lists are asked first and apart from value() because the class defaults set
  // PROP_FRAMES to 1 and PROP_FRAME_SIZE to 0, which would otherwise hide the picture's own
  // numbers.
  const ObjWord own = widget_property_set_here(self, id);
  if (own != PROP_ABSENT) return static_cast<std::uint16_t>(own);
  const std::uint8_t* p = sb_of(self)->image;
  if (p && load_le16(p) * std::size_t{4} == PICTURE_HEADER_SIZE) {
    switch (id) {
      case PROP_IMAGE_WIDTH: return picture_width(p);
      case PROP_IMAGE_HEIGHT: return picture_height(p);
      case PROP_FRAMES: return picture_frame_count(p);
      // The field has 16 bits: a larger size is capped, since cutting off its high bits could
      // leave a small, misleading number.
      case PROP_FRAME_SIZE: return static_cast<std::uint16_t>(std::min<std::uint32_t>(picture_frame_size(p), 0xFFFF));
      default: break;
    }
  }
  return static_cast<std::uint16_t>(value(self, id, fallback));
}

void sb_read(Object* self) {
  ScrollBitmapWidget* s = sb_of(self);
  // Must be set before the geometry() calls below, which read the picture's header through this
  // field.
  s->image = word_ptr<const std::uint8_t>(value(self, PROP_IMAGE, 0));
  // The first word counts 32-bit words, so a value of 8 puts the frames 32 bytes into the record.
  s->frames = s->image ? s->image + 4 * std::size_t{load_le16(s->image)} : nullptr;
  s->width = static_cast<std::uint8_t>(geometry(self, PROP_IMAGE_WIDTH, 0));
  s->height = static_cast<std::uint8_t>(geometry(self, PROP_IMAGE_HEIGHT, 0));
  s->loop_limit = geometry(self, PROP_LOOPS, 0);
  s->frame_count = geometry(self, PROP_FRAMES, 1);
  s->frame_size = geometry(self, PROP_FRAME_SIZE, 0);
  s->halign = static_cast<std::uint8_t>(value(self, PROP_IMAGE_HALIGN, 1));
  s->valign = static_cast<std::uint8_t>(value(self, PROP_IMAGE_VALIGN, 1));
  // Rewinds the animation to its first frame, and the flag lets the next paint start the timer.
  // The scroll position is left alone, so the picture stays where the user had scrolled it.
  s->loops = s->frame = 0;
  s->frame_started = 1;
}

ObjWord sb_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  init_core(&ScrollBitmapWidget_Class.base, self, id, record_of(b));
  ScrollBitmapWidget* s = sb_of(self);
  s->markers = SCROLL_MARKERS_ALL;
  s->position = {};
  s->request = 0;
  s->last_ticks = 0;
  sb_read(self);
  // The timer is only created here; sb_draw starts it, once for each frame.
  s->timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  return obj_word(self);
}
// The timer was created with this object as its target, so it is stopped and deleted before the
// superclass disposes of the object; a later expiry would otherwise be sent to an object that is
// gone.
ObjWord sb_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  ScrollBitmapWidget* s = sb_of(self);
  if (s->timer) {
    ComMgr_TimerStop(s->timer);
    ComMgr_TimerDelete(s->timer);
  }
  s->timer = 0;
  return Object_SendSuper(&ScrollBitmapWidget_Class.base, self, id, a, b, c);
}
ObjWord sb_set_properties(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ScrollBitmapWidget_Class.base, self, id, a, b, c);
  sb_read(self);
  return 0;
}
// Everything is read again whichever property changed, so setting any property also restarts the
// animation.
ObjWord sb_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ScrollBitmapWidget_Class.base, self, id, a, b, c);
  sb_read(self);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// Records the scroll step instead of performing it, since the size of a page is known only when
// sb_draw has the area. There is room for one request: a second one before the next draw replaces
// the first. Returns 0 when the widget is disabled.
ObjWord sb_request(Object* self, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  if (value(self, PROP_ENABLED, 1) == 0) return 0;
  std::uint8_t code = 0;
  switch (id) {
    case LABEL_HOME: code = 1; break;
    case LABEL_LAST_PAGE: code = 2; break;
    case SCROLLBITMAP_LINE_DOWN: code = 3; break;
    case LABEL_LINE_DOWN: code = 4; break;
    case LABEL_PAGE_DOWN: code = 5; break;
    case SCROLLBITMAP_LINE_UP: code = 6; break;
    case LABEL_LINE_UP: code = 7; break;
    case LABEL_PAGE_UP: code = 8; break;
    default: return 0;
  }
  sb_of(self)->request = code;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

// Moves the first visible row and keeps it between 0 and the last position that still fills the
// view. With a height of 100 and 40 rows shown that is 60: from 55, ten rows down would reach 65,
// so the container is told and the view stops at 60. From 50 the step lands exactly on 60 and
// nothing is reported.
void apply_request(Object* self, int shown) {
  ScrollBitmapWidget* s = sb_of(self);
  const int H = s->height;
  const int end = std::max(0, H - shown);
  int first = s->position.first_line;
  const std::uint8_t code = s->request;
  // Cleared before the reports go out, so a request that a receiver makes in reply is kept for the
  // next draw.
  s->request = 0;
  // Indexed by request code: one row, ten rows or a page, first down (3 to 5), then up (6 to 8).
  // Entries 0 to 2 just fill the places of codes that take no step.
  const int steps[] = {0, 0, 0, 1, 10, shown, 1, 10, shown};
  if (code == 1) {
    first = 0;
  } else if (code == 2) {
    first = end;
  } else if (code >= 3 && code <= 5) {
    if (first + steps[code] > end) report(self, LABEL_NOT_FORWARD);
    first = std::min(end, first + steps[code]);
  } else if (code >= 6 && code <= 8) {
    if (first - steps[code] < 0) report(self, LABEL_NOT_BACK);
    first = std::max(0, first - steps[code]);
  }
  s->position.first_line = static_cast<std::uint8_t>(first);
}

ObjWord sb_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect result;
  ScrollBitmapWidget* s = sb_of(self);
  const auto* r = word_ptr<const ByteRect>(a);
  if (!r || !s->frames || value(self, PROP_VISIBLE, 1) == 0) return obj_word(&kEmptyRect);
  const int shown = std::min<int>(r->h, s->height);
  // A measuring pass carries out the pending request too, so the paint that follows finds the
  // position already moved.
  if (s->request) apply_request(self, shown);
  const int first = s->position.first_line;
  // The position may date from a smaller view: with a height of 100, first row 60 and now 50 rows
  // shown, 40 rows are left to draw.
  const int lines = std::min(shown, s->height - first);
  const int w = std::min<int>(r->w, s->width);
  int x = r->x;
  // A picture narrower than its area is moved by the spare width: 60 in 96 leaves 36, so right (2)
  // adds 36, centre (3) adds 18 and other values add nothing.
  if (s->width < r->w) {
    const int spare = r->w - s->width;
    if (s->halign == 2) x += spare;
    if (s->halign == 3) x += spare / 2;
  }
  s->position = {static_cast<std::uint8_t>(x), r->y, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(lines),
                 static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(lines)};
  const std::uint8_t* frame = s->frames + static_cast<std::size_t>(s->frame) * s->frame_size;
  if (c == 0 && lines > 0 && w > 0) {
    const GfxImage g{frame + SCROLLBITMAP_FRAME_PREFIX, nullptr, s->width, s->height};
    const ImagePlacement p{&g, static_cast<std::uint8_t>(x), r->y, 0, static_cast<std::uint8_t>(first),
                           static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(lines), GFX_OP_SET};
    scr_guard_image_draw(&p);
  }
  // The flag lets the timer start once per frame, so a repaint caused by scrolling doesn't prolong
  // the frame. A hidden widget returns before this point, so its animation waits until it is
  // painted again.
  if (c == 0 && s->frame_count > 1 && s->frame_started) {
    s->frame_started = 0;
    s->last_ticks = scrollbitmap_delay_ticks(load_le16(frame));
    if (s->timer) ComMgr_TimerStart(s->timer, s->last_ticks);
  }
  const bool at_start = first == 0, at_end = first + lines >= s->height;
  // The top byte marks rows above and the low byte rows below; the middle bytes are kept. From
  // 0xF100F1F1, the start of a long picture gives 0x0000F1F1, its end 0xF100F100, and a picture
  // that fits 0x0000F100.
  s->markers = (s->markers & 0x00FFFF00u) | (at_start ? 0u : std::uint32_t{SCROLL_MARKER_SHOWN} << 24) |
               (at_end ? 0u : SCROLL_MARKER_SHOWN);
  // Sent on every paint at an edge, not just on arriving there; a picture that fits its area
  // reports both.
  if (c == 0) {
    if (at_start) report(self, LABEL_AT_START);
    if (at_end) report(self, LABEL_AT_END);
  }
  result = {static_cast<std::uint8_t>(x), r->y, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(lines)};
  return obj_word(&result);
}

// Advances one frame and leaves it to the next paint to start the timer again. With 3 frames and a
// loop limit of 2, the sixth expiry ends the run: no flag is set, so no timer starts, and frame 0
// appears at the next redraw. A limit of 0 repeats without end.
ObjWord sb_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ScrollBitmapWidget* s = sb_of(self);
  if (a != s->timer || s->frame_count <= 1) return 0;
  if (++s->frame >= s->frame_count) {
    s->frame = 0;
    ++s->loops;
    if (s->loop_limit != 0 && s->loops >= s->loop_limit) return 0;  // the animation ends
  }
  s->frame_started = 1;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

ObjWord ba_focus(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  obj_cast<BmpAnchorWidget>(self)->focused = a != 0;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}
ObjWord ba_paint(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  BmpAnchorWidget* ba = obj_cast<BmpAnchorWidget>(self);
  // These markers are the ones sb_draw stored last, or the full set from sb_init before the first
  // draw.
  Object_Send2(self, WIDGET_SET_PROPERTY, PROP_BORDER_CONTENT, ba->focused ? ba->s.markers : 0);
  // The test for an empty rectangle also keeps h - 1 and w - 1 below from going negative. With y
  // 10 and h 20 the bottom edge is row 29.
  if (const auto* r = word_ptr<const ByteRect>(a); r && !rect_empty(*r) && c == 0) {
    scr_guard_rect_fill(r->x, r->y, r->w, 1, GFX_OP_CLEAR);
    scr_guard_rect_fill(r->x, static_cast<std::uint8_t>(r->y + r->h - 1), r->w, 1, GFX_OP_CLEAR);
    scr_guard_rect_fill(r->x, r->y, 1, r->h, GFX_OP_CLEAR);
    scr_guard_rect_fill(static_cast<std::uint8_t>(r->x + r->w - 1), r->y, 1, r->h, GFX_OP_CLEAR);
  }
  return Object_SendSuper(&BmpAnchorWidget_Class.base, self, id, a, b, c);
}
ObjWord ba_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&BmpAnchorWidget_Class.base, self, id, a, b, c);
  obj_cast<BmpAnchorWidget>(self)->focused = 0;
  return obj_word(self);
}

// Each map ends with a zero entry, which the count in its class descriptor leaves out: 8 here.
// Adding a handler means raising that count as well.
constexpr MessageMapEntry kTextMap[] = {
    {OBJ_INIT, tx_init},
    {WIDGET_DRAW, tx_draw},
    {WIDGET_EVENT, tx_event},
    {TEXTWIDGET_GET_ALIGN, tx_get_align},
    {TEXTWIDGET_SET_ALIGN, tx_set_align},
    {TEXTWIDGET_SET_TEXT, tx_set_text},
    {TEXTWIDGET_GET_TEXT, tx_get_text},
    {TEXTWIDGET_HEIGHT, tx_height},
    {0, nullptr},
};
constexpr MessageMapEntry kLineMap[] = {
    {OBJ_INIT, ln_init},
    {WIDGET_SET_PROPERTIES, ln_set_properties},
    {WIDGET_SET_PROPERTY, ln_set_property},
    {WIDGET_GET_PROPERTY, ln_get_property},
    {WIDGET_DRAW, ln_draw},
    {0, nullptr},
};
// The eight scroll messages share one handler that tells them apart by id, so a new one needs a
// case in sb_request too, or it is answered with 0.
constexpr MessageMapEntry kScrollMap[] = {
    {OBJ_INIT, sb_init},
    {OBJ_DISPOSE, sb_dispose},
    {WIDGET_SET_PROPERTIES, sb_set_properties},
    {WIDGET_SET_PROPERTY, sb_set_property},
    {LABEL_HOME, sb_request},
    {LABEL_LAST_PAGE, sb_request},
    {SCROLLBITMAP_LINE_DOWN, sb_request},
    {LABEL_LINE_DOWN, sb_request},
    {LABEL_PAGE_DOWN, sb_request},
    {SCROLLBITMAP_LINE_UP, sb_request},
    {LABEL_LINE_UP, sb_request},
    {LABEL_PAGE_UP, sb_request},
    {WIDGET_DRAW, sb_draw},
    {TIMER_EXPIRED, sb_expired},
    {0, nullptr},
};
constexpr MessageMapEntry kAnchorMap[] = {
    {OBJ_INIT, ba_init}, {LINKWIDGET_SET_FOCUS, ba_focus}, {WIDGET_PAINT_MSG, ba_paint}, {0, nullptr}};

// The leading word counts the whole list including itself: 1, plus 2 for the wide image property
// and its value, plus 5 packed ones, makes 8.
const PropWord kScrollDefaults[] = {
    8,
    prop_wide(PROP_IMAGE),      0,
    prop_packed(PROP_LOOPS, 0), prop_packed(PROP_FRAMES, 1), prop_packed(PROP_FRAME_SIZE, 0),
    prop_packed(PROP_IMAGE_HALIGN, 1), prop_packed(PROP_IMAGE_VALIGN, 1),
};
static_assert(sizeof(kScrollDefaults) / sizeof(kScrollDefaults[0]) == 8, "the count word must match");

}  // namespace

const WidgetClass TextWidget_Class = {
    {&TextWidget_Class.base, &CoreWidget_Class.base, kTextMap, 8, sizeof(TextWidget), "TextWidget"}, nullptr};
const WidgetClass LineWidget_Class = {
    {&LineWidget_Class.base, &CoreWidget_Class.base, kLineMap, 5, sizeof(LineWidget), "LineWidget"}, nullptr};
const WidgetClass ScrollBitmapWidget_Class = {{&ScrollBitmapWidget_Class.base, &CoreWidget_Class.base, kScrollMap, 14,
                                               sizeof(ScrollBitmapWidget), "ScrollBitmapWidget"},
                                              kScrollDefaults};
// Messages absent from the anchor's short map, such as drawing, scrolling and timer expiry, are
// left to ScrollBitmapWidget. Its handlers can work on an anchor because BmpAnchorWidget begins
// with a ScrollBitmapWidget.
const WidgetClass BmpAnchorWidget_Class = {{&BmpAnchorWidget_Class.base, &ScrollBitmapWidget_Class.base, kAnchorMap, 3,
                                            sizeof(BmpAnchorWidget), "BmpAnchorWidget"},
                                           nullptr};

// The division rounds down: a delay of 10 is 100 ms, which gives 4 ticks of 24 ms. A delay of 2
// would give 0 and is raised to 1.
std::uint16_t scrollbitmap_delay_ticks(std::uint16_t delay) {
  const int ticks = delay * SCROLLBITMAP_DELAY_MS / static_cast<int>(TIMER_MS_PER_TICK);
  return static_cast<std::uint16_t>(std::clamp(ticks, 1, 0xFFFF));
}
