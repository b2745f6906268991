#include "mmi/framework/task/ui_event.h"

#include <cstddef>
#include <cstring>

#include "mmi/framework/task/ui_services.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_trace.h"

UiEventArgsRecord UiEventArgs{};
UiEventRingState UiEventRing{};

namespace {

constexpr unsigned kSlots = UI_EVENT_RING_SLOTS;
constexpr unsigned kArgSlots = UI_EVENT_ARG_SLOTS;

// Where the next word / argument goes when the write index is w.
unsigned word_slot(unsigned w) { return w >= kSlots ? 0 : w; }
unsigned arg_slot(unsigned w) { return w > kSlots - kArgSlots ? 0 : w; }

// Whether an event with count arguments fits without touching an unread slot and without
// leaving the write index on the read index (which would read as empty).
bool ring_fits(unsigned count) {
  const unsigned read = UiEventRing.read % kSlots;
  const bool unread = UiEventRing.read != UiEventRing.write;
  unsigned w = UiEventRing.write;
  bool wrote = false;
  auto take = [&](unsigned p, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      if ((unread || wrote || i > 0) && (p + i) % kSlots == read) return false;
    wrote = true;
    w = p + n;
    return true;
  };
  if (!take(word_slot(w), 1)) return false;
  for (unsigned i = 0; i < count; ++i)
    if (!take(arg_slot(w), kArgSlots)) return false;
  return w % kSlots != read;
}

void push_word(std::uint16_t word) {
  unsigned p = word_slot(UiEventRing.write);
  UiEventRing.slot[p] = word;
  UiEventRing.write = static_cast<std::uint8_t>(p + 1);
}

void push_arg(std::uintptr_t value) {
  unsigned p = arg_slot(UiEventRing.write);
  for (unsigned i = 0; i < kArgSlots; ++i)
    UiEventRing.slot[p + i] = static_cast<std::uint16_t>(value >> (16 * i));
  UiEventRing.write = static_cast<std::uint8_t>(p + kArgSlots);
}

std::uintptr_t pop_arg() {
  unsigned p = arg_slot(UiEventRing.read);
  std::uintptr_t value = 0;
  for (unsigned i = 0; i < kArgSlots; ++i)
    value |= static_cast<std::uintptr_t>(UiEventRing.slot[p + i]) << (16 * i);
  UiEventRing.read = static_cast<std::uint8_t>(p + kArgSlots);
  return value;
}

}  // namespace

std::uint8_t ui_event_post(UiEvent word, std::uintptr_t first, std::uintptr_t second,
                           std::uintptr_t third) {
  auto* message = static_cast<EventMessage*>(os_mem_alloc(sizeof(EventMessage)));
  if (message == nullptr) return 0;
  const unsigned count = ui_event_count(word);
  message->cls = EVENT_MESSAGE_CLASS;
  message->zero = 0;
  message->word = word;
  message->args[0] = count >= 1 ? first : 0;
  message->args[1] = count >= 2 ? second : 0;
  message->args[2] = count >= 3 ? third : 0;
  // From here the block is the UI task's, unless the post fails.
  std::uint8_t queued = os_msg_send(UI_TASK, reinterpret_cast<OsMessage>(message));
  if (queued == 0) os_mem_free(message);
  return queued;
}

bool ui_event_raise(UiEvent word, std::uintptr_t first, std::uintptr_t second,
                    std::uintptr_t third) {
  if (ui_event_code(word) == UI_EVENT_NONE) return true;
  const unsigned count = ui_event_count(word);
  // A partial event would be read with the wrong arguments, or wrap onto the read index
  // and empty the ring: refuse it whole.
  if (!ring_fits(count)) {
    mcu_trace_word(UI_TRACE_RING_FULL, word);
    return false;
  }
  const std::uintptr_t args[3] = {first, second, third};
  push_word(word);
  for (unsigned i = 0; i < count; ++i) push_arg(args[i]);
  return true;
}

std::uint16_t ui_event_ring_next() {
  if (UiEventRing.read == UiEventRing.write) {
    UiEventRing.read = UiEventRing.write = 0;
    return UI_QUEUE_EMPTY;
  }
  unsigned p = word_slot(UiEventRing.read);
  const UiEvent word = UiEventRing.slot[p];
  UiEventRing.read = static_cast<std::uint8_t>(p + 1);
  UiEventArgs = {};
  UiEventArgs.count = static_cast<std::uint8_t>(ui_event_count(word));
  for (unsigned i = 0; i < UiEventArgs.count; ++i) UiEventArgs.arg[i] = pop_arg();
  return ui_event_code(word);
}

UiEvent ui_event_message_word(const void* message) {
  UiEvent word;
  std::memcpy(&word, static_cast<const std::uint8_t*>(message) + offsetof(EventMessage, word), sizeof word);
  return word;
}

std::uint16_t ui_event_unpack(EventMessage* message) {
  UiEventArgs = {};
  const UiEvent word = ui_event_message_word(message);
  UiEventArgs.count = static_cast<std::uint8_t>(ui_event_count(word));
  // A timer's constant record is only the 4-byte head: it never has arguments.
  for (unsigned i = 0; i < UiEventArgs.count; ++i) UiEventArgs.arg[i] = message->args[i];
  os_mem_free(message);
  return ui_event_code(word);
}

void ui_state_reset() {
  UiEventRing.read = UiEventRing.write = 0;
  ui_services().settings_restore_ui();
}
