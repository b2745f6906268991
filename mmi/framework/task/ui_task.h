// The UI task (kernel task 5): turns each message into work, runs every MMI event through
// the fixed chain of stages, then does the end-of-pass work. UI task only.
#pragma once
#include <cstdint>

#include "platform/kernel/os_ring.h"

// Set while a MIDlet owns the display: no window drawing, no object redraw.
extern bool ui_java_screen;

// The UI task's kernel timers that the ComMgr timer service rides on.
inline constexpr std::uint8_t UI_COMMGR_TIMER_COUNT = 5;

// Task entry; never returns.
void ui_task();
// The start of the task before its loop: timer service, ComMgr registry, trace hook, the
// hook list.
void ui_task_init();
// One message of the loop, its end-of-pass work included.
void ui_message_handle(OsMessage message);
// The ten stages for one event.
void ui_chain_run(std::uint16_t code);
void ui_end_of_pass();
// The power-up's indication to the UI (any task): empties the raised events, clears the
// applications' settings words and posts UI_RESET_IDLE.
void ui_reset_idle();
// The ComMgr trace hook installed when the object trace switch is on.
void ui_msg_trace(std::uint8_t kind, const std::uint8_t* header, const std::uint8_t* payload);
