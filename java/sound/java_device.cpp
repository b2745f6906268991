#include "java/sound/java_device.h"

#include "java/sound/java_sound.h"
#include "java/vm/native_api.h"
#include "mmi/framework/task/dev_requests.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/energy.h"

namespace {

bool g_used = false;
void (*g_bitmap_release)() = nullptr;

// The vibra is refused while the profile's vibrating alert is off: the word is 0 now and was
// 0 at the start of the run (a single note clears it only while it plays).
void DC_startVibra() {
  if (ui_word(JAVA_UI_WORD_VIBRA) == 0 && java_sound_saved_vibra() == 0)
    return jvm::native_raise("java/lang/IllegalStateException", "vibra is off in the profile");
  g_used = true;
  vibra_on();
}

void DC_stopVibra() { vibra_off(); }

void DC_setLights() {
  const std::int32_t level = jvm::native_pop_int();
  g_used = true;
  if (level != 0)
    dev_lights_on();
  else
    dev_lights_off();
}

void DC_flashLights() {
  g_used = true;
  dev_lights_blink();
}

const jvm::NativeEntry kNatives[] = {
    {"com/orvel/mid/ui/DeviceControl", "INTstartVibra", "()V", DC_startVibra},
    {"com/orvel/mid/ui/DeviceControl", "stopVibra", "()V", DC_stopVibra},
    {"com/orvel/mid/ui/DeviceControl", "INTsetLights", "(I)V", DC_setLights},
    {"com/orvel/mid/ui/DeviceControl", "INTflashLights", "()V", DC_flashLights},
};

}  // namespace

void java_device_natives_register() {
  static bool done = false;
  if (done) return;
  done = true;
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}

void java_device_restore() {
  if (g_used) {
    g_used = false;
    vibra_off();
    dev_lights_on();
  }
  if (g_bitmap_release) g_bitmap_release();
}

void java_device_bitmap_release_set(void (*release)()) { g_bitmap_release = release; }

bool java_device_used() { return g_used; }
