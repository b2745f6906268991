// The natives of Graphics, Font, StringLayout and the handset's DirectGraphicsImp.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "java/gfx/java_gfx.h"
#include "java/vm/native_api.h"
#include "mmi/framework/text/bidi.h"

namespace {

using jvm::Ref;

// Natives here pop their arguments last first, then the receiver. The drawing ones turn the
// Graphics into a JavaPen (target bitmap, clip, colour), add its translation and pass on to the
// java_* drawing functions. Font natives measure with the record that java_font_choose picks for a
// style and size, as text drawing does. g_screen is shared by these calls: it is the target of a
// Graphics that has no destination image, so such drawing does nothing until java_gfx_screen_set
// has been given a bitmap.
GfxBitmap* g_screen = nullptr;

// Falls back to the screen only when there is no destination image. An image without data gives
// null, so drawing meant for it does not land on the screen.
GfxBitmap* target_of(Ref g) {
  Ref dest = jvm::native_field_ref(g, "destination");
  if (!dest) return g_screen;
  Ref data = jvm::native_field_ref(dest, "data");
  if (!data) return nullptr;
  const std::int32_t n = jvm::native_array_length(data);
  // A negative length would become a huge size_t, so it is passed as 0, which java_gfx_bitmap_in
  // rejects as smaller than a header.
  return java_gfx_bitmap_in(static_cast<std::uint8_t*>(jvm::native_array_data(data)), n > 0 ? std::size_t(n) : 0);
}

// The pen of a Graphics: its target, clip and colour; false when there is nothing to draw on.
bool pen_of(Ref g, JavaPen* pen, bool* clipped = nullptr) {
  GfxBitmap* target = target_of(g);
  if (target == nullptr) return false;
  *pen = java_pen(target, jvm::native_field_int(g, "pixel") ? 1 : 0, jvm::native_field_int(g, "style") == 1);
  const bool has_clip = jvm::native_field_int(g, "clipped") != 0;
  if (clipped) *clipped = has_clip;
  if (has_clip) {
    Ref clip = jvm::native_field_ref(g, "clip");
    // The clip array is x, y, width, height as 16-bit values. When it is missing or too short the
    // pen keeps the whole target, though *clipped still reports true.
    if (clip && jvm::native_array_length(clip) >= 4) {
      const auto* c = static_cast<const std::int16_t*>(jvm::native_array_data(clip));
      // Intersecting with the corners from java_pen keeps the clip inside the target, as JavaPen
      // requires. The corners are inclusive, hence the -1: x 10 with width 5 gives columns 10 to
      // 14. A width of 0 gives cx1 below cx0, an empty clip.
      pen->cx0 = std::max<int>(pen->cx0, c[0]);
      pen->cy0 = std::max<int>(pen->cy0, c[1]);
      pen->cx1 = std::min<int>(pen->cx1, c[0] + c[2] - 1);
      pen->cy1 = std::min<int>(pen->cy1, c[1] + c[3] - 1);
    }
  }
  return true;
}

struct Translated {
  std::int32_t tx, ty;
};
Translated trans(Ref g) { return {jvm::native_field_int(g, "transX"), jvm::native_field_int(g, "transY")}; }

// Coordinates are int; a translated value is kept in int by saturating (far is far anyway).
int add(std::int32_t a, std::int32_t b) {
  // The sum is formed in 64 bits because two ints can overflow: 2000000000 + 2000000000 becomes
  // 1073741823. Clamping to half the int range also means the difference of two results still fits
  // in an int.
  const std::int64_t s = std::int64_t{a} + b;
  return static_cast<int>(std::clamp<std::int64_t>(s, INT32_MIN / 2, INT32_MAX / 2));
}

// Only the gray level decides the pixel: 127 gives 0 and 128 gives 1, which is white. The other
// two arguments are popped just to leave the operand stack balanced.
void Graphics_getPixel() {
  jvm::native_pop_int();  // isGray
  const std::int32_t gray = jvm::native_pop_int();
  jvm::native_pop_int();  // rgb
  jvm::native_pop_ref();
  jvm::native_push_int(gray >= 128 ? 1 : 0);
}

void Graphics_init() { jvm::native_pop_ref(); }

// Shared body for calls that take a position and a size. Only a and b are translated, since c and
// d are lengths. With no target the call returns quietly, after its arguments are already off the
// stack.
template <void (*Draw)(const JavaPen&, int, int, int, int)>
void four() {
  // Declarators in one declaration are evaluated left to right, so this order is the pop order.
  // Reordering them would swap arguments.
  const std::int32_t d = jvm::native_pop_int(), c = jvm::native_pop_int(), b = jvm::native_pop_int(),
                     a = jvm::native_pop_int();
  Ref g = jvm::native_pop_ref();
  JavaPen pen{};
  if (!pen_of(g, &pen)) return;
  const Translated t = trans(g);
  Draw(pen, add(a, t.tx), add(b, t.ty), c, d);
}
void line_abs(const JavaPen& pen, int x0, int y0, int x1, int y1) { java_draw_line(pen, x0, y0, x1, y1); }
// Does not use four() because its last two arguments are a second point, which needs the
// translation as well.
void Graphics_drawLine() {
  const std::int32_t y2 = jvm::native_pop_int(), x2 = jvm::native_pop_int(), y1 = jvm::native_pop_int(),
                     x1 = jvm::native_pop_int();
  Ref g = jvm::native_pop_ref();
  JavaPen pen{};
  if (!pen_of(g, &pen)) return;
  const Translated t = trans(g);
  line_abs(pen, add(x1, t.tx), add(y1, t.ty), add(x2, t.tx), add(y2, t.ty));
}

// As four(), with two more values passed on untouched: the corner arc sizes of a round rectangle,
// or the start and sweep angles of an arc.
template <void (*Draw)(const JavaPen&, int, int, int, int, int, int)>
void six() {
  const std::int32_t f = jvm::native_pop_int(), e = jvm::native_pop_int(), d = jvm::native_pop_int(),
                     c = jvm::native_pop_int(), b = jvm::native_pop_int(), a = jvm::native_pop_int();
  Ref g = jvm::native_pop_ref();
  JavaPen pen{};
  if (!pen_of(g, &pen)) return;
  const Translated t = trans(g);
  Draw(pen, add(a, t.tx), add(b, t.ty), c, d, e, f);
}

// Copies the whole string, then returns the requested part: "HELLO" with offset 1 and length 3
// gives "ELL". The range is not checked here, so callers must have done so, otherwise the
// iterators run past the buffer.
std::vector<std::uint16_t> chars_of(Ref s, std::int32_t offset, std::int32_t length) {
  std::vector<std::uint16_t> all(static_cast<std::size_t>(std::max(0, jvm::native_string_length(s))));
  if (!all.empty()) jvm::native_string_chars(s, all.data(), static_cast<std::int32_t>(all.size()));
  return {all.begin() + offset, all.begin() + offset + length};
}

// Without a current font, style 0 and size 0 are used, which is the plain JAVA_SIZE_MEDIUM font.
const FontRecord* font_of_graphics(Ref g) {
  Ref f = jvm::native_field_ref(g, "currentFont");
  return java_font_choose(f ? jvm::native_field_int(f, "style") : 0, f ? jvm::native_field_int(f, "size") : 0);
}

void text(Ref g, const std::vector<std::uint16_t>& t, std::int32_t x, std::int32_t y, std::int32_t anchor) {
  // Checked before the target is looked up, so a bad anchor raises even when there is nothing to
  // draw on. JAVA_VCENTER is refused for text.
  if (!java_anchor_valid(anchor, JAVA_VCENTER)) return jvm::native_raise("java/lang/IllegalArgumentException", "");
  JavaPen pen{};
  bool clipped = false;
  if (!pen_of(g, &pen, &clipped)) return;
  const Translated tr = trans(g);
  java_text_draw(pen, clipped, font_of_graphics(g), t.data(), t.size(), add(x, tr.tx), add(y, tr.ty), anchor);
}

// The order of the tests matters: once offset is known to be within 0 to size, size - offset
// cannot overflow, while offset + length could. With offset 3 and size 5, a length of INT32_MAX is
// compared with 2 and refused.
bool range_bad(std::int32_t offset, std::int32_t length, std::int32_t size) {
  return offset < 0 || length < 0 || offset > size || length > size - offset;
}

void Graphics_drawString() {
  const std::int32_t anchor = jvm::native_pop_int(), y = jvm::native_pop_int(), x = jvm::native_pop_int();
  Ref s = jvm::native_pop_ref();
  Ref g = jvm::native_pop_ref();
  // The null test comes after both pops, so the stack is balanced when the exception is raised.
  if (!s) return jvm::native_raise("java/lang/NullPointerException", "");
  text(g, chars_of(s, 0, jvm::native_string_length(s)), x, y, anchor);
}

void Graphics_drawSubstring() {
  const std::int32_t anchor = jvm::native_pop_int(), y = jvm::native_pop_int(), x = jvm::native_pop_int();
  const std::int32_t length = jvm::native_pop_int(), offset = jvm::native_pop_int();
  Ref s = jvm::native_pop_ref();
  Ref g = jvm::native_pop_ref();
  if (!s) return jvm::native_raise("java/lang/NullPointerException", "");
  const std::int32_t n = jvm::native_string_length(s);
  // Stricter than range_bad alone: an offset equal to the length is refused even for zero
  // characters. For a five-character string, offset 5 with length 0 raises here, while
  // Font_substringWidth returns 0 for it.
  if (offset < 0 || offset >= n || range_bad(offset, length, n))
    return jvm::native_raise("java/lang/StringIndexOutOfBoundsException", "");
  text(g, chars_of(s, offset, length), x, y, anchor);
}

void Graphics_drawChar() {
  const std::int32_t anchor = jvm::native_pop_int(), y = jvm::native_pop_int(), x = jvm::native_pop_int();
  const auto c = static_cast<std::uint16_t>(jvm::native_pop_int());
  Ref g = jvm::native_pop_ref();
  text(g, {c}, x, y, anchor);
}

void Graphics_drawChars() {
  const std::int32_t anchor = jvm::native_pop_int(), y = jvm::native_pop_int(), x = jvm::native_pop_int();
  const std::int32_t length = jvm::native_pop_int(), offset = jvm::native_pop_int();
  Ref a = jvm::native_pop_ref();
  Ref g = jvm::native_pop_ref();
  if (!a) return jvm::native_raise("java/lang/NullPointerException", "");
  const std::int32_t n = jvm::native_array_length(a);
  // The same strict rule as in Graphics_drawSubstring, so an empty array raises for every offset.
  if (offset < 0 || offset >= n || range_bad(offset, length, n))
    return jvm::native_raise("java/lang/ArrayIndexOutOfBoundsException", "");
  const auto* d = static_cast<const std::uint16_t*>(jvm::native_array_data(a));
  // The two pointers select the range constructor of the vector, so the characters are copied
  // before text() starts.
  text(g, {d + offset, d + offset + length}, x, y, anchor);
}

// ---- Font ----
const FontRecord* font_of(Ref f) {
  return java_font_choose(jvm::native_field_int(f, "style"), jvm::native_field_int(f, "size"));
}
std::int32_t width_in_order(Ref f, std::vector<std::uint16_t> t) {
  return java_text_width(font_of(f), t.data(), t.size());
}

void Font_init() {
  const std::int32_t size = jvm::native_pop_int(), style = jvm::native_pop_int(), face = jvm::native_pop_int();
  Ref f = jvm::native_pop_ref();
  int ascent = 0, descent = 0, leading = 0;
  // The metrics come from the popped arguments, not from fields of the Font. An ascent of 10,
  // descent of 3 and leading of 2 store baseline 10 and height 15.
  java_font_metrics(face, style, size, &ascent, &descent, &leading);
  jvm::native_set_field_int(f, "baseline", ascent);
  jvm::native_set_field_int(f, "height", ascent + descent + leading);
}

void Font_charWidth() {
  const auto c = static_cast<std::uint16_t>(jvm::native_pop_int());
  Ref f = jvm::native_pop_ref();
  jvm::native_push_int(width_in_order(f, {c}));
}

void Font_charsWidth() {
  const std::int32_t length = jvm::native_pop_int(), offset = jvm::native_pop_int();
  Ref a = jvm::native_pop_ref();
  Ref f = jvm::native_pop_ref();
  if (!a) return jvm::native_raise("java/lang/NullPointerException", "");
  // An offset equal to the array length passes here when length is 0, and the result is then 0
  // without a font lookup.
  if (range_bad(offset, length, jvm::native_array_length(a)))
    return jvm::native_raise("java/lang/ArrayIndexOutOfBoundsException", "");
  const auto* d = static_cast<const std::uint16_t*>(jvm::native_array_data(a));
  jvm::native_push_int(length == 0 ? 0 : width_in_order(f, {d + offset, d + offset + length}));
}

void Font_stringWidth() {
  Ref s = jvm::native_pop_ref();
  Ref f = jvm::native_pop_ref();
  if (!s) return jvm::native_raise("java/lang/NullPointerException", "");
  jvm::native_push_int(width_in_order(f, chars_of(s, 0, jvm::native_string_length(s))));
}

void Font_substringWidth() {
  const std::int32_t length = jvm::native_pop_int(), offset = jvm::native_pop_int();
  Ref s = jvm::native_pop_ref();
  Ref f = jvm::native_pop_ref();
  if (!s) return jvm::native_raise("java/lang/NullPointerException", "");
  if (range_bad(offset, length, jvm::native_string_length(s)))
    return jvm::native_raise("java/lang/StringIndexOutOfBoundsException", "");
  jvm::native_push_int(length == 0 ? 0 : width_in_order(f, chars_of(s, offset, length)));
}

// A null string is treated as an empty one instead of raising.
void StringLayout_isLtr() {
  Ref s = jvm::native_pop_ref();
  std::vector<std::uint16_t> t = s ? chars_of(s, 0, jvm::native_string_length(s)) : std::vector<std::uint16_t>{};
  // bidi_text_direction is given no length, so the text needs this terminating zero.
  t.push_back(0);
  jvm::native_push_int(bidi_text_direction(t.data(), BIDI_LTR, 1) != BIDI_RTL ? 1 : 0);
}

// ---- com/orvel/mid/ui/DirectGraphicsImp ----
Ref graphics_of(Ref dg) { return jvm::native_field_ref(dg, "graphics"); }

// The alpha is read from the target bitmap, not from the Graphics object, so two Graphics on the
// same bitmap see the same value. Without a Graphics or a target the answer is 0.
void DG_getAlpha() {
  Ref dg = jvm::native_pop_ref();
  JavaPen pen{};
  Ref g = graphics_of(dg);
  jvm::native_push_int(g && pen_of(g, &pen) ? pen.target->mask_mark & 0xFF : 0);
}

void DG_setAlpha() {
  const std::int32_t alpha = jvm::native_pop_int();
  Ref dg = jvm::native_pop_ref();
  JavaPen pen{};
  Ref g = graphics_of(dg);
  // Only the low byte is kept: 0x1FF is stored as 0xFF. The value stays on the bitmap for later
  // drawing, until it is set again.
  if (g && pen_of(g, &pen)) pen.target->mask_mark = static_cast<std::uint16_t>(alpha & 0xFF);
}

// The colour is white when the mean of its components is above 127.
int pixel_of_argb(std::int32_t argb) {
  // The alpha byte plays no part. The division truncates, so a component sum of 383 gives 127 and
  // black, and 384 gives 128 and white. Pure red has a mean of 85 and becomes black.
  const int r = (argb >> 16) & 0xFF, gr = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return (r + gr + b) / 3 > 127 ? 1 : 0;
}

// Reads the points of a polygon call; false with the exception pending.
bool points(Ref xa, std::int32_t xo, Ref ya, std::int32_t yo, std::int32_t n, Ref g, std::vector<std::int32_t>* xs,
            std::vector<std::int32_t>* ys) {
  // Must come before the range test, which reads the lengths of both arrays.
  if (!xa || !ya) {
    jvm::native_raise("java/lang/NullPointerException", "");
    return false;
  }
  // Compared without forming offset + count, so a huge count cannot wrap.
  if (n < 0 || xo < 0 || yo < 0 || xo > jvm::native_array_length(xa) || n > jvm::native_array_length(xa) - xo ||
      yo > jvm::native_array_length(ya) || n > jvm::native_array_length(ya) - yo) {
    jvm::native_raise("java/lang/ArrayIndexOutOfBoundsException", "");
    return false;
  }
  // g must not be null here; DG_polygon checks it first. The remainder keeps the sign of the
  // translation: 4194305 becomes 1 and -4194305 becomes -1.
  const Translated t = trans(g);
  // The translation is taken modulo 2^22, as the fixed-point form holds.
  const std::int32_t tx = t.tx % (1 << 22), ty = t.ty % (1 << 22);
  const auto* x = static_cast<const std::int32_t*>(jvm::native_array_data(xa));
  const auto* y = static_cast<const std::int32_t*>(jvm::native_array_data(ya));
  xs->resize(static_cast<std::size_t>(n));
  ys->resize(static_cast<std::size_t>(n));
  // Point i pairs x[xo + i] with y[yo + i], each array having its own offset. A count of 0
  // succeeds with both vectors empty.
  for (std::int32_t i = 0; i < n; ++i) {
    (*xs)[std::size_t(i)] = add(x[xo + i], tx);
    (*ys)[std::size_t(i)] = add(y[yo + i], ty);
  }
  return true;
}

// Fill chooses between the two natives at compile time. Arrays are read before the target is
// looked up, so bad arguments raise even when there is nothing to draw on.
template <bool Fill>
void DG_polygon() {
  const std::int32_t argb = jvm::native_pop_int(), n = jvm::native_pop_int(), yo = jvm::native_pop_int();
  Ref ya = jvm::native_pop_ref();
  const std::int32_t xo = jvm::native_pop_int();
  Ref xa = jvm::native_pop_ref();
  Ref dg = jvm::native_pop_ref();
  Ref g = graphics_of(dg);
  if (!g) return jvm::native_raise("java/lang/NullPointerException", "");
  std::vector<std::int32_t> xs, ys;
  if (!points(xa, xo, ya, yo, n, g, &xs, &ys)) return;
  JavaPen pen{};
  if (!pen_of(g, &pen)) return;
  // The alpha of this call goes into the bitmap's mask_mark only while it draws. It is put back at
  // the end so that getAlphaComponent and later drawing see the earlier value.
  const std::uint16_t saved = pen.target->mask_mark;
  // The mask removes the sign extension of the shift: 0x80FF0000 gives 0x80.
  pen.target->mask_mark = static_cast<std::uint16_t>((argb >> 24) & 0xFF);
  if (Fill) {
    pen.pixel = pixel_of_argb(argb);
    java_fill_polygon(pen, xs.data(), ys.data(), n);
  } else if (n >= 2) {
    // The outline is solid and uses pixel 0 whatever the colour in argb or the style of the
    // Graphics; only the alpha of argb is used.
    pen.pixel = 0;
    pen.dotted = false;
    // The closing edge comes first, then the loop joins neighbours. Four points give 0-3, 0-1, 1-2
    // and 2-3. A single point never gets here.
    java_draw_line(pen, xs[0], ys[0], xs[std::size_t(n) - 1], ys[std::size_t(n) - 1]);
    for (std::size_t i = 0; i + 1 < std::size_t(n); ++i) java_draw_line(pen, xs[i], ys[i], xs[i + 1], ys[i + 1]);
  }
  pen.target->mask_mark = saved;
}

template <bool Fill>
void DG_triangle() {
  const std::int32_t argb = jvm::native_pop_int();
  std::int32_t v[6];
  // Filling from the back restores the argument order, so even indexes are x values and odd ones
  // are y values.
  for (int i = 5; i >= 0; --i) v[i] = jvm::native_pop_int();
  Ref dg = jvm::native_pop_ref();
  Ref g = graphics_of(dg);
  if (!g) return jvm::native_raise("java/lang/NullPointerException", "");
  JavaPen pen{};
  if (!pen_of(g, &pen)) return;
  const Translated t = trans(g);
  // The full translation is added, saturating in add(), without the modulo that points() applies.
  std::int32_t xs[3] = {add(v[0], t.tx), add(v[2], t.tx), add(v[4], t.tx)};
  std::int32_t ys[3] = {add(v[1], t.ty), add(v[3], t.ty), add(v[5], t.ty)};
  if (Fill) {
    const std::uint16_t saved = pen.target->mask_mark;
    pen.target->mask_mark = static_cast<std::uint16_t>((argb >> 24) & 0xFF);
    pen.pixel = pixel_of_argb(argb);
    java_fill_polygon(pen, xs, ys, 3);
    pen.target->mask_mark = saved;
  } else {
    pen.pixel = 0;
    pen.dotted = false;
    // The modulo closes the figure: edges 0-1, 1-2 and 2-0. mask_mark is not touched on this path,
    // so the alpha already on the bitmap stays in force.
    for (int i = 0; i < 3; ++i) java_draw_line(pen, xs[i], ys[i], xs[(i + 1) % 3], ys[(i + 1) % 3]);
  }
}

constexpr const char* kG = "javax/microedition/lcdui/Graphics";
constexpr const char* kF = "javax/microedition/lcdui/Font";
constexpr const char* kDG = "com/orvel/mid/ui/DirectGraphicsImp";

// Each descriptor has to agree with the pops of its function, read backwards: "(IIII)V" means four
// int pops and then the receiver. A mismatch would leave the stack unbalanced or mix up arguments.
// StringLayout_isLtr pops no receiver, only the string.
const jvm::NativeEntry kNatives[] = {
    {kG, "getPixel", "(IIZ)I", Graphics_getPixel},
    {kG, "init", "()V", Graphics_init},
    {kG, "drawLine", "(IIII)V", Graphics_drawLine},
    {kG, "drawRect", "(IIII)V", four<java_draw_rect>},
    {kG, "fillRect", "(IIII)V", four<java_fill_rect>},
    {kG, "drawRoundRect", "(IIIIII)V", six<java_draw_round_rect>},
    {kG, "fillRoundRect", "(IIIIII)V", six<java_fill_round_rect>},
    {kG, "drawArc", "(IIIIII)V", six<java_draw_arc>},
    {kG, "fillArc", "(IIIIII)V", six<java_fill_arc>},
    {kG, "drawString", "(Ljava/lang/String;III)V", Graphics_drawString},
    {kG, "drawSubstring", "(Ljava/lang/String;IIIII)V", Graphics_drawSubstring},
    {kG, "drawChar", "(CIII)V", Graphics_drawChar},
    {kG, "drawChars", "([CIIIII)V", Graphics_drawChars},
    {kF, "init", "(III)V", Font_init},
    {kF, "charWidth", "(C)I", Font_charWidth},
    {kF, "charsWidth", "([CII)I", Font_charsWidth},
    {kF, "stringWidth", "(Ljava/lang/String;)I", Font_stringWidth},
    {kF, "substringWidth", "(Ljava/lang/String;II)I", Font_substringWidth},
    {"javax/microedition/lcdui/StringLayout", "nativeIsLeftToRightString", "(Ljava/lang/String;)Z", StringLayout_isLtr},
    {kDG, "getAlphaComponent", "()I", DG_getAlpha},
    {kDG, "setAlphaComponent", "(I)V", DG_setAlpha},
    {kDG, "fillPolygon", "([II[IIII)V", DG_polygon<true>},
    {kDG, "drawPolygon", "([II[IIII)V", DG_polygon<false>},
    {kDG, "fillTriangle", "(IIIIIII)V", DG_triangle<true>},
    {kDG, "drawTriangle", "(IIIIIII)V", DG_triangle<false>},
};

}  // namespace

// Keeps the bare pointer and takes no ownership, so the bitmap must outlive its use here or be
// replaced first. Passing null turns off drawing for a Graphics without a destination.
void java_gfx_screen_set(GfxBitmap* screen) { g_screen = screen; }
GfxBitmap* java_gfx_screen() { return g_screen; }

// Returns a view into the array, not a copy: drawing through it changes the image's bytes, and the
// pointer is good only as long as they are. Every header field used for addressing is checked
// against the real size first.
GfxBitmap* java_gfx_bitmap_in(std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size < sizeof(GfxBitmap)) return nullptr;
  auto* b = reinterpret_cast<GfxBitmap*>(bytes);
  // The side limits come before the size arithmetic below, which relies on them. height8 must be
  // the height rounded up to a multiple of 8, so 65 rows need 72.
  const int w = b->width, h = b->height;
  if (w < 1 || w > GFX_MAX_SIDE || h < 1 || h > GFX_MAX_SIDE || b->row_bytes != w || b->height8 != (h + 7) / 8 * 8)
    return nullptr;
  const std::uint16_t flags = static_cast<std::uint16_t>((b->second_offset ? GFX_BITMAP_SECOND : 0) |
                                                         (b->mask_offset ? GFX_BITMAP_MASK : 0));
  // One byte holds eight rows of a column, so a 96 x 65 plane takes 96 * 9 = 864 bytes. Planes
  // must follow each other without gaps: a second plane at 864, and the mask at 1728 after it or
  // at 864 when there is no second plane.
  const std::size_t plane = std::size_t(w) * (b->height8 / 8);
  if ((b->second_offset != 0 && b->second_offset != plane) ||
      (b->mask_offset != 0 && b->mask_offset != plane * (b->second_offset ? 2 : 1)))
    return nullptr;
  // The subtraction cannot wrap, because the first test ensured that size covers the header.
  if (gfx_bitmap_size(w, h, flags) > size - sizeof(GfxBitmap)) return nullptr;
  return b;
}

void java_gfx_natives_register() {
  // Makes repeated calls harmless: only the first one registers the table. The flag has no
  // locking, so calls belong on one task.
  static bool done = false;
  if (done) return;
  done = true;
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}
