#include "platform/servers/calls/call_control.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_task.h"
#include "platform/kernel/os_task.h"
#include "platform/servers/calls/call_server.h"

namespace {
// The channel byte of requests (the network does not filter by it).
constexpr std::uint8_t kRequestChannel = 1;

struct CcState {
  bool registered = false;
  char own_number[CALL_NUMBER_CHARS + 1] = {};
  std::uint8_t subscriber = 0;
  std::uint8_t pending_id = 0;
  std::uint8_t last_id = 0;
  std::uint8_t call_type = 0;
  char number[CALL_NUMBER_CHARS + 1] = {};
  std::uint8_t active_id = 0;
  std::uint8_t held_id = 0;
  std::uint8_t swap_target = 0;
  std::uint8_t swap_from = 0;  // the call active when the swap was asked, held once it ends
  std::uint16_t await_hold = 0;
  std::uint16_t await_retrieve = 0;
  bool swap_pending = false;
  std::array<std::uint16_t, CC_CALL_IDS + 1> refs{};  // by call id; [0] unused
};
CcState g_cc;
// The handset's channel byte, read by message_interrupt on the network's thread.
std::atomic<std::uint8_t> g_channel{0};
CallControlHooks g_hooks;

std::uint16_t ref_of(std::uint8_t id) { return id >= 1 && id <= CC_CALL_IDS ? g_cc.refs[id] : 0; }

std::uint8_t id_of(std::uint16_t ref) {
  if (ref == 0) return 0;
  for (std::uint8_t id = CC_CALL_IDS; id >= 1; --id)
    if (g_cc.refs[id] == ref) return id;
  return 0;
}

void free_id(std::uint8_t id) {
  if (id < 1 || id > CC_CALL_IDS) return;
  ui_cs_call_id_free(id);
  g_cc.refs[id] = 0;
  // Only the freed call's own role is cleared: a waiting call released beside a connected one
  // leaves the connected call's role alone.
  if (g_cc.active_id == id) g_cc.active_id = 0;
  if (g_cc.held_id == id) g_cc.held_id = 0;
}

void send_ref(std::uint8_t code, std::uint16_t ref) {
  std::uint8_t d[2];
  call_store_le16(d, ref);
  cc_trace_copy_send(code, sizeof d, d);
}

void send_ref_byte(std::uint8_t code, std::uint16_t ref, std::uint8_t b) {
  std::uint8_t d[4] = {};
  call_store_le16(d, ref);
  d[2] = b;
  cc_trace_copy_send(code, sizeof d, d);
}

// The number field of a request or message, within its 32 characters.
void number_field(std::uint8_t* out, const char* number) {
  std::memset(out, 0, CALL_NUMBER_CHARS + 1);
  std::strncpy(reinterpret_cast<char*>(out), number, CALL_NUMBER_CHARS);
}

void handle_request(const EsimMessage& m) {
  const std::uint8_t* d = m.data;
  const std::uint8_t first = m.length ? d[0] : 0;
  switch (m.code) {
    case 0: {
      if (m.length < 1 || first != 1) return;
      g_cc.registered = true;
      std::strncpy(g_cc.own_number, CC_OWN_NUMBER, CALL_NUMBER_CHARS);
      g_channel = static_cast<std::uint8_t>(g_cc.own_number[0]);
      std::uint8_t out[36] = {};
      out[0] = g_channel;
      out[2] = 0xFF;
      number_field(out + 3, g_cc.own_number);
      cc_trace_copy_send(0, sizeof out, out);
      return;
    }
    case 2:
      g_cc.pending_id = g_cc.last_id = g_cc.active_id = g_cc.held_id = 0;
      g_cc.subscriber = 0;
      g_cc.refs.fill(0);
      return;
    case 3: {
      if (m.length < 2) return;
      g_cc.pending_id = g_cc.last_id = d[0];
      g_cc.call_type = d[1] == 3 ? 2 : 1;
      call_number_copy(g_cc.number, d + 2, m.length - 2u);
      std::uint8_t out[36] = {};
      out[0] = g_cc.subscriber;
      out[1] = g_cc.call_type;
      number_field(out + 3, g_cc.number);
      cc_trace_copy_send(1, sizeof out, out);
      return;
    }
    case 4:
      send_ref_byte(3, ref_of(first), 1);
      return;
    case 5:
      if (ref_of(first))
        send_ref(4, ref_of(first));
      else
        ui_cs_call_released(first, nullptr);
      return;
    case 6: case 7: case 8:
      send_ref(static_cast<std::uint8_t>(m.code - 1), ref_of(first));
      return;
    case 9:
      g_cc.swap_target = first;
      g_cc.swap_from = g_cc.active_id;
      g_cc.await_hold = ref_of(g_cc.active_id);
      send_ref(6, g_cc.await_hold);
      g_cc.await_retrieve = ref_of(g_cc.held_id);
      send_ref(7, g_cc.await_retrieve);
      g_cc.swap_pending = true;
      return;
    case 10:
      if (m.length < 2) return;
      send_ref_byte(8, ref_of(d[1]), d[0]);
      return;
    case 11:
      send_ref(9, ref_of(first));
      ui_cs_dtmf_stopped();
      return;
    case 12:
      send_ref_byte(3, ref_of(first), 2);
      return;
    case 13: {
      std::uint8_t out[36] = {};
      char number[CALL_NUMBER_CHARS + 1];
      const std::size_t n = m.length > 0 ? m.length - 1u : 0;
      call_number_copy(number, d, n > CALL_NUMBER_CHARS ? CALL_NUMBER_CHARS : n);
      const std::uint8_t id = m.length > CALL_NUMBER_CHARS ? d[m.length - 1] : 0;
      call_store_le16(out, ref_of(id));
      number_field(out + 2, number);
      cc_trace_copy_send(10, sizeof out, out);
      return;
    }
    case 14:
      if (g_hooks.service_state)
        g_hooks.service_state(first != 0);
      else if (first)
        ui_nw_service_on_indication();
      else
        ui_nw_service_off_indication();
      return;
    case 15:
      if (g_hooks.sim_action) g_hooks.sim_action(first);
      return;
    default:
      return;
  }
}

void swap_step(std::uint8_t code, std::uint16_t ref) {
  if (!g_cc.swap_pending) return;
  if (code == 13 && ref == g_cc.await_hold) g_cc.await_hold = 0;
  if (code == 14 && ref == g_cc.await_retrieve) g_cc.await_retrieve = 0;
  if (g_cc.await_hold || g_cc.await_retrieve) return;
  // The call active at the request is held now, whatever the first confirmation did to the
  // active id.
  g_cc.held_id = g_cc.swap_from;
  g_cc.active_id = g_cc.swap_target;
  ui_cs_calls_swapped(g_cc.swap_target);
  g_cc.swap_pending = false;
}

void handle_network(const EsimMessage& m) {
  const std::uint8_t* d = m.data;
  const std::uint16_t ref = m.length >= 2 ? call_le16(d) : 0;
  const std::uint8_t id = id_of(ref);
  switch (m.code) {
    case 3: {
      if (m.length < 1) return;
      g_cc.subscriber = d[0];
      const std::uint8_t one = 1;
      const std::uint16_t len = 1;
      HWOutput(call_port("SERV_STATE"), &len, &one);
      return;
    }
    case 4:
      if (!g_cc.pending_id || !ref) return;
      g_cc.refs[g_cc.pending_id] = ref;
      g_cc.active_id = g_cc.pending_id;
      g_cc.pending_id = 0;
      return;
    case 6:
      if (id) ui_cs_outgoing_connected(id, g_cc.number);
      return;
    case 7:
      if (!g_cc.pending_id) return;
      {
        const std::uint8_t pid = g_cc.pending_id;
        g_cc.pending_id = 0;
        ui_cs_call_ended(pid, 4);
        free_id(pid);
      }
      return;
    case 8: {
      if (m.length < 8 || !ref) return;
      const std::uint8_t free = ui_cs_call_id_alloc();
      if (!free || free > CC_CALL_IDS) {
        send_ref(4, ref);
        return;
      }
      g_cc.refs[free] = ref;
      // A waiting call does not take the role of the call still connected.
      if (!ref_of(g_cc.active_id)) g_cc.active_id = free;
      char number[CALL_NUMBER_CHARS + 1];
      call_number_copy(number, d + 8, m.length - 8u);
      ui_cs_incoming_call(free, number, m.length > 2 && d[2] == 2);
      send_ref(2, ref);
      return;
    }
    case 9:
      if (!id) return;
      // The answered call talks now; a connected one beside it was held before the answer.
      g_cc.active_id = id;
      ui_cs_answered_connected(id);
      return;
    case 10:
      if (!id) return;
      ui_cs_call_released(id, nullptr);
      free_id(id);
      return;
    case 11:
      if (ref) send_ref(5, ref);
      return;
    case 12:
      if (!id) return;
      ui_cs_call_ended(id, m.length >= 6 ? static_cast<std::uint32_t>(d[2] | d[3] << 8 | d[4] << 16) |
                                               static_cast<std::uint32_t>(d[5]) << 24
                                         : 0);
      free_id(id);
      return;
    case 13:
      swap_step(13, ref);
      if (!id) return;
      if (g_cc.active_id == id) g_cc.active_id = 0;
      g_cc.held_id = id;
      ui_cs_call_held(id);
      return;
    case 14:
      swap_step(14, ref);
      if (!id) return;
      if (g_cc.held_id == id) g_cc.held_id = 0;
      g_cc.active_id = id;
      ui_cs_call_retrieved(id);
      return;
    case 17:
      if (id && m.length >= 3 && d[2] != 1) ui_cs_dtmf_sent();
      return;
    case 18:
      if (id) ui_cs_dtmf_stopped();
      return;
    default:
      return;
  }
}
}  // namespace

void cc_request_send(std::uint8_t code, std::size_t length, const void* data) {
  call_frame_write(call_port("CS2CC"), call_frame_make(kRequestChannel, 0, CALL_KIND_REQUEST, code, data, length));
  esim_message_post(call_mailbox("CCMailbox"), esim_message_new(0, CALL_KIND_REQUEST, code, data, length));
}

void cc_trace_copy_send(std::uint8_t code, std::size_t length, const void* data) {
  const CallSimFrame f = call_frame_make(0, 0, CALL_KIND_TO_NW, code, data, length);
  call_frame_write(call_port("RP2NW"), f);
  call_frame_write(call_port("CC_MESSAGE_OUT"), f);
}

void cc_dispatch(EsimMessage* m) {
  if (!m) return;
  {
    OsIntLevelScope in_interrupt;
    switch (m->kind) {
      case CALL_KIND_REQUEST: handle_request(*m); break;
      case CALL_KIND_FROM_NW: handle_network(*m); break;
      case CALL_KIND_TO_NW: cc_trace_copy_send(static_cast<std::uint8_t>(m->code), m->length, m->data); break;
      default: break;
    }
  }
  esim_message_free(m);
}

void cc_task(std::uintptr_t) {
  TaskIntVectorEnable(static_cast<std::uint32_t>(call_port("CC_MESSAGE_IN")));
  TaskIntVectorEnable(static_cast<std::uint32_t>(call_port("SERV_STATE")));
  const EsimHandle box = call_mailbox("CCMailbox");
  for (;;) {
    std::uintptr_t message = 0;
    if (OSMboxRead(box, kEsimInfinite, &message, nullptr, nullptr, nullptr, nullptr, nullptr) != ESIM_OK) {
      OSTaskSleep(500);
      continue;
    }
    cc_dispatch(reinterpret_cast<EsimMessage*>(message));
  }
}

void message_interrupt(std::uintptr_t) {
  const EsimHandle box = call_mailbox("CCMailbox");
  call_frames_drain(call_port("CC_MESSAGE_IN"), [&](const CallSimFrame& f) {
    const std::uint8_t channel = g_channel;
    if (channel == 0 || f.channel != channel) return;
    esim_message_post(box, esim_message_new(f.index, f.kind, f.code, f.data.data(), f.length));
  });
}

void funct_keyb_interrupt(std::uintptr_t) {
  std::uint8_t command = 0;
  std::uint16_t length = 1;
  if (HWInput(call_port("FUNCTIONKEY"), &length, &command) != ESIM_OK || length != 1) return;
  esim_message_post(call_mailbox("CCMailbox"), esim_message_new(0, CALL_KIND_REQUEST, 15, &command, 1));
}

void ServStateInterrupt(std::uintptr_t) {
  if (g_channel == 0) return;  // not registered yet
  std::uint8_t state = 0;
  std::uint16_t length = 1;
  if (HWCheck(call_port("SERV_STATE"), &length, &state) != ESIM_OK || length != 1) return;
  esim_message_post(call_mailbox("CCMailbox"), esim_message_new(0, CALL_KIND_REQUEST, 14, &state, 1));
}

void cc_hooks_set(const CallControlHooks& hooks) { g_hooks = hooks; }

CcView cc_view() {
  CcView v{g_cc.registered, g_channel, g_cc.subscriber, g_cc.pending_id, g_cc.active_id, g_cc.held_id,
           g_cc.swap_pending, {}};
  for (std::size_t i = 0; i <= CC_CALL_IDS; ++i) v.refs[i] = g_cc.refs[i];
  return v;
}

void cc_reset() {
  g_cc = CcState{};
  g_channel = 0;
}

void cc_bind() {
  esim_config_bind("cc_task", cc_task);
  esim_config_bind("message_interrupt", message_interrupt);
  esim_config_bind("funct_keyb_interrupt", funct_keyb_interrupt);
  esim_config_bind("ServStateInterrupt", ServStateInterrupt);
}
