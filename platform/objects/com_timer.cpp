// The shared slot table is touched only by the task that uses object timers (the UI task).
#include "platform/objects/com_timer.h"

#include <array>

#include "platform/kernel/os_config.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"

namespace {

constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint8_t kNoTask = 0xFF;

struct Slot {
  Object* owner = nullptr;  // none: free
  std::uint16_t next = kNone;
  std::uint16_t delta = 0;
  std::uint16_t period = 0;  // 0: stopped
  std::uint8_t tag = 255;
  std::uint32_t kind = 0;  // 1 or 3 one-shot, 5 periodic
  std::uint8_t task = kNoTask;  // the task whose list holds it while running
};

struct TaskList {
  bool exists = false;
  std::uint16_t head = kNone;
  std::uint16_t kernel_timer = 0;
  bool has_kernel_timer = false;
  bool idle = true;
};

constexpr std::uint32_t kKindPeriodic = 5;

std::array<Slot, COMMGR_TIMER_SLOTS> g_slots;
std::array<TaskList, OS_MAX_TASKS> g_lists;
bool g_initialised = false;

TaskList* own_list() {
  const std::uint8_t task = os_current_task();
  if (task >= OS_MAX_TASKS || !g_lists[task].exists) return nullptr;
  return &g_lists[task];
}

// The slot of a valid id of a created timer.
Slot* slot_of(std::uint16_t id) {
  if (id < COMMGR_TIMER_FIRST_ID || id > COMMGR_TIMER_LAST_ID) return nullptr;
  Slot& s = g_slots[id - COMMGR_TIMER_FIRST_ID];
  return s.owner ? &s : nullptr;
}

std::uint16_t index_of(const Slot* s) { return static_cast<std::uint16_t>(s - g_slots.data()); }

void take_off(TaskList& list, std::uint16_t index);

// Off whichever list holds it, so that a timer running in another task's list is never left
// linked to a slot that is freed or reused.
void unlink(std::uint16_t index) {
  const std::uint8_t task = g_slots[index].task;
  if (task < OS_MAX_TASKS)
    take_off(g_lists[task], index);
  else
    g_slots[index].period = 0;
}

void take_off(TaskList& list, std::uint16_t index) {
  g_slots[index].task = kNoTask;
  std::uint16_t prev = kNone;
  for (std::uint16_t i = list.head; i != kNone; prev = i, i = g_slots[i].next) {
    if (i != index) continue;
    Slot& s = g_slots[i];
    if (prev == kNone)
      list.head = s.next;
    else
      g_slots[prev].next = s.next;
    if (s.next != kNone) g_slots[s.next].delta = static_cast<std::uint16_t>(g_slots[s.next].delta + s.delta);
    break;
  }
  g_slots[index].next = kNone;
  g_slots[index].period = 0;
}

void arm(TaskList& list, std::uint16_t ticks) {
  if (list.has_kernel_timer) os_timer_start(list.kernel_timer, ticks);
}

void insert(TaskList& list, std::uint16_t index, std::uint16_t n) {
  Slot& t = g_slots[index];
  t.period = n;
  if (n == 0) return;
  t.task = static_cast<std::uint8_t>(&list - g_lists.data());
  if (list.head == kNone) {
    list.head = index;
    t.next = kNone;
    t.delta = n;
    if (list.idle) {
      t.delta = 0;
      arm(list, n);
    }
    return;
  }
  Slot& head = g_slots[list.head];
  const std::uint32_t head_time =
      (list.idle && list.has_kernel_timer ? os_timer_remaining(list.kernel_timer) : 0) + head.delta;
  if (n < head_time) {
    head.delta = static_cast<std::uint16_t>(head_time - n);
    t.next = list.head;
    t.delta = n;
    list.head = index;
    if (list.idle) {
      t.delta = 0;
      arm(list, n);
    }
    return;
  }
  // After every timer that expires on the same tick or earlier.
  std::uint32_t sum = head_time;
  std::uint16_t prev = list.head;
  std::uint16_t cur = head.next;
  while (cur != kNone && sum + g_slots[cur].delta <= n) {
    sum += g_slots[cur].delta;
    prev = cur;
    cur = g_slots[cur].next;
  }
  t.delta = static_cast<std::uint16_t>(n - sum);
  t.next = cur;
  g_slots[prev].next = index;
  if (cur != kNone) g_slots[cur].delta = static_cast<std::uint16_t>(g_slots[cur].delta - t.delta);
}

}  // namespace

void ComMgr_TimerReset() {
  g_slots = {};
  g_lists = {};
  g_initialised = false;
}

void ComMgr_TimerInit(const std::uint16_t* kernel_timers, std::uint8_t count) {
  if (!g_initialised) {
    g_slots = {};
    g_initialised = true;
  }
  const std::uint8_t task = os_current_task();
  if (task >= OS_MAX_TASKS) return;
  TaskList& list = g_lists[task];
  list = TaskList{};
  list.exists = true;
  list.has_kernel_timer = count > 0 && kernel_timers;
  list.kernel_timer = list.has_kernel_timer ? kernel_timers[0] : 0;
}

std::uint16_t ComMgr_TimerCreate(std::uint8_t kind, std::uint8_t tag, Object* owner) {
  static constexpr std::uint32_t kKinds[] = {1, 3, kKindPeriodic};
  if (kind > COMMGR_TIMER_PERIODIC || !owner) return 0;
  for (Slot& s : g_slots) {
    if (s.owner) continue;
    s = Slot{};
    s.owner = owner;
    s.tag = tag;
    s.kind = kKinds[kind];
    return static_cast<std::uint16_t>(index_of(&s) + COMMGR_TIMER_FIRST_ID);
  }
  return 0;
}

std::uint8_t ComMgr_TimerDelete(std::uint16_t id) {
  Slot* s = slot_of(id);
  if (!s) return 0;
  unlink(index_of(s));
  *s = Slot{};
  return 1;
}

std::uint8_t ComMgr_TimerStart(std::uint16_t id, std::uint16_t ticks) {
  Slot* s = slot_of(id);
  TaskList* list = own_list();
  if (!s || !list || !list->has_kernel_timer) return 0;
  unlink(index_of(s));
  insert(*list, index_of(s), ticks);
  return 1;
}

void ComMgr_TimerStop(std::uint16_t id) { ComMgr_TimerStart(id, 0); }

std::uint16_t ComMgr_TimerRemaining(std::uint16_t id) {
  Slot* s = slot_of(id);
  TaskList* list = own_list();
  if (!s || !list || s->period == 0) return 0;
  std::uint32_t sum = list->idle && list->has_kernel_timer ? os_timer_remaining(list->kernel_timer) : 0;
  for (std::uint16_t i = list->head; i != kNone; i = g_slots[i].next) {
    sum += g_slots[i].delta;
    if (i == index_of(s)) return static_cast<std::uint16_t>(sum);
  }
  return 0;
}

void ComMgr_TimerTick() {
  TaskList* list = own_list();
  if (!list) return;
  // While the kernel timer still runs, the idle head's delta of 0 does not mean it is due: a
  // tick from another expiry event (2301-2304) or from MMI code must not fire it early.
  if (list->has_kernel_timer && os_timer_state(list->kernel_timer) == OS_TIMER_ARMED) return;
  list->idle = false;
  while (list->head != kNone && g_slots[list->head].delta == 0) {
    const std::uint16_t index = list->head;
    Slot& t = g_slots[index];
    const std::uint16_t period = t.period;
    take_off(*list, index);
    if (t.kind == kKindPeriodic) insert(*list, index, period);
    // The owner may start, stop or delete timers of this list here.
    Object_Send(t.owner, TIMER_EXPIRED, index + COMMGR_TIMER_FIRST_ID, t.tag, 0);
  }
  if (list->head != kNone) {
    arm(*list, g_slots[list->head].delta);
    g_slots[list->head].delta = 0;
  }
  list->idle = true;
}
