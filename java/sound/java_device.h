// The device natives of com/orvel/mid/ui/DeviceControl: the vibra and the display lights.
// Java task.
#pragma once

void java_device_natives_register();
// The end of a run: a MIDlet that used the vibra or the lights leaves the vibra off and the
// lights on.
void java_device_restore();
// The saved bitmap of the natives, released at the end of a run (the graphics natives fill it).
void java_device_bitmap_release_set(void (*release)());
bool java_device_used();
