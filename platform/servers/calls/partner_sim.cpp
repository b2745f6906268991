#include "platform/servers/calls/partner_sim.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_task.h"
#include "platform/servers/calls/call_control.h"

namespace {
constexpr char kMouthPattern[] = "ABCEDBCEBDEDCBA";
static_assert(sizeof kMouthPattern - 1 == PARTNER_MOUTH_FRAMES);
constexpr std::uint8_t kUnchanged = 0xFF;

struct Setup {
  std::uint8_t call_type;
  std::uint8_t service_mask;
  std::uint8_t second;
};
constexpr std::array<Setup, PARTNER_COUNT> kSetup = {{{1, 1, 2}, {1, 1, 1}}};

struct Partner {
  std::uint8_t state = PARTNER_UNREGISTERED;
  std::uint8_t subscriber = 0;
  std::uint16_t ref = 0;
  std::uint8_t type = 0;
  std::uint8_t second = 0;
  char number[CALL_NUMBER_CHARS + 1] = {};
  bool cancel = false;
  bool ring_toggle = false;
  std::size_t mouth = 0;
};
// rp_task and PartnerTask both touch the records.
std::mutex g_mutex;
std::array<Partner, PARTNER_COUNT> g_partners;
// The numbers' first characters, read by the interrupt handlers on other threads.
std::array<std::atomic<std::uint8_t>, PARTNER_COUNT> g_channels{};
std::atomic<PartnerButtonPoll> g_button_poll{nullptr};

EsimHandle port(const char* base, std::size_t index) {
  return call_port((std::string(base) + std::to_string(index + 1)).c_str());
}

void write_byte(const char* base, std::size_t index, std::uint8_t byte) {
  if (byte == kUnchanged) return;
  const std::uint16_t length = 1;
  HWOutput(port(base, index), &length, &byte);
}

void indicators(std::size_t i, std::uint8_t connection, std::uint8_t coming, std::uint8_t going,
                std::uint8_t phone, std::uint8_t mouth) {
  write_byte("CONNECTION_INDICATOR", i, connection);
  write_byte("CALL_COMING_INDICATOR", i, coming);
  write_byte("CALL_GOING_INDICATOR", i, going);
  write_byte("PHONE", i, phone);
  write_byte("MOUTH", i, mouth);
}
void idle(std::size_t i) { indicators(i, 0, 0, 0, 'A', g_partners[i].type == 2 ? ' ' : 'A'); }
void calling(std::size_t i) { indicators(i, 0, 0, 0, 'C', 'A'); }
void ringing_back(std::size_t i) { indicators(i, 1, 0, 0, 'C', 'A'); }
void alerting(std::size_t i) { indicators(i, 1, 0, 1, 'C', 'A'); }
void incoming(std::size_t i) { indicators(i, 1, 1, 0, kUnchanged, 'A'); }
void connected(std::size_t i) { indicators(i, 1, 1, 1, 'C', kUnchanged); }
void held(std::size_t i) { indicators(i, 1, 0, 0, 'C', 'D'); }

// A partner's message to the network: traced on RP2NW, then on the network's input port.
void to_network(std::uint8_t code, const void* data, std::size_t length) {
  const CallSimFrame f = call_frame_make(0, 0, CALL_KIND_TO_NW, code, data, length);
  call_frame_write(call_port("RP2NW"), f);
  call_frame_write(call_port("NW_MESSAGE_IN"), f);
}

void to_network_ref(std::uint8_t code, std::uint16_t ref) {
  std::uint8_t d[2];
  call_store_le16(d, ref);
  to_network(code, d, sizeof d);
}

void button(std::size_t i) {
  Partner& p = g_partners[i];
  switch (p.state) {
    case PARTNER_UNREGISTERED: {
      std::uint8_t out[36] = {};
      out[0] = static_cast<std::uint8_t>(p.number[0]);
      out[1] = static_cast<std::uint8_t>(i);
      out[2] = kSetup[i].service_mask;
      std::memcpy(out + 3, p.number, strnlen(p.number, CALL_NUMBER_CHARS));
      to_network(0, out, sizeof out);
      return;
    }
    case PARTNER_IDLE: {
      if (p.ref) return;
      p.type = kSetup[i].call_type;
      p.second = kSetup[i].second;
      std::uint8_t out[36] = {};
      out[0] = p.subscriber;
      out[1] = p.type;
      out[2] = p.second;
      std::strncpy(reinterpret_cast<char*>(out + 3), CC_OWN_NUMBER, CALL_NUMBER_CHARS);
      to_network(1, out, sizeof out);
      p.state = PARTNER_CALLING;
      calling(i);
      return;
    }
    case PARTNER_CALLING:
      if (!p.ref) {
        p.cancel = true;
        idle(i);
        return;
      }
      [[fallthrough]];
    case PARTNER_FAR_ALERTING: case PARTNER_ANSWERED: case PARTNER_CONNECTED: case PARTNER_CONNECTED_SPECIAL:
      to_network_ref(4, p.ref);
      p.state = PARTNER_IDLE;
      idle(i);
      return;
    case PARTNER_RINGING: {
      std::uint8_t d[4] = {};
      call_store_le16(d, p.ref);
      d[2] = 1;
      to_network(3, d, sizeof d);
      p.state = PARTNER_ANSWERED;
      connected(i);
      return;
    }
    default:
      return;
  }
}

void handle(std::size_t i, const EsimMessage& m) {
  Partner& p = g_partners[i];
  const std::uint8_t* d = m.data;
  const std::uint16_t word = m.length >= 2 ? call_le16(d) : 0;
  const bool is_idle = p.state <= PARTNER_IDLE;
  switch (m.code) {
    case 1: button(i); return;
    case 3:
      if (m.length < 1) return;
      p.subscriber = d[0];
      p.state = PARTNER_IDLE;
      return;
    case 4:
      p.ref = word;
      p.state = PARTNER_CALLING;
      if (p.cancel) {
        p.cancel = false;
        to_network_ref(4, p.ref);
        p.state = PARTNER_IDLE;
        idle(i);
      } else {
        ringing_back(i);
      }
      return;
    case 5:
      if (is_idle) return;
      p.state = PARTNER_FAR_ALERTING;
      alerting(i);
      return;
    case 6: case 9: case 16:
      if (is_idle) return;
      p.state = m.code == 6 && p.type == 2 ? PARTNER_CONNECTED_SPECIAL : PARTNER_CONNECTED;
      connected(i);
      return;
    case 7: case 10: case 12:
      p.state = PARTNER_IDLE;
      p.ref = 0;
      idle(i);
      return;
    case 8:
      p.state = PARTNER_RINGING;
      p.ref = word;
      p.type = m.length >= 3 ? d[2] : 0;
      incoming(i);
      to_network_ref(2, p.ref);
      return;
    case 11:
      to_network_ref(5, p.ref);
      return;
    case 15:
      p.state = PARTNER_CONNECTED_SPECIAL;
      held(i);
      return;
    default:
      return;
  }
}
}  // namespace

void partner_init() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (std::size_t i = 0; i < PARTNER_COUNT; ++i) {
    Partner& p = g_partners[i];
    p = Partner{};
    std::array<std::uint8_t, CALL_NUMBER_CHARS> bytes{};
    std::uint16_t length = static_cast<std::uint16_t>(bytes.size());
    if (HWCheck(port("PHONE_NUMBER", i), &length, bytes.data()) == ESIM_OK)
      call_number_copy(p.number, bytes.data(), length);
    g_channels[i] = static_cast<std::uint8_t>(p.number[0]);
  }
}

void rp_dispatch(EsimMessage* m) {
  if (!m) return;
  if (m->index < PARTNER_COUNT) {
    std::lock_guard<std::mutex> lock(g_mutex);
    handle(m->index, *m);
  }
  esim_message_free(m);
}

void partner_animate(bool ring_step) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (std::size_t i = 0; i < PARTNER_COUNT; ++i) {
    Partner& p = g_partners[i];
    if (p.state != PARTNER_CONNECTED) continue;
    p.mouth = (p.mouth + 1) % PARTNER_MOUTH_FRAMES;
    write_byte("MOUTH", i, static_cast<std::uint8_t>(kMouthPattern[p.mouth]));
  }
  if (!ring_step) return;
  for (std::size_t i = 0; i < PARTNER_COUNT; ++i) {
    Partner& p = g_partners[i];
    if (p.state != PARTNER_RINGING) continue;
    p.ring_toggle = !p.ring_toggle;
    write_byte("PHONE", i, static_cast<std::uint8_t>(66 - (p.ring_toggle ? 1 : 0)));
  }
}

PartnerView partner_view(std::size_t index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Partner& p = g_partners[index % PARTNER_COUNT];
  return PartnerView{p.state, p.subscriber, p.ref, p.cancel};
}

void rp_task(std::uintptr_t) {
  TaskIntVectorEnable(static_cast<std::uint32_t>(call_port("NW_MESSAGE_OUT")));
  const EsimHandle box = call_mailbox("RPMailbox");
  for (;;) {
    std::uintptr_t message = 0;
    if (OSMboxRead(box, kEsimInfinite, &message, nullptr, nullptr, nullptr, nullptr, nullptr) != ESIM_OK) {
      OSTaskSleep(100);
      continue;
    }
    rp_dispatch(reinterpret_cast<EsimMessage*>(message));
  }
}

void PartnerTask(std::uintptr_t) {
  TaskIntVectorEnable(static_cast<std::uint32_t>(call_port("PARTNER_CALL_BUTTONS")));
  partner_init();
  for (;;) {
    for (int step = 0; step < 3; ++step) {
      OSTaskSleep(300);
      if (const PartnerButtonPoll poll = g_button_poll.load()) poll();
      partner_animate(step == 2);
    }
  }
}

void PartnerKeyInterrupt(std::uintptr_t) {
  std::array<std::uint8_t, PARTNER_COUNT> pressed{};
  std::uint16_t length = static_cast<std::uint16_t>(pressed.size());
  HWInput(call_port("PARTNER_CALL_BUTTONS"), &length, pressed.data());
  const EsimHandle box = call_mailbox("RPMailbox");
  for (std::size_t i = 0; i < length && i < PARTNER_COUNT; ++i) {
    if (!pressed[i]) continue;
    const std::uint8_t first = g_channels[i];
    esim_message_post(box, esim_message_new(static_cast<std::uint32_t>(i), CALL_KIND_FROM_NW, 1, &first, 1));
  }
}

void partner_button_press(std::size_t index) {
  if (index >= PARTNER_COUNT) return;
  const EsimHandle button = port("CALL_BUTTON", index);
  const std::size_t buttons = hw_port_index("PARTNER_CALL_BUTTONS");
  for (const std::uint8_t b : {std::uint8_t{1}, std::uint8_t{0}}) {
    const std::uint16_t length = 1;
    HWOutput(button, &length, &b);
    hw_port_raise(buttons);
  }
}

void partner_button_poll_set(PartnerButtonPoll poll) { g_button_poll = poll; }

void rp_message_interrupt(std::uintptr_t) {
  const EsimHandle box = call_mailbox("RPMailbox");
  call_frames_drain(call_port("NW_MESSAGE_OUT"), [&](const CallSimFrame& f) {
    for (std::size_t i = 0; i < PARTNER_COUNT; ++i) {
      const std::uint8_t channel = g_channels[i];
      if (channel == 0 || f.channel != channel) continue;
      esim_message_post(box, esim_message_new(f.index, f.kind, f.code, f.data.data(), f.length));
      return;
    }
  });
}

void partner_bind() {
  esim_config_bind("rp_task", rp_task);
  esim_config_bind("PartnerTask", PartnerTask);
  esim_config_bind("PartnerKeyInterrupt", PartnerKeyInterrupt);
  esim_config_bind("rp_message_interrupt", rp_message_interrupt);
}
