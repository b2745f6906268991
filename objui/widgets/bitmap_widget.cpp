/*
 * Paints one picture inside the rectangle that comes with WIDGET_DRAW and answers with the
 * rectangle it covered. The image comes from the descriptor property, else from the record
 * property, else from the built-in picture number. Built-in pictures are looked up through one
 * picture index shared by the bitmap widgets, which picks a bitmap by UI language. Placement,
 * clearing and inversion are read from properties at the draw, so the class adds no fields of its
 * own.
 */
#include "objui/widgets/bitmap_widget.h"

#include <algorithm>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/task/ui_words.h"

namespace {

PictureIndex g_index;

ObjWord prop(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? 0 : v;
}

const GfxImage* resource(std::uint16_t n) {
  return g_index.bitmap_resource_get ? g_index.bitmap_resource_get(n) : ui_image_get(n);
}

// Takes the first bitmap in the run whose language class fits, so the order of the run matters. An
// empty run, or one without a fit, falls back to bitmap 0.
const GfxImage* built_in(std::uint16_t picture) {
  if (!g_index.run) return resource(picture);
  std::size_t count = 0;
  const PictureBitmap* run = g_index.run(picture, &count);
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  for (std::size_t i = 0; run && i < count; ++i)
    if (language_class_fits(run[i].language_class, language)) return resource(run[i].bitmap);
  return resource(0);
}

// Unpacks the screen record into the kind, id and property list that the superclass gets; a null
// record gives zeros.
ObjWord b_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(&BitmapWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                          obj_word(r ? r->properties : nullptr));
}

// An image record: its property list goes to the widget, the bits follow the list.
ObjWord b_use_image(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  const auto* list = word_ptr<const PropWord>(b);
  auto* out = word_ptr<GfxImage>(c);
  if (!list || !out) return 0;
  // Applied before the size is read back, so width and height are those of the record. Its other
  // properties land on the widget too.
  Object_Send1(self, WIDGET_SET_PROPERTIES, b);
  const ObjWord w = widget_property(self, 0xC003), h = widget_property(self, 0xC002);
  *out = {reinterpret_cast<const std::uint8_t*>(list + prop_count(list)), nullptr,
          static_cast<std::uint8_t>(w == PROP_ABSENT ? 0 : w), static_cast<std::uint8_t>(h == PROP_ABSENT ? 0 : h)};
  return 0;
}

// Centring halves room and size separately: room 21 and size 8 give 10 - 4 = 6. An image larger
// than the room gets a place before the origin, room 8 and size 20 giving -6, and b_draw crops it.
int place(ObjWord mode, int origin, int room, int size, ObjWord offset) {
  switch (mode) {
    case 1: return origin;
    case 2: return origin + room - size;
    case 3: return origin + room / 2 - size / 2;
    default: return origin + static_cast<int>(offset);
  }
}

ObjWord b_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Static because its address is the answer. The next draw of a bitmap widget overwrites it, so a
  // caller must use it before then.
  static ByteRect drawn;
  const auto* rp = word_ptr<const ByteRect>(a);
  if (!rp || prop(self, PROP_VISIBLE) == 0) return obj_word(&kEmptyRect);
  const ByteRect R = *rp;
  GfxImage from_record{};
  const GfxImage* image = word_ptr<const GfxImage>(prop(self, PROP_IMAGE_DESCRIPTOR));
  if (!image && prop(self, PROP_IMAGE_RECORD)) {
    // Comes before the placement is read below, so placement properties in the record already
    // count for this draw.
    Object_Send(self, BITMAP_USE_IMAGE, 0, prop(self, PROP_IMAGE_RECORD), obj_word(&from_record));
    image = &from_record;
  }
  if (!image) image = built_in(static_cast<std::uint16_t>(prop(self, PROP_PICTURE)));
  if (!image) return obj_word(&kEmptyRect);
  ObjWord px = prop(self, PROP_PLACE_X), py = prop(self, PROP_PLACE_Y);
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  // 3 - px swaps left and right for these two languages; centred and offset placements stay as
  // they are.
  if ((language == 16 || language == 25) && (px == 1 || px == 2)) px = 3 - px;
  const int x = place(px, R.x, R.w, image->width, prop(self, PROP_OFFSET_X));
  const int y = place(py, R.y, R.h, image->height, prop(self, PROP_OFFSET_Y));
  // The part of the image inside R.
  const int x0 = std::max<int>(x, R.x), y0 = std::max<int>(y, R.y);
  // With R.x 10, R.w 20 and a centred image 30 wide, x is 5, x0 is 10 and x1 is 30. So 20 columns
  // are drawn, starting at column 5 of the image.
  const int x1 = std::min<int>(x + image->width, R.x + R.w), y1 = std::min<int>(y + image->height, R.y + R.h);
  const bool clear_all = prop(self, PROP_CLEAR_ALL) != 0;
  const bool inverse = prop(self, PROP_INVERSE) != 0;
  if (clear_all) scr_guard_rect_fill(R.x, R.y, R.w, R.h, inverse ? GFX_OP_SET : GFX_OP_CLEAR);
  drawn = kEmptyRect;
  // False when the image lies wholly outside R or has no size; the answer is then empty unless the
  // whole rectangle was filled.
  if (x1 > x0 && y1 > y0) {
    const auto w = static_cast<std::uint8_t>(x1 - x0), h = static_cast<std::uint8_t>(y1 - y0);
    // Without PROP_CLEAR_ALL, just the area under the visible part is cleared, and the rest of R
    // keeps its pixels.
    if (!clear_all) scr_guard_rect_fill(static_cast<std::uint8_t>(x0), static_cast<std::uint8_t>(y0), w, h, GFX_OP_CLEAR);
    std::uint8_t op = GFX_OP_SET;
    if (inverse) op |= GFX_OP_INVERSE;
    if (prop(self, PROP_SECOND_PLANE)) op |= GFX_OP_BLINK;
    ImagePlacement p{image, static_cast<std::uint8_t>(x0), static_cast<std::uint8_t>(y0),
                     static_cast<std::uint8_t>(x0 - x), static_cast<std::uint8_t>(y0 - y), w, h, op};
    scr_guard_image_draw(&p);
    drawn = {p.x, p.y, w, h};
  }
  // After a full fill the whole rectangle has changed, even where the image doesn't reach.
  return clear_all ? obj_word(rp) : obj_word(&drawn);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, b_init}, {WIDGET_DRAW, b_draw}, {BITMAP_USE_IMAGE, b_use_image}, {0, nullptr}};
// The 18 is the count word itself, 4 words for the two wide properties and 13 packed ones. The
// default placement is centred both ways.
const PropWord kDefaults[] = {
    18,
    prop_packed(PROP_PICTURE, 0),   prop_wide(PROP_IMAGE_RECORD), 0, prop_wide(PROP_IMAGE_DESCRIPTOR), 0,
    prop_packed(PROP_PLACE_X, 3),   prop_packed(PROP_PLACE_Y, 3),  prop_packed(PROP_OFFSET_X, 0),
    prop_packed(PROP_OFFSET_Y, 0),  prop_packed(0xC029, 100),      prop_packed(0xC02A, 0),
    prop_packed(PROP_INVERSE, 0),   prop_packed(PROP_SECOND_PLANE, 0), prop_packed(PROP_CLEAR_ALL, 0),
    prop_packed(0xC002, 0),         prop_packed(0xC003, 0),        prop_packed(0xC004, 0),
};

}  // namespace

static_assert(sizeof(kDefaults) / sizeof(kDefaults[0]) == 18, "the count word must match");

// The 3 leaves out the map's closing entry.
const WidgetClass BitmapWidget_Class = {
    {&BitmapWidget_Class.base, &CoreWidget_Class.base, kMap, 3, sizeof(CoreWidget), "BitmapWidget"}, kDefaults};

// Keeps a copy, so the caller's struct may go, but the functions it points to must stay valid. A
// default PictureIndex brings back the plain UI images.
void objui_picture_index_set(const PictureIndex& index) { g_index = index; }

// Classes overlap: language 22 fits 2, 86 and 255, while 33 fits 86 but not 2. The callers take
// the first fit, so narrower classes belong first in their lists. An unlisted class, 0 included,
// fits no language.
bool language_class_fits(std::uint16_t c, std::uint16_t language) {
  switch (c) {
    case 255: return true;
    case 2: return language == 22 || language == 23;
    case 86:
    case 214:
      return (language >= 16 && language <= 18) || language == 22 || language == 23 || language == 25 ||
             language == 33 || language == 34 || (language >= 39 && language <= 41);
    default: return false;
  }
}
