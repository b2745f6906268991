#include "objui/widgets/select_bitmap_widget.h"

#include <algorithm>

#include "mmi/framework/gfx/gfx_blit.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "objui/widgets/display_widgets.h"
#include "objui/widgets/message_ranges.h"
#include "objui/widgets/picture.h"
#include "port/byte_order.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/objui_services.h"

static_assert(objui_message_in(SELBMP_LEFT, "SelectBitmapWidget") && objui_message_in(SELBMP_SHOW, "SelectBitmapWidget"));

namespace {

constexpr std::uint16_t kPropImage = 0x3011, kPropWidth = 0xC003, kPropHeight = 0xC002;
constexpr std::uint16_t kPropLoops = 0xC02E, kPropFrames = 0xC02F, kPropFrameSize = 0xC030;
constexpr std::uint16_t kPropPlaceX = 0xC024, kPropPlaceY = 0xC025;

SelectBitmapWidget* self_of(Object* o) { return obj_cast<SelectBitmapWidget>(o); }

ObjWord value(Object* self, std::uint16_t id, ObjWord fallback) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? fallback : v;
}

void report(Object* self, std::uint16_t code) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, 0, 0, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

// A property set on the widget, else the picture's header.
std::uint16_t geometry(Object* self, std::uint16_t id) {
  const ObjWord own = widget_property_set_here(self, id);
  if (own != PROP_ABSENT) return static_cast<std::uint16_t>(own);
  const std::uint8_t* p = self_of(self)->image;
  if (!p) return 0;
  switch (id) {
    case kPropWidth: return picture_width(p);
    case kPropHeight: return picture_height(p);
    case kPropFrames: return picture_frame_count(p);
    case kPropFrameSize: return static_cast<std::uint16_t>(std::min<std::uint32_t>(picture_frame_size(p), 0xFFFF));
    default: return static_cast<std::uint16_t>(value(self, id, 0));
  }
}

// The fields from the properties; a new picture starts its animation again.
void read_fields(Object* self) {
  SelectBitmapWidget* s = self_of(self);
  const auto* image = word_ptr<const std::uint8_t>(value(self, kPropImage, 0));
  const bool changed = image != s->image;
  s->image = image;
  s->frames = image ? image + PICTURE_HEADER_SIZE : nullptr;
  s->width = geometry(self, kPropWidth);
  s->height = geometry(self, kPropHeight);
  s->loop_limit = static_cast<std::uint16_t>(value(self, kPropLoops, 0));
  s->frame_count = std::max<std::uint16_t>(1, geometry(self, kPropFrames));
  s->frame_size = geometry(self, kPropFrameSize);
  if (changed) {
    s->frame = s->loops = 0;
    s->frame_started = 1;
  }
}

bool enabled(Object* self) { return value(self, PROP_ENABLED, 1) != 0; }

// A frame must hold its header and a page of bits per column and 8 rows, or it is not drawn.
bool drawable(const SelectBitmapWidget* s) {
  const std::uint32_t bits = std::uint32_t{s->width} * ((s->height + 7u) / 8u);
  return s->frames && s->width > 0 && s->height > 0 && s->width <= 255 && s->height <= 255 &&
         s->frame_size >= PICTURE_FRAME_HEADER_SIZE + bits;
}

void stop_timers(SelectBitmapWidget* s) {
  if (s->frame_timer) ComMgr_TimerStop(s->frame_timer);
  if (s->blink_timer) ComMgr_TimerStop(s->blink_timer);
  s->blink_pending = 0;
}

// One move of the thing that moves (the frame when there is one, else the view) inside its
// room; a move that cannot be made sets the blocked flag.
void move(Object* self) {
  SelectBitmapWidget* s = self_of(self);
  const std::uint8_t mode = s->mode;
  s->mode = SELBMP_MODE_NONE;
  if (mode == SELBMP_MODE_NONE) return;
  SelectBitmapRect& m = s->cursor ? *s->cursor : *s->view;
  const int room_x = s->cursor ? std::max(0, s->view->w - s->cursor->w) : std::max(0, s->width - s->view->w);
  const int room_y = s->cursor ? std::max(0, s->view->h - s->cursor->h) : std::max(0, s->height - s->view->h);
  int x = std::min<int>(m.x, room_x), y = std::min<int>(m.y, room_y);
  switch (mode) {
    case SELBMP_MODE_UP: --y; break;
    case SELBMP_MODE_DOWN: ++y; break;
    case SELBMP_MODE_LEFT: --x; break;
    case SELBMP_MODE_RIGHT: ++x; break;
    case SELBMP_MODE_CENTRE: x = room_x / 2, y = room_y / 2; break;
    default: break;
  }
  s->blocked = x < 0 || y < 0 || x > room_x || y > room_y;
  m.x = static_cast<std::uint16_t>(std::clamp(x, 0, room_x));
  m.y = static_cast<std::uint16_t>(std::clamp(y, 0, room_y));
  if (s->blocked && !s->cursor) {
    if (mode == SELBMP_MODE_UP) report(self, SELBMP_AT_TOP);
    if (mode == SELBMP_MODE_DOWN) report(self, SELBMP_AT_BOTTOM);
  }
}

int place(ObjWord mode, int origin, int room, int size) {
  if (size >= room) return origin;
  switch (mode) {
    case 2: return origin + room - size;
    case 3: return origin + (room - size) / 2;
    default: return origin;
  }
}

void frame_outline(int x, int y, int w, int h) {
  auto fill = [](int fx, int fy, int fw, int fh) {
    if (fw <= 0 || fh <= 0 || fx < 0 || fy < 0 || fx > 255 || fy > 255) return;
    scr_guard_rect_fill(static_cast<std::uint8_t>(fx), static_cast<std::uint8_t>(fy),
                        static_cast<std::uint8_t>(std::min(fw, 255)), static_cast<std::uint8_t>(std::min(fh, 255)),
                        GFX_OP_XOR);
  };
  fill(x, y, w, 1);
  if (h > 1) fill(x, y + h - 1, w, 1);
  fill(x, y + 1, 1, h - 2);
  if (w > 1) fill(x + w - 1, y + 1, 1, h - 2);
}

ObjWord sel_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  SelectBitmapWidget* s = self_of(self);
  s->image = nullptr;
  Object_SendSuper(&SelectBitmapWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  s->own_view = {};
  s->view = &s->own_view;
  s->cursor = nullptr;
  s->mode = SELBMP_MODE_NONE;
  s->blocked = s->cursor_on = s->blink_pending = 0;
  s->frame = s->loops = 0;
  s->frame_started = 1;
  read_fields(self);
  s->frame_timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  s->blink_timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT_1, 0, self);
  return obj_word(self);
}

ObjWord sel_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  SelectBitmapWidget* s = self_of(self);
  stop_timers(s);
  if (s->frame_timer) ComMgr_TimerDelete(s->frame_timer);
  if (s->blink_timer) ComMgr_TimerDelete(s->blink_timer);
  s->frame_timer = s->blink_timer = 0;
  return Object_SendSuper(&SelectBitmapWidget_Class.base, self, id, a, b, c);
}

// b: the owner's view record, which the widget keeps writing from now on.
ObjWord sel_set_properties(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&SelectBitmapWidget_Class.base, self, id, a, b, c);
  SelectBitmapWidget* s = self_of(self);
  if (auto* view = word_ptr<SelectBitmapRect>(b)) s->view = view;
  read_fields(self);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}
ObjWord sel_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const ObjWord answer = Object_SendSuper(&SelectBitmapWidget_Class.base, self, id, a, b, c);
  read_fields(self);
  return answer;
}

ObjWord sel_scroll(Object* self, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  if (!enabled(self)) return 0;
  static constexpr std::uint8_t kModes[] = {SELBMP_MODE_LEFT, SELBMP_MODE_RIGHT, SELBMP_MODE_DOWN, SELBMP_MODE_UP};
  self_of(self)->mode = kModes[id - SELBMP_LEFT];
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord sel_show(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  SelectBitmapWidget* s = self_of(self);
  s->cursor = word_ptr<SelectBitmapRect>(a);
  s->mode = SELBMP_MODE_CENTRE;
  stop_timers(s);
  s->frame = s->loops = 0;
  s->frame_started = 1;
  s->cursor_on = 1;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord sel_expired(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  SelectBitmapWidget* s = self_of(self);
  if (a == s->blink_timer && s->blink_timer) {
    s->blink_pending = 0;
    s->cursor_on ^= 1;
    Object_Send1(self, WIDGET_INVALIDATE, 1);
  } else if (a == s->frame_timer && s->frame_timer && s->frame_count > 1) {
    if (++s->frame >= s->frame_count) {
      s->frame = 0;
      ++s->loops;
    }
    s->frame_started = 1;
    Object_Send1(self, WIDGET_INVALIDATE, 1);
  }
  return 0;
}

ObjWord sel_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect drawn;
  SelectBitmapWidget* s = self_of(self);
  const auto* rp = word_ptr<const ByteRect>(a);
  if (!rp || value(self, PROP_VISIBLE, 1) == 0 || !drawable(s)) return obj_word(&kEmptyRect);
  const ByteRect R = *rp;
  s->view->w = std::min<std::uint16_t>(R.w, s->width);
  s->view->h = std::min<std::uint16_t>(R.h, s->height);
  if (c == 0 && enabled(self)) move(self);  // a measuring paint leaves the view where it is
  const int x = place(value(self, kPropPlaceX, 1), R.x, R.w, s->width);
  const int y = place(value(self, kPropPlaceY, 1), R.y, R.h, s->height);
  const std::uint8_t* frame = s->frames + std::size_t{s->frame} * s->frame_size;
  drawn = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(s->view->w),
           static_cast<std::uint8_t>(s->view->h)};
  if (c != 0) return obj_word(&drawn);  // measured only
  scr_guard_rect_fill(R.x, R.y, R.w, R.h, GFX_OP_CLEAR);
  const GfxImage image{frame + PICTURE_FRAME_HEADER_SIZE, nullptr, static_cast<std::uint8_t>(s->width),
                       static_cast<std::uint8_t>(s->height)};
  const ImagePlacement p{&image, drawn.x, drawn.y, static_cast<std::uint8_t>(s->view->x),
                         static_cast<std::uint8_t>(s->view->y), drawn.w, drawn.h, GFX_OP_SET};
  if (drawn.w > 0 && drawn.h > 0) scr_guard_image_draw(&p);
  if (s->cursor && s->cursor_on) frame_outline(x + s->cursor->x, y + s->cursor->y, s->cursor->w, s->cursor->h);
  if (!enabled(self)) return obj_word(&drawn);
  const bool cycles_left = s->loop_limit == 0 || s->loops < s->loop_limit;
  if (s->frame_count > 1 && s->frame_started && cycles_left && s->frame_timer) {
    s->frame_started = 0;
    ComMgr_TimerStart(s->frame_timer, scrollbitmap_delay_ticks(load_le16(frame)));
  }
  if (s->cursor && !s->blink_pending && s->blink_timer) {
    s->blink_pending = 1;
    ComMgr_TimerStart(s->blink_timer, SELBMP_BLINK_TICKS);
  }
  return obj_word(&drawn);
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, sel_init},
                                    {OBJ_DISPOSE, sel_dispose},
                                    {WIDGET_SET_PROPERTIES, sel_set_properties},
                                    {WIDGET_SET_PROPERTY, sel_set_property},
                                    {SELBMP_LEFT, sel_scroll},
                                    {SELBMP_RIGHT, sel_scroll},
                                    {SELBMP_DOWN, sel_scroll},
                                    {SELBMP_UP, sel_scroll},
                                    {SELBMP_SHOW, sel_show},
                                    {TIMER_EXPIRED, sel_expired},
                                    {WIDGET_DRAW, sel_draw},
                                    {0, nullptr}};
const PropWord kDefaults[] = {
    12,
    prop_wide(kPropImage), 0, prop_packed(kPropWidth, 0), prop_packed(kPropHeight, 0), prop_packed(kPropLoops, 0),
    prop_packed(kPropFrames, 0), prop_packed(kPropFrameSize, 0), prop_packed(kPropPlaceX, 1),
    prop_packed(kPropPlaceY, 1), prop_packed(PROP_VISIBLE, 1), prop_packed(PROP_ENABLED, 1)};
static_assert(sizeof(kDefaults) / sizeof(kDefaults[0]) == 12, "the count word must match");

}  // namespace

const WidgetClass SelectBitmapWidget_Class = {{&SelectBitmapWidget_Class.base, &CoreWidget_Class.base, kMap, 11,
                                               sizeof(SelectBitmapWidget), "SelectBitmapWidget"},
                                              kDefaults};
