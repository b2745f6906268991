/*
 * Implements the base widget: property storage and lookup, painting, and the handlers its message
 * map ties to message ids. Reads go through lookup, which tries six cached bytes first, then the
 * own, style and record lists, then the class chain; writes go to a cached byte or into the own
 * list, which is reallocated as it grows. w_paint sends WIDGET_DRAW to the object itself, so a
 * subclass draws the content while the code here adds insets, borders and fills. w_init has to run
 * before the other handlers, since it resets the lists, the caches and the language set.
 */
#include "objui/widgets/core_widget.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/panels/panel.h"
#include "objui/widgets/widget_styles.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/message_parser.h"
#include "platform/objects/objui_services.h"

const ByteRect kEmptyRect = {0, 0, 0, 0};

namespace {

// Nested sets deeper than this are not searched: constant data never nests that far, and a
// list that names itself must not loop.
constexpr int kMaxNesting = 4;
constexpr std::uint32_t kPanelInputEvent = PANEL_INPUT_EVENT;
constexpr std::uint16_t kPropertyReport = 0x31;

bool (*g_zone_set_of)(Object*, std::uint32_t*) = nullptr;

CoreWidget* self_of(Object* o) { return as_widget(o); }

// The entry word of id in list (nested sets of the widget's language and the common set
// searched in place), or null.
PropWord* list_find(const PropWord* list, std::uint16_t id, std::uint16_t language_set, int depth = 0) {
  // The outermost list has depth 0, so lists at depths 0 to 4 are searched and a fifth nesting
  // step answers null.
  if (!list || depth > kMaxNesting) return nullptr;
  const std::size_t n = prop_count(list);
  // Word 0 is the count, so entries start at 1. They are taken in list order: a nested set that
  // stands before a direct entry of the same id wins.
  for (std::size_t i = 1; i < n;) {
    const std::uint16_t e = prop_id(list[i]);
    // const is dropped because set_one and merge write through the hit they get from the own list.
    if (e == id) return const_cast<PropWord*>(&list[i]);
    const bool packed = prop_is_packed(e);
    // The test of i + 1 keeps a wide entry cut short by the count from being followed. A
    // language_set of 0xFFFF matches no wide id, so with it only common sets are entered.
    if (!packed && i + 1 < n && (e == language_set || e == PROP_COMMON_SET)) {
      if (PropWord* hit = list_find(word_ptr<const PropWord>(list[i + 1]), id, language_set, depth + 1)) return hit;
    }
    i += packed ? 1 : 2;
  }
  return nullptr;
}

ObjWord entry_value(const PropWord* entry) {
  return prop_is_packed(prop_id(*entry)) ? (*entry & 0xFFFF) : entry[1];
}

// The cast holds only for a descriptor that is the base of a WidgetClass, where base stands at
// offset 0.
const PropWord* class_defaults(const ClassDescriptor* cls) {
  return reinterpret_cast<const WidgetClass*>(cls)->defaults;
}

// The default lists of the class chain up to and including CoreWidget.
template <typename F>
const PropWord* chain_find(const Object* o, F&& found) {
  // The object's own class comes first, so a subclass default hides the same id in a parent. A
  // class with null defaults is passed over, since list_find answers null for a null list.
  for (const ClassDescriptor* c = object_class(o); c; c = c->parent) {
    if (const PropWord* hit = found(class_defaults(c))) return hit;
    // The walk must end here: the parent, Object_Class, is a plain ClassDescriptor with no
    // defaults member for class_defaults to read.
    if (c == core_widget_class()) break;
  }
  return nullptr;
}

// Looks at class defaults and their common sets only. An id that stands just in a record, a style
// or a class's language set does not count as declared.
bool declared(const Object* o, std::uint16_t id) {
  return chain_find(o, [&](const PropWord* l) { return list_find(l, id, 0xFFFF); }) != nullptr;
}

// The cache byte and local bit of a cached id, or null.
std::uint8_t* cache_of(CoreWidget* w, std::uint16_t id, std::uint8_t* bit) {
  // The pointer leads into the widget itself, so callers both read and write through it. bit is
  // set only when the answer is not null.
  switch (id) {
    case PROP_VISIBLE: *bit = WIDGET_LOCAL_VISIBLE; return &w->visible;
    case PROP_ENABLED: *bit = WIDGET_LOCAL_ENABLED; return &w->enabled;
    case PROP_INSET_TOP: *bit = WIDGET_LOCAL_INSET_TOP; return &w->inset_top;
    case PROP_INSET_BOTTOM: *bit = WIDGET_LOCAL_INSET_BOTTOM; return &w->inset_bottom;
    case PROP_INSET_LEFT: *bit = WIDGET_LOCAL_INSET_LEFT; return &w->inset_left;
    case PROP_INSET_RIGHT: *bit = WIDGET_LOCAL_INSET_RIGHT; return &w->inset_right;
    default: return nullptr;
  }
}
constexpr std::array<std::uint16_t, 6> kCached = {PROP_VISIBLE,      PROP_ENABLED,    PROP_INSET_TOP,
                                                  PROP_INSET_BOTTOM, PROP_INSET_LEFT, PROP_INSET_RIGHT};

ObjWord lookup(CoreWidget* w, std::uint16_t id) {
  std::uint8_t bit = 0;
  // 255 marks an empty cache, so a byte with that value sends the search on to the lists.
  if (const std::uint8_t* cache = cache_of(w, id, &bit); cache && *cache != WIDGET_NOT_CACHED) return *cache;
  // The first list that holds the id ends the search, so an own value hides the style's, and the
  // style's hides the record's.
  for (const PropWord* l : {static_cast<const PropWord*>(w->own), w->style, w->initial})
    if (const PropWord* hit = list_find(l, id, w->language_set)) return entry_value(hit);
  const std::uint16_t set = w->language_set;
  if (const PropWord* hit = chain_find(&w->head, [&](const PropWord* l) { return list_find(l, id, set); }))
    return entry_value(hit);
  return PROP_ABSENT;
}

// Grows the own list to hold `more` further words (created with its count word when absent).
void own_reserve(CoreWidget* w, std::size_t more) {
  // An absent list counts as one used word, the count. The count itself is not raised here: with 4
  // words used and 2 more asked for, 6 are allocated and word 0 still says 4 until own_append
  // runs.
  const std::size_t used = w->own ? prop_count(w->own) : 1;
  auto* grown = static_cast<PropWord*>(os_mem_alloc((used + more) * sizeof(PropWord)));
  if (w->own)
    std::memcpy(grown, w->own, used * sizeof(PropWord));
  else
    grown[0] = 1;
  // Pointers that list_find gave into the old list are dead from here on, so search again after a
  // reserve.
  os_mem_free(w->own);
  w->own = grown;
}

// Writes without a bounds check, so own_reserve must have made room first. A wide entry added to a
// list of count 2 fills words 2 and 3 and makes the count 4.
void own_append(CoreWidget* w, std::uint16_t id, ObjWord value) {
  const std::size_t at = prop_count(w->own);
  if (prop_is_packed(id)) {
    w->own[at] = prop_packed(id, static_cast<std::uint16_t>(value));
    w->own[0] = at + 1;
  } else {
    w->own[at] = prop_wide(id);
    w->own[at + 1] = value;
    w->own[0] = at + 2;
  }
}

void set_one(CoreWidget* w, std::uint16_t id, ObjWord value) {
  std::uint8_t bit = 0;
  if (std::uint8_t* cache = cache_of(w, id, &bit)) {
    *cache = static_cast<std::uint8_t>(value);
    // The local bit makes w_set_style leave this byte alone. Cached ids set this way never enter
    // the own list.
    w->local_mask |= bit;
    return;
  }
  // An id already held is overwritten in place, so setting it again does not make the list longer.
  if (PropWord* hit = list_find(w->own, id, w->language_set)) {
    if (prop_is_packed(id))
      *hit = prop_packed(id, static_cast<std::uint16_t>(value));
    else
      hit[1] = value;
    return;
  }
  // Checked before own_reserve, so an id that is ignored costs no allocation.
  if (!declared(&w->head, id)) return;  // a widget holds only what its class declares
  own_reserve(w, prop_is_packed(id) ? 1 : 2);
  own_append(w, id, value);
}

void merge(CoreWidget* w, const PropWord* list) {
  if (!list) return;
  const std::size_t n = prop_count(list);
  // Room for the whole incoming list is taken once, before the loop, so hits stay valid and
  // appends need no further allocation. The incoming list must not be the widget's own one, which
  // this call frees.
  own_reserve(w, n);
  for (std::size_t i = 1; i < n;) {
    const std::uint16_t id = prop_id(list[i]);
    const bool packed = prop_is_packed(id);
    if (!packed && i + 1 >= n) break;  // a wide entry cut short by the count
    const ObjWord value = packed ? (list[i] & 0xFFFF) : list[i + 1];
    std::uint8_t bit = 0;
    // The same three choices as in set_one: a cached byte, an entry already held, or an append if
    // the class chain declares the id. Anything else is skipped without a report.
    if (std::uint8_t* cache = cache_of(w, id, &bit)) {
      *cache = static_cast<std::uint8_t>(value);
      w->local_mask |= bit;
    } else if (PropWord* hit = list_find(w->own, id, w->language_set)) {
      if (packed)
        *hit = list[i];
      else
        hit[1] = value;
    } else if (declared(&w->head, id)) {
      own_append(w, id, value);
    }
    i += packed ? 1 : 2;
  }
  // When nothing was ever stored, the list holds just its count word and is dropped, so own is
  // null again.
  if (prop_count(w->own) <= 1) {
    os_mem_free(w->own);
    w->own = nullptr;
  }
}

// Builds a new list with the current values of the ids named in source; the values in source are
// ignored. The low 16 bits of a being 0xFFFF choose the record's list, otherwise b points to the
// ids. The caller frees the result with os_mem_free.
ObjWord get_properties(CoreWidget* w, ObjWord a, ObjWord b) {
  const PropWord* source = (a & 0xFFFF) == 0xFFFF ? w->initial : word_ptr<const PropWord>(b);
  if (!source) return 0;
  const std::size_t n = prop_count(source);
  // At least one word is allocated, as out[0] is written even when the source count is 0.
  auto* out = static_cast<PropWord*>(os_mem_alloc(std::max<std::size_t>(n, 1) * sizeof(PropWord)));
  std::size_t at = 1;
  for (std::size_t i = 1; i < n;) {
    const std::uint16_t id = prop_id(source[i]);
    const bool packed = prop_is_packed(id);
    const ObjWord v = lookup(w, id);
    // An id found nowhere is left out, so the answer can be shorter than the question: a packed
    // id, an unknown wide id and a known wide id take 6 words and come back as 4.
    if (v != PROP_ABSENT) {
      if (packed) {
        out[at++] = prop_packed(id, static_cast<std::uint16_t>(v));
      } else {
        out[at++] = prop_wide(id);
        out[at++] = v;
      }
    }
    i += packed ? 1 : 2;
  }
  // at has already counted word 0, so it is the full length of the list.
  out[0] = at;
  return obj_word(out);
}

std::uint16_t ui_language() { return ui_word(UI_WORD_LANGUAGE); }
bool rtl_language() {
  const std::uint16_t l = ui_language();
  return l == 16 || l == 25;
}

// Coordinates arrive as int because x + w - 1 can pass 255; without the range test the casts would
// wrap such pixels to the opposite edge. OR keeps a pixel set where border lines cross.
void border_pixel(int x, int y) {
  if (x >= 0 && y >= 0 && x < 256 && y < 256)
    scr_guard_rect_fill(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1, 1, GFX_OP_OR);
}

// Pixel k of a side's line is drawn when its dash bit is set; a side without dash bits is
// solid.
bool dash_on(std::uint8_t side, int k) {
  // The high four bits are the dash pattern, read from bit 7 down and repeated every four pixels.
  // For 0xA1 the pattern is 1010, so pixels 0, 2, 4 and so on are drawn.
  const std::uint8_t dash = side >> 4;
  return dash == 0 || ((side >> (7 - k % 4)) & 1) != 0;
}

// style holds one byte a side from the lowest up: top, right, bottom, left. In each byte the low
// four bits choose up to four parallel lines, bit 0 being the outermost, and the high four bits
// give the dashes.
void draw_border(const ByteRect& q, std::uint32_t style, bool fixed) {
  if (rect_empty(q) || style == 0) return;
  const bool mirror = !fixed && rtl_language();
  const int left = q.x, top = q.y, right = q.x + q.w - 1, bottom = q.y + q.h - 1;
  // Top and bottom: horizontal lines that step inward.
  for (int side = 0; side < 4; ++side) {
    const auto sb = static_cast<std::uint8_t>(style >> (8 * side));
    if ((sb & 0x0F) == 0) continue;
    if (side == 0 || side == 2) {
      int x0 = left, x1 = right, y = side == 0 ? top : bottom;
      for (int bit = 0; bit < 4; ++bit) {
        if (sb & (1 << bit))
          for (int x = x0; x <= x1; ++x)
            if (dash_on(sb, x - x0)) border_pixel(x, y);
        const bool can = side == 0 ? y < bottom : y > top;
        // The step is taken whether or not the line was drawn, so a bit's position fixes its
        // depth: 0x02 on top draws only row 1, one pixel in at both ends. A line of three pixels
        // or fewer stops stepping, and later bits fall on it again. From 5 pixels the line shrinks
        // to 3 and stays there.
        if (x1 - x0 > 2 && can) {
          y += side == 0 ? 1 : -1;
          ++x0;
          --x1;
        }
      }
    } else {
      // Right (1) and left (3); mirrored, each starts at the other edge and, its stepping
      // condition failing there, keeps all its lines on that column.
      const bool right_side = side == 1;
      int x = right_side != mirror ? right : left;
      int y0 = top, y1 = bottom;
      for (int bit = 0; bit < 4; ++bit) {
        if (sb & (1 << bit))
          for (int y = y0; y <= y1; ++y)
            if (dash_on(sb, y - y0)) border_pixel(x, y);
        const bool can = right_side ? x > left : x < right;
        if (y1 - y0 > 2 && can) {
          x += right_side ? -1 : 1;
          ++y0;
          --y1;
        }
      }
    }
  }
}

// Bit 0 inverts and bit 1 blinks, and both may be set. Since inverting twice restores a pixel,
// nested rectangles that are both inverted cancel where they overlap.
void fill(const ByteRect& r, std::uint32_t bits) {
  if (rect_empty(r)) return;
  if (bits & 1) scr_guard_rect_fill(r.x, r.y, r.w, r.h, GFX_OP_XOR);
  if (bits & 2) scr_guard_rect_fill(r.x, r.y, r.w, r.h, GFX_OP_BLINK);
}

// A null pointer stands for the 96 by 65 area at the origin.
ByteRect rect_at(ObjWord w) {
  const auto* p = word_ptr<const ByteRect>(w);
  return p ? *p : ByteRect{0, 0, 96, 65};
}

ObjWord w_paint(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  // The answer points at this one shared object, which the next paint of another widget
  // overwrites, so a caller must copy it before painting again.
  static ByteRect result;
  CoreWidget* w = self_of(self);
  const auto* given = word_ptr<const ByteRect>(a);
  const auto flag = static_cast<std::uint8_t>(c);
  (void)b;
  // A rectangle of at most 1 by 1 skips the frame: the same pointer serves as client and paint
  // rectangle, and the draw handler's answer is returned as it is, null included.
  if (given && given->w <= 1 && given->h <= 1) return Object_Send(self, WIDGET_DRAW, a, a, flag);
  const ByteRect r = rect_at(a);
  ByteRect content{}, inner{};
  // Matches Panel_Class itself and not classes derived from it. Such a panel draws in the full
  // rectangle, and its insets are not applied.
  if (object_class(self) == &Panel_Class.base) {
    const auto* drawn = word_ptr<const ByteRect>(Object_Send(self, WIDGET_DRAW, obj_word(&r), obj_word(&r), flag));
    content = drawn ? *drawn : kEmptyRect;
    inner = content;
  } else {
    auto inset = [&](std::uint16_t id) {
      const ObjWord v = lookup(w, id);
      return v == PROP_ABSENT ? 0 : static_cast<int>(v & 0xFF);
    };
    const int t = inset(PROP_INSET_TOP), m = inset(PROP_INSET_BOTTOM), l = inset(PROP_INSET_LEFT),
              rr = inset(PROP_INSET_RIGHT);
    // Clamping comes before the narrowing to a byte, which would wrap otherwise. A width of 6 with
    // insets of 4 on both sides gives 0, not 254.
    const ByteRect client{static_cast<std::uint8_t>(std::min(255, r.x + l)), static_cast<std::uint8_t>(std::min(255, r.y + t)),
                          static_cast<std::uint8_t>(std::max(0, r.w - rr - l)),
                          static_cast<std::uint8_t>(std::max(0, r.h - m - t))};
    const auto* drawn =
        word_ptr<const ByteRect>(Object_Send(self, WIDGET_DRAW, obj_word(&client), obj_word(&r), flag));
    content = drawn ? *drawn : kEmptyRect;
    // The drawn rectangle becomes inner, and content is inner widened by the insets. With a left
    // inset of 1, {3, 0, 2, 2} becomes {2, 0, 3, 2}. An empty answer is not widened, so insets
    // alone never make content.
    if (!rect_empty(content)) {
      inner = content;
      content.x = static_cast<std::uint8_t>(std::max(0, content.x - l));
      content.y = static_cast<std::uint8_t>(std::max(0, content.y - t));
      content.w = static_cast<std::uint8_t>(std::min(255, content.w + rr + l));
      content.h = static_cast<std::uint8_t>(std::min(255, content.h + m + t));
    }
  }
  result = content;
  // Any flag with a non-zero low byte wants just the content rectangle. WIDGET_DRAW was sent with
  // the same flag, but no border or fill is drawn.
  if (flag != 0) return obj_word(&result);
  auto prop = [&](std::uint16_t id) {
    const ObjWord v = lookup(w, id);
    return v == PROP_ABSENT ? 0u : static_cast<std::uint32_t>(v);
  };
  // Bit 16 fixes the outer border, bit 8 the content border and bit 0 the inner one, so that they
  // are not mirrored.
  const std::uint32_t k = prop(PROP_BORDER_FIXED);
  draw_border(r, prop(PROP_BORDER_OUTER), (k & 0x10000) != 0);
  if (!rect_empty(content)) {
    draw_border(content, prop(PROP_BORDER_CONTENT), (k & 0x100) != 0);
    draw_border(inner, prop(PROP_BORDER_INNER), (k & 1) != 0);
  }
  // The bytes run the other way round from PROP_BORDER_FIXED: the lowest is for the paint
  // rectangle, the next for the content and the third for the inner one. Fills come after the
  // borders, so an inverting fill also inverts the border lines inside it.
  const std::uint32_t g = prop(PROP_FILL);
  fill(r, g & 3);
  if (!rect_empty(content)) {
    fill(content, (g >> 8) & 3);
    fill(inner, (g >> 16) & 3);
  }
  result = content;
  return obj_word(&result);
}

// a carries the record's kind, b its id and c its property list, which is kept by pointer and must
// outlive its use by the widget. The array's last-record flag is masked off so that kind can be
// compared with slot keys.
ObjWord w_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(core_widget_class(), self, id, a, b, c);
  CoreWidget* w = self_of(self);
  w->kind = static_cast<std::uint32_t>(a) & ~SCREEN_RECORD_LAST;
  w->id = static_cast<std::uint8_t>(b);
  w->initial = word_ptr<const PropWord>(c);
  w->style = nullptr;
  w->own = nullptr;
  w->container = nullptr;
  w->zero_word = 0;
  w->dirty = 0;
  w->language_set = PROP_LANG_SET_OTHER;
  for (std::uint16_t p : kCached) {
    std::uint8_t bit = 0;
    *cache_of(w, p, &bit) = WIDGET_NOT_CACHED;
  }
  w->local_mask = 0;
  // Sent as a message so that a subclass handler sees it too. It comes last, when all the fields
  // above have their values.
  Object_Send1(self, WIDGET_SET_LANGUAGE, ui_language());
  return obj_word(self);
}

ObjWord w_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  CoreWidget* w = self_of(self);
  // Only the own list is freed; the record and style lists belong to others. w is not touched
  // after the call to the parent class.
  os_mem_free(w->own);
  w->own = nullptr;
  return Object_SendSuper(core_widget_class(), self, id, a, b, c);
}

// Answers whether the class chain declares the id, not whether a value is held: an id found only
// in the record gives 0 here, while w_get_property still answers it.
ObjWord w_has_property(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return declared(self, static_cast<std::uint16_t>(a)) ? 1 : 0;
}
ObjWord w_get_property(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return lookup(self_of(self), static_cast<std::uint16_t>(a));
}
// The table a ends at a key of 0. The first unclaimed slot of the widget's kind receives c, or the
// widget itself when c is 0; if there is none, the byte at b becomes 1. A widget of kind 0 leaves
// both untouched.
ObjWord w_claim_slot(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  CoreWidget* w = self_of(self);
  if (w->kind == 0) return 0;
  struct Slot {
    ObjWord key, widget, claimed;
  };
  for (auto* s = word_ptr<Slot>(a); s && s->key != 0; ++s)
    if (s->key == w->kind && s->claimed == 0) {
      s->widget = c != 0 ? c : obj_word(self);
      s->claimed = 1;
      return 0;
    }
  if (auto* out = word_ptr<std::uint8_t>(b)) *out = 1;
  return 0;
}
// w_paint takes this 0 as empty content, so a class without its own draw handler shows at most the
// outer border and the fill of the paint rectangle.
ObjWord w_draw(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 0; }
// Passes a message on only when a class in the chain handles it, and drops the handler's answer.
// The handler gets a, b and c unchanged, so its first argument is the message number again.
ObjWord w_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  const auto msg = static_cast<std::uint32_t>(a);
  if (ObjHandler h = object_handler(self, msg)) h(self, msg, a, b, c);
  return 0;
}
ObjWord w_set_properties(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  merge(self_of(self), word_ptr<const PropWord>(a));
  return 0;
}
ObjWord w_get_properties(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  return get_properties(self_of(self), a, b);
}
ObjWord w_apply_properties(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord c) {
  merge(self_of(self), word_ptr<const PropWord>(c));
  return 0;
}
ObjWord w_invalidate(Object* self, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  CoreWidget* w = self_of(self);
  widget_mark_repaint(REPAINT_WIDGET_CHANGED);
  w->dirty = static_cast<std::uint8_t>(a);
  // The container gets the same message; one that uses this handler marks itself dirty and passes
  // it further, until a widget has no container.
  if (w->container) Object_Send1(w->container, id, a);
  return 0;
}
ObjWord w_set_property(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  set_one(self_of(self), static_cast<std::uint16_t>(a), b);
  return 0;
}
ObjWord w_report_property(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  CoreWidget* w = self_of(self);
  if (!w->container) return 0;
  // The event lives on this stack frame, so the container must copy what it wants to keep.
  ObjUiInputEvent e{kPropertyReport, w->id, a & 0xFFFF, lookup(w, static_cast<std::uint16_t>(a)), 0};
  Object_Send1(w->container, kPanelInputEvent, obj_word(&e));
  return 0;
}
// Changes only which nested sets later searches enter; cached bytes are not looked up again here.
ObjWord w_set_language(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(self)->language_set = widget_language_set_for(static_cast<std::uint16_t>(a));
  return 0;
}
ObjWord w_set_style(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  CoreWidget* w = self_of(self);
  std::uint32_t zone_set = 0;
  // Without a layout of a known zone set the present style stays. A zone set of 0 is looked up as
  // 255, and bit 31 is masked off the kind.
  if (Object* layout = word_ptr<Object>(c); layout && g_zone_set_of && g_zone_set_of(layout, &zone_set)) {
    if (const PropWord* list = widget_style_find(zone_set == 0 ? 255 : zone_set, static_cast<std::uint32_t>(b) & 0x7FFFFFFF))
      w->style = list;
  }
  if (w->style) {
    for (std::uint16_t p : kCached) {
      std::uint8_t bit = 0;
      std::uint8_t* cache = cache_of(w, p, &bit);
      // With nothing set locally the caches are emptied, and lookup reads the style by itself.
      // Otherwise the style's values are copied into the bytes without a local bit, while local
      // ones keep theirs.
      if (w->local_mask == 0) {
        *cache = WIDGET_NOT_CACHED;
      } else if (!(w->local_mask & bit)) {
        if (const PropWord* hit = list_find(w->style, p, w->language_set))
          *cache = static_cast<std::uint8_t>(entry_value(hit));
      }
    }
  }
  // Both bytes are resolved here, so the fields can be read directly. Each is emptied first,
  // because lookup would otherwise hand back the old cached value.
  for (std::uint16_t p : {PROP_VISIBLE, PROP_ENABLED}) {
    std::uint8_t bit = 0;
    std::uint8_t* cache = cache_of(w, p, &bit);
    if (w->local_mask & bit) continue;
    *cache = WIDGET_NOT_CACHED;
    *cache = static_cast<std::uint8_t>(lookup(w, p));
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// The registry: every property a widget can hold is declared here or by its class.
const PropWord kRegistry[] = {
    63,
    prop_packed(PROP_VISIBLE, 1),    prop_packed(PROP_ENABLED, 1),     prop_packed(PROP_INSET_TOP, 0),
    prop_packed(PROP_INSET_BOTTOM, 0), prop_packed(PROP_INSET_LEFT, 0), prop_packed(PROP_INSET_RIGHT, 0),
    prop_packed(PROP_ALIGN, 0),      prop_packed(PROP_TEXT_ATTR, 0),   prop_packed(0xC003, 255),
    prop_packed(0xC002, 255),        prop_packed(0xC01F, 255),         prop_packed(0xC020, 255),
    prop_packed(0xC021, 0),          prop_packed(0xC022, 0),           prop_wide(PROP_BORDER_FIXED), 0,
    prop_wide(PROP_BORDER_INNER), 0, prop_wide(PROP_BORDER_CONTENT), 0, prop_wide(PROP_BORDER_OUTER), 0,
    prop_wide(PROP_FILL), 0,         prop_packed(0xC035, 1),           prop_packed(0xC036, 180),
    prop_packed(0xC039, 0),          prop_packed(0xC03A, 1),           prop_packed(0xC03B, 0),
    prop_wide(0x3020), 0,            prop_wide(0x3021), 0,             prop_packed(0xC03E, 1),
    prop_packed(0xC03F, 0),          prop_packed(0xC040, 0),           prop_packed(0xC03D, 1),
    prop_packed(0xC043, 0),          prop_packed(0xC044, 1),           prop_wide(0x3022), 0,
    prop_wide(0x3015), 0,            prop_wide(0x3016), 0,             prop_wide(0x3017), 0,
    prop_wide(PROP_COMMON_SET), 0,   prop_packed(0xC041, 0),           prop_wide(PROP_LANG_SET_OTHER), 0,
    prop_wide(PROP_LANG_SET_16), 0,  prop_wide(PROP_LANG_SET_22_23), 0, prop_wide(PROP_LANG_SET_33_34_41), 0,
    prop_wide(PROP_LANG_SET_25), 0,  prop_wide(0x3029), 0,
};

// The entry with a null handler ends the map; object_handler relies on it and not on a count.
constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, w_init},
    {OBJ_DISPOSE, w_dispose},
    {WIDGET_HAS_PROPERTY, w_has_property},
    {WIDGET_GET_PROPERTY, w_get_property},
    {WIDGET_CLAIM_SLOT, w_claim_slot},
    {WIDGET_PAINT_MSG, w_paint},
    {WIDGET_DRAW, w_draw},
    {WIDGET_EVENT, w_event},
    {WIDGET_KEY, Object_Nop},
    {WIDGET_KEY_CHAR, Object_Nop},
    {WIDGET_KEY_INFO, Object_Nop},
    {0x324A, Object_Nop},
    {0x324B, Object_Nop},
    {0x324C, Object_Nop},
    {0x324D, Object_Nop},
    {WIDGET_SET_PROPERTIES, w_set_properties},
    {WIDGET_GET_PROPERTIES, w_get_properties},
    {WIDGET_APPLY_PROPERTIES, w_apply_properties},
    {WIDGET_INVALIDATE, w_invalidate},
    {WIDGET_SET_PROPERTY, w_set_property},
    {WIDGET_REPORT_PROPERTY, w_report_property},
    {WIDGET_FOCUS, Object_Nop},
    {WIDGET_SET_LANGUAGE, w_set_language},
    {WIDGET_SET_STYLE, w_set_style},
    {0, nullptr},
};

}  // namespace

// The count word includes itself and bounds every search. Adding an entry means changing this 63
// and the first word of the list together: a smaller count hides the last entries, a larger one
// reads past the array.
static_assert(sizeof(kRegistry) / sizeof(kRegistry[0]) == 63, "the count word must match");

// 24 is the number of map entries without the closing one.
const WidgetClass CoreWidget_Class = {
    {&CoreWidget_Class.base, &Object_Class, kMap, 24, sizeof(CoreWidget), "CoreWidget"}, kRegistry};

// Calls lookup directly, so a subclass handler for WIDGET_GET_PROPERTY is not asked.
ObjWord widget_property(Object* widget, std::uint16_t id) { return lookup(self_of(widget), id); }

ObjWord widget_property_set_here(Object* widget, std::uint16_t id) {
  CoreWidget* w = self_of(widget);
  // Searches the lists alone; the cached bytes are not consulted.
  for (const PropWord* l : {static_cast<const PropWord*>(w->own), w->style, w->initial})
    if (const PropWord* hit = list_find(l, id, w->language_set)) return entry_value(hit);
  return PROP_ABSENT;
}

std::uint16_t widget_language_set_for(std::uint16_t n) {
  switch (n) {
    case 16: return PROP_LANG_SET_16;
    case 22:
    case 23: return PROP_LANG_SET_22_23;
    case 25: return PROP_LANG_SET_25;
    case 33:
    case 34:
    case 41: return PROP_LANG_SET_33_34_41;
    default: return PROP_LANG_SET_OTHER;
  }
}

// An object's own class counts as a match, and a null object gives false.
bool object_is_kind_of(const Object* object, const ClassDescriptor* cls) {
  for (const ClassDescriptor* c = object ? object_class(object) : nullptr; c; c = c->parent)
    if (c == cls) return true;
  return false;
}

// The nearest class wins, and only the low 16 bits of the ids are compared. A class with a null
// map is passed over, but the object must not be null.
ObjHandler object_handler(const Object* object, std::uint32_t id) {
  const auto key = static_cast<std::uint16_t>(id);
  for (const ClassDescriptor* c = object_class(object); c; c = c->parent)
    for (const MessageMapEntry* e = c->map; e && e->handler; ++e)
      if (static_cast<std::uint16_t>(e->id) == key) return e->handler;
  return nullptr;
}

void widget_zone_set_source_set(bool (*zone_set_of)(Object*, std::uint32_t*)) { g_zone_set_of = zone_set_of; }

// Bits are only added here, so marks made earlier are kept.
void widget_mark_repaint(std::uint8_t bits) {
  if (g_message_parser) g_message_parser->repaint |= bits;
}
