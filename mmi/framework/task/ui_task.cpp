#include "mmi/framework/task/ui_task.h"

#include <array>

#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_trace.h"
#include "platform/objects/com_hosts.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"
#include "platform/objects/object.h"

bool ui_java_screen = false;

namespace {

constexpr std::uint8_t kZimlinkResourceOffset = 3;
constexpr std::uint8_t kZimlinkReceiverOffset = 6;
constexpr std::uint8_t kBroadcastResource = 65;
constexpr std::uint32_t kBroadcastMessage = 3272;
constexpr std::uint16_t kToneLatch = 402;
constexpr std::uint16_t kDeferredKind = 7;

// Object redraw, while the display is the phone's and the task has nothing waiting.
void ui_objects_end_of_pass() {
  ComMgr_DeliverLocalMessages();
  ComMgr_UpdateSubscriptions();
  if (ui_java_screen || os_msg_count() != 0 || g_message_parser == nullptr) return;
  do {
    Object_Send(&g_message_parser->cl.head, MP_REDRAW, 0, 0, 0);
  } while (ComMgr_DeliverLocalMessages() != 0);
}

}  // namespace

void ui_msg_trace(std::uint8_t kind, const std::uint8_t* header, const std::uint8_t*) {
  if (header == nullptr) return;
  const char* format = (kind & 1) ? "\n^S %x %d %d\n" : (kind & 2) ? "\n^R %x %d %d\n" : nullptr;
  if (format == nullptr) return;
  tarvix_printf(format, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(header)),
                header[kZimlinkReceiverOffset], header[kZimlinkResourceOffset]);
}

void ui_chain_run(std::uint16_t code) {
  const UiServices& s = ui_services();
  code = s.rules_run(code);
  code = ui_event_hooks_run(code, UI_HOOK_BEFORE_APPL);
  code = appl_manager(code);
  code = s.menu_event(code);
  code = s.query_event(code);
  code = s.editor_event(code);
  code = s.pb_namelist_event(code);
  code = ui_event_hooks_run(code, UI_HOOK_BEFORE_ROUTERS);
  // Both routers see what the hooks left; the routers' results go nowhere.
  s.event_router_b(code);
  s.event_router_a(code);
}

void ui_end_of_pass() {
  const UiServices& s = ui_services();
  ui_objects_end_of_pass();
  s.tone_request_latch(kToneLatch);
  s.softkey_note_override();
  if (!(os_msg_count() != 0 && win_lazy_refresh_get())) win_refresh();
  s.dev_lights_update_req();
  s.call_deferred_event(kDeferredKind, 0);
}

void ui_message_handle(OsMessage message) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(message);
  if (message < OS_MSG_CODE_LIMIT) {
    // A bare code (the start message) carries no event.
  } else if (bytes[0] != EVENT_MESSAGE_CLASS) {
    if (bytes[kZimlinkResourceOffset] == kBroadcastResource)
      ComMgr_Broadcast(kBroadcastMessage, reinterpret_cast<ObjWord>(bytes), 0, 0);
    ComMgr_ForwardZimlinkMessage(bytes);  // releases the block
  } else {
    auto* event = reinterpret_cast<EventMessage*>(bytes);
    const std::uint16_t code = ui_event_code(ui_event_message_word(bytes));
    if (code >= UI_COMMGR_TIMER_FIRST && code <= UI_COMMGR_TIMER_LAST) {
      // The ComMgr's list rides on one kernel timer: all five expiries run it.
      ComMgr_TimerTick();
      os_mem_free(event);
    } else {
      std::uint16_t current = ui_event_unpack(event);
      current = ui_event_hooks_run(current, UI_HOOK_BEFORE_RULES);
      while (current != UI_QUEUE_EMPTY) {
        ui_chain_run(current);
        current = ui_event_ring_next();
      }
    }
  }
  ui_end_of_pass();
}

void ui_task_init() {
  static constexpr std::array<std::uint16_t, UI_COMMGR_TIMER_COUNT> kTimers = {121, 122, 123, 124, 125};
  ComMgr_TimerInit(kTimers.data(), UI_COMMGR_TIMER_COUNT);
  ComMgr_Init(&com_ui_registry());
  if (g_object_trace != 0) {
    ComMgr_SetTraceHook(ui_msg_trace);
    ComMgr_SetTraceMask(3);
  }
  ui_event_hooks_init();
}

void ui_reset_idle() {
  ui_state_reset();
  ui_event_post(ui_event_word(UI_RESET_IDLE, 0));
}

void ui_task() {
  ui_task_init();
  for (;;) ui_message_handle(os_msg_receive());
}
