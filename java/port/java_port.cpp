/*
 * Connects the Java virtual machine to the phone kernel: it supplies the heap and millisecond
 * clock, blocks the Java task on its mailbox and feeds input events to the MIDP classes. Messages
 * arrive in java_vm_wait; event messages go into a ring, are turned one at a time into integers in
 * a second queue, and reach the thread kept in g_reader. Results from other tasks travel through a
 * separate locked queue and are applied on the Java task by the same wait. java_natives_init
 * starts the clock timer and empties these buffers for a run, and java_natives_finalize stops the
 * port's timers.
 */
#include "java/port/java_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "java/port/java_msg.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"

namespace {

// Each hook is tested for null before its call, so a run works with none set. java_port_hooks_set
// replaces the whole set, not single entries.
JavaPortHooks g_hooks;

// ---- the heap ----
void* (*g_alloc)(std::size_t) = os_mem_alloc_nowait;
void (*g_free)(void*) = os_mem_free;

// ---- events ----
struct Ring {
  std::array<JavaNativeEvent, JAVA_EVENT_RING> e{};
  // read is the oldest entry and write the next free slot. Equal indexes mean empty, so the ring
  // holds at most 19 of its 20 slots.
  std::size_t write = 0, read = 0;
};
Ring g_ring;

// This queue is not circular: the unread integers are the count entries just below write, and
// write returns to 0 only when java_event_write finds the queue empty. With write 3 and count 2
// the next integer read is v[1].
struct Queue {
  std::array<std::int32_t, JAVA_EVENT_QUEUE> v{};
  std::size_t write = 0, count = 0;
};
Queue g_queue;

bool g_stream_open = false;
JavaAsyncCell g_reader;

// The one delayed event; the timer's expiry record carries only its type.
struct Delayed {
  std::int32_t kind = 0, value = 0;
};
Delayed g_delayed;

// ---- clock ----
std::int64_t g_clock_base = 0;
constexpr std::int64_t kClockPeriodMs = 60000;
// This is 60000 ms divided by 24 ms per tick. The three constants must keep that relation, or the
// clock jumps at the end of each period.
constexpr std::uint16_t kClockPeriodTicks = 2500;
constexpr std::int64_t kTickMs = 24;
// Seconds from 1 January 1970 to 1 January 2001, and from there to 1 January 2050.
constexpr std::int64_t kUnix2001 = 978307200;
constexpr std::int64_t k2001To2050 = 1546300800;

// ---- the wait timer ----
std::int64_t g_wait_left = 0;
constexpr std::int64_t kWaitSliceMs = 60000;
constexpr std::int64_t kIdleWakeMs = 20;

// Starts the next slice of a wait and takes it off g_wait_left at once, so the remainder is
// already 0 when the last slice expires and handle_message ends the wait. A wait of 150000 ms runs
// as 2500, 2500 and 1250 ticks, each within the timer's 16 bits.
void wait_timer_arm() {
  if (g_wait_left <= 0) return;
  const std::int64_t slice = std::min(g_wait_left, kWaitSliceMs);
  g_wait_left -= slice;
  os_timer_start(JAVA_TIMER_WAIT, static_cast<std::uint16_t>(slice / kTickMs));
}

// ---- asynchronous results from other tasks ----
struct AsyncResult {
  // On applying, a resume function wins over cls, and cls over value. The strings are held as
  // pointers only, so they must stay valid until java_async_apply has used the entry.
  JavaAsyncCell* cell = nullptr;
  std::int32_t value = 0;
  const char* cls = nullptr;
  const char* message = nullptr;
  void (*resume)(JavaAsyncCell* cell) = nullptr;
};
constexpr std::size_t kAsyncQueue = 8;
std::array<AsyncResult, kAsyncQueue> g_async{};
std::size_t g_async_count = 0;

char g_alert[JAVA_ALERT_CHARS + 1] = {};

jvm::VmThread* cell_thread(JavaAsyncCell* cell) { return jvm::native_thread_of(cell->thread); }

// The caller must fetch the thread with cell_thread first, because this zeroes the reference. The
// root is registered by the field's address, so a cell must stay in place while it holds a thread.
void cell_clear(JavaAsyncCell* cell) {
  jvm::native_global_root_remove(&cell->thread);
  cell->thread = 0;
}

// The lock covers only the append, since posting tasks and the Java task share the array and its
// count. The wake follows the append, so the wait it ends finds the result already queued.
void async_post(JavaAsyncCell* cell, std::int32_t value, const char* cls, const char* message,
                void (*resume)(JavaAsyncCell*) = nullptr) {
  {
    os_int_lock();
    if (g_async_count < kAsyncQueue) g_async[g_async_count++] = {cell, value, cls, message, resume};
    os_int_unlock();
  }
  java_msg_send(JAVA_MSG_WAKE);
}

// Handles one received message; true when it ends the wait.
bool handle_message(OsMessage m) {
  // Values below the limit are plain codes and not addresses, so they must be turned away before
  // anything is dereferenced.
  if (m < OS_MSG_CODE_LIMIT) return false;
  const auto* head = reinterpret_cast<const std::uint8_t*>(m);
  if (head[0] != JAVA_MSG_CLASS) {
    // Messages of another class go on to the object manager and are not released here.
    ComMgr_ForwardZimlinkMessage(reinterpret_cast<std::uint8_t*>(m));
    return false;
  }
  std::uint16_t type;
  // Only the four-byte head is read at this point, because a timer's expiry record has no words
  // after it. The cast to JavaTaskMessage waits until an event or key type is certain.
  std::memcpy(&type, head + 2, sizeof type);
  bool end = false;
  switch (type) {
    case JAVA_MSG_EVENT:
    case JAVA_MSG_KEY: {
      const auto* msg = reinterpret_cast<const JavaTaskMessage*>(m);
      const auto low = static_cast<std::int32_t>(msg->word[0] & 0xFFFF);
      const auto value = static_cast<std::int32_t>(static_cast<std::int16_t>((msg->word[0] >> 16) & 0xFFFF));
      // A key message's state 0 or 1 equals JAVA_EVENT_KEY_PRESSED or JAVA_EVENT_KEY_RELEASED, so
      // keys and events share one path.
      java_ring_put(low, value);
      end = true;
      break;
    }
    case JAVA_MSG_DELAYED_EVENT:
      java_ring_put(g_delayed.kind, g_delayed.value);
      end = true;
      break;
    case JAVA_MSG_WAKE:
      end = true;
      break;
    case JAVA_MSG_CLOCK_TICK:
      java_clock_tick(false);
      break;
    case JAVA_MSG_WAIT_TIMER:
      // With time left this expiry was only the end of a slice, and the wait goes on.
      if (g_wait_left > 0)
        wait_timer_arm();
      else
        end = true;
      break;
    case JAVA_MSG_OBJECT_TIMER:
      ComMgr_TimerTick();
      break;
    case JAVA_MSG_EXIT:
      // This case releases the block before asking the machine to exit and returns directly, so
      // the common release below must not run as well.
      os_mem_free(reinterpret_cast<void*>(m));
      jvm::vm_exit(0);
      return true;
    default:
      break;
  }
  os_mem_free(reinterpret_cast<void*>(m));
  return end;
}

// Results are applied before the test for a current object manager, so they do not depend on one
// being present. Delivery repeats until a pass reports 0, and subscriptions are updated after
// that.
void after_message() {
  java_async_apply();
  if (ComMgr_Current() == nullptr) return;
  while (ComMgr_DeliverLocalMessages() != 0) {
  }
  ComMgr_UpdateSubscriptions();
}

// ---- natives ----
void stream_open() {
  if (g_stream_open) return jvm::native_raise("java/lang/IllegalAccessException", "already open");
  g_stream_open = true;
}
void Events_open() { stream_open(); }
// The PrivateInputStream natives take one reference off the stack first, which the Events natives
// do not. Both classes then share one open flag and one waiting reader.
void PIS_open() {
  jvm::native_pop_ref();
  stream_open();
}
void PIS_close() {
  jvm::native_pop_ref();
  if (!g_stream_open) return jvm::native_raise("java/lang/IllegalAccessException", "not open");
  g_stream_open = false;
}
// When no integer is ready, the native returns without pushing a result. java_vm_handle_events
// later pushes the integer onto the suspended thread, which then continues as if the call had
// returned it.
void read_int() {
  std::int32_t v = 0;
  if (java_event_read_int(&v)) return jvm::native_push_int(v);
  if (!java_async_suspend(&g_reader)) return jvm::native_raise("java/io/IOException", "a reader waits already");
}
void Events_readInt() { read_int(); }
void PIS_readInt() {
  jvm::native_pop_ref();
  read_int();
}
void DEH_scheduleTimer() {
  // Arguments come off the stack last first: the delay, then the type. A negative delay counts as
  // 0 and posts at once.
  const std::int32_t delay = jvm::native_pop_int();
  const std::int32_t type = jvm::native_pop_int();
  java_event_post(JAVA_EVENT_TIMER, type, delay < 0 ? 0u : static_cast<std::uint32_t>(delay));
}
void DEH_getKeyCode() { jvm::native_push_int(java_key_for_action(jvm::native_pop_int())); }
void DEH_getGameAction() { jvm::native_push_int(java_game_action(jvm::native_pop_int())); }
void DEH_getSystemKey() { jvm::native_push_int(java_system_key(jvm::native_pop_int())); }
void DEH_getKeyName() {
  const char* name = java_key_name(jvm::native_pop_int());
  jvm::native_push_ref(name ? jvm::native_string_from_latin1(name, std::strlen(name)) : 0);
}

const jvm::NativeEntry kNatives[] = {
    {"com/sun/midp/lcdui/Events", "open", "()V", Events_open},
    {"com/sun/midp/lcdui/Events", "readInt", "()I", Events_readInt},
    {"com/sun/cldc/io/j2me/events/PrivateInputStream", "open", "()V", PIS_open},
    {"com/sun/cldc/io/j2me/events/PrivateInputStream", "close", "()V", PIS_close},
    {"com/sun/cldc/io/j2me/events/PrivateInputStream", "readInt", "()I", PIS_readInt},
    {"com/sun/midp/lcdui/DefaultEventHandler", "scheduleTimer", "(II)V", DEH_scheduleTimer},
    {"com/sun/midp/lcdui/DefaultEventHandler", "getKeyCode", "(I)I", DEH_getKeyCode},
    {"com/sun/midp/lcdui/DefaultEventHandler", "getGameAction", "(I)I", DEH_getGameAction},
    {"com/sun/midp/lcdui/DefaultEventHandler", "getSystemKey", "(I)I", DEH_getSystemKey},
    {"com/sun/midp/lcdui/DefaultEventHandler", "getKeyName", "(I)Ljava/lang/String;", DEH_getKeyName},
};

// The key tables: Java key code, game action, name.
struct KeyRow {
  std::int32_t code;
  std::int32_t action;
  const char* name;
};
constexpr std::size_t kKeyRows = 20;
// Several keys share an action, for example '5', SELECT, SOFT1 and SEND all give 8. The way back
// from action to key is therefore a separate switch in java_key_for_action.
constexpr std::array<KeyRow, kKeyRows> kKeys = {{
    {'0', 0, "0"}, {'1', 0, "1"}, {'2', 1, "2"}, {'3', 0, "3"}, {'4', 2, "4"},
    {'5', 8, "5"}, {'6', 5, "6"}, {'7', 9, "7"}, {'8', 6, "8"}, {'9', 10, "9"},
    {'*', 11, "*"}, {'#', 12, "#"}, {-1, 1, "UP"}, {-2, 6, "DOWN"}, {-5, 8, "SELECT"},
    {-6, 8, "SOFT1"}, {-7, 0, "SOFT2"}, {-10, 8, "SEND"}, {-11, 0, "END"}, {-12, 0, "POWER"},
}};

const KeyRow* key_row(std::int32_t code) {
  for (const KeyRow& r : kKeys)
    if (r.code == code) return &r;
  return nullptr;
}

}  // namespace

// ---- heap ----
void* java_heap_alloc(std::uint32_t* size, void** raw) {
  // The reserve is held during all tries and released afterwards, so the Java heap cannot take the
  // last 10240 bytes when that block was obtained. A failed reserve does not stop the tries.
  void* reserve = g_alloc(JAVA_HEAP_RESERVE);
  std::uint32_t want = *size;
  void* block = g_alloc(std::size_t{want} + 3);
  // The floor is tested before the step is taken off, so the last try can lie below it: 36000
  // gives 30880, still above 30720, and then 25760.
  while (block == nullptr && want > JAVA_HEAP_FLOOR) {
    want -= JAVA_HEAP_STEP;
    block = g_alloc(std::size_t{want} + 3);
  }
  if (reserve != nullptr) g_free(reserve);
  if (block == nullptr) {
    *raw = nullptr;
    *size = 0;
    return nullptr;
  }
  std::memset(block, 0, std::size_t{want} + 3);
  *raw = block;
  *size = want;
  // Rounds up to a multiple of 4, which the 3 extra bytes leave room for: a block at 0x1001 starts
  // at 0x1004. The release needs the raw address, not this one.
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + 3) & ~std::uintptr_t{3};
  return reinterpret_cast<void*>(start);
}

void java_heap_free(void* raw) {
  if (raw != nullptr) g_free(raw);
}

// Each null argument restores the phone heap's function. Change the pair only while no block is
// held, because java_heap_free uses whichever release function is current.
void java_heap_allocator_set(void* (*alloc)(std::size_t), void (*release)(void*)) {
  g_alloc = alloc ? alloc : os_mem_alloc_nowait;
  g_free = release ? release : os_mem_free;
}

// ---- events ----
bool java_ring_put(std::int32_t kind, std::int32_t value) {
  // One slot stays free so that a full ring does not read as empty.
  const std::size_t next = (g_ring.write + 1) % JAVA_EVENT_RING;
  if (next == g_ring.read) return false;
  JavaNativeEvent& e = g_ring.e[g_ring.write];
  e.kind = kind;
  // Only the low 24 bits are replaced and the slot's top byte stays; java_event_pull discards that
  // byte. The value -7 is stored as 0xFFFFF9.
  e.value = static_cast<std::int32_t>((static_cast<std::uint32_t>(e.value) & 0xFF000000u) |
                                      (static_cast<std::uint32_t>(value) & 0x00FFFFFFu));
  g_ring.write = next;
  return true;
}

// The ring size is added first because the indexes are unsigned: write 2 and read 18 give (2 + 20
// - 18) % 20 = 4.
std::size_t java_ring_count() { return (g_ring.write + JAVA_EVENT_RING - g_ring.read) % JAVA_EVENT_RING; }

void java_event_post(std::int32_t kind, std::int32_t value, std::uint32_t delay_ms) {
  const auto word = java_msg_pack(static_cast<std::uint16_t>(kind), static_cast<std::int16_t>(value));
  if (delay_ms == 0) {
    java_msg_send(JAVA_MSG_EVENT, word);
    return;
  }
  // The event is stored before the timer starts, so the expiry finds it. Kind and value are cut to
  // 16 signed bits, as in the immediate message, and the tick count is capped at 65535.
  g_delayed = {static_cast<std::int16_t>(kind), static_cast<std::int16_t>(value)};
  os_timer_start(JAVA_TIMER_DELAYED_EVENT, static_cast<std::uint16_t>(std::min<std::uint32_t>(delay_ms / kTickMs, 0xFFFF)));
}

void java_event_pull() {
  if (g_ring.read == g_ring.write) return;
  // Works on a copy, so the hook below can change kind and value without touching the ring.
  JavaNativeEvent e = g_ring.e[g_ring.read];
  g_ring.read = (g_ring.read + 1) % JAVA_EVENT_RING;
  // The value is 24 bits, sign-extended.
  std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.value) << 8) >> 8;
  e.value = value;
  // The hook may change the kind too, so the switch below looks at e.kind afresh. A kind it does
  // not list, such as JAVA_EVENT_DROPPED, writes nothing.
  if (e.kind == JAVA_EVENT_KEY_PRESSED && g_hooks.command_key) {
    g_hooks.command_key(&e);
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.value) << 8) >> 8;
  }
  std::int32_t ints[2];
  switch (e.kind) {
    case JAVA_EVENT_KEY_PRESSED:
    case JAVA_EVENT_KEY_RELEASED:
      ints[0] = e.kind == JAVA_EVENT_KEY_PRESSED ? 1 : 2;
      ints[1] = value;
      java_event_write(JAVA_QUEUE_KEY, 2, ints);
      break;
    case JAVA_EVENT_TIMER:
      ints[0] = value;
      java_event_write(JAVA_QUEUE_TIMER, 1, ints);
      break;
    case JAVA_EVENT_COMMAND:
      ints[0] = value;
      java_event_write(JAVA_QUEUE_COMMAND, 1, ints);
      break;
    default:
      break;
  }
}

void java_event_write(std::int32_t type, int count, const std::int32_t* ints) {
  // An event is queued whole or not at all. With two integers the limit is write 17: after six key
  // events write is 18 and the seventh is dropped, even if some integers were read meanwhile.
  if (g_queue.count > 0 && static_cast<std::int64_t>(g_queue.write) > static_cast<std::int64_t>(JAVA_EVENT_QUEUE) - 1 - count)
    return;
  if (g_queue.count == 0) g_queue.write = 0;
  if (jvm::vm_trace.events) std::printf("Event %ld received\n", static_cast<long>(type));
  if (type == JAVA_QUEUE_EXIT) {
    jvm::vm_exit(0);
    return;
  }
  // The test above is skipped for an empty queue, so this one stops an event that is too long by
  // itself.
  if (g_queue.write + 1 + static_cast<std::size_t>(count) > JAVA_EVENT_QUEUE) return;
  g_queue.v[g_queue.write++] = type;
  for (int i = 0; i < count; ++i) g_queue.v[g_queue.write++] = ints[i];
  g_queue.count += 1 + static_cast<std::size_t>(count);
}

bool java_event_read_int(std::int32_t* out) {
  // One ring event is pulled, and only when the queue is empty, so an event's integers stay
  // together. False can also mean that the pulled event wrote nothing while the ring still holds
  // more.
  if (g_queue.count == 0) java_event_pull();
  if (g_queue.count == 0) return false;
  *out = g_queue.v[g_queue.write - g_queue.count];
  --g_queue.count;
  return true;
}

std::size_t java_queue_count() { return g_queue.count; }

void java_events_reset() {
  g_ring = Ring{};
  g_queue = Queue{};
  g_stream_open = false;
  g_reader.thread = 0;
  if (jvm::vm_trace.events) std::printf("Event system initialized\n");
}

// ---- asynchronous natives ----
bool java_async_suspend(JavaAsyncCell* cell) {
  if (cell->busy()) return false;
  jvm::VmThread* t = jvm::native_current_thread();
  cell->thread = jvm::native_thread_object(t);
  // The cell becomes a root before the thread is suspended, so the reference is covered for the
  // whole wait.
  jvm::native_global_root_add(&cell->thread);
  jvm::native_suspend_current();
  return true;
}

void java_async_resume_int(JavaAsyncCell* cell, std::int32_t result) {
  // The thread is fetched before the cell is emptied, and the cell is free again before the thread
  // is woken. Without a thread the result is discarded.
  jvm::VmThread* t = cell_thread(cell);
  cell_clear(cell);
  if (t == nullptr) return;
  jvm::native_push_int_to(t, result);
  java_thread_wake(t);
}

void java_async_resume_ref(JavaAsyncCell* cell, jvm::Ref result) {
  jvm::VmThread* t = cell_thread(cell);
  cell_clear(cell);
  if (t == nullptr) return;
  jvm::native_push_ref_to(t, result);
  java_thread_wake(t);
}

void java_async_resume_exception(JavaAsyncCell* cell, const char* cls, const char* message) {
  jvm::VmThread* t = cell_thread(cell);
  cell_clear(cell);
  if (t == nullptr) return;
  jvm::native_resume_with_exception(t, cls, message);
  java_msg_send(JAVA_MSG_WAKE);
}

void java_async_post_int(JavaAsyncCell* cell, std::int32_t result) { async_post(cell, result, nullptr, nullptr); }
void java_async_post_exception(JavaAsyncCell* cell, const char* cls, const char* message) {
  async_post(cell, 0, cls, message);
}
void java_async_post_resume(JavaAsyncCell* cell, void (*resume)(JavaAsyncCell* cell)) {
  async_post(cell, 0, nullptr, nullptr, resume);
}

void java_async_apply() {
  while (true) {
    AsyncResult r;
    {
      os_int_lock();
      if (g_async_count == 0) {
        os_int_unlock();
        return;
      }
      // The oldest result is copied out and the rest move down under the lock. It is applied after
      // the unlock, so resuming a thread or running a resume function does not hold the lock.
      r = g_async[0];
      std::move(g_async.begin() + 1, g_async.begin() + static_cast<std::ptrdiff_t>(g_async_count), g_async.begin());
      --g_async_count;
      os_int_unlock();
    }
    // A cell that no longer holds a thread has nobody to resume, so its result is skipped.
    if (!r.cell->busy()) continue;
    if (r.resume != nullptr)
      r.resume(r.cell);
    else if (r.cls != nullptr)
      java_async_resume_exception(r.cell, r.cls, r.message);
    else
      java_async_resume_int(r.cell, r.value);
  }
}

void java_thread_wake(jvm::VmThread* thread) {
  jvm::native_resume(thread);
  java_msg_send(JAVA_MSG_WAKE);
}

// ---- clock ----
std::int64_t java_clock_now_ms() {
  // The remaining ticks count down, so they are subtracted from the period's end. Right after a
  // start, 2500 ticks remain and the result is the base; one tick later it is the base plus 24.
  return g_clock_base + kClockPeriodMs - std::int64_t{os_timer_remaining(JAVA_TIMER_CLOCK)} * kTickMs;
}

std::int64_t java_clock_epoch_ms() {
  const std::int32_t t = rtc_time_get();
  std::int64_t seconds = kUnix2001;
  // The clock chip's value counts seconds from 1 January 2050, so earlier dates are negative:
  // -1546300800 gives 1 January 2001, the same as an unset clock.
  if (t != RTC_NONE) seconds += k2001To2050 + t;
  return seconds * 1000;
}

void java_clock_tick(bool resync) {
  os_timer_start(JAVA_TIMER_CLOCK, kClockPeriodTicks);
  // Adding exactly one period balances the restarted timer: base + 60000 with 0 ticks left equals
  // the new base with 2500 left.
  g_clock_base = resync ? java_clock_epoch_ms() : g_clock_base + kClockPeriodMs;
}

// ---- the wait ----
void java_vm_wait(bool wait_flag, std::int64_t deadline_ms) {
  if (g_hooks.hw_idle_poll) g_hooks.hw_idle_poll();
  if (g_hooks.loading_screen) g_hooks.loading_screen();
  bool waiting = false;
  // A deadline of 0 never blocks, a negative one blocks without a timer and a positive one is an
  // absolute clock time. With wait_flag set, events already in the ring also prevent blocking.
  if ((!wait_flag || java_ring_count() == 0) && deadline_ms != 0) {
    waiting = true;
    if (deadline_ms > 0) {
      g_wait_left = deadline_ms - java_clock_now_ms();
      if (g_wait_left <= 0) g_wait_left = kIdleWakeMs;
      wait_timer_arm();
    }
  } else if (os_msg_count() == 0) {
    java_async_apply();
    return;
  }
  for (;;) {
    // Without blocking, the loop empties the mailbox and stops. When blocking, it runs until a
    // message ends the wait, and clock or object timer ticks do not.
    if (!waiting && os_msg_count() == 0) break;
    const OsMessage m = os_msg_receive();
    const bool end = handle_message(m);
    after_message();
    if (waiting && end) break;
  }
  g_wait_left = 0;
  os_timer_stop(JAVA_TIMER_WAIT);
}

int java_vm_handle_events(std::int64_t wakeup_ms) {
  const bool runnable = jvm::native_has_runnable_thread();
  if (!runnable && g_hooks.host_sleep_1ms) g_hooks.host_sleep_1ms();
  std::int64_t wake = 0;
  if (!runnable) {
    const std::int64_t soon = java_clock_now_ms() + kIdleWakeMs;
    // With no runnable thread the wait lasts at most about 20 ms, even if the machine asks for a
    // later time or gives none.
    wake = wakeup_ms == 0 ? soon : std::min(wakeup_ms, soon);
  }
  if (!g_stream_open || !g_reader.busy()) {
    if (wake == 0) {
      // Threads still run: take what came in (the exit request above all) without waiting.
      java_vm_wait(false, 0);
      return 5;
    }
    java_vm_wait(false, wake);
    return 0;
  }
  java_vm_wait(true, wake);
  if (!g_reader.busy()) {
    java_vm_wait(false, wake);
  } else {
    std::int32_t v = 0;
    // One integer is delivered per call, so a key event of three integers serves three reads.
    if (java_event_read_int(&v)) java_async_resume_int(&g_reader, v);
  }
  return 0;
}

// ---- start and finish ----
void java_natives_init() {
  g_alert[0] = '\0';
  g_ring = Ring{};
  g_async_count = 0;
  if (g_hooks.screen_create) g_hooks.screen_create();
  // Sets the base from the real-time clock and starts the period timer, on which java_clock_now_ms
  // depends.
  java_clock_tick(true);
  if (g_hooks.command_reset) g_hooks.command_reset();
  if (g_hooks.sound_gain_load) g_hooks.sound_gain_load();
  java_events_reset();
}

void java_natives_finalize() {
  if (g_hooks.screen_free) g_hooks.screen_free();
  if (g_hooks.image_bitmap_free) g_hooks.image_bitmap_free();
  os_timer_stop(JAVA_TIMER_WAIT);
  os_timer_stop(JAVA_TIMER_DELAYED_EVENT);
  os_timer_stop(JAVA_TIMER_CLOCK);
  if (g_hooks.command_list_free) g_hooks.command_list_free();
  if (g_hooks.device_restore) g_hooks.device_restore();
  if (g_hooks.sound_restore) g_hooks.sound_restore();
  if (g_hooks.http_close) g_hooks.http_close();
  if (g_hooks.sms_release) g_hooks.sms_release();
  g_reader.thread = 0;
  g_stream_open = false;
}

void java_port_hooks_set(const JavaPortHooks& hooks) { g_hooks = hooks; }

namespace {
std::uint8_t g_text_entry = 0;
}  // namespace
void text_entry_flag_set() { g_text_entry = 1; }
void text_entry_flag_clear() { g_text_entry = 0; }
std::uint8_t text_entry_flag() { return g_text_entry; }

const char* java_alert_text() { return g_alert; }
void java_alert_text_set(const char* text) {
  // The text is passed as an argument and not as the format, so a percent sign in it is copied as
  // it is. Longer text is cut to 255 characters.
  std::snprintf(g_alert, sizeof g_alert, "%s", text ? text : "");
}

jvm::VmPort java_vm_port() {
  jvm::VmPort p;
  p.natives_init = [](void*) { java_natives_init(); };
  p.natives_finalize = [](void*) { java_natives_finalize(); };
  p.heap_alloc = [](void*, std::uint32_t* size, void** raw) { return java_heap_alloc(size, raw); };
  p.heap_free = [](void*, void* raw) { java_heap_free(raw); };
  p.handle_events = [](void*, std::int64_t wakeup) { return java_vm_handle_events(wakeup); };
  p.clock_ms = [](void*) { return java_clock_now_ms(); };
  return p;
}

void java_port_natives_register() {
  // The flag outlives a run, so starting the machine again does not register the table twice.
  static bool done = false;
  if (done) return;
  done = true;
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}

std::int32_t java_game_action(std::int32_t key_code) {
  // Unlisted codes give -1, which differs from the 0 of listed keys such as '1' or SOFT2.
  const KeyRow* r = key_row(key_code);
  return r ? r->action : -1;
}

std::int32_t java_key_for_action(std::int32_t action) {
  switch (action) {
    case 1: return '2';
    case 2: return '4';
    case 5: return '6';
    case 6: return '8';
    case 8: return '5';
    case 9: return '7';
    case 10: return '9';
    case 11: return '*';
    case 12: return '#';
    default: return 0;
  }
}

std::int32_t java_system_key(std::int32_t key_code) {
  switch (key_code) {
    case -12: return 1;
    case -10: return 2;
    case -11: return 3;
    default: return 0;
  }
}

const char* java_key_name(std::int32_t key_code) {
  const KeyRow* r = key_row(key_code);
  return r ? r->name : nullptr;
}

bool java_msg_send(std::uint16_t type, std::uintptr_t w0, std::uintptr_t w1, std::uintptr_t w2) {
  auto* m = static_cast<JavaTaskMessage*>(os_mem_alloc_nowait(sizeof(JavaTaskMessage)));
  if (m == nullptr) return false;
  m->cls = JAVA_MSG_CLASS;
  m->zero = 0;
  m->type = type;
  m->word[0] = w0;
  m->word[1] = w1;
  m->word[2] = w2;
  // A nonzero return means the block now belongs to the Java task, which releases it after
  // handling. On failure it is still owned here and must be released.
  if (os_msg_send(JAVA_TASK, reinterpret_cast<OsMessage>(m)) != 0) return true;
  os_mem_free(m);
  return false;
}
