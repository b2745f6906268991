/*
 * Sorts one UI event by its code: key events and two fixed codes go to the MessageParser, timer
 * expiries run the tick, other codes are broadcast.
 */
#include "platform/objects/com_mmi_event.h"

#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"

namespace {

void to_parser(ObjWord a, ObjWord b, ObjWord c) {
  // Without a parser the event is dropped, yet the handler still reports 0.
  if (g_message_parser) Object_Send(&g_message_parser->cl.head, MP_MMI_EVENT, a, b, c);
}

}  // namespace

std::uint16_t ComMgr_HandleMmiEvent(std::uint16_t code, std::uint8_t count, const ObjWord* args) {
  const ObjWord first = count > 0 && args ? args[0] : 0;
  switch (code) {
    case UI_KEY_DOWN: to_parser(first, 3, 0x8100); return 0;
    case UI_KEY_UP: to_parser(first, 6, 0x8200); return 0;
    case 1610: to_parser(0x8056, 0, 0); return 0;
    case 1611: to_parser(0x8057, 0, 0); return 0;
    case 2400: return 0;
    default: break;
  }
  if (code >= COMMGR_TIMER_EVENT_FIRST && code <= COMMGR_TIMER_EVENT_LAST) {
    ComMgr_TimerTick();
    return 0;
  }
  // Must precede the copy: w holds three words, so a count of 4 would write past it.
  if (count > 3) return 0;
  ObjWord w[3] = {0, 0, 0};
  for (std::uint8_t i = 0; i < count && args; ++i) w[i] = args[i];
  ComMgr_Broadcast(code, w[0], w[1], w[2]);
  return 0;
}
