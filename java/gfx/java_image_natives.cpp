// The natives of MutableImage, ImmutableImage, the image draws of Graphics and the pixel
// transfers of the handset's DirectGraphicsImp and DirectUtils.
#include <algorithm>
#include <cstdint>

#include "java/gfx/java_gfx.h"
#include "java/gfx/java_image.h"
#include "java/gfx/png/png_decode.h"
#include "java/vm/native_api.h"

namespace {

using jvm::Ref;

constexpr const char* kIllegalArgument = "java/lang/IllegalArgumentException";
constexpr const char* kNullPointer = "java/lang/NullPointerException";
constexpr const char* kIndex = "java/lang/ArrayIndexOutOfBoundsException";
constexpr const char* kIllegalSize = "Illegal image size";
// An image whose data array does not hold a sound bitmap (it never should).
constexpr const char* kDamaged = "Damaged image";

// The result points into the Java array, so it is good only while that array is alive. A missing
// array, or a header that does not fit its length, gives null.
GfxBitmap* bitmap_of_data(Ref data) {
  if (!data) return nullptr;
  const std::int32_t n = jvm::native_array_length(data);
  return java_image_bitmap_in(static_cast<std::uint8_t*>(jvm::native_array_data(data)), n > 0 ? std::size_t(n) : 0);
}

// The image is not tested for null here; the natives below do that before they call.
GfxBitmap* bitmap_of_image(Ref image) { return bitmap_of_data(jvm::native_field_ref(image, "data")); }

// Images collected: their data arrays hold nothing outside the heap, so the clean-up only counts.
std::uint32_t g_images_collected = 0;
void data_collected(Ref, void*) { ++g_images_collected; }

// The allocator of a Java image: the data array goes into the owner's data field.
struct JavaOwner {
  // A plain copy of the native's self and not a root. Each native that builds one roots its self
  // first, which keeps the image alive through the allocation.
  Ref image;
};
std::uint8_t* allocate_data(void* owner, int width, int height, std::size_t bytes) {
  const Ref image = static_cast<JavaOwner*>(owner)->image;
  // The sink's request to release: clearing the field lets go of the array, and the null result is
  // not an error.
  if (width == -1 && height == -1) {
    jvm::native_set_field_ref(image, "data", 0);
    return nullptr;
  }
  std::uint8_t* data = nullptr;
  const Ref array = jvm::native_new_block(std::int32_t(bytes), &data);
  if (!array) return nullptr;  // OutOfMemoryError is pending
  // Stored in the rooted image at once, so the array is reachable before the next call into the
  // VM.
  jvm::native_set_field_ref(image, "data", array);
  jvm::native_cleanup_register(array, data_collected, nullptr);
  return data;
}

void set_size_fields(Ref image, const ImageSink& sink) {
  int w = 0, h = 0;
  // Takes the size from the bitmap, so the Java fields agree with the header. Call it after
  // set_size has succeeded, as without a target it would write 0 x 0.
  sink.ops->get_size(&sink, &w, &h);
  jvm::native_set_field_int(image, "width", w);
  jvm::native_set_field_int(image, "height", h);
}

// The same limits as sink_set_size, tested early so that a bad size raises
// IllegalArgumentException instead of looking like a failed allocation.
bool size_ok(std::int32_t w, std::int32_t h) {
  return w >= 1 && h >= 1 && w <= JAVA_IMAGE_MAX_SIDE && h <= JAVA_IMAGE_MAX_SIDE;
}

void MutableImage_create() {
  // Arguments come off the stack last one first, and self after them.
  const std::int32_t h = jvm::native_pop_int(), w = jvm::native_pop_int();
  Ref self = jvm::native_pop_ref();
  // The data array is allocated further down, and that can start a collection, so self has to be a
  // root before then.
  jvm::native_temp_root(&self);
  if (!size_ok(w, h)) {
    jvm::native_set_field_ref(self, "data", 0);
    return jvm::native_raise(kIllegalArgument, kIllegalSize);
  }
  JavaOwner owner{self};
  ImageSink sink;
  // Blank mode, because no rows follow: the image stays as java_image_init laid it out.
  java_image_sink_init(&sink, allocate_data, &owner, true);
  // The size has passed size_ok, so false here leaves the allocation as the cause.
  if (!sink.ops->set_size(&sink, w, h)) return;  // OutOfMemoryError is pending
  sink.ops->finish(&sink);
  set_size_fields(self, sink);
}

void ImmutableImage_copy() {
  Ref source = jvm::native_pop_ref();
  const std::int32_t h = jvm::native_pop_int(), w = jvm::native_pop_int();
  Ref self = jvm::native_pop_ref();
  jvm::native_temp_root(&self);
  // The source needs its own root, since the copy reads its data after the new array has been
  // allocated.
  jvm::native_temp_root(&source);
  if (!source) return jvm::native_raise(kNullPointer, "");
  if (!size_ok(w, h)) return jvm::native_raise(kIllegalArgument, kIllegalSize);
  // Tested before anything is allocated, so a damaged source leaves the new image's data field
  // untouched. The sizes may differ: java_image_copy moves the rectangle both share, and the rest
  // keeps its initial state.
  if (!bitmap_of_image(source)) return jvm::native_raise(kIllegalArgument, kDamaged);
  JavaOwner owner{self};
  ImageSink sink;
  java_image_sink_init(&sink, allocate_data, &owner, false);
  if (!sink.ops->set_size(&sink, w, h)) return;
  // The heap does not move: the source's bitmap is where it was before the allocation.
  sink.ops->copy_from(&sink, bitmap_of_image(source));
  sink.ops->finish(&sink);
  set_size_fields(self, sink);
}

// The decoder's data block: a block of the Java heap, held as a temporary root.
struct DecodeMemory {
  // Rooted by its address, so the struct has to stay in place until the native returns. A value
  // other than 0 also marks the one block as taken.
  Ref block = 0;
  static std::uint8_t* allocate(void* ctx, std::uint32_t bytes) {
    auto* m = static_cast<DecodeMemory*>(ctx);
    // Java array lengths are signed 32-bit, so a larger request could not survive the cast below.
    if (m->block != 0 || bytes > 0x7FFFFFFFu) return nullptr;  // one block per decode
    std::uint8_t* data = nullptr;
    m->block = jvm::native_new_block(std::int32_t(bytes), &data);
    if (m->block) jvm::native_temp_root(&m->block);
    return m->block ? data : nullptr;
  }
};

void ImmutableImage_decode() {
  const std::int32_t length = jvm::native_pop_int(), offset = jvm::native_pop_int();
  Ref bytes = jvm::native_pop_ref();
  Ref self = jvm::native_pop_ref();
  jvm::native_temp_root(&self);
  jvm::native_temp_root(&bytes);
  if (!bytes) return jvm::native_raise(kNullPointer, "");
  const std::int32_t n = jvm::native_array_length(bytes);
  // Written as a subtraction because offset + length could overflow. With 100 bytes and offset 90,
  // a length of 11 exceeds 100 - 90 = 10 and raises.
  if (offset < 0 || length < 0 || offset > n || length > n - offset) return jvm::native_raise(kIndex, "");
  const auto* data = static_cast<const std::uint8_t*>(jvm::native_array_data(bytes));
  // The source reads straight from the Java array, which is why bytes stays rooted through the
  // decode.
  PngSource source(data + offset, std::size_t(length));
  JavaOwner owner{self};
  ImageSink sink;
  java_image_sink_init(&sink, allocate_data, &owner, false);
  DecodeMemory memory;
  const PngResult r = java_png_decode(&source, &sink, {DecodeMemory::allocate, &memory});
  int w = 0, h = 0;
  sink.ops->get_size(&sink, &w, &h);
  // The size is tested as well as the result, since without a target get_size reports 0 x 0 and
  // the image would have no bitmap.
  if (r == PngResult::ok && size_ok(w, h)) {
    sink.ops->finish(&sink);
    set_size_fields(self, sink);
    return;
  }
  // A decode that failed halfway may already have stored an array, so the field is cleared before
  // any exception goes out.
  jvm::native_set_field_ref(self, "data", 0);
  // An exception raised inside the allocator has to stand; raising another here would hide the
  // real cause.
  if (jvm::native_exception_pending()) return;  // out of memory for the data array
  if (r == PngResult::no_memory) return jvm::native_raise("java/lang/OutOfMemoryError", "");
  jvm::native_raise(kIllegalArgument, r == PngResult::failed ? "Decoding failed" : kIllegalSize);
}

// ---- Graphics ----

// The Graphics' target and clip (inclusive, inside the target); false when there is none.
bool target_of(Ref g, GfxBitmap** target, JavaClip* clip) {
  // A Graphics without a destination image draws on the screen.
  Ref dest = jvm::native_field_ref(g, "destination");
  *target = dest ? bitmap_of_image(dest) : java_gfx_screen();
  if (*target == nullptr) return false;
  *clip = java_clip_whole(*target);
  if (jvm::native_field_int(g, "clipped")) {
    Ref c = jvm::native_field_ref(g, "clip");
    if (c && jvm::native_array_length(c) >= 4) {
      // Four shorts: x, y, width, height. With 10, 5, 20, 8 the clip becomes columns 10 to 29 and
      // rows 5 to 12. Each side can only shrink, and an empty clip still returns true, because cut
      // finds nothing left to draw.
      const auto* r = static_cast<const std::int16_t*>(jvm::native_array_data(c));
      clip->x0 = std::max<int>(clip->x0, r[0]);
      clip->y0 = std::max<int>(clip->y0, r[1]);
      clip->x1 = std::min<int>(clip->x1, r[0] + r[2] - 1);
      clip->y1 = std::min<int>(clip->y1, r[1] + r[3] - 1);
    }
  }
  return true;
}

// A coordinate plus the translation, kept in int by saturating (far is far anyway).
int translated(std::int32_t v, Ref g, const char* field) {
  // Half the int range leaves room for later steps, such as taking off an anchor's width or
  // computing r.x0 - x, without overflow. 2147483647 + 100 becomes 1073741823, still far outside
  // any bitmap.
  const std::int64_t s = std::int64_t{v} + jvm::native_field_int(g, field);
  return int(std::clamp<std::int64_t>(s, INT32_MIN / 2, INT32_MAX / 2));
}

template <bool Inverted>
void Graphics_drawImage() {
  const std::int32_t anchor = jvm::native_pop_int(), y = jvm::native_pop_int(), x = jvm::native_pop_int();
  Ref image = jvm::native_pop_ref();
  Ref g = jvm::native_pop_ref();
  // Bad arguments raise before the target is looked up, so they are reported even when there is
  // nothing to draw on; a missing target just ends the call.
  if (!image) return jvm::native_raise(kNullPointer, "");
  if (!java_anchor_valid(anchor, JAVA_BASELINE)) return jvm::native_raise(kIllegalArgument, "");
  const GfxBitmap* src = bitmap_of_image(image);
  if (!src) return jvm::native_raise(kIllegalArgument, kDamaged);
  GfxBitmap* target = nullptr;
  JavaClip clip{};
  if (!target_of(g, &target, &clip)) return;
  java_image_draw(target, clip, src, translated(x, g, "transX"), translated(y, g, "transY"), anchor, Inverted);
}

// ---- com/orvel/mid/ui/DirectGraphicsImp ----

// Reads the arrays of a transfer and checks them; false with the exception pending.
bool pixels_of(Ref pixels, Ref mask, std::int32_t offset, std::int32_t scan, std::int32_t w, std::int32_t h,
               std::int32_t format, JavaPixels* out) {
  if (!pixels) {
    jvm::native_raise(kNullPointer, "");
    return false;
  }
  if (format != JAVA_PIXELS_PAGES && format != JAVA_PIXELS_ROWS) {
    jvm::native_raise(kIllegalArgument, "Illegal format");
    return false;
  }
  // A null mask array gets length 0 and a null pointer, which the transfers read as every pixel
  // opaque.
  const std::int32_t pn = jvm::native_array_length(pixels), mn = mask ? jvm::native_array_length(mask) : 0;
  *out = {static_cast<std::uint8_t*>(jvm::native_array_data(pixels)), std::size_t(std::max(0, pn)),
          mask ? static_cast<std::uint8_t*>(jvm::native_array_data(mask)) : nullptr, std::size_t(std::max(0, mn)),
          offset, scan, format};
  // An empty rectangle passes this test, so a width or height of 0 or less raises nothing and the
  // transfer then does nothing.
  if (!java_pixels_in_bounds(*out, w, h)) {
    jvm::native_raise(kIndex, "");
    return false;
  }
  return true;
}

void DG_blitPixels() {
  const std::int32_t format = jvm::native_pop_int(), manipulation = jvm::native_pop_int();
  const std::int32_t h = jvm::native_pop_int(), w = jvm::native_pop_int(), y = jvm::native_pop_int(),
                     x = jvm::native_pop_int(), scan = jvm::native_pop_int(), offset = jvm::native_pop_int();
  Ref mask = jvm::native_pop_ref();
  Ref pixels = jvm::native_pop_ref();
  Ref g = jvm::native_field_ref(jvm::native_pop_ref(), "graphics");
  JavaPixels p{};
  // The arrays are checked first, so their exceptions do not depend on whether the Graphics has a
  // target.
  if (!pixels_of(pixels, mask, offset, scan, w, h, format, &p)) return;
  GfxBitmap* target = nullptr;
  JavaClip clip{};
  if (!g || !target_of(g, &target, &clip)) return;
  java_pixels_draw(target, clip, p, translated(x, g, "transX"), translated(y, g, "transY"), w, h, manipulation);
}

// bits & (bits - 1) removes the lowest set bit, so anything left means there were several: 6 & 5 =
// 4 is refused, 4 & 3 = 0 is accepted.
bool exactly_one(int bits) { return bits != 0 && (bits & (bits - 1)) == 0; }

void DG_blitImage() {
  const std::int32_t manipulation = jvm::native_pop_int(), anchor = jvm::native_pop_int();
  const std::int32_t y = jvm::native_pop_int(), x = jvm::native_pop_int();
  Ref image = jvm::native_pop_ref();
  Ref g = jvm::native_field_ref(jvm::native_pop_ref(), "graphics");
  if (!image) return jvm::native_raise(kNullPointer, "");
  // One horizontal and one vertical bit are required, so an anchor of 0 raises here. Bits outside
  // the two groups are ignored.
  if (!exactly_one(anchor & (JAVA_HCENTER | JAVA_LEFT | JAVA_RIGHT)) ||
      !exactly_one(anchor & (JAVA_VCENTER | JAVA_TOP | JAVA_BOTTOM)))
    return jvm::native_raise(kIllegalArgument, "");
  GfxBitmap* src = bitmap_of_image(image);
  if (!src) return jvm::native_raise(kIllegalArgument, kDamaged);
  GfxBitmap* target = nullptr;
  JavaClip clip{};
  if (!g || !target_of(g, &target, &clip)) return;
  const int turns = java_quarter_turns(manipulation);
  // The anchor applies to the turned image, because java_pixels_draw places the turned rectangle's
  // top left corner. A 20 x 10 image turned once is 10 x 20, so centring it on x = 50 starts it at
  // 45.
  const int tw = turns % 2 ? src->height : src->width, th = turns % 2 ? src->width : src->height;
  int ax = translated(x, g, "transX"), ay = translated(y, g, "transY");
  if (anchor & JAVA_HCENTER) ax -= tw / 2;
  else if (anchor & JAVA_RIGHT) ax -= tw;
  if (anchor & JAVA_VCENTER) ay -= th / 2;
  else if (anchor & JAVA_BOTTOM) ay -= th;
  std::uint8_t* main = gfx_bitmap_main(src);
  const std::size_t plane = std::size_t(src->row_bytes) * (src->height8 / 8);
  // The image's own planes already have the pages layout, with row_bytes as scan length and offset
  // 0, so the raw pixel path can draw them with turns and flips.
  const JavaPixels p{main, plane, gfx_bitmap_mask(src), plane, 0, src->row_bytes, JAVA_PIXELS_PAGES};
  java_pixels_draw(target, clip, p, ax, ay, src->width, src->height, manipulation);
}

void DG_fetchPixels() {
  const std::int32_t format = jvm::native_pop_int();
  const std::int32_t h = jvm::native_pop_int(), w = jvm::native_pop_int(), y = jvm::native_pop_int(),
                     x = jvm::native_pop_int(), scan = jvm::native_pop_int(), offset = jvm::native_pop_int();
  Ref mask = jvm::native_pop_ref();
  Ref pixels = jvm::native_pop_ref();
  Ref g = jvm::native_field_ref(jvm::native_pop_ref(), "graphics");
  JavaPixels p{};
  if (!pixels_of(pixels, mask, offset, scan, w, h, format, &p)) return;
  GfxBitmap* target = nullptr;
  JavaClip clip{};
  if (!g || !target_of(g, &target, &clip)) return;
  // The clip is not passed on: the read covers the whole target, and only the translation of the
  // Graphics applies.
  java_pixels_fetch(target, p, translated(x, g, "transX"), translated(y, g, "transY"), w, h);
}

// ---- com/orvel/mid/ui/DirectUtils ----

void DU_copyImage() {
  // The last argument comes off first. The first image is the one written and the second the one
  // read.
  Ref second = jvm::native_pop_ref();
  Ref first = jvm::native_pop_ref();
  if (!first || !second) return jvm::native_raise(kNullPointer, "");
  GfxBitmap* a = bitmap_of_image(first);
  GfxBitmap* b = bitmap_of_image(second);
  if (!a || !b) return jvm::native_raise(kIllegalArgument, kDamaged);
  java_image_copy(a, b);
}

void DU_setImage() {
  const std::int32_t argb = jvm::native_pop_int();
  Ref image = jvm::native_pop_ref();
  if (!image) return jvm::native_raise(kNullPointer, "");
  GfxBitmap* b = bitmap_of_image(image);
  if (!b) return jvm::native_raise(kIllegalArgument, kDamaged);
  // Made unsigned before the shifts, so the alpha of 0xFF000000 comes out as 0xFF and not as a
  // sign-extended value.
  java_image_set(b, std::uint32_t(argb));
}

constexpr const char* kG = "javax/microedition/lcdui/Graphics";
constexpr const char* kDG = "com/orvel/mid/ui/DirectGraphicsImp";
constexpr const char* kDU = "com/orvel/mid/ui/DirectUtils";

// Each signature lists arguments in Java order while its native pops them in reverse, so a change
// to one needs the same change in the other. For blitPixels the eight ints are offset, scan, x, y,
// w, h, manipulation and format.
const jvm::NativeEntry kNatives[] = {
    {"javax/microedition/lcdui/MutableImage", "createMutableImage", "(II)V", MutableImage_create},
    {"javax/microedition/lcdui/ImmutableImage", "createImmutableCopy", "(IILjavax/microedition/lcdui/Image;)V",
     ImmutableImage_copy},
    {"javax/microedition/lcdui/ImmutableImage", "decodeImage", "([BII)V", ImmutableImage_decode},
    {kG, "drawImage", "(Ljavax/microedition/lcdui/Image;III)V", Graphics_drawImage<false>},
    {kG, "drawInvertedImage", "(Ljavax/microedition/lcdui/Image;III)V", Graphics_drawImage<true>},
    {kDG, "blitPixels", "([B[BIIIIIIII)V", DG_blitPixels},
    {kDG, "blitImage", "(Ljavax/microedition/lcdui/Image;IIII)V", DG_blitImage},
    {kDG, "fetchPixels", "([B[BIIIIIII)V", DG_fetchPixels},
    {kDU, "directCopyImage", "(Ljavax/microedition/lcdui/Image;Ljavax/microedition/lcdui/Image;)V", DU_copyImage},
    {kDU, "directSetImage", "(Ljavax/microedition/lcdui/Image;I)V", DU_setImage},
};

}  // namespace

void java_image_natives_register() {
  // Makes a repeated call harmless: the table is handed to the VM once. The flag has no lock, so
  // calls are expected from one task.
  static bool done = false;
  if (done) return;
  done = true;
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}
