// What the idle screen takes of cell broadcast: the next immediate-display text for its
// scrolling soft indicator 7. UI task only.
#pragma once
#include "platform/lib/ucs2.h"

// The text, without title, of each read or complete cell-wide message received in the
// current cell (a complete one becomes read); the last one in slot order, padded with 30
// blanks, as a new block of the phone heap that the caller frees with os_mem_free.
// Null when there is none.
Ucs2Char* cb_idle_text_next();
