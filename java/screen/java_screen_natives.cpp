// The natives of the Java screen: refresh, the display capabilities and the do-nothing ones.
#include "java/port/java_port.h"
#include "java/screen/java_screen.h"
#include "java/vm/native_api.h"

namespace {

// The arguments come off the stack last first, y2 before x1. Initialisers in one declaration run
// from left to right; pops written as call arguments would have no fixed order.
void Display_refresh() {
  const std::int32_t y2 = jvm::native_pop_int(), x2 = jvm::native_pop_int(), y1 = jvm::native_pop_int(),
                     x1 = jvm::native_pop_int();
  java_screen_refresh(x1, y1, x2, y2);
}

// The argument has to be popped even though it is not used, or it would stay on the stack.
void Display_ignore() { jvm::native_pop_int(); }

void DeviceCaps_init() {
  jvm::Ref caps = jvm::native_pop_ref();
  int width = 0, height = 0, depth = 0, full = 0;
  std::int32_t erase = 0;
  std::uint32_t word = 0;
  java_display_caps(&width, &height, &erase, &depth, &word);
  java_full_height(&full);
  jvm::native_set_field_int(caps, "width", width);
  jvm::native_set_field_int(caps, "height", height);
  jvm::native_set_field_int(caps, "fullHeight", full);
  jvm::native_set_field_int(caps, "eraseColor", erase);
  jvm::native_set_field_int(caps, "displayDepth", depth);
  constexpr const char* kFlags[] = {"displayIsColor", "pointerSupported", "motionSupported", "repeatSupported",
                                    "isDoubleBuffered"};
  // Bit i belongs to kFlags[i], so the names must keep this order: 16 has only bit 4 set, which
  // makes isDoubleBuffered 1 and the other four 0.
  for (int i = 0; i < 5; ++i) jvm::native_set_field_int(caps, kFlags[i], (word >> i) & 1);
}

void FullCanvas_INTgetHeight() {
  int h = 0;
  java_full_height(&h);
  jvm::native_push_int(h);
}

constexpr const char* kD = "javax/microedition/lcdui/Display";
const jvm::NativeEntry kNatives[] = {
    {kD, "refresh", "(IIII)V", Display_refresh},
    {kD, "setHorizontalScroll", "(I)V", Display_ignore},
    {kD, "setVerticalScroll", "(I)V", Display_ignore},
    {kD, "setInputMode", "(I)V", Display_ignore},
    {"javax/microedition/lcdui/DeviceCaps", "init", "()V", DeviceCaps_init},
    {"com/orvel/mid/ui/FullCanvas", "INTgetHeight", "()I", FullCanvas_INTgetHeight},
};

}  // namespace

void java_screen_natives_register() {
  // Survives between calls, so the table is registered once however often this runs.
  static bool done = false;
  if (done) return;
  done = true;
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}
