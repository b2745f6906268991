// The port layer of the virtual machine on the handset: its heap, its clock in milliseconds,
// its wait (which reads the Java task's mailbox) and the stream of user-interface events the
// MIDP classes read. Java task only, unless a line says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "java/vm/native_api.h"
#include "java/vm/vm.h"

// ---- heap ----
inline constexpr std::uint32_t JAVA_HEAP_RESERVE = 10240;  // left to the handset
inline constexpr std::uint32_t JAVA_HEAP_STEP = 5120;
inline constexpr std::uint32_t JAVA_HEAP_FLOOR = 30720;    // no smaller try is made
inline constexpr std::uint32_t JAVA_HEAP_DEFAULT = 163840;

// The aligned, zeroed start of the Java heap, or null; size in: wanted, out: reached.
void* java_heap_alloc(std::uint32_t* size, void** raw);
void java_heap_free(void* raw);
// Tests: where the heap's blocks come from (null: the phone heap).
void java_heap_allocator_set(void* (*alloc)(std::size_t), void (*release)(void*));

// ---- native events ----
struct JavaNativeEvent {
  std::int32_t kind;
  std::int32_t value;  // 24-bit signed in the low three bytes
  std::uint32_t spare;
};
inline constexpr std::int32_t JAVA_EVENT_KEY_PRESSED = 0;
inline constexpr std::int32_t JAVA_EVENT_KEY_RELEASED = 1;
inline constexpr std::int32_t JAVA_EVENT_TIMER = 6;
inline constexpr std::int32_t JAVA_EVENT_COMMAND = 7;
inline constexpr std::int32_t JAVA_EVENT_DROPPED = -1;

inline constexpr std::size_t JAVA_EVENT_RING = 20;   // native events
inline constexpr std::size_t JAVA_EVENT_QUEUE = 20;  // integers the classes read

// Event types of the integer queue.
inline constexpr std::int32_t JAVA_QUEUE_KEY = 1;
inline constexpr std::int32_t JAVA_QUEUE_COMMAND = 3;
inline constexpr std::int32_t JAVA_QUEUE_TIMER = 4;
inline constexpr std::int32_t JAVA_QUEUE_EXIT = 9;

// Appends to the native ring; false when the ring is full (the new entry is dropped).
bool java_ring_put(std::int32_t kind, std::int32_t value);
std::size_t java_ring_count();
// Delay 0 posts at once; otherwise the one delayed event (replacing an earlier one) after
// delay / 24 ticks. Any phone task.
void java_event_post(std::int32_t kind, std::int32_t value, std::uint32_t delay_ms);
void java_event_pull();
void java_event_write(std::int32_t type, int count, const std::int32_t* ints);
bool java_event_read_int(std::int32_t* out);
std::size_t java_queue_count();
void java_events_reset();

// ---- asynchronous natives ----
// The thread a native keeps waiting for a result from elsewhere. The cell is a global root
// while it holds a thread.
struct JavaAsyncCell {
  jvm::Ref thread = 0;
  bool busy() const { return thread != 0; }
};
// Keeps the current thread in the cell and suspends it (the native then returns without a
// result). False when the cell is busy already.
bool java_async_suspend(JavaAsyncCell* cell);
// Pushes the result onto the kept thread, resumes it, empties the cell and sends
// JAVA_MSG_WAKE. On the machine's own fiber only.
void java_async_resume_int(JavaAsyncCell* cell, std::int32_t result);
void java_async_resume_ref(JavaAsyncCell* cell, jvm::Ref result);
void java_async_resume_exception(JavaAsyncCell* cell, const char* cls, const char* message);
// From another phone task (the UI task): the result is queued and applied by the Java task's
// wait, which the JAVA_MSG_WAKE ends. Exception class null means an int result.
void java_async_post_int(JavaAsyncCell* cell, std::int32_t result);
void java_async_post_exception(JavaAsyncCell* cell, const char* cls, const char* message);
// A result the Java task makes itself (a string): the function resumes the cell there.
void java_async_post_resume(JavaAsyncCell* cell, void (*resume)(JavaAsyncCell* cell));
// Applies the queued results (the wait does this).
void java_async_apply();
// Resumes the thread and sends the wake message.
void java_thread_wake(jvm::VmThread* thread);

// ---- clock ----
std::int64_t java_clock_now_ms();
std::int64_t java_clock_epoch_ms();
void java_clock_tick(bool resync);

// ---- the machine's wait and event hook ----
void java_vm_wait(bool wait_flag, std::int64_t deadline_ms);
int java_vm_handle_events(std::int64_t wakeup_ms);

// ---- the natives' start and finish ----
void java_natives_init();
void java_natives_finalize();
// What later modules add to the start and finish of a run, each step null when absent, in
// the order they run.
struct JavaPortHooks {
  void (*screen_create)() = nullptr;
  void (*command_reset)() = nullptr;
  void (*sound_gain_load)() = nullptr;
  void (*screen_free)() = nullptr;
  void (*image_bitmap_free)() = nullptr;
  void (*command_list_free)() = nullptr;
  void (*device_restore)() = nullptr;
  void (*sound_restore)() = nullptr;
  void (*http_close)() = nullptr;
  void (*sms_release)() = nullptr;
  // The loading picture, drawn at every wait until the MIDlet paints.
  void (*loading_screen)() = nullptr;
  // The command layer may rewrite a key press into a command or drop it.
  void (*command_key)(JavaNativeEvent* event) = nullptr;
  // Lets the simulated hardware run.
  void (*hw_idle_poll)() = nullptr;
  // Hands the host a millisecond (tests leave it null).
  void (*host_sleep_1ms)() = nullptr;
};
void java_port_hooks_set(const JavaPortHooks& hooks);

// The alert text of the last alert or exit message (255 characters at most).
inline constexpr std::size_t JAVA_ALERT_CHARS = 255;
const char* java_alert_text();
void java_alert_text_set(const char* text);

// The text-entry flag: set while the indicator line shows its text-entry layout. UI task.
void text_entry_flag_set();
void text_entry_flag_clear();
std::uint8_t text_entry_flag();

// The port's hooks for the machine (heap, clock, events, start and finish).
jvm::VmPort java_vm_port();
// Registers the natives of the events classes (once).
void java_port_natives_register();

// Game actions and key names of the key tables.
std::int32_t java_game_action(std::int32_t key_code);
std::int32_t java_key_for_action(std::int32_t action);
std::int32_t java_system_key(std::int32_t key_code);
const char* java_key_name(std::int32_t key_code);
